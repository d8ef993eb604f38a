#include <gtest/gtest.h>

#include "util/Base64.h"

using namespace Veltrano;

// RFC 4648, section 10, plus bytes that need "+" and "/".
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\0", 3), "+/8A"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(Base64Encode(v.first), v.second);
        std::string decoded = "untouched";
        ASSERT_TRUE(Base64Decode(v.second, decoded)) << v.second;
        EXPECT_EQ(decoded, v.first);
    }
}

TEST(Base64, StrictDecodingRefusesAnythingButWholePaddedGroups) {
    const char* rejected[] = {
        "Zg",        // padding missing
        "Zg=",       // padding short
        "Z",         // a last group of one symbol
        "Z===",      // three padding symbols
        "====",      // padding only
        "Zg==Zm8=",  // padding inside
        "=Zm8",      // padding first
        "Zm9v\n",    // white space
        " Zm9v",     // white space
        "Zm9vYmFy\r\n",
        "Zm-v",  // URL alphabet
        "Zm_v",
        "Zm9v*A==",  // outside every alphabet
        "Zm\x80v",   // not ASCII
    };
    for (const char* text : rejected) {
        std::string decoded = "untouched";
        EXPECT_FALSE(Base64Decode(text, decoded)) << text;
        EXPECT_EQ(decoded, "untouched");
    }
}
