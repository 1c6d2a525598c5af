#pragma once

#include <functional>

// Runs work(0) … work(count - 1) on the codec's worker threads, the calling thread
// included, and returns when every index has run. The caller always takes part, so a call
// finishes even when every worker is busy (or when work itself calls run again).
// Work must not throw; a throwing index counts as failed and run answers false.
namespace ParallelStrips {

bool run(int count, const std::function<void(int index)>& work);

// Threads that run() may use at once, the caller included.
int threadCount();

}
