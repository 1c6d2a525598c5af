#include "raster/ParallelBands.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

void ParallelBands::run(int count, int minimumPerBand, const std::function<void(int, int)>& work)
{
    if (count <= 0)
        return;
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(count / std::max(1, minimumPerBand), 1, std::min(hardware, 16));
    if (bands == 1) {
        work(0, count);
        return;
    }
    // Plain threads rather than a shared pool: the caller may itself be a pool thread, and a
    // blocking wait on the same pool could starve.
    // A failure in any band (out of memory) is handed back to the caller once all have ended,
    // instead of ending the process from a worker thread.
    std::exception_ptr failure;
    std::mutex failureLock;
    auto guarded = [&](int begin, int end) {
        try {
            work(begin, end);
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(bands - 1));
    int begin = 0;
    for (int band = 0; band < bands; ++band) {
        const int end = int((long long)count * (band + 1) / bands);
        if (band == bands - 1) {
            guarded(begin, end);
        } else {
            try {
                threads.emplace_back(guarded, begin, end);
            } catch (const std::system_error&) {
                guarded(begin, end); // no thread to spare: do the band here
            }
        }
        begin = end;
    }
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}
