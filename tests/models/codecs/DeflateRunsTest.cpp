#include "models/codecs/DeflateRuns.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflated(const Bytes& data, bool last)
{
    Bytes out(DeflateRuns::bound(data.size()));
    out.resize(DeflateRuns::write(data.data(), data.size(), last, out.data()));
    return out;
}

// zlib's raw inflate of the stream; status is what the last call answered.
Bytes inflated(const Bytes& stream, int& status)
{
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(1 << 22);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    status = inflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (z.avail_in != 0)
        status = Z_DATA_ERROR; // input left over
    inflateEnd(&z);
    return out;
}

struct Case {
    const char* name;
    std::function<Bytes()> make;
};

Bytes random(size_t size, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes data(size);
    for (auto& b : data)
        b = std::uint8_t(rng());
    return data;
}

// Byte k occurs 2^k times: a Huffman code for that is 20 bits deep, deeper than deflate's 15,
// so the lengths must be limited.
Bytes doublingSkewed()
{
    Bytes data;
    for (int k = 0; k < 20; ++k)
        data.insert(data.end(), size_t(1) << k, std::uint8_t(k * 7));
    std::shuffle(data.begin(), data.end(), std::mt19937(3));
    return data;
}

}

// Runs of every length from 1 to past the longest match, of changing values.
Bytes runsOfEveryLength()
{
    Bytes data;
    for (int length = 1; length <= 600; ++length)
        data.insert(data.end(), size_t(length), std::uint8_t(length % 3 == 0 ? 0 : length));
    return data;
}

// Filtered rows of a painted photograph: noise, and stretches of one value.
Bytes noiseAndFlatPaint(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> residual(0, 6);
    Bytes data(512 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (i / 3000) % 4 == 0 ? 0 : std::uint8_t(int(std::lround(residual(rng))));
    return data;
}

// The blocks inflate back to their bytes with zlib, closing the stream when last and leaving it
// open on a byte boundary (an empty stored block) otherwise, whatever the bytes.
TEST(DeflateRuns, InflatesBackToTheBytesClosedOrOpenOnAByteBoundary)
{
    const Case cases[] = {
        {"nothing", [] { return Bytes{}; }},
        {"one byte", [] { return Bytes{42}; }},
        {"one value repeated", [] { return Bytes(10000, 7); }},
        {"a run from the first byte to the last", [] { return Bytes(258 * 3 + 2, 9); }},
        {"runs of every length", runsOfEveryLength},
        {"noise and flat paint", [] { return noiseAndFlatPaint(2); }},
        {"two values", [] { Bytes d(5001, 0); for (size_t i = 0; i < d.size(); i += 3) d[i] = 255; return d; }},
        {"noise", [] { return random(300000, 1); }},
        {"every value once", [] { Bytes d(256); for (int i = 0; i < 256; ++i) d[size_t(i)] = std::uint8_t(i); return d; }},
        {"frequencies too skewed for 15 bits", doublingSkewed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = c.make();

        int status = Z_OK;
        const Bytes closed = deflated(data, true);
        EXPECT_EQ(inflated(closed, status), data);
        EXPECT_EQ(status, Z_STREAM_END);

        Bytes open = deflated(data, false);
        ASSERT_GE(open.size(), 4u);
        EXPECT_EQ(Bytes(open.end() - 4, open.end()), (Bytes{0x00, 0x00, 0xff, 0xff})) << "ends as a sync flush does";
        EXPECT_EQ(inflated(open, status), data);
        EXPECT_EQ(status, Z_OK);
        // More deflate data may follow: here, an empty last block with fixed codes.
        open.insert(open.end(), {0x03, 0x00});
        EXPECT_EQ(inflated(open, status), data);
        EXPECT_EQ(status, Z_STREAM_END);
    }
}

// One block with codes of its own compresses as zlib's Z_RLE does, on noise and on noise with
// flat paint alike.
TEST(DeflateRuns, ComesOutNoLargerThanZlibsRunLengthCoding)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> residual(0, 6);
    Bytes noise(512 * 1024);
    for (auto& b : noise)
        b = std::uint8_t(int(std::lround(residual(rng))));
    for (const auto& [name, data] : {std::pair("noise", noise), std::pair("noise and flat paint", noiseAndFlatPaint(4))}) {
        SCOPED_TRACE(name);
        z_stream z{};
        deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE);
        Bytes zlibOut(deflateBound(&z, uLong(data.size())));
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = zlibOut.data();
        z.avail_out = uInt(zlibOut.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        const size_t zlibSize = zlibOut.size() - z.avail_out;
        deflateEnd(&z);
        EXPECT_LE(deflated(data, true).size(), zlibSize + zlibSize / 100);
    }
}
