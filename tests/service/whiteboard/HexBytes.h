#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace WhiteboardTest {

// "08 05 0a" -> the three bytes; spaces are ignored.
inline std::string Bytes(const std::string& hex) {
    std::string out, digits;
    for (char c : hex) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out += static_cast<char>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16));
    }
    return out;
}

// The bytes as "08 05 0a", for readable failures.
inline std::string Hex(const std::string& bytes) {
    std::string out;
    char byte[8];
    for (unsigned char c : bytes) {
        std::snprintf(byte, sizeof byte, out.empty() ? "%02x" : " %02x", c);
        out += byte;
    }
    return out;
}

}  // namespace WhiteboardTest
