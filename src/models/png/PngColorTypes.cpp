/*
 * Surveys an image's pixels to pick a compact PNG layout, then packs rows into it. Bands of rows
 * are surveyed separately for opacity, greyness, grey levels and distinct colours, and merged
 * under a lock; choose() decides from the merged facts. A RowWriter built from that layout turns
 * premultiplied words into samples, finding palette indexes through a hash table. It must be given
 * pixels of the surveyed image, since other words may have no place in the layout.
 */
#include "models/png/PngColorTypes.h"

#include "models/png/PremultipliedPixels.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <mutex>
#include <tuple>

namespace {

using PngColorTypes::Kind;

constexpr int maxPaletteSize = 256;

// Up to 256 distinct words, and whether there were more.
class ColourSet {
public:
    // Open addressing with linear probing. A new word arriving when 256 are held is not stored and
    // only raises the overflow flag, so words() is then incomplete.
    void insert(std::uint32_t word)
    {
        for (std::uint32_t slot = hash(word);; slot = (slot + 1) & (slotCount - 1)) {
            if (!used_[slot]) {
                if (words_.size() == maxPaletteSize) {
                    overflow_ = true;
                    return;
                }
                used_[slot] = true;
                keys_[slot] = word;
                words_.push_back(word);
                return;
            }
            if (keys_[slot] == word)
                return;
        }
    }

    bool overflow() const { return overflow_; }
    const std::vector<std::uint32_t>& words() const { return words_; }

private:
    static constexpr std::uint32_t slotCount = 1024; // a quarter full at most
    // The shift keeps the top ten bits of the product, 0 to 1023, which must match slotCount.
    static std::uint32_t hash(std::uint32_t word) { return (word * 0x9e3779b1u) >> 22; }

    std::array<std::uint32_t, slotCount> keys_{};
    std::array<bool, slotCount> used_{};
    std::vector<std::uint32_t> words_;
    bool overflow_ = false;
};

// What one band of rows holds.
struct Survey {
    bool opaque = true;
    bool grey = true;       // every pixel has equal red, green and blue
    std::bitset<256> greys; // the grey levels of the grey pixels
    ColourSet colours;
};

bool isGrey(std::uint32_t p) { return ((p >> 16) & 0xff) == (p & 0xff) && ((p >> 8) & 0xff) == (p & 0xff); }

void survey(const QImage& image, int first, int last, Survey& s, const std::atomic<bool>& settled)
{
    const int width = image.width();
    // A late sight of the flag costs only some extra rows. Leaving early makes the survey partial,
    // so choose() tests the flag before using the merged facts.
    for (int y = first; y < last && !settled.load(std::memory_order_relaxed); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        // Past 256 colours and grey, only opacity is left to learn, and that is a fast scan.
        if (s.colours.overflow() && !s.grey) {
            if (s.opaque && !PremultipliedPixels::isOpaque(row, width))
                s.opaque = false;
            if (!s.opaque)
                return;
            continue;
        }
        // The complement differs from the first pixel, so that one is always examined; after it,
        // repeats of the previous word are skipped.
        std::uint32_t previous = ~row[0];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            if (p == previous)
                continue;
            previous = p;
            if ((p >> 24) != 0xff)
                s.opaque = false;
            if (s.grey) {
                if (isGrey(p))
                    s.greys.set(p & 0xff);
                else
                    s.grey = false;
            }
            if (!s.colours.overflow())
                s.colours.insert(p);
        }
    }
}

// The fewest bits that hold every grey level seen: levels that are multiples of 255 / (2^d − 1).
int greyDepth(const std::bitset<256>& greys)
{
    // Multiples of 255 fit one bit, of 85 two and of 17 four. Levels 0, 85 and 255 give 2; adding
    // 51 gives 4; adding 100 gives 8.
    int depth = 1;
    for (int v = 0; v < 256; ++v) {
        if (!greys.test(size_t(v)))
            continue;
        if (v % 17 != 0)
            return 8;
        if (v % 85 != 0)
            depth = std::max(depth, 4);
        else if (v % 255 != 0)
            depth = std::max(depth, 2);
    }
    return depth;
}

int paletteDepth(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

// Translucent entries first (the transparency chunk then stops early), then from dark to light:
// neighbouring shades get neighbouring indexes, which the filters of smooth edges like.
std::vector<std::uint32_t> sortedPalette(std::vector<std::uint32_t> words)
{
    const auto key = [](std::uint32_t p) {
        const std::uint32_t a = p >> 24;
        const std::uint32_t luma = 299 * ((p >> 16) & 0xff) + 587 * ((p >> 8) & 0xff) + 114 * (p & 0xff);
        // False sorts before true, which puts translucent words first. The word itself breaks
        // ties, so the order does not depend on which band was merged first.
        return std::make_tuple(a == 0xff, luma, p);
    };
    std::sort(words.begin(), words.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    return words;
}

}

namespace PngColorTypes {

int Layout::colorType() const
{
    switch (kind) {
    case Kind::Grey:
        return 0;
    case Kind::Rgb:
        return 2;
    case Kind::Palette:
        return 3;
    case Kind::GreyAlpha:
        return 4;
    case Kind::Rgba:
        return 6;
    }
    return 6;
}

int Layout::bitsPerPixel() const
{
    switch (kind) {
    case Kind::Grey:
    case Kind::Palette:
        return bitDepth;
    case Kind::GreyAlpha:
        return 16;
    case Kind::Rgb:
        return 24;
    case Kind::Rgba:
        return 32;
    }
    return 32;
}

// Below eight bits a pixel the division gives 0, which the max raises to 1.
int Layout::filterBytes() const { return std::max(1, bitsPerPixel() / 8); }

// Rounds up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2.
std::size_t Layout::rowBytes(int width) const { return (std::size_t(width) * std::size_t(bitsPerPixel()) + 7) / 8; }

// Counts up to the first opaque entry, so it relies on the order sortedPalette gives.
int Layout::translucentEntries() const
{
    int count = 0;
    while (count < int(palette.size()) && (palette[size_t(count)] >> 24) != 0xff)
        ++count;
    return count;
}

Layout choose(const QImage& image)
{
    Layout layout;
    // Null images and other pixel formats get the default layout, 8-bit RGBA, without a survey.
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return layout;

    Survey whole;
    std::mutex merging;
    std::atomic<bool> settled{false}; // some band already rules out everything but RGBA
    ParallelStrips::runBands(image.height(), 64, [&](int first, int last) {
        Survey band;
        survey(image, first, last, band, settled);
        // Each of the three findings is final for the whole image: too many colours excludes a
        // palette, a coloured pixel excludes grey, a translucent one excludes RGB.
        if (band.colours.overflow() && !band.grey && !band.opaque)
            settled.store(true, std::memory_order_relaxed);
        const std::lock_guard lock(merging);
        whole.opaque = whole.opaque && band.opaque;
        whole.grey = whole.grey && band.grey;
        whole.greys |= band.greys;
        // The set is copied whole because its 256 stored words, inserted one by one, might not
        // make the merged set overflow.
        if (band.colours.overflow()) {
            whole.colours = band.colours;
            return;
        }
        for (const std::uint32_t word : band.colours.words())
            whole.colours.insert(word);
    });
    if (settled.load()) {
        layout.kind = Kind::Rgba;
        return layout;
    }

    if (!whole.colours.overflow()) {
        const int depth = paletteDepth(whole.colours.words().size());
        // Grey wins a tie, as it needs no palette. Opaque levels 0 and 100 need 8 bits as grey but
        // 1 as a palette, so they become a palette.
        if (whole.opaque && whole.grey && greyDepth(whole.greys) <= depth) {
            layout.kind = Kind::Grey;
            layout.bitDepth = greyDepth(whole.greys);
            return layout;
        }
        layout.kind = Kind::Palette;
        layout.bitDepth = depth;
        layout.palette = sortedPalette(whole.colours.words());
        return layout;
    }
    // More than 256 distinct words are present here, and opaque greys have at most 256, so an
    // opaque image cannot be grey.
    if (whole.grey && !whole.opaque)
        layout.kind = Kind::GreyAlpha;
    else
        layout.kind = whole.opaque ? Kind::Rgb : Kind::Rgba;
    return layout;
}

// Fills the lookup table for palettes only; for other kinds it stays empty and indexOf must not be
// called.
RowWriter::RowWriter(const Layout& layout) : layout_(layout)
{
    if (layout_.kind != Kind::Palette)
        return;
    keys_.assign(1024, 0);
    slots_.assign(1024, 0);
    for (size_t i = 0; i < layout_.palette.size(); ++i) {
        const std::uint32_t word = layout_.palette[i];
        std::uint32_t slot = (word * 0x9e3779b1u) >> 22;
        while (slots_[slot])
            slot = (slot + 1) & 1023;
        keys_[slot] = word;
        // Storing index + 1 keeps 0 for empty slots; the last of 256 entries is stored as 256,
        // which needs more than a byte.
        slots_[slot] = std::uint16_t(i + 1);
    }
}

std::uint8_t RowWriter::indexOf(std::uint32_t word) const
{
    // Must hash and probe exactly as the constructor does. At most 256 of the 1024 slots are
    // taken, so the search reaches an empty one.
    for (std::uint32_t slot = (word * 0x9e3779b1u) >> 22;; slot = (slot + 1) & 1023) {
        if (!slots_[slot])
            return 0; // not in the palette: cannot happen for the image the palette was made from
        if (keys_[slot] == word)
            return std::uint8_t(slots_[slot] - 1);
    }
}

void RowWriter::write(const std::uint32_t* pixels, int width, std::uint8_t* out) const
{
    switch (layout_.kind) {
    case Kind::Rgb:
        PremultipliedPixels::unpremultiplyToRgb(pixels, width, out);
        return;
    case Kind::Rgba:
        PremultipliedPixels::unpremultiplyToRgba(pixels, width, out);
        return;
    case Kind::GreyAlpha:
        for (int x = 0; x < width; ++x) {
            std::uint8_t rgba[4];
            PremultipliedPixels::unpremultiplyToRgba(pixels + x, 1, rgba);
            // Red stands for all three channels, which are equal in a grey pixel.
            out[2 * x] = rgba[0];
            out[2 * x + 1] = rgba[3];
        }
        return;
    case Kind::Grey:
    case Kind::Palette:
        break;
    }
    const int depth = layout_.bitDepth;
    // Gives 255, 85, 17 or 1 for depths 1, 2, 4 and 8; level 170 at depth 2 becomes sample 2.
    const int scale = 255 / ((1 << depth) - 1); // grey levels are multiples of it
    const auto sample = [&](std::uint32_t p) {
        return layout_.kind == Kind::Grey ? std::uint32_t(p & 0xff) / std::uint32_t(scale) : indexOf(p);
    };
    if (depth == 8) {
        // Looks a sample up once per run of equal words. Reading the first pixel requires a width
        // of at least one.
        std::uint32_t previous = ~pixels[0];
        std::uint8_t value = 0;
        for (int x = 0; x < width; ++x) {
            if (pixels[x] != previous) {
                previous = pixels[x];
                value = std::uint8_t(sample(previous));
            }
            out[x] = value;
        }
        return;
    }
    const int perByte = 8 / depth;
    // Samples are ORed in below, so the bytes must start at zero; this also leaves the unused bits
    // of the last byte zero.
    std::fill(out, out + (width + perByte - 1) / perByte, 0);
    // At depth 2, pixel 5 goes to byte 1 with a shift of 8 - 2 * 2 = 4, the second pair of bits
    // from the top.
    for (int x = 0; x < width; ++x)
        out[x / perByte] |= std::uint8_t(sample(pixels[x]) << (8 - depth * (x % perByte + 1)));
}

}
