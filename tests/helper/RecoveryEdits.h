#pragma once

// The deterministic stream of edits the crash test's child records: state (seed, step) is
// the same project value in the child that makes it and in the test that checks what was
// recovered. The layer's name carries "seed/step", so a recovered project says which state
// it claims to be.

#include "models/PaintProject.h"

#include <QStringList>

#include <optional>
#include <random>
#include <cstring>
#include <utility>

namespace RecoveryEdits {

inline QUuid idFor(quint32 seed, quint16 kind)
{
    return QUuid(seed, kind, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 1);
}

inline PaintProject state(quint32 seed, int step)
{
    std::mt19937 random(seed * 7919u + quint32(step));
    // A few hundred kilobytes to about a megabyte: rewrites take long enough to be cut short.
    const qsizetype size = 150'000 + qsizetype(random() % 750'000);
    QByteArray pixels(size, 0);
    for (qsizetype i = 0; i + 4 <= size; i += 4) {
        const quint32 word = random();
        std::memcpy(pixels.data() + i, &word, 4);
    }

    PaintLayer layer{idFor(seed, 2), QStringLiteral("%1/%2").arg(seed).arg(step), true, false, 1, PngData(pixels)};
    PaintProject project;
    project.id = idFor(seed, 1);
    project.title = QStringLiteral("Untitled %1").arg(seed % 1000);
    project.canvasWidth = 640;
    project.canvasHeight = 480;
    project.selectedLayerID = layer.id;
    project.layers = {layer};
    project.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000 + step, Qt::UTC);
    return project;
}

// The (seed, step) a project claims to be, from its layer's name.
inline std::optional<std::pair<quint32, int>> identify(const PaintProject& project)
{
    if (project.layers.size() != 1)
        return std::nullopt;
    const QStringList parts = project.layers.front().name.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    bool seedOk = false, stepOk = false;
    const quint32 seed = parts[0].toUInt(&seedOk);
    const int step = parts[1].toInt(&stepOk);
    if (!seedOk || !stepOk)
        return std::nullopt;
    return std::make_pair(seed, step);
}

// True when the project is exactly one of the recorded states.
inline bool isRecordedState(const PaintProject& project)
{
    const auto claimed = identify(project);
    return claimed && project == state(claimed->first, claimed->second);
}

}
