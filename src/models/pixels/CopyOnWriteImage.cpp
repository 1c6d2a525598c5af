#include "models/pixels/CopyOnWriteImage.h"

#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Rows taken at a time when completing: another thread waiting to take rows waits for one run.
constexpr int completionRows = 32;

int roundDown(int v, int multiple) { return v / multiple * multiple; }
int roundUp(int v, int multiple) { return (v + multiple - 1) / multiple * multiple; }

}

CopyOnWriteImage::CopyOnWriteImage(QImage image, std::shared_ptr<const LayerRows> source, bool paintable)
    : LayerRows(image.size())
    , image_(std::move(image))
    // The image is this object's alone here: taking its bits copies nothing.
    , bits_(const_cast<uchar*>(image_.constBits()))
    , bytesPerLine_(image_.bytesPerLine())
    , source_(std::move(source))
    , taken_(new std::atomic<unsigned char>[size_t(image_.height())])
{
    for (int y = 0; y < image_.height(); ++y)
        taken_[size_t(y)].store(0, std::memory_order_relaxed);
    if (paintable)
        paintable_ = QImage(bits_, image_.width(), image_.height(), bytesPerLine_, QImage::Format_ARGB32_Premultiplied);
}

CopyOnWriteImage::~CopyOnWriteImage() = default;

std::shared_ptr<CopyOnWriteImage> CopyOnWriteImage::over(std::shared_ptr<const LayerRows> source)
{
    if (!source || source->size().isEmpty())
        return nullptr;
    // Memory an image of this size gave back and that is kept for the next one is mapped
    // already: taken rows are copied into it without page faults, at no memory that is not held
    // anyway. Otherwise rows never taken take no memory.
    const QSize size = source->size();
    QImage image = LargeImageAllocation::keptImage(size.width(), size.height());
    const bool ready = !image.isNull();
    if (!ready)
        image = LargeImageAllocation::sparseImage(size.width(), size.height());
    if (image.isNull())
        return nullptr;
    std::shared_ptr<CopyOnWriteImage> made(new CopyOnWriteImage(std::move(image), std::move(source)));
    made->readyMemory_ = ready;
    return made;
}

std::shared_ptr<CopyOnWriteImage> CopyOnWriteImage::whole(const QImage& image)
{
    // Its pixels are shared with the caller's image: writing through them would change that too.
    return holdingEveryRow(image, false);
}

std::shared_ptr<CopyOnWriteImage> CopyOnWriteImage::holdingEveryRow(const QImage& image, bool paintable)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    std::shared_ptr<CopyOnWriteImage> made(new CopyOnWriteImage(image, nullptr, paintable));
    for (int y = 0; y < image.height(); ++y)
        made->taken_[size_t(y)].store(taken, std::memory_order_relaxed);
    made->takenCount_.store(image.height(), std::memory_order_release);
    return made;
}

std::shared_ptr<CopyOnWriteImage> CopyOnWriteImage::wholeCopy(const CopyOnWriteImage& image, std::pair<int, int> unset)
{
    const QSize size = image.size();
    QImage copy = LargeImageAllocation::premultipliedImage(size.width(), size.height());
    if (copy.isNull())
        return nullptr;
    // Rows are reached through one pointer taken up front: scanLine() on several threads at once
    // would race on the image's detach bookkeeping.
    uchar* const bits = copy.bits();
    const qsizetype bytesPerLine = copy.bytesPerLine();
    std::atomic<bool> failed{false};
    try {
        ParallelStrips::runBands(size.height(), completionRows, [&](int first, int last) {
            const auto copyRows = [&](int from, int to) {
                if (from < to && !image.copyRows(from, to, bits + bytesPerLine * from, bytesPerLine))
                    failed = true;
            };
            copyRows(first, std::min(last, unset.first));
            copyRows(std::max(first, unset.second), last);
        });
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (failed)
        return nullptr;
    std::shared_ptr<CopyOnWriteImage> made = holdingEveryRow(copy, true);
    if (made)
        made->alignment_ = image.alignment_;
    return made;
}

bool CopyOnWriteImage::completeInPlace(std::pair<int, int> unset)
{
    const int height = size().height();
    {
        std::lock_guard lock(mutex_);
        if (!readyMemory_ || paintable_.isNull() || takenCount_.load(std::memory_order_acquire) != 0)
            return false;
        // The caller writes every pixel of these rows: they are the image's from now on, unread.
        unset.first = std::clamp(unset.first, 0, height);
        unset.second = std::clamp(unset.second, unset.first, height);
        for (int y = unset.first; y < unset.second; ++y)
            taken_[size_t(y)].store(taken, std::memory_order_relaxed);
        takenCount_.fetch_add(unset.second - unset.first, std::memory_order_acq_rel);
    }
    return complete(Completion::atOnce);
}

bool CopyOnWriteImage::setRowAlignment(int rows)
{
    if (rows < 1 || (rows & (rows - 1)) != 0)
        return false;
    std::vector<std::pair<int, int>> runs;
    {
        std::lock_guard lock(mutex_);
        const bool grows = rows > alignment_;
        alignment_ = rows;
        if (!grows)
            return true; // runs aligned to a larger power of two are aligned to this one
    }
    bool ok = true;
    for (const auto& [first, last] : takenRows())
        ok &= take(first, last);
    return ok;
}

bool CopyOnWriteImage::take(int first, int last)
{
    const int height = size().height();
    std::unique_lock lock(mutex_);
    // Whole runs of the source first, then the alignment: the alignment is what a level needs.
    const std::shared_ptr<const LayerRows> source = this->source();
    if (!source)
        return true; // every row is taken
    const int run = std::max(1, source->rowsPerRun());
    first = roundDown(std::max(first, 0), run);
    last = std::min(roundUp(std::min(last, height), run), height);
    first = roundDown(first, alignment_);
    last = std::min(roundUp(last, alignment_), height);
    for (;;) {
        // The rows nobody has taken are claimed, copied without the lock (so that several threads
        // copy at once), and marked taken; rows another thread is copying are waited for.
        std::vector<std::pair<int, int>> claimed;
        bool othersCopying = false;
        for (int y = first; y < last;) {
            const unsigned char state = taken_[size_t(y)].load(std::memory_order_relaxed);
            if (state != notTaken) {
                othersCopying |= state == beingCopied;
                ++y;
                continue;
            }
            int end = y + 1;
            while (end < last && taken_[size_t(end)].load(std::memory_order_relaxed) == notTaken)
                ++end;
            for (int r = y; r < end; ++r)
                taken_[size_t(r)].store(beingCopied, std::memory_order_relaxed);
            claimed.emplace_back(y, end);
            y = end;
        }
        if (claimed.empty() && !othersCopying)
            return true;
        bool copied = true;
        if (!claimed.empty()) {
            lock.unlock();
            for (const auto& [from, to] : claimed)
                copied = copied && source->copyRows(from, to, bits_ + bytesPerLine_ * from, bytesPerLine_);
            lock.lock();
            for (const auto& [from, to] : claimed) {
                for (int r = from; r < to; ++r)
                    taken_[size_t(r)].store(copied ? taken : notTaken, std::memory_order_release);
                if (copied)
                    takenCount_.fetch_add(to - from, std::memory_order_acq_rel);
            }
            if (isComplete() && editOver_)
                letSourceGo();
            changed_.notify_all();
            if (!copied)
                return false;
        }
        // Rows another thread was copying: taken once it is done, or to be copied again here if
        // it could not.
        changed_.wait(lock, [&] {
            for (int y = first; y < last; ++y) {
                if (taken_[size_t(y)].load(std::memory_order_relaxed) == beingCopied)
                    return false;
            }
            return true;
        });
    }
}

bool CopyOnWriteImage::complete(Completion how, bool (*stop)())
{
    if (isComplete())
        return true;
    const int height = size().height();
    if (how == Completion::inRuns) {
        // A run at a time: a thread that takes rows meanwhile waits for one run at most.
        for (int y = 0; y < height && !isComplete(); y += completionRows) {
            if ((stop && stop()) || !take(y, std::min(height, y + completionRows)))
                return false;
        }
        return true;
    }
    std::atomic<bool> ok{true};
    try {
        ParallelStrips::runBands(height, completionRows, [&](int first, int last) {
            if (!take(first, last))
                ok = false;
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ok;
}

std::vector<std::pair<int, int>> CopyOnWriteImage::takenRows() const
{
    std::vector<std::pair<int, int>> runs;
    const int height = size().height();
    for (int y = 0; y < height; ++y) {
        if (!isTaken(y))
            continue;
        if (!runs.empty() && runs.back().second == y)
            runs.back().second = y + 1;
        else
            runs.emplace_back(y, y + 1);
    }
    return runs;
}

void CopyOnWriteImage::keepLevels(std::map<int, QImage> levels)
{
    std::lock_guard lock(mutex_);
    keptLevels_ = std::move(levels);
}

QImage CopyOnWriteImage::keptLevel(int level) const
{
    std::lock_guard lock(mutex_);
    const auto kept = keptLevels_.find(level);
    return kept == keptLevels_.end() ? QImage() : kept->second;
}

void CopyOnWriteImage::endEdit()
{
    std::lock_guard lock(mutex_);
    editOver_ = true;
    if (isComplete())
        letSourceGo();
}

std::shared_ptr<const LayerRows> CopyOnWriteImage::source() const
{
    std::lock_guard lock(sourceMutex_);
    return source_;
}

void CopyOnWriteImage::letSourceGo()
{
    std::shared_ptr<const LayerRows> going;
    {
        std::lock_guard lock(sourceMutex_);
        going.swap(source_);
    }
}

bool CopyOnWriteImage::restore(int first, int last, const LayerRows& base)
{
    if (base.size() != size() || paintable_.isNull())
        return false;
    std::lock_guard lock(mutex_);
    first = std::max(first, 0);
    last = std::min(last, size().height());
    if (first >= last)
        return true;
    // In whole runs of the base, several at a time on several threads: a gradient puts back every
    // row at each step of its drag.
    const int run = std::max(1, base.rowsPerRun());
    const int firstRun = first / run;
    const int runs = (last + run - 1) / run - firstRun;
    std::atomic<bool> restored{true};
    try {
        ParallelStrips::runBands(runs, std::max(1, completionRows / run), [&](int begin, int end) {
            const int from = std::max(first, (firstRun + begin) * run);
            const int to = std::min(last, (firstRun + end) * run);
            for (int y = from; y < to;) {
                if (!isTaken(y)) {
                    ++y;
                    continue;
                }
                int stop = y + 1;
                while (stop < to && isTaken(stop))
                    ++stop;
                if (!base.copyRows(y, stop, bits_ + bytesPerLine_ * y, bytesPerLine_))
                    restored = false;
                y = stop;
            }
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return restored;
}

bool CopyOnWriteImage::copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const
{
    // Loaded before the rows are looked at: a row not taken then is the source's.
    const std::shared_ptr<const LayerRows> source = this->source();
    const size_t rowBytes = size_t(size().width()) * 4;
    for (int y = first; y < last;) {
        int end = y + 1;
        const bool taken = isTaken(y);
        while (end < last && isTaken(end) == taken)
            ++end;
        uchar* to = out + bytesPerLine * (y - first);
        if (taken) {
            for (int r = y; r < end; ++r)
                std::memcpy(to + bytesPerLine * (r - y), bits_ + bytesPerLine_ * r, rowBytes);
        } else if (!source || !source->copyRows(y, end, to, bytesPerLine)) {
            return false;
        }
        y = end;
    }
    return true;
}

const uchar* CopyOnWriteImage::heldRow(int y) const
{
    if (isTaken(y))
        return bits_ + bytesPerLine_ * y;
    const std::shared_ptr<const LayerRows> source = this->source();
    // Let go once every row was taken, this one too.
    return source ? source->heldRow(y) : bits_ + bytesPerLine_ * y;
}

bool CopyOnWriteImage::holdsEveryRow() const
{
    const std::shared_ptr<const LayerRows> source = this->source();
    return isComplete() || !source || source->holdsEveryRow();
}

void CopyOnWriteImage::pin(Pins& pins) const
{
    if (std::shared_ptr<const LayerRows> source = this->source()) {
        source->pin(pins);
        pins.push_back(std::move(source));
    }
}
