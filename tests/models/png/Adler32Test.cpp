#include "models/png/Adler32.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

// The checksum equals zlib's for any length (around the 16-byte chunks and the 5552-byte blocks
// after which the sums are reduced), any start in memory, any checksum carried on, and bytes that
// push the sums as high as they go.
TEST(Adler32Test, EqualsZlibsChecksum)
{
    std::mt19937 random(42);
    std::vector<std::uint8_t> noise(70'000 + 16);
    for (std::uint8_t& byte : noise)
        byte = std::uint8_t(random());
    const std::vector<std::uint8_t> highest(70'000 + 16, 0xff);
    const std::size_t lengths[] = {0,    1,    15,   16,   17,   31,   32,   33,    100,   5535,
                                   5551, 5552, 5553, 5567, 5568, 5569, 11104, 11105, 65536, 70'000};
    const std::uint32_t carried[] = {1, 0, 0xfff0fff0u, 0x12345678u % (65521u << 16), (65520u << 16) | 65520u};
    for (const std::vector<std::uint8_t>* bytes : {static_cast<const std::vector<std::uint8_t>*>(&noise), &highest})
        for (const std::size_t length : lengths)
            for (const std::size_t offset : {0, 1, 7, 15})
                for (const std::uint32_t adler : carried) {
                    // Zlib's own checksums keep both halves below 65521.
                    if ((adler & 0xffff) >= 65521 || (adler >> 16) >= 65521)
                        continue;
                    const std::uint8_t* data = bytes->data() + offset;
                    ASSERT_EQ(Adler32::update(adler, data, length), std::uint32_t(adler32(adler, data, uInt(length))))
                        << (bytes == &noise ? "noise" : "0xff") << ", " << length << " bytes at " << offset
                        << ", carried " << adler;
                }
}
