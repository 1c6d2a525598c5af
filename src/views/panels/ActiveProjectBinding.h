#pragma once

#include "models/PaintProject.h"

#include <functional>

class ProjectStore;

// The panels' read and write access to the store's active project. Every access looks the
// project up by the active id at that moment, so a write never lands on another project after
// the list of open projects changed, and with no active project it does nothing.
class ActiveProjectBinding {
public:
    explicit ActiveProjectBinding(ProjectStore& store);

    // The active project, or null. Valid until the store's list changes.
    const PaintProject* project() const;

    // Announces the change (so the canvas can finish its unfinished work first), then applies
    // `change` to the active project as it is after that and writes it back. False when there
    // is no active project.
    bool update(const std::function<void(PaintProject&)>& change);

    ProjectStore& store() const { return store_; }

private:
    ProjectStore& store_;
};
