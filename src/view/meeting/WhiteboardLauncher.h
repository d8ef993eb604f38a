#pragma once

// The external whiteboard program: its link, its start and its restart rule.
//
// The program ("kw/VexWhiteboard" below the working directory, which is the
// executable's folder) takes one argument, the link
//   kw1602://<web domain>/init?room_id=..&srv_addr=..&user_name=..&rsc_host=..
//     &token=..&user_id=..&endpointid=..&owner=..
// Every value is percent-encoded, so a blank, a quote or an "&" in a host name stays
// inside its own value, and the link is passed as one element of the argument vector
// (no shell, no splitting). The command line is never logged: it carries the token.

#include <cstdint>
#include <functional>
#include <string>

#include <wx/longlong.h>
#include <wx/process.h>
#include <wx/timer.h>

class wxWindow;

namespace Veltrano {
namespace Fenwyr {

// The program, relative to the working directory.
extern const char* const WHITEBOARD_PROGRAM;

struct WhiteboardLinkValues {
    std::string webDomain;         // the service's public web domain
    std::string inviteCode;        // room_id
    std::string dataServer;        // srv_addr
    std::string userName;          // user_name (UTF-8)
    std::string confServiceUrl;    // rsc_host: the conferencing host followed by "/confservice"
    std::string accessToken;       // token
    std::string deviceEndpointId;  // user_id: the login's user id
    std::string memberUid;         // endpointid: the local member's id in the conference
    long owner = 0;                // the main frame's native window
};

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX.
std::string PercentEncode(const std::string& value);
// The link with every value encoded.
std::string BuildWhiteboardLink(const WhiteboardLinkValues& values);
// The link as it may appear in a log: the token value masked.
std::string MaskWhiteboardLink(const std::string& link);

// The web domain of the deployment: the host (and port) of its "webHost".
std::string WhiteboardWebDomain();
// The native (X11) window of a top-level window, 0 without one.
long NativeOwnerOf(wxWindow* window);

// Starts the program with `link` as its only argument, as the leader of a process
// group of its own (so a kill reaches its children too); its standard streams are
// the client's. Returns the process object, or null when the program cannot be run
// (then `process` is deleted). Bind the end of `process` before: a program that ends
// at once is reported inside this call.
wxProcess* StartWhiteboardProgram(const std::string& program, const std::string& link, wxProcess* process);

// When an ended program is started again. A run shorter than the quick-run time is a
// quick exit; each quick exit doubles the delay (from the base delay, at least 1 s in
// the product), and after the fifth in a row the program is not restarted until the
// rule is reset (the whiteboard view entered again). A longer run restarts after the
// base delay. GUI thread only.
class WhiteboardRestartPolicy {
public:
    static constexpr int MAX_QUICK_EXITS = 5;
    static constexpr long BASE_DELAY_MS = 1000;
    static constexpr long QUICK_RUN_MS = 10000;

    // The program started at `nowMs`.
    void OnStarted(wxLongLong nowMs) { m_startedAt = nowMs; }
    // The program ended at `nowMs`: the delay before its restart, or -1 for none.
    long OnExited(wxLongLong nowMs);
    // The whiteboard view was entered again: quick exits are forgotten.
    void Reset() { m_quickExits = 0; }
    bool GaveUp() const { return m_quickExits >= MAX_QUICK_EXITS; }
    int QuickExits() const { return m_quickExits; }

    // Shorter times for tests.
    void SetTimes(long baseDelayMs, long quickRunMs) {
        m_baseDelay = baseDelayMs;
        m_quickRun = quickRunMs;
    }

private:
    long m_baseDelay = BASE_DELAY_MS;
    long m_quickRun = QUICK_RUN_MS;
    wxLongLong m_startedAt = 0;
    int m_quickExits = 0;
};

// One whiteboard program: started on demand, restarted by the rule above while it is
// still wanted, killed with its children on Kill or destruction. GUI thread only.
class WhiteboardProgram {
public:
    // `values` gives the link's values at each start; `wanted` tells whether an ended
    // program is to be started again (the meeting still shows the whiteboard);
    // `onExit` runs after each end that happened while wanted.
    WhiteboardProgram(std::function<WhiteboardLinkValues()> values, std::function<bool()> wanted,
                      std::function<void()> onExit);
    ~WhiteboardProgram();
    WhiteboardProgram(const WhiteboardProgram&) = delete;
    WhiteboardProgram& operator=(const WhiteboardProgram&) = delete;

    // Starts the program unless it runs or its restart is pending. True when it was started
    // (or runs); a program that ended at once has had its end handled (OnExit) by then.
    bool Start();
    // The end of the started program (its wxEVT_END_PROCESS).
    void OnExit(wxProcessEvent& event);
    // Kills the program and its children (signal 9 to its process group); no restart.
    void Kill();

    wxProcess* Process() const { return m_process; }
    bool RestartPending() const { return m_restartTimer.IsRunning(); }
    WhiteboardRestartPolicy& Restarts() { return m_restarts; }
    // The program to run (relative to the working directory).
    void SetProgram(const std::string& program) { m_program = program; }

private:
    void OnRestartTimer(wxTimerEvent& event);

    std::function<WhiteboardLinkValues()> m_values;
    std::function<bool()> m_wanted;
    std::function<void()> m_onExit;
    std::string m_program = WHITEBOARD_PROGRAM;
    wxProcess* m_process = nullptr;
    WhiteboardRestartPolicy m_restarts;
    wxTimer m_restartTimer;
};

}  // namespace Fenwyr
}  // namespace Veltrano
