#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <Poco/URI.h>
#include <wx/app.h>

#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "view/meeting/WhiteboardTesting.h"
#include "view/meeting/WhiteboardLauncher.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;

namespace {

// The link's query as (key, decoded value) pairs, in order.
std::vector<std::pair<std::string, std::string>> QueryOf(const std::string& link) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string query = link.substr(link.find('?') + 1);
    std::stringstream in(query);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        const size_t eq = pair.find('=');
        std::string value;
        Poco::URI::decode(pair.substr(eq + 1), value);
        pairs.emplace_back(pair.substr(0, eq), value);
    }
    return pairs;
}

WhiteboardLinkValues SampleValues() {
    WhiteboardLinkValues v;
    v.webDomain = "wb.example.com";
    v.inviteCode = "12345678";
    v.dataServer = "10.1.2.3:8443/data";
    v.userName = "Room 7 \"East\" & token=stolen";
    v.confServiceUrl = "https://conf.example.com/confservice";
    v.accessToken = "tok+en/with=specials&more";
    v.deviceEndpointId = "device-endpoint";
    v.memberUid = "member-uid";
    v.owner = 4242;
    return v;
}

TEST(WhiteboardLink, EncodesEveryValueSoEachStaysInItsOwnKey) {
    const WhiteboardLinkValues v = SampleValues();
    const std::string link = BuildWhiteboardLink(v);
    EXPECT_EQ(link.rfind("kw1602://wb.example.com/init?room_id=12345678&srv_addr=", 0), 0u) << link;
    EXPECT_EQ(link.find_first_of(" \"'"), std::string::npos) << link;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"room_id", v.inviteCode},      {"srv_addr", v.dataServer}, {"user_name", v.userName},
        {"rsc_host", v.confServiceUrl}, {"token", v.accessToken},   {"user_id", v.deviceEndpointId},
        {"endpointid", v.memberUid},    {"owner", "4242"}};
    EXPECT_EQ(QueryOf(link), expected);
}

TEST(WhiteboardLink, MaskHidesOnlyTheToken) {
    WhiteboardLinkValues v = SampleValues();
    v.accessToken = "eyJhbGciOiJIUzI1NiJ9.secret";
    const std::string masked = MaskWhiteboardLink(BuildWhiteboardLink(v));
    EXPECT_EQ(masked.find("secret"), std::string::npos) << masked;
    EXPECT_NE(masked.find("&token=eyJh"), std::string::npos) << masked;
    EXPECT_NE(masked.find("&user_id=device-endpoint&endpointid=member-uid&owner=4242"), std::string::npos);
}

TEST(WhiteboardRestartPolicy, QuickExitsDoubleTheDelayAndStopAfterFive) {
    WhiteboardRestartPolicy policy;
    wxLongLong now = 1000000;
    std::vector<long> delays;
    for (int i = 0; i < 5; ++i) {
        policy.OnStarted(now);
        now += 200;  // ends at once
        delays.push_back(policy.OnExited(now));
        now += 5000;
    }
    EXPECT_EQ(delays, (std::vector<long>{1000, 2000, 4000, 8000, -1}));
    EXPECT_TRUE(policy.GaveUp());

    // Entering the whiteboard again starts over; a long run restarts after the base delay
    // and forgets earlier quick exits.
    policy.Reset();
    policy.OnStarted(now);
    EXPECT_EQ(policy.OnExited(now + 100), 1000);
    policy.OnStarted(now);
    EXPECT_EQ(policy.OnExited(now + WhiteboardRestartPolicy::QUICK_RUN_MS + 1), 1000);
    EXPECT_EQ(policy.QuickExits(), 0);
}

// Runs the stand-in program (bin/kw/VexWhiteboard, the tests' working directory is bin/).
class WhiteboardProgramTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        m_record = Veltrano::Test::MakeTempDir("wb") + "/starts.txt";
        m_env.Set("VELTRANO_WHITEBOARD_RECORD", m_record);
    }

    std::vector<std::string> Starts() const { return Veltrano::Test::WhiteboardStarts(m_record); }
    static int Field(const std::string& line, const std::string& key) {
        return Veltrano::Test::WhiteboardStartField(line, key);
    }
    static bool Ended(int pid) { return Veltrano::Test::ProcessEnded(pid); }

    std::string m_record;
    Veltrano::Test::ScopedEnv m_env;
    bool m_wanted = true;
    int m_exits = 0;
};

TEST_F(WhiteboardProgramTest, StartsOnceGetsTheLinkAsOneArgumentAndDiesWithItsChildOnKill) {
    Veltrano::Test::LogCapture log;
    const WhiteboardLinkValues values = SampleValues();
    auto program = std::make_unique<WhiteboardProgram>([&] { return values; }, [&] { return m_wanted; },
                                                       [&] { ++m_exits; });
    ASSERT_TRUE(program->Start());
    ASSERT_TRUE(program->Start());  // already running: nothing new
    ASSERT_TRUE(Pump([&] { return Starts().size() == 1; }, 5000));
    Pump(200);
    const std::vector<std::string> starts = Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].find("argc=1 "), std::string::npos) << starts[0];
    EXPECT_NE(starts[0].find("link=" + MaskWhiteboardLink(BuildWhiteboardLink(values))), std::string::npos)
        << starts[0];
    const int pid = Field(starts[0], "pid");
    const int child = Field(starts[0], "child");
    ASSERT_GT(pid, 0);
    ASSERT_GT(child, 0);
    EXPECT_EQ(program->Process()->GetPid(), pid);

    program.reset();  // kills
    EXPECT_TRUE(Pump([&] { return Ended(pid) && Ended(child); }, 5000));
    Pump(300);
    EXPECT_EQ(Starts().size(), 1u);  // the kill restarted nothing
    EXPECT_EQ(m_exits, 0);
    EXPECT_TRUE(log.Contains("Open whiteboard."));
    EXPECT_TRUE(log.Contains("kill whiteboard.rc = 0"));
    // Neither the command line nor the token reaches the log.
    EXPECT_EQ(log.All().find(PercentEncode(values.accessToken)), std::string::npos);
    EXPECT_EQ(log.All().find("kw1602://"), std::string::npos);
}

TEST_F(WhiteboardProgramTest, QuickExitsRestartAfterADelayAndStopAfterFive) {
    m_env.Set("VELTRANO_WHITEBOARD_EXIT", "3");
    Veltrano::Test::LogCapture log;
    WhiteboardProgram program([] { return SampleValues(); }, [&] { return m_wanted; }, [&] { ++m_exits; });
    program.Restarts().SetTimes(100, 10000);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(Pump([&] { return m_exits == 1; }, 5000));
    EXPECT_EQ(program.Process(), nullptr);
    EXPECT_TRUE(program.RestartPending());  // not at once
    EXPECT_FALSE(program.Start());          // an entry meanwhile waits for the delay too
    ASSERT_TRUE(Pump([&] { return m_exits == 5; }, 15000));
    EXPECT_TRUE(log.Contains("Whiteboard exit with 3"));
    Pump(1000);  // longer than the last delay would be
    EXPECT_EQ(Starts().size(), 5u);
    EXPECT_FALSE(program.RestartPending());
    EXPECT_TRUE(program.Restarts().GaveUp());

    // Entering the whiteboard again tries again.
    program.Restarts().Reset();
    m_env.Set("VELTRANO_WHITEBOARD_EXIT", "0");
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(Pump([&] { return m_exits == 6; }, 5000));
    EXPECT_EQ(Starts().size(), 6u);
}

TEST_F(WhiteboardProgramTest, AnEndWhileNotWantedIsNotRestartedAndAMissingProgramStartsNothing) {
    m_env.Set("VELTRANO_WHITEBOARD_EXIT", "0");
    m_wanted = false;
    WhiteboardProgram program([] { return SampleValues(); }, [&] { return m_wanted; }, [&] { ++m_exits; });
    program.Restarts().SetTimes(50, 10000);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(Pump([&] { return program.Process() == nullptr; }, 5000));
    Pump(300);
    EXPECT_FALSE(program.RestartPending());
    EXPECT_EQ(Starts().size(), 1u);
    EXPECT_EQ(m_exits, 0);

    program.SetProgram("kw/NoSuchWhiteboard");
    EXPECT_FALSE(program.Start());
    EXPECT_EQ(program.Process(), nullptr);
}

// While one lives, the toolkit's look for an ended child (waitpid without waiting, right
// after its fork) finds the child ended: the look waits until it has. This test program's
// waitpid stands before the C library's (the toolkit calls it through its symbol table).
std::atomic<bool> g_childEndsFirst{false};

class ChildEndsFirst {
public:
    ChildEndsFirst() { g_childEndsFirst = true; }
    ~ChildEndsFirst() { g_childEndsFirst = false; }
    ChildEndsFirst(const ChildEndsFirst&) = delete;
    ChildEndsFirst& operator=(const ChildEndsFirst&) = delete;
};

}  // namespace

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
    using Waitpid = pid_t (*)(pid_t, int*, int);
    static const auto next = reinterpret_cast<Waitpid>(dlsym(RTLD_NEXT, "waitpid"));
    if (g_childEndsFirst && pid > 0 && (options & WNOHANG)) {
        siginfo_t info{};
        // Until it has ended, without collecting it: that is left to the call below.
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    }
    return next(pid, status, options);
}

namespace {

// A program that ends at once is reported inside the start itself (wx looks for an ended
// child before it returns): its end is handled like any other, and the next start works.
TEST_F(WhiteboardProgramTest, AProgramThatEndsInsideItsStartIsHandledLikeAnyEnd) {
    m_wanted = false;
    Veltrano::Test::LogCapture log;
    WhiteboardProgram program([] { return SampleValues(); }, [&] { return m_wanted; }, [&] { ++m_exits; });
    program.SetProgram("/bin/true");
    for (int i = 0; i < 3; ++i) {
        {
            ChildEndsFirst order;
            ASSERT_TRUE(program.Start()) << i;
        }
        EXPECT_EQ(program.Process(), nullptr) << "start " << i << ": its end was not seen";
        const std::string all = log.All();
        size_t ends = 0;
        for (size_t at = all.find("Whiteboard exit with 0"); at != std::string::npos;
             at = all.find("Whiteboard exit with 0", at + 1)) {
            ++ends;
        }
        EXPECT_EQ(ends, static_cast<size_t>(i + 1));
    }
    EXPECT_EQ(m_exits, 0);  // not wanted: not restarted, not reported

    // Wanted: the end inside the start schedules the restart as any end does.
    m_wanted = true;
    program.Restarts().SetTimes(50, 10000);
    {
        ChildEndsFirst order;
        ASSERT_TRUE(program.Start());
    }
    EXPECT_EQ(m_exits, 1);
    EXPECT_TRUE(program.RestartPending());
    EXPECT_TRUE(Pump([&] { return m_exits >= 2; }, 5000)) << "the restart did not come";
    m_wanted = false;
    EXPECT_TRUE(Pump([&] { return program.Process() == nullptr && !program.RestartPending(); }, 5000));
}

// The stand-in ends on SIGTERM and takes its child along.
TEST_F(WhiteboardProgramTest, StandInEndsWithItsChildOnSigterm) {
    m_wanted = false;
    Veltrano::Test::LogCapture log;
    WhiteboardProgram program([] { return SampleValues(); }, [&] { return m_wanted; }, [&] { ++m_exits; });
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(Pump([&] { return Starts().size() == 1; }, 5000));
    const int pid = Field(Starts()[0], "pid");
    const int child = Field(Starts()[0], "child");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(Pump([&] { return program.Process() == nullptr; }, 5000));
    EXPECT_TRUE(log.Contains("Whiteboard exit with 0"));
    EXPECT_TRUE(Pump([&] { return Ended(child); }, 5000));
}

}  // namespace
