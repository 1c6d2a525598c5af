#pragma once

// LeakSanitizer's check, for a process that ends without its exit handlers (ProgramEnd): the
// sanitizer checks at exit, which _Exit skips, so such a process runs the check itself before it
// ends. Built in with AddressSanitizer (which carries LeakSanitizer) or LeakSanitizer; nothing at
// all otherwise.

#if defined(__SANITIZE_ADDRESS__)
#define SABLECREST_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define SABLECREST_CHECKS_LEAKS 1
#endif
#endif

#if defined(SABLECREST_CHECKS_LEAKS)
#include <sanitizer/lsan_interface.h>
#endif

namespace LeakCheck {

#if defined(SABLECREST_CHECKS_LEAKS)
constexpr bool built = true;
#else
constexpr bool built = false;
#endif

// The status a process that leaked ends with when it would otherwise end with 0: LeakSanitizer's
// own for a leak.
constexpr int leakedStatus = 23;

// Runs the check as the sanitizer does at exit (its options and suppressions apply, and what
// leaked is reported on stderr) and answers the status to end with: `status`, or leakedStatus when
// memory leaked and `status` says nothing went wrong.
inline int statusAfterCheck(int status)
{
#if defined(SABLECREST_CHECKS_LEAKS)
    if (__lsan_do_recoverable_leak_check() != 0 && status == 0)
        return leakedStatus;
#endif
    return status;
}

}
