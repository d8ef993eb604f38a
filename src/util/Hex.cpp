/*
 * Writes bytes as hexadecimal text and hashes text with OpenSSL's one-shot digest; Sha256Hex
 * chains the two, so a failed digest, which comes back empty, gives empty text there too.
 */
#include "util/Hex.h"

#include <openssl/evp.h>

namespace Veltrano {

std::string ToHexLower(const unsigned char* data, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The byte 0xa7 adds 'a' (0xa7 >> 4 is 10), then '7'.
        hex += kHex[data[i] >> 4];
        hex += kHex[data[i] & 0x0f];
    }
    return hex;
}

std::string Sha256Digest(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Sha256Hex(const std::string& text) {
    const std::string digest = Sha256Digest(text);
    return ToHexLower(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

}  // namespace Veltrano
