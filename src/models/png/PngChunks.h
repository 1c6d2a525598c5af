#pragma once

#include <QByteArray>

#include <cstdint>

// Writing PNG chunks: length, type, data and the CRC of type and data.
namespace PngChunks {

void putBigEndian(std::uint8_t* out, std::uint32_t v);

// Appends one whole chunk to out.
void append(QByteArray& out, const char* type, const std::uint8_t* data, std::uint32_t length);

}
