#include "support/LargeBlockPool.h"
#include "support/ParallelStrips.h"
#include "support/ThreadName.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

std::mutex beforeEachPieceMutex;
std::function<void()> beforeEachPieceHook;

std::function<void()> beforeEachPiece()
{
    const std::lock_guard lock(beforeEachPieceMutex);
    return beforeEachPieceHook;
}

}

LargeBlockPool::LargeBlockPool(std::size_t keptBytesLimit, std::chrono::milliseconds quietBeforeReturning,
                               std::size_t keptBytesCeiling)
    : keptBytesLimit_(keptBytesLimit), quietBeforeReturning_(quietBeforeReturning), keptBytesCeiling_(keptBytesCeiling)
{
}

std::size_t LargeBlockPool::limit() const
{
    return std::max(keptBytesLimit_, std::min(keptBytesCeiling_, 2 * largestTaken_));
}

LargeBlockPool::~LargeBlockPool()
{
    std::thread returner;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        returner = std::move(returner_);
        dropped_.fetch_add(1);
        // A block being made ready is given (kept or freed) before preparing_ clears.
        prepared_.wait(lock, [this] { return !preparing_; });
    }
    returnNeeded_.notify_all();
    if (returner.joinable())
        returner.join();
    for (const Block& block : blocks_)
        std::free(block.memory);
}

void* LargeBlockPool::takeKept(std::size_t size)
{
    std::unique_lock lock(mutex_);
    resting_ = false;
    noteActivity();
    return takeKeptOrDropComing(size);
}

void* LargeBlockPool::takeKeptOrDropComing(std::size_t size)
{
    if (void* memory = takeKeptLocked(size))
        return memory;
    // A block of the size still being made ready is not waited for: the caller maps its own,
    // faulting its pages in on the threads that write them, where the one thread making the
    // block ready faults in one page after another (on a busy machine, a layer's worth takes
    // that thread a good part of a second). Work below the program leaves that block, and one
    // queued, to the edit it was made ready for; for anyone else it is dropped, not kept beside
    // the caller's.
    if (ParallelStrips::runsBelowTheProgram())
        return nullptr;
    if (beingPrepared_ == size)
        dropped_.fetch_add(1);
    if (const auto queued = std::find(toPrepare_.begin(), toPrepare_.end(), size); queued != toPrepare_.end())
        toPrepare_.erase(queued);
    return nullptr;
}

void* LargeBlockPool::takeKeptLocked(std::size_t size)
{
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        if (it->size == size) {
            void* memory = it->memory;
            kept_ -= size;
            blocks_.erase(std::next(it).base());
            return memory;
        }
    }
    return nullptr;
}

void* LargeBlockPool::take(std::size_t size)
{
    std::unique_lock lock(mutex_);
    resting_ = false;
    noteActivity();
    largestTaken_ = std::max(largestTaken_, size);
    void* memory = takeKeptOrDropComing(size);
    // Only a request the pool could not meet makes a block ready: while the blocks given back
    // meet the requests, one made ready would be evicted unused, faulting in fresh memory in
    // the background on every stroke, contending with the edit for the memory system. Nor
    // where the limit has no room for it beside the one the caller gives back when done.
    if (memory || preparing_ || 2 * size > limit())
        return memory;
    for (const Block& block : blocks_) {
        if (block.size == size)
            return memory;
    }
    queuePreparation(size);
    return memory;
}

void LargeBlockPool::makeReady(const std::vector<std::size_t>& sizes)
{
    std::lock_guard lock(mutex_);
    resting_ = false;
    noteActivity();
    // A block being made ready that a request has dropped is not coming: one asked for again is
    // made anew after it.
    const std::size_t beingMade = dropped_.load() == preparationDrops_ ? beingPrepared_ : 0;
    std::size_t coming = beingMade;
    for (const std::size_t size : toPrepare_)
        coming += size;
    // A block kept or coming meets one request of its size.
    std::vector<std::size_t> met;
    for (const Block& block : blocks_)
        met.push_back(block.size);
    if (beingMade)
        met.push_back(beingMade);
    met.insert(met.end(), toPrepare_.begin(), toPrepare_.end());
    lastAsked_ = sizes;
    for (const std::size_t size : sizes) {
        largestTaken_ = std::max(largestTaken_, size);
        if (const auto it = std::find(met.begin(), met.end(), size); it != met.end()) {
            met.erase(it);
            continue;
        }
        if (size == 0 || kept_ + coming + size > limit())
            continue;
        coming += size;
        queuePreparation(size);
    }
}

void LargeBlockPool::queuePreparation(std::size_t size)
{
    toPrepare_.push_back(size);
    if (preparing_)
        return;
    // A thread starts at the nice value of the thread starting it: one started below the rest of
    // the program would have the next request (the window's, perhaps) wait for its block. Work
    // below the program gets no block made ready; it is not waited for.
    if (ParallelStrips::runsBelowTheProgram()) {
        toPrepare_.clear();
        return;
    }
    preparing_ = true;
    std::thread([this] { prepareQueued(); }).detach();
}

void LargeBlockPool::prepareQueued()
{
    nameThisThread("sc-blocks");
    std::unique_lock lock(mutex_);
    while (!toPrepare_.empty() && !stopping_) {
        const std::size_t size = toPrepare_.front();
        toPrepare_.erase(toPrepare_.begin());
        beingPrepared_ = size;
        const std::uint64_t drops = dropped_.load();
        preparationDrops_ = drops;
        lock.unlock();
        void* fresh = std::aligned_alloc(hugePage, size);
        if (fresh) {
#if defined(__linux__)
            madvise(fresh, size, MADV_HUGEPAGE);
#endif
            // The page faults happen here, not on the next image; a piece at a time, so that a
            // request of the size, returnAll and the pool's end need not wait for a whole layer's
            // worth of them.
            constexpr std::size_t piece = std::size_t(16) << 20;
            bool dropped = false;
            const std::function<void()> hook = beforeEachPiece();
            for (std::size_t done = 0; done < size && !dropped; done += piece) {
                if (hook)
                    hook();
                std::memset(static_cast<char*>(fresh) + done, 0, std::min(piece, size - done));
                dropped = dropped_.load() != drops;
            }
            if (dropped)
                std::free(fresh);
            else
                give(fresh, size);
        }
        lock.lock();
        beingPrepared_ = 0;
        prepared_.notify_all();
    }
    toPrepare_.clear();
    // The last this thread does with the pool: a pool being destroyed waits for it.
    preparing_ = false;
    prepared_.notify_all();
}

void LargeBlockPool::setBeforeEachPieceForTesting(std::function<void()> hook)
{
    const std::lock_guard lock(beforeEachPieceMutex);
    beforeEachPieceHook = std::move(hook);
}

void LargeBlockPool::hold()
{
    std::lock_guard lock(mutex_);
    ++holds_;
}

void LargeBlockPool::release()
{
    std::lock_guard lock(mutex_);
    if (holds_ > 0)
        --holds_;
    // Editing rests from now, not from the last block taken or given.
    noteActivity();
}

void LargeBlockPool::give(void* memory, std::size_t size)
{
    std::vector<Block> evicted;
    {
        std::lock_guard lock(mutex_);
        const std::size_t keptLimit = limit();
        if (size <= keptLimit && !resting_) {
            noteActivity();
            // The oldest blocks no larger than this one make room: the newest are likeliest to
            // fit the next image, and a layer's block, which spares the most faulting, does not
            // give way to a small one. When they cannot make room, this block is not kept.
            std::vector<Block> staying;
            std::size_t freed = 0;
            for (const Block& block : blocks_) {
                if (kept_ - freed + size > keptLimit && block.size <= size) {
                    evicted.push_back(block);
                    freed += block.size;
                } else {
                    staying.push_back(block);
                }
            }
            if (kept_ - freed + size <= keptLimit) {
                blocks_ = std::move(staying);
                blocks_.push_back(Block{memory, size});
                kept_ = kept_ - freed + size;
                memory = nullptr;
            } else {
                evicted.clear();
            }
        }
    }
    // Unmapping takes a while; nobody waits for the pool meanwhile.
    for (const Block& block : evicted)
        std::free(block.memory);
    std::free(memory);
}

std::size_t LargeBlockPool::keptBytes()
{
    std::lock_guard lock(mutex_);
    return kept_;
}

void LargeBlockPool::waitForPreparation()
{
    std::unique_lock lock(mutex_);
    prepared_.wait(lock, [this] { return !preparing_; });
}

void LargeBlockPool::returnAll()
{
    std::vector<Block> returned;
    {
        std::unique_lock lock(mutex_);
        // A block being made ready is freed by the thread making it, at its next piece: not
        // waited for here.
        toPrepare_.clear();
        dropped_.fetch_add(1);
        returned.swap(blocks_);
        kept_ = 0;
        resting_ = true;
        lastAsked_.clear();
    }
    for (const Block& block : returned)
        std::free(block.memory);
}

// Called with the mutex held: pushes the moment of returning memory back, and starts the
// thread that waits for it on first use.
void LargeBlockPool::noteActivity()
{
    quietFrom_ = std::chrono::steady_clock::now() + quietBeforeReturning_;
    returnDue_ = true;
    if (!returner_.joinable() && !stopping_)
        returner_ = std::thread([this] { returnWhenQuiet(); });
    returnNeeded_.notify_one();
}

void LargeBlockPool::returnWhenQuiet()
{
    nameThisThread("sc-blocks-back");
    std::unique_lock lock(mutex_);
    for (;;) {
        returnNeeded_.wait(lock, [this] { return stopping_ || (returnDue_ && blocks_.size() > 1 && holds_ == 0); });
        // Every take or give moves the moment on and wakes this wait.
        while (!stopping_ && std::chrono::steady_clock::now() < quietFrom_)
            returnNeeded_.wait_until(lock, quietFrom_);
        if (stopping_)
            return;
        if (blocks_.size() <= 1 || holds_ > 0)
            continue;
        returnDue_ = false;
        returnPasses_.fetch_add(1);
        // The newest of the largest blocks stays: a layer's, for the next edit of the layer, not
        // a level made of it and given back after it. So do the newest of the sizes the last
        // edit asked to have ready (the levels of the layer it brings up to date), which the next
        // edit of the layer asks for again. The others are unmapped.
        std::size_t largest = 0;
        for (const Block& block : blocks_)
            largest = std::max(largest, block.size);
        std::vector<std::size_t> wanted = lastAsked_;
        if (std::find(wanted.begin(), wanted.end(), largest) == wanted.end())
            wanted.push_back(largest);
        // Newest first: each size wanted is met by the newest block of it.
        std::vector<Block> kept;
        std::vector<Block> returned;
        for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
            if (const auto size = std::find(wanted.begin(), wanted.end(), it->size); size != wanted.end()) {
                wanted.erase(size);
                kept.insert(kept.begin(), *it);
            } else {
                returned.push_back(*it);
            }
        }
        blocks_ = std::move(kept);
        kept_ = 0;
        for (const Block& block : blocks_)
            kept_ += block.size;
        lock.unlock();
        for (const Block& block : returned)
            std::free(block.memory);
        lock.lock();
    }
}
