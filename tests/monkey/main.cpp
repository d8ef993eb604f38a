// meeting_monkey: the meeting monkey's program (see Monkey.h).
//
//   meeting_monkey [--seed S | --seeds A-B] [--steps N] [--skip KIND,...] [--displays N] [--verbose]
//                  [--list]
//
// Each seed runs in a child process of its own: a fresh temporary home, the service stand-in
// with the push channel's server behind it, and the client started as the program starts it,
// driven through N steps and stopped with SIGTERM. This process watches each child: a broken
// check, a crash, a sanitizer's report, a hang or a stop that is not a clean exit 0 fails the
// seed, and the seed's steps are printed with the command that replays them. How long each stop
// took is printed; it is not judged here, where other tests share the machine (scripts/bench
// times the stop against its second). With --displays N the display server has N displays when
// each seed's client starts (on a server whose displays can change); the steps may change it.
// The exit status is 0 when every seed passed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "monkey/Gui.h"
#include "monkey/Monkey.h"
#include "services/ServiceStandIn.h"
#include "services/TestCertificates.h"
#include "support/DisplayLayout.h"
#include "support/SioPeer.h"
#include "support/TestEnv.h"
#include "util/Deployment.h"
#include "util/MemoryTrim.h"
#include "util/ProcessEnd.h"

using namespace Veltrano;
using namespace Veltrano::Monkey;

namespace {

// ---- the client in this process -------------------------------------------------------

// The run's verdict, written as the client ends: empty when every check held.
std::string g_verdict = "the client did not start";

// The client's application object with the monkey's driver beside it.
class MonkeyApp : public Fenwyr::Application {
public:
    MonkeyApp(const Plan& plan, World world) : m_plan(plan), m_world(world) {}

    bool OnInit() override {
        if (!Application::OnInit()) {
            return false;
        }
        Gui::Start();
        // Waits on another thread or process fail at 200 ms. Busy work (building the meeting
        // screen takes a second of processor time on a quiet machine and several times that on a
        // shared CI machine) fails only as a runaway, at twenty seconds of processor time (a
        // sanitizer build's more); the longest is reported.
        m_watchdog = std::make_unique<Watchdog>(200, 20000 * VELTRANO_TEST_TIME_SCALE);
        m_watchdog->Start();
        m_driver = std::make_unique<Driver>(m_plan, m_world, *this, *m_watchdog);
        m_thread = std::thread([this] { m_driver->Run(); });
        return true;
    }

    int OnExit() override {
        // Nothing of the monkey reaches the GUI thread any more; the watchdog goes first (the
        // driver, ending its step, is waited for here).
        Gui::Stop();
        if (m_driver) m_driver->Stop();
        if (m_watchdog) {
            m_watchdog->Stop();
            const Watchdog::Stall longest = m_watchdog->Longest();
            if (longest.lengthMs > 200) {
                std::fprintf(stderr, "monkey: the longest stall: %s during step \"%s\"\n", longest.Text().c_str(),
                             longest.step.c_str());
            }
        }
        if (m_thread.joinable()) m_thread.join();
        g_verdict = Verdict();
        return Application::OnExit();
    }

    // A crash: where it happened, then the client's own report.
    void OnFatalException() override {
        PrintThisStack("monkey: a fatal signal; the crashing thread's stack:\n");
        Application::OnFatalException();
    }

    std::string Verdict() const {
        std::string verdict = m_driver ? m_driver->Failure() : "the client did not start";
        if (verdict.empty() && m_watchdog && m_watchdog->Faulted()) {
            const Watchdog::Stall stall = m_watchdog->Fault();
            verdict = stall.Text() + " during step \"" + stall.step + "\"";
        }
        if (verdict.empty() && m_driver && !m_driver->AskedForStop()) {
            verdict = "the client ended by itself after step " + std::to_string(m_driver->StepsTaken());
        }
        return verdict;
    }

private:
    Plan m_plan;
    World m_world;
    std::unique_ptr<Watchdog> m_watchdog;
    std::unique_ptr<Driver> m_driver;
    std::thread m_thread;
};


void OnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    std::ostringstream text;
    text << "wx assertion in " << func.utf8_string() << " (" << file.utf8_string() << ":" << line
         << "): " << cond.utf8_string() << " " << msg.utf8_string();
    std::fprintf(stderr, "monkey: %s\n", text.str().c_str());
}

void Tell(int fd, const std::string& line) {
    if (fd < 0) return;
    const std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
}

std::string ProgramDir() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/'));
}

// One seed in this (child) process; its exit status.
int RunSeed(const Plan& plan) {
    Test::SetUpTestHome();
    std::unique_ptr<Test::ServiceStandIn> service;
    std::unique_ptr<Test::SioPeer> push;
    try {
        // The service's servers on ports of the OS, the push channel's server behind them, and
        // the deployment settings in force naming them. The client trusts the stand-ins'
        // authority the standard way of OpenSSL.
        // The shipped settings, read before the toolkit (which finds them later) starts.
        const std::string shipped = ProgramDir() + "/deployment.json";
        if (!Deployment::Load(shipped)) throw std::runtime_error("cannot read " + shipped);
        const auto& certificates = Test::TestCertificates::Get();
        ::setenv("SSL_CERT_FILE", certificates.caFile.c_str(), 1);
        Test::ServiceStandIn::Options options;
        options.certFile = certificates.trusted.certFile;
        options.keyFile = certificates.trusted.keyFile;
        options.issued = Test::FreshTokens();
        options.anyPort = true;
        service = std::make_unique<Test::ServiceStandIn>(options);
        // The push channel's server lives as long as the run (its default life is two minutes).
        push = std::make_unique<Test::SioPeer>(std::vector<std::string>{"--lifetime-ms", "86400000"});
        service->SetPushPort(push->Port());
        const std::string settings = Test::MakeTempDir("deployment") + "/deployment.json";
        std::string error;
        if (!Test::ServiceStandIn::WriteDeploymentWithPorts(shipped, settings, service->Ports(),
                                                            error) ||
            !Deployment::Load(settings)) {
            throw std::runtime_error("cannot use the stand-ins' settings: " + error);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "monkey: cannot set up the stand-ins: %s\n", e.what());
        return 2;
    }
    InstallStackOnDemand();
    // The engine's simulated meeting: quick completions, no periodic talk.
    VexME::Sim::reset();
    VexME::Sim::setDefaultDelay(5);

    // As the program's main does.
    TakeLargeBlocksFromTheHeap();
    wxSetAssertHandler(OnAssert);
    wxLog::SetLogLevel(wxLOG_Info);
    Fenwyr::Application::LeaveOpenGlToOthers();
    Fenwyr::Application::StartWithoutAMissingSessionBus();
    World world;
    world.push = push.get();
    auto* app = new MonkeyApp(plan, world);
    wxApp::SetInstance(app);
    // Named as the program is: its user data folder, instance lock and logs are the client's.
    int argc = 1;
    char name[] = "meeting-client";
    char* argv[] = {name, nullptr};
    const int status = wxEntry(argc, argv);
    Tell(plan.parentFd, "ended " + std::to_string(status));
    push.reset();
    service.reset();
    Test::TearDownTestHome();
    int code = status == 0 ? 0 : 3;
    if (!g_verdict.empty()) {
        std::fprintf(stderr, "monkey: seed %llu: %s\n", static_cast<unsigned long long>(plan.seed),
                     g_verdict.c_str());
        code = 1;
    }
    // As the program's main ends: an engine call or a worker that did not end in time (a slow
    // engine call under way at the stop) keeps its threads, which must not meet the
    // process-wide state (the toolkit's per-thread keys among it) torn down under them.
    if (Fenwyr::Application::WorkersLeft()) EndProcessNow(code);
    return code;
}

// ---- the watching parent ----------------------------------------------------------------

struct Options {
    uint64_t first = 1;
    uint64_t last = 1;
    int displays = 0;  // displays plugged in before each seed starts; 0: as the server has them
    Plan plan;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "meeting_monkey: %s\n"
                 "usage: meeting_monkey [--seed S | --seeds A-B] [--steps N] [--skip KIND,...] [--displays N] [--verbose]\n"
                 "                     [--list]\n",
                 problem.c_str());
    std::exit(2);
}

uint64_t Number(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0') Usage("not a number: " + text);
    return value;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--seed") {
            o.first = o.last = Number(value());
        } else if (arg == "--seeds") {
            const std::string range = value();
            const size_t dash = range.find('-');
            if (dash == std::string::npos) Usage("--seeds takes A-B");
            o.first = Number(range.substr(0, dash));
            o.last = Number(range.substr(dash + 1));
            if (o.last < o.first) Usage("--seeds: B is below A");
        } else if (arg == "--steps") {
            o.plan.steps = static_cast<int>(Number(value()));
        } else if (arg == "--skip") {
            std::stringstream list(value());
            std::string kind;
            while (std::getline(list, kind, ',')) {
                if (!kind.empty()) o.plan.skipped.insert(kind);
            }
        } else if (arg == "--displays") {
            o.displays = static_cast<int>(Number(value()));
            if (o.displays < 1 || o.displays > 2) Usage("--displays takes 1 or 2");
        } else if (arg == "--verbose") {
            o.plan.verbose = true;
        } else if (arg == "--list") {
            for (const StepKind& kind : StepKinds()) {
                std::printf("%-8s %s\n", kind.group, kind.name);
            }
            std::exit(0);
        } else {
            Usage("unknown option " + arg);
        }
    }
    for (const std::string& skipped : o.plan.skipped) {
        bool known = false;
        for (const StepKind& kind : StepKinds()) {
            known = known || skipped == kind.name || skipped == kind.group;
        }
        if (!known) Usage("no step kind or group \"" + skipped + "\" (see --list)");
    }
    return o;
}

std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

std::string Describe(int raw) {
    if (WIFEXITED(raw)) return "exit status " + std::to_string(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) return "signal " + std::to_string(WTERMSIG(raw)) + " (" + strsignal(WTERMSIG(raw)) + ")";
    return "status " + std::to_string(raw);
}

// The build a replay must run in: a seed that failed under a sanitizer may pass without it.
const char* ReplayBuild() {
#if defined(__SANITIZE_ADDRESS__)
    return " --asan";
#else
    return "";
#endif
}

// The --skip and --displays options of a replay (both change what the seed does).
std::string ReplayOptions(const Options& options) {
    std::string list;
    for (const std::string& kind : options.plan.skipped) list += (list.empty() ? "" : ",") + kind;
    std::string text = list.empty() ? "" : " --skip " + list;
    if (options.displays > 0) text += " --displays " + std::to_string(options.displays);
    return text;
}

// Runs one seed in a child and judges its end; true when it passed.
bool Watch(const Options& options, uint64_t seed) {
    char journalPath[] = "/tmp/meeting-monkey-journal-XXXXXX";
    const int journal = ::mkstemp(journalPath);
    int pipeFds[2];
    if (journal < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::perror("meeting_monkey");
        return false;
    }
    if (options.displays > 0 && !Test::PlugDisplays(options.displays)) {
        std::fprintf(stderr, "meeting_monkey: seed %llu: the display server did not take %d display(s)\n",
                     static_cast<unsigned long long>(seed), options.displays);
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("meeting_monkey: fork");
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        Plan plan = options.plan;
        plan.seed = seed;
        plan.journalFd = journal;
        plan.parentFd = pipeFds[1];
        std::exit(RunSeed(plan));
    }
    ::close(pipeFds[1]);
    const long long scale = VELTRANO_TEST_TIME_SCALE;
    // Start-up, every step at its slowest and the stop: a child past this is stuck.
    const long long deadline = NowMs() + (120000 + 20000LL * options.plan.steps) * scale;
    // A stop that has not ended the client by then hangs: the main thread is aborted (its stack
    // printed) and then killed. The bound is taken as the stop is sent: a GUI thread in the
    // middle of a long step takes the stop after it, later on a machine loaded many times over.
    long long stopHang = 0;
    long long stopSent = 0;
    long long stopTook = -1;
    int raw = 0;
    bool ended = false;
    bool timedOut = false;
    long long abortedAt = 0;
    std::string lines;
    while (!ended) {
        pollfd pfd{pipeFds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 50) > 0) {
            char buffer[256];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) lines.append(buffer, static_cast<size_t>(n));
            size_t eol;
            while ((eol = lines.find('\n')) != std::string::npos) {
                const std::string line = lines.substr(0, eol);
                lines.erase(0, eol + 1);
                if (line == "stop" && !stopSent) {
                    stopSent = NowMs();
                    stopHang = Test::WaitBoundMs(15000);
                    ::kill(child, SIGTERM);
                } else if (line.rfind("ended", 0) == 0 && stopSent && stopTook < 0) {
                    stopTook = NowMs() - stopSent;
                }
            }
        }
        if (::waitpid(child, &raw, WNOHANG) == child) {
            ended = true;
        } else if (!timedOut && (NowMs() > deadline || (stopSent && NowMs() - stopSent > stopHang))) {
            timedOut = true;
            abortedAt = NowMs();
            std::fprintf(stderr, "meeting_monkey: seed %llu: %s: aborting its main thread\n",
                         static_cast<unsigned long long>(seed),
                         stopSent ? "the stop did not end the client" : "the run did not end in time");
            // Where it hangs, then the end.
            ::syscall(SYS_tgkill, child, child, StackOnDemandSignal());
            for (int i = 0; i < 100 && !ended; ++i) {
                ended = ::waitpid(child, &raw, WNOHANG) == child;
                if (!ended) ::usleep(20000);
            }
            if (!ended) ::syscall(SYS_tgkill, child, child, SIGABRT);
        } else if (timedOut && NowMs() > abortedAt + 30000) {
            ::kill(child, SIGKILL);
        }
    }
    ::close(pipeFds[0]);
    ::close(journal);
    std::string problem;
    if (timedOut) {
        problem = stopSent && stopTook < 0 ? "hang: the stop (SIGTERM) did not end the client within " +
                                                 std::to_string(stopHang / 1000) + " s"
                                           : "hang: the run did not end in time";
    } else if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        problem = Describe(raw);
    } else if (!stopSent) {
        problem = "ended without being stopped";
    } else if (stopTook < 0) {
        problem = "the main loop did not report its end after the stop";
    }
    const std::string steps = ReadAll(journalPath);
    ::unlink(journalPath);
    if (problem.empty()) {
        size_t count = 0;
        for (char c : steps) count += c == '\n';
        std::fprintf(stderr, "meeting_monkey: seed %llu passed (%zu steps, stopped in %lld ms)\n",
                     static_cast<unsigned long long>(seed), count, stopTook);
        return true;
    }
    size_t count = 0;
    for (char c : steps) count += c == '\n';
    std::fprintf(stderr,
                 "meeting_monkey: seed %llu FAILED: %s\n"
                 "---- steps of seed %llu ----\n%s"
                 "---- replay: scripts/monkey%s --seed %llu --steps %zu%s ----\n",
                 static_cast<unsigned long long>(seed), problem.c_str(), static_cast<unsigned long long>(seed),
                 steps.c_str(), ReplayBuild(), static_cast<unsigned long long>(seed), count,
                 ReplayOptions(options).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        std::fprintf(stderr, "meeting_monkey: needs an X display (run it under xvfb-run, or use scripts/monkey)\n");
        return 2;
    }
    int failed = 0;
    for (uint64_t seed = options.first; seed <= options.last; ++seed) {
        failed += Watch(options, seed) ? 0 : 1;
        if (seed == UINT64_MAX) break;
    }
    if (options.last > options.first) {
        std::fprintf(stderr, "meeting_monkey: %d of %llu seeds failed\n", failed,
                     static_cast<unsigned long long>(options.last - options.first + 1));
    }
    return failed == 0 ? 0 : 1;
}
