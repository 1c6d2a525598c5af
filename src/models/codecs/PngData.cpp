#include "models/codecs/PngData.h"

#include <QHashFunctions>

#include <cstring>

namespace {
const QByteArray& emptyBytes()
{
    static const QByteArray empty;
    return empty;
}
}

PngData::PngData(QByteArray bytes)
{
    if (!bytes.isEmpty())
        d_ = std::make_shared<const QByteArray>(std::move(bytes));
}

const QByteArray& PngData::bytes() const { return d_ ? *d_ : emptyBytes(); }

qsizetype PngData::size() const { return d_ ? d_->size() : 0; }

bool PngData::isEmpty() const { return !d_ || d_->isEmpty(); }

bool operator==(const PngData& a, const PngData& b)
{
    if (a.d_ == b.d_)
        return true;
    const QByteArray& x = a.bytes();
    const QByteArray& y = b.bytes();
    if (x.size() != y.size())
        return false;
    if (x.constData() == y.constData())
        return true;
    return std::memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

size_t qHash(const PngData& data, size_t seed) noexcept
{
    // Hashing the whole buffer would be slow for large layers; size and a prefix are enough
    // to spread values, and equality still compares every byte.
    const QByteArray& b = data.bytes();
    return qHashMulti(seed, b.size(), qHashBits(b.constData(), size_t(std::min<qsizetype>(b.size(), 256))));
}
