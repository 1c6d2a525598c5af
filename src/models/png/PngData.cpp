#include "models/png/PngData.h"

#include <QHashFunctions>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {
const std::vector<QByteArray>& noPieces()
{
    static const std::vector<QByteArray> none;
    return none;
}
}

struct PngData::MakingState {
    std::mutex mutex;
    std::condition_variable changed;
    // Threads running make now.
    int makers = 0;
    std::atomic<bool> done{false};
    Making how;
};

PngData::PngData(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    auto shared = std::make_shared<Shared>();
    shared->size = bytes.size();
    shared->starts = {0};
    shared->pieces.push_back(std::move(bytes));
    d_ = std::move(shared);
}

PngData::PngData(std::vector<QByteArray> pieces)
{
    auto shared = std::make_shared<Shared>();
    setPieces(*shared, std::move(pieces));
    if (!shared->pieces.empty())
        d_ = std::move(shared);
}

PngData PngData::later(std::function<std::vector<QByteArray>()> make)
{
    return later(Making{std::move(make), false, {}});
}

PngData PngData::later(Making how)
{
    auto shared = std::make_shared<Shared>();
    shared->making = std::make_unique<MakingState>();
    shared->making->how = std::move(how);
    PngData value;
    value.d_ = std::move(shared);
    return value;
}

void PngData::setPieces(Shared& shared, std::vector<QByteArray> pieces)
{
    std::erase_if(pieces, [](const QByteArray& piece) { return piece.isEmpty(); });
    shared.starts.reserve(pieces.size());
    for (const QByteArray& piece : pieces) {
        shared.starts.push_back(shared.size);
        shared.size += piece.size();
    }
    shared.pieces = std::move(pieces);
}

bool PngData::isMade() const { return !d_ || !d_->making || d_->making->done.load(std::memory_order_acquire); }

void PngData::make() const { made(); }

bool PngData::tryMake() const noexcept
{
    try {
        made();
        return true;
    } catch (...) {
        return false;
    }
}

PngData::Weak PngData::weak() const
{
    Weak weak;
    weak.d_ = d_;
    return weak;
}

PngData PngData::Weak::lock() const
{
    PngData value;
    value.d_ = d_.lock();
    return value;
}

const PngData::Shared* PngData::made() const
{
    if (isMade())
        return d_.get();
    MakingState& making = *d_->making;
    std::unique_lock lock(making.mutex);
    making.changed.wait(lock, [&] {
        return making.done.load(std::memory_order_relaxed) || making.makers == 0 || making.how.joinable;
    });
    if (making.done.load(std::memory_order_relaxed))
        return d_.get();
    ++making.makers;
    // A copy: a run that ends first lets go of the maker while the others still run theirs.
    const std::function<std::vector<QByteArray>()> make = making.how.make;
    lock.unlock();
    std::vector<QByteArray> pieces;
    try {
        pieces = make();
    } catch (...) {
        // Left to the next reader to try again (or to a run still under way).
        lock.lock();
        --making.makers;
        making.changed.notify_all();
        throw;
    }
    lock.lock();
    --making.makers;
    if (making.done.load(std::memory_order_relaxed))
        return d_.get(); // another run ended first
    // Written once, by the one thread that made them, before any reader may look; the value was
    // made writable and only its readers see it as const.
    setPieces(const_cast<Shared&>(*d_), std::move(pieces));
    // What it held (an image, the strips it shares) goes now, but for the runs still under way.
    making.how.make = nullptr;
    const std::function<void()> afterMade = std::move(making.how.afterMade);
    making.done.store(true, std::memory_order_release);
    making.changed.notify_all();
    lock.unlock();
    if (afterMade)
        afterMade();
    return d_.get();
}

qsizetype PngData::size() const { return d_ ? made()->size : 0; }

bool PngData::isEmpty() const { return !d_; }

const std::vector<QByteArray>& PngData::pieces() const { return d_ ? made()->pieces : noPieces(); }

QByteArray PngData::bytes() const
{
    const Shared* d = made();
    if (!d)
        return {};
    if (d->pieces.size() == 1)
        return d->pieces.front();
    QByteArray joined(d->size, Qt::Uninitialized);
    for (size_t i = 0; i < d->pieces.size(); ++i)
        std::memcpy(joined.data() + d->starts[i], d->pieces[i].constData(), size_t(d->pieces[i].size()));
    return joined;
}

bool PngData::writeTo(QIODevice& device) const
{
    for (const QByteArray& piece : pieces()) {
        if (device.write(piece) != piece.size())
            return false;
    }
    return true;
}

QByteArray PngData::bytesAt(qsizetype offset, qsizetype count) const
{
    qsizetype start = 0;
    for (const QByteArray& piece : pieces()) {
        if (start == offset && piece.size() == count)
            return piece;
        if (start > offset)
            break;
        start += piece.size();
    }
    QByteArray copy(count, Qt::Uninitialized);
    read(offset, copy.data(), count);
    return copy;
}

bool PngData::read(qsizetype offset, void* out, qsizetype count) const
{
    auto* to = static_cast<char*>(out);
    return forEachRun(offset, count, [&to](const char* data, qsizetype n) {
        std::memcpy(to, data, size_t(n));
        to += n;
    });
}

size_t PngData::pieceAt(qsizetype offset) const
{
    const Shared* d = made();
    const auto after = std::upper_bound(d->starts.begin(), d->starts.end(), offset);
    return size_t(after - d->starts.begin()) - 1;
}

bool operator==(const PngData& a, const PngData& b)
{
    if (a.d_ == b.d_)
        return true;
    // See the declaration: nothing waits here for bytes still to be made.
    if (!a.isMade() || !b.isMade())
        return false;
    if (a.size() != b.size())
        return false;
    const std::vector<QByteArray>& x = a.pieces();
    const std::vector<QByteArray>& y = b.pieces();
    // Snapshots of one layer share most of their pieces: those compare by address.
    size_t i = 0, j = 0;
    qsizetype inX = 0, inY = 0;
    while (i < x.size() && j < y.size()) {
        if (inX == 0 && inY == 0 && x[i].size() == y[j].size() && x[i].constData() == y[j].constData()) {
            ++i;
            ++j;
            continue;
        }
        const qsizetype n = std::min(x[i].size() - inX, y[j].size() - inY);
        if (std::memcmp(x[i].constData() + inX, y[j].constData() + inY, size_t(n)) != 0)
            return false;
        inX += n;
        inY += n;
        if (inX == x[i].size()) {
            ++i;
            inX = 0;
        }
        if (inY == y[j].size()) {
            ++j;
            inY = 0;
        }
    }
    return true;
}

size_t qHash(const PngData& data, size_t seed) noexcept
{
    // Hashing the whole buffer would be slow for large layers; size and a prefix are enough
    // to spread values, and equality still compares every byte. Bytes that cannot be made now
    // (memory ran out) hash as the seed: a hash cannot fail.
    if (!data.tryMake())
        return seed;
    char prefix[256];
    const qsizetype length = std::min<qsizetype>(data.size(), qsizetype(sizeof prefix));
    data.read(0, prefix, length);
    return qHashMulti(seed, data.size(), qHashBits(prefix, size_t(length)));
}
