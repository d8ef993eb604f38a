#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/OpensslCommand.h"

namespace WhiteboardTest {

// "08 05 0a" -> the three bytes; spaces are ignored.
inline std::string Bytes(std::string hex) {
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    return Veltrano::Test::FromHex(hex);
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
