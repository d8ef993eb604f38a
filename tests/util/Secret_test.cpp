/*
 * Checks that masking shows no more than the first four characters of a longer secret, none of a
 * short one, plus the length.
 */
#include <gtest/gtest.h>

#include "util/Secret.h"

TEST(MaskSecret, ShowsAtMostTheHeadAndTheLength) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", "(empty)"},
        {"abc", "\xE2\x80\xA6(3)"},
        {"12345678", "\xE2\x80\xA6(8)"},
        {"eyJhbGciOiJIUzI1NiJ9.payload", "eyJh\xE2\x80\xA6(28)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Veltrano::MaskSecret(c.in), c.out) << c.in;
    }
}
