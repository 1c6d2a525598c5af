#include "models/codecs/ProjectFingerprint.h"

#include "models/codecs/Base64.h"
#include "models/codecs/JsonCodec.h"

#include <mutex>
#include <vector>

namespace {

PaintProject neutralized(PaintProject project)
{
    project.fileURL.reset();
    project.lastModified = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return project;
}

// Every PNG of a project, in one fixed order. Two projects whose JSON without the PNGs is the
// same have the same PNG places, so their PNGs pair up in this order.
template <typename Visit>
void forEachPng(PaintProject& project, Visit&& visit)
{
    for (PaintLayer& layer : project.layers)
        if (layer.bitmapPNGData)
            visit(*layer.bitmapPNGData);
    if (project.pixelSelection && project.pixelSelection->maskPNGData)
        visit(*project.pixelSelection->maskPNGData);
    if (project.floatingSelection)
        visit(project.floatingSelection->pngData);
}

// The encoding of a (neutralized) project taken apart: its JSON with every PNG written as
// empty text, and the PNGs.
struct Parts {
    QByteArray json;
    std::vector<PngData> pngs;

    qsizetype encodedSize() const
    {
        qsizetype size = json.size();
        for (const PngData& png : pngs)
            size += qsizetype(Base64::encodedSize(size_t(png.size())));
        return size;
    }
};

std::optional<Parts> partsOf(PaintProject project)
{
    Parts parts;
    forEachPng(project, [&parts](PngData& png) {
        parts.pngs.push_back(std::move(png));
        png = PngData();
    });
    Result<QByteArray> json = JsonCodec::encodeProject(project);
    if (!json)
        return std::nullopt;
    parts.json = std::move(json).value();
    return parts;
}

}

struct ProjectFingerprint::State {
    // Made from a project: the project as it is encoded. Never changed after construction.
    std::optional<PaintProject> project;
    qsizetype size = 0;

    std::once_flag written;
    QByteArray bytes;

    std::mutex mutex;
    // What comparisons use. From bytes: looked for at the first comparison, and left empty when
    // the bytes are not the encoding of the project they decode to.
    std::optional<Parts> parts;
    bool partsLookedFor = false;
};

ProjectFingerprint::ProjectFingerprint(std::shared_ptr<State> state)
    : d_(std::move(state))
{
}

std::optional<ProjectFingerprint> ProjectFingerprint::of(const PaintProject& project)
{
    auto state = std::make_shared<State>();
    state->project = neutralized(project);
    state->parts = partsOf(*state->project);
    if (!state->parts)
        return std::nullopt;
    state->size = state->parts->encodedSize();
    state->partsLookedFor = true;
    return ProjectFingerprint(std::move(state));
}

ProjectFingerprint::ProjectFingerprint(QByteArray bytes)
    : d_(std::make_shared<State>())
{
    d_->size = bytes.size();
    d_->bytes = std::move(bytes);
}

const QByteArray& ProjectFingerprint::bytes() const
{
    std::call_once(d_->written, [state = d_.get()] {
        // A project that could be taken apart can be encoded.
        if (state->project)
            state->bytes = JsonCodec::encodeProject(*state->project).value();
    });
    return d_->bytes;
}

qsizetype ProjectFingerprint::size() const { return d_->size; }

bool ProjectFingerprint::matches(const PaintProject& project) const
{
    const std::optional<Parts> current = partsOf(neutralized(project));
    if (!current)
        return false;
    std::unique_lock lock(d_->mutex);
    if (!d_->partsLookedFor) {
        d_->partsLookedFor = true;
        Result<PaintProject> decoded = JsonCodec::decodeProject(d_->bytes);
        if (decoded) {
            const Result<QByteArray> again = JsonCodec::encodeProject(*decoded);
            if (again && *again == d_->bytes)
                d_->parts = partsOf(std::move(decoded).value());
        }
    }
    if (!d_->parts) {
        lock.unlock();
        const Result<QByteArray> encoded = JsonCodec::encodeProject(neutralized(project));
        return encoded && *encoded == d_->bytes;
    }
    Parts& stored = *d_->parts;
    if (current->json != stored.json || current->pngs.size() != stored.pngs.size())
        return false;
    for (size_t i = 0; i < stored.pngs.size(); ++i) {
        if (!(current->pngs[i] == stored.pngs[i]))
            return false;
        // Equal bytes in another buffer (read back from a file, encoded again): the next
        // comparison finds the buffer itself.
        if (!current->pngs[i].sharesBufferWith(stored.pngs[i]))
            stored.pngs[i] = current->pngs[i];
    }
    return true;
}

bool operator==(const ProjectFingerprint& a, const ProjectFingerprint& b)
{
    return a.d_ == b.d_ || a.bytes() == b.bytes();
}
