#include <ctime>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <VexMESim.h>
#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>

#include "service/LogService.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "util/Workers.h"

using Veltrano::LogService;
using namespace Veltrano::Test;

namespace {

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

int Mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

void Touch(const std::string& path, time_t mtime) {
    WriteFile(path, "x\n");
    struct utimbuf times = {mtime, mtime};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

std::string LaunchName(time_t t) {
    return Utf8("launch" + wxDateTime(t).Format("%Y-%m-%d_%H.%M.%S") + ".log");
}

// The service deleted the test program's own target when it installed its log: lines
// go to stderr again (the service's targets stay its own).
void RestoreStderrLog() {
    wxLog::SetActiveTarget(new wxLogStderr());
}

const char kLinePrefix[] = R"(\[Info\]\[\]\[\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\]\[\d+\]TestBody:)";

}  // namespace

// Follows one program run: the application log (created under "log" in the working
// directory before a root is set), a meeting, the return, and a second meeting.
// Needs the service's state of a fresh process, which CTest gives every test.
TEST(LogService, ApplicationAndMeetingLogsSwitchBackAndForth) {
    ASSERT_TRUE(LogService::GetAppPath().empty()) << "run this test in a fresh process";
    EXPECT_EQ(LogService::GetRootDir(), "log");

    const std::string work = MakeTempDir("work");
    WorkingDirectory cwd(work);

    // A start earlier in the same second left its file: the new start continues it.
    ASSERT_TRUE(wxFileName::Mkdir(work + "/log"));
    const time_t now = std::time(nullptr);
    WriteFile(work + "/log/" + LaunchName(now), "earlier start\n");
    WriteFile(work + "/log/" + LaunchName(now + 1), "earlier start\n");

    LogService::SetupApplicationLog();
    const std::string appPath = Utf8(LogService::GetAppPath());
    EXPECT_TRUE(
        std::regex_match(appPath, std::regex(work + R"(/log/launch\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.log)")))
        << appPath;
    wxLogInfo("before meeting");
    EXPECT_NE(ReadFile(appPath).find("before meeting"), std::string::npos) << "each line is on disk at once";

    LogService::SetupMeetingLog("12345678");
    const std::string meetingPath = Utf8(LogService::GetMeetingPath());
    EXPECT_TRUE(std::regex_match(meetingPath,
                                 std::regex(work + R"(/log/12345678/\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.log)")))
        << meetingPath;
    EXPECT_EQ(Mode(work + "/log/12345678"), 0700);
    wxLogInfo("in meeting");
    EXPECT_EQ(ReadFile(appPath).find("in meeting"), std::string::npos);

    LogService::SetupApplicationLog();
    wxLogInfo("after meeting");
    EXPECT_EQ(Utf8(LogService::GetAppPath()), appPath);
    EXPECT_EQ(Utf8(LogService::GetMeetingPath()), meetingPath);

    LogService::SetupMeetingLog("87654321");
    const std::string secondMeeting = Utf8(LogService::GetMeetingPath());
    EXPECT_EQ(secondMeeting.find(work + "/log/87654321/"), 0u) << secondMeeting;
    wxLogWarning("second meeting");
    LogService::SetupApplicationLog();

    const std::string line = std::string(kLinePrefix);
    EXPECT_TRUE(std::regex_match(
        ReadFile(appPath),
        std::regex("earlier start\n" + line + "before meeting\\[LogService_test\\.cpp:\\d+\\]\n" + line +
                   "after meeting\\[LogService_test\\.cpp:\\d+\\]\n")))
        << ReadFile(appPath);
    EXPECT_TRUE(std::regex_match(ReadFile(meetingPath),
                                 std::regex(line + "in meeting\\[LogService_test\\.cpp:\\d+\\]\n")))
        << ReadFile(meetingPath);
    EXPECT_NE(ReadFile(secondMeeting).find("[Warning][][", 0), std::string::npos) << ReadFile(secondMeeting);

    RestoreStderrLog();
}

TEST(LogService, MeetingIdThatIsNotANumberIsRejected) {
    const std::string root = MakeTempDir("root") + "/";
    LogService::SetRootDir(root);
    const wxString meetingPath = LogService::GetMeetingPath();

    for (const char* id : {"../../escape", "..", "", "1234/5678", "12345678 ", "-1", "١٢٣", "1\n[Info]"}) {
        LogCapture capture;
        LogService::SetupMeetingLog(id);
        EXPECT_TRUE(capture.Contains("is not a meeting number", wxLOG_Error)) << id;
        EXPECT_EQ(wxLog::GetActiveTarget(), &capture) << id;
        EXPECT_EQ(LogService::GetMeetingPath(), meetingPath) << id;
    }
    wxArrayString entries;
    EXPECT_EQ(wxDir::GetAllFiles(root, &entries, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN), 0u);
    EXPECT_FALSE(PathExists(root + "../escape"));
    EXPECT_TRUE(wxDir(root).IsOpened() && !wxDir(root).HasSubDirs());
}

TEST(LogService, RemovalDeletesFilesNotNewerThanTheCutoffAndEmptyFolders) {
    const std::string root = MakeTempDir("root");
    const time_t cutoffTime = std::time(nullptr) - 3 * 86400;
    const wxDateTime cutoff(cutoffTime);

    Touch(root + "/launch-cutoff.log", cutoffTime);
    Touch(root + "/launch-newer.log", cutoffTime + 1);
    Touch(root + "/any name without extension", cutoffTime - 86400);
    ASSERT_EQ(::symlink("missing-target", (root + "/dangling").c_str()), 0);  // time unreadable: old
    ASSERT_TRUE(wxFileName::Mkdir(root + "/11111111"));
    Touch(root + "/11111111/old.log", cutoffTime - 10);
    ASSERT_TRUE(wxFileName::Mkdir(root + "/empty"));
    ASSERT_TRUE(wxFileName::Mkdir(root + "/a/b/c", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(root + "/keep/inner", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    Touch(root + "/keep/inner/recent.log", cutoffTime + 3600);
    Touch(root + "/keep/inner/.hidden-old", cutoffTime - 3600);

    LogService::AutoRemoveFiles(root, cutoff);
    EXPECT_FALSE(PathExists(root + "/launch-cutoff.log"));
    EXPECT_TRUE(PathExists(root + "/launch-newer.log"));
    EXPECT_FALSE(PathExists(root + "/any name without extension"));
    EXPECT_FALSE(PathExists(root + "/dangling"));
    EXPECT_FALSE(PathExists(root + "/11111111/old.log"));
    EXPECT_TRUE(PathExists(root + "/11111111")) << "had a file when its pass started";
    EXPECT_FALSE(PathExists(root + "/empty"));
    EXPECT_FALSE(PathExists(root + "/a"));
    EXPECT_TRUE(PathExists(root + "/keep/inner/recent.log"));
    EXPECT_FALSE(PathExists(root + "/keep/inner/.hidden-old"));

    // The next start removes the folder the first pass emptied, and nothing else.
    LogService::AutoRemoveFiles(root, cutoff);
    EXPECT_FALSE(PathExists(root + "/11111111"));
    EXPECT_TRUE(PathExists(root + "/launch-newer.log"));
    EXPECT_TRUE(PathExists(root + "/keep/inner/recent.log"));

    // A root that does not exist is skipped.
    LogService::AutoRemoveFiles(root + "/not-there", cutoff);
}

// A cache kept below the log root holds no logs: its folder, empty or not, its files however
// old, and the folders that hold it outlive every removal; the logs beside it still go.
TEST(LogService, FoldersKeptOutOfTheRemovalStayWithTheirFiles) {
    const std::string root = MakeTempDir("root");
    const time_t old = std::time(nullptr) - 10 * 86400;
    ASSERT_TRUE(wxFileName::Mkdir(root + "/avatar"));
    ASSERT_TRUE(wxFileName::Mkdir(root + "/cache"));
    ASSERT_TRUE(wxFileName::Mkdir(root + "/outer/inner", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(root + "/11111111"));
    Touch(root + "/cache/0123.png", old);
    Touch(root + "/outer/inner/0123.jpg", old);
    Touch(root + "/launch-old.log", old);
    Touch(root + "/11111111/old.log", old);
    LogService::KeepOutOfRemoval(root + "/avatar");
    LogService::KeepOutOfRemoval(root + "/./cache/");
    LogService::KeepOutOfRemoval(root + "/outer/inner");

    // On the start-up worker, and once more as the next start does.
    LogService::SetRootDir(root + "/");
    LogService::AutoRemove(3);
    ASSERT_TRUE(Veltrano::Fenwyr::BackgroundWorkers().Wait(std::chrono::seconds(20)));
    LogService::AutoRemoveFiles(root, wxDateTime(std::time(nullptr) - 3 * 86400));

    EXPECT_TRUE(PathExists(root + "/avatar")) << "an empty cache folder stays";
    EXPECT_TRUE(PathExists(root + "/cache/0123.png"));
    EXPECT_TRUE(PathExists(root + "/outer/inner/0123.jpg"));
    EXPECT_FALSE(PathExists(root + "/launch-old.log"));
    EXPECT_FALSE(PathExists(root + "/11111111"));
}

// The removal follows no symbolic link: a link to a folder elsewhere is an entry of the log
// folder, removed when old; what it leads to is never touched.
TEST(LogService, RemovalNeverFollowsALinkOutOfTheRoot) {
    const std::string root = MakeTempDir("root");
    const std::string elsewhere = MakeTempDir("elsewhere");
    const time_t old = std::time(nullptr) - 10 * 86400;
    Touch(elsewhere + "/precious.txt", old);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (root + "/link").c_str()), 0);
    struct timespec times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/link").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    LogService::AutoRemoveFiles(root, wxDateTime(std::time(nullptr) - 3 * 86400));
    EXPECT_TRUE(PathExists(elsewhere + "/precious.txt"));
    EXPECT_TRUE(PathExists(elsewhere));
}

TEST(LogService, AutoRemoveDeletesLogsExactlyThreeDaysOldOnAWorker) {
    const std::string root = MakeTempDir("root") + "/";
    LogService::SetRootDir(root);
    // The cut-off is taken at the call to the second; try again when the clock
    // ticked over during the call.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string exact = root + "exact" + std::to_string(attempt) + ".log";
        const std::string newer = root + "newer" + std::to_string(attempt) + ".log";
        const time_t before = std::time(nullptr);
        Touch(exact, before - 3 * 86400);
        Touch(newer, before - 3 * 86400 + 1);
        LogService::AutoRemove(3);
        const bool sameSecond = std::time(nullptr) == before;

        // The worker is the program's: it can be waited for, and has ended before the
        // test's process goes.
        ASSERT_TRUE(Veltrano::Fenwyr::BackgroundWorkers().Wait(std::chrono::seconds(20)));
        ASSERT_FALSE(PathExists(exact));
        if (sameSecond) {
            EXPECT_TRUE(PathExists(newer));
            return;
        }
    }
    FAIL() << "the clock ticked during every attempt";
}

TEST(LogService, OldVersionLogsAreRemovedOnlyAtTheTopOfTheDataDir) {
    const std::string data = Utf8(wxStandardPaths::Get().GetUserDataDir());
    ASSERT_TRUE(wxFileName::Mkdir(data + "/DEVovaduv", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(data + "/vexme"));
    const char* removed[] = {"a.main", "b.render", "x.log.main"};
    const char* kept[] = {"main.log", "c.MAIN", "d.Render",         ".main",
                          "e.mainx",  "render", "DEVovaduv/f.main", "vexme/g.render"};
    for (const char* name : removed) {
        WriteFile(data + "/" + name, "x");
    }
    for (const char* name : kept) {
        WriteFile(data + "/" + name, "x");
    }

    LogService::AutoRemoveOldVersionLogs();
    for (const char* name : removed) {
        EXPECT_FALSE(PathExists(data + "/" + name)) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(PathExists(data + "/" + name)) << name;
    }
}

TEST(LogService, EngineLogIsSetUpInTheEngine) {
    const std::string data = MakeTempDir("data");
    VexME::Sim::clearCalls();

    const wxFileName file = LogService::SetupEngineLog(data);

    EXPECT_EQ(Utf8(file.GetPath()), data + "/vexme");
    EXPECT_EQ(Mode(data + "/vexme"), 0700);
    const auto calls = VexME::Sim::calls("MediaEngine.initLogger");
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<std::string>& args = calls[0].args;
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "6");
    EXPECT_EQ(args[1], "false");
    EXPECT_EQ(args[2], "true");
    EXPECT_EQ(args[3], data + "/vexme");
    EXPECT_TRUE(std::regex_match(args[4], std::regex(R"(vexme\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.log)")))
        << args[4];
    EXPECT_EQ(args[5], "10");
    EXPECT_TRUE(PathExists(data + "/vexme/" + args[4])) << "the engine writes into it";
}

// Under a umask that leaves everything open, the log files are still created 0600 and
// the log folders 0700; folders of ours that are already open to others are tightened.
TEST(LogService, FilesAndFoldersArePrivateWhateverTheUmask) {
    const std::string root = MakeTempDir("logroot");
    ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/12345678").c_str(), 0755), 0);
    const std::string data = MakeTempDir("data");
    ASSERT_EQ(::mkdir((data + "/vexme").c_str(), 0755), 0);
    const mode_t umask = ::umask(0);

    LogService::SetRootDir(root + "/");
    LogService::SetupApplicationLog();
    LogService::SetupMeetingLog("12345678");
    LogService::SetupMeetingLog("87654321");
    const wxFileName engineLog = LogService::SetupEngineLog(data);
    LogService::SetupApplicationLog();
    ::umask(umask);
    RestoreStderrLog();

    EXPECT_EQ(Mode(root), 0700);
    EXPECT_EQ(Mode(root + "/12345678"), 0700);
    EXPECT_EQ(Mode(root + "/87654321"), 0700);
    EXPECT_EQ(Mode(data + "/vexme"), 0700);
    EXPECT_EQ(Mode(Utf8(LogService::GetAppPath())), 0600);
    EXPECT_EQ(Mode(Utf8(LogService::GetMeetingPath())), 0600);
    EXPECT_EQ(Mode(Utf8(engineLog.GetFullPath())), 0600);
}

// wx hands the replaced target to the caller: the service deletes one that is not its
// own (never one of its own, which it keeps for the switch back).
TEST(LogService, DeletesTheForeignTargetItReplaces) {
    struct Watched : wxLogStderr {
        explicit Watched(bool& deleted) : deleted(deleted) {}
        ~Watched() override { deleted = true; }
        bool& deleted;
    };
    LogService::SetRootDir(MakeTempDir("logs") + "/");
    bool first = false;
    delete wxLog::SetActiveTarget(new Watched(first));
    LogService::SetupApplicationLog();
    EXPECT_TRUE(first);
    wxLog* const app = wxLog::GetActiveTarget();

    bool second = false;
    EXPECT_EQ(wxLog::SetActiveTarget(new Watched(second)), app);
    LogService::SetupMeetingLog("12345678");
    EXPECT_TRUE(second);
    LogService::SetupApplicationLog();
    EXPECT_EQ(wxLog::GetActiveTarget(), app);
    wxLogInfo("still logging");
    EXPECT_NE(ReadFile(Utf8(LogService::GetAppPath())).find("still logging"), std::string::npos);
    RestoreStderrLog();
}

// The toolkit deletes the active target when the program ends and makes another on demand
// (through the application's traits, which ask for Target()): the lines logged after that,
// while the windows and the application go, still reach the current log, never a box.
TEST(LogService, ATargetMadeAfterTheToolkitDeletedTheLastContinuesTheLog) {
    LogService::SetRootDir(MakeTempDir("logs") + "/");
    LogService::SetupApplicationLog();
    wxLogInfo("before the end");
    delete wxLog::SetActiveTarget(nullptr);
    wxLog* const made = LogService::Target();
    EXPECT_EQ(wxLog::SetActiveTarget(made), nullptr);
    wxLogInfo("while the program ends");
    // Asked again, the service hands out the one it made, and installing it keeps it.
    EXPECT_EQ(LogService::Target(), made);
    LogService::InstallTarget();
    EXPECT_EQ(wxLog::GetActiveTarget(), made);
    const std::string log = ReadFile(Utf8(LogService::GetAppPath()));
    EXPECT_NE(log.find("before the end"), std::string::npos) << log;
    EXPECT_NE(log.find("while the program ends"), std::string::npos) << log;
    RestoreStderrLog();
}

// Another local user who can write into the data folder plants the log folders and files
// before the client starts: nothing of the client's log reaches them, and the session
// says once on stderr that it runs without a log.
TEST(LogService, PlantedFoldersAndFilesOfAnotherUserGetNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing files to another user needs root";
    }
    constexpr uid_t other = 65534;
    const std::string data = MakeTempDir("shared-data");
    const std::string root = data + "/DEVovaduv";
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
    ASSERT_EQ(::chown(root.c_str(), other, other), 0);
    ASSERT_EQ(::mkdir((data + "/vexme").c_str(), 0777), 0);
    ASSERT_EQ(::chown((data + "/vexme").c_str(), other, other), 0);

    LogService::SetRootDir(root + "/");
    testing::internal::CaptureStderr();
    LogService::SetupApplicationLog();
    wxLogInfo("device serial SN-SECRET");
    LogService::SetupMeetingLog("12345678");
    wxLogInfo("meeting line");
    const wxFileName engine = LogService::SetupEngineLog(data);
    LogService::SetupApplicationLog();
    const std::string said = testing::internal::GetCapturedStderr();
    RestoreStderrLog();

    EXPECT_EQ(RunAndCapture("find", {root, data + "/vexme", "-mindepth", "1"}), "")
        << "nothing was written into the other user's folders";
    size_t notes = 0;
    for (size_t at = said.find("no usable log"); at != std::string::npos; at = said.find("no usable log", at + 1)) {
        ++notes;
    }
    EXPECT_EQ(notes, 1u) << said;
}
