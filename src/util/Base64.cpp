/*
 * Converts between raw bytes and base64 text through OpenSSL's block functions, checking lengths
 * and symbols itself first because the decoder alone accepts more than Base64Decode promises.
 */
#include "util/Base64.h"

#include <climits>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

namespace Veltrano {

namespace {

bool IsAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX / 4 * 3 - 3)) {
        return std::string();
    }
    // Each started group of three bytes becomes four symbols, plus one byte for the terminating
    // zero that EVP_EncodeBlock writes: 5 bytes need 9.
    std::vector<unsigned char> out((bytes.size() + 2) / 3 * 4 + 1);
    const int written = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written));
}

bool Base64Decode(const std::string& text, std::string& bytes) {
    if (text.size() % 4 != 0 || text.size() > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    if (text.empty()) {
        bytes.clear();
        return true;
    }
    size_t padding = 0;
    // Stops at two, so a third "=" falls to the alphabet check and is refused.
    while (padding < 2 && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (!IsAlphabet(text[i])) {
            return false;
        }
    }
    // TQ== gives room for 3 bytes, and 2 of them are dropped as padding below.
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0 || static_cast<size_t>(written) != out.size()) {
        return false;
    }
    // EVP_DecodeBlock counts the padding symbols as zero bytes.
    bytes.assign(reinterpret_cast<const char*>(out.data()), out.size() - padding);
    return true;
}

}  // namespace Veltrano
