/*
 * Checks AES-128-CBC helpers at three levels: the padding functions alone, the raw block calls
 * against a published vector, and the string functions against the openssl command in both
 * directions. The raw calls take pointers and a byte count and report success as a bool. The
 * string functions pad by themselves and answer an unusable key or cipher text with an empty
 * string. Cipher bytes are mostly compared as hex, so that a mismatch prints readably.
 */
#include <gtest/gtest.h>

#include "support/OpensslCommand.h"
#include "util/AesUtil.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

const std::string KEY = FromHex("000102030405060708090a0b0c0d0e0f");
// Hex text, as the command line takes it, whereas KEY holds raw bytes and goes through ToHex for
// the same use.
const std::string ZERO_IV = "00000000000000000000000000000000";

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

TEST(AesUtil, PaddingFillsToTheNextBlockWithItsOwnLength) {
    struct Case {
        size_t length;
        size_t padded;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {63, 64}, {64, 80}};
    for (const auto& c : cases) {
        const std::string data(c.length, '\0');
        const std::string padded = aes_util::AddPaddingBeforeEncrypt(data);
        // Stops on a wrong size, because substr(c.length) below throws when the result is shorter
        // than the data.
        ASSERT_EQ(padded.size(), c.padded) << c.length;
        EXPECT_EQ(padded.substr(0, c.length), data);
        EXPECT_EQ(padded.substr(c.length),
                  std::string(c.padded - c.length, static_cast<char>(c.padded - c.length)))
            << c.length;
        const std::vector<char> bytes(padded.begin(), padded.end());
        EXPECT_EQ(aes_util::RemovePaddingAfterDecrypt(bytes), data) << c.length;
    }
}

TEST(AesUtil, UnusablePaddingCountGivesEmptyWithoutReadingOutside) {
    // Where char is signed, the 0xff byte reads as -1, so that case also covers a count that would
    // pass a plain upper bound.
    const std::vector<std::vector<char>> cases = {
        {},                             // nothing at all
        std::vector<char>(16, 0),       // count 0
        std::vector<char>(32, 17),      // count above a block
        std::vector<char>(16, '\xff'),  // count 255
        {'a', 'b', 3},                  // count longer than the data
    };
    for (const auto& data : cases) {
        EXPECT_EQ(aes_util::RemovePaddingAfterDecrypt(data), "") << data.size();
    }
}

// NIST SP 800-38A, F.2.1 (CBC-AES128): its vector IV is folded into the first block,
// which gives the same cipher blocks under the zero vector.
TEST(AesUtil, RawCbcMatchesTheNistVectorUnderTheZeroVector) {
    const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
    std::string plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string expected = FromHex(
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    // CBC XORs the vector into the first block only; later blocks chain on the cipher block before
    // them. The second byte, for example, becomes 0xc1 ^ 0x01 = 0xc0.
    for (size_t i = 0; i < 16; ++i) {
        plain[i] = static_cast<char>(plain[i] ^ iv[i]);
    }

    std::string cipher(plain.size(), '\0');
    // The output has exactly the 64 bytes of the input, so the raw call must not append a padding
    // block.
    ASSERT_TRUE(aes_util::AesCbcEncrypt(Bytes(plain), Bytes(key),
                                        reinterpret_cast<unsigned char*>(&cipher[0]),
                                        static_cast<int>(plain.size())));
    EXPECT_EQ(ToHex(cipher), ToHex(expected));

    std::string back(cipher.size(), '\0');
    ASSERT_TRUE(aes_util::AesCbcDecrypt(Bytes(cipher), Bytes(key), reinterpret_cast<unsigned char*>(&back[0]),
                                        static_cast<int>(cipher.size())));
    // This is the plain text with the vector already folded in, not the published one.
    EXPECT_EQ(back, plain);
}

TEST(AesUtil, EncryptDataAgreesWithTheOpensslCommandAndRoundTrips) {
    // The explicit lengths keep the zero bytes, at which a plain C string would end. Lengths 0, 15
    // and 16 lie at the block edges.
    const std::string texts[] = {
        "",
        std::string("fifteen\0bytes!!", 15),
        "sixteen bytes!!!",
        std::string("\0\0\0", 3) + R"({"method":"InstallDeb", "parameter":{"deb_path": "/tmp/a.deb"}})",
    };
    // A longer key string: only its first 16 bytes count.
    const std::string longKey = KEY + "ignored";
    for (const std::string& text : texts) {
        const std::string cipher = aes_util::AesCbcEncryptData(longKey, text);
        const std::string reference =
            RunOpenssl({"enc", "-aes-128-cbc", "-K", ToHex(KEY), "-iv", ZERO_IV}, text);
        // Whole blocks plus one: 15 bytes give 16, and 16 bytes give 32.
        EXPECT_EQ(cipher.size(), (text.size() / 16 + 1) * 16);
        EXPECT_EQ(ToHex(cipher), ToHex(reference)) << text.size();
        // The vector is always zero: the same input gives the same bytes.
        EXPECT_EQ(aes_util::AesCbcEncryptData(KEY, text), cipher);
        EXPECT_EQ(aes_util::AesCbcDecryptData(KEY, cipher), text);
        EXPECT_EQ(RunOpenssl({"enc", "-d", "-aes-128-cbc", "-K", ToHex(KEY), "-iv", ZERO_IV}, cipher), text);
    }
}

TEST(AesUtil, RefusesWhatItCannotProcessAndWritesNothing) {
    const std::string block(32, 'x');
    std::string out(32, '#');
    // The raw calls below get this buffer or null as output, so one comparison at the end shows
    // that none of them wrote to it.
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    EXPECT_FALSE(aes_util::AesCbcEncrypt(nullptr, Bytes(KEY), o, 32));
    EXPECT_FALSE(aes_util::AesCbcEncrypt(Bytes(block), nullptr, o, 32));
    EXPECT_FALSE(aes_util::AesCbcEncrypt(Bytes(block), Bytes(KEY), nullptr, 32));
    EXPECT_FALSE(aes_util::AesCbcDecrypt(nullptr, Bytes(KEY), o, 32));
    EXPECT_FALSE(aes_util::AesCbcEncrypt(Bytes(block), Bytes(KEY), o, 15));
    EXPECT_FALSE(aes_util::AesCbcDecrypt(Bytes(block), Bytes(KEY), o, 0));
    EXPECT_EQ(out, std::string(32, '#'));

    // Empty means refusal here, since even an empty text encrypts to 16 bytes. From decryption it
    // is ambiguous: the cipher of an empty text gives it too.
    EXPECT_EQ(aes_util::AesCbcEncryptData(KEY.substr(0, 15), "data"), "");
    EXPECT_EQ(aes_util::AesCbcDecryptData(KEY, ""), "");
    EXPECT_EQ(aes_util::AesCbcDecryptData(KEY, std::string(17, 'x')), "");
    EXPECT_EQ(aes_util::AesCbcDecryptData(KEY.substr(0, 8), std::string(16, 'x')), "");
}

TEST(AesUtil, GeneratedKeysAreSixteenFreshBytes) {
    const std::string a = aes_util::GenerateAesKey();
    const std::string b = aes_util::GenerateAesKey();
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(b.size(), 16u);
    EXPECT_NE(a, b);
}
