#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QPainterPath;

// The marching ants: a dashed white-and-accent line whose dashes move along the outline by
// one period (24 points) every 1.25 s of wall time, so every outline on screen marches in
// step and a rebuilt outline keeps its phase.
namespace SelectionDottedLine {

inline constexpr double dashLength = 14;
inline constexpr double gapLength = 10;
inline constexpr double outerWidth = 4.4;
inline constexpr double innerWidth = 2.4;

// The dash phase (0 up to 24) at a wall-clock time in milliseconds since 1970.
double phase(qint64 msecsSinceEpoch);
double currentPhase();

// Strokes the path twice: white at 0.9 and 4.4 points wide, then the accent colour 2.4 wide,
// both dashed 14 on, 10 off, shifted back by the phase, with flat ends and mitred corners.
void drawPath(QPainter& painter, const QPainterPath& path, double phase, const QColor& accent);

}

