#pragma once

#include <string>

namespace Veltrano {
namespace Fenwyr {

// AES-128 in ECB mode over text, with hexadecimal text on the cipher side: lower-case
// digits, a line feed after every 72 of them. The key is the deployment setting
// "textCipherKey" (16 characters, its bytes are the key). Failures (no usable key,
// text that is not hexadecimal, bad padding, a wrong key) are thrown as Poco
// exceptions.
class EncryptDecrypt {
public:
    std::string encrypt(std::string text);
    std::string decrypt(std::string text);
};

}  // namespace Fenwyr
}  // namespace Veltrano
