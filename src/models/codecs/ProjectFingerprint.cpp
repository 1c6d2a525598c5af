#include "models/codecs/ProjectFingerprint.h"

#include "models/codecs/Base64.h"
#include "models/codecs/JsonCodec.h"
#include "models/SaveFormat.h"
#include "support/BackgroundTasks.h"

#include <QIODevice>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

PaintProject neutralized(PaintProject project)
{
    // An image file keeps pixels, not a selection: choosing pixels in a project bound to one,
    // or ending the selection an opened image starts with, leaves what the file holds as it
    // was. Floating pixels are shown where the selection is, so with them it stays.
    const bool keepsSelection = !project.fileURL || saveFormatForFileURL(*project.fileURL) == SaveFormat::project;
    if (!keepsSelection && !project.floatingSelection) {
        project.isCanvasSelected = false;
        project.pixelSelection.reset();
    }
    project.fileURL.reset();
    project.lastModified = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return project;
}

// Every PNG of a project, in one fixed order. Two projects whose JSON without the PNGs is the
// same have the same PNG places, so their PNGs pair up in this order.
template <typename Project, typename Visit>
void forEachPng(Project& project, Visit&& visit)
{
    for (auto& layer : project.layers)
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
    std::atomic<bool> holdsBytes{false};

    // Run once for bytes read back; done from the start for a fingerprint made from a project.
    std::once_flag prepared;
    std::mutex mutex;
    // What comparisons use. From bytes: empty when they are not the encoding of the project
    // they decode to. The PNGs' buffers change (to equal ones) under the mutex.
    std::optional<Parts> parts;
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
    std::call_once(state->prepared, [] {});
    return ProjectFingerprint(std::move(state));
}

bool ProjectFingerprint::bytesAreMade(const PaintProject& project)
{
    bool made = true;
    forEachPng(project, [&made](const PngData& png) { made = made && png.isMade(); });
    return made;
}

void ProjectFingerprint::makeBytes(const PaintProject& project)
{
    forEachPng(project, [](const PngData& png) { png.make(); });
}

ProjectFingerprint::ProjectFingerprint(QByteArray bytes)
    : d_(std::make_shared<State>())
{
    d_->size = bytes.size();
    d_->bytes = std::move(bytes);
    d_->holdsBytes = true;
}

const QByteArray& ProjectFingerprint::bytes() const
{
    std::call_once(d_->written, [state = d_.get()] {
        // A project that could be taken apart can be encoded.
        if (state->project)
            state->bytes = JsonCodec::encodeProject(*state->project).value();
        state->holdsBytes = true;
    });
    return d_->bytes;
}

Status ProjectFingerprint::writeTo(QIODevice& device) const
{
    if (d_->project)
        return JsonCodec::encodeProject(*d_->project, device);
    if (device.write(d_->bytes) != d_->bytes.size())
        return Failure{device.errorString()};
    return Done{};
}

bool ProjectFingerprint::holdsBytes() const { return d_->holdsBytes; }

qsizetype ProjectFingerprint::size() const { return d_->size; }

void ProjectFingerprint::prepare() const
{
    std::call_once(d_->prepared, [state = d_.get()] {
        Result<PaintProject> decoded = JsonCodec::decodeProject(state->bytes);
        if (!decoded)
            return;
        const Result<QByteArray> again = JsonCodec::encodeProject(*decoded);
        if (!again || *again != state->bytes)
            return;
        std::optional<Parts> parts = partsOf(std::move(decoded).value());
        const std::lock_guard lock(state->mutex);
        state->parts = std::move(parts);
    });
}

void ProjectFingerprint::prepareInBackground() const
{
    BackgroundTasks::start([copy = *this] { copy.prepare(); });
}

bool ProjectFingerprint::matches(const PaintProject& project) const { return matches(project, {}); }

bool ProjectFingerprint::matches(const PaintProject& project, const SamePixels& same) const
{
    const std::optional<Parts> current = partsOf(neutralized(project));
    if (!current)
        return false;
    prepare();
    const std::lock_guard lock(d_->mutex);
    // Bytes that are not the encoding of what they decode to (another version's form, or no
    // project at all) are no project's encoding: every project is written in the one form that
    // reads back to itself.
    if (!d_->parts)
        return false;
    Parts& stored = *d_->parts;
    if (current->json != stored.json || current->pngs.size() != stored.pngs.size())
        return false;
    for (size_t i = 0; i < stored.pngs.size(); ++i) {
        const PngData& now = current->pngs[i];
        if (now.sharesBufferWith(stored.pngs[i]))
            continue;
        if (same && !(now.isMade() && stored.pngs[i].isMade())) {
            if (!same(now, stored.pngs[i]))
                return false;
            continue;
        }
        if (!(now == stored.pngs[i]))
            return false;
        // Equal bytes in another buffer (read back from a file, encoded again): the next
        // comparison finds the buffer itself.
        stored.pngs[i] = now;
    }
    return true;
}

bool operator==(const ProjectFingerprint& a, const ProjectFingerprint& b)
{
    return a.d_ == b.d_ || a.bytes() == b.bytes();
}
