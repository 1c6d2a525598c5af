/*
 * Value types for the commands that can be repeated, joined in one variant. Each alternative
 * carries the parameters needed to run it again, and the defaulted comparisons make two actions
 * equal only when both the command and its parameters match. A default-constructed variant holds
 * the first alternative, a horizontal flip, so it cannot stand for "nothing to repeat".
 */
#pragma once

#include "models/DialogValues.h"
#include "models/GenerativeFillRequest.h"

#include <variant>

// The last repeatable command with the parameters it used; "Repeat Last Action" replays it.
// Not persisted; nothing clears it.
namespace RepeatablePaintActions {
struct FlipLayer {
    bool horizontal = true;
    friend bool operator==(const FlipLayer&, const FlipLayer&) = default;
};
struct AlignObject {
    AlignObjectAction action = AlignObjectAction::center;
    friend bool operator==(const AlignObject&, const AlignObject&) = default;
};
struct ColorRemoval {
    ColorRemovalSettings settings;
    friend bool operator==(const ColorRemoval&, const ColorRemoval&) = default;
};
struct RotateZoom {
    RotateZoomDialogResult result;
    friend bool operator==(const RotateZoom&, const RotateZoom&) = default;
};
struct ResizeImage {
    ResizeDialogResult result;
    friend bool operator==(const ResizeImage&, const ResizeImage&) = default;
};
// Holds the same result type as ResizeImage; the separate struct is what lets a visitor tell the
// two commands apart.
struct ResizeCanvas {
    ResizeDialogResult result; // with its anchor
    friend bool operator==(const ResizeCanvas&, const ResizeCanvas&) = default;
};
// Has no parameters, so any two compare equal.
struct InvertImage {
    friend bool operator==(const InvertImage&, const InvertImage&) = default;
};
// Replayed on whatever is selected when it is repeated.
struct GenerativeFill {
    GenerativeFillRequest request;
    friend bool operator==(const GenerativeFill&, const GenerativeFill&) = default;
};
}

using RepeatablePaintAction = std::variant<RepeatablePaintActions::FlipLayer, RepeatablePaintActions::AlignObject,
                                           RepeatablePaintActions::ColorRemoval, RepeatablePaintActions::RotateZoom,
                                           RepeatablePaintActions::ResizeImage, RepeatablePaintActions::ResizeCanvas,
                                           RepeatablePaintActions::InvertImage,
                                           RepeatablePaintActions::GenerativeFill>;
