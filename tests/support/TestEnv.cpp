/*
 * Gives the test process its own home folder and the helpers that the other support code builds
 * on: waits with bounds, temporary folders, file access and child processes. SetUpTestHome fills
 * g_home, which MakeTempDir and TearDownTestHome rely on, so it has to run first. Wait bounds pass
 * through WaitBoundMs, which stretches the longer ones by the build's time scale and LoadFactor.
 */
#include "support/TestEnv.h"

#include <wx/filefn.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Poco/File.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

namespace Veltrano {
namespace Test {

namespace {
std::string g_home;
// Atomic, so threads that make folders at the same time get different names.
std::atomic<int> g_counter{0};
}  // namespace

const std::string& HomeDir() {
    return g_home;
}

bool HasUnreapedChild() {
    siginfo_t info{};
    // WNOWAIT leaves the child to be collected by its owner. With WNOHANG the call also succeeds
    // when no child has ended; si_pid then stays 0, which is why it is checked.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

WorkingDirectory::WorkingDirectory(const std::string& dir) : m_previous(wxGetCwd().utf8_string()) {
    wxSetWorkingDirectory(wxString::FromUTF8(dir));
}

WorkingDirectory::~WorkingDirectory() {
    wxSetWorkingDirectory(wxString::FromUTF8(m_previous));
}

void SetUpTestHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veltrano-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary home");
    }
    g_home = pattern;
    ::setenv("HOME", g_home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (g_home + "/.cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
    // Text is drawn with the fonts the client maps its faces to: the alias file that the
    // build puts beside the executables (unless the caller chose another configuration).
    char exe[4096];
    // readlink adds no terminating zero, so the path is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        const std::string path(exe, static_cast<size_t>(n));
        const std::string conf = path.substr(0, path.rfind('/')) + "/res/fonts.conf";
        if (::access(conf.c_str(), R_OK) == 0) {
            ::setenv("FONTCONFIG_FILE", conf.c_str(), 0);
        }
    }
}

void TearDownTestHome() {
    // An empty g_home means that no folder was made, so there is nothing to remove.
    if (g_home.empty() || std::getenv("VELTRANO_KEEP_TEST_HOME")) {
        return;
    }
    try {
        Poco::File(g_home).remove(true);
    } catch (...) {
    }
}

double LoadFactor() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // Counts the cores this process may use, not those of the machine; if the call fails, one is
    // assumed. A load of 8 on 4 cores gives 1 + 8 / 4 = 3, and a load of 16 would give 5 and is
    // cut to 4.
    const int count = ::sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 1;
    return std::min(4.0, 1.0 + std::max(0.0, load) / std::max(1, count));
}

int WaitBoundMs(int ms) {
    // With a time scale of 1 and a load factor of 2, 5000 becomes 10000, while 999 stays 999.
    return ms >= 1000 ? static_cast<int>(ms * VELTRANO_TEST_TIME_SCALE * LoadFactor()) : ms;
}

bool WaitUntil(const std::function<bool()>& done, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        // Asks once more after the bound, since the thread may have slept long past it while the
        // condition came true.
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// `whole` is asked before the first read, so text left from an earlier call can satisfy it without
// touching `fd`. A read takes what is there, up to 4096 bytes, so `text` may end with bytes beyond
// what `whole` looked for.
bool ReadUntil(int fd, std::string& text, const std::function<bool(const std::string&)>& whole, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    char buffer[4096];
    // Bounded in rounds too: each one reads a byte at least, or was interrupted.
    for (int rounds = 0; rounds < 100000 && !whole(text); ++rounds) {
        // Worked out anew in each round, so interrupted polls and small reads cannot extend the
        // total wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 means that the other end has closed; what was read before still counts in the final
        // answer.
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return whole(text);
}

std::string MakeTempDir(const std::string& prefix) {
    std::string path = g_home + "/" + prefix + "-" + std::to_string(++g_counter);
    Poco::File(path).createDirectories();
    return path;
}

std::string SourceDir() {
    const char* dir = std::getenv("VELTRANO_SOURCE_DIR");
    return dir ? dir : VELTRANO_SOURCE_DIR_DEFAULT;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string RunAndCapture(const std::string& program, const std::vector<std::string>& args, int* exitCode) {
    Poco::Pipe out;
    Poco::ProcessHandle handle = Poco::Process::launch(program, args, nullptr, &out, nullptr);
    Poco::PipeInputStream stream(out);
    std::string text;
    // Reads to the end of the output before waiting: a child that fills the pipe blocks until
    // someone reads it, and waiting first would then never return. Its error output is not
    // captured.
    Poco::StreamCopier::copyToString(stream, text);
    const int rc = handle.wait();
    if (exitCode) {
        *exitCode = rc;
    }
    return text;
}

}  // namespace Test
}  // namespace Veltrano
