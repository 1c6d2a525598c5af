#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

// Freed large blocks of memory (from std::aligned_alloc, freed with std::free), kept for the next
// request of their size while editing goes on: fresh memory is cleared and mapped by the kernel
// page by page on first touch, which on a virtual machine costs tens of milliseconds for one
// layer, and editing frees and takes layer-sized blocks all the time (a stroke's live image, a
// cached decode evicted). Up to keptBytesLimit is kept (more for big images, see the
// constructor), the oldest blocks no larger than the one freed making room. Once no block has
// been taken or given for quietBeforeReturning, no edit is under way: the kept blocks go back to
// the system, all but the newest of the largest and the newest of each size the last edit asked
// to have ready (see makeReady), which the next edit of the layer takes.
//
// Safe to use from any thread. Destroying the pool waits for its background work and frees
// what it keeps.
class LargeBlockPool {
public:
    // Beyond keptBytesLimit, up to keptBytesCeiling, the pool keeps room for two blocks of the
    // largest size asked for: an edit takes a layer's block or two and gives as many back.
    LargeBlockPool(std::size_t keptBytesLimit, std::chrono::milliseconds quietBeforeReturning,
                   std::size_t keptBytesCeiling = 0);
    ~LargeBlockPool();
    LargeBlockPool(const LargeBlockPool&) = delete;
    LargeBlockPool& operator=(const LargeBlockPool&) = delete;

    // A kept block of the size, or null (one still being made ready is dropped). When none was kept,
    // one block of that size is made ready in the background for the next request, since the
    // same sizes come back while editing, where the limit has room for two of them; not for a
    // thread that runs below the program's others (see ParallelStrips::runsBelowTheProgram): the
    // thread making it ready would run there too, and the next request wait for it.
    void* take(std::size_t size);
    // A kept block of the size, or null (one still being made ready is dropped); nothing is made ready
    // for later requests.
    void* takeKept(std::size_t size);
    // Blocks of these sizes, one for each size listed, made ready in the background where the pool
    // keeps or makes none yet and its limit has room beside what it keeps: for an edit that will
    // ask for them when it ends, in the order listed (none for a thread below the program's).
    void makeReady(const std::vector<std::size_t>& sizes);
    // While held (by as many holds as there were releases), no kept block goes back to the system
    // when editing rests: an edit under way, however long, finds the blocks made ready for it.
    void hold();
    void release();
    // Keeps the block (a multiple of the huge page size, aligned to it) or frees it.
    void give(void* memory, std::size_t size);
    // The bytes kept now.
    std::size_t keptBytes();
    // Waits until no block is being made ready or queued to be: those asked for are kept (or
    // freed) by then.
    void waitForPreparation();
    // Frees every block kept (the one being made ready too, by its thread, without waiting for it),
    // for when no edit can come soon; blocks given from then on are freed too, until a block is
    // asked for again.
    void returnAll();

    // For tests: runs on the thread making a block ready, before each piece of it is mapped. An
    // empty function removes it.
    static void setBeforeEachPieceForTesting(std::function<void()> hook);
    // For tests: how many times the kept blocks were looked over for some to return.
    std::uint64_t returnPassesForTesting() const { return returnPasses_.load(); }

private:
    struct Block {
        void* memory;
        std::size_t size;
    };

    // Makes ready the sizes queued, one after another, then ends.
    void prepareQueued();
    // With the mutex held: queues a block of the size to be made ready.
    void queuePreparation(std::size_t size);
    // With the mutex held.
    void* takeKeptLocked(std::size_t size);
    // With the mutex held: a kept block of the size, or null. One being made ready is dropped
    // rather than waited for, and one queued to be is no longer made: the caller maps its own now.
    void* takeKeptOrDropComing(std::size_t size);
    // What may be kept now. Called with the mutex held.
    std::size_t limit() const;
    void noteActivity();
    void returnWhenQuiet();

    const std::size_t keptBytesLimit_;
    const std::chrono::milliseconds quietBeforeReturning_;
    const std::size_t keptBytesCeiling_;
    std::size_t largestTaken_ = 0;
    // The sizes the last makeReady asked for: what the next edit of the layer asks for again.
    std::vector<std::size_t> lastAsked_;
    std::mutex mutex_;
    std::condition_variable returnNeeded_;
    std::condition_variable prepared_;
    std::vector<Block> blocks_; // oldest first
    std::size_t kept_ = 0;
    std::vector<std::size_t> toPrepare_; // in order
    std::size_t beingPrepared_ = 0;
    bool preparing_ = false; // a thread makes the queued blocks ready
    // Counts the drops of the block being made ready (a request of its size, returnAll, the
    // pool's end): a block being made ready when it changes is freed, not kept.
    std::atomic<std::uint64_t> dropped_{0};
    // dropped_ as the block being made ready was begun: the block is dropped once they differ.
    std::uint64_t preparationDrops_ = 0;
    int holds_ = 0;
    bool resting_ = false; // since returnAll, until the next take
    bool stopping_ = false;
    // Set by each take, give, request or release: the blocks kept are to be looked over once
    // editing rests, which clears it (what stays then stays until something changes).
    bool returnDue_ = false;
    std::atomic<std::uint64_t> returnPasses_{0};
    std::chrono::steady_clock::time_point quietFrom_;
    std::thread returner_;
};
