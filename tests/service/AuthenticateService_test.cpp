/*
 * Drives AuthenticateService through its login, token and organisation requests and checks what
 * goes out, what is held in memory and what lands in the configuration file. An AccountStandIn
 * plays the account server: it issues tokens, records each request and can be scripted to answer
 * badly. A test points a service at it through a deployment, the server table or a private
 * selection, then logs in and compares the recorded requests, the token records and the captured
 * log. The device identity reads and writes the same configuration file, so a serial number
 * assigned by a login can be checked there. Tables of cases often share one server, so counts are
 * then taken relative to earlier requests.
 */
#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <Poco/Net/HTTPResponse.h>

#include "service/AuthenticateService.h"
#include "service/Device.h"
#include "service/ServerConfig.h"
#include "services/AccountStandIn.h"
#include "support/ConfigFixture.h"
#include "support/HostileAnswers.h"
#include "support/LogCapture.h"
#include "support/ScopedDeployment.h"
#include "util/Config.h"
#include "util/Deployment.h"
#include "util/Secret.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;
using Endpoint = AccountStandIn::Endpoint;

namespace {

// A device login description of exactly 100 bytes.
const std::string kLoginText =
    R"({"distributor":"Deb","sn":"NONE","deviceName":"room-7","deviceModel":"VX-1","macAddress":"0a:0b:0c"})";

// The device identity with a fixed login text; the serial number is the
// configuration file's "SN", as on a real machine.
class TestDevice : public DeviceInfo {
public:
    // Reads the file on each call instead of caching, so the organisation request that follows a
    // device login sees the serial number which updateSN has just written. An absent or empty
    // entry reads as "NONE".
    std::string getSN() override {
        const std::string sn = ConfigFile().ReadUtf8(ConfigKey::SN);
        return sn.empty() ? "NONE" : sn;
    }
    std::string getLoginString() override { return kLoginText; }
    // Writes the key that getSN reads. Tests use its absence afterwards as proof that a failed
    // login stored nothing.
    void updateSN(const std::string& sn) override { ConfigFile().WriteUtf8(ConfigKey::SN, sn); }
};

// Milliseconds since the epoch on the system clock, because the tests compare it with the absolute
// expiresAt of token records; a steady clock has no such common origin.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

// Turns a code into a plain number so that case tables can hold server-supplied values such as
// 4011000 beside the client's own, such as -9999.
int Code(HttpErrorCode code) {
    return static_cast<int>(code);
}

// Sets only the mode and the address; the type keeps its default, and a test that needs a
// particular one assigns it afterwards.
ServerSelection Private(const std::string& url) {
    ServerSelection selection;
    selection.mode = SERVER_MODE_PRIVATE;
    selection.privateUrl = url;
    return selection;
}

// Gives each test its own AccountStandIn and a device identity backed by the configuration file.
// GoogleTest builds a new fixture object per test, so recorded requests and scripted replies do
// not pass from one test to the next, though they do pass between the cases of one table.
class AuthenticateService_ : public ConfigFixture {
protected:
    // The base set-up runs first because TestDevice depends on the configuration file it prepares.
    // The length is asserted since the encryption tests count on it: 100 bytes of text must come
    // out as exactly 480 hex digits.
    void SetUp() override {
        ConfigFixture::SetUp();
        ASSERT_EQ(kLoginText.size(), 100u);
        Device::getInstance().Init(std::make_unique<TestDevice>());
    }

    // A service on its own table, pinned to `url` as a private server.
    static std::unique_ptr<AuthenticateService> ServiceAt(const std::string& url,
                                                          const std::string& caFile = "") {
        // The selection is handed directly to the service, so the new table stays at its defaults
        // and plays no part in choosing the server. With an empty caFile a server signed by the
        // test authority is refused, as the TLS test shows.
        auto service = std::make_unique<AuthenticateService>(std::make_shared<ServerConfig>(), caFile);
        service->reloadServerType(Private(url));
        return service;
    }
    // Services made here share the fixture's server, so its request list covers all of them.
    std::unique_ptr<AuthenticateService> PrivateService() { return ServiceAt(standIn.Url()); }

    std::string ConfigValue(const wxString& key) { return ConfigFile().ReadUtf8(key); }
    // Tells a missing entry from one stored as an empty string, which ConfigValue alone would not:
    // a reply with an empty serial number still writes the key.
    bool ConfigHas(const wxString& key) { return ConfigFile()->HasEntry(key); }

    AccountStandIn standIn;
};

}  // namespace

TEST_F(AuthenticateService_, LoginSendsTheExactRequestsToTheDefaultServer) {
    // Makes the AccountStandIn the deployment's server before the table and the service are built,
    // so that init() with an untouched configuration leads there without a private address.
    ScopedDeployment deployment(standIn.Url());
    auto table = std::make_shared<ServerConfig>();
    AuthenticateService service(table);
    service.init();
    ASSERT_EQ(service.selection().mode, 0);
    ASSERT_EQ(service.selection().type, PRO);

    LogCapture log;
    ASSERT_EQ(service.login(kLoginText), HttpErrorCode::SUCCESS) << standIn.LastRejection();

    const auto requests = standIn.Requests();
    // An assertion, not an expectation, because requests[0] to requests[2] are indexed below:
    // client token, device login, organisation, in that order.
    ASSERT_EQ(requests.size(), 3u);
    const auto issued = standIn.GetIssued();
    const std::string appId = Deployment::Current()->GetString("authSets.0.appId");
    const std::string appKey = Deployment::Current()->GetString("authSets.0.appKey");

    const auto& client = requests[0];
    EXPECT_EQ(client.method, "POST");
    EXPECT_EQ(client.uri, "/passport/api/token/?grant_type=client_credentials");
    EXPECT_EQ(client.Header("Content-Type"), "application/json");
    EXPECT_EQ(client.Header("Authorization"),
              "Basic " + AuthenticateService::encodeBase64(appId + ":" + appKey));
    // Presence and value are checked separately: the header has to be sent even though its value
    // is empty for this server type.
    EXPECT_TRUE(client.Has("Server-Name"));
    EXPECT_EQ(client.Header("Server-Name"), "");
    EXPECT_FALSE(client.Has("Accept")) << "the header map is replaced as a whole";
    EXPECT_EQ(client.body, "{\n  \"state\": \"xyz\"\n}");

    const auto& login = requests[1];
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.uri, "/passport/api/v2/token/?grant_type=device");
    EXPECT_EQ(login.Header("Content-Type"), "application/json");
    // The device login is authorised with the client token just obtained, which is why the two
    // requests cannot change places.
    EXPECT_EQ(login.Header("Authorization"), "Bearer " + issued.clientToken);
    EXPECT_TRUE(login.Has("Server-Name"));
    // The user name is the encrypted login text. Its length follows from two rounds of encryption,
    // each written as hex: 100 bytes are padded to 112 and give 224 digits, which are padded to
    // 240 and give 480.
    EXPECT_TRUE(std::regex_match(
        login.body,
        std::regex(
            "\\{\n  \"scope\": \"basic\",\n  \"state\": \"xyz\",\n  \"username\": \"[0-9a-f]{480}\"\n\\}")))
        << login.body;
    ASSERT_EQ(standIn.LoginTexts().size(), 1u);
    // The server has turned the 480 digits back into the login text, so the key halves and their
    // order agree on both sides.
    EXPECT_EQ(standIn.LoginTexts()[0], kLoginText);

    // The organisation is asked about the serial number the login just assigned.
    const auto& org = requests[2];
    EXPECT_EQ(org.method, "GET");
    EXPECT_EQ(org.uri, "/zova/api/user/assets/actions/by-sn?assetType=0&serialNo=" + issued.serialNo);
    EXPECT_EQ(org.Header("Content-Type"), "applicaiton/x-www-form-urlencoded");
    EXPECT_EQ(org.Header("Authorization"), "Bearer " + issued.clientToken);
    EXPECT_FALSE(org.Has("Server-Name"));
    EXPECT_EQ(org.body, "");
    // The serial number travels in the query, which the log never shows.
    EXPECT_TRUE(log.Contains("/zova/api/user/assets/actions/by-sn , id:")) << log.All();
    EXPECT_FALSE(log.Contains(issued.serialNo)) << log.All();

    // Taken after the login, so the stored expiry can lie slightly before now plus 7200 s (7200000
    // ms). The tolerance of 5000 ms absorbs the time the requests took.
    const uint64_t now = NowMs();
    EXPECT_EQ(service.GetAccessToken(), issued.accessToken);
    EXPECT_EQ(service.GetUserId(), issued.userId);
    const auto access = service.GetAccessTokenRecord();
    ASSERT_TRUE(access);
    EXPECT_EQ(access->refreshToken, issued.refreshToken);
    EXPECT_EQ(access->tokenType, "bearer");
    EXPECT_EQ(access->state, "xyz");
    EXPECT_NEAR(static_cast<double>(access->expiresAt), static_cast<double>(now + 7200000), 5000.0);
    const auto clientToken = service.GetClientTokenRecord();
    ASSERT_TRUE(clientToken);
    EXPECT_EQ(clientToken->accessToken, issued.clientToken);
    EXPECT_NEAR(static_cast<double>(clientToken->expiresAt), static_cast<double>(now + 7200000), 5000.0);
    EXPECT_EQ(ConfigValue(ConfigKey::SN), issued.serialNo);
    EXPECT_EQ(ConfigValue(ConfigKey::ORG), "Veltrano Test Org");
    EXPECT_EQ(ConfigText().find(issued.accessToken), std::string::npos) << "no token on disk";
}

// Checks which application credentials and which Server-Name tag go with each server type. Several
// types share a set: QOE_FAT uses set 2 like FAT, and PRE_PRO uses set 0 like PRO. Private mode
// overrides the type, so DEV falls from set 3 with tag "mix" to set 0 with an empty tag.
TEST_F(AuthenticateService_, HeaderAndCredentialsFollowTheEntryInForce) {
    ScopedDeployment deployment(standIn.Url());
    auto settings = Deployment::Current();
    struct Case {
        ServerType type;
        ServerMode mode;
        const char* tag;
        int authSet;
    } cases[] = {{PRO, 0, "", 0},
                 {UAT, 0, "mix", 1},
                 {FAT, 0, "mix", 2},
                 {DEV, 0, "mix", 3},
                 {QOE_FAT, 0, "mix", 2},
                 {PRE_PRO, 0, "", 0},
                 {DEV, SERVER_MODE_PRIVATE, "", 0}};
    for (const auto& c : cases) {
        const std::string appId = settings->GetString("authSets." + std::to_string(c.authSet) + ".appId");
        const std::string appKey = settings->GetString("authSets." + std::to_string(c.authSet) + ".appKey");
        // Restricts the server to the expected pair, so a service that picked another set fails
        // the request itself and not just the header comparison.
        standIn.AcceptOnlyClient(appId, appKey);
        auto table = std::make_shared<ServerConfig>();
        table->SetCurrentType(c.type);
        table->SetPrivateUrl(standIn.Url());
        table->SetCurrentServerMode(c.mode, false, false, 0);
        AuthenticateService service(table);
        // Has to follow the table's setters, because the service takes the server type from the
        // table only on a reload.
        service.reloadServerType();

        // The server is shared by all cases, so the single request of this case is counted from
        // here.
        const size_t before = standIn.Requests().size();
        ASSERT_EQ(service.getClientToken(), HttpErrorCode::SUCCESS)
            << c.type << " " << standIn.LastRejection();
        const auto sent = standIn.Requests().back();
        EXPECT_EQ(standIn.Requests().size(), before + 1);
        EXPECT_TRUE(sent.Has("Server-Name")) << c.type;
        EXPECT_EQ(sent.Header("Server-Name"), c.tag) << c.type;
        EXPECT_EQ(sent.Header("Authorization"),
                  "Basic " + AuthenticateService::encodeBase64(appId + ":" + appKey))
            << c.type;
    }
}

// Pins down when each part of a selection takes effect: the type waits for reloadServerType(), the
// mode is looked up in the table for each request, and a selection passed to the service itself
// outranks the table.
TEST_F(AuthenticateService_, ServerTypeIsTakenOnReloadAndTheModeAtEachRequest) {
    AccountStandIn other;
    auto table = std::make_shared<ServerConfig>();
    table->SetPrivateUrl(standIn.Url());
    AuthenticateService service(table);
    service.reloadServerType();

    table->SetCurrentType(UAT);
    EXPECT_EQ(service.GetServerType(), PRO) << "the type changes only on reload";
    service.reloadServerType();
    EXPECT_EQ(service.GetServerType(), UAT);

    // Switching the table to the private server takes effect at the next request.
    table->SetCurrentServerMode(SERVER_MODE_PRIVATE, false, false, 0);
    // No reload came between the mode change and this call, yet the request arrives at the private
    // address, which shows that the mode was not cached.
    EXPECT_EQ(service.getClientToken(), HttpErrorCode::SUCCESS);
    EXPECT_EQ(standIn.Requests().size(), 1u);

    // An instance with its own selection ignores the table and leaves it alone.
    AuthenticateService check(table);
    // Both services share one table but talk to different servers, so a leak in either direction
    // would show in the request counts or in the table values checked below.
    check.reloadServerType(Private(other.Url()));
    EXPECT_EQ(check.createAccessToken(kLoginText), HttpErrorCode::SUCCESS) << other.LastRejection();
    EXPECT_EQ(other.Requests().size(), 2u) << "client token and device login, no organisation request";
    EXPECT_EQ(standIn.Requests().size(), 1u);
    EXPECT_EQ(table->GetPrivateUrl(), standIn.Url());
    EXPECT_EQ(table->GetCurrentType(), UAT);
}

// The server switch runs on the GUI thread while a login worker sends requests: every
// request sees one whole selection, the table's or the instance's own (a ThreadSanitizer
// build reports the unguarded form even when the mix never shows).
TEST_F(AuthenticateService_, ASwitchDuringRequestsHandsOutWholeSelections) {
    // The two selections differ in both type and mode: UAT outside private mode for the table, DEV
    // in private mode for the instance. Any mixture of the two, such as DEV with the table's mode,
    // therefore matches neither.
    auto table = std::make_shared<ServerConfig>();
    table->SetCurrentType(UAT);
    AuthenticateService service(table);
    // The address is never contacted; the test only swaps and reads selections.
    ServerSelection own = Private("https://own.example");
    own.type = DEV;
    // Done before the reader starts, so that its first look already finds the table's UAT
    // selection and not an earlier state.
    service.reloadServerType();

    std::atomic<bool> stop{false};
    // The reader only counts; the check is made on the main thread after the join.
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!stop) {
            // Takes one copy and judges both fields from it. Calling selection() once per field
            // could straddle a switch and report a mixture that the service never handed out.
            const ServerSelection seen = service.selection();
            const bool isOwn = seen.type == DEV && seen.mode == SERVER_MODE_PRIVATE;
            const bool isTable = seen.type == UAT && seen.mode != SERVER_MODE_PRIVATE;
            if (!isOwn && !isTable) {
                ++mixed;
            }
        }
    });
    // Odd rounds install the instance's own selection and even rounds return to the table, so each
    // pass forces a change under the reader.
    for (int i = 0; i < 20000; ++i) {
        if (i % 2) {
            service.reloadServerType(own);
        } else {
            service.reloadServerType();
        }
        (void)service.GetServerType();
    }
    // Must come before join(), since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
}

// Uses init() alone, with no setter and no explicit reload: ServerType=3 must become DEV and
// ServerMode=1 private mode. The login then proves that the address was read as well, because the
// AccountStandIn is reachable only through it.
TEST_F(AuthenticateService_, InitLoadsTheSelectionFromTheConfigurationFile) {
    SetConfigText("ServerType=3\nServerMode=1\nPriServerAddress=" + standIn.Url() + "\n");
    auto table = std::make_shared<ServerConfig>();
    AuthenticateService service(table);
    service.init();
    EXPECT_EQ(service.GetServerType(), DEV);
    EXPECT_EQ(service.selection().mode, SERVER_MODE_PRIVATE);
    EXPECT_EQ(service.login(kLoginText), HttpErrorCode::SUCCESS) << standIn.LastRejection();
}

// A numeric "code" wins over "status", and "status" is used when "code" is absent or null. A body
// that yields no usable number gives -9999; text, fractions and arrays are not converted. Zero
// counts as unusable too, and {"code":0,"status":400} does not fall back to 400. 4294967297 is
// 2^32 + 1 and so becomes 1. The HTTP status comes first: 2xx gives 0 whatever the body says, and
// status 0 gives -1001 even with a code present.
TEST_F(AuthenticateService_, ErrorRepliesMapToTheirCodes) {
    struct Case {
        const char* status;
        const char* body;
        int expected;
    } cases[] = {
        {"401", R"({"code":4011000,"status":401})", 4011000},
        {"500", R"({"status":500})", 500},
        {"502", R"({"code":null,"status":502})", 502},
        {"400", "{}", -9999},
        {"400", "[4001000]", -9999},
        {"400", R"({"code":"4001000"})", -9999},
        {"400", R"({"code":1.5})", -9999},
        {"400", R"({"code":4294967297})", 1},          // cut to 32 bits
        {"400", R"({"code":0,"status":400})", -9999},  // an error never reads as success
        {"500", R"({"status":0})", -9999},
        {"0", R"({"code":5})", -1001},
        {"1", R"({"code":5})", -9999},
        {"204", "", 0},
        {"200", "not json", 0},
        {"299", "", 0},
        {"503", "", -9999},
    };
    for (const auto& c : cases) {
        Poco::Net::HTTPResponse response;
        response.setStatus(c.status);
        EXPECT_EQ(Code(AuthenticateService::errCodeFromResponse("x ", c.body, response)), c.expected)
            << c.status << " " << c.body;
    }

    // A body that is not JSON at all ends in the same unknown code, but the parse failure is also
    // logged as an error.
    LogCapture log;
    Poco::Net::HTTPResponse response;
    response.setStatus("500");
    EXPECT_EQ(AuthenticateService::errCodeFromResponse("x ", "<html>oops</html>", response),
              HttpErrorCode::HTTP_UNKNOWN);
    EXPECT_TRUE(log.Contains("get error code failed: ", wxLOG_Error));
}

// A 2xx status does not suffice for success: without a non-empty access_token the result is -9997.
// Error replies go through errCodeFromResponse, and a dropped connection gives -1001. In each case
// the login stops at its first step.
TEST_F(AuthenticateService_, FailedClientTokenEndsTheLoginWithItsCode) {
    struct Case {
        const char* name;
        Reply reply;
        int expected;
    } cases[] = {
        {"credentials refused", Reply::Json(401, R"({"code":4011000,"status":401})"), 4011000},
        {"error code 0", Reply::Json(400, R"({"code":0})"), -9999},
        {"html error", Reply::Text(502, "<html>bad gateway</html>", "text/html"), -9999},
        {"2xx without JSON", Reply::Text(200, "<html>portal</html>", "text/html"), -9997},
        {"2xx without token", Reply::Json(200, R"({"token_type":"bearer","expires_in":7200})"), -9997},
        {"2xx with empty token", Reply::Json(200, R"({"access_token":""})"), -9997},
        {"hang-up", Reply::Hangup(), -1001},
    };
    for (auto& c : cases) {
        // A server per case, so that the request count below can be the absolute number 1.
        AccountStandIn server;
        server.Script(Endpoint::ClientToken, c.reply);
        auto service = ServiceAt(server.Url());
        LogCapture log;
        EXPECT_EQ(Code(service->login(kLoginText)), c.expected) << c.name;
        EXPECT_EQ(server.Requests().size(), 1u) << c.name << ": nothing after the client token";
        EXPECT_FALSE(service->GetClientTokenRecord()) << c.name;
        EXPECT_FALSE(service->HasAccessToken()) << c.name;
        EXPECT_TRUE(log.Contains("getClientToken error, code: " + std::to_string(c.expected), wxLOG_Error))
            << c.name;
    }
}

// A hostile answer on any endpoint of the login (one too large, with or without its length,
// one dripping in past the deadline, one whose members have the wrong types) fails that
// request: nothing of it is held or stored, and the client never holds the large ones.
TEST_F(AuthenticateService_, HostileAnswersFailTheirRequestAndLeaveNothingBehind) {
    // Shortens the answer deadline to 1.5 s so that the dripping cases give up quickly. It has to
    // be in force before the services are created and send requests.
    ScopedDeployment deployment("", {{"answerDeadlineMs", 1500}});
    // 100 shifted left by 20 bits is 104857600 bytes, or 100 MiB.
    constexpr uint64_t kHuge = 100ull << 20;
    const std::string token = standIn.GetIssued().clientToken;
    // Well-formed answers for the dripping cases. As their content would be accepted, only the
    // slow delivery can make those requests fail.
    const std::string goodClientToken = R"({"access_token":")" + token + R"(","expires_in":7200})";
    const std::string goodDeviceLogin = R"({"access_token":"a1","userId":"12345","expires_in":7200})";
    struct Case {
        const char* name;
        Endpoint endpoint;
        Reply reply;
        int expected;  // of the login; an organisation that fails does not fail it
    };
    std::vector<Case> cases;
    // Each transport-level failure is tried on all three endpoints. Size and deadline failures
    // read as -1001 for the two token requests, while the login still returns 0 when just the
    // organisation request fails.
    for (Endpoint endpoint : {Endpoint::ClientToken, Endpoint::DeviceLogin, Endpoint::Organization}) {
        const int expected = endpoint == Endpoint::Organization ? 0 : -1001;
        cases.push_back({"announced 100 MB", endpoint, OversizedAnswer(kHuge, true), expected});
        cases.push_back({"unannounced 100 MB", endpoint, OversizedAnswer(kHuge, false), expected});
        const std::string good = endpoint == Endpoint::ClientToken    ? goodClientToken
                                 : endpoint == Endpoint::DeviceLogin ? goodDeviceLogin
                                                                     : R"({"companyName":"New Org"})";
        cases.push_back({"dripping", endpoint, DrippingAnswer(good, 100), expected});
    }
    // These answers arrive complete but have unusable members, hence a code different from the
    // -1001 of the transport failures.
    const int wrong = -9997;
    // The body serves as the case name too, so a failure trace shows the exact answer.
    for (const char* body : {R"({"access_token":["t"],"expires_in":7200})",
                             R"({"access_token":{"t":1}})",
                             R"({"access_token":true})",
                             "[]"}) {
        cases.push_back({body, Endpoint::ClientToken, Reply::Json(200, body), wrong});
    }
    cases.push_back({"client token expiry 42x", Endpoint::ClientToken,
                     Reply::Json(200, R"({"access_token":")" + token + R"(","expires_in":"42x"})"), wrong});
    cases.push_back({"client token state false", Endpoint::ClientToken,
                     Reply::Json(200, R"({"access_token":")" + token + R"(","state":false})"), wrong});
    // One bad member spoils the whole reply, even where access_token itself is good. The first
    // body also carries a serial number, which must not reach the configuration file.
    for (const char* body : {R"({"access_token":"a1","userId":"12345","expires_in":"42x","deviceSerialNo":"S9"})",
                             R"({"access_token":"a1","userId":["12345"]})",
                             R"({"access_token":{"a":1},"userId":"12345"})",
                             R"({"access_token":"a1","userId":"12345","deviceSerialNo":true})",
                             R"({"access_token":"a1","userId":12.5})",
                             R"({"access_token":"a1","userId":"12345","expires_in":-5})",
                             R"({"access_token":"a1","userId":"12345","expires_in":1.5})",
                             R"({"access_token":"a1","userId":"12345","expires_in":false})",
                             R"({"access_token":"a1","userId":"12345","refresh_token":[]})"}) {
        cases.push_back({body, Endpoint::DeviceLogin, Reply::Json(200, body), wrong});
    }
    for (const char* body : {R"({"companyName":["New Org"]})", R"({"companyName":{"n":"New Org"}})",
                             R"({"companyName":true})", R"({"companyName":42})", R"(["New Org"])"}) {
        cases.push_back({body, Endpoint::Organization, Reply::Json(200, body), 0});
    }

    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes whatever the previous case stored; otherwise a serial number kept by a
        // successful login in an organisation case could be mistaken for one stored by a failed
        // login.
        std::remove(ConfigPath().c_str());
        {
            // The inner scope ends this ConfigFile before the service works with the
            // configuration.
            ConfigFile config;
            config.WriteUtf8(ConfigKey::ORG, "Old Org");
        }
        AccountStandIn server;
        server.Script(c.endpoint, c.reply);
        auto service = ServiceAt(server.Url());
        LogCapture log;
        // Read right before the login, so that only growth during this case counts against the
        // limit. A client that buffered the 100 MiB answer would exceed it.
        const long peakBefore = PeakResidentKb();
        // A steady clock keeps the measured duration unaffected by changes to the system time.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Code(service->login(kLoginText)), c.expected);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(PeakResidentKb() - peakBefore, kRefusedAnswerGrowthKb) << "kB more resident at the peak";
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), WaitBoundMs(8000));
        EXPECT_EQ(ConfigValue(ConfigKey::ORG), "Old Org");
        // A failed organisation request leaves the login valid, so the token is held and only a
        // warning appears. The checks after this block describe a failed login and would not
        // apply.
        if (c.endpoint == Endpoint::Organization) {
            EXPECT_TRUE(service->HasAccessToken());
            EXPECT_TRUE(log.Contains("Get device infomation failed", wxLOG_Warning)) << log.All();
            continue;
        }
        EXPECT_FALSE(service->HasAccessToken());
        EXPECT_EQ(service->GetUserId(), "");
        EXPECT_FALSE(ConfigHas(ConfigKey::SN));
        EXPECT_TRUE(server.Requests(Endpoint::Organization).empty());
        // When the device login fails, the client token from the step before is still held. When
        // the client token request fails, there is nothing to hold.
        EXPECT_EQ(service->GetClientTokenRecord().has_value(), c.endpoint == Endpoint::DeviceLogin);
        if (c.endpoint == Endpoint::ClientToken) {
            EXPECT_TRUE(server.Requests(Endpoint::DeviceLogin).empty());
        }
    }
}

TEST_F(AuthenticateService_, UnreachableServerGivesNoNetworkAfterOneAttempt) {
    AccountStandIn server;
    // The address is taken while the server runs; after Stop() the service is sent to a place
    // where nobody answers.
    const std::string url = server.Url();
    server.Server().Stop();
    auto service = ServiceAt(url);
    EXPECT_EQ(service->login(kLoginText), HttpErrorCode::NONETWORK);
    EXPECT_FALSE(service->GetClientTokenRecord());
    EXPECT_FALSE(service->HasAccessToken());
}

// The first step succeeds in every case, so the client token stays, while nothing from the failed
// second step may remain. The reply with a user id and serial number but no access token is the
// telling one: neither value is kept, although both were readable.
TEST_F(AuthenticateService_, FailedDeviceLoginKeepsOnlyTheClientToken) {
    struct Case {
        const char* name;
        Reply reply;
        int expected;
    } cases[] = {
        {"server error", Reply::Json(500, R"({"status":500})"), 500},
        {"refused", Reply::Json(403, R"({"code":4031000,"status":403})"), 4031000},
        {"user id without token", Reply::Json(200, R"({"userId":"ep-9","deviceSerialNo":"X"})"), -9997},
        {"no JSON object", Reply::Json(200, "[]"), -9997},
    };
    for (auto& c : cases) {
        // Starts each case without a stored serial number, so that the ConfigHas check speaks for
        // this case alone.
        std::remove(ConfigPath().c_str());
        standIn.Script(Endpoint::DeviceLogin, c.reply);
        auto service = PrivateService();
        LogCapture log;
        EXPECT_EQ(Code(service->login(kLoginText)), c.expected) << c.name;
        EXPECT_TRUE(service->GetClientTokenRecord()) << c.name;
        EXPECT_FALSE(service->HasAccessToken()) << c.name;
        EXPECT_EQ(service->GetUserId(), "") << c.name << ": a failed reply changes nothing";
        EXPECT_FALSE(ConfigHas(ConfigKey::SN)) << c.name;
        EXPECT_TRUE(log.Contains("deviceLogin error, code: " + std::to_string(c.expected), wxLOG_Error))
            << c.name;
    }
    // The server is shared, so one check after the loop covers all cases: no failed device login
    // went on to ask for the organisation.
    EXPECT_TRUE(standIn.Requests(Endpoint::Organization).empty());
}

TEST_F(AuthenticateService_, SlowRepliesStillLogInAndAFailedOrganisationDoesNotFailIt) {
    standIn.Delay(Endpoint::ClientToken, 200);
    standIn.Delay(Endpoint::DeviceLogin, 200);
    // The organisation answer is both late and an error. The login has to wait for it, log a
    // warning and still succeed, leaving the stored name as it was.
    Reply failed = Reply::Json(500, R"({"status":500})");
    failed.delayMs = 200;
    standIn.Script(Endpoint::Organization, failed);
    {
        ConfigFile config;
        config.WriteUtf8(ConfigKey::ORG, "Old Org");
    }
    auto service = PrivateService();
    LogCapture log;
    EXPECT_EQ(service->login(kLoginText), HttpErrorCode::SUCCESS);
    EXPECT_TRUE(log.Contains("Get device infomation failed.", wxLOG_Warning));
    EXPECT_EQ(ConfigValue(ConfigKey::ORG), "Old Org");
    EXPECT_EQ(service->GetAccessToken(), standIn.GetIssued().accessToken);
}

// companyName holds raw JSON, hence the inner quotes around the real name, while 42 goes out as a
// number. The number leaves the old name in place without the "not return companyName" message,
// whereas null is logged and clears the stored name.
TEST_F(AuthenticateService_, OrganisationNameIsStoredOnlyWhenItIsText) {
    struct Case {
        const char* companyName;
        const char* stored;
        bool logged;
    } cases[] = {{"\"Ærø Værft & Co\"", "Ærø Værft & Co", false},
                 {"42", "Old Org", false},  // no text: the answer is not the organisation's
                 {"null", "", true},
                 {"", "", true}};
    for (const auto& c : cases) {
        // GetIssued() is taken into a local copy, so the change reaches the server only through
        // SetIssued().
        auto issued = standIn.GetIssued();
        issued.companyName = c.companyName;
        standIn.SetIssued(issued);
        {
            ConfigFile config;
            // Restored for each case, because an earlier one replaces or clears the name.
            config.WriteUtf8(ConfigKey::ORG, "Old Org");
        }
        auto service = PrivateService();
        LogCapture log;
        ASSERT_EQ(service->login(kLoginText), HttpErrorCode::SUCCESS);
        EXPECT_EQ(ConfigValue(ConfigKey::ORG), c.stored) << c.companyName;
        EXPECT_EQ(log.Contains("not return companyName", wxLOG_Info), c.logged) << c.companyName;
    }
}

// An organisation name far beyond any real one is not stored: the old one stays, and the
// file, read again as at the next start, is not refused and keeps every setting.
TEST_F(AuthenticateService_, AnOverlongOrganisationNameIsNotStoredAndNoSettingIsLost) {
    {
        // Fills in unrelated settings next to the name, so that a file rewritten or refused as a
        // whole would show up as lost values.
        ConfigFile config;
        config.WriteUtf8(ConfigKey::ORG, "Old Org");
        config.Write(ConfigAttr::SERVER_MODE, 1L);
        config.Write(ConfigAttr::PRI_SERVER_ADDR, std::string("https://pri.lan"));
        config->Write(ConfigKey::VIDEO_MIRROR, false);
    }
    auto issued = standIn.GetIssued();
    issued.companyName = "\"" + std::string(100000, 'x') + "\"";
    standIn.SetIssued(issued);
    LogCapture log;
    ASSERT_EQ(PrivateService()->login(kLoginText), HttpErrorCode::SUCCESS);
    EXPECT_TRUE(log.Contains("org is not stored", wxLOG_Warning)) << log.All().substr(0, 2000);
    // The name alone has 100000 characters, so a file below 1000 bytes cannot contain it.
    EXPECT_LT(ReadFile(ConfigPath()).size(), 1000u);

    // A second capture, so that only messages from reading the file again are searched for a
    // refusal.
    LogCapture restart;
    ConfigFile config;
    EXPECT_EQ(config.ReadUtf8(ConfigKey::ORG), "Old Org");
    // The fallbacks differ from the stored values, here 0 against 1 and below true against false.
    // A lost setting would return its fallback and fail the check.
    EXPECT_EQ(config.ReadLong(ConfigAttr::SERVER_MODE, 0), 1);
    EXPECT_EQ(config.ReadString(ConfigAttr::PRI_SERVER_ADDR), "https://pri.lan");
    EXPECT_FALSE(config->ReadBool(ConfigKey::VIDEO_MIRROR, true));
    EXPECT_FALSE(restart.Contains("refused", wxLOG_Error)) << restart.All();
}

// The serial number contains characters with a meaning in a URL: an unescaped "&" would begin
// another parameter and "#" would end the query. They become %26 and %23, and the space becomes
// %20.
TEST_F(AuthenticateService_, SerialNumbersAreEncodedInTheQuery) {
    auto issued = standIn.GetIssued();
    issued.serialNo = "A B&C#1";
    standIn.SetIssued(issued);
    auto service = PrivateService();
    ASSERT_EQ(service->login(kLoginText), HttpErrorCode::SUCCESS);
    const auto org = standIn.Requests(Endpoint::Organization);
    ASSERT_EQ(org.size(), 1u);
    EXPECT_EQ(org[0].uri, "/zova/api/user/assets/actions/by-sn?assetType=0&serialNo=A%20B%26C%231");
    EXPECT_EQ(ConfigValue(ConfigKey::ORG), "Veltrano Test Org") << standIn.LastRejection();

    // An empty map gives no "?" at all. The last example passes serialNo first but gets assetType
    // first, so the output follows the key names and not the order of the arguments.
    EXPECT_EQ(AuthenticateService::queryToString({}), "");
    EXPECT_EQ(AuthenticateService::queryToString({{"grant_type", "device"}}), "?grant_type=device");
    EXPECT_EQ(AuthenticateService::queryToString({{"serialNo", "NONE"}, {"assetType", "0"}}),
              "?assetType=0&serialNo=NONE");
}

// Feeds replies straight to updateAccessToken, without any request. An expiry may be a number or
// numeric text, and a numeric user id turns into text, 987 into "987". An absent expiry is
// accepted and leaves expiresAt at 0. An empty serial number is still written, while an absent one
// leaves the key alone. A missing access_token fails without an exception, unlike a bad expiry or
// invalid JSON.
TEST_F(AuthenticateService_, DeviceLoginReplyMembers) {
    struct Case {
        const char* reply;
        int expected;
        const char* userId;
        uint64_t expiresInMs;  // expected expiresAt - now
        const char* sn;        // nullptr: "SN" not written
        bool exceptionLogged;
    } cases[] = {
        {R"({"access_token":"a1","expires_in":7200,"userId":"u1","deviceSerialNo":"S1"})", 0, "u1", 7200000,
         "S1", false},
        {R"({"access_token":"a1","expires_in":"7200","userId":987,"deviceSerialNo":""})", 0, "987", 7200000,
         "", false},
        {R"({"access_token":"a1","userId":null})", 0, "", 0, nullptr, false},
        // A bad expiry fails the whole reply: nothing of it is kept.
        {R"({"access_token":"a1","expires_in":-5,"state":"s","deviceSerialNo":"S2"})", -9997, "", 0, nullptr,
         true},
        {R"({"access_token":"a1","expires_in":"soon","deviceSerialNo":"S2"})", -9997, "", 0, nullptr, true},
        {R"({"userId":"u2","expires_in":5})", -9997, "", 0, nullptr, false},
        {"not json", -9997, "", 0, nullptr, true},
    };
    for (const auto& c : cases) {
        std::remove(ConfigPath().c_str());
        auto service = PrivateService();
        LogCapture log;
        // The clock is read on both sides of the call, so expiresAt must fall between before +
        // 7200000 and after + 7200000, with no guessed tolerance.
        const uint64_t before = NowMs();
        EXPECT_EQ(Code(service->updateAccessToken(c.reply)), c.expected) << c.reply;
        const uint64_t after = NowMs();
        EXPECT_EQ(service->GetUserId(), c.userId) << c.reply;
        EXPECT_EQ(service->HasAccessToken(), c.expected == 0) << c.reply;
        // A record exists only after success; dereferencing it for a failed case would access an
        // empty optional.
        if (c.expected == 0) {
            const auto record = service->GetAccessTokenRecord();
            EXPECT_EQ(record->accessToken, "a1");
            // Zero in the table marks the reply without an expiry, where expiresAt must be exactly
            // 0 and not the current time.
            if (c.expiresInMs) {
                EXPECT_GE(record->expiresAt, before + c.expiresInMs) << c.reply;
                EXPECT_LE(record->expiresAt, after + c.expiresInMs) << c.reply;
            } else {
                EXPECT_EQ(record->expiresAt, 0u) << c.reply;
                EXPECT_EQ(record->state, "") << c.reply;
            }
        }
        EXPECT_EQ(ConfigHas(ConfigKey::SN), c.sn != nullptr) << c.reply;
        if (c.sn) {
            EXPECT_EQ(ConfigValue(ConfigKey::SN), c.sn);
        }
        EXPECT_EQ(log.Contains("Anonymous authenticate exception : ", wxLOG_Error), c.exceptionLogged)
            << c.reply;
    }
}

// The token without its dashes has 32 characters. The first 16, 0b7e4c1a93d24f6e, are the key of
// the inner encryption and the last 16, a8152c9d7f3b6e40, that of the outer one, so decryption
// below applies them in reverse order.
TEST_F(AuthenticateService_, DeviceInformationIsEncryptedUnderTheClientTokenHalves) {
    const std::string token = "0b7e4c1a-93d2-4f6e-a815-2c9d7f3b6e40";
    std::string first;
    std::string second;
    ASSERT_TRUE(AuthenticateService::encryptDeviceInfo(token, kLoginText, first));
    ASSERT_TRUE(AuthenticateService::encryptDeviceInfo(token, kLoginText, second));
    // The same token and text must give the same result; nothing random enters the encryption.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 480u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    const auto inner = AccountStandIn::DecryptHex("a8152c9d7f3b6e40", first);
    ASSERT_TRUE(inner);
    // Hex digits of the inner round: 100 bytes padded to 112, two digits each.
    EXPECT_EQ(inner->size(), 224u);
    EXPECT_EQ(AccountStandIn::DecryptHex("0b7e4c1a93d24f6e", *inner), kLoginText);

    // Keys that are not two 16-byte halves: nothing is built and nothing is sent.
    for (const std::string& bad :
         std::vector<std::string>{"", "abc-def", "0b7e4c1a-93d2-4f6e-a815-2c9d7f3b6e4", token + "0"}) {
        std::string out;
        EXPECT_FALSE(AuthenticateService::encryptDeviceInfo(bad, kLoginText, out)) << bad;
        auto issued = standIn.GetIssued();
        // An empty access_token would already be refused as a client token, so "x" is issued in
        // its place to let the login get as far as the encryption.
        issued.clientToken = bad.empty() ? "x" : bad;
        standIn.SetIssued(issued);
        auto service = PrivateService();
        EXPECT_EQ(service->login(kLoginText), HttpErrorCode::CAN_NOT_ANALYSIS_RESPONSE) << bad;
    }
    // Covers all bad tokens together: the encryption failed before any device login was sent.
    EXPECT_TRUE(standIn.Requests(Endpoint::DeviceLogin).empty());
}

// createAccessToken works only while no access token is held. A refused call sends nothing and
// logs nothing, in both its forms. The forms differ in how they treat a held client token, which
// the second half examines.
TEST_F(AuthenticateService_, CreateAccessTokenRefusesWhileATokenIsHeld) {
    auto service = PrivateService();
    ASSERT_EQ(service->createAccessToken(kLoginText), HttpErrorCode::SUCCESS);
    // createAccessToken stops after the device login; asking for the organisation is left to
    // login().
    EXPECT_TRUE(standIn.Requests(Endpoint::Organization).empty());
    const size_t sent = standIn.Requests().size();

    LogCapture log;
    EXPECT_EQ(service->createAccessToken(kLoginText), HttpErrorCode::HTTP_UNKNOWN);
    EXPECT_EQ(service->createAccessToken("user", "host"), HttpErrorCode::HTTP_UNKNOWN);
    EXPECT_EQ(standIn.Requests().size(), sent);
    EXPECT_TRUE(log.Lines().empty());

    // The device-information form keeps a held client token when its own request fails.
    auto fresh = PrivateService();
    ASSERT_EQ(fresh->getClientToken(), HttpErrorCode::SUCCESS);
    // Answers both of the following calls with an error. That the first returns 500 also shows
    // that a new client token is requested although one is held.
    standIn.Script(Endpoint::ClientToken, Reply::Json(500, R"({"status":500})"));
    EXPECT_EQ(Code(fresh->createAccessToken(kLoginText)), 500);
    ASSERT_TRUE(fresh->GetClientTokenRecord());
    EXPECT_EQ(fresh->GetClientTokenRecord()->accessToken, standIn.GetIssued().clientToken);
    // The user-name form starts from nothing.
    EXPECT_EQ(Code(fresh->createAccessToken("user", "host")), 500);
    // The held token was dropped before the request, so its failure leaves none.
    EXPECT_FALSE(fresh->GetClientTokenRecord());
}

// This form uses another path than the device form and sends the login text readable as the user
// name. In place of encryption it adds a password: the SHA-256 of appId, appKey and client token
// joined by "&", which ties it to the token of this login.
TEST_F(AuthenticateService_, UserNameFormSendsTheDerivedPassword) {
    auto service = PrivateService();
    ASSERT_EQ(service->login(kLoginText, "room-7"), HttpErrorCode::SUCCESS) << standIn.LastRejection();
    const auto sent = standIn.Requests(Endpoint::UserLogin);
    ASSERT_EQ(sent.size(), 1u);
    // The service runs against a private server, so the expected credentials come from the private
    // entry of the table.
    const auto auth = ServerConfig().GetAuthConfigAt(ServerConfig::PRIVATE_INDEX);
    const std::string clientToken = standIn.GetIssued().clientToken;
    const std::string password =
        AuthenticateService::encodeSHA256(auth.appId + "&" + auth.appKey + "&" + clientToken);
    EXPECT_EQ(sent[0].uri, "/passport/api/token/?grant_type=device");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer " + clientToken);
    // The login text goes out with its slashes and quotes escaped.
    Poco::JSON::Object expected;
    // Poco's JSON object writes its members sorted by name unless told to keep insertion order, so
    // the order of these calls does not shape the expected text. The indent of 2 does.
    expected.set("deviceName", "room-7");
    expected.set("password", password);
    expected.set("scope", "basic");
    expected.set("state", "xyz");
    expected.set("username", kLoginText);
    std::ostringstream text;
    expected.stringify(text, 2);
    EXPECT_EQ(sent[0].body, text.str());
    EXPECT_EQ(ConfigValue(ConfigKey::ORG), "Veltrano Test Org");
    EXPECT_EQ(service->GetUserId(), standIn.GetIssued().userId);
}

// The cut-off lies above 30 s and below 61 s of remaining life: 61 is sent without a refresh, 30
// and 0 are extended first.
TEST_F(AuthenticateService_, NearlyExpiredTokensAreExtendedBeforeARequest) {
    struct Case {
        long long expiresIn;
        bool extended;
    } cases[] = {{30, true}, {300, false}, {0, true}, {61, false}};
    for (const auto& c : cases) {
        auto issued = standIn.GetIssued();
        issued.expiresIn = c.expiresIn;
        standIn.SetIssued(issued);
        auto service = PrivateService();
        ASSERT_EQ(service->createAccessToken(kLoginText), HttpErrorCode::SUCCESS);
        const auto before = service->GetAccessTokenRecord();
        // Earlier cases have left refreshes on the shared server, so this case is measured from
        // here.
        const size_t refreshes = standIn.Requests(Endpoint::Refresh).size();
        Poco::Net::HTTPResponse response;
        // The path belongs to none of the account endpoints and is answered with 404, but the
        // request is still recorded. Being the last one on record, it proves that the refresh went
        // out before it.
        service->requestWithToken(standIn.Server().Url("/echo"), "", RESTfulMethodType::GET, response);
        const auto refresh = standIn.Requests(Endpoint::Refresh);
        EXPECT_EQ(refresh.size(), refreshes + (c.extended ? 1 : 0)) << c.expiresIn;
        EXPECT_EQ(standIn.Requests().back().Path(), "/echo") << c.expiresIn;
        EXPECT_EQ(response.getStatus(), 404);
        if (c.extended) {
            // The refresh is authorised by the client token, and the refresh token travels in the
            // body.
            EXPECT_EQ(refresh.back().Header("Authorization"), "Bearer " + issued.clientToken);
            EXPECT_EQ(refresh.back().body, "{\n  \"refreshToken\": \"" + issued.refreshToken +
                                               "\",\n  \"scope\": \"basic\",\n  \"state\": \"xyz\"\n}");
            // The refresh reply is not read.
            EXPECT_EQ(service->GetAccessTokenRecord()->expiresAt, before->expiresAt);
        }
    }
}

// Runs both login forms and a refresh under one capture, so that each secret has passed through
// the code that logs requests. The second login also shows that login() may be repeated while a
// token is held, where createAccessToken would refuse.
TEST_F(AuthenticateService_, SecretsNeverReachTheLogInTheClear) {
    auto service = PrivateService();
    LogCapture log;
    ASSERT_EQ(service->login(kLoginText), HttpErrorCode::SUCCESS);
    ASSERT_EQ(service->login(kLoginText, "room-7"), HttpErrorCode::SUCCESS);
    ASSERT_EQ(service->extendAccessToken(), HttpErrorCode::SUCCESS);
    const std::string all = log.All();
    const auto issued = standIn.GetIssued();
    const auto auth = ServerConfig().GetAuthConfigAt(ServerConfig::PRIVATE_INDEX);
    // The Base64 form of the credentials is searched for as well, because it can be decoded by
    // anyone and amounts to the clear text.
    for (const std::string& secret :
         {issued.clientToken, issued.accessToken, issued.refreshToken, auth.appKey, kLoginText,
          AuthenticateService::encodeBase64(auth.appId + ":" + auth.appKey)}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    }
    // The entries themselves must remain, with the login text masked, so the search above does not
    // pass merely because nothing was logged.
    EXPECT_TRUE(log.Contains("login with deviceInfo: " + MaskSecret(kLoginText), wxLOG_Info));
    EXPECT_TRUE(
        log.Contains("login info userName: " + MaskSecret(kLoginText) + ", deviceName: room-7", wxLOG_Info));
}

// A service given the test authority's file completes all three requests over TLS. One without it
// fails with the same code as an unreachable server, so callers cannot tell the two apart by the
// code.
TEST_F(AuthenticateService_, LogsInOverVerifiedTls) {
    AccountStandIn secure(HttpTestServer::Tls::Trusted);
    EXPECT_EQ(ServiceAt(secure.Url(), HttpTestServer::CaFile())->login(kLoginText), HttpErrorCode::SUCCESS)
        << secure.LastRejection();
    EXPECT_EQ(secure.Requests().size(), 3u);
    // Without trusting the test authority the same server is refused.
    EXPECT_EQ(ServiceAt(secure.Url())->login(kLoginText), HttpErrorCode::NONETWORK);
}

TEST_F(AuthenticateService_, Encoders) {
    // Published SHA-256 test values, which also fix the output as lower-case hex.
    EXPECT_EQ(AuthenticateService::encodeSHA256("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(AuthenticateService::encodeSHA256(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // 53 bytes make 17 full groups of three and a rest of two, so 18 groups of four characters, 72
    // in all, the last one padded with a single "=".
    const std::string b53 = AuthenticateService::encodeBase64(std::string(53, 'a'));
    EXPECT_EQ(b53.size(), 72u);
    EXPECT_EQ(b53.back(), '=');
    // Longer credentials stay on one line: a line break would end the header.
    EXPECT_EQ(AuthenticateService::encodeBase64(std::string(54, 'a')).size(), 72u);
    // 100 bytes become 136 characters, long enough for an encoder that wraps its lines to insert a
    // break.
    EXPECT_EQ(AuthenticateService::encodeBase64(std::string(100, 'a')).find_first_of("\r\n"),
              std::string::npos);
    EXPECT_EQ(AuthenticateService::encodeBase64("id:key"), "aWQ6a2V5");
}
