#include "app/WindowFrameRecord.h"

#include <QDataStream>
#include <QMargins>

#include <algorithm>

namespace {

// QWidget::saveGeometry() writes this number first, then a major and a minor version: 1 is the
// oldest format, 2 added the screen's width and 3 the window's geometry, after the fields read here.
constexpr quint32 recordMagic = 0x1D9D0CB;
constexpr quint16 newestMajorVersion = 3;

}

std::optional<WindowFrameRecord> WindowFrameRecord::read(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 majorVersion = 0;
    quint16 minorVersion = 0;
    stream >> magic >> majorVersion >> minorVersion;
    if (stream.status() != QDataStream::Ok || magic != recordMagic || majorVersion < 1
        || majorVersion > newestMajorVersion)
        return std::nullopt;
    WindowFrameRecord record;
    qint32 screenNumber = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> record.frame >> record.normalGeometry >> screenNumber >> maximized >> fullScreen;
    if (stream.status() != QDataStream::Ok || !record.normalGeometry.isValid())
        return std::nullopt;
    record.screenNumber = screenNumber;
    record.maximized = maximized != 0;
    record.fullScreen = fullScreen != 0;
    return record;
}

QRect WindowFrameRecord::normalGeometryWithin(const QRect& available) const
{
    // The decorations as they were; a maximised or full-screen frame says nothing about them.
    QMargins decorations;
    if (!maximized && !fullScreen && frame.contains(normalGeometry)) {
        decorations = QMargins(normalGeometry.left() - frame.left(), normalGeometry.top() - frame.top(),
                               frame.right() - normalGeometry.right(), frame.bottom() - normalGeometry.bottom());
    }
    QRect area = available.marginsRemoved(decorations);
    if (area.isEmpty())
        area = available;
    QRect placed(normalGeometry.topLeft(), normalGeometry.size().boundedTo(area.size()));
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - placed.height()));
    return placed;
}
