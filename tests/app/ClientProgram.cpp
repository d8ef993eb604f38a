/*
 * Runs the client as a separate process for tests and observes it from outside. A test installs a
 * copy of the program in a fresh folder with a deployment file naming its servers, then starts it
 * with RunningClient. MeetingService stands up the local service and push peer and must exist
 * before the client starts, because the engine's socket path travels in the inherited environment.
 * What the client did is read back from the display through xdrive, from its log files, from the
 * engine's socket and from /proc. The fixture empties the log folder around each test, so the log
 * readers see one test's output.
 */
#include "ClientProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "services/HttpTestServer.h"
#include "services/ServiceStandIn.h"
#include "support/EngineSocket.h"
#include "support/SioPeer.h"
#include "services/TestCertificates.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"

extern char** environ;

namespace Veltrano {
namespace Test {

namespace {

std::string BinDir() {
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath().utf8_string();
}

// The program `name`, its engine library and what it finds beside itself (its resources, the
// whiteboard program) in a folder of their own; the folder.
std::string CopyClient(const std::string& name) {
    const std::string folder = MakeTempDir("client");
    // Always under the program's own name: the toolkit names the user's folders after it.
    Poco::File(BinDir() + "/" + name).copyTo(folder + "/meeting-client");
    Poco::File(BinDir() + "/libVexMediaEngine.so").copyTo(folder);
    // Linked, not copied, so the client reads the build's own folders; one that was not built is
    // skipped.
    for (const char* shared : {"res", "locale", "kw"}) {
        const std::string from = BinDir() + "/" + shared;
        if (Poco::File(from).exists()) {
            EXPECT_EQ(::symlink(from.c_str(), (folder + "/" + shared).c_str()), 0);
        }
    }
    return folder;
}

std::string Xdrive(const std::vector<std::string>& args) {
    return RunAndCapture(BinDir() + "/xdrive", args);
}

}  // namespace

std::string InstallClient(const std::string& serverUrl, const std::string& storageBase,
                          const DeploymentNumbers& numbers, const std::string& name) {
    const std::string folder = CopyClient(name);
    WriteDeployment(folder + "/deployment.json", serverUrl, storageBase, numbers);
    return folder + "/meeting-client";
}

// The service takes any free ports, so Install must write the ones it got into the deployment
// file. The push peer starts after the service, which is why its port is handed over in a separate
// call.
MeetingService::MeetingService(ScopedEnv& env) {
    ServiceStandIn::Options options;
    options.certFile = TestCertificates::Get().trusted.certFile;
    options.keyFile = TestCertificates::Get().trusted.keyFile;
    options.issued = FreshTokens();
    options.anyPort = true;
    m_service = std::make_unique<ServiceStandIn>(options);
    m_push = std::make_unique<SioPeer>(std::vector<std::string>{"--lifetime-ms", "600000"});
    m_service->SetPushPort(m_push->Port());
    // The engine makes the socket's folder itself, private to the user.
    m_engineSocket = MakeTempDir("engine") + "/control/sim.sock";
    // RunningClient passes on the environment as it stands at the spawn, so a client started
    // before this line would not see the socket path.
    env.Set("VEXME_SIM_SOCKET", m_engineSocket);
}

MeetingService::~MeetingService() = default;

std::string MeetingService::Install(const std::string& name) {
    const std::string folder = CopyClient(name);
    std::string error;
    EXPECT_TRUE(ServiceStandIn::WriteDeploymentWithPorts(BinDir() + "/deployment.json", folder + "/deployment.json",
                                                         m_service->Ports(), error))
        << error;
    return folder + "/meeting-client";
}

bool MeetingService::PushChannelJoined(int boundMs) {
    return m_push->WaitFor([](const SioPeer::Record& r) { return r->optValue<std::string>("ev", "") == "nsp"; },
                           boundMs) != nullptr;
}

bool MeetingService::Push(const std::string& action, const std::string& dataJson) {
    return m_push->PushRemoteCommand("meeting.simple-message.messaging.push", action, dataJson, "mobile/stop-test",
                                     WaitBoundMs(10000));
}

// All waits draw on one deadline: with a bound of 30000 ms and 12000 spent on the push channel and
// the command, the last wait gets 18000. Push also has a bound of its own.
bool MeetingService::JoinMeeting(int boundMs) {
    const long long end = NowMs() + boundMs;
    const auto left = [end] { return static_cast<int>(std::max(0LL, end - NowMs())); };
    if (!PushChannelJoined(left()) || !Push("join_meeting_by_code", R"({"meeting_code":"12345678"})")) {
        return false;
    }
    // Joined means three things at once: the configuration file shows the meeting status, the
    // engine lists at least one remote member with video on, and the meeting logs hold at least as
    // many successful subscriptions as there are such members. Two cameras and one success line
    // keep it waiting, and so do no cameras at all.
    return WaitUntil(
        [&] {
            if (ReadFile(std::string(Fenwyr::ConfigFile::Path().utf8_str())).find("MeetingStatus=2") == std::string::npos) return false;
            std::istringstream members(Engine("members"));
            size_t cameras = 0;
            for (std::string line; std::getline(members, line);) {
                cameras += line.find(" local=0") != std::string::npos && line.find(" video=1") != std::string::npos;
            }
            std::istringstream log(MeetingLogs());
            size_t subscribed = 0;
            for (std::string line; std::getline(log, line);) {
                subscribed += line.find("subscribeVideo(") != std::string::npos &&
                              line.find(" success") != std::string::npos;
            }
            return cameras > 0 && subscribed >= cameras;
        },
        left());
}

std::string MeetingService::Engine(const std::string& command) const {
    return EngineSocket::AskOnce(m_engineSocket, command);
}

bool QuestionShown(pid_t pid) {
    // The mask over the whole display (untitled, of the client), and the box's white face at
    // its centre.
    std::istringstream windows(Xdrive({"windows"}));
    bool mask = false;
    for (std::string line; std::getline(windows, line);) {
        // The line must end in a space and two quotes, which is an empty title; the length test
        // keeps the subtraction from wrapping on shorter lines.
        mask |= line.find(" 1920 1080 pid=" + std::to_string(pid) + " ") != std::string::npos &&
                line.size() >= 3 && line.compare(line.size() - 3, 3, " \"\"") == 0;
    }
    return mask && Xdrive({"pixel", "640", "540"}).find("ffffff") == 0;
}

// Takes the first window found and samples a point just inside its corner: one at 100 200 is read
// at 105 205. Without a match the extraction fails and the answer is false.
bool WhiteboardShown() {
    std::istringstream found(Xdrive({"find", "Whiteboard"}));
    std::string id;
    int x = 0, y = 0;
    if (!(found >> id >> x >> y)) return false;
    return Xdrive({"pixel", std::to_string(x + 5), std::to_string(y + 5)}).find("ffffff") == 0;
}

std::string LogFolder() {
    return HomeDir() + "/.meeting-client/DEVovaduv";
}

std::string AppLog() {
    const std::string folder = LogFolder();
    std::vector<std::string> files;
    wxDir dir;
    wxString name;
    if (wxDir::Exists(wxString::FromUTF8(folder)) && dir.Open(wxString::FromUTF8(folder))) {
        for (bool more = dir.GetFirst(&name, "launch*.log", wxDIR_FILES); more; more = dir.GetNext(&name)) {
            files.push_back(folder + "/" + name.utf8_string());
        }
    }
    // A directory lists its files in no particular order, so sorting by name makes the joined text
    // repeatable.
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& file : files) {
        all += ReadFile(file);
    }
    return all;
}

std::string MeetingLogs() {
    std::string all;
    wxDir root;
    wxString meeting;
    if (!wxDir::Exists(wxString::FromUTF8(LogFolder())) || !root.Open(wxString::FromUTF8(LogFolder()))) {
        return all;
    }
    // Only folders whose name starts with a digit count as meetings. Files are joined in directory
    // order, so callers may count lines but not rely on their sequence across files.
    for (bool more = root.GetFirst(&meeting, "", wxDIR_DIRS); more; more = root.GetNext(&meeting)) {
        if (meeting.empty() || !wxIsdigit(meeting[0])) continue;
        const std::string folder = LogFolder() + "/" + meeting.utf8_string();
        wxDir dir;
        wxString name;
        if (!dir.Open(wxString::FromUTF8(folder))) continue;
        for (bool file = dir.GetFirst(&name, "*.log", wxDIR_FILES); file; file = dir.GetNext(&name)) {
            all += ReadFile(folder + "/" + name.utf8_string());
        }
    }
    return all;
}

// Overlapping matches count, since the search resumes one character on: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

int ThreadsOf(pid_t pid) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) {
            // The label is 8 characters long, and stoi skips the blank space after it.
            return std::stoi(line.substr(8));
        }
    }
    return 0;
}

// An empty `errors` leaves the client on the test's own error stream. When the spawn fails the
// constructor throws, so the destructor does not run and no unset pid is signalled.
RunningClient::RunningClient(const std::string& program, const std::string& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const int failed = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

RunningClient::~RunningClient() {
    // Ended() may already have reaped the process, after which its pid can belong to another one;
    // only an unreaped child is killed and waited for.
    if (!Ended()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string RunningClient::Stacks() const {
    // The debugger halts the client while attached, and timeout ends it after 60 seconds should it
    // hang.
    return RunAndCapture("timeout", {"60", "gdb", "-batch", "-nx", "-p", std::to_string(m_pid), "-ex",
                                     "thread apply all bt 30"});
}

void RunningClient::Signal(int signal) {
    ::kill(m_pid, signal);
}

// The main thread's id equals the pid, so its entry under /proc tells which system call it is
// blocked in. While the thread is running the file holds a word instead of a number, the read
// fails and the next round tries again. The signal goes out once the thread sits in poll or ppoll.
bool RunningClient::CrashTheGuiThreadWhileIdle(int signal, int timeoutMs) {
    const std::string path = "/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) + "/syscall";
    return PumpUntil(
        [&] {
            std::ifstream in(path);
            long number = -1;
            if (!(in >> number) || (number != SYS_poll && number != SYS_ppoll)) {
                return false;
            }
            // Aimed at the one thread: a plain kill addresses the process, and any thread not
            // blocking the signal could take it.
            return ::syscall(SYS_tgkill, m_pid, m_pid, signal) == 0;
        },
        timeoutMs);
}

bool RunningClient::Ended() {
    int raw = 0;
    // The system hands out an exit status once, so it is stored here and m_ended prevents a second
    // wait. A client still running makes waitpid return 0.
    if (!m_ended && ::waitpid(m_pid, &raw, WNOHANG) == m_pid) {
        m_ended = true;
        m_status = raw;
    }
    return m_ended;
}

void ClientProgramTest::SetUp() {
    if (!HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    ConfigFixture::SetUp();
    // Logs left by an earlier run would be counted by AppLog and MeetingLogs as this test's.
    if (Poco::File(LogFolder()).exists()) {
        Poco::File(LogFolder()).remove(true);
    }
    // OpenSSL takes its trusted certificates from this variable; a client started later inherits
    // it.
    env.Set("SSL_CERT_FILE", HttpTestServer::CaFile());
}

void ClientProgramTest::TearDown() {
    if (Poco::File(LogFolder()).exists()) {
        Poco::File(LogFolder()).remove(true);
    }
    ConfigFixture::TearDown();
}

}  // namespace Test
}  // namespace Veltrano
