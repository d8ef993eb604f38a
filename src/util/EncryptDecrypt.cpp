/*
 * Converts text to and from hexadecimal cipher text with the key from the deployment settings.
 * Each call makes its own cipher, so a key installed by Deployment::Load applies from the next
 * call on. Both directions start with MakeCipher, so a key of the wrong size throws before the
 * text is touched.
 */
#include "util/EncryptDecrypt.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Exception.h>

#include "util/Deployment.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

const char* const CIPHER_NAME = "aes-128-ecb";
const char* const KEY_SETTING = "textCipherKey";
constexpr size_t KEY_SIZE = 16;

Poco::Crypto::Cipher::Ptr MakeCipher() {
    const std::string key = Deployment::Current()->GetString(KEY_SETTING);
    // The size is in bytes: 16 characters with one two-byte letter among them make 17 and are
    // refused.
    if (key.size() != KEY_SIZE) {
        throw Poco::InvalidArgumentException("The deployment setting textCipherKey must hold 16 characters");
    }
    const Poco::Crypto::CipherKey::ByteVec keyBytes(key.begin(), key.end());
    // ECB takes no initialisation vector.
    Poco::Crypto::CipherKey cipherKey(CIPHER_NAME, keyBytes, Poco::Crypto::CipherKey::ByteVec());
    return Poco::Crypto::CipherFactory::defaultFactory().createCipher(cipherKey);
}

}  // namespace

std::string EncryptDecrypt::encrypt(std::string text) {
    return MakeCipher()->encryptString(text, Poco::Crypto::Cipher::ENC_BINHEX);
}

std::string EncryptDecrypt::decrypt(std::string text) {
    return MakeCipher()->decryptString(text, Poco::Crypto::Cipher::ENC_BINHEX);
}

}  // namespace Fenwyr
}  // namespace Veltrano
