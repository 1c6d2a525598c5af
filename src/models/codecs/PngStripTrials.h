#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Deflating one strip of a file's PNG (see PngFileEncoder) every way worth trying, keeping the
// smallest. Each way ends as a strip of PngEncoder's layout does: its first row looks at no row
// above, its data continues the stream of the strips before it.
namespace PngStripTrials {

struct Rows {
    const std::uint8_t* samples = nullptr; // unfiltered rows, one after another
    int count = 0;
    std::size_t rowBytes = 0;
    int filterBytes = 1; // the unit of PNG's filters: bytes per pixel, at least one
    // The rows filtered row by row (each after its filter byte) when they are at hand already,
    // as a strip inflated from the history's encoding holds them; else null.
    const std::uint8_t* rowByRow = nullptr;
};

struct Settings {
    int level = 9; // zlib's, for strips worth it
    // Code the rows filtered row by row with the run-length coder (PngEncoder's) first, so that a
    // photograph's strip comes out no larger than the history's encoder makes it, and go on to
    // zlib only as far as worthwhileLevel says.
    bool tryRuns = false;
    // Deflate whole only the filtering that a few blocks of lines spread over the strip show to
    // be smaller, not both: half zlib's work, for a save that waits for it.
    bool chooseFromSample = false;
};

struct Deflated {
    std::vector<std::uint8_t> data; // raw deflate of the filtered rows
    std::uint32_t adler = 1;        // Adler-32 of the filtered rows
    std::size_t rawLength = 0;      // their length, filter bytes included
};

// The strip's rows filtered row by row and not at all, each deflated by zlib at the level (and
// by the runs coder, see Settings), the smallest kept. Nothing when zlib fails.
std::optional<Deflated> smallest(const Rows& rows, bool last, const Settings& settings);

// How much of zlib a strip is worth, from what runs alone make of its rows filtered row by row:
// runsBytes of rawBytes. Flat strips (text, diagrams) get bestLevel, strips that runs leave
// larger zlib's default level; strips that runs leave sampledShare of their size or more
// (photographs, noise) get it only when a sample of their first rows (sample: sampleSize bytes,
// at most sampleBytes, of them filtered row by row; read only then) shows that matches at a
// distance pay, as repeated textures do. 0: the runs are as good.
inline constexpr std::size_t sampleBytes = 32 * 1024;
inline constexpr double sampledShare = 0.4;
int worthwhileLevel(std::size_t runsBytes, std::size_t rawBytes, const std::uint8_t* sample, std::size_t sampleSize,
                    int bestLevel);

// The Adler-32 of a whole stream after one part of it, of the same length with bytesAfter bytes
// following it, changed from oldPart's content to newPart's (each part's own Adler-32).
std::uint32_t replacedInAdler(std::uint32_t whole, std::uint32_t oldPart, std::uint32_t newPart, std::uint64_t bytesAfter);

}
