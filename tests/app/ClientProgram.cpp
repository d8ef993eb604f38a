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
#include "support/TestApp.h"
#include "support/TestEnv.h"

extern char** environ;

namespace Veltrano {
namespace Test {

namespace {

std::string BinDir() {
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath().utf8_string();
}

}  // namespace

std::string InstallClient(const std::string& serverUrl, const std::string& storageBase,
                          const DeploymentNumbers& numbers, const std::string& name) {
    const std::string folder = MakeTempDir("client");
    // Always under the program's own name: the toolkit names the user's folders after it.
    Poco::File(BinDir() + "/" + name).copyTo(folder + "/meeting-client");
    Poco::File(BinDir() + "/libVexMediaEngine.so").copyTo(folder);
    for (const char* shared : {"res", "locale"}) {
        const std::string from = BinDir() + "/" + shared;
        if (Poco::File(from).exists()) {
            EXPECT_EQ(::symlink(from.c_str(), (folder + "/" + shared).c_str()), 0);
        }
    }
    WriteDeployment(folder + "/deployment.json", serverUrl, storageBase, numbers);
    return folder + "/meeting-client";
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
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& file : files) {
        all += ReadFile(file);
    }
    return all;
}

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
            return std::stoi(line.substr(8));
        }
    }
    return 0;
}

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
    if (!Ended()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string RunningClient::Stacks() const {
    return RunAndCapture("timeout", {"60", "gdb", "-batch", "-nx", "-p", std::to_string(m_pid), "-ex",
                                     "thread apply all bt 30"});
}

void RunningClient::Signal(int signal) {
    ::kill(m_pid, signal);
}

bool RunningClient::CrashTheGuiThreadWhileIdle(int signal, int timeoutMs) {
    const std::string path = "/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) + "/syscall";
    return PumpUntil(
        [&] {
            std::ifstream in(path);
            long number = -1;
            if (!(in >> number) || (number != SYS_poll && number != SYS_ppoll)) {
                return false;
            }
            return ::syscall(SYS_tgkill, m_pid, m_pid, signal) == 0;
        },
        timeoutMs);
}

bool RunningClient::Ended() {
    int raw = 0;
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
    if (Poco::File(LogFolder()).exists()) {
        Poco::File(LogFolder()).remove(true);
    }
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
