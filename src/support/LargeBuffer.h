#pragma once

#include <QByteArray>

// Buffers of layer size (tens of megabytes) are written once right after they are allocated.
// Touching fresh memory page by page is most of their cost, so these are backed by huge
// pages where the kernel offers them (transparent huge pages in "madvise" mode).
namespace LargeBuffer {

// A byte array of the given size with unspecified contents.
QByteArray uninitialized(qsizetype size);

// Asks for huge pages on the untouched memory [data, data + size); does nothing for small
// ranges or where the platform has no such advice.
void adviseFresh(void* data, qsizetype size);

}
