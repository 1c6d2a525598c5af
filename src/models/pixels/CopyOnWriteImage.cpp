#include "models/pixels/CopyOnWriteImage.h"

#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Rows taken at a time when completing: another thread waiting to take rows waits for one run.
constexpr int completionRows = 32;

int roundDown(int v, int multiple) { return v / multiple * multiple; }
int roundUp(int v, int multiple) { return (v + multiple - 1) / multiple * multiple; }

}

CopyOnWriteImage::CopyOnWriteImage(QImage image, std::shared_ptr<const LayerRows> source)
    : LayerRows(image.size())
    , image_(std::move(image))
    // The image is this object's alone here: taking its bits copies nothing.
    , bits_(const_cast<uchar*>(image_.constBits()))
    , bytesPerLine_(image_.bytesPerLine())
    , source_(std::move(source))
    , taken_(new std::atomic<unsigned char>[size_t(image_.height())])
{
    for (int y = 0; y < image_.height(); ++y)
        taken_[size_t(y)].store(0, std::memory_order_relaxed);
    paintable_ = QImage(bits_, image_.width(), image_.height(), bytesPerLine_, QImage::Format_ARGB32_Premultiplied);
}

CopyOnWriteImage::~CopyOnWriteImage() = default;

std::shared_ptr<CopyOnWriteImage> CopyOnWriteImage::over(std::shared_ptr<const LayerRows> source)
{
    if (!source || source->size().isEmpty())
        return nullptr;
    QImage image = LargeImageAllocation::sparseImage(source->size().width(), source->size().height());
    if (image.isNull())
        return nullptr;
    return std::shared_ptr<CopyOnWriteImage>(new CopyOnWriteImage(std::move(image), std::move(source)));
}

std::shared_ptr<CopyOnWriteImage> CopyOnWriteImage::whole(const QImage& image, std::shared_ptr<const LayerRows> source)
{
    if (!source || image.isNull() || image.size() != source->size()
        || image.format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    std::shared_ptr<CopyOnWriteImage> made(new CopyOnWriteImage(image, std::move(source)));
    for (int y = 0; y < image.height(); ++y)
        made->taken_[size_t(y)].store(1, std::memory_order_relaxed);
    made->takenCount_.store(image.height(), std::memory_order_release);
    return made;
}

std::shared_ptr<CopyOnWriteImage> CopyOnWriteImage::wholeCopy(const CopyOnWriteImage& image)
{
    const QSize size = image.size();
    QImage copy = LargeImageAllocation::premultipliedImage(size.width(), size.height());
    if (copy.isNull())
        return nullptr;
    // Rows are reached through one pointer taken up front: scanLine() on several threads at once
    // would race on the image's detach bookkeeping.
    uchar* const bits = copy.bits();
    const qsizetype bytesPerLine = copy.bytesPerLine();
    std::atomic<bool> failed{false};
    try {
        ParallelStrips::runBands(size.height(), completionRows, [&](int first, int last) {
            if (!image.copyRows(first, last, bits + bytesPerLine * first, bytesPerLine))
                failed = true;
        });
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (failed)
        return nullptr;
    std::shared_ptr<CopyOnWriteImage> made = whole(copy, image.source_);
    if (made)
        made->alignment_ = image.alignment_;
    return made;
}

bool CopyOnWriteImage::setRowAlignment(int rows)
{
    if (rows < 1 || (rows & (rows - 1)) != 0)
        return false;
    std::lock_guard lock(mutex_);
    const bool grows = rows > alignment_;
    alignment_ = rows;
    if (!grows)
        return true; // runs aligned to a larger power of two are aligned to this one
    bool ok = true;
    for (const auto& [first, last] : takenRows())
        ok &= takeLocked(first, last);
    return ok;
}

bool CopyOnWriteImage::take(int first, int last)
{
    std::lock_guard lock(mutex_);
    return takeLocked(first, last);
}

bool CopyOnWriteImage::takeLocked(int first, int last)
{
    const int height = size().height();
    // Whole runs of the source first, then the alignment: the alignment is what a level needs.
    const int run = std::max(1, source_->rowsPerRun());
    first = roundDown(std::max(first, 0), run);
    last = std::min(roundUp(std::min(last, height), run), height);
    first = roundDown(first, alignment_);
    last = std::min(roundUp(last, alignment_), height);
    for (int y = first; y < last;) {
        if (isTaken(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < last && !isTaken(end))
            ++end;
        if (!source_->copyRows(y, end, bits_ + bytesPerLine_ * y, bytesPerLine_))
            return false;
        for (int r = y; r < end; ++r)
            taken_[size_t(r)].store(1, std::memory_order_release);
        takenCount_.fetch_add(end - y, std::memory_order_acq_rel);
        y = end;
    }
    return true;
}

bool CopyOnWriteImage::complete()
{
    const int height = size().height();
    for (int y = 0; y < height && !isComplete(); y += completionRows) {
        std::lock_guard lock(mutex_);
        if (!takeLocked(y, std::min(height, y + completionRows)))
            return false;
    }
    return true;
}

std::vector<std::pair<int, int>> CopyOnWriteImage::takenRows() const
{
    std::vector<std::pair<int, int>> runs;
    const int height = size().height();
    for (int y = 0; y < height; ++y) {
        if (!isTaken(y))
            continue;
        if (!runs.empty() && runs.back().second == y)
            runs.back().second = y + 1;
        else
            runs.emplace_back(y, y + 1);
    }
    return runs;
}

bool CopyOnWriteImage::restore(int first, int last)
{
    std::lock_guard lock(mutex_);
    first = std::max(first, 0);
    last = std::min(last, size().height());
    for (int y = first; y < last;) {
        if (!isTaken(y)) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < last && isTaken(end))
            ++end;
        if (!source_->copyRows(y, end, bits_ + bytesPerLine_ * y, bytesPerLine_))
            return false;
        y = end;
    }
    return true;
}

bool CopyOnWriteImage::copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const
{
    const size_t rowBytes = size_t(size().width()) * 4;
    for (int y = first; y < last;) {
        int end = y + 1;
        const bool taken = isTaken(y);
        while (end < last && isTaken(end) == taken)
            ++end;
        uchar* to = out + bytesPerLine * (y - first);
        if (taken) {
            for (int r = y; r < end; ++r)
                std::memcpy(to + bytesPerLine * (r - y), bits_ + bytesPerLine_ * r, rowBytes);
        } else if (!source_->copyRows(y, end, to, bytesPerLine)) {
            return false;
        }
        y = end;
    }
    return true;
}

const uchar* CopyOnWriteImage::heldRow(int y) const
{
    return isTaken(y) ? bits_ + bytesPerLine_ * y : source_->heldRow(y);
}
