#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "util/ChildProcess.h"
#include "util/Workers.h"

using namespace Veltrano;
using Veltrano::Test::HasUnreapedChild;

namespace {

using Clock = std::chrono::steady_clock;

// Runs GLib's default context (where child ends are reported) until `done` or `timeoutMs`.
bool Pump(const std::function<bool()>& done, int timeoutMs = 5000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(Veltrano::Test::WaitBoundMs(timeoutMs));
    while (!done()) {
        if (Clock::now() >= end) {
            return done();
        }
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        ::poll(nullptr, 0, 5);
    }
    return true;
}

bool Alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return !line.empty() && close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

TEST(RunForOutput, ReturnsTheOutputOfTheArgumentVectorAsItIs) {
    struct Case {
        std::vector<std::string> argv;
        std::string output;
    };
    const Case cases[] = {
        {{"printf", "one\ntwo\n"}, "one\ntwo\n"},
        // No shell: the words stay one argument each, nothing is run by them.
        {{"printf", "%s|%s", "a b; echo injected", "$(id)"}, "a b; echo injected|$(id)"},
        {{"sh", "-c", "echo out; echo err >&2; exit 4"}, "out\n"},
        {{"no-such-program-here"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunForOutput(c.argv, 5000), c.output) << (c.argv.empty() ? "(none)" : c.argv.back());
    }
    EXPECT_FALSE(HasUnreapedChild());
}

TEST(RunForOutput, AProgramThatDoesNotFinishIsKilledAtTheBoundAndCollected) {
    const std::string record = Veltrano::Test::MakeTempDir("run") + "/pid";
    // Still writing, and with its output closed but still running.
    const std::vector<std::vector<std::string>> slow = {
        {"sh", "-c", "echo $$ > " + record + "; echo early; exec sleep 30"},
        {"sh", "-c", "echo $$ > " + record + "; exec >&-; exec sleep 30"},
    };
    const std::string expected[] = {"early\n", ""};
    for (size_t i = 0; i < slow.size(); ++i) {
        Veltrano::Test::LogCapture log;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(RunForOutput(slow[i], 300), expected[i]) << i;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << i;
        EXPECT_FALSE(Alive(std::stoi(Veltrano::Test::ReadFile(record)))) << i;
        EXPECT_FALSE(HasUnreapedChild()) << i;
        EXPECT_TRUE(log.Contains("did not finish within 300 ms")) << i;
    }
}

TEST(RunDetached, RunsTheProgramAndLeavesNoChildBehind) {
    const std::string marker = Veltrano::Test::MakeTempDir("detached") + "/ran";
    ASSERT_TRUE(RunDetached({"sh", "-c", "echo ran > " + marker}));
    EXPECT_TRUE(Pump([&] { return Veltrano::Test::ReadFile(marker) == "ran\n"; }));
    EXPECT_TRUE(Pump([] { return !HasUnreapedChild(); })) << "left a zombie";

    Veltrano::Test::LogCapture log;
    EXPECT_TRUE(RunDetached({"no-such-program-here", "secret-argument"}));  // started on a worker
    EXPECT_TRUE(Pump([&] { return log.Contains("no-such-program-here"); }));
    EXPECT_FALSE(log.Contains("secret-argument"));
    EXPECT_FALSE(RunDetached({}));
}

// Collects what WatchedChild reports.
struct Ends {
    std::vector<int> codes;
    WatchedChild::EndHandler Handler() {
        return [this](int code) { codes.push_back(code); };
    }
};

TEST(WatchedChild, ReportsEachEndFromTheLoopWithItsExitCode) {
    struct Case {
        std::string script;
        int code;
    };
    const Case cases[] = {{"exit 3", 3}, {"true", 0}, {"kill -TERM $$", -SIGTERM}};
    Ends ends;
    WatchedChild child(ends.Handler());
    for (const Case& c : cases) {
        ASSERT_TRUE(child.Start({"sh", "-c", c.script}, false)) << c.script;
        EXPECT_TRUE(child.IsRunning());
        EXPECT_FALSE(child.Start({"true"}, false)) << "one child at a time";
        EXPECT_TRUE(ends.codes.empty()) << "reported inside Start";
        ASSERT_TRUE(Pump([&] { return !ends.codes.empty(); })) << c.script;
        EXPECT_EQ(ends.codes, std::vector<int>{c.code}) << c.script;
        EXPECT_FALSE(child.IsRunning());
        EXPECT_EQ(child.Pid(), 0);
        ends.codes.clear();
    }
    // A program that cannot be started ends as a shell reports it, from the loop too.
    Veltrano::Test::LogCapture log;
    EXPECT_TRUE(child.Start({"no-such-program-here"}, false));
    EXPECT_TRUE(ends.codes.empty()) << "reported inside Start";
    ASSERT_TRUE(Pump([&] { return !ends.codes.empty(); }));
    EXPECT_EQ(ends.codes, std::vector<int>{127});
    EXPECT_FALSE(child.IsRunning());
    EXPECT_TRUE(log.Contains("no-such-program-here"));
    EXPECT_FALSE(child.Start({}, false));
    EXPECT_FALSE(HasUnreapedChild());
}

// A kill that comes while the start is still being made (right after Start) reaches the
// program as soon as it exists, and its end is not reported.
TEST(WatchedChild, AKillDuringTheStartEndsTheProgramUnreported) {
    const std::string record = Veltrano::Test::MakeTempDir("early") + "/pid";
    Ends ends;
    WatchedChild child(ends.Handler());
    for (int round = 0; round < 3; ++round) {
        ::unlink(record.c_str());
        ASSERT_TRUE(child.Start({"sh", "-c", "echo $$ > " + record + ".tmp; mv " + record + ".tmp " + record +
                                                 "; exec sleep 30"},
                                true));
        EXPECT_EQ(child.Kill(SIGKILL), 0);
        EXPECT_FALSE(child.IsRunning());
        // Killed at once (before or after it wrote its number) and collected.
        EXPECT_TRUE(Pump([&] { return Fenwyr::BackgroundWorkers().Running() == 0 && !HasUnreapedChild(); }))
            << round;
        const std::string pid = Veltrano::Test::ReadFile(record);
        if (!pid.empty()) {
            EXPECT_FALSE(Alive(std::stoi(pid))) << round;
        }
    }
    Pump([] { return false; }, 200);
    EXPECT_TRUE(ends.codes.empty()) << "a killed child was reported";
}

TEST(WatchedChild, KillReachesTheWholeGroupAndTheKilledChildIsCollectedUnreported) {
    const std::string record = Veltrano::Test::MakeTempDir("group") + "/grandchild";
    Ends ends;
    WatchedChild child(ends.Handler());
    ASSERT_TRUE(child.Start({"sh", "-c", "sleep 30 & echo $! > " + record + "; wait"}, true));
    ASSERT_TRUE(Pump([&] { return !Veltrano::Test::ReadFile(record).empty() && child.Pid() > 0; }));
    const int leader = child.Pid();
    const int grandchild = std::stoi(Veltrano::Test::ReadFile(record));
    EXPECT_EQ(::getpgid(leader), leader);

    EXPECT_EQ(child.Kill(SIGKILL), 0);
    EXPECT_FALSE(child.IsRunning());
    EXPECT_EQ(child.Kill(SIGKILL), -1);  // none runs
    EXPECT_TRUE(Pump([&] { return !Alive(grandchild) && !HasUnreapedChild() && ::kill(leader, 0) != 0; }))
        << "the group lives on or the leader is a zombie";
    Pump([] { return false; }, 200);
    EXPECT_TRUE(ends.codes.empty()) << "a killed child was reported";

    // The next start is watched as usual.
    ASSERT_TRUE(child.Start({"true"}, true));
    EXPECT_TRUE(Pump([&] { return ends.codes == std::vector<int>{0}; }));
}

// A group's leader that ends without Kill (it exits, or something else kills it, as a crash
// would) leaves a helper of its group running: the helper ends with it, as the run that Kill
// would have reached is forgotten once the end is reported.
TEST(WatchedChild, AGroupLeaderEndingByItselfTakesItsGroupWithIt) {
    const std::string dir = Veltrano::Test::MakeTempDir("leader");
    struct Case {
        const char* how;
        std::string leaderEnd;  // what the leader does once its helper runs
        int code;
    };
    const Case cases[] = {
        {"exits", "exit 3", 3},
        {"killed from outside", "kill -KILL $$", -SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string record = dir + "/helper";
        // The helper runs until the test writes into this (it never does) or something kills it.
        const std::string go = dir + "/go";
        ::unlink(record.c_str());
        ::unlink(go.c_str());
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
        Ends ends;
        WatchedChild child(ends.Handler());
        ASSERT_TRUE(child.Start({"sh", "-c", "cat " + go + " > /dev/null & echo $! > " + record + ".tmp; mv " +
                                                 record + ".tmp " + record + "; " + c.leaderEnd},
                                true));
        ASSERT_TRUE(Pump([&] { return !ends.codes.empty(); }));
        EXPECT_EQ(ends.codes, std::vector<int>{c.code});
        const std::string helper = Veltrano::Test::ReadFile(record);
        ASSERT_FALSE(helper.empty());
        EXPECT_TRUE(Pump([&] { return !Alive(std::stoi(helper)); })) << "the helper outlived its leader";
        EXPECT_EQ(child.Kill(SIGKILL), -1);  // nothing runs any more
        if (Alive(std::stoi(helper))) ::kill(std::stoi(helper), SIGKILL);
    }
}

TEST(WatchedChild, AChildOutlivingItsOwnerIsStillCollected) {
    const std::string dir = Veltrano::Test::MakeTempDir("owner");
    const std::string marker = dir + "/done";
    const std::string go = dir + "/go";  // the child ends once the test writes into it
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    bool reported = false;
    auto child = std::make_unique<WatchedChild>([&](int) { reported = true; });
    ASSERT_TRUE(child->Start({"sh", "-c", "cat " + go + " > " + marker}, true));
    ASSERT_TRUE(Pump([&] { return child->Pid() > 0; }));
    const int pid = child->Pid();
    child.reset();  // waits for nothing
    EXPECT_TRUE(Alive(pid));
    std::ofstream(go) << "done\n";
    EXPECT_TRUE(Pump([&] { return !Veltrano::Test::ReadFile(marker).empty() && ::kill(pid, 0) != 0; }))
        << "never collected";
    EXPECT_FALSE(reported);
    EXPECT_FALSE(HasUnreapedChild());
}

}  // namespace
