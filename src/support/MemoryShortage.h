#pragma once

// For tests: running out of memory, on demand. While a Simulation lives, the allocations that
// ask here fail as they would when memory runs out: a decoded image's pixels, an edit's image,
// libpng's own allocations while it reads a PNG, the encoder's strip buffers, the runs of
// pixels an edit changed (PixelRuns), and the blocks of the regions the magic wand and the paint
// bucket flood (RegionMemory). Those are where the program meets and handles a shortage, so a
// test sees what a user would.
namespace MemoryShortage {

bool isSimulated();

class Simulation {
public:
    Simulation();
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;
};

}
