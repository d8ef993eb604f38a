#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "util/FileUtil.h"

using Veltrano::FileUtil;

TEST(FileUtil, Md5OfKnownContents) {
    const std::string dir = Veltrano::Test::MakeTempDir();
    struct Case {
        std::string content;
        std::string md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string(1, '\0') + "\xff\r\n", ""},  // checked against md5sum below
    };
    for (auto& c : cases) {
        const std::string path = dir + "/file.bin";
        Veltrano::Test::WriteFile(path, c.content);
        if (c.md5.empty()) {
            c.md5 = Veltrano::Test::RunAndCapture("md5sum", {path}).substr(0, 32);
        }
        EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(path)), c.md5) << c.content;
    }
}

TEST(FileUtil, Md5OfALargeFileMatchesMd5sum) {
    // Several read blocks, the last one partial.
    std::string content;
    for (int i = 0; content.size() < 300001; ++i) {
        content += std::to_string(i * 7919) + ",";
    }
    content.resize(300001);
    const std::string path = Veltrano::Test::MakeTempDir() + "/pakket ü.deb";
    Veltrano::Test::WriteFile(path, content);
    const std::string expected = Veltrano::Test::RunAndCapture("md5sum", {path}).substr(0, 32);
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(path)), expected);
}

TEST(FileUtil, Md5OfAnUnreadableFileIsEmpty) {
    const std::string dir = Veltrano::Test::MakeTempDir();
    EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(dir + "/missing.deb")), "");
    EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(dir)), "");  // a folder
    EXPECT_EQ(FileUtil::CalcFileMd5(""), "");
    if (::geteuid() != 0) {
        const std::string locked = dir + "/locked.deb";
        Veltrano::Test::WriteFile(locked, "secret");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(locked)), "");
    }
}
