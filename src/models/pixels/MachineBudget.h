#pragma once

#include "support/MachineMemory.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// The pixel cache's budget of decoded bytes on this machine. Decoded pixels can always be made
// again from the PNG bytes, so they take only what the machine can spare: at most a quarter of
// its memory (the rest is for the history's compressed strips, an edit's working copies, the
// windows, and the programs a user runs beside the editor), and no more than what the cache
// holds plus half of what the system still has available, so that the cache stops growing well
// before the system has to swap or reclaim memory from others. Never below 256 MiB (the last
// steps of a 12-megapixel project undo at once on any machine); what is shown is kept beyond
// the budget in any case.
//
// Reading the machine's memory is a file read, and the cache asks for its budget whenever it
// grows or stops showing something: the figures are read again only once the cache has grown by
// a step since they were read, or they are older than a moment. In between, what the cache
// took or gave back since the reading is counted off the memory available then.
//
// Safe to use from any thread. Its lock is the innermost of the pixel cache's: the cache's parts
// ask for the budget with their own lock held, and nothing is locked under this one.
class MachineBudget {
public:
    using Reader = std::function<std::optional<MachineMemory::Figures>()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit MachineBudget(Reader reader = MachineMemory::now, Clock clock = std::chrono::steady_clock::now);

    static constexpr qint64 least = qint64(256) << 20;
    // When the system does not say.
    static constexpr qint64 unknownMachine = qint64(512) << 20;
    // Growth of the cache after which the figures are read again: a few layers' worth, small
    // beside the budget on any machine, and a file read per step costs nothing beside the
    // decodes that took the step.
    static constexpr qint64 growthBeforeReading = qint64(32) << 20;
    // Other programs' use of memory changes meanwhile; a reading older than this is read again.
    static constexpr std::chrono::seconds readingLifetime{1};

    // The budget for a cache holding heldBytes now (its decoded images and reduced copies).
    qint64 bytesFor(qint64 heldBytes);
    // The rule: the budget on a machine with these figures for a cache holding heldBytes.
    static qint64 bytesFor(const std::optional<MachineMemory::Figures>& machine, qint64 heldBytes);

private:
    const Reader reader_;
    const Clock clock_;
    std::mutex mutex_;
    bool read_ = false;
    std::optional<MachineMemory::Figures> figures_;
    qint64 heldWhenRead_ = 0;
    std::chrono::steady_clock::time_point readAt_;
};
