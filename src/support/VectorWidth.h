#pragma once

#include <cstdint>

// Kernels written once with the compiler's vector types and built at two widths: 16 bytes,
// which every target has (SSE2 on any x86-64), and 32 bytes for x86-64 processors with AVX2,
// picked when the program runs. A function built for the wide units is marked
// SABLECREST_WIDE_VECTORS and may run only when VectorWidth::wideAvailable() answers true.
//
// Vectors wider than the build's own stay inside such a function: kernels are templates on the
// width, inlined into it, and take vectors by reference only (a vector passed by value to a
// function that is not inlined would use a calling convention the rest of the program does not
// share).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SABLECREST_HAS_WIDE_VECTORS 1
#define SABLECREST_WIDE_VECTORS __attribute__((target("avx2")))
#else
#define SABLECREST_HAS_WIDE_VECTORS 0
#define SABLECREST_WIDE_VECTORS
#endif

// Kernel templates and helpers that hold vectors: always inlined into their caller.
#define SABLECREST_INLINE_KERNEL [[gnu::always_inline]] inline

namespace VectorWidth {

// True when this build has wide kernels and the processor (and system) runs them.
bool wideAvailable();

// Lanes of a Bytes-wide vector (16 or 32): unsigned ones of 8, 16, 32 and 64 bits, signed ones
// of 32 bits and single-precision floats.
template <int Bytes>
struct Lanes {
    static_assert(Bytes == 16 || Bytes == 32);
    typedef std::uint8_t U8 __attribute__((vector_size(Bytes)));
    typedef std::uint16_t U16 __attribute__((vector_size(Bytes)));
    typedef std::uint32_t U32 __attribute__((vector_size(Bytes)));
    typedef std::uint64_t U64 __attribute__((vector_size(Bytes)));
    typedef std::int32_t S32 __attribute__((vector_size(Bytes)));
    typedef float F32 __attribute__((vector_size(Bytes)));
};

}
