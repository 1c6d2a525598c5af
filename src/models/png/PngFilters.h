#pragma once

#include <cstdint>
#include <vector>

// PNG scanline filters (None, Sub, Up, Average, Paeth) for 8-bit samples, used by the
// encoder. Each row is written as its filter byte followed by the filtered bytes.
namespace PngFilters {

enum class Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Writes the filtered row (without the filter byte) to out. prior is the previous
// unfiltered row, or null for the first row of the image.
void apply(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp, std::uint8_t* out);

// Reverses filter on row in place, given the previous reconstructed row (null for none,
// which PNG reads as zeros). Answers false for a filter type PNG does not define.
bool undo(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp);

// The filter that gives the smallest sum of absolute signed differences, the usual
// estimate of which filter compresses a row best; of equal sums the lower filter number.
// Without a row above only None and Sub are tried.
Filter choose(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp);

// choose and apply built for one vector width; the functions above use the widest the
// processor runs, and all give the same results. costs writes the sums choose compares, for
// each filter in the order of their numbers (zero for those not tried).
struct Kernels {
    int vectorBytes;
    void (*costs)(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp, std::uint64_t costs[5]);
    Filter (*choose)(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp);
    void (*apply)(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp,
                  std::uint8_t* out);
};

// Every width the processor runs, narrowest first.
std::vector<Kernels> kernels();

}
