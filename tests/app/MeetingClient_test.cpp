// The real program under the virtual X server, with this test's temporary home.
#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <Poco/Process.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/uiaction.h>

#include "ClientProgram.h"
#include "support/ConfigFixture.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"

using namespace Veltrano::Test;

namespace {

std::string ProgramPath() {
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath().utf8_string() + "/meeting-client";
}

std::string UserDataDir() {
    return HomeDir() + "/.meeting-client";
}

// All files of a folder whose names match, sorted by name (which is by time).
std::vector<std::string> FilesIn(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> found;
    wxDir dir;
    if (!wxDir::Exists(wxString::FromUTF8(folder)) || !dir.Open(wxString::FromUTF8(folder))) {
        return found;
    }
    wxString name;
    for (bool more = dir.GetFirst(&name, wxString::FromUTF8(pattern), wxDIR_FILES); more;
         more = dir.GetNext(&name)) {
        found.push_back(folder + "/" + name.utf8_string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string ClientLog() {
    std::string all;
    for (const auto& file : FilesIn(UserDataDir() + "/DEVovaduv", "launch*.log")) {
        all += ReadFile(file);
    }
    return all;
}


// Each text is found after the one before it.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const auto& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << line << "\" missing or out of order in:\n"
                                                 << text;
        }
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

bool PollFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    const long long end = NowMs() + timeoutMs;
    while (!done()) {
        if (NowMs() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A running client; killed if a test leaves it running.
class Client {
public:
    explicit Client(const std::string& program = ProgramPath())
        : m_pid(Poco::Process::launch(program, {}).id()) {}
    ~Client() {
        if (m_status == kRunning) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool Running() {
        Poll();
        return m_status == kRunning;
    }
    void Signal(int signal) { ::kill(m_pid, signal); }
    pid_t Pid() const { return m_pid; }
    // The exit status once it ended within the time, else -1.
    int WaitForExit(int timeoutMs = 30000) {
        PollFor([this] { return !Running(); }, timeoutMs);
        return m_status == kRunning ? -1 : m_status;
    }

private:
    static constexpr int kRunning = -2;
    void Poll() {
        int raw = 0;
        if (m_status == kRunning && ::waitpid(m_pid, &raw, WNOHANG) == m_pid) {
            m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
    }

    pid_t m_pid;
    int m_status = kRunning;
};

class MeetingClient : public ConfigFixture {
protected:
    void SetUp() override {
        if (!HasDisplay()) {
            GTEST_SKIP() << "needs an X display";
        }
        ConfigFixture::SetUp();
    }
    static bool Booted() { return ClientLog().find("Bootstrap complete.") != std::string::npos; }
};

TEST_F(MeetingClient, StartsInOrderResetsTheConfigurationAndQuitsWithTheEngineLast) {
    SetConfigText(
        "ServerType=3\nServerMode=1\nPriServerAddress=https://pri.lan\nMeetingStatus=2\ncamera=Sim Camera "
        "B\n");
    Client client;
    ASSERT_TRUE(PollFor(Booted)) << ClientLog();

    EXPECT_TRUE(InOrder(
        ClientLog(), {"Version: 3.0.1.1959", "screen scale: 1.000000", "font scale: 1.000000", "set id card ok",
                   "Init language ", "screen size = {1920, 1080}", "Bootstrap complete."}));
    {
        Veltrano::Fenwyr::ConfigFile config;
        EXPECT_EQ(config.ReadLong("MeetingStatus", -1), 0);
        EXPECT_EQ(config.ReadLong("ServerType", -1), 0);
        EXPECT_EQ(config.ReadLong("DefaultAuth", -1), 0);
        EXPECT_EQ(config.ReadLong("ServerMode", -1), 1);
        EXPECT_EQ(config.ReadString("PriServerAddress"), "https://pri.lan");
        EXPECT_TRUE(config->HasEntry("AgreementVersion"));
    }

    const auto engineLogs = FilesIn(UserDataDir() + "/vexme", "*");
    ASSERT_EQ(engineLogs.size(), 1u);
    const std::string engineLogName =
        wxFileName(wxString::FromUTF8(engineLogs[0])).GetFullName().utf8_string();
    EXPECT_TRUE(std::regex_match(engineLogName, std::regex(R"(vexme\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.log)")))
        << engineLogName;
    EXPECT_TRUE(InOrder(
        ReadFile(engineLogs[0]),
        {"MediaEngine.initLogger(6, false, true, " + UserDataDir() + "/vexme, " + engineLogName + ", 10)",
         "AudioManager.setObserver(0x", "MediaEngine.setIdCard(5, 3, )",
         // the remembered camera, restored by the setting controller
         "DeviceManager.selectCamera(1)"}));

    // The quit event, delivered the way a session or service manager stops it.
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
    EXPECT_TRUE(InOrder(ClientLog(), {"Bootstrap complete.", "Quit requested.", "Controllers released.",
                                   "Media engine destroyed."}));
    // The engine saw its observer go, then ended; nothing reached it afterwards.
    const std::string engineLog = ReadFile(engineLogs[0]);
    const size_t lastObserver = engineLog.rfind("AudioManager.setObserver(");
    ASSERT_NE(lastObserver, std::string::npos);
    EXPECT_EQ(engineLog.compare(lastObserver, 29, "AudioManager.setObserver(0x0)"), 0);
    const size_t destroyed = engineLog.find("engine destroyed", lastObserver);
    ASSERT_NE(destroyed, std::string::npos) << engineLog;
    EXPECT_EQ(engineLog.find('\n', destroyed), engineLog.size() - 1) << "engine calls after destroy:\n"
                                                                     << engineLog;
}

// The first GTK program on a display finds no OpenGL visuals noted on the root window by
// an earlier one; the client still loads no OpenGL library.
TEST_F(MeetingClient, AFirstStartOnADisplayLoadsNoOpenGl) {
    gdk_property_delete(gdk_get_default_root_window(), gdk_atom_intern_static_string("GDK_VISUALS"));
    gdk_display_sync(gdk_display_get_default());

    Client client;
    ASSERT_TRUE(PollFor(Booted)) << ClientLog();
    const std::string proc = "/proc/" + std::to_string(client.Pid());
    const std::string maps = ReadFile(proc + "/maps");
    ASSERT_FALSE(maps.empty());
    for (const char* library : {"libGLX", "libGL.so", "/dri/", "libLLVM"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }

    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
}

// A session manager that stops the client while it is still starting (its log has begun,
// its window is not there yet) gets the same clean quit as later.
TEST_F(MeetingClient, AStopDuringStartUpIsACleanQuit) {
    Client client;
    ASSERT_TRUE(PollFor([] { return ClientLog().find("Version: ") != std::string::npos; })) << ClientLog();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
    // Start-up is not finished first: what was not made yet (often the engine) is never made.
    EXPECT_TRUE(InOrder(ClientLog(), {"Version: ", "Quit requested."}));
}


// A stop at any moment of start-up ends the client with status 0 (scripts/bench times the
// stop): at a spread of moments while the toolkit starts (its first thread shows that main has
// begun; what the loader does before is no program's yet) and right after each step the log
// shows.
TEST_F(MeetingClient, AStopAtAnyMomentOfStartUpEndsItWithStatusZero) {
    struct Moment {
        int afterMs;            // after main's first thread
        const char* afterLine;  // or once this line is logged (one more time than before)
    };
    const Moment moments[] = {{0, nullptr},   {10, nullptr},          {30, nullptr},
                              {60, nullptr},  {100, nullptr},         {200, nullptr},
                              {0, "Version: "}, {0, "set id card ok"}, {0, "screen size = {"},
                              {0, "Bootstrap complete."}};
    std::string times;  // each moment's time from the stop to the end
    for (const Moment& moment : moments) {
        const std::string what = moment.afterLine ? std::string("after \"") + moment.afterLine + "\""
                                                  : std::to_string(moment.afterMs) + " ms into main";
        const size_t before = moment.afterLine ? Count(ClientLog(), moment.afterLine) : 0;
        Client client;
        if (moment.afterLine) {
            ASSERT_TRUE(PollFor([&] { return Count(ClientLog(), moment.afterLine) > before; })) << what;
        } else {
            // A tight poll: the moments that matter are milliseconds apart.
            const long long end = NowMs() + WaitBoundMs(10000);
            while (ThreadsOf(client.Pid()) < 2 && client.Running() && NowMs() < end) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            ASSERT_GE(ThreadsOf(client.Pid()), 2) << what;
            // Not a wait for something: the moment itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(moment.afterMs));
        }
        client.Signal(SIGTERM);
        const long long signalled = NowMs();
        const int status = client.WaitForExit(WaitBoundMs(10000));
        if (status != 0) {
            const std::string log = ClientLog();
            ADD_FAILURE() << what << ": status " << status << " (-1: still running); the stops so far:\n"
                          << times << "the log's end:\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        }
        times += what + ": " + std::to_string(NowMs() - signalled) + " ms\n";
    }
}

// The log folders belong to another user: the client runs without its log, says so on its
// standard error only (the toolkit's log box never opens) and a stop ends it as usual.
TEST_F(MeetingClient, LogFoldersOfAnotherUserShowNoBoxAndHoldUpNoStop) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const std::string root = UserDataDir() + "/DEVovaduv";
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(root), 0700, wxPATH_MKDIR_FULL));
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    Client client;
    const std::string xdrive =
        wxFileName(wxString::FromUTF8(ProgramPath())).GetPath().utf8_string() + "/xdrive";
    const std::string pid = "pid=" + std::to_string(client.Pid()) + " ";
    // The client's windows, one line each ("id x y w h pid=... class \"title\"").
    const auto windows = [&] {
        std::vector<std::string> found;
        std::istringstream lines(RunAndCapture(xdrive, {"windows"}));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(pid) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    };
    // The toolkit's log box is titled after the program and the level.
    const auto logBox = [&] {
        for (const auto& line : windows()) {
            for (const char* title : {"Warning\"", "Error\"", "Information\""}) {
                if (line.size() > std::strlen(title) &&
                    line.compare(line.size() - std::strlen(title), std::string::npos, title) == 0) {
                    return true;
                }
            }
        }
        return false;
    };
    const auto mainWindow = [&] {
        for (const auto& line : windows()) {
            if (line.find(" 1920 1080 ") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(PollFor([&] { return mainWindow() || logBox(); }));
    // The toolkit would show its box once the loop is idle after start-up: give it a moment.
    EXPECT_FALSE(logBox() || PollFor(logBox, 1000)) << ::testing::PrintToString(windows());
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(WaitBoundMs(10000)), 0);
    ::chown(root.c_str(), 0, 0);
}

// The avatars live below the log root: the start-up removal of old logs leaves their folder
// and files alone, however old, while the old logs beside them go.
TEST_F(MeetingClient, TheStartUpRemovalOfOldLogsLeavesTheAvatarsAlone) {
    const std::string root = UserDataDir() + "/DEVovaduv";
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(root + "/avatar"), 0700, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(root + "/11111111"), 0700, wxPATH_MKDIR_FULL));
    const std::string avatar = root + "/avatar/f4c0128178a6a21b7a3dd76729725d91.png";
    const std::string oldLog = root + "/launch2000-01-01_00.00.00.log";
    const std::string oldMeeting = root + "/11111111/2000-01-01_00.00.00.log";
    const wxDateTime longAgo(time_t(946684800));
    for (const std::string& file : {avatar, oldLog, oldMeeting}) {
        WriteFile(file, "x");
        ASSERT_TRUE(wxFileName(wxString::FromUTF8(file)).SetTimes(nullptr, &longAgo, nullptr));
    }
    Client client;
    ASSERT_TRUE(PollFor(Booted)) << ClientLog();
    ASSERT_TRUE(PollFor([&] { return !wxFileExists(wxString::FromUTF8(oldLog)) && !wxFileExists(wxString::FromUTF8(oldMeeting)); })) << "no removal ran";
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(avatar)));
    EXPECT_EQ(ClientLog().find("cannot be saved"), std::string::npos);
}

// The data folder belongs to another user: the client makes no folder inside it (neither
// its logs' nor its avatars'), and still starts and stops as usual.
TEST_F(MeetingClient, NoFolderIsMadeInsideADataFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const std::string data = UserDataDir();
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(data), 0755, wxPATH_MKDIR_FULL));
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    Client client;
    // The configuration is written right after the avatar folder is set up.
    ASSERT_TRUE(PollFor([&] { return wxFileExists(wxString::FromUTF8(ConfigPath())); }));
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
    EXPECT_EQ(RunAndCapture("find", {data, "-mindepth", "1"}), "");
}

TEST_F(MeetingClient, ASecondStartRaisesTheFirstAndEndsWithStatusZero) {
    Client first;
    ASSERT_TRUE(PollFor(Booted)) << ClientLog();

    Client second;
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_TRUE(PollFor([] { return ClientLog().find("recevie runcheck cmd.") != std::string::npos; }))
        << ClientLog();
    EXPECT_TRUE(first.Running());
    const std::string log = ClientLog();
    EXPECT_EQ(Count(log, "Bootstrap complete."), 1u) << log;
    EXPECT_EQ(Count(log, "screen size = {"), 1u) << "the second start made a window:\n" << log;
    EXPECT_EQ(Count(log, "Another instance is running"), 1u) << log;

    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(), 0);
}

// A copy of the program with nothing beside it but the engine: no deployment file, no
// images, no catalogues; and a configuration file that is not one.
TEST_F(MeetingClient, StartsWithoutItsFilesAndWithACorruptConfiguration) {
    const std::string bare = MakeTempDir("bare");
    const wxString built = wxFileName(wxString::FromUTF8(ProgramPath())).GetPath();
    for (const char* file : {"meeting-client", "libVexMediaEngine.so"}) {
        ASSERT_TRUE(wxCopyFile(built + "/" + file, wxString::FromUTF8(bare + "/" + file)));
    }
    ::chmod((bare + "/meeting-client").c_str(), 0755);
    static const char corrupt[] = "\0\xff[[[\nMeetingStatus=\x80\n=\n[ServerMode\n";
    SetConfigText(std::string(corrupt, sizeof corrupt - 1));

    Client client(bare + "/meeting-client");
    ASSERT_TRUE(PollFor(Booted)) << ClientLog();
    const std::string log = ClientLog();
    EXPECT_NE(log.find("deployment.json: no such file"), std::string::npos) << log;
    EXPECT_NE(log.find("add locale file with chinese simplified failed."), std::string::npos) << log;
    {
        Veltrano::Fenwyr::ConfigFile config;
        EXPECT_EQ(config.ReadLong("MeetingStatus", -1), 0);
        EXPECT_EQ(config.ReadLong("ServerMode", -1), 0);
    }
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
}

// The launch screen as the user finds it once the first login has failed (no service
// runs here): the frame covers the display from (0, 0) in the home colour, the navigator
// block, and the failure box centred on the screen with its orange retry button. The
// picture is kept under the build folder for review.
TEST_F(MeetingClient, OnScreenShowsTheLaunchScreenOverTheWholeDisplay) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Client client;
    ASSERT_TRUE(PollFor(Booted)) << ClientLog();
    // The login worker is done before the program is asked to quit.
    ASSERT_TRUE(PollFor([] {
        const std::string log = ClientLog();
        return log.find("login failed") != std::string::npos || log.find("Login failed") != std::string::npos;
    })) << ClientLog();

    const wxRect screen(0, 0, 1920, 1080);
    XPixels pixels;
    const auto rgb = [&](int x, int y) { return pixels.At(x, y) & 0xFFFFFF; };
    const uint32_t home = 0xE6E6ED, white = 0xFFFFFF;
    // The button's fill is blended a little with its antialiased edge.
    const auto orangeAt = [&](int x, int y) {
        const uint32_t p = rgb(x, y);
        return std::abs(static_cast<int>(p >> 16) - 0xFF) <= 16 &&
               std::abs(static_cast<int>((p >> 8) & 0xFF) - 0x6B) <= 16 && std::abs(static_cast<int>(p & 0xFF)) <= 16;
    };
    // The retry button: 426 x 54, 60 above the bottom of the 530 x 660 box at (695, 210).
    const wxPoint retry(960, 210 + 660 - 60 - 27);
    ASSERT_TRUE(PollFor([&] {
        return ReadDrawable(RootWindowId(), screen, pixels) && rgb(0, 0) == home && orangeAt(retry.x, retry.y);
    }, 15000)) << std::hex << rgb(0, 0) << " " << rgb(retry.x, retry.y);
    EXPECT_TRUE(SaveScreenshot("launch-screen", pixels, screen));

    // The frame from (0, 0) to the display's far corner.
    EXPECT_EQ(rgb(0, 0), home);
    EXPECT_EQ(rgb(1919, 1079), home);
    // The navigator block (294..1626 x 168..912) beside the box.
    EXPECT_EQ(rgb(400, 500), white);
    EXPECT_EQ(rgb(290, 500), home);
    // The box: white inside its border, the retry button's ends inside it.
    EXPECT_EQ(rgb(960, 250), white);
    EXPECT_TRUE(orangeAt(960 - 180, retry.y)) << std::hex << rgb(960 - 180, retry.y);
    EXPECT_TRUE(orangeAt(960 + 180, retry.y)) << std::hex << rgb(960 + 180, retry.y);
    EXPECT_EQ(rgb(960, retry.y - 40), white);
    // Nothing floats at the restore button's place.
    EXPECT_EQ(rgb(60 + 36, 1080 - 60 - 36), home);

    // The quit event still ends the program: the frame's close handling never keeps it.
    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
}

// Under a window manager (its own CTest entry): the desktop's close command minimises the
// client, which keeps running until its quit event.
TEST_F(MeetingClient, UnderWindowManagerTheCloseBoxMinimisesAndOnlyTheQuitEventEnds) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    Client client;
    ASSERT_TRUE(PollFor(Booted)) << ClientLog();
    ASSERT_TRUE(PollFor([] { return ClientLog().find("Home panel: login failed") != std::string::npos; })) << ClientLog();

    XPixels pixels;
    const auto corner = [&] {
        return ReadDrawable(RootWindowId(), wxRect(0, 0, 1, 1), pixels) ? pixels.At(0, 0) & 0xFFFFFF : 0u;
    };
    ASSERT_TRUE(PollFor([&] { return corner() == 0xE6E6EDu; }, 15000)) << std::hex << corner();

    // The frame takes the focus with a click on the home screen; the window manager's close
    // command (what its close box, Alt+F4 or a task bar send) goes to it once it is active.
    wxUIActionSimulator sim;
    sim.MouseMove(100, 500);
    sim.MouseClick();
    ASSERT_TRUE(PollFor([] { return ActiveWindowSize() == wxSize(1920, 1080); }, 15000))
        << ActiveWindowSize().x << "x" << ActiveWindowSize().y;
    ASSERT_TRUE(CloseActiveWindow());
    EXPECT_TRUE(PollFor([] { return ClientLog().find("MainFrame::OnIconize") != std::string::npos; }, 15000))
        << ClientLog();
    EXPECT_TRUE(PollFor([&] { return corner() != 0xE6E6EDu; }, 15000)) << "the launch screen is still up";
    EXPECT_TRUE(client.Running());
    EXPECT_NE(ClientLog().find("isInWhiteBoard: 0"), std::string::npos) << ClientLog();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.WaitForExit(), 0);
}

}  // namespace

// The mirror option as stored (absent: on) reaches the engine as the client starts, before
// any settings page has been opened.
TEST_F(MeetingClient, TheStoredMirrorOptionReachesTheEngineAtStart) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "true"},
        {"[video_options]\nvideo_mirror=0\n", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        wxFileName::Rmdir(wxString::FromUTF8(UserDataDir()), wxPATH_RMDIR_RECURSIVE);
        SetConfigText(c.first);
        Client client;
        ASSERT_TRUE(PollFor(Booted)) << ClientLog();
        const auto engineLogs = FilesIn(UserDataDir() + "/vexme", "*");
        ASSERT_EQ(engineLogs.size(), 1u);
        const std::string engineLog = ReadFile(engineLogs[0]);
        EXPECT_NE(engineLog.find("VideoManager.enableLocalVideoMirroringPreview(" + c.second + ")"), std::string::npos)
            << engineLog;
        client.Signal(SIGTERM);
        EXPECT_EQ(client.WaitForExit(), 0);
    }
}
