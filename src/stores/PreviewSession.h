#pragma once

#include "models/PaintProject.h"

#include <optional>

// A dialog's live preview on the active project, over two fields of the store: the copy kept
// when the dialog opened, which every preview starts again from, and the value of the last
// preview that changed something, which is what a commit keeps.
template <typename Value>
struct PreviewSession {
    std::optional<PaintProject>& original;
    std::optional<Value>& shown;

    void begin(PaintProject project)
    {
        original = std::move(project);
        shown.reset();
    }
    void end()
    {
        original.reset();
        shown.reset();
    }
};
