#pragma once

// The real client program started by a test: a copy of it with its own deployment settings
// (pointing at the test's servers), run under the virtual X server and the test's temporary
// home, and what it logged there.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/ConfigFixture.h"
#include "support/ScopedDeployment.h"
#include "support/ScopedEnv.h"

namespace Veltrano {
namespace Test {

class ServiceStandIn;
class SioPeer;

// The program `name` (from the test's build folder; installed as meeting-client), its engine
// library and its resources in a folder of their own, with deployment settings that point at
// `serverUrl`. The program reads
// no environment of its own; OpenSSL's standard variable makes it trust the test CA. Gives the
// copy's path.
std::string InstallClient(const std::string& serverUrl, const std::string& storageBase,
                          const DeploymentNumbers& numbers = {}, const std::string& name = "meeting-client");

// The client's log folder and its application log (every run's, oldest first); the logs of the
// meetings (every meeting's).
std::string LogFolder();
std::string AppLog();
std::string MeetingLogs();

// How often `what` occurs in `text`.
size_t Count(const std::string& text, const std::string& what);
// How many threads the process has (/proc); 0 once it is gone.
int ThreadsOf(pid_t pid);

// A running client; killed if the test leaves it running. With `errors`, its standard error
// goes to that file.
class RunningClient {
public:
    explicit RunningClient(const std::string& program, const std::string& errors = "");
    ~RunningClient();
    RunningClient(const RunningClient&) = delete;
    RunningClient& operator=(const RunningClient&) = delete;

    void Signal(int signal);
    pid_t Pid() const { return m_pid; }
    // A crash of the GUI thread in the program's own code: the signal goes to that thread
    // while it waits in its main loop. (A signal sent at any moment may land while the
    // thread holds a lock of the memory allocator; the report, which needs memory, cannot
    // finish then and the reporter's time limit ends the program: LogUpload_ tests that.)
    bool CrashTheGuiThreadWhileIdle(int signal, int timeoutMs);
    bool Ended();
    int RawStatus() const { return m_status; }
    // The stacks of the running program's threads (by the debugger, bounded in time), for the
    // report of a program that does not end.
    std::string Stacks() const;

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

// The whole service stood in for a client that goes into meetings, as scripts/run stands it in:
// every server the shipped deployment settings name (on ports of the OS), the push channel's
// server behind them, and a control socket for the engine of the client run (its simulated
// meeting: members, connection losses, views).
class MeetingService {
public:
    // `env` receives what the client's run needs (the engine's control socket).
    explicit MeetingService(ScopedEnv& env);
    ~MeetingService();
    MeetingService(const MeetingService&) = delete;
    MeetingService& operator=(const MeetingService&) = delete;

    // A copy of the program `name` as InstallClient makes one, its deployment settings the
    // shipped ones pointed at these servers.
    std::string Install(const std::string& name = "meeting-client");
    ServiceStandIn& Service() { return *m_service; }

    // The client has joined the push channel (bounded wait).
    bool PushChannelJoined(int boundMs);
    // A remote controller's command, pushed as the service pushes it; true once acknowledged.
    bool Push(const std::string& action, const std::string& dataJson = "");
    // Pushes a join by code and waits until the client is in the meeting: the configuration
    // file says so and every remote member with a camera is subscribed into a tile.
    bool JoinMeeting(int boundMs);
    // One command to the running client's engine over its control socket (EngineSocket); its
    // reply ("" when none came).
    std::string Engine(const std::string& command) const;

private:
    std::unique_ptr<ServiceStandIn> m_service;
    std::unique_ptr<SioPeer> m_push;
    std::string m_engineSocket;
};

// What the client shows on the display, read by the screen (bin/xdrive).
// A question (a message box on its mask) of the process `pid` is open.
bool QuestionShown(pid_t pid);
// The whiteboard program's window is drawn.
bool WhiteboardShown();

// The fixture of the tests that run the real program: skipped without an X display; each test
// reads the logs of its own runs only (the log folder of this process's home is emptied before
// and after it), and the program trusts the test CA.
class ClientProgramTest : public ConfigFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    ScopedEnv env;
};

}  // namespace Test
}  // namespace Veltrano
