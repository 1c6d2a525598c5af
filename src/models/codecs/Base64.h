#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string_view>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), written for layer-sized
// buffers: tens of megabytes encode and decode in a few milliseconds.
namespace Base64 {

// Characters the encoding of `size` bytes takes.
constexpr std::size_t encodedSize(std::size_t size) { return (size + 2) / 3 * 4; }

// Writes encodedSize(size) characters to out.
void encodeInto(const unsigned char* data, std::size_t size, char* out);

QByteArray encode(const QByteArray& bytes);

// Strict: the length is a multiple of 4, every character is from the alphabet, "=" appears
// only as the one or two last characters, and the bits padding leaves over are zero.
// Nothing for any other text.
std::optional<QByteArray> decode(std::string_view text);

}
