#include "models/pixels/PendingCompressions.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/png/PngEncoder.h"
#include "support/ParallelStrips.h"
#include "support/ThreadName.h"

#include <algorithm>
#include <new>

namespace {

std::mutex beforeEachStripMutex;
std::function<void(bool)> beforeEachStripHook;

std::function<void(bool)> beforeEachStrip()
{
    const std::lock_guard lock(beforeEachStripMutex);
    return beforeEachStripHook;
}

// What tells the background's work to stop: the number of stops asked for, against that number
// when the work began. Set on the background thread for the value it makes, and handed from there
// to the workers of its runs.
struct StopSignal {
    const std::atomic<std::uint64_t>* stops = nullptr;
    std::uint64_t at = 0;
    bool requested() const { return stops && stops->load(std::memory_order_relaxed) != at; }
};
thread_local StopSignal stopOfThisThread;

std::chrono::milliseconds retryDelay(int failures)
{
    return std::chrono::milliseconds(std::min(2000, 50 << std::min(failures, 6)));
}

}

// What the values still to be made share with the background thread, and with the values
// themselves, which may outlive this object (a copy on the clipboard).
struct PendingCompressions::Queue {
    struct Entry {
        PngData::Weak value;
        std::weak_ptr<Compression> compression;
        int failures = 0;
        std::chrono::steady_clock::time_point notBefore;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Entry> entries; // oldest first
    // Whether the background thread is making a value now.
    bool underWay = false;
    bool paused = false;
    bool stopping = false;
    std::atomic<std::uint64_t> stops{0};
    // Counted by the compressions themselves, from their making to their end.
    std::atomic<int> values{0};
    std::atomic<qint64> bytes{0};

    // What the background thread was making when this ended: let go of by the thread ending it,
    // which runs at its own priority, rather than by the background thread, which gives way and
    // would keep it waiting (unmapping a layer's image and its strips takes a while).
    PngData leftOver;

    // Held while `made` runs, so that the owner can let go of it.
    std::mutex madeMutex;
    std::function<void()> made;

    // Drops the entries of values made or let go of. With the mutex held.
    void pruneLocked()
    {
        std::erase_if(entries, [](const Entry& entry) {
            const PngData value = entry.value.lock();
            return value.isEmpty() || value.isMade();
        });
    }

    void madeOne()
    {
        {
            const std::lock_guard lock(mutex);
            pruneLocked();
        }
        changed.notify_all();
        const std::lock_guard lock(madeMutex);
        if (made)
            made();
    }
};

// The making of one value's bytes, shared by every thread that runs it at once: each writes the
// strips nobody has begun; a thread that does not give way writes again those that only threads
// giving way are writing, so that it never waits for one of them; a strip's first piece is kept.
class PendingCompressions::Compression {
public:
    Compression(Source source, std::shared_ptr<PngEncoder::StripIndex> strips, std::shared_ptr<Queue> queue)
        : source_(std::move(source))
        , strips_(std::move(strips))
        , queue_(std::move(queue))
        , bytes_(source_.image.sizeInBytes())
    {
        queue_->values.fetch_add(1, std::memory_order_relaxed);
        queue_->bytes.fetch_add(bytes_, std::memory_order_relaxed);
    }
    ~Compression() { uncount(); }
    Compression(const Compression&) = delete;
    Compression& operator=(const Compression&) = delete;

    std::vector<QByteArray> make();

    qint64 bytes() const { return bytes_; }
    Held held() const
    {
        if (source_.unfinished && !source_.unfinished->isComplete())
            return {QImage(), nullptr, source_.basis};
        return {source_.image, strips_, source_.basis};
    }

private:
    struct Slot {
        PngEncoder::WrittenStrip strip;
        bool done = false;
        // Whether a thread that gives way, and one that does not, is writing it now.
        bool givingWayOn = false;
        bool normalOn = false;
    };
    // The strips of one layout; another round begins when the image turns out to want another.
    struct Round {
        explicit Round(PngEncoder::StripWork work) : work(std::move(work)), places(size_t(this->work.count())) {}
        const PngEncoder::StripWork work;
        std::vector<Slot> places;
        int done = 0;
    };

    // Counted no more: its bytes are made, or nobody holds it.
    void uncount()
    {
        if (!counted_.exchange(false))
            return;
        queue_->values.fetch_sub(1, std::memory_order_relaxed);
        queue_->bytes.fetch_sub(bytes_, std::memory_order_relaxed);
    }
    std::shared_ptr<Round> firstRound() const;
    // The index of a strip this thread may write now (claimed), or -1. With the mutex held.
    int claimLocked(Round& round, bool givesWay, bool claim);
    // Writes strips of the round on several threads until none is left to this thread.
    void writeStrips(const std::shared_ptr<Round>& round, bool givesWay, StopSignal stop);
    void writeClaimed(const std::shared_ptr<Round>& round, bool givesWay, StopSignal stop);
    // The bytes from every strip of the round, or the next round. With the mutex held.
    bool assembleLocked(Round& round);

    const Source source_;
    const std::shared_ptr<PngEncoder::StripIndex> strips_;
    const std::shared_ptr<Queue> queue_;
    const qint64 bytes_;
    std::atomic<bool> counted_{true};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<Round> round_;
    bool assembled_ = false;
    std::vector<QByteArray> pieces_;
};

std::shared_ptr<PendingCompressions::Compression::Round> PendingCompressions::Compression::firstRound() const
{
    if (source_.basis && source_.basisStrips) {
        if (std::optional<PngEncoder::StripWork> over
            = PngEncoder::StripWork::over(source_.image, source_.basisStrips, source_.rows))
            return std::make_shared<Round>(std::move(*over));
    }
    // A basis that does not fit (which an edit's never is) writes every strip, as translucent
    // pixels; a round of opaque ones follows if they all are.
    return std::make_shared<Round>(PngEncoder::StripWork::whole(source_.image, !source_.basis && source_.opaque));
}

int PendingCompressions::Compression::claimLocked(Round& round, bool givesWay, bool claim)
{
    // A strip nobody writes, first.
    for (size_t k = 0; k < round.places.size(); ++k) {
        Slot& slot = round.places[k];
        if (!slot.done && !slot.givingWayOn && !slot.normalOn) {
            if (claim)
                (givesWay ? slot.givingWayOn : slot.normalOn) = true;
            return int(k);
        }
    }
    if (givesWay)
        return -1;
    // Then, for a thread that does not give way, one only a thread giving way is writing: it is
    // written again here rather than waited for.
    for (size_t k = 0; k < round.places.size(); ++k) {
        Slot& slot = round.places[k];
        if (!slot.done && slot.givingWayOn && !slot.normalOn) {
            if (claim)
                slot.normalOn = true;
            return int(k);
        }
    }
    return -1;
}

std::vector<QByteArray> PendingCompressions::Compression::make()
{
    const bool givesWay = ParallelStrips::givesWay();
    const StopSignal stop = givesWay ? stopOfThisThread : StopSignal{};
    // The unchanged strips are the basis's: its bytes first.
    if (source_.basis)
        source_.basis->make();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (assembled_)
            return pieces_;
        if (!round_)
            round_ = firstRound();
        const std::shared_ptr<Round> round = round_;
        if (claimLocked(*round, givesWay, false) >= 0) {
            lock.unlock();
            writeStrips(round, givesWay, stop);
            lock.lock();
            continue;
        }
        if (round->done == int(round->places.size())) {
            if (!assembleLocked(*round))
                throw std::bad_alloc();
            continue;
        }
        // Strips other threads write: this thread writes them too when it may, so what is left to
        // wait for here runs at least at this thread's priority.
        if (stop.requested())
            throw Stopped();
        changed_.wait(lock);
    }
}

void PendingCompressions::Compression::writeStrips(const std::shared_ptr<Round>& round, bool givesWay, StopSignal stop)
{
    // Each band is a thread taking strips until none is left to it; the first failure is thrown.
    ParallelStrips::runBands(int(round->places.size()), 1, [&](int, int) { writeClaimed(round, givesWay, stop); });
}

void PendingCompressions::Compression::writeClaimed(const std::shared_ptr<Round>& round, bool givesWay, StopSignal stop)
{
    const std::function<void(bool)> hook = beforeEachStrip();
    // The workers of the background's runs answer stopRequested() as the background thread does.
    struct StopOfThisWorker {
        explicit StopOfThisWorker(StopSignal stop) : previous(stopOfThisThread) { stopOfThisThread = stop; }
        ~StopOfThisWorker() { stopOfThisThread = previous; }
        const StopSignal previous;
    } const stopOfThisWorker(stop);
    for (;;) {
        if (stop.requested())
            throw Stopped();
        int k = -1;
        {
            const std::lock_guard lock(mutex_);
            if (round_ != round)
                return;
            k = claimLocked(*round, givesWay, true);
        }
        if (k < 0)
            return;
        PngEncoder::WrittenStrip strip;
        PngEncoder::StripWork::Outcome outcome = PngEncoder::StripWork::Outcome::failed;
        try {
            if (hook)
                hook(givesWay);
            // A strip is written from all its rows: an edit's image takes those it has not yet.
            const auto [first, last] = round->work.rowsOf(k);
            if (source_.unfinished && !source_.unfinished->take(first, last))
                throw std::bad_alloc();
            outcome = round->work.write(k, strip);
            if (outcome == PngEncoder::StripWork::Outcome::failed)
                throw std::bad_alloc();
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                Slot& slot = round->places[size_t(k)];
                (givesWay ? slot.givingWayOn : slot.normalOn) = false;
            }
            changed_.notify_all();
            throw;
        }
        {
            const std::lock_guard lock(mutex_);
            Slot& slot = round->places[size_t(k)];
            (givesWay ? slot.givingWayOn : slot.normalOn) = false;
            if (round_ == round) {
                if (outcome == PngEncoder::StripWork::Outcome::needsAlpha) {
                    // A translucent pixel in an opaque layout: every strip again, with alpha.
                    round_ = std::make_shared<Round>(PngEncoder::StripWork::whole(source_.image, false));
                } else if (!slot.done) {
                    slot.strip = std::move(strip);
                    slot.done = true;
                    ++round->done;
                }
            }
        }
        changed_.notify_all();
    }
}

bool PendingCompressions::Compression::assembleLocked(Round& round)
{
    std::vector<PngEncoder::WrittenStrip> written;
    written.reserve(round.places.size());
    for (Slot& slot : round.places)
        written.push_back(std::move(slot.strip));
    std::optional<PngEncoder::Encoded> encoded = round.work.assemble(written);
    if (!encoded) {
        if (!std::all_of(written.begin(), written.end(), [](const PngEncoder::WrittenStrip& s) { return s.ok; }))
            return false;
        // Every strip of an image written with alpha is opaque: it is written as RGB.
        round_ = std::make_shared<Round>(PngEncoder::StripWork::whole(source_.image, true));
        changed_.notify_all();
        return true;
    }
    // Filled in before the bytes are the value's: a reader of the strips makes the bytes first.
    *strips_ = *encoded->index;
    pieces_ = encoded->png.pieces();
    assembled_ = true;
    uncount();
    round_.reset();
    changed_.notify_all();
    return true;
}

PendingCompressions::PendingCompressions(Bound bound, std::function<void()> made)
    : bound_(std::move(bound)), queue_(std::make_shared<Queue>())
{
    queue_->made = std::move(made);
    thread_ = std::thread([this] { run(); });
}

PendingCompressions::~PendingCompressions()
{
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        queue_->entries.clear();
        queue_->stops.fetch_add(1);
    }
    queue_->changed.notify_all();
    thread_.join();
    queue_->leftOver = PngData();
    const std::lock_guard lock(queue_->madeMutex);
    queue_->made = nullptr;
}

std::optional<PngData> PendingCompressions::store(Source source, std::shared_ptr<PngEncoder::StripIndex> strips)
{
    auto compression = std::make_shared<Compression>(std::move(source), std::move(strips), queue_);
    const std::weak_ptr<Queue> queue = queue_;
    const PngData value = PngData::later(PngData::Making{
        [compression] { return compression->make(); },
        true,
        [queue] {
            if (const std::shared_ptr<Queue> alive = queue.lock())
                alive->madeOne();
        }});
    // Past the bound, the oldest values are made first, here: at this thread's priority, on the
    // program's normal workers, whatever the background has made of them so far.
    for (;;) {
        PngData oldest;
        {
            std::unique_lock lock(queue_->mutex);
            queue_->pruneLocked();
            qint64 held = compression->bytes();
            for (const Queue::Entry& entry : queue_->entries) {
                if (const std::shared_ptr<Compression> pending = entry.compression.lock())
                    held += pending->bytes();
            }
            const bool past = !queue_->entries.empty()
                && (int(queue_->entries.size()) >= bound_.values || (bound_.bytes && held > bound_.bytes()));
            if (!past) {
                queue_->entries.push_back(Queue::Entry{value.weak(), compression, 0, {}});
                break;
            }
            oldest = queue_->entries.front().value.lock();
        }
        if (!oldest.tryMake())
            return std::nullopt;
    }
    queue_->changed.notify_all();
    return value;
}

int PendingCompressions::count() const { return queue_->values.load(std::memory_order_relaxed); }

qint64 PendingCompressions::heldBytes() const { return queue_->bytes.load(std::memory_order_relaxed); }

PendingCompressions::Held PendingCompressions::held(const PngData& png) const
{
    if (png.isMade())
        return {};
    std::shared_ptr<Compression> found;
    {
        const std::lock_guard lock(queue_->mutex);
        for (const Queue::Entry& entry : queue_->entries) {
            if (entry.value.lock().sharesBufferWith(png)) {
                found = entry.compression.lock();
                break;
            }
        }
    }
    return found ? found->held() : Held{};
}

void PendingCompressions::makeAll()
{
    std::vector<PngData> values;
    {
        const std::lock_guard lock(queue_->mutex);
        for (const Queue::Entry& entry : queue_->entries)
            values.push_back(entry.value.lock());
    }
    for (const PngData& value : values)
        value.tryMake();
    // And what the background was making ends (a run that a stop cut short, or that was beaten to
    // the bytes).
    std::unique_lock lock(queue_->mutex);
    queue_->changed.wait(lock, [this] { return !queue_->underWay || queue_->stopping; });
}

void PendingCompressions::setPaused(bool paused)
{
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->paused = paused;
    }
    queue_->changed.notify_all();
}

void PendingCompressions::stop()
{
    queue_->stops.fetch_add(1);
    queue_->changed.notify_all();
}

bool PendingCompressions::stopRequested() { return stopOfThisThread.requested(); }

void PendingCompressions::setBeforeEachStripForTesting(std::function<void(bool)> hook)
{
    const std::lock_guard lock(beforeEachStripMutex);
    beforeEachStripHook = std::move(hook);
}

void PendingCompressions::run()
{
    nameThisThread("sc-compress");
    // What runs here is waited for by nobody: the window's thread and the editor's own parallel
    // work come first. A thread that needs a value's bytes takes over its making.
    ParallelStrips::lowerThisThread();
    std::unique_lock lock(queue_->mutex);
    for (;;) {
        if (queue_->stopping)
            return;
        queue_->pruneLocked();
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        PngData value;
        if (!queue_->paused) {
            for (const Queue::Entry& entry : queue_->entries) {
                if (entry.notBefore <= now) {
                    value = entry.value.lock();
                    break;
                }
                next = std::min(next, entry.notBefore);
            }
        }
        if (value.isEmpty()) {
            if (next == std::chrono::steady_clock::time_point::max())
                queue_->changed.wait(lock);
            else
                queue_->changed.wait_until(lock, next);
            continue;
        }
        stopOfThisThread = StopSignal{&queue_->stops, queue_->stops.load()};
        queue_->underWay = true;
        lock.unlock();
        bool failed = false;
        {
            // Half the processors: the editor's parallel work finds the others free.
            const ParallelStrips::HelperLimit half(ParallelStrips::threadCount() / 2);
            try {
                value.make();
            } catch (const Stopped&) {
            } catch (...) {
                // Memory ran out: tried again later, less and less often, while the value lives.
                failed = true;
            }
        }
        stopOfThisThread = {};
        lock.lock();
        if (failed) {
            for (Queue::Entry& entry : queue_->entries) {
                if (entry.value.lock().sharesBufferWith(value)) {
                    entry.notBefore = std::chrono::steady_clock::now() + retryDelay(entry.failures++);
                    break;
                }
            }
        }
        // The last reference to a value nobody holds now lets go of its image: not with the lock.
        if (queue_->stopping) {
            queue_->leftOver = std::move(value);
        } else {
            lock.unlock();
            value = PngData();
            lock.lock();
        }
        queue_->underWay = false;
        queue_->changed.notify_all();
    }
}
