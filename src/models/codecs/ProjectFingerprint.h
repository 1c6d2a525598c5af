#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"

#include <QByteArray>

class QIODevice;

#include <functional>
#include <memory>
#include <optional>

// A project's saved-state fingerprint: the JSON of the project with its file URL cleared and
// its modification date at the start of 1970, in JsonCodec's one form, so that equal content
// gives equal bytes and any change to the title, canvas, layers, pixels or selection changes
// them. The selection counts only where the project's file keeps it: a project package does,
// an image file does not (floating pixels aside, which are shown at the selection).
//
// The JSON of a photo is tens of megabytes of Base64, a large part of a second to write. So a
// fingerprint made from a project keeps the project (sharing its PNG buffers) and writes the
// bytes only when they are asked for: by the recovery writer, off the UI thread, straight into
// the file (writeTo). Whether
// a project has this fingerprint is answered without writing them: the JSON of everything but
// the PNGs, written with each PNG as empty text, compares as text, then the PNGs one by one,
// by buffer first and by content only when the buffers differ. Base64 text has no quote in it
// and says every byte, so that is the comparison of the whole encodings, part for part.
//
// A fingerprint read from a recovery file is its bytes. It compares the same way once they are
// found to be the encoding of the project they decode to and taken apart (prepare(): decoding
// and encoding a photo's fingerprint takes a tenth of a second or more, so the reader of the
// recovery file starts it on a worker thread, and a comparison that comes first waits for it or
// does it). Bytes that are not (written by another version) match no project: every project is
// written in the one form that reads back to itself. A comparison never encodes the whole
// project.
//
// Copies share one state. Safe to use from several threads at once.
class ProjectFingerprint {
public:
    // Nothing when the project cannot be encoded (a number that is not finite).
    static std::optional<ProjectFingerprint> of(const PaintProject& project);
    // Whether the bytes of every PNG of the project are at hand. One made later (PngData::later)
    // equals only its own copies until it is made, so matches() answers false for it meanwhile.
    static bool bytesAreMade(const PaintProject& project);
    // Makes the bytes of the project's PNGs still to be made, or waits for the thread making
    // them; throws what making them throws (std::bad_alloc when memory runs out).
    static void makeBytes(const PaintProject& project);
    explicit ProjectFingerprint(QByteArray bytes);

    const QByteArray& bytes() const;
    // Writes bytes() to the device. A fingerprint made from a project writes them as they are
    // made, without keeping them: the JSON of a project of many photo layers is hundreds of
    // megabytes, written into every recovery file, and asked for whole by nothing else.
    Status writeTo(QIODevice& device) const;
    // Whether bytes() are held now: from the start for bytes read back, for a fingerprint made
    // from a project once they were asked for.
    bool holdsBytes() const;
    // The size of bytes(), known without writing them.
    qsizetype size() const;
    // True exactly when the project's fingerprint is these bytes: false for a project that
    // cannot be encoded.
    bool matches(const PaintProject& project) const;
    // As matches, comparing a PNG whose bytes are still to be made (or one the fingerprint holds
    // whose bytes are) with its counterpart through `same`, rather than taking it for a change:
    // for a question whose answer matters now and must not wait for the bytes (closing, quitting).
    using SamePixels = std::function<bool(const PngData& now, const PngData& saved)>;
    bool matches(const PaintProject& project, const SamePixels& same) const;
    // Makes what comparisons use from bytes read back, once; nothing to do for a fingerprint
    // made from a project.
    void prepare() const;
    // prepare() on a worker thread; returns at once.
    void prepareInBackground() const;
    // Both are copies of one fingerprint.
    bool sharesStateWith(const ProjectFingerprint& other) const { return d_ == other.d_; }

    friend bool operator==(const ProjectFingerprint& a, const ProjectFingerprint& b);

private:
    struct State;
    explicit ProjectFingerprint(std::shared_ptr<State> state);
    std::shared_ptr<State> d_;
};
