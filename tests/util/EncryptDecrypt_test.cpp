/*
 * Checks the text cipher against the openssl command, on round trips and on bad input. The key is
 * not passed to the cipher but comes from the textCipherKey setting, so the fixture loads a
 * temporary settings file before each test and the shipped one after it. The cipher object is
 * built before that load and kept across key changes, so these tests depend on the key being
 * looked up at each call.
 */
#include <regex>

#include <gtest/gtest.h>
#include <Poco/Exception.h>

#include "support/OpensslCommand.h"
#include "support/TestEnv.h"
#include "util/Deployment.h"
#include "util/EncryptDecrypt.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

const std::string CIPHER_KEY = "Qx7Lm2Pz9Ka4Wt6B";

class EncryptDecrypt_ : public ::testing::Test {
protected:
    void SetUp() override { UseKey(CIPHER_KEY); }
    void TearDown() override { Deployment::Load(Deployment::DefaultPath()); }

    // The key is pasted into the JSON unescaped, so it must not contain quotes or backslashes. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    static void UseKey(const std::string& key) {
        const std::string path = MakeTempDir("deploy") + "/deployment.json";
        WriteFile(path, "{\"textCipherKey\": \"" + key + "\"}");
        ASSERT_TRUE(Deployment::Load(path));
    }

    Fenwyr::EncryptDecrypt cipher;
};

}  // namespace

TEST_F(EncryptDecrypt_, WritesLowerCaseHexInLinesOf72AndAgreesWithOpenssl) {
    const std::string text(40, 'a');
    const std::string hex = cipher.encrypt(text);

    // Padding fills 40 bytes up to 48, which gives 96 hex digits; one line break after digit 72
    // makes 97 characters, with none at the end.
    ASSERT_EQ(hex.size(), 97u);
    EXPECT_EQ(hex[72], '\n');
    const std::string digits = hex.substr(0, 72) + hex.substr(73);
    EXPECT_TRUE(std::regex_match(digits, std::regex("[0-9a-f]{96}"))) << hex;
    // The openssl option -K expects the key as hex, hence the conversion of its 16 characters.
    EXPECT_EQ(digits, ToHex(RunOpenssl({"enc", "-aes-128-ecb", "-K", ToHex(CIPHER_KEY)}, text)));
    EXPECT_EQ(cipher.decrypt(hex), text);
}

TEST_F(EncryptDecrypt_, DecryptTakesEitherCaseAndSkipsWhiteSpace) {
    // The length of 11 keeps the text beyond its NUL byte.
    const std::string text = std::string("zero\0inside", 11);
    std::string hex = cipher.encrypt(text);
    for (char& c : hex) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(cipher.decrypt(hex.substr(0, 10) + " \r\n\t" + hex.substr(10)), text);
    EXPECT_EQ(cipher.decrypt(cipher.encrypt("")), "");
}

TEST_F(EncryptDecrypt_, FailuresAreThrown) {
    EXPECT_THROW(cipher.decrypt("not hexadecimal"), Poco::Exception);
    // A whole block that decrypts to a last byte of 0, which is no padding.
    const std::string badPadding =
        ToHex(RunOpenssl({"enc", "-aes-128-ecb", "-K", ToHex(CIPHER_KEY), "-nopad"}, std::string(15, 'x') + '\0'));
    EXPECT_THROW(cipher.decrypt(badPadding), Poco::Exception);

    // Lengths 0, 5 and 17 miss the required 16 from both sides. Loading such a key succeeds; it is
    // the use of it that throws.
    for (const std::string& key : {std::string(), std::string("short"), CIPHER_KEY + "x"}) {
        UseKey(key);
        EXPECT_THROW(cipher.encrypt("text"), Poco::Exception) << key;
        EXPECT_THROW(cipher.decrypt("00"), Poco::Exception) << key;
    }
}

// A plain TEST, since the fixture would replace the shipped settings. Google Test does not let
// TEST and TEST_F share a suite name, so the fixture's name differs by an underscore.
TEST(EncryptDecrypt, ShippedKeySettingIsSixteenLettersAndDigits) {
    ASSERT_TRUE(Deployment::Load(Deployment::DefaultPath()));
    EXPECT_TRUE(
        std::regex_match(Deployment::Current()->GetString("textCipherKey"), std::regex("[A-Za-z0-9]{16}")));
}
