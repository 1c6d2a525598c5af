#pragma once

#include <QByteArray>
#include <QMetaType>

#include <memory>

// Encoded PNG bytes as the document holds them: immutable and shared. Copying a PngData
// (and so a layer, a project or a history snapshot) never copies pixels. Equality is
// byte-wise, with a fast path when both sides share one buffer.
class PngData {
public:
    PngData() = default;
    explicit PngData(QByteArray bytes);

    const QByteArray& bytes() const;
    qsizetype size() const;
    bool isEmpty() const;

    // True when both values share one buffer (cheap identity, used by caches).
    bool sharesBufferWith(const PngData& other) const { return d_ == other.d_; }
    // Stable address of the shared buffer while any copy is alive; null for an empty value.
    const void* bufferIdentity() const { return d_.get(); }
    // A reference that keeps the identity from being reused while it lives, without keeping
    // the bytes: expired once every copy of this value is gone.
    std::weak_ptr<const QByteArray> weakBuffer() const { return d_; }

    friend bool operator==(const PngData& a, const PngData& b);

private:
    std::shared_ptr<const QByteArray> d_;
};

size_t qHash(const PngData& data, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(PngData)
