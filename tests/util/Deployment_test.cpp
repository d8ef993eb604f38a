/*
 * Checks that Deployment loads a JSON settings file, answers dotted-path lookups with empty values
 * where nothing fits, and refuses unusable files with a logged reason. Load replaces settings that
 * are shared through static calls and Current reads them back, so a test writes a file into a
 * temporary folder, loads it and then queries it. Because a loaded file outlives the test that
 * loaded it, each test first creates a guard that reloads the shipped file on the way out.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "util/Deployment.h"

using Veltrano::Deployment;
using namespace Veltrano::Test;

namespace {

// Restores the shipped settings after a test replaced them.
struct RestoreDeployment {
    // As a destructor this also runs when a failed ASSERT returns early from the test, so the next
    // test does not start on a leftover temporary file.
    ~RestoreDeployment() { Deployment::Load(Deployment::DefaultPath()); }
};

}  // namespace

TEST(Deployment, ShippedDevelopmentFileHasValuesOfTheRightForm) {
    RestoreDeployment restore;
    ASSERT_TRUE(Deployment::Load(Deployment::DefaultPath())) << Deployment::Current()->Error();
    auto settings = Deployment::Current();
    EXPECT_EQ(settings->GetString("productId").size(), 32u);
    // npos means that no character outside the set was found, so an upper-case hex digit fails
    // too.
    EXPECT_EQ(settings->GetString("productId").find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_TRUE(settings->GetArray("authSets"));
    ASSERT_EQ(settings->GetArray("authSets")->size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const std::string prefix = "authSets." + std::to_string(i) + ".";
        EXPECT_EQ(settings->GetString(prefix + "appId").size(), 36u);
        EXPECT_EQ(settings->GetString(prefix + "appKey").size(), 16u);
    }
    EXPECT_EQ(settings->GetString("servers.3.name"), "DEV");
    // A backward search from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(settings->GetString("webHost").rfind("https://", 0), 0u);
}

TEST(Deployment, UnusableFilesGiveEmptyValuesAndAnErrorLine) {
    RestoreDeployment restore;
    const std::string dir = MakeTempDir("deploy");
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
    } cases[] = {
        {"missing", nullptr}, {"truncated", "{\"webHost\": \"https://x"}, {"array", "[1,2]"}, {"empty", ""}};
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name + ".json";
        if (c.content) {
            WriteFile(path, c.content);
        }
        // A fresh capture for each case, so the error line of the previous file cannot satisfy the
        // check for this one.
        LogCapture log;
        EXPECT_FALSE(Deployment::Load(path)) << c.name;
        EXPECT_TRUE(log.Contains("Deployment settings unusable", wxLOG_Error)) << c.name;
        // A failed load must not leave the earlier values in place: webHost was filled by the
        // shipped file before the first case ran.
        auto settings = Deployment::Current();
        EXPECT_FALSE(settings->IsLoaded());
        EXPECT_EQ(settings->GetString("webHost"), "");
        EXPECT_FALSE(settings->GetArray("servers"));
    }
}

TEST(Deployment, DottedPathsStopAtMissingOrMistypedNodes) {
    RestoreDeployment restore;
    const std::string path = MakeTempDir("deploy") + "/d.json";
    WriteFile(path, R"({"a": {"b": [ {"c": "x"}, 5 ]}, "n": 7})");
    ASSERT_TRUE(Deployment::Load(path));
    auto settings = Deployment::Current();
    EXPECT_EQ(settings->GetString("a.b.0.c"), "x");
    EXPECT_EQ(settings->GetString("a.b.1"), "");    // a number, not a string
    EXPECT_EQ(settings->GetString("a.b.2.c"), "");  // beyond the array
    EXPECT_EQ(settings->GetString("a.b.x"), "");    // not an index
    EXPECT_EQ(settings->GetString("n.m"), "");      // below a number
    EXPECT_TRUE(settings->GetObject("a"));
    EXPECT_FALSE(settings->GetObject("n"));
}

// Files that are not small regular JSON files are never read whole, and every refusal
// names the file with a reason that the log shows in full.
TEST(Deployment, RefusesHostileFilesWithAReadableReason) {
    RestoreDeployment restore;
    const std::string dir = MakeTempDir("deploy");
    const std::string big = dir + "/big.json";
    // Well-formed JSON of a little over 2 MiB, so its size is the only ground for refusing it.
    WriteFile(big, "{\"a\": \"" + std::string(2 * 1024 * 1024, 'x') + "\"}");
    const std::string zero = dir + "/zero.json";
    // Reading /dev/zero never reaches an end, so a loader that followed the link and read on would
    // not return.
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string folder = MakeTempDir("deploy-folder");
    const std::string nul = dir + "/nul.json";
    // The explicit length keeps the bytes after the embedded NUL, where a plain C string would
    // end. Offset 14 follows from 13 bytes up to the opening quote of the value and one for the
    // letter a.
    WriteFile(nul, std::string("{\"webHost\": \"a\0b\"}", 19));
    const std::string bomGarbage = dir + "/bom-garbage.json";
    WriteFile(bomGarbage, "\xEF\xBB\xBF\x01\x02garbage");
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {big, "more than the limit"},
        {zero, "not a regular file"},
        {folder, "not a regular file"},
        {nul, "NUL byte at offset 14"},
        {bomGarbage, ""},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(Deployment::Load(c.path)) << c.path;
        const std::string error = Deployment::Current()->Error();
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find("(null)"), std::string::npos) << error;
        // The separator takes 2 characters, so the reason needs at least 7. For the garbage file
        // this is the check that counts, because its empty expected reason is found in any text.
        EXPECT_GT(error.size(), c.path.size() + 8) << "a reason follows the name: " << error;
        EXPECT_TRUE(log.Contains(error, wxLOG_Error)) << log.All();
    }
}

TEST(Deployment, SkipsAByteOrderMark) {
    RestoreDeployment restore;
    const std::string path = MakeTempDir("deploy") + "/bom.json";
    WriteFile(path, "\xEF\xBB\xBF{\"webHost\": \"https://h\"}");
    ASSERT_TRUE(Deployment::Load(path)) << Deployment::Current()->Error();
    EXPECT_EQ(Deployment::Current()->GetString("webHost"), "https://h");
}
