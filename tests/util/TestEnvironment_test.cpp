// What CTest hands to every test process (the fixtures find the tree's peers and helper
// programs through VELTRANO_SOURCE_DIR).
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <Poco/File.h>

#include "support/TestEnv.h"

TEST(TestEnvironment, CTestHandsTheLocaleAndTheSourceFolderToEachTest) {
    if (!std::getenv("CTEST_INTERACTIVE_DEBUG_MODE") && !std::getenv("DASHBOARD_TEST_FROM_CTEST")) {
        GTEST_SKIP() << "not started by CTest";
    }
    const char* lang = std::getenv("LANG");
    ASSERT_NE(lang, nullptr);
    EXPECT_STREQ(lang, "C.UTF-8");
    const char* source = std::getenv("VELTRANO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Veltrano::Test::SourceDir(), source);
    EXPECT_TRUE(Poco::File(std::string(source) + "/tests/support/TestEnv.h").exists()) << source;
}
