/*
 * Encrypts and decrypts byte strings with AES-128-CBC through OpenSSL. AesCbcEncryptData pads its
 * input and AesCbcDecryptData strips the padding again; both go through the pointer functions to
 * RunCbc, which takes whole blocks only. A failing cipher or an unusable argument comes back as
 * false or an empty string, not as an exception. No state is kept between calls.
 */
#include "util/AesUtil.h"

#include <climits>
#include <cstring>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace Veltrano {
namespace aes_util {

namespace {

constexpr size_t BLOCK = 16;
constexpr size_t KEY_SIZE = 16;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs AES-128-CBC over whole blocks, without padding, with a zero vector. The
// result goes to a scratch buffer first so that a failure writes nothing.
bool RunCbc(const unsigned char* input, const unsigned char* key, unsigned char* output, int length,
            bool encrypt) {
    if (!input || !key || !output || length <= 0 || length % static_cast<int>(BLOCK) != 0) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const unsigned char iv[BLOCK] = {};
    // OpenSSL's own padding is switched off, since the callers add and strip it; left on,
    // encryption would append one more block.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return false;
    }
    // OpenSSL may ask for up to a block of room beyond the input, so the scratch buffer has 16
    // bytes to spare.
    std::vector<unsigned char> result(static_cast<size_t>(length) + BLOCK);
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), result.data(), &written, input, length) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), result.data() + written, &tail) != 1 || written + tail != length) {
        return false;
    }
    std::memcpy(output, result.data(), static_cast<size_t>(length));
    return true;
}

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::string GenerateAesKey() {
    std::string key(KEY_SIZE, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&key[0]), static_cast<int>(KEY_SIZE)) != 1) {
        return std::string();
    }
    return key;
}

std::string AddPaddingBeforeEncrypt(const std::string& data) {
    // 5 bytes get 11 more, 16 bytes get 16 more. The pad is never 0, so the last byte is always a
    // count for RemovePaddingAfterDecrypt to read.
    const size_t pad = BLOCK - data.size() % BLOCK;
    return data + std::string(pad, static_cast<char>(pad));
}

std::string RemovePaddingAfterDecrypt(const std::vector<char>& data) {
    if (data.empty()) {
        return std::string();
    }
    const size_t pad = static_cast<unsigned char>(data.back());
    // The last test keeps the end iterator below from moving ahead of the beginning. 16 bytes
    // ending in the value 3 give the first 13.
    if (pad == 0 || pad > BLOCK || pad > data.size()) {
        return std::string();
    }
    return std::string(data.begin(), data.end() - static_cast<std::ptrdiff_t>(pad));
}

bool AesCbcEncrypt(const unsigned char* input, const unsigned char* key, unsigned char* output, int length) {
    return RunCbc(input, key, output, length, true);
}

bool AesCbcDecrypt(const unsigned char* input, const unsigned char* key, unsigned char* output, int length) {
    return RunCbc(input, key, output, length, false);
}

std::string AesCbcEncryptData(const std::string& key, const std::string& data) {
    if (key.size() < KEY_SIZE) {
        return std::string();
    }
    const std::string padded = AddPaddingBeforeEncrypt(data);
    // The cipher takes its length as an int, which could not hold a larger size.
    if (padded.size() > static_cast<size_t>(INT_MAX)) {
        return std::string();
    }
    std::string out(padded.size(), '\0');
    if (!AesCbcEncrypt(Bytes(padded), Bytes(key), reinterpret_cast<unsigned char*>(&out[0]),
                       static_cast<int>(padded.size()))) {
        return std::string();
    }
    return out;
}

std::string AesCbcDecryptData(const std::string& key, const std::string& data) {
    if (key.size() < KEY_SIZE || data.size() > static_cast<size_t>(INT_MAX)) {
        return std::string();
    }
    std::vector<char> out(data.size());
    if (!AesCbcDecrypt(Bytes(data), Bytes(key), reinterpret_cast<unsigned char*>(out.data()),
                       static_cast<int>(data.size()))) {
        return std::string();
    }
    // An encrypted empty text also gives an empty string here, just as a failure does.
    return RemovePaddingAfterDecrypt(out);
}

}  // namespace aes_util
}  // namespace Veltrano
