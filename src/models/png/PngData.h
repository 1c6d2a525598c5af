#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMetaType>

#include <functional>
#include <memory>
#include <vector>

// Encoded PNG bytes as the document holds them: immutable and shared. Copying a PngData
// (and so a layer, a project or a history snapshot) never copies pixels.
//
// The bytes are held as a sequence of pieces whose concatenation is the PNG. A PNG read from
// outside is one piece; our encoder's output is a piece per strip of rows (see PngEncoder),
// so the PNG of an edited layer shares the compressed bytes of every strip the edit left alone
// with the PNG it was made from, and a history of edits costs what the edits changed. How the
// bytes are cut is invisible to the document: size, equality and hashing are those of the
// joined bytes, and writers hand the pieces on in order.
class PngData {
public:
    PngData() = default;
    explicit PngData(QByteArray bytes);
    // Empty pieces are left out.
    explicit PngData(std::vector<QByteArray> pieces);
    // A value whose bytes are made when first needed: `make` runs on the first thread that reads
    // the bytes (or calls make()), and every other reader meanwhile waits for it. Its identity is
    // there at once, so caches keyed on it (the decoded image, reduced copies) serve it before its
    // bytes exist. `make` must answer the pieces of a PNG, at least one not empty; it holds
    // everything it needs, as the value may outlive whoever made it.
    //
    // `make` may throw (std::bad_alloc when memory runs out): the value is then as it was, the
    // exception reaches the reader that made it, and the next reader tries again. So every reader
    // of the bytes (size, pieces, read, equality of made values aside) may throw std::bad_alloc
    // until the value is made: whoever may read a value made later catches it, or calls tryMake
    // first.
    static PngData later(std::function<std::vector<QByteArray>()> make);
    // How a value made later is made, beyond later(make).
    struct Making {
        std::function<std::vector<QByteArray>()> make;
        // A reader that finds make under way on another thread runs it too, rather than wait, and
        // the pieces of whichever run ends first are the value's (the others' are dropped). For a
        // make whose runs share one piece of work, each taking what is left of it: a reader is
        // never held up by a thread slower than itself (one that gives way to the others).
        bool joinable = false;
        // Runs on the thread that gave the value its bytes, once they are there for every reader.
        std::function<void()> afterMade;
    };
    static PngData later(Making how);

    // Whether the bytes are at hand: always, but for a value made later until it is made.
    bool isMade() const;
    // Makes the bytes of a value made later on this thread, or waits for the thread making them.
    // Throws what the maker threw (see later).
    void make() const;
    // make(), answering false instead of throwing when the bytes could not be made.
    bool tryMake() const noexcept;

    // A reference to the value that does not keep it: lock() answers the value while any copy of
    // it lives, and an empty value once none does.
    class Weak;
    Weak weak() const;

    qsizetype size() const;
    bool isEmpty() const;

    // In order; empty for an empty value.
    const std::vector<QByteArray>& pieces() const;
    // The PNG in one buffer: the piece itself when there is one, otherwise a fresh copy of
    // every piece. For destinations that need one buffer (the clipboard, a web request);
    // files and Base64 text take the pieces.
    QByteArray bytes() const;
    // Writes the pieces to the device in order; false when any write falls short.
    bool writeTo(QIODevice& device) const;
    // Copies [offset, offset + count) into out; false when the range lies outside.
    bool read(qsizetype offset, void* out, qsizetype count) const;
    // The bytes [offset, offset + count): the very piece when one holds exactly them (our
    // encoder's PNGs keep a piece per strip), else a copy.
    QByteArray bytesAt(qsizetype offset, qsizetype count) const;
    // Calls visit(const char* data, qsizetype size) for each contiguous run of
    // [offset, offset + count) in order; false (and nothing visited) when the range lies outside.
    template <typename Visit>
    bool forEachRun(qsizetype offset, qsizetype count, Visit&& visit) const;

    // Identity of the value held in memory: copies of one PngData share it, and no other value
    // has it while any copy lives (two values with equal bytes made apart do not). Caches key
    // on it. An edited PngData that shares pieces with its basis is still another value.
    bool sharesBufferWith(const PngData& other) const { return d_ == other.d_; }
    // Stable address while any copy is alive; null for an empty value.
    const void* bufferIdentity() const { return d_.get(); }
    // A reference that keeps the identity from being reused while it lives, without keeping
    // the bytes: expired once every copy of this value is gone.
    std::weak_ptr<const void> weakBuffer() const { return d_; }

    // Equal bytes. A value made later equals only its own copies until its bytes are made: it comes
    // from an edit that changed the pixels it was made from, and every view and store compares
    // documents on the editor's thread, which must not wait for the compression. (An edit that
    // puts back pixels of an older value gives equal bytes once they are made.)
    friend bool operator==(const PngData& a, const PngData& b);

private:
    struct MakingState;
    struct Shared {
        std::vector<QByteArray> pieces;
        std::vector<qsizetype> starts; // offset of each piece in the joined bytes
        qsizetype size = 0;
        // Set for a value made later; its fields above are written once, before it is made.
        std::unique_ptr<MakingState> making;
    };
    // Empty pieces are left out.
    static void setPieces(Shared& shared, std::vector<QByteArray> pieces);
    // The shared bytes, made first when they are made later; null for an empty value.
    const Shared* made() const;
    // The index of the piece holding byte offset (which must lie inside).
    size_t pieceAt(qsizetype offset) const;

    std::shared_ptr<const Shared> d_;
};

class PngData::Weak {
public:
    Weak() = default;
    PngData lock() const;
    bool expired() const { return d_.expired(); }
    // Whether this refers to png's value (alive or not), without taking a reference to it.
    bool refersTo(const PngData& png) const { return !d_.owner_before(png.d_) && !png.d_.owner_before(d_); }

private:
    friend class PngData;
    std::weak_ptr<const PngData::Shared> d_;
};

size_t qHash(const PngData& data, size_t seed = 0) noexcept;

template <typename Visit>
bool PngData::forEachRun(qsizetype offset, qsizetype count, Visit&& visit) const
{
    if (offset < 0 || count < 0 || offset > size() || count > size() - offset)
        return false;
    if (count == 0)
        return true;
    const Shared* d = made();
    for (size_t i = pieceAt(offset); count > 0; ++i) {
        const QByteArray& piece = d->pieces[i];
        const qsizetype from = offset - d->starts[i];
        const qsizetype n = std::min(count, piece.size() - from);
        visit(piece.constData() + from, n);
        offset += n;
        count -= n;
    }
    return true;
}

Q_DECLARE_METATYPE(PngData)
