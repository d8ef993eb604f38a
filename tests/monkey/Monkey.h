#pragma once

// The meeting monkey: from a seed, a random sequence of steps driven into the real client in
// this process (its start-up, windows and meeting wiring) the way the engine, the service, the
// application's own commands and a user drive it, with checks of what must hold after every
// step. One run is one seed: the client starts, takes the steps, and is stopped at the end.
//
// Threads: the monkey's driver runs on a thread of its own. It chooses a step from the seed and
// the state it read (on the GUI thread, after everything due has settled), notes it in the
// journal, carries it out (engine and push steps from its own thread, windows on the GUI
// thread), waits until the client has settled again and runs the checks. Waits are bounded
// waits on conditions.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Veltrano {
namespace Test {
class SioPeer;
}
namespace Fenwyr {
class Application;
}

namespace Monkey {

class Watchdog;

// What a run is asked to do.
struct Plan {
    uint64_t seed = 1;
    int steps = 100;
    std::set<std::string> skipped;  // step kinds (or groups: "engine", "app", "push", "user") left out
    bool verbose = false;           // every step on standard error as it is taken
    int journalFd = -1;             // where each step is written before it is taken
    int parentFd = -1;              // "stop" asks the parent for the SIGTERM; "ended" follows the main loop
    std::string wantedSteps;        // prefix check of a replay: none
};

// The modal box up, by what it asks.
enum class Box {
    None,
    Agreement,      // the user agreement at login
    JoinFailed,     // the launch screen's failure notice
    LeaveOrEnd,     // a host's hang-up
    Rejoin,         // after a lost connection
    HomeQuestion,   // the toolbox home page's share question
    MuteAll,        // the footer's mute-all question
    Other,
};
const char* BoxName(Box box);

// The client as the monkey's choices read it, on the GUI thread after settling.
struct State {
    bool frame = false;
    bool loggedIn = false;   // the navigator's buttons are shown
    bool pushReady = false;  // the push channel is connected
    int request = 0;         // the flow's request state: 0 idle, 1 joining, 2 in a meeting
    bool inMeeting = false;
    bool panel = false;
    Box box = Box::None;
    int boxes = 0;  // modal boxes open (nested)
    bool rejoining = false;
    bool minimised = false;  // the floating restore button stands in for the window
    // Launch screen.
    bool navigatorLocked = false;
    bool settingPopup = false;
    // Meeting screen.
    bool toolbox = false;
    int page = 0;  // the toolbox page (ToolboxState)
    bool controlPopup = false;
    bool transferButton = false;
    int members = 0;
    bool host = false;  // this device has host rights
    int media = 0;      // the panel's media state
    bool gallery = false;
    bool focusing = false;
    int pages = 1;
    int curPage = 1;
    std::string self;
    std::vector<std::string> peers;  // the meeting's other members, in order
    std::string sharer;              // who shares (a received share), "" for none
    // Set by the driver: the user may leave a question open while the meeting goes on.
    bool questionsStayOpen = false;
};

// One step chosen: its text for the journal and what carries it out.
struct Action {
    std::string text;
    std::function<void()> run;
};

class Driver;

// A kind of step: its group, how often it is taken, when it can be taken and how it is
// chosen (the choice uses the driver's random numbers only).
struct StepKind {
    const char* name;
    const char* group;  // "engine", "app", "push", "user"
    int weight;
    std::function<bool(const State&)> when;
    std::function<Action(Driver&, const State&)> choose;
};
const std::vector<StepKind>& StepKinds();

// The environment of the client in this process (made before the toolkit starts).
struct World {
    Test::SioPeer* push = nullptr;  // the push channel's server behind the service stand-in
};

class Driver {
public:
    Driver(const Plan& plan, World world, Fenwyr::Application& app, Watchdog& watchdog);

    // The thread's body: every step, then the stop. Returns when done or stopped.
    void Run();
    // From the GUI thread at the end: the driver stops between steps.
    void Stop() { m_stopped = true; }
    // The run's verdict: empty when every check held.
    const std::string& Failure() const { return m_failure; }
    int StepsTaken() const { return m_taken; }
    bool AskedForStop() const { return m_askedForStop; }

    // ---- for the steps -----------------------------------------------------------------
    uint64_t Next();
    // 0 <= value < n (n > 0).
    size_t Pick(size_t n) { return static_cast<size_t>(Next() % n); }
    bool Chance(int percent) { return Pick(100) < static_cast<size_t>(percent); }
    Fenwyr::Application& App() { return m_app; }
    World& Env() { return m_world; }
    // Work on the GUI thread; a modal box opened by it is left open (the step goes on).
    void OnGui(std::function<void()> work);
    // Sends one pushed command (its acknowledgement awaited) as a remote controller `from`.
    void Push(const std::string& action, const std::string& dataJson, const std::string& from);
    // Waits (bounded) until `done` holds on the GUI thread.
    bool WaitGui(std::function<bool()> done, int timeoutMs);
    // Waits (bounded, a failure past the bound) until the client has done all that follows
    // from what the step did so far: for a step whose set-up must stay until then.
    void SettleStep();
    // The page buttons ignore a press within a second of the last one: a step that presses
    // one waits until that second is over.
    void WaitPageGuard();
    void PagePressed();
    // Remote controllers heard from (for the status reports).
    bool SendersKnown() const { return m_sendersKnown; }
    // Scripted engine delays that a step made (they must not outlive the meeting).
    int& SlowCalls() { return m_slowCalls; }

    // A broken rule, seen by a step itself.
    void Fail(const std::string& what);

private:
    State Read();
    void Settle(int boundMs);
    void Check(const std::string& step);
    void Journal(int index, const std::string& text);

    Plan m_plan;
    World m_world;
    Fenwyr::Application& m_app;
    Watchdog& m_watchdog;
    uint64_t m_random;
    bool m_stopped = false;
    bool m_askedForStop = false;
    std::string m_failure;
    int m_taken = 0;
    long long m_lastPagePress = 0;
    bool m_sendersKnown = false;
    long m_statusWhenHeard = -1;  // the client's status as a controller was first heard from
    int m_slowCalls = 0;
    size_t m_anomalies = 0;
    bool m_wasInMeeting = false;
};

// Checks on the GUI thread: each broken rule as one line.
std::vector<std::string> CheckClient(Fenwyr::Application& app, const State& state);
// The client's state for the choices; on the GUI thread.
State ReadState(Fenwyr::Application& app);

}  // namespace Monkey
}  // namespace Veltrano
