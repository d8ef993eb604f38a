// The server switch against the account and configuration stand-ins on 127.0.0.1, with
// the device-management stand-in on a private system bus for client installs.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/ServerSocket.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

#include "model/Events.h"
#include "control/ServerConfigController.h"
#include "service/Device.h"
#include "service/ServerCompatibleService.h"
#include "service/ServerConfig.h"
#include "services/AccountStandIn.h"
#include "services/ConfigServiceStandIn.h"
#include "support/ConfigFixture.h"
#include "support/DBusTestBus.h"
#include "support/FakeDunmere.h"
#include "util/Hex.h"
#include "support/LogCapture.h"
#include "support/ScopedDeployment.h"
#include "support/StandInDevice.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "util/Config.h"
#include "util/Deployment.h"
#include "util/Workers.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;
using Endpoint = AccountStandIn::Endpoint;
using Tls = HttpTestServer::Tls;

namespace {

// Upper limit in milliseconds for waiting on an answer. Tests assert the result of the wait, so a
// controller that never answers fails the test instead of hanging it.
constexpr int kWaitMs = 20000;
const char* const kSavedPrivate = "https://saved.example.com";

// What the form was told, and on which thread.
struct FormLog {
    // Lists rather than last values: comparing with a one-element list fails on a wrong answer and
    // also on a repeated one.
    std::vector<int> errors;
    std::vector<bool> dones;
    bool offGuiThread = false;

    // The callback keeps a plain pointer to this log, so the log has to live as long as the
    // controller may still answer through it.
    ServerConfigController::ErrorCallback Error() {
        return [this](StateCode code) {
            Note();
            errors.push_back(code);
        };
    }
    ServerConfigController::DoneCallback Done() {
        return [this](bool downloaded) {
            Note();
            dones.push_back(downloaded);
        };
    }
    // Counts both kinds of answer, so a wait also ends on the unexpected kind and the test then
    // fails on the comparison, not on the time limit.
    size_t Answers() const { return errors.size() + dones.size(); }

private:
    void Note() { offGuiThread |= !wxThread::IsMain(); }
};

// Holds configuration requests until released (bounded).
class Gate {
public:
    Gate() : m_open(m_promise.get_future().share()) {}
    // The hook takes its own copy of the shared future and so does not depend on the Gate object.
    // Once the gate is open, later requests pass without waiting.
    std::function<void(const RecordedRequest&)> Hook() {
        auto open = m_open;
        return [open](const RecordedRequest&) { open.wait_for(std::chrono::seconds(10)); };
    }
    void Open() {
        // A promise can be fulfilled only once and throws on a second try. The exchange lets the
        // destructor call Open() again after a test has already done so.
        if (!m_opened.exchange(true)) {
            m_promise.set_value();
        }
    }
    // A failed ASSERT leaves the test early; opening here lets a held request go on at once
    // instead of sitting out its ten seconds.
    ~Gate() { Open(); }

private:
    // Must stay declared before m_open: members are initialised in declaration order, and m_open
    // is made from this promise's future.
    std::promise<void> m_promise;
    std::shared_future<void> m_open;
    std::atomic<bool> m_opened{false};
};

// Runs the controller on the main thread under an event loop of the test's own. Timer ticks and
// posted events arrive only while a helper pumps that loop, so what a test reads between two pumps
// was set by the call itself.
class ServerSwitch : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        // Skipping returns from SetUp here, with the loop and controller still null. TearDown runs
        // all the same and only resets empty pointers.
        if (!HasDisplay()) {
            GTEST_SKIP() << "the 500 ms timer needs the GUI event loop";
        }
        Device::getInstance().Init(std::make_unique<FixedDevice>());
        m_loop.reset(wxTheApp->GetTraits()->CreateEventLoop());
        m_activator = std::make_unique<wxEventLoopActivator>(m_loop.get());
        Recorder().Clear();
        SaveSelection(0, kSavedPrivate);
    }
    void TearDown() override {
        // The controller goes first, while its event loop is still active. The activator follows,
        // because it refers to the loop and puts the previously active one back; the loop itself
        // goes last.
        controller.reset();
        m_activator.reset();
        m_loop.reset();
        Deployment::Load(Deployment::DefaultPath());
        ConfigFixture::TearDown();
    }

    // The account and configuration stand-ins; the public servers of the deployment
    // settings point at them too.
    void Serve(Tls tls = Tls::None) {
        account = std::make_unique<AccountStandIn>(tls);
        config = std::make_unique<ConfigServiceStandIn>(*account);
        deployment = std::make_unique<ScopedDeployment>(account->Url());
    }

    // A controller over a server table that starts from the stored selection.
    void MakeController(const std::string& caFile = "") {
        // The table reads the file here, so SaveSelection() has to come before MakeController()
        // for a test's starting mode to count.
        table = std::make_shared<ServerConfig>();
        table->LoadConfigFromLocal();
        ServerConfigControlerImpl::Options options;
        auto serverTable = table;
        // The factory holds its own reference to the table, so services it makes later share the
        // table the test inspects, even if the fixture's member is replaced.
        options.makeService = [serverTable, caFile] {
            return std::make_unique<ServerCompatibleService>(serverTable, caFile);
        };
        options.serverConfig = table;
        // A restart is only counted, which lets tests check both that it was asked for and that it
        // was asked for once.
        options.restart = [this] { ++restarts; };
        // With no function set, the option is left alone and the controller uses its own way to
        // install; the device-service test below depends on that.
        if (install) {
            options.install = install;
        }
        controller = std::make_unique<ServerConfigControlerImpl>(options);
    }

    static void SaveSelection(long mode, const std::string& privateUrl) {
        ConfigFile file;
        file.Write(ConfigAttr::SERVER_MODE, mode);
        file.Write(ConfigAttr::PRI_SERVER_ADDR, privateUrl);
    }
    // "mode address" as the configuration file keeps them.
    static std::string SavedSelection() {
        ConfigFile file;
        // The default of -1 makes a missing mode show up as "-1", which cannot be mistaken for
        // either stored mode.
        return std::to_string(file.ReadLong(ConfigAttr::SERVER_MODE, -1)) + " " +
               file.ReadString(ConfigAttr::PRI_SERVER_ADDR);
    }

    // A public check whose configuration request waits at `gate`; returns once it waits.
    void StartHeldPublicCheck(Gate& gate, FormLog& form) {
        Serve();
        // Starts from private mode, so that storing the public selection changes the file from "1
        // ..." to "0 ..." and a check that stores nothing is told apart.
        SaveSelection(1, kSavedPrivate);
        MakeController();
        // The hook has to be in place before the check starts, or the request could pass unheld.
        config->OnRequest(gate.Hook());
        controller->SetPublicServer(form.Error(), form.Done());
        ASSERT_TRUE(PumpUntil([&] { return !config->Requests().empty(); }, kWaitMs));
    }

    static bool WaitFor(const FormLog& form, size_t answers = 1) {
        return PumpUntil([&] { return form.Answers() >= answers; }, kWaitMs);
    }

    std::unique_ptr<AccountStandIn> account;
    std::unique_ptr<ConfigServiceStandIn> config;
    std::unique_ptr<ScopedDeployment> deployment;
    std::shared_ptr<ServerConfig> table;
    std::function<bool(const std::string&, const std::string&)> install;
    int restarts = 0;
    std::unique_ptr<ServerConfigControlerImpl> controller;

private:
    std::unique_ptr<wxEventLoopBase> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};

}  // namespace

TEST_F(ServerSwitch, SwitchThatFitsIsStoredAnnouncedAndReported) {
    Serve();
    struct Case {
        std::string label;
        bool toPrivate;
        long modeBefore;
        std::string log;
    };
    // Both cases start in the opposite mode, so the expected file content can only come from the
    // switch.
    for (const Case& c : {Case{"to the public servers", false, 1, "start SetPublicServer"},
                          Case{"to the private server", true, 0, "start SetPrivateServer"}}) {
        SCOPED_TRACE(c.label);
        SaveSelection(c.modeBefore, kSavedPrivate);
        Recorder().Clear();
        MakeController();
        LogCapture log;
        FormLog form;
        const size_t asked = config->Requests().size();
        if (c.toPrivate) {
            controller->SetPrivateServer(account->Url(), form.Error(), form.Done());
        } else {
            controller->SetPublicServer(form.Error(), form.Done());
        }
        // Read before the loop is pumped: the switch is marked as running by the time the call
        // returns.
        EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 1);
        ASSERT_TRUE(WaitFor(form));

        // One answer, and false in it: the server accepted this client, so none was downloaded.
        EXPECT_EQ(form.dones, std::vector<bool>{false});
        EXPECT_TRUE(form.errors.empty());
        EXPECT_FALSE(form.offGuiThread);
        EXPECT_EQ(SavedSelection(), c.toPrivate ? "1 " + account->Url() : std::string("0 ") + kSavedPrivate);
        // The table in memory has to agree with the file, since the rest of the client works from
        // the table.
        EXPECT_EQ(table->GetCurrentMode(), c.toPrivate ? 1 : 0);
        EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 0);
        // A condition that is never true keeps the loop running for the full 50 ms. Queued events
        // arrive, including a second announcement that the count below would catch.
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(Recorder().Count(fwEVT_SERVER_CHANGE), 1u);
        EXPECT_TRUE(log.Contains(c.log));
        EXPECT_TRUE(log.Contains("check version state VERSIONMATCH"));
        EXPECT_EQ(config->Requests().size(), asked + 1);
    }
}

TEST_F(ServerSwitch, RefusedCheckReportsItsStateCodeAndStoresNothing) {
    Serve();
    std::string closed;
    {
        // Port 0 lets the system pick a free port. The socket closes at the end of this block,
        // leaving an address on which nothing listens, so connecting fails quickly.
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        closed = "http://127.0.0.1:" + std::to_string(socket.address().port());
    }
    struct Case {
        std::string label;
        std::function<void()> script;
        bool unreachable;
        StateCode code;
        std::string log;
    };
    // The rows fail at different points of the check. A server error from the account service
    // gives STATE_CONNECT_ERROR, while the same status from the configuration service gives
    // STATE_TIMEOUT.
    const std::vector<Case> cases = {
        {"server not reachable", [] {}, true, STATE_NETWORK_ERROR, "check version state NETWORDKERROR"},
        {"account service error", [&] { account->Script(Endpoint::ClientToken, Reply::Json(500, R"({"code":5001001})")); },
         false, STATE_CONNECT_ERROR, "check version state CONNECTERROR"},
        {"another client wanted but none offered",
         [&] { config->Refuse("403100100", R"({"upgradeURL":"https://dl.example.com/c.deb"})"); }, false,
         STATE_CONNECT_ERROR, "check version state CONNECTERROR"},
        {"configuration service fails", [&] { config->Script(Reply::Json(500, "{}")); }, false, STATE_TIMEOUT,
         "check version state TIMEOUT"},
    };
    // One controller serves all rows, which also shows that a failed check leaves it ready for the
    // next request.
    MakeController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.script();
        LogCapture log;
        FormLog form;
        controller->SetPrivateServer(c.unreachable ? closed : account->Url(), form.Error(), form.Done());
        ASSERT_TRUE(WaitFor(form));
        EXPECT_EQ(form.errors, std::vector<int>{c.code});
        EXPECT_TRUE(form.dones.empty());
        EXPECT_FALSE(form.offGuiThread);
        EXPECT_TRUE(log.Contains(c.log));
        EXPECT_EQ(SavedSelection(), std::string("0 ") + kSavedPrivate);
        // The typed address must not linger in memory either, or a later save of the table could
        // write it.
        EXPECT_EQ(table->GetPrivateUrl(), kSavedPrivate);
        EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 0);
        // Takes back the row's failure. Otherwise the account error of the second row would also
        // decide the rows after it.
        account->ClearScript(Endpoint::ClientToken);
        config->Script(Reply::Json(200, "{}"));
    }
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Recorder().Count(fwEVT_SERVER_CHANGE), 0u);
}

TEST_F(ServerSwitch, InvalidAddressWhileACheckRunsLeavesTheStoredServerUntouched) {
    Gate gate;
    FormLog first;
    StartHeldPublicCheck(gate, first);

    FormLog second;
    {
        LogCapture log;
        controller->SetPrivateServer("not an address", second.Error(), second.Done());
        EXPECT_TRUE(log.Contains("url is not valid"));
    }
    // Told at once; the running check goes on as it was.
    EXPECT_EQ(second.errors, std::vector<int>{STATE_INVALID_URL});
    EXPECT_TRUE(first.errors.empty());
    // Refusing the second address must not reset the state, because the first check still owns it.
    EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 1);

    gate.Open();
    ASSERT_TRUE(WaitFor(first));
    EXPECT_EQ(first.dones, std::vector<bool>{false});
    // The end of the first check must not be reported to the second form, whose callbacks were
    // passed with a refused address.
    EXPECT_EQ(second.Answers(), 1u);
    // The public servers were asked for and stored; the typed address went nowhere.
    EXPECT_EQ(SavedSelection(), std::string("0 ") + kSavedPrivate);
    EXPECT_EQ(table->GetPrivateUrl(), kSavedPrivate);
}

// The controller goes while its check waits for the server: the check is the program's
// to wait for, ends on shared state, and reports nothing.
TEST_F(ServerSwitch, ACheckOutlivingItsControllerIsABackgroundWorkerOfTheProgram) {
    Gate gate;
    FormLog form;
    StartHeldPublicCheck(gate, form);
    controller.reset();
    // The state is read without an object, so it outlasts the controller; it has to return to 0
    // here or the next controller would appear busy.
    EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 0);
    EXPECT_EQ(BackgroundWorkers().Running(), 1);
    // The closed gate keeps the worker busy, so this short wait must run out. The wait after
    // opening then shows that the worker ends by itself.
    EXPECT_FALSE(BackgroundWorkers().Wait(std::chrono::milliseconds(200)));

    gate.Open();
    EXPECT_TRUE(BackgroundWorkers().Wait(std::chrono::seconds(20)));
    PumpUntil([] { return false; }, 600);  // a poll tick would have come meanwhile
    EXPECT_EQ(form.Answers(), 0u);
    EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 0);
    // Mode 1 is what the helper stored. The check asked for mode 0 and ended normally, but without
    // its controller nothing is saved.
    EXPECT_EQ(SavedSelection(), std::string("1 ") + kSavedPrivate);
}

TEST_F(ServerSwitch, NewRequestSupersedesTheRunningOneAndItsLateResultIsIgnored) {
    Gate gate;
    FormLog first;
    StartHeldPublicCheck(gate, first);

    FormLog second;
    controller->SetPrivateServer(account->Url(), second.Error(), second.Done());
    // The replaced form hears of it during the call, before the loop is pumped, so it is not left
    // waiting for an answer.
    EXPECT_EQ(first.errors, std::vector<int>{STATE_SUPERSEDED});

    gate.Open();
    ASSERT_TRUE(WaitFor(second));
    PumpUntil([] { return false; }, 1200);  // two more ticks: the first check's end changes nothing
    EXPECT_EQ(second.dones, std::vector<bool>{false});
    EXPECT_EQ(first.Answers(), 1u);
    EXPECT_EQ(SavedSelection(), "1 " + account->Url());
    // One announcement for two requests: only the later request changed the server.
    EXPECT_EQ(Recorder().Count(fwEVT_SERVER_CHANGE), 1u);
}

TEST_F(ServerSwitch, DownloadRetriesAreCountedForEachRequest) {
    Serve(Tls::Trusted);  // packages come over https only
    MakeController(HttpTestServer::CaFile());
    const std::string package = PatternBytes(0, 50000);
    const std::string path = "/packages/veltrano-client.deb";
    std::atomic<int> served{0};
    std::atomic<int> failFirst{1};
    // With failFirst at 1, request 1 gets status 500 and request 2 gets the package. With 100, all
    // three downloads allowed for a request fail.
    account->Server().Route(path, [&](const RecordedRequest&) {
        return ++served <= failFirst ? Reply::Json(500, "{}") : Reply::Text(200, package);
    });
    config->DemandUpgrade(account->Url() + path, Md5Hex(package));

    // One failed download, then the client arrives: two downloads, one retry.
    LogCapture log;
    FormLog first;
    controller->SetPrivateServer(account->Url(), first.Error(), first.Done());
    ASSERT_TRUE(WaitFor(first));
    EXPECT_EQ(first.dones, std::vector<bool>{true});
    EXPECT_EQ(served, 2);
    // The client is on disk and the switch waits for Apply or Cancel. Until one of them is called
    // the state stays at 6 and the file is unchanged.
    EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 6);
    EXPECT_TRUE(log.Contains("check version state kErrorDownload"));
    // The number goes down with the failures: 2 after the first failed download and 1 after the
    // second, as the request further below shows.
    EXPECT_TRUE(log.Contains("retry to download  time 2"));
    EXPECT_TRUE(log.Contains("check version state kFinishDownload"));

    // The user declines: nothing stored; a second cancel and a late apply do nothing.
    controller->CancelSetServerConfig();
    EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 0);
    EXPECT_TRUE(log.Contains("cancel set server config"));
    // A new capture is needed because the first one already holds the cancel line and could not
    // show whether a second cancel logged anything.
    LogCapture later;
    controller->CancelSetServerConfig();
    controller->ApplySetServerConfig();
    EXPECT_FALSE(later.Contains("cancel set server config"));
    EXPECT_FALSE(later.Contains("apply set server config"));
    EXPECT_EQ(SavedSelection(), std::string("0 ") + kSavedPrivate);

    // The next request has its full three downloads however the last one went.
    served = 0;
    failFirst = 100;
    FormLog second;
    controller->SetPrivateServer(account->Url(), second.Error(), second.Done());
    ASSERT_TRUE(WaitFor(second));
    EXPECT_EQ(second.errors, std::vector<int>{STATE_DOWNLOAD_FAILED});
    // A count carried over from the first request, which had already used up a failure, would stop
    // short of three here.
    EXPECT_EQ(served, 3);
    EXPECT_TRUE(later.Contains("retry to download  time 1"));
    EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 0);
    EXPECT_EQ(SavedSelection(), std::string("0 ") + kSavedPrivate);
    EXPECT_EQ(restarts, 0);
}

TEST_F(ServerSwitch, PackageFromAnUntrustedServerIsNeverAccepted) {
    Serve(Tls::Trusted);
    HttpTestServer untrusted(Tls::SelfSigned);
    const std::string package = "client package";
    untrusted.Route("/c.deb", Reply::Text(200, package));
    // The digest is the right one for this package, so only the server's certificate can be the
    // reason for the refusal.
    config->DemandUpgrade(untrusted.Url("/c.deb"), Md5Hex(package));
    MakeController(HttpTestServer::CaFile());

    FormLog form;
    controller->SetPrivateServer(account->Url(), form.Error(), form.Done());
    ASSERT_TRUE(WaitFor(form));
    EXPECT_EQ(form.errors, std::vector<int>{STATE_DOWNLOAD_FAILED});
    // Three connections but no request: each try breaks off in the TLS handshake, before a path is
    // sent. A certificate failure therefore uses up the normal three tries.
    EXPECT_EQ(untrusted.RequestCount(), 0u);
    EXPECT_EQ(untrusted.ConnectionCount(), 3u);
}

TEST_F(ServerSwitch, DownloadedClientIsInstalledThroughTheDeviceServiceBeforeTheSwitchIsStored) {
    DBusTestBuses buses;
    buses.Start();
    FakeDunmere dunmere(buses);
    dunmere.Start();
    Serve(Tls::Trusted);
    ASSERT_TRUE(dunmere.UseInShippedDeployment());
    const std::string package = PatternBytes(0, 120000);
    config->DemandUpgrade(config->ServePackage(package), Md5Hex(package));

    struct Case {
        std::string label;
        bool tamper;              // the file changes between download and install
        bool swapAtToken;         // another file takes its place while the install token is asked
        std::string executeReply; // "" for the service's own answer
        bool installed;
    };
    const std::vector<Case> cases = {
        {"installed", false, false, "", true},
        {"package changed after its download", true, false, "", false},
        {"package swapped after its last check", false, true, "", false},
        {"service refuses the install", false, false, R"({"code":1,"msg":"dpkg failed"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The first row ends in private mode, so the starting selection is written again before
        // MakeController() reads it.
        SaveSelection(0, kSavedPrivate);
        dunmere.SetExecuteReply(c.executeReply);
        // The recorded requests pile up over the rows, so each row compares with the count it
        // started from.
        const size_t installsBefore = dunmere.Requests().size();
        restarts = 0;
        Recorder().Clear();
        MakeController(HttpTestServer::CaFile());
        LogCapture log;

        FormLog form;
        controller->SetPrivateServer(account->Url(), form.Error(), form.Done());
        ASSERT_TRUE(WaitFor(form));
        ASSERT_EQ(form.dones, std::vector<bool>{true});
        const std::string file = controller->GetDownloadPath();
        EXPECT_EQ(file, HomeDir() + "/.cache/Veltrano_update/update.exe");
        struct stat st {};
        ASSERT_EQ(::stat((HomeDir() + "/.cache/Veltrano_update").c_str(), &st), 0);
        // Only the owner may enter or list the folder, which keeps other users of the machine from
        // replacing the package in it.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(ReadFile(file), package);
        if (c.tamper) {
            WriteFile(file, package + "extra");
        }
        // Prepared in another folder in advance, so the swap is a single rename that replaces the
        // checked file in one step, with no half-written state.
        const std::string planted = MakeTempDir("planted") + "/update.exe";
        WriteFile(planted, "someone else's package");
        // The token is asked for after the client's last check and before the install call, so a
        // swap here falls exactly between the two.
        dunmere.SetOnToken([&] {
            if (c.swapAtToken) {
                std::rename(planted.c_str(), file.c_str());
            }
        });

        controller->ApplySetServerConfig();
        EXPECT_TRUE(log.Contains("apply set server config"));
        // Ends on either outcome. The error list is empty at this point, because the download
        // itself was answered through Done.
        ASSERT_TRUE(PumpUntil([&] { return restarts > 0 || !form.errors.empty(); }, kWaitMs));
        PumpUntil([] { return false; }, 50);

        const auto installs = dunmere.Requests();
        // The changed file is found by the client's own check before the service is called, so no
        // request is recorded.
        if (c.tamper) {
            EXPECT_EQ(installs.size(), installsBefore) << "a package that no longer verifies went to the service";
        } else {
            ASSERT_EQ(installs.size(), installsBefore + 1);
            EXPECT_EQ(installs.back().debPath, file);
            EXPECT_TRUE(installs.back().digestMatches);
            EXPECT_TRUE(installs.back().wellFormed);
            // The digest sent belongs to the bytes the client checked, not to what lies on the
            // disk later. In the swapped row it therefore differs from the file, packageMatches is
            // false, and the install does not happen.
            EXPECT_EQ(installs.back().debSha256, Sha256Hex(package)) << "the digest of what the client checked";
            EXPECT_EQ(installs.back().packageMatches, !c.swapAtToken);
        }
        if (c.installed) {
            EXPECT_EQ(restarts, 1);
            EXPECT_TRUE(form.errors.empty());
            EXPECT_EQ(SavedSelection(), "1 " + account->Url());
        } else {
            EXPECT_EQ(restarts, 0);
            // A failed install is reported with the same code as a failed download, on top of the
            // earlier true in dones.
            EXPECT_EQ(form.errors, std::vector<int>{STATE_DOWNLOAD_FAILED});
            EXPECT_EQ(SavedSelection(), std::string("0 ") + kSavedPrivate);
            EXPECT_EQ(table->GetCurrentMode(), 0);
        }
        // Stored without announcing: the restart logs in anew.
        EXPECT_EQ(Recorder().Count(fwEVT_SERVER_CHANGE), 0u);
        EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 0);
        // The callback refers to this row's local variables, so it is removed before they go out
        // of scope.
        dunmere.SetOnToken(nullptr);
    }
}

TEST(ServerAddress, AcceptedFormsAndPlainHttp) {
    // Checking an address needs neither a service nor a running event loop, so only the table is
    // supplied and the test does without the fixture.
    ServerConfigControlerImpl::Options options;
    options.serverConfig = std::make_shared<ServerConfig>();
    ServerConfigControlerImpl controller(options);
    struct Case {
        std::string url;
        bool valid;
    };
    // The rows sit on the edges of the rules. Port 65535 passes while 0 and 99999 do not, and a
    // colon needs a port after it. "10.0.0.1123" must be refused as a whole, not accepted for a
    // valid address at its start.
    const std::vector<Case> cases = {
        {"10.0.0.1:8080", true},
        {"10.0.0.1", true},
        {"http://192.168.1.20:80", true},
        {"HTTPS://Meet.Example.COM", true},
        {"https://www.example.com:8443/api/", true},
        {"meet.example.com:65535", true},
        {"256.1.1.1", false},
        {"localhost", false},
        {"10.0.0.1:123456", false},
        {"10.0.0.1:8080/x", false},
        {"example.com:99999", false},
        {"example.com:0", false},
        {"10.0.0.1:0", false},
        {"https://10.0.0.1:", false},
        {"10.0.0.1123", false},
        {"10.0.0.255999", false},
        {"ftp://example.com", false},
        {"", false},
        {"https://a.example.com/" + std::string(5000, 'x'), false},
    };
    for (const Case& c : cases) {
        // The text is cut to 60 characters so that a failure on the 5000-character row stays
        // readable.
        EXPECT_EQ(controller.CheckURLValid(c.url), c.valid) << c.url.substr(0, 60);
    }
    EXPECT_TRUE(ServerConfigController::IsPlainHttp("http://10.0.0.1:8080"));
    // An address without a scheme counts as plain HTTP, and the scheme is compared without regard
    // to case.
    EXPECT_TRUE(ServerConfigController::IsPlainHttp("10.0.0.1:8080"));
    EXPECT_FALSE(ServerConfigController::IsPlainHttp("HTTPS://meet.example.com"));
}

TEST(ServerSwitchRestart, NewProcessStartsOnlyAfterTheOldOneEnded) {
    const std::string dir = MakeTempDir("relaunch");
    struct Case {
        std::string label;
        int waitLimitMs;
        bool started;
    };
    for (const Case& c : {Case{"ends in time", 20000, true}, Case{"still running at the limit", 100, false}}) {
        SCOPED_TRACE(c.label);
        // Named after the limit, giving "20000" and "100", so the second case cannot find the file
        // of the first.
        const std::string marker = dir + "/" + std::to_string(c.waitLimitMs);
        // The pipe controls how long the old process lives: the child reads until the parent
        // closes the writing end. The child closes its own copy of that end first, or it would
        // never see the end of the stream.
        int release[2];
        ASSERT_EQ(::pipe(release), 0);
        const pid_t old = ::fork();
        ASSERT_GE(old, 0);
        if (old == 0) {
            ::close(release[1]);
            // With sh -c, the argument after the script becomes $0. The marker's path thus reaches
            // the script as a parameter and needs no quoting inside it.
            const bool asked = ServerConfigControlerImpl::RelaunchAfterExit(
                {"/bin/sh", "-c", "echo started > \"$0\"", marker}, c.waitLimitMs);
            char byte;
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(asked ? 0 : 1);
        }
        ::close(release[0]);
        // Longer than the 100 ms limit, so in the second case the limit passes while the old
        // process is still alive.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(ReadFile(marker), "") << "started while the old process still ran";
        ::close(release[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(old, &status, 0), old);
        // Zero in both cases: the call reports that the relaunch was set up and returns before the
        // old process ends. Running into the limit later is not part of its result.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // A start is polled for and ends the loop early, so ten seconds is only a bound. That
        // nothing starts can be shown only by waiting, hence the full 800 ms in that case.
        const long long end = NowMs() + (c.started ? 10000 : 800);
        while (ReadFile(marker).empty() && NowMs() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(ReadFile(marker), c.started ? "started\n" : "");
    }
}

// A client that does not have its digest, or that the server refuses, comes the same way
// again: given up after one download instead of three.
TEST_F(ServerSwitch, DownloadsThatANewTryCannotMendAreNotRetried) {
    Serve(Tls::Trusted);
    MakeController(HttpTestServer::CaFile());
    const std::string package = PatternBytes(0, 50000);
    // The first reply has the expected length but other bytes, so only the digest can reject it.
    // The second is a client error, unlike the status 500 that earns a retry in the test of
    // download retries.
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"another digest", Reply::Text(200, PatternBytes(1, 50000))},
        {"refused", Reply::Json(404, "{}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each row keeps the request count below from including the other
        // row's download.
        const std::string path = std::string("/packages/") + (c.reply.status == 200 ? "digest" : "refused") + ".deb";
        account->Server().Route(path, c.reply);
        config->DemandUpgrade(account->Url() + path, Md5Hex(package));
        LogCapture log;
        FormLog form;
        controller->SetPrivateServer(account->Url(), form.Error(), form.Done());
        ASSERT_TRUE(WaitFor(form));
        EXPECT_EQ(form.errors, std::vector<int>{STATE_DOWNLOAD_FAILED});
        EXPECT_EQ(account->Server().Requests(path).size(), 1u);
        EXPECT_FALSE(log.Contains("retry to download"));
        EXPECT_EQ(ServerConfigControlerImpl::SwitchState(), 0);
    }
}
