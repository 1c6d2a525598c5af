#pragma once

#include <functional>

// Splits the rows (or columns) [0, count) into contiguous bands and runs work(begin, end) on
// each band, on up to the machine's hardware threads; returns when every band is done.
// Bands narrower than minimumPerBand are not worth a thread, so small images run inline.
// An exception thrown by a band is rethrown here once every band has ended.
namespace ParallelBands {
void run(int count, int minimumPerBand, const std::function<void(int begin, int end)>& work);
}
