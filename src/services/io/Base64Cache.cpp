/*
 * Encoded texts are looked up by the address of the buffer's data, and each entry carries the
 * number of the pass that last used it. Ending a pass erases the entries with an older number and
 * takes their text off the running total that admission is checked against.
 */
#include "services/io/Base64Cache.h"

#include "models/codecs/Base64.h"

Base64Cache::Base64Cache(qint64 capacity)
    : capacity_(capacity)
{
}

void Base64Cache::beginPass() { ++pass_; }

void Base64Cache::endPass()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.pass == pass_) {
            ++it;
            continue;
        }
        textSize_ -= it->second.text.size();
        it = entries_.erase(it);
    }
}

std::optional<QByteArray> Base64Cache::text(const QByteArray& bytes)
{
    // Bytes that do not own their buffer (raw data) could not keep its address from reuse.
    if (bytes.size() < minimumCachedSize || bytes.capacity() < bytes.size())
        return std::nullopt;
    const auto found = entries_.find(bytes.constData());
    if (found != entries_.end()) {
        if (found->second.bytes.size() == bytes.size()) {
            found->second.pass = pass_;
            return found->second.text;
        }
        // A hit needs the length to agree as well as the address; otherwise the old entry goes and
        // the bytes are handled as new.
        textSize_ -= found->second.text.size();
        entries_.erase(found);
    }
    const auto textSize = qint64(Base64::encodedSize(size_t(bytes.size())));
    // The size is computed before encoding, so a refusal costs no encoding.
    if (textSize_ + textSize > capacity_)
        return std::nullopt;
    Entry entry{bytes, Base64::encode(bytes), pass_};
    textSize_ += entry.text.size();
    QByteArray text = entry.text;
    entries_.emplace(bytes.constData(), std::move(entry));
    return text;
}
