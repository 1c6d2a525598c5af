#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// Makes SVG markup from outside (files, the clipboard, drops) safe to hand to the SVG
// renderer, which would otherwise read local files named by the markup: pictures of
// <image> elements with a file path or URL, and style sheets of an "xml-stylesheet"
// instruction. The markup is parsed and written out again without those, without the
// document type declaration (its internal entities are expanded on the way, within the
// XML reader's expansion limit, so entity bombs fail to parse instead of growing), and
// without comments and processing instructions.
//
// Pictures embedded as "data:" URLs stay, rewritten as the plain Base64 of the bytes the
// renderer would decode. An embedded picture that is itself SVG is drawn by the renderer's
// own SVG reader, so it goes through this same clean-up first (up to maxNestedPictures deep;
// deeper ones, compressed SVG and bytes that are no picture at all are left out).
//
// Markup whose <use> references would make the renderer walk more than
// maxReferencedElements copies of elements (references to references double with each level,
// and the renderer walks every copy to size and to draw the image) is refused, as is a
// reference that leads back to itself.
namespace SVGMarkupSanitizer {

inline constexpr std::int64_t maxReferencedElements = 250'000;
inline constexpr int maxNestedPictures = 2;

// The cleaned markup, or nothing when the bytes are not well-formed XML or are refused.
std::optional<QByteArray> sanitized(const QByteArray& svg);

}
