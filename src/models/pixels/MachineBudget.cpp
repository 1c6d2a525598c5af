/*
 * Turns memory readings into a byte budget, reusing a reading and correcting it by the cache's own
 * growth until it is too old or the growth too large.
 */
#include "models/pixels/MachineBudget.h"

#include <algorithm>

MachineBudget::MachineBudget(Reader reader, Clock clock) : reader_(std::move(reader)), clock_(std::move(clock)) {}

qint64 MachineBudget::bytesFor(qint64 heldBytes)
{
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (!read_ || heldBytes - heldWhenRead_ >= growthBeforeReading || now - readAt_ >= readingLifetime) {
        figures_ = reader_ ? reader_() : std::nullopt;
        read_ = true;
        heldWhenRead_ = heldBytes;
        readAt_ = now;
    }
    if (!figures_)
        return unknownMachine;
    // What the cache took since the reading is no longer available; what it gave back is again.
    MachineMemory::Figures estimate = *figures_;
    estimate.available = std::max<qint64>(0, estimate.available - (heldBytes - heldWhenRead_));
    return bytesFor(estimate, heldBytes);
}

qint64 MachineBudget::bytesFor(const std::optional<MachineMemory::Figures>& machine, qint64 heldBytes)
{
    if (!machine)
        return unknownMachine;
    // With 16 GiB physical, 2 GiB available and 1 GiB held: min(4, 1 + 1) = 2 GiB. The floor is
    // applied last, so it beats both limits.
    return std::max(least, std::min(machine->physical / 4, heldBytes + machine->available / 2));
}
