#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

// A sound player stand-in first on PATH under the name of the first player RingTone tries
// ("paplay"): it records its process id and file argument, one line each start, and then
// plays for ever (blocks) or, with `fails`, exits with status 1 at once.
class FakePlayer {
public:
    explicit FakePlayer(bool fails = false) : m_dir(MakeTempDir("player")), m_log(m_dir + "/starts") {
        const std::string script = m_dir + "/paplay";
        WriteFile(script, "#!/bin/sh\necho \"$$ $1\" >> '" + m_log + "'\n" +
                              (fails ? std::string("exit 1\n") : std::string("exec tail -f /dev/null\n")));
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_env.Set("PATH", m_dir + ":" + (path ? path : "/usr/bin:/bin"));
    }
    const std::string& Dir() const { return m_dir; }
    // The process ids of the starts so far.
    std::vector<pid_t> Starts() const {
        std::vector<pid_t> pids;
        std::istringstream lines(ReadFile(m_log));
        std::string line;
        while (std::getline(lines, line)) {
            pids.push_back(static_cast<pid_t>(std::atol(line.c_str())));
        }
        return pids;
    }
    // The file argument of the first start.
    std::string File() const {
        const std::string text = ReadFile(m_log);
        const size_t space = text.find(' ');
        const size_t end = text.find('\n');
        return space == std::string::npos ? "" : text.substr(space + 1, end - space - 1);
    }
    // Waits (bounded) until `count` starts are recorded.
    bool WaitForStarts(size_t count, int timeoutMs = 5000) const {
        return PumpUntil([&] { return Starts().size() >= count; }, timeoutMs);
    }

private:
    std::string m_dir;
    std::string m_log;
    ScopedEnv m_env;
};

// True once the process has ended (gone, or a zombie waiting for its reaper).
inline bool ProcessEnded(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}
// Waits (bounded) until the process has ended.
inline bool WaitProcessEnded(pid_t pid, int timeoutMs = 5000) {
    return PumpUntil([&] { return ProcessEnded(pid); }, timeoutMs);
}

}  // namespace Test
}  // namespace Veltrano
