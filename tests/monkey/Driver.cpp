// The monkey's driver: choosing, journaling, taking and checking the steps.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <wx/app.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "control/MeetingControlData.h"
#include "model/Meeting.h"
#include "monkey/Gui.h"
#include "monkey/Monkey.h"
#include "support/SioPeer.h"
#include "support/TestEnv.h"

namespace Veltrano {
namespace Monkey {

std::set<int> WhiteboardGroupsSeen();
void ForgetWhiteboardGroups(const std::set<int>& groups);

namespace {

// The bound of a step on the GUI thread, of a read there and of settling, that only a hung GUI
// thread exceeds: a big meeting screen takes seconds of processor time to build (a sanitizer
// build several times as long), and a machine loaded many times over gives the client that
// time over a longer while. Grown by the build's scale and the machine's load as it is taken.
int GuiBoundMs() {
    return Test::WaitBoundMs(30000);
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// splitmix64: the same numbers from the same seed on every machine.
uint64_t Mix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The process group and state of every process, by pid (for the whiteboard programs).
struct Proc {
    int pid = 0;
    int ppid = 0;
    int pgid = 0;
    int session = 0;
    char state = '?';
};

std::vector<Proc> Processes() {
    std::vector<Proc> list;
    DIR* dir = ::opendir("/proc");
    if (!dir) return list;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        Proc p;
        p.pid = std::atoi(name.c_str());
        rest >> p.state >> p.ppid >> p.pgid >> p.session;
        list.push_back(p);
    }
    ::closedir(dir);
    return list;
}

}  // namespace

Driver::Driver(const Plan& plan, World world, Fenwyr::Application& app, Watchdog& watchdog)
    : m_plan(plan), m_world(world), m_app(app), m_watchdog(watchdog), m_random(plan.seed) {}

uint64_t Driver::Next() {
    return Mix(m_random);
}

void Driver::Fail(const std::string& what) {
    if (m_failure.empty()) {
        m_failure = what;
        std::fprintf(stderr, "monkey: %s\n", what.c_str());
    }
}

void Driver::Journal(int index, const std::string& text) {
    const std::string line = "  " + std::to_string(index) + " " + text + "\n";
    if (m_plan.journalFd >= 0) {
        ssize_t ignored = ::write(m_plan.journalFd, line.data(), line.size());
        (void)ignored;
    }
    if (m_plan.verbose) {
        std::fprintf(stderr, "monkey: step%s", line.c_str());
    }
}

void Driver::OnGui(std::function<void()> work) {
    const int bound = GuiBoundMs();
    const Gui::Outcome outcome = Gui::Run(std::move(work), bound);
    if (outcome == Gui::Outcome::TimedOut) {
        Fail("the GUI thread did not take the step within " + std::to_string(bound) + " ms");
    }
}

bool Driver::WaitGui(std::function<bool()> done, int timeoutMs) {
    const long long end = NowMs() + timeoutMs;
    while (!m_stopped) {
        if (Gui::Get<bool>(done, false, GuiBoundMs())) return true;
        if (NowMs() >= end) return false;
        Pause(20);
    }
    return false;
}

void Driver::SettleStep() {
    Settle(GuiBoundMs());
}

void Driver::WaitPageGuard() {
    // The meeting panel ignores a page button pressed within a second of the last.
    while (NowMs() - m_lastPagePress < 1100 && !m_stopped) Pause(20);
}

void Driver::PagePressed() {
    m_lastPagePress = NowMs();
}

void Driver::Push(const std::string& action, const std::string& dataJson, const std::string& from) {
    if (!m_sendersKnown) m_statusWhenHeard = Fenwyr::ReadMeetingStatus();
    if (!m_world.push->PushRemoteCommand(Fenwyr::MeetingControl::PUSH_TOPIC, action, dataJson, from,
                                         Test::WaitBoundMs(10000))) {
        Fail("push: the client did not acknowledge \"" + action + "\"");
    }
    m_sendersKnown = true;
}

State Driver::Read() {
    Gui::Outcome outcome = Gui::Outcome::Returned;
    const int bound = GuiBoundMs();
    State s = Gui::Get<State>([this] { return ReadState(m_app); }, State(), bound, &outcome);
    if (outcome == Gui::Outcome::TimedOut) Fail("the GUI thread did not answer within " + std::to_string(bound) + " ms");
    s.questionsStayOpen = !m_plan.skipped.count("user.leave-question-open") && !m_plan.skipped.count("user");
    return s;
}

void Driver::Settle(int boundMs) {
    // Until nothing moves any more: the engine has nothing due and no call waits out a delay,
    // no drawing has a live frame still to draw (its first-frame callback to come), the GUI
    // thread has no queued work, and neither made an engine call in the last rounds (about
    // 75 ms).
    const long long end = NowMs() + boundMs;
    int quiet = 0;
    while (quiet < 3 && !m_stopped && m_failure.empty()) {
        if (NowMs() > end) {
            Fail("the client did not settle within " + std::to_string(boundMs) + " ms");
            return;
        }
        VexME::Sim::waitIdle(2000);
        const size_t calls = VexME::Sim::calls().size();
        VexME::Sim::clearCalls();
        Gui::Outcome outcome = Gui::Outcome::Returned;
        const int readBound = GuiBoundMs();
        const bool pending = Gui::Get<bool>([] { return wxTheApp && wxTheApp->HasPendingEvents(); }, true, readBound,
                                            &outcome);
        if (outcome == Gui::Outcome::TimedOut) {
            Fail("the GUI thread did not answer within " + std::to_string(readBound) + " ms");
            return;
        }
        // A call waiting out a scripted delay holds up the engine calls queued behind it.
        const bool delayed = VexME::Sim::delayedCallUnderWay();
        // A live video not yet drawn has not told the client of its first frame either.
        const std::vector<VexME::Sim::Drawing> drawings = VexME::Sim::drawings();
        const bool drawing = std::any_of(drawings.begin(), drawings.end(),
                                         [](const VexME::Sim::Drawing& d) { return d.liveDue; });
        quiet = calls == 0 && !pending && !delayed && !drawing ? quiet + 1 : 0;
        Pause(25);
    }
}

void Driver::Check(const std::string& step) {
    if (!m_failure.empty() || m_stopped) return;
    const State s = Read();
    if (!m_failure.empty()) return;
    Gui::Outcome outcome = Gui::Outcome::Returned;
    const std::vector<std::string> broken = Gui::Get<std::vector<std::string>>(
        [this, s] { return CheckClient(m_app, s); }, {}, GuiBoundMs(), &outcome);
    for (const std::string& line : broken) Fail("after \"" + step + "\": " + line);
    if (!m_failure.empty()) return;

    // The engine saw no misuse.
    const std::vector<std::string> anomalies = VexME::Sim::anomalies();
    for (size_t i = m_anomalies; i < anomalies.size(); ++i) {
        Fail("after \"" + step + "\": the engine saw: " + anomalies[i]);
    }
    m_anomalies = anomalies.size();

    // The remote controllers heard from have the status the configuration file holds: the last
    // report sent (at each change of the meeting state, and the answer to a register) says it.
    // A join under way was reported as it began, with the state before it.
    const long expected = Fenwyr::ReadMeetingStatus();
    if (m_sendersKnown && s.pushReady && expected != Fenwyr::MEETING_STATUS_JOINING) {
        long reported = -1;
        const long long end = NowMs() + Test::WaitBoundMs(5000);
        Poco::JSON::Parser parser;
        while (!m_stopped) {
            for (const auto& r : m_world.push->Records("event")) {
                if (r->optValue<std::string>("name", "") != Fenwyr::MeetingControl::MQ_TOPIC) continue;
                try {
                    auto answer = parser.parse(r->getArray("args")->getObject(0)->getObject("body")->getValue<std::string>(
                                                   "data"))
                                      .extract<Poco::JSON::Object::Ptr>();
                    reported = answer->getObject("data")->getValue<int>("status");
                } catch (const Poco::Exception&) {
                }
            }
            // Nothing reported and no change of state since a controller was first heard from:
            // there is nothing to report.
            if (reported == expected || (reported == -1 && expected == m_statusWhenHeard) || NowMs() > end)
                break;
            Pause(20);
        }
        if (reported == -1 && expected != m_statusWhenHeard) {
            Fail("after \"" + step + "\": the client's status went from " +
                 std::to_string(m_statusWhenHeard) + " to " + std::to_string(expected) +
                 " and nothing was reported to the remote controllers");
        } else if (reported != expected && reported != -1) {
            Fail("after \"" + step + "\": the last status reported to the remote controllers is " +
                 std::to_string(reported) + ", the client's is " + std::to_string(expected));
        }
    }

    // No whiteboard program outlives its meeting (its helper included), and each is reaped. A
    // process counts when it is in one of their groups and in this run's session, where the
    // client's children and their orphans stay. A group with nothing left is forgotten at once:
    // its number is handed out again (the machine's process numbers wrap within minutes under
    // load), maybe to a group of another run or program.
    const pid_t session = ::getsid(0);
    if (std::set<int> gone = WhiteboardGroupsSeen(); !gone.empty()) {
        for (const Proc& p : Processes()) {
            if (p.session == session) gone.erase(p.pgid);
        }
        ForgetWhiteboardGroups(gone);
    }
    if (!s.inMeeting && s.request == Fenwyr::MEETING_STATUS_IDLE) {
        const std::set<int> groups = WhiteboardGroupsSeen();
        if (!groups.empty()) {
            // Killed as the meeting ends; a loaded machine takes longer to end and reap them.
            const long long end = NowMs() + Test::WaitBoundMs(3000);
            std::string left;
            do {
                left.clear();
                for (const Proc& p : Processes()) {
                    if (!groups.count(p.pgid) || p.session != session || p.pid == ::getpid()) continue;
                    if (p.state != 'Z' || p.ppid == ::getpid()) {
                        left = "process " + std::to_string(p.pid) + " (state " + p.state + ")";
                    }
                }
                if (left.empty()) break;
                Pause(20);
            } while (NowMs() < end && !m_stopped);
            if (!left.empty()) Fail("after \"" + step + "\": a whiteboard program is left: " + left);
        }
    }
    if (m_watchdog.Faulted()) {
        const Watchdog::Stall stall = m_watchdog.Fault();
        Fail(stall.Text() + " during step \"" + stall.step + "\"");
    }
}

void Driver::Run() {
    // The first login, the user agreement that follows it and the push channel: the ground
    // every run starts from, whatever the timing of the start-up.
    const bool ready = WaitGui(
        [this] {
            const State s = ReadState(m_app);
            return s.loggedIn && s.pushReady && s.box == Box::Agreement;
        },
        Test::WaitBoundMs(60000));
    if (!ready && !m_stopped) Fail("the client did not log in, open the push channel and ask for the agreement");
    Settle(GuiBoundMs());
    m_watchdog.Arm();

    std::vector<const StepKind*> kinds;
    for (const StepKind& kind : StepKinds()) {
        if (!m_plan.skipped.count(kind.name) && !m_plan.skipped.count(kind.group)) kinds.push_back(&kind);
    }
    while (m_taken < m_plan.steps && !m_stopped && m_failure.empty()) {
        const State s = Read();
        if (!m_failure.empty()) break;
        std::vector<const StepKind*> open;
        int total = 0;
        for (const StepKind* kind : kinds) {
            if (kind->when(s)) {
                open.push_back(kind);
                total += kind->weight;
            }
        }
        if (open.empty()) {
            Fail("no step can be taken (modal box: " + std::string(BoxName(s.box)) + ")");
            break;
        }
        int roll = static_cast<int>(Pick(static_cast<size_t>(total)));
        const StepKind* chosen = open.back();
        for (const StepKind* kind : open) {
            if (roll < kind->weight) {
                chosen = kind;
                break;
            }
            roll -= kind->weight;
        }
        Action action = chosen->choose(*this, s);
        const std::string text = std::string(chosen->name) + (action.text.empty() ? "" : ": " + action.text);
        ++m_taken;
        Journal(m_taken, text);
        m_watchdog.SetStep(std::to_string(m_taken) + " " + text);
        const long long started = NowMs();
        if (action.run) action.run();
        const long long acted = NowMs();
        Settle(GuiBoundMs());
        const long long settled = NowMs();
        Check(std::to_string(m_taken) + " " + text);
        if (m_plan.verbose) {
            std::fprintf(stderr, "monkey: step %d took %lld ms (acting %lld, settling %lld, checking %lld)\n", m_taken,
                         NowMs() - started, acted - started, settled - acted, NowMs() - settled);
        }
    }
    m_watchdog.SetStep("the stop");
    if (!m_stopped) {
        // The end: a stop as a service manager sends it (the parent process sends SIGTERM).
        m_askedForStop = true;
        const std::string line = "stop\n";
        ssize_t ignored = ::write(m_plan.parentFd, line.data(), line.size());
        (void)ignored;
    }
}

}  // namespace Monkey
}  // namespace Veltrano
