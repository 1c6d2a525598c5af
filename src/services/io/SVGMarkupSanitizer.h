#pragma once

#include <QByteArray>

#include <optional>

// Makes SVG markup from outside (files, the clipboard, drops) safe to hand to the SVG
// renderer, which would otherwise read local files named by the markup: pictures of
// <image> elements with a file path or URL, and style sheets of an "xml-stylesheet"
// instruction. The markup is parsed and written out again without those, without the
// document type declaration (its internal entities are expanded on the way, within the
// XML reader's expansion limit, so entity bombs fail to parse instead of growing), and
// without comments and processing instructions. Pictures embedded as "data:" URLs stay.
namespace SVGMarkupSanitizer {

// The cleaned markup, or nothing when the bytes are not well-formed XML.
std::optional<QByteArray> sanitized(const QByteArray& svg);

}
