#pragma once

#include <string>

namespace Veltrano {

// Base64 of RFC 4648: standard alphabet ("+", "/"), "=" padding, no line breaks.
std::string Base64Encode(const std::string& bytes);

// Strict decoding: the text must be whole groups of four symbols of the standard
// alphabet, with "=" padding only at its end (at most two). White space, symbols of
// other alphabets and missing or misplaced padding are refused (false, `bytes`
// untouched).
bool Base64Decode(const std::string& text, std::string& bytes);

}  // namespace Veltrano
