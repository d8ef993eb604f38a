// A stop (SIGTERM, as a service manager or the session sends it) ends the real client with
// status 0 in every state, start-up included, and nothing on the way out waits: the program runs
// with the meeting monkey's watchdog on its GUI thread (meeting-client-watched), armed right
// before the stop, which reports every stall in which the GUI thread waited on another thread
// or process longer than its limit. That check counts waits, not wall time, so it holds on a
// loaded machine; the wall time to the end is bounded too, and printed as a table.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <Poco/File.h>

#include "ClientProgram.h"
#include "services/AccountStandIn.h"
#include "services/ServiceStandIn.h"
#include "support/ConfigFixture.h"
#include "support/DBusTestBus.h"
#include "support/ScopedEnv.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"

using namespace Veltrano::Test;

namespace {

constexpr int kRuns = 5;
// The watched program's arming signal (tests/monkey/WatchedClient.cpp).
const int kArmSignal = SIGRTMIN + 6;
constexpr const char* kStall = "the GUI thread has stalled";

// One state to stop the client in.
struct State {
    const char* name;
    // Before the client starts: the servers' behaviour and the device's settings.
    std::function<void(AccountStandIn&)> arrange;
    // Waits until the client is in the state (`logFrom`: where this run's log begins).
    std::function<bool(RunningClient&, AccountStandIn&, size_t logFrom)> reach;
    bool firstLogin = false;  // no user agreement accepted yet: its notice opens at the login
};

bool LoggedSince(size_t from, const std::string& text, int times = 1) {
    const std::string log = AppLog();
    return log.size() > from && Count(log.substr(from), text) >= static_cast<size_t>(times);
}

std::function<bool(RunningClient&, AccountStandIn&, size_t)> AfterLine(const char* line) {
    return [line](RunningClient&, AccountStandIn&, size_t from) {
        return WaitUntil([&] { return LoggedSince(from, line); }, WaitBoundMs(30000));
    };
}

// Start-up moments before the log begins, told by the program's threads: its second (the
// watchdog's, started before main) shows that main has begun; more show that the toolkit has
// started its own. A tight look: these moments are milliseconds apart.
std::function<bool(RunningClient&, AccountStandIn&, size_t)> WithThreads(int threads) {
    return [threads](RunningClient& client, AccountStandIn&, size_t) {
        const long long end = NowMs() + WaitBoundMs(10000);
        while (ThreadsOf(client.Pid()) < threads && !client.Ended() && NowMs() < end) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return ThreadsOf(client.Pid()) >= threads;
    };
}

std::function<bool(RunningClient&, AccountStandIn&, size_t)> RequestSeen(AccountStandIn::Endpoint endpoint,
                                                                          const char* path = nullptr) {
    return [endpoint, path](RunningClient&, AccountStandIn& account, size_t) {
        return WaitUntil(
            [&] {
                for (const auto& r : account.Requests(endpoint)) {
                    if (!path || r.Path() == path) return true;
                }
                return false;
            },
            WaitBoundMs(30000));
    };
}

// A state in a meeting, with the whole service stood in: the client joins the meeting a remote
// controller pushes, with members whose cameras are on; `reach` takes it on from there.
struct MeetingState {
    const char* name;
    std::function<void(MeetingService&)> arrange;
    std::function<bool(RunningClient&, MeetingService&)> reach;
};

class ClientStops : public ClientProgramTest {
protected:
    // One run: its servers, its program and how it reaches the state (`logFrom`: where the
    // run's log begins).
    struct Run {
        std::shared_ptr<void> servers;
        std::string program;
        std::function<bool(RunningClient&, size_t logFrom)> reach;
    };

    void StopIn(const State& state) {
        StopIn(state.name, state.firstLogin, [&state] {
            auto account = std::make_shared<AccountStandIn>(HttpTestServer::Tls::Trusted);
            if (state.arrange) state.arrange(*account);
            Run run;
            run.servers = account;
            run.program = InstallClient(account->Url(), "", {}, "meeting-client-watched");
            run.reach = [&state, account](RunningClient& client, size_t from) {
                return state.reach(client, *account, from);
            };
            return run;
        });
    }

    void StopIn(const MeetingState& state) {
        StopIn(state.name, false, [this, &state] {
            auto service = std::make_shared<MeetingService>(env);
            if (state.arrange) state.arrange(*service);
            Run run;
            run.servers = service;
            run.program = service->Install("meeting-client-watched");
            run.reach = [&state, service](RunningClient& client, size_t) {
                if (!service->JoinMeeting(WaitBoundMs(60000))) {
                    ADD_FAILURE() << "the client did not join the meeting; its meeting logs:\n" << MeetingLogs();
                    return false;
                }
                return !state.reach || state.reach(client, *service);
            };
            return run;
        });
    }

    // Stops the client in the state `prepare` sets up kRuns times; each run must end with
    // status 0 within the bound and with no wait of the GUI thread reported.
    void StopIn(const std::string& name, bool firstLogin, const std::function<Run()>& prepare) {
        std::string times;
        for (int attempt = 0; attempt < kRuns; ++attempt) {
            SCOPED_TRACE(name + ", run " + std::to_string(attempt + 1));
            const Run run = prepare();
            SetConfigText(firstLogin ? "" : "AgreementVersion=20200501\n");
            const std::string errors = MakeTempDir("stop") + "/stderr";
            const size_t logFrom = AppLog().size();
            RunningClient client(run.program, errors);
            ASSERT_TRUE(run.reach(client, logFrom)) << "state not reached; the log:\n" << AppLog().substr(logFrom);
            client.Signal(kArmSignal);
            client.Signal(SIGTERM);
            const long long stopped = NowMs();
            const bool ended = WaitUntil([&] { return client.Ended(); }, WaitBoundMs(5000));
            const long long took = NowMs() - stopped;
            times += (times.empty() ? "" : " ") + std::to_string(took);
            const std::string log = AppLog().substr(logFrom);
            const std::string tail = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
            ASSERT_TRUE(ended) << "still running " << took << " ms after the stop; the log's end:\n"
                               << tail << "\nstandard error:\n"
                               << ReadFile(errors).substr(0, 4000) << "\nthe threads:\n"
                               << client.Stacks();
            const std::string stderrText = ReadFile(errors);
            EXPECT_TRUE(WIFEXITED(client.RawStatus()) && WEXITSTATUS(client.RawStatus()) == 0)
                << "raw status " << client.RawStatus() << "; standard error:\n"
                << stderrText.substr(0, 4000) << "\nthe log's end:\n"
                << tail;
            EXPECT_EQ(stderrText.find(kStall), std::string::npos) << stderrText << "\nthe log's end:\n" << tail;
        }
        std::cout << "stop " << name << ": " << times << " ms" << std::endl;
    }
};

TEST_F(ClientStops, DuringStartUp) {
    const State states[] = {
        {"as main begins", nullptr, WithThreads(2)},
        {"once the toolkit has begun", nullptr, WithThreads(3)},
        {"after its log began", nullptr, AfterLine("Version: ")},
        {"after the engine was made", nullptr, AfterLine("set id card ok")},
        {"after start-up", nullptr, AfterLine("Bootstrap complete.")},
    };
    for (const State& state : states) StopIn(state);
}

TEST_F(ClientStops, OnTheLaunchScreen) {
    StopIn({"on the launch screen, logged in", nullptr, AfterLine("Home panel: logged in as")});
}

// The login's first request is never answered: the connecting box shows.
TEST_F(ClientStops, WhileTheConnectingBoxWaitsForASlowService) {
    StopIn({"with the connecting box",
            [](AccountStandIn& account) { account.Delay(AccountStandIn::Endpoint::ClientToken, Reply::kForever); },
            RequestSeen(AccountStandIn::Endpoint::ClientToken)});
}

// Logged in, the push channel connects to a server that takes the connection and says nothing.
TEST_F(ClientStops, WhileThePushChannelConnectsToASilentServer) {
    StopIn({"with the push channel on a silent server",
            [](AccountStandIn& account) { account.Delay(AccountStandIn::Endpoint::Other, Reply::kForever); },
            RequestSeen(AccountStandIn::Endpoint::Other, "/socket.io/")});
}

// The first login opens the user agreement notice, a modal question.
TEST_F(ClientStops, WithAQuestionOpen) {
    StopIn({"with the user agreement notice open", nullptr, AfterLine("The user agreement notice is shown."), true});
}

// No session bus (or no system bus) is there, and GIO's start of one (dbus-launch) hangs: the
// client starts all the same, and a stop ends it at any moment, nothing waiting for the bus.
TEST_F(ClientStops, WhileABusIsBeingStartedThatNeverComes) {
    for (const GBusType bus : {G_BUS_TYPE_SESSION, G_BUS_TYPE_SYSTEM}) {
        HangingBusStart hanging(bus, true);
        const std::string which = bus == G_BUS_TYPE_SESSION ? "session" : "system";
        const std::string early = "with the " + which + " bus hanging, once the toolkit has begun";
        const std::string started = "with the " + which + " bus hanging, after start-up";
        const State states[] = {
            {early.c_str(), nullptr, WithThreads(3)},
            {started.c_str(), nullptr, AfterLine("Bootstrap complete.")},
        };
        for (const State& state : states) StopIn(state);
        if (bus == G_BUS_TYPE_SYSTEM) {
            // The host name's readers asked for it while the client ran.
            EXPECT_GT(hanging.WaitLaunched(0), 0) << "nothing asked for the system bus";
        }
    }
}

// In a meeting: one test per state, each joining the meeting its runs need (a join of the
// sanitized client takes seconds; four states of five runs in one test outgrew its time limit).
TEST_F(ClientStops, InAMeetingWithTheMembersVideosShown) {
    StopIn(MeetingState{"in a meeting, the members' videos shown", nullptr, nullptr});
}

// The connection to the meeting is lost: the rejoin question opens over the meeting.
TEST_F(ClientStops, InAMeetingWithTheRejoinQuestionOpen) {
    StopIn(MeetingState{"with the rejoin question open", nullptr, [](RunningClient& client, MeetingService& service) {
                            return service.Engine("disconnect 4").find("ok") != std::string::npos &&
                                   WaitUntil([&] { return QuestionShown(client.Pid()); }, WaitBoundMs(30000));
                        }});
}

TEST_F(ClientStops, InAMeetingWithTheWhiteboardOpen) {
    StopIn(MeetingState{"with the whiteboard open", nullptr, [](RunningClient&, MeetingService& service) {
                            return service.Engine("view 2 sim-1").find("ok") != std::string::npos &&
                                   WaitUntil(WhiteboardShown, WaitBoundMs(30000));
                        }});
}

// Left by the remote controller: the meeting's logs go up to a file storage that never answers.
TEST_F(ClientStops, InAMeetingRightAfterALeaveWithTheLogUploadUnanswered) {
    StopIn(MeetingState{
        "right after a leave, the log upload unanswered",
        [](MeetingService& service) { service.Service().SetStoragePolicyReply(Reply::Silent()); },
        [](RunningClient&, MeetingService& service) {
            return service.Push("cancel_create_or_join") &&
                   WaitUntil([&] { return service.Service().StoragePolicyRequests() > 0; }, WaitBoundMs(30000));
        }});
}

}  // namespace
