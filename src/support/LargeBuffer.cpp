/*
 * Allocates byte arrays without filling them and, on Linux, asks for huge pages before anything is
 * written.
 */
#include "support/LargeBuffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
constexpr qsizetype adviceThreshold = qsizetype(4) << 20;
constexpr std::uintptr_t hugePageSize = std::uintptr_t(2) << 20;
}

namespace LargeBuffer {

void adviseFresh(void* data, qsizetype size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size < adviceThreshold)
        return;
    // Only whole huge pages inside the range can be backed by one.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePageSize - 1) & ~(hugePageSize - 1);
    // The start is rounded up and the end down: a range from 1 MB to 7 MB is advised from 2 MB to
    // 6 MB.
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(hugePageSize - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only: failure is harmless
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

QByteArray uninitialized(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Comes before the caller's first write, as that is what faults the pages in.
    adviseFresh(bytes.data(), size);
    return bytes;
}

}
