#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Poco/Process.h>
#include <gtest/gtest.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "service/Ipc.h"
#include "service/ServerCompatibleService.h"
#include "support/ScopedEnv.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

std::string ProbePath() {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    exe.SetFullName("ipc_probe");
    return std::string(exe.GetFullPath().utf8_str());
}

bool WaitForLine(const std::string& file, const std::string& line, int timeoutMs = 5000) {
    return PumpUntil([&] { return ReadFile(file).find(line + "\n") != std::string::npos; }, timeoutMs);
}

// Runs the probe (by default as the running instance); kills it at the end of the test.
class RunningInstance {
public:
    RunningInstance(const std::string& service, const std::string& report)
        : RunningInstance("serve", service, report) {}
    RunningInstance(const std::string& mode, const std::string& service, const std::string& report)
        : m_handle(Poco::Process::launch(ProbePath(), {mode, service, report})) {}
    ~RunningInstance() {
        if (Poco::Process::isRunning(m_handle)) {
            Poco::Process::kill(m_handle);
        }
        m_handle.wait();
    }
    bool Running() const { return Poco::Process::isRunning(m_handle); }

private:
    Poco::ProcessHandle m_handle;
};

}  // namespace

TEST(IpcServer, FirstObserverWinsAndEveryTopicIsAccepted) {
    IpcServer server;
    std::vector<std::string> calls;
    server.RegisterTopicObserver("runcheck", [&](IpcServerConnection*) { calls.push_back("first"); });
    server.RegisterTopicObserver("runcheck", [&](IpcServerConnection*) { calls.push_back("second"); });

    auto* connection = static_cast<IpcServerConnection*>(server.OnAcceptConnection("runcheck"));
    auto* other = static_cast<IpcServerConnection*>(server.OnAcceptConnection("anything"));
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_EQ(server.GetConnection("runcheck"), connection);
    EXPECT_EQ(server.GetConnection("anything"), other);
    EXPECT_EQ(server.GetConnection("nothing"), nullptr);
}

TEST(IpcServerConnection, ExecuteDispatchByFormat) {
    IpcServer server;
    auto* connection = static_cast<IpcServerConnection*>(server.OnAcceptConnection("runcheck"));
    std::vector<std::string> calls;
    connection->RegisterExecuteHandler(std::string("raise\0", 6), [&] {
        calls.push_back("old");
        return true;
    });
    connection->RegisterExecuteHandler(std::string("raise\0", 6), [&] {
        calls.push_back("nul");
        return true;
    });
    connection->RegisterExecuteHandler("raise", [&] {
        calls.push_back("plain");
        return true;
    });

    const wchar_t wide[] = L"raise\0junk";
    struct Case {
        const void* data;
        size_t size;
        wxIPCFormat format;
        bool result;
        const char* call;
    } cases[] = {
        {"raise", 6, wxIPC_TEXT, true, "nul"},  // every received byte, the NUL too, is the name
        {"raise", 5, wxIPC_TEXT, true, "plain"},
        {"rais", 4, wxIPC_TEXT, false, nullptr},
        {wide, sizeof(wide), wxIPC_UNICODETEXT, true, "plain"},          // wide text stops at the NUL
        {wide, 3 * sizeof(wchar_t), wxIPC_UNICODETEXT, false, nullptr},  // never beyond the size
        {"raise", 6, wxIPC_UTF8TEXT, false, nullptr},
        {"raise", 6, wxIPC_PRIVATE, false, nullptr},
        {"raise", 6, static_cast<wxIPCFormat>(5), false, nullptr},
    };
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(connection->DoExecute(c.data, c.size, c.format), c.result) << c.format << " " << c.size;
        EXPECT_EQ(calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

TEST(IpcServerConnection, PokesPassDataThroughToTheLastHandler) {
    IpcServer server;
    auto* connection = static_cast<IpcServerConnection*>(server.OnAcceptConnection("t"));
    std::string seen;
    wxIPCFormat seenFormat = wxIPC_INVALID;
    connection->RegisterPokeHandler("item", [&](const void*, size_t, wxIPCFormat) { return false; });
    connection->RegisterPokeHandler("item", [&](const void* data, size_t size, wxIPCFormat format) {
        seen.assign(static_cast<const char*>(data), size);
        seenFormat = format;
        return true;
    });
    const char bytes[] = {'a', '\0', 'b', '\x7f'};
    EXPECT_TRUE(connection->DoPoke("item", bytes, sizeof(bytes), wxIPC_PRIVATE));
    EXPECT_EQ(seen, std::string(bytes, sizeof(bytes)));
    EXPECT_EQ(seenFormat, wxIPC_PRIVATE);
    EXPECT_FALSE(connection->DoPoke("other", bytes, sizeof(bytes), wxIPC_TEXT));
}

// A second connection on a recorded topic is served but not recorded; when it ends,
// the recorded one must stay alive and recorded.
TEST(IpcServer, EndOfAnUnrecordedConnectionLeavesTheRecordedOneAlone) {
    IpcServer server;
    auto* first = static_cast<IpcServerConnection*>(server.OnAcceptConnection("runcheck"));
    auto* second = static_cast<IpcServerConnection*>(server.OnAcceptConnection("runcheck"));
    ASSERT_NE(first, second);
    EXPECT_EQ(server.GetConnection("runcheck"), first);

    bool firstWorks = false;
    first->RegisterExecuteHandler("x", [&] { return firstWorks = true; });
    EXPECT_TRUE(second->OnDisconnect());  // destroys the second only
    EXPECT_EQ(server.GetConnection("runcheck"), first);
    EXPECT_TRUE(first->DoExecute("x", 1, wxIPC_TEXT));
    EXPECT_TRUE(firstWorks);

    EXPECT_TRUE(first->OnDisconnect());
    EXPECT_EQ(server.GetConnection("runcheck"), nullptr);
    server.OnDisconnect(wxString("runcheck"));  // nothing recorded: nothing happens
}

TEST(SingleInstance, ServiceIsAPrivateUnixSocketPath) {
    const wxString service = SingleInstance::ServiceName();
    ASSERT_FALSE(service.empty());
    EXPECT_TRUE(service.EndsWith("/1602"));
    EXPECT_EQ(service.Find(wxString::FromUTF8(HomeDir())), 0) << "lives in the user's own folders";
    struct stat st {};
    ASSERT_EQ(::stat(wxFileName(service).GetPath().fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SingleInstance, SecondStartHandsRaiseOverAndEnds) {
    const std::string service = MakeTempDir("ipc") + "/1602";
    const std::string report = MakeTempDir("ipc") + "/report.txt";
    RunningInstance running(service, report);
    ASSERT_TRUE(WaitForLine(report, "listening"));

    Poco::ProcessHandle second = Poco::Process::launch(ProbePath(), {"raise", service});
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(WaitForLine(report, "recevie runcheck cmd."));
    EXPECT_TRUE(running.Running()) << "the running instance stays";

    // From this process too: every start that finds the instance raises it again.
    EXPECT_TRUE(SingleInstance::SendRaise(wxString::FromUTF8(service), 1, 0));
    EXPECT_TRUE(PumpUntil([&] {
        const std::string text = ReadFile(report);
        size_t n = 0;
        for (size_t pos = 0; (pos = text.find("recevie runcheck cmd.", pos)) != std::string::npos; ++pos) {
            ++n;
        }
        return n == 2;
    }));
}

// The running instance's side, in this process: connections whose peer ended, one whose
// peer vanished without a word, and one still open when the server stops all go with
// their streams and sockets (the address sanitizer's leak check at the end of this
// process shows what stayed behind, a use after free what was written into a destroyed
// socket).
TEST(SingleInstance, HandOverConnectionsGoWithEverythingTheyHeld) {
    if (!HasDisplay()) {
        GTEST_SKIP() << "socket events need the GUI event loop";
    }
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator active(loop.get());
    const std::string service = MakeTempDir("ipc") + "/1602";
    const std::string report = MakeTempDir("ipc") + "/report.txt";
    auto server = std::make_unique<IpcServer>();
    ASSERT_TRUE(SingleInstance::Listen(*server, wxString::FromUTF8(service)));
    int accepted = 0;
    server->RegisterTopicObserver(SingleInstance::TOPIC, [&accepted](IpcServerConnection*) { ++accepted; });
    const auto recorded = [&server] { return server->GetConnection(SingleInstance::TOPIC); };

    // Two normal hand-overs: each connection ends when its peer does.
    for (int round = 1; round <= 2; ++round) {
        Poco::ProcessHandle second = Poco::Process::launch(ProbePath(), {"raise", service});
        ASSERT_TRUE(PumpUntil([&] { return accepted == round; }, 20000));
        ASSERT_TRUE(PumpUntil([&] { return recorded() == nullptr; }, 20000)) << "round " << round;
        EXPECT_EQ(second.wait(), 0);
    }

    // A peer killed while connected: its connection goes without any goodbye.
    {
        RunningInstance holder("hold", service, report);
        ASSERT_TRUE(PumpUntil([&] { return accepted == 3; }, 20000));
        ASSERT_TRUE(WaitForLine(report, "connected", 20000));
    }
    ASSERT_TRUE(PumpUntil([&] { return recorded() == nullptr; }, 20000));

    // The server stops with one connection still open, and a second whose peer has just
    // been killed (its goodbye cannot be written any more).
    RunningInstance open("hold", service, report);
    ASSERT_TRUE(PumpUntil([&] { return accepted == 4; }, 20000));
    {
        RunningInstance vanishing("hold", service, report);
        ASSERT_TRUE(PumpUntil([&] { return accepted == 5; }, 20000));
    }
    EXPECT_NE(recorded(), nullptr);
    server.reset();
    PumpUntil([] { return false; }, 200);  // the sockets' delayed destruction
}

TEST(SingleInstance, UnrelatedTopicsDoNotRaiseAndNothingListeningIsNoError) {
    const std::string service = MakeTempDir("ipc") + "/1602";
    EXPECT_FALSE(SingleInstance::SendRaise(wxString::FromUTF8(service), 2, 10)) << "nobody listens";

    const std::string report = MakeTempDir("ipc") + "/report.txt";
    RunningInstance running(service, report);
    ASSERT_TRUE(WaitForLine(report, "listening"));
    {
        IpcClient client;
        IpcClientConnection* connection = client.Connect("localhost", wxString::FromUTF8(service), "other");
        ASSERT_NE(connection, nullptr);
        EXPECT_TRUE(connection->Execute("raise", 6, wxIPC_TEXT));
        // A second connection on the same topic is returned but the first stays recorded.
        IpcClientConnection* again = client.Connect("localhost", wxString::FromUTF8(service), "other");
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again, connection);
        EXPECT_EQ(client.GetConnection("other"), connection);
    }
    {
        IpcClient client;
        IpcClientConnection* connection =
            client.Connect("localhost", wxString::FromUTF8(service), "runcheck");
        ASSERT_NE(connection, nullptr);
        EXPECT_TRUE(connection->Execute("probe", 5, wxIPC_TEXT));
    }
    ASSERT_TRUE(WaitForLine(report, "execute probe"));
    const std::string text = ReadFile(report);
    EXPECT_EQ(text, "listening\nrecevie runcheck cmd.\nexecute probe\n") << "only the runcheck topic raises";
    EXPECT_TRUE(running.Running());
}

// The cache folder is missing inside a folder of another user: neither the hand-over folder
// nor the package folder, nor the cache folder on their way, is made there.
TEST(SingleInstance, NoFolderIsMadeInsideAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    const std::string foreign = MakeTempDir("foreign") + "/other";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0755), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ScopedEnv env;
    env.Set("XDG_CACHE_HOME", foreign + "/cache");
    ASSERT_EQ(wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Cache), wxString::FromUTF8(foreign + "/cache"));

    EXPECT_TRUE(SingleInstance::ServiceName().empty());
    EXPECT_TRUE(Fenwyr::ServerCompatibleService::PackageFolder().empty());
    EXPECT_EQ(RunAndCapture("find", {foreign, "-mindepth", "1"}), "");
}
