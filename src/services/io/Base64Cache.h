#pragma once

#include <QByteArray>

#include <optional>
#include <unordered_map>

// Base64 text of the large PNG buffers the recovery file holds. Every rewrite of the file
// carries the same history snapshots again; with this cache each snapshot's PNG is encoded
// once, not once per rewrite. Bounded: a rewrite keeps only the buffers it wrote, and never
// more text than the capacity.
class Base64Cache {
public:
    static constexpr qint64 defaultCapacity = qint64(320) << 20;
    // Smaller buffers encode faster than a cache lookup pays back.
    static constexpr qsizetype minimumCachedSize = 64 * 1024;

    explicit Base64Cache(qint64 capacity = defaultCapacity);

    // A rewrite is one pass: buffers not asked for during it are dropped at its end.
    void beginPass();
    void endPass();

    // The Base64 text of bytes when these very bytes (the same shared buffer) were encoded
    // before, or after encoding them now when there is room; nothing for small buffers and
    // when the cache is full (the caller encodes those itself).
    std::optional<QByteArray> text(const QByteArray& bytes);

    qint64 textSize() const { return textSize_; }
    size_t count() const { return entries_.size(); }

private:
    struct Entry {
        QByteArray bytes; // keeps the buffer alive, so its address cannot be reused by another
        QByteArray text;
        quint64 pass = 0;
    };

    qint64 capacity_;
    qint64 textSize_ = 0;
    quint64 pass_ = 0;
    std::unordered_map<const char*, Entry> entries_;
};
