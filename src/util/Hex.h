#pragma once

#include <cstddef>
#include <string>

namespace Veltrano {

// Bytes as lower-case hexadecimal digits, most significant nibble first.
std::string ToHexLower(const unsigned char* data, size_t length);

// The SHA-256 digest of the text: 32 raw bytes ("" on failure).
std::string Sha256Digest(const std::string& text);

// The SHA-256 digest of the text as 64 lower-case hexadecimal digits ("" on failure).
std::string Sha256Hex(const std::string& text);

}  // namespace Veltrano
