#pragma once

#include <QImage>

#include <cstddef>
#include <vector>

// Allocates a premultiplied ARGB32 image of the given size, uninitialised. Large images
// get memory that the kernel may back with huge pages: a decoded layer is written once
// from start to end, and with 4 KiB pages faulting in tens of megabytes costs about as
// much as inflating them. The result is an ordinary QImage (it frees its memory itself
// when the last copy goes); null when the memory cannot be had.
namespace LargeImageAllocation {

QImage premultipliedImage(int width, int height);

// A premultiplied ARGB32 image of the size whose memory the kernel maps only where it is touched,
// in small pages: rows never written or read take no memory and cost no page faults, and read as
// transparent. For a working image of which an edit writes some rows. Null when the address
// space cannot be had.
QImage sparseImage(int width, int height);

// A premultiplied ARGB32 image of the size in memory a freed image of its size left kept (see
// below), uninitialised: mapped already, so writing it costs no page faults. Null when none is
// kept; nothing is made ready for later.
QImage keptImage(int width, int height);

// Memory made ready in the background, while an edit goes on, for the images of these sizes
// (premultiplied ARGB32) that it asks for when it ends: those it finds kept then cost no page
// faults. Sizes too small to be kept, or beyond what may be kept, are left out. While this
// lives, nothing kept goes back to the system.
class ReadyMemory {
public:
    explicit ReadyMemory(const std::vector<QSize>& sizes);
    ~ReadyMemory();
    ReadyMemory(const ReadyMemory&) = delete;
    ReadyMemory& operator=(const ReadyMemory&) = delete;
};

// As ReadyMemory, without holding what is kept: for an edit that may come soon.
void makeReady(const std::vector<QSize>& sizes);

// The bytes of the large images asked for so far that no kept memory met: fresh memory, which the
// kernel clears and maps page by page as it is first written.
size_t freshBytes();

// Waits until the memory being made ready (by a ReadyMemory, or for a request not met) is kept.
void waitForReadyMemory();

// Freed large blocks are kept for the next images of their size while editing goes on; once
// none has been taken or freed for a moment, all but the newest go back to the system (see
// LargeBlockPool). The bytes kept now.
size_t keptBytes();

// Returns to the system the blocks kept for next images and the freed memory the allocator keeps
// for its next allocations (in its arenas, one per thread that allocated): for when no project is
// open and nothing is edited, as these are then only the memory of what was closed. Takes a
// while; for a background thread.
void returnKeptMemory();

}
