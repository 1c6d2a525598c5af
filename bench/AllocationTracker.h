#pragma once

#include <cstddef>

// Counts the heap bytes in use in the benchmark program (every malloc, operator new and
// QImage buffer), so a benchmark can report the peak extra memory of one operation.
namespace AllocationTracker {

std::size_t bytesInUse();

// Starts a new peak measurement from the bytes in use now.
void resetPeak();

// The highest bytes in use since the last resetPeak, less the bytes in use at that time.
std::size_t peakSinceReset();

}
