#include "support/LargeImageAllocation.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t hugePage = size_t(2) << 20;
// Below this an ordinary allocation is as quick, and rounding up would waste memory.
constexpr size_t threshold = size_t(8) << 20;

void release(void* memory) { std::free(memory); }

}

namespace LargeImageAllocation {

QImage premultipliedImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const size_t bytesPerLine = size_t(width) * 4;
    const size_t bytes = bytesPerLine * size_t(height);
#if defined(__linux__)
    if (bytes >= threshold) {
        const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        if (void* memory = std::aligned_alloc(hugePage, rounded)) {
            madvise(memory, rounded, MADV_HUGEPAGE); // a hint: without it, plain pages
            QImage image(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine),
                         QImage::Format_ARGB32_Premultiplied, release, memory);
            if (!image.isNull())
                return image;
            std::free(memory);
        }
    }
#endif
    return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

}
