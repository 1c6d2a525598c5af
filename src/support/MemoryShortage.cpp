/*
 * Counts the living simulations, so overlapping ones keep the shortage on until the last ends.
 */
#include "support/MemoryShortage.h"

#include <atomic>

namespace {

std::atomic<int> simulations{0};

}

namespace MemoryShortage {

bool isSimulated() { return simulations.load(std::memory_order_relaxed) > 0; }

Simulation::Simulation() { simulations.fetch_add(1); }

Simulation::~Simulation() { simulations.fetch_sub(1); }

}
