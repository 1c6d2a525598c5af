#include "models/png/PngData.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace {
const std::vector<QByteArray>& noPieces()
{
    static const std::vector<QByteArray> none;
    return none;
}
}

PngData::PngData(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    auto shared = std::make_shared<Shared>();
    shared->size = bytes.size();
    shared->starts = {0};
    shared->pieces.push_back(std::move(bytes));
    d_ = std::move(shared);
}

PngData::PngData(std::vector<QByteArray> pieces)
{
    std::erase_if(pieces, [](const QByteArray& piece) { return piece.isEmpty(); });
    if (pieces.empty())
        return;
    auto shared = std::make_shared<Shared>();
    shared->starts.reserve(pieces.size());
    for (const QByteArray& piece : pieces) {
        shared->starts.push_back(shared->size);
        shared->size += piece.size();
    }
    shared->pieces = std::move(pieces);
    d_ = std::move(shared);
}

qsizetype PngData::size() const { return d_ ? d_->size : 0; }

bool PngData::isEmpty() const { return !d_; }

const std::vector<QByteArray>& PngData::pieces() const { return d_ ? d_->pieces : noPieces(); }

QByteArray PngData::bytes() const
{
    if (!d_)
        return {};
    if (d_->pieces.size() == 1)
        return d_->pieces.front();
    QByteArray joined(d_->size, Qt::Uninitialized);
    for (size_t i = 0; i < d_->pieces.size(); ++i)
        std::memcpy(joined.data() + d_->starts[i], d_->pieces[i].constData(), size_t(d_->pieces[i].size()));
    return joined;
}

bool PngData::writeTo(QIODevice& device) const
{
    for (const QByteArray& piece : pieces()) {
        if (device.write(piece) != piece.size())
            return false;
    }
    return true;
}

QByteArray PngData::bytesAt(qsizetype offset, qsizetype count) const
{
    qsizetype start = 0;
    for (const QByteArray& piece : pieces()) {
        if (start == offset && piece.size() == count)
            return piece;
        if (start > offset)
            break;
        start += piece.size();
    }
    QByteArray copy(count, Qt::Uninitialized);
    read(offset, copy.data(), count);
    return copy;
}

bool PngData::read(qsizetype offset, void* out, qsizetype count) const
{
    auto* to = static_cast<char*>(out);
    return forEachRun(offset, count, [&to](const char* data, qsizetype n) {
        std::memcpy(to, data, size_t(n));
        to += n;
    });
}

size_t PngData::pieceAt(qsizetype offset) const
{
    const auto after = std::upper_bound(d_->starts.begin(), d_->starts.end(), offset);
    return size_t(after - d_->starts.begin()) - 1;
}

bool operator==(const PngData& a, const PngData& b)
{
    if (a.d_ == b.d_)
        return true;
    if (a.size() != b.size())
        return false;
    const std::vector<QByteArray>& x = a.pieces();
    const std::vector<QByteArray>& y = b.pieces();
    // Snapshots of one layer share most of their pieces: those compare by address.
    size_t i = 0, j = 0;
    qsizetype inX = 0, inY = 0;
    while (i < x.size() && j < y.size()) {
        if (inX == 0 && inY == 0 && x[i].size() == y[j].size() && x[i].constData() == y[j].constData()) {
            ++i;
            ++j;
            continue;
        }
        const qsizetype n = std::min(x[i].size() - inX, y[j].size() - inY);
        if (std::memcmp(x[i].constData() + inX, y[j].constData() + inY, size_t(n)) != 0)
            return false;
        inX += n;
        inY += n;
        if (inX == x[i].size()) {
            ++i;
            inX = 0;
        }
        if (inY == y[j].size()) {
            ++j;
            inY = 0;
        }
    }
    return true;
}

size_t qHash(const PngData& data, size_t seed) noexcept
{
    // Hashing the whole buffer would be slow for large layers; size and a prefix are enough
    // to spread values, and equality still compares every byte.
    char prefix[256];
    const qsizetype length = std::min<qsizetype>(data.size(), qsizetype(sizeof prefix));
    data.read(0, prefix, length);
    return qHashMulti(seed, data.size(), qHashBits(prefix, size_t(length)));
}
