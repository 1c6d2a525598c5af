#pragma once

// Work that Qt hands from one thread to another (a task its thread pool starts) is ordered by
// Qt's own locks, which ThreadSanitizer does not see: Qt is not built with it. Unmarked, all the
// work reads of what the handing thread made looks like a race. The thread that hands the work
// over calls handOver(mark) once the work is made and before it is handed; the work calls
// takeOver(mark) before it reads anything of it. `mark` is the address of a static object that
// stands for that hand-over (nothing is read from it). Nothing at all without the sanitizer.

#if defined(__SANITIZE_THREAD__)
#define SABLECREST_MARKS_HAND_OVERS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SABLECREST_MARKS_HAND_OVERS 1
#endif
#endif

#if defined(SABLECREST_MARKS_HAND_OVERS)
#include <sanitizer/tsan_interface.h>
#endif

namespace ThreadHandOver {

#if defined(SABLECREST_MARKS_HAND_OVERS)
inline void handOver(const void* mark) { __tsan_release(const_cast<void*>(mark)); }
inline void takeOver(const void* mark) { __tsan_acquire(const_cast<void*>(mark)); }
#else
inline void handOver(const void*) {}
inline void takeOver(const void*) {}
#endif

}
