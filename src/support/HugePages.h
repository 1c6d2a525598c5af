#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

// Large buffers that are filled at once (decoded layers, whole files) fault in page by page;
// backed by transparent huge pages they take a few hundred faults instead of tens of
// thousands, which matters most on virtual machines. Asks for huge pages on the part of the
// buffer that covers whole 2 MiB pages; a hint only, harmless where the kernel ignores it.
inline void adviseHugePages(void* data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + size) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}
