/*
 * Checks Base64 encoding and decoding against fixed vectors, against Qt's own encoder and against
 * malformed text. Random input comes from fixed seeds, so a failing length can be repeated.
 * Decoding accepts only the canonical form, and gives no value for anything else.
 */
#include "models/codecs/Base64.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The view ends at the first null byte, which is enough here because Base64 text contains none.
std::optional<QByteArray> decode(const char* text) { return Base64::decode(std::string_view(text)); }

QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(rng());
    return bytes;
}

}

TEST(Base64, Rfc4648Vectors)
{
    const char* vectors[][2] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(Base64::encode(QByteArray(v[0])), QByteArray(v[1])) << v[0];
        EXPECT_EQ(decode(v[1]), QByteArray(v[0])) << v[1];
    }
}

TEST(Base64, MatchesQtForEveryLengthAndByteValue)
{
    // Every tail length around the encoder's 6-byte rounds, and all 256 byte values.
    for (int size = 0; size < 40; ++size) {
        // The length doubles as the seed, so each size gets its own repeatable bytes; size 0
        // covers empty input.
        const QByteArray bytes = randomBytes(size, unsigned(size));
        EXPECT_EQ(Base64::encode(bytes), bytes.toBase64()) << size;
        EXPECT_EQ(decode(bytes.toBase64().constData()), bytes) << size;
    }
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(Base64::encode(all), all.toBase64());
    EXPECT_EQ(decode(all.toBase64().constData()), all);

    // 1048576 bytes leave a remainder of 1 when divided by 3, so this long input also ends in two
    // padding characters.
    const QByteArray large = randomBytes(1 << 20, 7);
    EXPECT_EQ(Base64::encode(large), large.toBase64());
}

TEST(Base64, StrictDecodingRejectsAnythingButCanonicalText)
{
    const char* invalid[] = {
        "Zg",        // length not a multiple of 4
        "Zm9vY",     //
        "Zm9v\nYmFy", // line break
        "Zm9v YmFy", // space
        "Zm9-",      // URL-safe alphabet
        "Zm9_",      //
        "Zm*v",      // not in the alphabet
        "Z===",      // too much padding
        "====",      //
        "Zg=a",      // padding before data
        "Zg==Zm9v",  // padding inside
        "Zm=v",      //
        "Zh==",      // leftover bits not zero
        "Zm9=",      //
        "Zm8=\x80\x80\x80\x80",
    };
    // For the leftover bits, compare "Zg==" with "Zh==": g is 32 and h is 33, and the low four
    // bits of that character carry no data, so only g leaves them zero.
    for (const char* text : invalid)
        EXPECT_FALSE(decode(text).has_value()) << text;
}
