/*
 * Runs update checks against a local HTTP test server and tests how the query is built, how
 * answers are read and how failures end. A check delivers its result through a callback, so these
 * tests pass Outcome's callback to Check, wait for the call, and only then compare the result, the
 * record and the number of requests. Parse is static and is tested without a server. The cases
 * stand in tables, and those that send requests get a new server, service and Outcome each.
 */
#include "control/OtaService.h"

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "services/HttpTestServer.h"
#include "support/HostileAnswers.h"
#include "support/LogCapture.h"
#include "support/ScopedDeployment.h"
#include "support/TestApp.h"

namespace Veltrano {
namespace Test {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef01234567";

// The CA file lets a Trusted server pass verification, while a self-signed one fails. The colons
// in deviceMac need encoding in the query, and the delay of 1 ms keeps repeated requests after
// busy answers short.
OtaService::Options Local(const HttpTestServer& server, bool plain = false) {
    OtaService::Options options;
    options.host = server.Url();
    options.appKey = kKey;
    options.allowPlainHttp = plain;
    options.deviceMac = "aa:bb:cc:dd:ee:0f";
    options.caFile = HttpTestServer::CaFile();
    options.busyDelayMs = 1;
    return options;
}

// Keeps what the callback was given. The mutex guards the fields because the callback may run on
// another thread than the test.
struct Outcome {
    std::mutex mutex;
    int calls = 0;
    // Failed is also the starting value, so only calls above zero shows that a failure was really
    // reported.
    OtaService::Result result = OtaService::Result::Failed;
    UpdateInformation info;
    OtaService::Callback Callback() {
        // The lambda points to this Outcome, which therefore has to exist until the call; the
        // tests wait for it before they end.
        return [this](OtaService::Result r, const UpdateInformation& i) {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            result = r;
            info = i;
        };
    }
    bool Wait() {
        return PumpUntil([this] {
            std::lock_guard<std::mutex> lock(mutex);
            return calls > 0;
        });
    }
};

// The query in its fixed order, every value URL-encoded; the log line masks the key.
TEST(OtaService, QueryIsEncodedInFixedOrderAndTheKeyIsMaskedInTheLog) {
    HttpTestServer server(HttpTestServer::Tls::Trusted);
    server.Route("/api/v1/update", Reply::Json(200, R"({"hasUpdate":false})"));
    // The version contains a space, an ampersand and an equals sign, which become %20, %26 and
    // %3D. Left as it is, the ampersand would end versionCode and add a parameter x.
    OtaService service("3.0 beta&x=1", Local(server));
    LogCapture log;
    Outcome outcome;
    service.Check(outcome.Callback());
    ASSERT_TRUE(outcome.Wait());
    ASSERT_EQ(server.RequestCount(), 1u);
    const RecordedRequest request = server.Requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.uri, std::string("/api/v1/update?deviceMac=aa%3Abb%3Acc%3Add%3Aee%3A0f&platform=android_rom"
                                       "&versionCode=3.0%20beta%26x%3D1&appKey=") +
                               kKey);
    EXPECT_TRUE(log.Contains("url == " + server.Url("/api/v1/update?deviceMac=aa%3Abb"), wxLOG_Info)) << log.All();
    // The log keeps the first four characters of the key; the next check makes sure that the whole
    // key is not there.
    EXPECT_TRUE(log.Contains("&appKey=0123", wxLOG_Info));
    EXPECT_EQ(log.All().find(kKey), std::string::npos) << log.All();
}

// The loose forms the record allows convert; a member of another type (an array or
// object, a text that is no number, a number beyond 32 bits) or a body that is no JSON
// object is no record at all.
TEST(OtaService, ParseConvertsLooseValuesAndRefusesWrongTypes) {
    // Refused cases leave out the other columns, which are not compared. Among the accepted ones,
    // the number 3005 becomes the text "3005", the text "12" the number 12, and 2 counts as true;
    // an empty body gives a default record. 4294967296 is 2 to the power of 32, and 12.5 is
    // refused rather than cut to 12.
    const struct {
        const char* body;
        bool ok;
        bool hasUpdate;
        std::string versionCode;
        int32_t fileSize;
        int32_t code;
    } cases[] = {
        {"", true, false, "", 0, 0},
        {R"({"hasUpdate":true})", true, true, "", 0, 0},
        {R"({"hasUpdate":"1","versionCode":3005,"fileSize":"12","code":null})", true, true, "3005", 12, 0},
        {R"({"hasUpdate":"false","code":"10013"})", true, false, "", 0, 10013},
        {R"({"hasUpdate":"False"})", true, false, "", 0, 0},
        {R"({"hasUpdate":"FALSE"})", true, false, "", 0, 0},
        {R"({"hasUpdate":"True"})", true, true, "", 0, 0},
        {R"({"hasUpdate":0,"versionCode":null})", true, false, "", 0, 0},
        {R"({"hasUpdate":2,"versionCode":"3.1"})", true, true, "3.1", 0, 0},
        {"null", false},
        {"[1,2]", false},
        {"not json", false},
        {R"({"fileSize":"big"})", false},
        {R"({"fileSize":"12x"})", false},
        {R"({"fileSize":1e20})", false},
        {R"({"fileSize":4294967296})", false},
        {R"({"fileSize":12.5})", false},
        {R"({"code":true})", false},
        {R"({"hasUpdate":[true]})", false},
        {R"({"hasUpdate":{"v":true}})", false},
        {R"({"hasUpdate":true,"downloadUrl":["https://x/p.deb"]})", false},
        {R"({"hasUpdate":true,"fileMd5":{"md5":"00"}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<UpdateInformation> info = OtaService::Parse(c.body);
        // A mismatch here ends the whole test, so the cases after it do not run.
        ASSERT_EQ(info.has_value(), c.ok);
        if (!info) {
            continue;
        }
        EXPECT_EQ(info->hasUpdate, c.hasUpdate);
        EXPECT_EQ(info->versionCode, c.versionCode);
        EXPECT_EQ(info->fileSize, c.fileSize);
        EXPECT_EQ(info->code, c.code);
    }
}

// Hostile answers of the update service (too large with or without a length, dripping past
// the deadline, wrongly typed) fail the check: the caller gets the failure and a default
// record, the client never holds the large ones, and none is asked again.
TEST(OtaService, HostileAnswersFailTheCheck) {
    // A deadline of 1.5 s lets the dripping case fail soon.
    ScopedDeployment deployment("", {{"answerDeadlineMs", 1500}});
    // This text is a valid answer in itself, so in the dripping case only the slowness can be the
    // cause of the failure.
    const std::string update = R"({"hasUpdate":true,"targetVersionCode":"3.0.2","code":0})";
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"announced 100 MB", OversizedAnswer(100ull << 20, true)},
        {"unannounced 100 MB", OversizedAnswer(100ull << 20, false)},
        {"dripping", DrippingAnswer(update, 100)},
        {"update flag as a list", Reply::Json(200, R"({"hasUpdate":[true],"downloadUrl":"https://x/p.deb"})")},
        {"size with letters", Reply::Json(200, R"({"hasUpdate":true,"fileSize":"42x"})")},
        {"address as an object", Reply::Json(200, R"({"hasUpdate":true,"downloadUrl":{"u":"https://x"}})")},
        {"no object", Reply::Json(200, R"([{"hasUpdate":true}])")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that the request count starts at zero.
        HttpTestServer server(HttpTestServer::Tls::Trusted);
        server.Route("/api/v1/update", c.reply);
        OtaService service("3.0.1.1959", Local(server));
        Outcome outcome;
        // The peak does not fall again, so the difference is what this case added. An answer of
        // 100 << 20 bytes held in full would add about 102400 kB.
        const long peakBefore = PeakResidentKb();
        service.Check(outcome.Callback());
        ASSERT_TRUE(outcome.Wait());
        EXPECT_LT(PeakResidentKb() - peakBefore, kRefusedAnswerGrowthKb) << "kB more resident at the peak";
        std::lock_guard<std::mutex> lock(outcome.mutex);
        EXPECT_EQ(outcome.result, OtaService::Result::Failed);
        EXPECT_FALSE(outcome.info.hasUpdate);
        EXPECT_EQ(outcome.info.fileSize, 0);
        // One request: unlike a busy answer, these failures do not lead to another try.
        EXPECT_EQ(server.Requests("/api/v1/update").size(), 1u);
    }
}

// Scripted service answers: what the callback gets and how many requests were sent.
TEST(OtaService, CheckOutcomesForScriptedAnswers) {
    // Code 10013 marks the service as busy and makes the check ask again, although the HTTP status
    // is 200.
    const std::string busy = R"({"code":10013,"message":"busy"})";
    const std::string update = R"({"hasUpdate":true,"targetVersionCode":"3.0.2","code":0})";
    const struct {
        const char* name;
        std::vector<Reply> replies;
        HttpTestServer::Tls tls;
        bool plainAllowed;
        OtaService::Result result;
        bool hasUpdate;
        size_t requests;
    } cases[] = {
        {"404", {Reply::Text(404, "no")}, HttpTestServer::Tls::Trusted, false, OtaService::Result::Failed, false, 1},
        {"empty 2xx", {Reply::Text(200, "")}, HttpTestServer::Tls::Trusted, false, OtaService::Result::Ok, false, 1},
        {"normal", {Reply::Json(200, update)}, HttpTestServer::Tls::Trusted, false, OtaService::Result::Ok, true, 1},
        {"busy then normal", {Reply::Json(200, busy), Reply::Json(200, update)}, HttpTestServer::Tls::Trusted,
         false, OtaService::Result::Ok, true, 2},
        {"busy five times", std::vector<Reply>(5, Reply::Json(200, busy)), HttpTestServer::Tls::Trusted, false,
         OtaService::Result::Busy, false, 5},
        {"untrusted certificate", {Reply::Json(200, update)}, HttpTestServer::Tls::SelfSigned, false,
         OtaService::Result::Failed, false, 0},
        {"plain http refused", {Reply::Json(200, update)}, HttpTestServer::Tls::None, false,
         OtaService::Result::Refused, false, 0},
        {"plain http allowed", {Reply::Json(200, update)}, HttpTestServer::Tls::None, true, OtaService::Result::Ok,
         true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server(c.tls);
        // The answers are given in the order they are queued, so "busy then normal" takes two
        // requests and ends with the second answer.
        for (const Reply& reply : c.replies) {
            server.Enqueue(reply);
        }
        OtaService service("3.0.1.1959", Local(server, c.plainAllowed));
        Outcome outcome;
        service.Check(outcome.Callback());
        ASSERT_TRUE(outcome.Wait());
        // An empty 200 is Ok without an update, because Parse turns an empty body into a default
        // record, whereas a 404 is Failed. Refused is kept apart from Failed: it means plain http
        // was not allowed.
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.info.hasUpdate, c.hasUpdate);
        // With the untrusted certificate or refused plain http, the check stops before a request
        // reaches the server, hence zero. Five busy answers use up the attempts, and the check
        // ends as Busy.
        EXPECT_EQ(server.Requests("/api/v1/update").size(), c.requests);
        // The callback comes once per check, however many requests that took.
        EXPECT_EQ(outcome.calls, 1);
    }
}

}  // namespace
}  // namespace Test
}  // namespace Veltrano
