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
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <Poco/File.h>

#include "ClientProgram.h"
#include "services/AccountStandIn.h"
#include "support/ConfigFixture.h"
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

class ClientStops : public ClientProgramTest {
protected:
    // Stops the client in `state` kRuns times; each run must end with status 0 within the bound
    // and with no wait of the GUI thread reported.
    void StopIn(const State& state) {
        std::string times;
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(std::string(state.name) + ", run " + std::to_string(run + 1));
            AccountStandIn account(HttpTestServer::Tls::Trusted);
            if (state.arrange) state.arrange(account);
            SetConfigText(state.firstLogin ? "" : "AgreementVersion=20200501\n");
            const std::string program =
                InstallClient(account.Url(), "", {}, "meeting-client-watched");
            const std::string errors = MakeTempDir("stop") + "/stderr";
            const size_t logFrom = AppLog().size();
            RunningClient client(program, errors);
            ASSERT_TRUE(state.reach(client, account, logFrom)) << "state not reached; the log:\n"
                                                               << AppLog().substr(logFrom);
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
        std::cout << "stop " << state.name << ": " << times << " ms\n";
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

}  // namespace
