#pragma once

#include <string>
#include <vector>

namespace Veltrano {

// AES-128 in CBC mode with an all-zero initialisation vector and PKCS#7 padding
// (block 16), on raw byte strings. The zero vector is what the device-management
// service expects of its install requests; use these functions for that exchange
// only, never for data of our own. Stateless; callable from any thread.
namespace aes_util {

// 16 random bytes (raw, not hexadecimal); empty when the generator fails.
std::string GenerateAesKey();

// The data padded to the next multiple of 16: 1 to 16 bytes, each holding the
// number of bytes added (a whole block of 16 when the length already is one).
std::string AddPaddingBeforeEncrypt(const std::string& data);

// The data without the padding that its last byte counts. Empty when that count
// cannot be padding (0, above 16, or longer than the data).
std::string RemovePaddingAfterDecrypt(const std::vector<char>& data);

// Encrypts (decrypts) `length` bytes of `input` under the first 16 bytes of `key`
// into `output`, which receives as many bytes. False, with nothing written, when a
// pointer is null, the length is not a positive multiple of 16, or the cipher fails.
bool AesCbcEncrypt(const unsigned char* input, const unsigned char* key, unsigned char* output, int length);
bool AesCbcDecrypt(const unsigned char* input, const unsigned char* key, unsigned char* output, int length);

// Pads and encrypts; the raw cipher bytes, or "" when the key is shorter than 16
// bytes or the cipher fails.
std::string AesCbcEncryptData(const std::string& key, const std::string& data);

// Decrypts and removes the padding; "" on failure (empty data, a length that is not
// a multiple of 16, a key shorter than 16 bytes, unusable padding).
std::string AesCbcDecryptData(const std::string& key, const std::string& data);

}  // namespace aes_util
}  // namespace Veltrano
