/*
 * Turns a sequence of calls into JSON text in one byte buffer, of which only the first length_
 * bytes count. A stack of open containers decides where commas, line breaks and keys may go: key()
 * writes the separator for an object member, beforeValue() the one for an array element, and the
 * text itself goes in through reserve(). With an output device, reserve() also empties the buffer
 * into it once a chunk is full. The first failure sets failed_; later keys and values are then
 * ignored, and finish() returns that failure.
 */
#include "models/codecs/JsonWriter.h"

#include "models/codecs/Base64.h"
#include "support/LargeBuffer.h"

#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int indentWidth = 2;
// The test in number() is strict, so 2^53 itself is written by the floating-point path.
constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53
// With an output device, text goes out in pieces of about this size.
constexpr qsizetype outputChunkSize = qsizetype(1) << 20;

// Characters that need escaping in a JSON string: quote, backslash and control characters.
constexpr bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

}

// The buffer starts uninitialized, and its minimum of 64 bytes gives the doubling in reserve()
// something to grow from when expectedSize is zero.
JsonWriter::JsonWriter(QString documentName, qsizetype expectedSize, Style style)
    : documentName_(std::move(documentName))
    , style_(style)
    , buffer_(LargeBuffer::uninitialized(std::max<qsizetype>(expectedSize, 64)))
{
}

// Returns the place for the next extra bytes but does not count them: the caller adds to length_
// what it really wrote. The pointer holds only until the next reserve(), which may move or empty
// the buffer.
char* JsonWriter::reserve(qsizetype extra)
{
    // Callers write into the reserved room right away, so flushing here never cuts a value.
    if (output_ && length_ > 0 && length_ + extra > outputChunkSize)
        flushToOutput();
    // Worked out after the flush, which sets length_ back to 0 and often makes growing
    // unnecessary.
    const qsizetype needed = length_ + extra;
    if (needed > buffer_.size()) {
        // Doubling keeps the number of copies low: with 4096 bytes, 4000 of them used and 200 more
        // wanted, the new size is 8192 rather than 4200.
        QByteArray grown = LargeBuffer::uninitialized(std::max(needed, buffer_.size() * 2));
        std::memcpy(grown.data(), buffer_.constData(), size_t(length_));
        buffer_ = std::move(grown);
    }
    return buffer_.data() + length_;
}

void JsonWriter::append(const char* data, qsizetype size)
{
    std::memcpy(reserve(size), data, size_t(size));
    length_ += size;
}

void JsonWriter::append(char c)
{
    *reserve(1) = c;
    ++length_;
}

void JsonWriter::newlineAndIndent(size_t depth)
{
    if (style_ == Style::message)
        return;
    // At depth 2 this is a line break and four spaces.
    const qsizetype width = qsizetype(depth) * indentWidth;
    char* out = reserve(1 + width);
    out[0] = '\n';
    std::memset(out + 1, ' ', size_t(width));
    length_ += 1 + width;
}

// Places the separator and indentation a value needs at the current position.
void JsonWriter::beforeValue()
{
    // Outside any container only one value may stand, the document's root. A failure found here
    // does not stop the calling method from appending its text, but flushToOutput() writes nothing
    // once failed_ is set and finish() returns the failure instead.
    if (frames_.empty()) {
        if (rootWritten_)
            failAtLocation(QStringLiteral("holds a second value after the document's end"));
        rootWritten_ = true;
        return;
    }
    // For a member, key() has already written the comma, the indentation and the colon, so the
    // value only uses up the pending key.
    Frame& frame = frames_.back();
    if (frame.isObject) {
        if (!afterKey_)
            failAtLocation(QStringLiteral("holds a member value without a key"));
        afterKey_ = false;
        return;
    }
    if (frame.count > 0)
        append(',');
    ++frame.count;
    newlineAndIndent(frames_.size());
}

JsonWriter& JsonWriter::key(std::string_view key)
{
    if (failed_)
        return *this;
    // A pending afterKey_ means the previous key still has no value, so a second key is refused as
    // well.
    if (frames_.empty() || !frames_.back().isObject || afterKey_) {
        failAtLocation(QStringLiteral("has a key \"%1\" where no key belongs").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
        return *this;
    }
    Frame& frame = frames_.back();
    // The comparison includes equality, so a repeated key fails here too. Order is by byte: "Z"
    // (0x5A) must come before "a" (0x61).
    if (style_ == Style::file && frame.count > 0 && std::string_view(frame.lastKey) >= key) {
        failAtLocation(QStringLiteral("has its keys out of order (\"%1\" after \"%2\")")
                           .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QString::fromStdString(frame.lastKey)));
        return *this;
    }
    if (style_ == Style::message) {
        // A linear search through the keys this object has so far, so the cost grows with the
        // square of the member count.
        if (std::find(frame.keys.begin(), frame.keys.end(), key) != frame.keys.end()) {
            failAtLocation(QStringLiteral("has the key \"%1\" twice").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
            return *this;
        }
        frame.keys.emplace_back(key);
    }
    if (frame.count > 0)
        append(',');
    ++frame.count;
    frame.lastKey.assign(key);
    newlineAndIndent(frames_.size());
    writeEscaped(key);
    if (style_ == Style::message)
        append(':');
    else
        append(": ", 2);
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(const QString& key)
{
    // Holds the UTF-8 bytes that the view points into for the length of the call.
    const QByteArray utf8 = key.toUtf8();
    return this->key(std::string_view(utf8.constData(), size_t(utf8.size())));
}

JsonWriter& JsonWriter::beginObject()
{
    if (failed_)
        return *this;
    beforeValue();
    append('{');
    // Pushed only after beforeValue(), which must see the parent's frame to place the separator.
    frames_.push_back({true, 0, {}, {}});
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    if (failed_)
        return *this;
    beforeValue();
    append('[');
    frames_.push_back({false, 0, {}, {}});
    return *this;
}

JsonWriter& JsonWriter::close(bool isObject, char bracket)
{
    if (failed_)
        return *this;
    if (frames_.empty() || frames_.back().isObject != isObject || afterKey_) {
        failAtLocation(QStringLiteral("closes a container that is not open"));
        return *this;
    }
    // Read before the pop destroys the frame. Popping first also puts the closing bracket at the
    // parent's depth, and an empty container stays on one line as {} or [].
    const bool empty = frames_.back().count == 0;
    frames_.pop_back();
    if (!empty)
        newlineAndIndent(frames_.size());
    append(bracket);
    return *this;
}

JsonWriter& JsonWriter::endObject() { return close(true, '}'); }
JsonWriter& JsonWriter::endArray() { return close(false, ']'); }

void JsonWriter::writeEscaped(std::string_view utf8)
{
    // Worst case every byte becomes \u00XX.
    char* const start = reserve(qsizetype(utf8.size()) * 6 + 2);
    // The worst case is reserved at once, so the loop needs no bounds checks; 10 bytes reserve 62.
    // Only the part really used is added to length_ at the end.
    char* out = start;
    *out++ = '"';
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : utf8) {
        // As an unsigned value, each byte of a multi-byte UTF-8 character is 0x80 or more, so it
        // is copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (!needsEscape(c)) {
            *out++ = ch;
            continue;
        }
        *out++ = '\\';
        switch (c) {
        case '"': *out++ = '"'; break;
        case '\\': *out++ = '\\'; break;
        case '\b': *out++ = 'b'; break;
        case '\f': *out++ = 'f'; break;
        case '\n': *out++ = 'n'; break;
        case '\r': *out++ = 'r'; break;
        case '\t': *out++ = 't'; break;
        default:
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 15];
        }
    }
    *out++ = '"';
    length_ += out - start;
}

JsonWriter& JsonWriter::string(std::string_view utf8)
{
    if (failed_)
        return *this;
    beforeValue();
    writeEscaped(utf8);
    return *this;
}

JsonWriter& JsonWriter::string(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

JsonWriter& JsonWriter::number(double value)
{
    if (failed_)
        return *this;
    // JSON has no text for infinity or NaN. The check comes before beforeValue(), which would
    // clear afterKey_ and so drop the member's key from the reported location.
    if (!std::isfinite(value)) {
        failAtLocation(QStringLiteral("is not a finite number"));
        return *this;
    }
    // One written form per numeric value: whole numbers as integers (so -0 and 0 agree),
    // the rest in the shortest text that reads back to the same double.
    if (std::trunc(value) == value && std::fabs(value) < exactIntegerLimit)
        return integer(std::int64_t(value));
    // Reached only for fractions and large values, since integer() makes its own beforeValue()
    // call and a second one would fail or add a comma.
    beforeValue();
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    append(text, result.ptr - text);
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value)
{
    if (failed_)
        return *this;
    beforeValue();
    // The longest 64-bit value has 20 characters with its sign. to_chars adds no terminating zero,
    // so the length comes from the returned pointer.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    append(text, result.ptr - text);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value)
{
    if (failed_)
        return *this;
    beforeValue();
    if (value)
        append("true", 4);
    else
        append("false", 5);
    return *this;
}

JsonWriter& JsonWriter::null()
{
    if (failed_)
        return *this;
    beforeValue();
    append("null", 4);
    return *this;
}

// The device is not owned and must stay open until finish() has made the last flush.
void JsonWriter::setOutput(QIODevice* device)
{
    output_ = device;
    // A large expectedSize is of no use when streaming, so the buffer shrinks to one chunk, or to
    // length_ if more text is already waiting.
    if (output_ && buffer_.size() > outputChunkSize) {
        buffer_.resize(std::max(length_, outputChunkSize));
        buffer_.squeeze();
    }
}

void JsonWriter::flushToOutput()
{
    if (length_ == 0 || failed_)
        return;
    // A short write counts as a failure. Chunks written earlier stay in the device, so after a
    // failure it may hold the start of a document.
    if (output_->write(buffer_.constData(), length_) != length_)
        fail(QStringLiteral("The %1 could not be written: %2").arg(documentName_, output_->errorString()));
    length_ = 0;
}

// Base64 in slices through the writer's own buffer, so that with an output device no copy of
// a layer's whole text is ever made. size is a multiple of 3, or the end of the bytes.
void JsonWriter::appendBase64(const unsigned char* data, size_t size)
{
    // 786432 bytes become exactly 1048576 characters, one output chunk.
    constexpr size_t slice = outputChunkSize / 4 * 3; // whole 3-byte groups: no padding inside
    for (size_t offset = 0; offset < size && !failed_; offset += slice) {
        const size_t n = std::min(slice, size - offset);
        const auto encoded = qsizetype(Base64::encodedSize(n));
        Base64::encodeInto(data + offset, n, reserve(encoded));
        length_ += encoded;
    }
}

void JsonWriter::appendBase64Run(Base64Runs& runs, const unsigned char* in, size_t left)
{
    // Completes a group left over from the previous run. With runs of 4 and 5 bytes, the first
    // encodes 3 and keeps 1; the second adds 2 to that group, encodes it, then encodes its own
    // last 3.
    for (; runs.grouped > 0 && runs.grouped < 3 && left > 0; --left)
        runs.group[runs.grouped++] = *in++;
    if (runs.grouped == 3) {
        appendBase64(runs.group, 3);
        runs.grouped = 0;
    }
    const size_t whole = left / 3 * 3;
    appendBase64(in, whole);
    // The group is empty whenever bytes remain here, so at most two are stored.
    for (in += whole, left -= whole; left > 0; --left)
        runs.group[runs.grouped++] = *in++;
}

void JsonWriter::endBase64Runs(Base64Runs& runs)
{
    // Padding may arise only here, at the end of the whole text; one leftover byte gives two
    // characters and "==".
    if (runs.grouped > 0)
        appendBase64(runs.group, runs.grouped);
    runs.grouped = 0;
}

// The Base64 text of the pieces joined.
void JsonWriter::writeBase64(const QByteArray* pieces, size_t count)
{
    append('"');
    Base64Runs runs;
    for (size_t i = 0; i < count && !failed_; ++i)
        appendBase64Run(runs, reinterpret_cast<const unsigned char*>(pieces[i].constData()), size_t(pieces[i].size()));
    endBase64Runs(runs);
    append('"');
}

// What is written to it goes into the writer as Base64 text.
class JsonWriter::Base64Device : public QIODevice {
public:
    explicit Base64Device(JsonWriter& writer) : writer_(writer) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    void finish() { writer_.endBase64Runs(runs_); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Returning -1 tells the producer that the writer has failed, so it can stop early.
    qint64 writeData(const char* data, qint64 size) override
    {
        if (writer_.failed_)
            return -1;
        writer_.appendBase64Run(runs_, reinterpret_cast<const unsigned char*>(data), size_t(size));
        return writer_.failed_ ? -1 : size;
    }

private:
    JsonWriter& writer_;
    // Carries up to two bytes from one write to the next, so the producer may write in pieces of
    // any size.
    Base64Runs runs_;
};

JsonWriter& JsonWriter::bytes(const std::function<Status(QIODevice&)>& produce)
{
    if (failed_)
        return *this;
    beforeValue();
    append('"');
    // The device lives only for this call, so produce must not keep a reference to it. Nor may
    // produce call the writer directly, as that text would land inside the open string.
    Base64Device device(*this);
    const Status produced = produce(device);
    // If the output itself failed, that failure is already recorded and takes precedence over the
    // error produce reports.
    if (failed_)
        return *this;
    if (!produced) {
        fail(produced.error());
        return *this;
    }
    // Must come before the closing quote, since it writes the last incomplete group.
    device.finish();
    append('"');
    return *this;
}

JsonWriter& JsonWriter::bytes(const QByteArray& data)
{
    if (failed_)
        return *this;
    beforeValue();
    writeBase64(&data, 1);
    return *this;
}

JsonWriter& JsonWriter::bytes(const PngData& png)
{
    if (failed_)
        return *this;
    beforeValue();
    writeBase64(png.pieces().data(), png.pieces().size());
    return *this;
}

JsonWriter& JsonWriter::uuid(const QUuid& value)
{
    const QByteArray text = JsonText::uuidText(value);
    return string(std::string_view(text.constData(), size_t(text.size())));
}

JsonWriter& JsonWriter::date(const QDateTime& value)
{
    if (failed_)
        return *this;
    const std::optional<QByteArray> text = JsonText::dateText(value);
    if (!text) {
        failAtLocation(QStringLiteral("is not a date between the years 1 and 9999"));
        return *this;
    }
    return string(std::string_view(text->constData(), size_t(text->size())));
}

JsonWriter& JsonWriter::url(const QUrl& value)
{
    if (failed_)
        return *this;
    if (!value.isValid() || value.isRelative()) {
        failAtLocation(QStringLiteral("is not an absolute URL"));
        return *this;
    }
    // Fully encoded except for delimiters, which stay as the URL holds them: QUrl tells a "#"
    // inside the fragment from "%23", and encoding both alike would change the URL on reading.
    const QByteArray text = value.toString(QUrl::EncodeSpaces | QUrl::EncodeUnicode | QUrl::EncodeReserved).toUtf8();
    return string(std::string_view(text.constData(), size_t(text.size())));
}

QString JsonWriter::location() const
{
    QString where = documentName_;
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Frame& frame = frames_[i];
        const bool innermost = i + 1 == frames_.size();
        if (frame.isObject) {
            // Inside an object the location is the member whose key came last.
            if (frame.count > 0 && (!innermost || afterKey_))
                where += QLatin1Char('.') + QString::fromStdString(frame.lastKey);
        } else {
            // An outer array has already counted the element being written, while the innermost
            // one names the next. With a third layer open and its key "opacity" pending, the
            // result is "project.layers[2].opacity".
            const qsizetype index = innermost ? frame.count : frame.count - 1;
            where += QStringLiteral("[%1]").arg(index);
        }
    }
    return where;
}

void JsonWriter::failAtLocation(const QString& problem)
{
    fail(QStringLiteral("The value at %1 %2.").arg(location(), problem));
}

void JsonWriter::fail(const QString& description)
{
    // Keeps the first failure, since later ones may only follow from it.
    if (failed_)
        return;
    failed_ = true;
    failure_ = description;
}

Result<QByteArray> JsonWriter::finish()
{
    if (!failed_ && (!frames_.empty() || !rootWritten_))
        fail(QStringLiteral("The %1 could not be written: the document is incomplete.").arg(documentName_));
    // Flushed before failed_ is tested, so that an error in this last write is still reported.
    if (output_)
        flushToOutput();
    if (failed_)
        return Failure{failure_};
    if (output_) {
        frames_.clear();
        return QByteArray();
    }
    // Cuts off the uninitialized tail. For 1000000 bytes of text, unused capacity above 125000 is
    // then given back; for short texts the threshold is 4096.
    buffer_.resize(length_);
    // A buffer that grew by doubling may hold much more than it needs; fingerprints and
    // recovery data are kept in memory, so give the rest back.
    if (buffer_.capacity() - length_ > std::max<qsizetype>(length_ / 8, 4096))
        buffer_.squeeze();
    frames_.clear();
    length_ = 0;
    return std::move(buffer_);
}
