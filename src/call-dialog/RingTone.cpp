/*
 * Repeats a WAV file through the toolkit's own sound support or, failing that, through a forked
 * ring process that starts a command-line player for each round. The constructor loads the file,
 * Play picks the backend, and m_backend, m_ringPid and m_ringWatch record what is running. A ring
 * process that ends by itself is reaped by the GLib watch, which calls OnRingProcessEnded; one
 * that Stop kills is reaped by Stop. Only one of the two may reap it, so Stop removes the watch
 * first.
 */
#include "call-dialog/RingTone.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <glib.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sound.h>

#include "util/Log.h"

namespace Veltrano {

namespace {

// A player run that ends sooner than this with success did not play the file: the ring
// process stops instead of restarting it in a tight loop.
constexpr long kShortestRingMs = 200;

// The monotonic clock keeps a change of the system time from distorting a measured run. For 3 s
// and 250000000 ns the result is 3000 + 250 = 3250.
long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// The ring process, right after fork: only async-signal-safe calls from here on.
[[noreturn]] void RingLoop(pid_t program, const char* path, char* const argv[]) {
    // Ask for the signal first, compare the parent second. A parent that ends after this call
    // triggers the signal, and one that ended earlier shows as a changed getppid; the other order
    // would leave a gap between the two.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) {
        _exit(0);  // the program ended before the line above
    }
    const pid_t self = getpid();
    for (;;) {
        const long started = MonotonicMs();
        const pid_t player = fork();
        if (player < 0) {
            _exit(1);
        }
        if (player == 0) {
            // A forked child does not inherit this setting, so the player needs its own; it stays
            // in force across execv of an ordinary program.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != self) {
                _exit(0);
            }
            execv(path, argv);
            // Reached only when execv fails; the nonzero status makes the ring process give up.
            _exit(127);
        }
        int status = 0;
        while (waitpid(player, &status, 0) < 0 && errno == EINTR) {
        }
        // A file that plays for 3 s and ends with status 0 is started again. Status 1, death by a
        // signal, or success after only 50 ms ends the ring process, which the program's watch
        // then notices.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || MonotonicMs() - started < kShortestRingMs) {
            _exit(1);
        }
    }
}

}  // namespace

const std::vector<RingTone::Player>& RingTone::DefaultPlayers() {
    static const std::vector<Player> players = {
        {"paplay", {}},
        {"pw-play", {}},
        {"aplay", {"-q"}},
        {"gst-play-1.0", {"-q"}},
        {"play", {"-q"}},
    };
    return players;
}

RingTone::RingTone(const wxString& file, std::vector<Player> players) : m_file(file), m_players(std::move(players)) {
    if (wxFileName::FileExists(file)) {
        wxLogNull quiet;  // a file the toolkit cannot read is reported below
        m_sound = std::make_unique<wxSound>();
        m_loaded = m_sound->Create(file);
    }
    if (!m_loaded) {
        VLOG_WARNING("Ring tone %s is missing or not a WAV file; the call rings silently.", file);
    }
}

RingTone::~RingTone() {
    Stop();
}

bool RingTone::OssDeviceAvailable() {
    // O_NONBLOCK keeps a busy device from holding up the GUI thread. This is only a probe, so the
    // descriptor is closed again at once.
    const int fd = open("/dev/dsp", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// The first player found on PATH decides: if it fails once running, the later ones are not tried.
// m_sound may be null when m_loaded is false, so that test has to come first.
RingTone::Backend RingTone::Play() {
    if (m_backend != Backend::None || !m_loaded) {
        return m_backend;
    }
    if (OssDeviceAvailable() && m_sound->Play(wxSOUND_ASYNC | wxSOUND_LOOP)) {
        m_backend = Backend::Toolkit;
        return m_backend;
    }
    wxPathList path;
    path.AddEnvList(wxS("PATH"));
    const std::string file = wxFileName(m_file).GetAbsolutePath().utf8_string();
    for (const Player& player : m_players) {
        const wxString found = path.FindAbsoluteValidPath(wxString::FromUTF8(player.program));
        if (found.empty()) {
            continue;
        }
        // Everything the ring process needs is made before the fork.
        const std::string program = found.utf8_string();
        std::vector<std::string> words;
        words.push_back(program);
        words.insert(words.end(), player.args.begin(), player.args.end());
        words.push_back(file);
        // These pointers lead into the strings of words, which must not change or go away before
        // the fork. For aplay the array is its full path, "-q", the file and the closing null.
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        // Taken before the fork, so the child can tell whether its parent is still this process.
        const pid_t self = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            VLOG_WARNING("Cannot start the ring tone player: %s", wxSysErrorMsg(errno));
            return m_backend;
        }
        if (pid == 0) {
            // RingLoop does not return, so the code below runs in the program only.
            RingLoop(self, program.c_str(), argv.data());
        }
        m_ringPid = pid;
        m_ringWatch = g_child_watch_add(pid, reinterpret_cast<GChildWatchFunc>(&RingTone::OnRingProcessEnded), this);
        m_backend = Backend::Player;
        VLOG_INFO("Ring tone plays through %s.", found);
        return m_backend;
    }
    VLOG_WARNING("No sound player found for the ring tone; the call rings silently.");
    return m_backend;
}

void RingTone::OnRingProcessEnded(pid_t pid, int status, void* self) {
    auto* tone = static_cast<RingTone*>(self);
    g_spawn_close_pid(pid);
    // Clearing the id keeps Stop from removing a source that no longer exists. With the backend
    // back at None, Play may start the ringing anew.
    tone->m_ringWatch = 0;  // a watch ends with its child
    if (tone->m_ringPid == pid) {
        tone->m_ringPid = 0;
        tone->m_backend = Backend::None;
        VLOG_WARNING("The ring tone player stopped (status %d); the call rings silently.", status);
    }
}

void RingTone::Stop() {
    if (m_ringWatch) {
        // From here on the process is this object's to reap.
        g_source_remove(m_ringWatch);
        m_ringWatch = 0;
    }
    if (m_backend == Backend::Toolkit) {
        m_sound->Stop();
    } else if (m_backend == Backend::Player && m_ringPid > 0) {
        // The test for a positive id matters: kill with 0 would signal the program's whole process
        // group. SIGKILL cannot be caught, so the wait below does not depend on the ring process
        // cooperating.
        kill(m_ringPid, SIGKILL);  // the player follows its ring process
        while (waitpid(m_ringPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_ringPid = 0;
    }
    m_backend = Backend::None;
}

}  // namespace Veltrano
