#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/URI.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

#include "VexMESim.h"
#include "app/LoginFlow.h"
#include "model/Events.h"
#include "control/NotificationAgent.h"
#include "service/AuthenticateService.h"
#include "service/Device.h"
#include "service/ServerConfig.h"
#include "services/AccountStandIn.h"
#include "support/HostileAnswers.h"
#include "services/TestCertificates.h"
#include "support/ConfigFixture.h"
#include "support/LogCapture.h"
#include "support/ScopedDeployment.h"
#include "support/ScopedEnv.h"
#include "support/SioPeer.h"
#include "support/TestApp.h"
#include "util/Config.h"
#include "util/Secret.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;
using Endpoint = AccountStandIn::Endpoint;

namespace {

// Serves both TestDevice and LoginJob::loginString, so the two routes give the same text. Its
// deviceName equals kHost and its sn equals what getSN() returns; keep them in step.
const std::string kLoginText = R"({"distributor":"Deb","sn":"NONE","deviceName":"room-7","deviceModel":"VX-1"})";
const std::string kHost = "room-7";
// An upper bound for waits that normally end sooner. It has to stay well above the three seconds a
// login retry waits before it even starts.
constexpr int kLoginWaitMs = 10000;

class TestDevice : public DeviceInfo {
public:
    std::string getSN() override { return "NONE"; }
    std::string getLoginString() override { return kLoginText; }
    // Ignores the new number, so getSN() keeps agreeing with kLoginText through a whole test.
    void updateSN(const std::string&) override {}
};

// The home screen: what it was told, in order, and whether always on the GUI thread.
class RecordingScreen : public LoginScreen {
public:
    bool HasIndex() const override { return hasIndex; }
    void OnLogin() override { Add("OnLogin"); }
    void LoginFailed(int code) override { Add("LoginFailed " + std::to_string(code)); }
    void OnLogined(const std::string& userId) override { Add("OnLogined " + userId); }
    void OnLogout() override { Add("OnLogout"); }
    void OnServerChanged() override { Add("OnServerChanged"); }
    void SetConnection(const std::string& url, const std::string& userId, const std::string& token) override {
        Add("SetConnection " + url + " " + userId + " " + token);
    }

    bool Has(const std::string& entry) const {
        for (const auto& e : entries) {
            if (e == entry) {
                return true;
            }
        }
        return false;
    }
    // Counts entries that begin with the prefix: rfind with position 0 can match only at the
    // start. "OnLogined" therefore counts "OnLogined 12345" whatever the user id, while "OnLogin"
    // would count both "OnLogin" and "OnLogined 12345".
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& e : entries) {
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    // Stands for a home panel that is already there; a test clears it to act before that point.
    bool hasIndex = true;
    std::vector<std::string> entries;
    bool offGuiThread = false;

private:
    // Takes no lock, because entries belongs to the GUI thread. One call from any other thread
    // sets offGuiThread, and later calls on the right thread do not clear it.
    void Add(const std::string& entry) {
        offGuiThread = offGuiThread || !wxThread::IsMain();
        entries.push_back(entry);
    }
};

// An agent that records what the login does with it.
class LoginRecordingAgent : public NotificationAgentI {
public:
    void registerObserver(ServiceNoticeObserver*) override {}
    void unregisterObserver(ServiceNoticeObserver*) override {}
    // The brackets make an empty id or token visible as "[]" in a failed comparison.
    void setupSocket(std::string nsp, std::string endpointId, std::string token) override {
        Add("setupSocket " + nsp + " [" + endpointId + "] [" + token + "]");
    }
    // Parameters are written in the iteration order of Params, and the expected text in the first
    // test relies on accessToken coming before endpointId.
    void openSocket(std::string url, Params query) override {
        std::string text = "openSocket " + url;
        for (const auto& [key, value] : query) {
            text += " " + key + "=" + value;
        }
        Add(text);
    }
    void connectNsp(std::string, Params) override {}
    void closeSocket() override { Add("closeSocket"); }
    void syncState() override {}
    int socketStatus() const override { return 2; }

    // Returns a copy made under the lock, so the caller can compare it while another thread is
    // still adding calls.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// The product's agent, with the connection sent to a test peer instead of the base URL
// (which serves the account stand-in); the URL it was asked for is kept.
class RedirectedAgent : public NotificationAgentI {
public:
    RedirectedAgent(std::shared_ptr<NotificationAgentI> real, std::string peerUrl)
        : m_real(std::move(real)), m_peerUrl(std::move(peerUrl)) {}
    void registerObserver(ServiceNoticeObserver* o) override { m_real->registerObserver(o); }
    void unregisterObserver(ServiceNoticeObserver* o) override { m_real->unregisterObserver(o); }
    void setupSocket(std::string nsp, std::string e, std::string t) override { m_real->setupSocket(nsp, e, t); }
    // Only the address is replaced. The query goes on unchanged, so the peer sees the very
    // endpointId and accessToken the login chose.
    void openSocket(std::string url, Params query) override {
        askedUrl = url;
        m_real->openSocket(m_peerUrl, query);
    }
    void connectNsp(std::string nsp, Params params) override { m_real->connectNsp(nsp, params); }
    void closeSocket() override { m_real->closeSocket(); }
    void syncState() override { m_real->syncState(); }
    int socketStatus() const override { return m_real->socketStatus(); }
    void setMeetingStateReader(std::function<int()> r) override { m_real->setMeetingStateReader(std::move(r)); }

    std::string askedUrl;

private:
    std::shared_ptr<NotificationAgentI> m_real;
    std::string m_peerUrl;
};

// Takes the bare method name, as in EngineCalls("authenticate"), and adds the prefix under which
// the simulator files engine calls. Tests that log in more than once call clearCalls() in between,
// so that the result covers one login.
std::vector<VexME::Sim::Call> EngineCalls(const std::string& op) {
    return VexME::Sim::calls("MediaEngine." + op);
}

class LoginFlow_ : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        Device::getInstance().Init(std::make_unique<TestDevice>());
        deployment = std::make_unique<ScopedDeployment>(account.Url());
        servers = std::make_shared<ServerConfig>();
        auth = std::make_shared<AuthenticateService>(servers, HttpTestServer::CaFile());
        auth->reloadServerType();
        engine = VexME::VexMediaEngineI::create();
        // Comes after create(), so a test starts from a reset simulator whatever creating the
        // engine did to it.
        VexME::Sim::reset();

        // Runs the closures queued on the hub. Without this handler the events would be delivered
        // and ignored, and no queued result would show.
        hub.Bind(fwEVT_RUN_FUNCTION, [](RunFunctionEvent& e) { e.m_function(); });
        GuiLoginSink::Handlers handlers;
        handlers.screen = [this]() -> LoginScreen* { return &screen; };
        handlers.storeSelfName = [this](const std::string& name) { selfName = name; };
        handlers.checkForUpdate = [this] { ++updateChecks; };
        // Swaps the agents under the lock and hands the old one back to the caller, so the lock is
        // released before the caller drops it. The raw pointer must be noted first, as the move
        // leaves made empty.
        handlers.installAgent = [this](std::shared_ptr<NotificationAgentI> made) {
            std::lock_guard<std::mutex> lock(agentMutex);
            installed.push_back(made.get());
            return std::exchange(agent, std::move(made));
        };
        sink = std::make_shared<GuiLoginSink>(&hub, handlers);
        timer.SetOwner(&hub);
        // A timer tick starts a login on a new worker, so the event loop is not blocked. Job() is
        // called on that worker and picks up the settings as they are then. The thread is kept so
        // that TearDown can join it.
        hub.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { workers.emplace_back([this] { RunLogin(Job(), *sink); }); });
    }

    void TearDown() override {
        // Stopped first, so that no tick can add a worker while the list is being joined.
        timer.Stop();
        for (auto& worker : workers) {
            worker.join();
        }
        // Closed only after the joins, since every retry worker uses the sink by reference.
        sink->Close();
        {
            std::lock_guard<std::mutex> lock(agentMutex);
            if (agent) {
                agent->closeSocket();
            }
            agent.reset();
        }
        // The fixture gives up its own reference before the engine is destroyed; the jobs of the
        // joined workers have already released theirs.
        engine.reset();
        VexME::VexMediaEngineI::destroy();
        ConfigFixture::TearDown();
    }

    // Makes a snapshot: selvane and createAgent are copied, so a test sets them before this call.
    // A job already built does not follow later changes.
    LoginJob Job() {
        LoginJob job;
        job.auth = auth;
        job.engine = engine;
        job.servers = servers;
        job.hostName = [] { return kHost; };
        job.loginString = [] { return kLoginText; };
        job.selvane = selvane;
        job.createAgent = createAgent;
        return job;
    }

    // One login on a worker, its GUI-thread results handed over.
    void LoginNow(const LoginJob& job) {
        // The main thread is blocked in join() while the login runs, so RunLogin must be able to
        // finish without waiting for the GUI thread. Its queued results are handled by the pump
        // afterwards, whose condition is never true and which thus lasts the full 200 ms.
        std::thread([&] { RunLogin(job, *sink); }).join();
        // The closures and CallAfter calls the worker queued, in order.
        PumpUntil([] { return false; }, 200);
    }
    void LoginNow() { LoginNow(Job()); }

    // The copy keeps the agent alive for the caller even if a login replaces it right after the
    // lock is released.
    std::shared_ptr<NotificationAgentI> Agent() {
        std::lock_guard<std::mutex> lock(agentMutex);
        return agent;
    }

    // Timers fire only while an event loop runs.
    wxEventLoop loop;
    // Declared after the loop it activates, so it is destroyed first and never refers to a dead
    // loop.
    wxEventLoopActivator activeLoop{&loop};
    AccountStandIn account{HttpTestServer::Tls::Trusted};
    std::unique_ptr<ScopedDeployment> deployment;
    std::shared_ptr<ServerConfig> servers;
    std::shared_ptr<AuthenticateService> auth;
    std::shared_ptr<VexME::VexMediaEngineI> engine;
    wxEvtHandler hub;
    wxTimer timer;
    RecordingScreen screen;
    std::shared_ptr<GuiLoginSink> sink;
    std::string selfName;
    int updateChecks = 0;
    // Guards agent and installed, which a login can change while the test's main thread reads
    // them.
    std::mutex agentMutex;
    std::shared_ptr<NotificationAgentI> agent;
    std::vector<const NotificationAgentI*> installed;  // in the order the GUI thread took them
    bool selvane = false;
    // By default every login of a test gets this same agent, so its recorded calls add up over
    // several logins.
    std::shared_ptr<LoginRecordingAgent> recordingAgent = std::make_shared<LoginRecordingAgent>();
    std::function<std::shared_ptr<NotificationAgentI>(AuthenticateService*)> createAgent =
        [this](AuthenticateService*) { return recordingAgent; };
    std::vector<std::thread> workers;
};

TEST_F(LoginFlow_, LoginHandsTheEngineItsAddressesAndTokenThenOpensThePushChannel) {
    LogCapture log;
    LoginNow();
    const std::string base = account.Url();
    const std::string token = account.GetIssued().accessToken;
    const std::string userId = account.GetIssued().userId;

    const auto addresses = EngineCalls("setServerAddress");
    ASSERT_EQ(addresses.size(), 1u);
    // Both service addresses are the base URL plus a fixed path; the third argument is expected to
    // be empty.
    EXPECT_EQ(addresses[0].args, (std::vector<std::string>{base + "/confservice", base + "/metrics", ""}));
    const auto authenticate = EngineCalls("authenticate");
    ASSERT_EQ(authenticate.size(), 1u);
    // The stand-in logs the token masked: its first four characters and its length.
    EXPECT_EQ(authenticate[0].args,
              (std::vector<std::string>{token.substr(0, 4) + "...(" + std::to_string(token.size()) + ")", kHost}));
    EXPECT_EQ(account.Requests(Endpoint::DeviceLogin).size(), 1u);
    EXPECT_EQ(account.Requests(Endpoint::UserLogin).size(), 0u);

    // Comparing the whole list fixes the order, user first and connection second, and also rules
    // out any extra entry such as a failure.
    EXPECT_EQ(screen.entries, (std::vector<std::string>{"OnLogined " + userId,
                                                        "SetConnection " + base + "/confservice " + userId + " " +
                                                            token}));
    EXPECT_FALSE(screen.offGuiThread);
    EXPECT_EQ(selfName, kHost);
    EXPECT_EQ(updateChecks, 1);

    EXPECT_EQ(Agent(), recordingAgent);
    // The order matters here: the agent is given its namespace and credentials first, then closed,
    // and only then opened.
    EXPECT_EQ(recordingAgent->Calls(),
              (std::vector<std::string>{"setupSocket meeting_simple-message_v1 [sv/" + userId + "] [" + token + "]",
                                        "closeSocket",
                                        "openSocket " + base + " accessToken=" + token + " endpointId=sv/" +
                                            userId}));

    EXPECT_TRUE(log.Contains("login success", wxLOG_Info));
    // Searches everything captured, at any level, for the full token. The masked form passes,
    // because it holds only the first four characters and the length.
    EXPECT_EQ(log.All().find(token), std::string::npos) << log.All();
}

TEST_F(LoginFlow_, DeviceKindAndServerModeChooseTheLoginAndTheAddresses) {
    // The test certificate also names "localhost": the private server is the same
    // stand-in under another name, so its URL is told apart from the public one.
    const std::string privateUrl = "https://localhost:" + std::to_string(Poco::URI(account.Url()).getPort());
    struct Case {
        const char* name;
        bool selvane;
        bool privateMode;
        Endpoint endpoint;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"public, other device", false, false, Endpoint::DeviceLogin, account.Url()},
        {"public, Selvane device", true, false, Endpoint::UserLogin, account.Url()},
        {"private, other device", false, true, Endpoint::DeviceLogin, privateUrl},
    };
    // The cases share one fixture, so requests and screen entries pile up from case to case.
    // Engine calls are cleared each time and can be compared with 1.
    for (const auto& c : cases) {
        VexME::Sim::clearCalls();
        // Counted per endpoint just before the login. The third case finds the one device login of
        // the first case here and expects two afterwards.
        const size_t before = account.Requests(c.endpoint).size();
        selvane = c.selvane;
        servers->SetPrivateUrl(c.privateMode ? privateUrl : "");
        servers->SetCurrentServerMode(c.privateMode ? SERVER_MODE_PRIVATE : 0, false, false, 0);
        LoginNow();
        const auto sent = account.Requests(c.endpoint);
        ASSERT_EQ(sent.size(), before + 1) << c.name << ": " << account.LastRejection();
        // Only the user login is checked for the host name in its body. The match is on text, so
        // the space after the colon counts.
        if (c.selvane) {
            EXPECT_NE(sent.back().body.find("\"deviceName\": \"" + kHost + "\""), std::string::npos) << c.name;
        }
        const auto addresses = EngineCalls("setServerAddress");
        ASSERT_EQ(addresses.size(), 1u) << c.name;
        EXPECT_EQ(addresses[0].args[0], c.base + "/confservice") << c.name;
        EXPECT_EQ(addresses[0].args[1], c.base + "/metrics") << c.name;
        // The distance from the first element gives the case's index: for the third case it is 2,
        // so three successful logins are expected by then. This needs c to be a reference into the
        // vector, not a copy.
        EXPECT_EQ(screen.Count("OnLogined"), static_cast<size_t>(&c - &cases[0] + 1)) << c.name;
    }
}

TEST_F(LoginFlow_, FailuresReachTheHomeScreenWithTheirCodeAndOpenNoChannel) {
    struct Case {
        const char* name;
        std::function<void(LoginJob&)> arrange;
        std::string failure;
        // Shows how far the login got. Addresses are set once the account login succeeds, before
        // the token is looked at, so a login without a token gives 1 here and 0 authenticate
        // calls.
        size_t addressCalls;
        size_t authenticateCalls;
    };
    // The order of the cases matters, as scripted answers stay in place until replaced or cleared.
    // The first three fail at the account service, so the engine hears nothing; the last two get
    // past it.
    const std::vector<Case> cases = {
        {"device login refused",
         [this](LoginJob&) {
             // The code in the body is what the screen must show, 4011000, not the HTTP status
             // 401.
             account.Script(Endpoint::DeviceLogin, Reply::Json(401, R"({"code":4011000,"message":"no"})"));
         },
         "LoginFailed 4011000", 0, 0},
        // An answer that is not what it must be is no login, whatever of it did read.
        {"device login with wrongly typed members",
         [this](LoginJob&) {
             account.Script(Endpoint::DeviceLogin,
                            Reply::Json(200, R"({"access_token":"a1","userId":"12345","expires_in":"42x"})"));
         },
         "LoginFailed -9997", 0, 0},
        {"device login answer too large",
         [this](LoginJob&) { account.Script(Endpoint::DeviceLogin, OversizedAnswer(100ull << 20, false)); },
         "LoginFailed -1001", 0, 0},
        {"engine refuses the token",
         [this](LoginJob&) {
             // Removes the oversized answer of the case before; otherwise the login would fail
             // before it reached the engine.
             account.ClearScript(Endpoint::DeviceLogin);
             // The first value, 42, is the one that must come out as "LoginFailed 42".
             VexME::Sim::script("authenticate", VexME::Sim::Outcome{42, -1, false, ""});
         },
         "LoginFailed 42", 1, 1},
        // The account service never reports success without a token; the login
        // still must not leave the connecting box open if it did.
        {"logged in without a token",
         [this](LoginJob& job) {
             // The cases share one account service, so a token kept from an earlier login has to
             // go first.
             auth->clearToken();
             // Replaces the request to the account service with a plain success, which leaves the
             // token empty.
             job.deviceLogin = [](const std::string&, const std::string&) { return 0; };
         },
         "LoginFailed 20002", 1, 0},
    };
    for (const auto& c : cases) {
        VexME::Sim::clearCalls();
        screen.entries.clear();
        LoginJob job = Job();
        c.arrange(job);
        LogCapture log;
        LoginNow(job);
        EXPECT_EQ(screen.entries, std::vector<std::string>{c.failure}) << c.name;
        EXPECT_EQ(EngineCalls("setServerAddress").size(), c.addressCalls) << c.name;
        EXPECT_EQ(EngineCalls("authenticate").size(), c.authenticateCalls) << c.name;
        EXPECT_FALSE(Agent()) << c.name;
        EXPECT_TRUE(recordingAgent->Calls().empty()) << c.name;
        // Neither this counter nor selfName is reset between cases, because no failed login may
        // touch them at all.
        EXPECT_EQ(updateChecks, 0) << c.name;
        EXPECT_TRUE(selfName.empty()) << c.name;
        const std::string token = account.GetIssued().accessToken;
        EXPECT_EQ(log.All().find(token), std::string::npos) << c.name << ": " << log.All();
        // True only for the case in which the engine refuses the token; the warning must then name
        // the token in masked form.
        if (c.authenticateCalls) {
            EXPECT_TRUE(log.Contains("authenticate failed. accessToken = " + MaskSecret(token), wxLOG_Warning))
                << log.All();
        }
    }
}

TEST_F(LoginFlow_, PushChannelJoinsTheNamespaceWithTheLoginTokenOnSocketIo2And4) {
    // socket.io 2 reads the namespace join's values over the URL's, and the server checks the token there.
    const auto& cert = TestCertificates::Get();
    const std::string token = account.GetIssued().accessToken;
    const std::string endpoint = "sv/" + account.GetIssued().userId;
    for (const char* mode : {"sio", "sio2"}) {
        // The peer is told which token to expect, so a join with another one shows up as a refusal
        // instead of an "nsp" event.
        SioPeer peer({"--mode", mode, "--token", token, "--tls-key", cert.trusted.keyFile, "--tls-cert",
                      cert.trusted.certFile});
        // The product's agent trusts the system store, here the test CA.
        ScopedEnv env;
        // Has to be set before LoginNow() creates the agent, and lasts until the end of this round
        // of the loop.
        env.Set("SSL_CERT_FILE", cert.caFile);
        std::shared_ptr<RedirectedAgent> redirected;
        // Captures this round's peer and redirected by reference, so it may be called only within
        // the round; the next round installs its own before logging in.
        createAgent = [&](AuthenticateService* a) {
            redirected = std::make_shared<RedirectedAgent>(NotificationAgentI::create(a), peer.Url());
            return redirected;
        };
        LoginNow();
        ASSERT_TRUE(redirected) << mode;
        // The login itself must still ask for the account URL; only the wrapper sends the
        // connection elsewhere.
        EXPECT_EQ(redirected->askedUrl, account.Url());
        const auto joined = peer.WaitForEvent("nsp", 1, kLoginWaitMs);
        ASSERT_TRUE(joined) << mode << " refused the client";
        EXPECT_TRUE(peer.Records("nsp_refused").empty()) << mode;
        auto query = joined->getObject("query");
        ASSERT_TRUE(query);
        EXPECT_EQ(query->getValue<std::string>("endpointId"), endpoint) << mode;
        EXPECT_EQ(query->getValue<std::string>("accessToken"), token) << mode;
        if (std::string(mode) == "sio") {  // socket.io 4 keeps the join's own values apart
            auto auth = joined->getObject("auth");
            ASSERT_TRUE(auth);
            // A missing value reads as "absent", which makes the check fail with a clear text
            // instead of throwing.
            EXPECT_EQ(auth->optValue<std::string>("accessToken", "absent"), token);
            EXPECT_EQ(auth->optValue<std::string>("endpointId", "absent"), endpoint);
        }
        // Closes the connection while the peer and the certificate setting still exist; both go at
        // the end of the round.
        Agent()->closeSocket();
    }
}

TEST_F(LoginFlow_, RefusedLoginShowsTheConnectingBoxAndRetriesAfterThreeSeconds) {
    account.Script(Endpoint::DeviceLogin, Reply::Json(500, R"({"code":5001000})"));
    LoginNow();
    ASSERT_EQ(screen.entries, std::vector<std::string>{"LoginFailed 5001000"});
    account.ClearScript(Endpoint::DeviceLogin);

    const size_t logins = account.Requests(Endpoint::DeviceLogin).size();
    const auto start = std::chrono::steady_clock::now();
    StartLoginRetry(&screen, timer);
    // Checked before any events are pumped: the connecting box has to appear within the call
    // itself, not when the timer fires.
    EXPECT_EQ(screen.entries.back(), "OnLogin");
    ASSERT_TRUE(PumpUntil([&] { return screen.Count("OnLogined") == 1; }, kLoginWaitMs));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The clock starts before the timer does. The limit is 100 ms below three seconds, which
    // leaves room for a timer that fires slightly early.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 2900);
    EXPECT_EQ(account.Requests(Endpoint::DeviceLogin).size(), logins + 1);
    EXPECT_TRUE(Agent());
}

TEST_F(LoginFlow_, ServerSwitchStoresTheChoiceAndLogsInAtTheNewServer) {
    AccountStandIn other{HttpTestServer::Tls::Trusted};
    hub.Bind(fwEVT_LOGIN, [this](LoginEvent&) { StartLoginRetry(&screen, timer); });
    // The switch travels in steps: this handler applies the change, fwEVT_LOGIN on the hub starts
    // the retry timer, and its tick runs the login on a worker. The wait below therefore includes
    // the three seconds of the timer.
    wxTheApp->Bind(fwEVT_SERVER_CHANGE, [this](ChangeServerEvent& e) {
        ApplyServerChange(&screen, *servers, *auth, e.relogin, &hub);
    });
    LoginNow();
    ASSERT_EQ(screen.Count("OnLogined"), 1u);
    // Drops the traces of the first login, so that the counts and positions below describe the
    // switch alone.
    screen.entries.clear();
    VexME::Sim::clearCalls();

    // What the server configuration form stores for a private server.
    servers->SetPrivateUrl(other.Url());
    servers->SetCurrentServerMode(SERVER_MODE_PRIVATE, false, true, 0);
    ASSERT_TRUE(PumpUntil([&] { return screen.Count("OnLogined") == 1; }, kLoginWaitMs));

    EXPECT_EQ(screen.entries[0], "OnServerChanged");
    EXPECT_EQ(screen.entries[1], "OnLogout");
    EXPECT_EQ(screen.entries[2], "OnLogin");
    {
        // Opens the configuration anew, so the values come from what was stored and not from the
        // ServerConfig in memory.
        ConfigFile config;
        EXPECT_EQ(config.ReadLong(ConfigAttr::SERVER_MODE, 0), 1);
        EXPECT_EQ(config.ReadString(ConfigAttr::PRI_SERVER_ADDR), other.Url());
    }
    EXPECT_EQ(other.Requests(Endpoint::DeviceLogin).size(), 1u) << other.LastRejection();
    const auto addresses = EngineCalls("setServerAddress");
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].args[0], other.Url() + "/confservice");
}

TEST_F(LoginFlow_, OverlappingLoginsReplaceTheAgentWhileTheGuiThreadUsesIt) {
    // Both workers call createAgent, possibly at the same time, so the list needs its own lock.
    std::mutex madeMutex;
    // Weak pointers let the test see an agent go; shared ones would keep the replaced agent alive
    // and defeat the check.
    std::vector<std::weak_ptr<NotificationAgentI>> made;
    createAgent = [&](AuthenticateService*) {
        auto fresh = std::make_shared<LoginRecordingAgent>();
        std::lock_guard<std::mutex> lock(madeMutex);
        made.push_back(fresh);
        return fresh;
    };
    const LoginJob job = Job();
    std::thread first([&] { RunLogin(job, *sink); });
    std::thread second([&] { RunLogin(job, *sink); });
    // The GUI thread's readers copy the pointer under the lock and use the copy (the
    // address sanitizer build catches a use of one already released).
    for (int i = 0; i < 1000; ++i) {
        if (auto copy = Agent()) {
            copy->syncState();
        }
    }
    first.join();
    second.join();
    ASSERT_EQ(made.size(), 2u);
    // No events are pumped before this point, so the agent must have been installed by the time
    // RunLogin returned on its worker. That is why the loop above can meet a swap half way.
    const auto held = Agent();
    ASSERT_TRUE(held);
    // The agent of the login installed last stays; the one it replaced is gone with its
    // last copy.
    std::vector<const NotificationAgentI*> order;
    {
        std::lock_guard<std::mutex> lock(agentMutex);
        order = installed;
    }
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(held.get(), order[1]);
    // Agents need not be installed in the order they were made. The test first finds out which of
    // the two is held, then expects the other to be gone.
    const bool firstMadeHeld = made[0].lock() == held;
    EXPECT_TRUE(firstMadeHeld ? made[1].expired() : made[0].expired());
    EXPECT_NE(order[0], order[1]);
    EXPECT_EQ(account.Requests(Endpoint::DeviceLogin).size(), 2u) << "both logins ran, one after the other";
}

TEST_F(LoginFlow_, ClosedSinkDropsLateResults) {
    // Closed before the login starts, so everything the worker reports meets a closed sink,
    // including the offer of its agent.
    sink->Close();
    LoginNow();
    EXPECT_EQ(screen.entries, std::vector<std::string>{});
    EXPECT_TRUE(selfName.empty());
    EXPECT_FALSE(Agent()) << "no agent is installed into an object that is going away";
    EXPECT_EQ(recordingAgent->Calls(), std::vector<std::string>{}) << "the agent that was not taken was connected";
    // The login itself ran.
    EXPECT_EQ(EngineCalls("authenticate").size(), 1u);
}

TEST_F(LoginFlow_, ServerSwitchBeforeTheHomePanelChangesNothing) {
    screen.hasIndex = false;
    int logins = 0;
    // Counts login requests without acting on them, so a wrong one would show as a number and
    // start nothing.
    hub.Bind(fwEVT_LOGIN, [&](LoginEvent&) { ++logins; });
    // Names under "invalid" are reserved and never resolve, so no real server can be reached by
    // this address.
    servers->SetPrivateUrl("https://private.example.invalid");
    servers->SetCurrentServerMode(SERVER_MODE_PRIVATE, false, false, 0);
    // Asks for a new login explicitly, so it is the missing home panel that has to prevent it.
    ApplyServerChange(&screen, *servers, *auth, true, &hub);
    // Gives a queued login event 200 ms to arrive; without this the zero below would prove
    // nothing.
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(screen.entries.empty());
    EXPECT_EQ(logins, 0);
    // The private address was set in memory above, but must not have reached the stored
    // configuration.
    EXPECT_EQ(ConfigFile().ReadString(ConfigAttr::PRI_SERVER_ADDR), "");
}

}  // namespace
