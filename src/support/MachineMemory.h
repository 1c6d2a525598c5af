#pragma once

#include <QtGlobal>

#include <optional>

// How much memory the machine has, as the kernel reports it now.
namespace MachineMemory {

struct Figures {
    qint64 physical = 0;  // bytes of RAM
    qint64 available = 0; // bytes new work can take without swapping (reclaimable caches included)
};

// Nothing when the system does not say.
std::optional<Figures> now();

}
