/*
 * Checks file digests, bounded reading of small files, and the ownership and permission rules for
 * private files and folders. The tests build real files, links, pipes and folders in temporary
 * directories, call FileUtil on them, and then inspect both the result and what was left on disk.
 * Refusals matter as much as successes: a refused entry must keep its mode and content. Cases that
 * need an entry of another user run only as root, because only root may give files away.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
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
    // The loop variable is a non-const reference because a missing digest is filled in during the
    // loop. The same path is rewritten for each case.
    for (auto& c : cases) {
        const std::string path = dir + "/file.bin";
        Veltrano::Test::WriteFile(path, c.content);
        if (c.md5.empty()) {
            // md5sum prints the digest first and the file name after it, so the first 32
            // characters are the digest.
            c.md5 = Veltrano::Test::RunAndCapture("md5sum", {path}).substr(0, 32);
        }
        EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(path)), c.md5) << c.content;
    }
}

TEST(FileUtil, Md5OfALargeFileMatchesMd5sum) {
    // Several read blocks, the last one partial.
    std::string content;
    // Running numbers keep the blocks different from each other, so a block that is skipped,
    // repeated or swapped changes the digest. The loop overshoots slightly and the resize below
    // cuts to the exact length.
    for (int i = 0; content.size() < 300001; ++i) {
        content += std::to_string(i * 7919) + ",";
    }
    content.resize(300001);
    // The space and the non-ASCII letter check that the name survives the conversion between
    // wxString and the file system.
    const std::string path = Veltrano::Test::MakeTempDir() + "/pakket ü.deb";
    Veltrano::Test::WriteFile(path, content);
    const std::string expected = Veltrano::Test::RunAndCapture("md5sum", {path}).substr(0, 32);
    // Without this check a failed md5sum run could give an empty text, which would equal the empty
    // result of a failed CalcFileMd5.
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(path)), expected);
}

// Empty text is a clear sign of failure, since even a file without content has a 32-digit digest,
// as the first test shows.
TEST(FileUtil, Md5OfAnUnreadableFileIsEmpty) {
    const std::string dir = Veltrano::Test::MakeTempDir();
    EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(dir + "/missing.deb")), "");
    EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(dir)), "");  // a folder
    EXPECT_EQ(FileUtil::CalcFileMd5(""), "");
    // Root can read a file whatever its mode, so the locked case proves something only for
    // ordinary users.
    if (::geteuid() != 0) {
        const std::string locked = dir + "/locked.deb";
        Veltrano::Test::WriteFile(locked, "secret");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(locked)), "");
    }
}

// Small files are read whole up to their limit, whatever size the file system reports for
// them; anything longer, or not a regular file, is refused and nothing is returned.
TEST(FileUtil, SmallFilesAreReadWholeUpToTheirLimit) {
    const std::string dir = Veltrano::Test::MakeTempDir();
    const std::string text(1000, 'x');
    Veltrano::Test::WriteFile(dir + "/empty", "");
    Veltrano::Test::WriteFile(dir + "/text", text);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    // A kernel file reports no size: its content is only found by reading on.
    std::ifstream version("/proc/version");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string kernel((std::istreambuf_iterator<char>(version)), std::istreambuf_iterator<char>());
    ASSERT_GT(kernel.size(), 8u);

    using Status = FileUtil::SmallFile::Status;
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and are too large for 999. The
    // kernel file repeats this at one byte under its length, where the size check cannot rely on
    // the reported size. The pipe has no writer, so a plain blocking open for reading would hang
    // the test.
    const struct {
        std::string path;
        size_t limit;
        Status status;
        std::string bytes;
    } cases[] = {
        {dir + "/empty", 10, Status::Ok, ""},
        {dir + "/text", 1000, Status::Ok, text},
        {dir + "/text", 1 << 20, Status::Ok, text},
        {dir + "/text", 999, Status::TooLarge, ""},
        {"/proc/version", 64 * 1024, Status::Ok, kernel},
        {"/proc/version", kernel.size() - 1, Status::TooLarge, ""},
        {dir + "/pipe", 1000, Status::NotRegular, ""},
        {dir + "/missing", 1000, Status::Missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
        const FileUtil::SmallFile file = FileUtil::ReadSmallFile(c.path, c.limit);
        EXPECT_EQ(file.status, c.status) << file.reason;
        EXPECT_EQ(file.bytes, c.bytes);
        // A reason is present exactly when the status is not Ok, so callers may log it for every
        // refusal.
        EXPECT_EQ(file.reason.empty(), c.status == Status::Ok);
    }
}

namespace {

// Another local user's uid (tests that hand entries to it run as root).
constexpr uid_t kOtherUser = 65534;

// Uses lstat, so a link reports its own mode and not that of its target. The mask keeps the
// permission bits with setuid, setgid and sticky; -1 cannot equal any of these values.
int ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace

// Log and partial files: made exclusively when new, ours only when regular and ours,
// never reached through a link.
TEST(FileUtil, PrivateFilesAreNewOrOursAndNeverReachedThroughALink) {
    const std::string dir = Veltrano::Test::MakeTempDir("private-files");
    Veltrano::Test::WriteFile(dir + "/ours.log", "kept\n");
    // An explicit chmod, because the umask may remove bits from the mode given at creation.
    // Opening has to tighten this 0666 to 0600.
    ASSERT_EQ(::chmod((dir + "/ours.log").c_str(), 0666), 0);
    Veltrano::Test::WriteFile(dir + "/target", "");
    ASSERT_EQ(::symlink((dir + "/target").c_str(), (dir + "/link.log").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe.log").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Root could open this file by permission alone, so its refusal has to come from the owner
        // check.
        Veltrano::Test::WriteFile(dir + "/planted.log", "");
        ASSERT_EQ(::chmod((dir + "/planted.log").c_str(), 0666), 0);
        ASSERT_EQ(::chown((dir + "/planted.log").c_str(), kOtherUser, kOtherUser), 0);
    }
    const struct {
        const char* name;
        bool opens;
        const char* reason;
    } cases[] = {
        {"new.log", true, ""},
        {"ours.log", true, ""},
        {"link.log", false, "symbolic link"},
        {"pipe.log", false, ""},  // no reader: refused before it is looked at
        {"planted.log", false, "another user"},
    };
    for (const auto& c : cases) {
        // Without root the file was never planted, and opening it would simply create a new one.
        if (!root && std::string(c.name) == "planted.log") {
            continue;
        }
        std::string reason;
        const int fd = FileUtil::OpenPrivateFile(dir + "/" + c.name, &reason);
        EXPECT_EQ(fd >= 0, c.opens) << c.name;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
            EXPECT_EQ(ModeOf(dir + "/" + c.name), 0600) << c.name;
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        }
    }
    EXPECT_EQ(Veltrano::Test::ReadFile(dir + "/ours.log"), "kept\nx") << "appended, never truncated";
    // Had the link been followed, the byte written through it would be in the target.
    EXPECT_EQ(Veltrano::Test::ReadFile(dir + "/target"), "");
    if (root) {
        EXPECT_EQ(ModeOf(dir + "/planted.log"), 0666) << "another user's file is left alone";
    }
}

// The order of the steps matters. The link is refused while its target is open to all, then the
// folder is tightened through its real name, and only then is the same link accepted.
TEST(FileUtil, FoldersOfAnotherUserAreRefusedOursAreTightened) {
    const std::string dir = Veltrano::Test::MakeTempDir("private-folders");
    ASSERT_EQ(::mkdir((dir + "/ours").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir + "/ours").c_str(), 0777), 0);
    ASSERT_EQ(::symlink((dir + "/ours").c_str(), (dir + "/link").c_str()), 0);
    // Captures the expected complaint to keep it out of the test output. Each capture must be
    // ended before the next one starts.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FileUtil::EnsurePrivateFolder(wxString::FromUTF8(dir + "/link")))
        << "a link to a folder others may write into";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ModeOf(dir + "/ours"), 0777) << "a link's target is not changed through it";
    EXPECT_TRUE(FileUtil::EnsurePrivateFolder(wxString::FromUTF8(dir + "/ours")));
    EXPECT_EQ(ModeOf(dir + "/ours"), 0700);
    EXPECT_TRUE(FileUtil::EnsurePrivateFolder(wxString::FromUTF8(dir + "/link")));
    EXPECT_TRUE(FileUtil::EnsurePrivateFolder(wxString::FromUTF8(dir + "/new")));
    EXPECT_EQ(ModeOf(dir + "/new"), 0700);

    if (::geteuid() != 0) {
        // Skipping leaves the test at this point, but the checks above have already run and their
        // failures still count.
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    ASSERT_EQ(::mkdir((dir + "/planted").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir + "/planted").c_str(), 0777), 0);
    ASSERT_EQ(::chown((dir + "/planted").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::symlink((dir + "/planted").c_str(), (dir + "/planted-link").c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FileUtil::EnsurePrivateFolder(wxString::FromUTF8(dir + "/planted")));
    EXPECT_FALSE(FileUtil::EnsurePrivateFolder(wxString::FromUTF8(dir + "/planted-link")));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
    EXPECT_EQ(ModeOf(dir + "/planted"), 0777);
}

// A folder of ours is refused as well when a folder above it (up to HOME) belongs to another
// user or may be written by others: they could rename it away and put their own in its place.
TEST(FileUtil, FoldersBelowFoldersOthersMayChangeAreRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    const std::string dir = Veltrano::Test::MakeTempDir("folder-chain");
    // Creates a parent folder with an exact mode and owner. It uses EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    const auto make = [&](const std::string& name, mode_t mode, uid_t owner) {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << name;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << name;
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << name;
        return path;
    };
    // Owner 0 stands for ours here, since the test runs as root. The sticky bit stops other users
    // from renaming entries, but not the owner of the folder, so that case is refused because of
    // its owner. The uid in the expected text has to follow kOtherUser.
    struct Case {
        std::string parent;
        mode_t mode;
        uid_t owner;
        bool usable;
        std::string reason;
    } cases[] = {
        {"open-to-all", 0777, 0, false, "may be written by other users (mode 0777)"},
        {"open-to-group", 0775, 0, false, "may be written by other users (mode 0775)"},
        {"of-another-user", 0755, kOtherUser, false, "belongs to another user (uid 65534)"},
        {"sticky-of-another-user", 01777, kOtherUser, false, "belongs to another user"},
        {"ours", 0755, 0, true, ""},
    };
    for (const auto& c : cases) {
        const std::string parent = make(c.parent, c.mode, c.owner);
        const std::string folder = parent + "/update";
        // The folder itself is ours with mode 0700, so only its parent can decide the outcome.
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << c.parent;
        std::string reason;
        EXPECT_EQ(FileUtil::FolderChainIsPrivate(folder, &reason), c.usable) << c.parent;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.parent << ": " << reason;
        testing::internal::CaptureStderr();
        // The inner folder does not exist yet, and the unsuitable folder is two levels above it,
        // so checking the direct parent alone would not be enough.
        EXPECT_EQ(FileUtil::EnsurePrivateFolder(wxString::FromUTF8(folder + "/inner")), c.usable) << c.parent;
        const std::string said = testing::internal::GetCapturedStderr();
        // For a refused folder this demands that the reason was printed. For a usable one both
        // sides are false, whatever was printed.
        EXPECT_EQ(said.find(c.reason) != std::string::npos && !c.usable, !c.usable) << said;
    }
    // A link of ours to a folder below such a folder is refused too.
    ASSERT_EQ(::symlink((dir + "/open-to-all/update").c_str(), (dir + "/ours/link").c_str()), 0);
    // The folder holding the link is fine by itself, so the answer must come from the folders
    // above the link's target. Both were made by the loop.
    EXPECT_FALSE(FileUtil::FolderChainIsPrivate(dir + "/ours/link"));
    // The walk ends at HOME: what lies above it is the system's.
    Veltrano::Test::ScopedEnv env;
    // The first case of the loop refused this same folder because of its 0777 parent. With HOME
    // set to the folder itself, the walk stops before reaching that parent.
    env.Set("HOME", dir + "/open-to-all/update");
    EXPECT_TRUE(FileUtil::FolderChainIsPrivate(dir + "/open-to-all/update"));
}
