#include "support/VectorWidth.h"

namespace VectorWidth {

bool wideAvailable()
{
#if SABLECREST_HAS_WIDE_VECTORS
    // Also false where the system does not save the wide registers.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

}
