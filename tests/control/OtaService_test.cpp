#include "control/OtaService.h"

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "services/HttpTestServer.h"
#include "support/LogCapture.h"
#include "support/TestApp.h"

namespace Veltrano {
namespace Test {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef01234567";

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

struct Outcome {
    std::mutex mutex;
    int calls = 0;
    OtaService::Result result = OtaService::Result::Failed;
    UpdateInformation info;
    OtaService::Callback Callback() {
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
    EXPECT_TRUE(log.Contains("&appKey=0123", wxLOG_Info));
    EXPECT_EQ(log.All().find(kKey), std::string::npos) << log.All();
}

TEST(OtaService, ParseConvertsLooseValuesAndIgnoresWhatDoesNotConvert) {
    const struct {
        const char* body;
        bool hasUpdate;
        std::string versionCode;
        int32_t fileSize;
        int32_t code;
    } cases[] = {
        {"", false, "", 0, 0},
        {"null", false, "", 0, 0},
        {"[1,2]", false, "", 0, 0},
        {R"({"hasUpdate":true})", true, "", 0, 0},
        {R"({"hasUpdate":"1","versionCode":3005,"fileSize":"12","code":null})", true, "3005", 12, 0},
        {R"({"hasUpdate":"false","fileSize":"big","code":"10013"})", false, "", 0, 10013},
        {R"({"hasUpdate":"False"})", false, "", 0, 0},
        {R"({"hasUpdate":"FALSE"})", false, "", 0, 0},
        {R"({"hasUpdate":"True"})", true, "", 0, 0},
        {R"({"hasUpdate":0,"versionCode":null,"fileSize":1e20})", false, "", 0, 0},
        {R"({"hasUpdate":2,"versionCode":"3.1"})", true, "3.1", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const UpdateInformation info = OtaService::Parse(c.body);
        EXPECT_EQ(info.hasUpdate, c.hasUpdate);
        EXPECT_EQ(info.versionCode, c.versionCode);
        EXPECT_EQ(info.fileSize, c.fileSize);
        EXPECT_EQ(info.code, c.code);
    }
}

// Scripted service answers: what the callback gets and how many requests were sent.
TEST(OtaService, CheckOutcomesForScriptedAnswers) {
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
        for (const Reply& reply : c.replies) {
            server.Enqueue(reply);
        }
        OtaService service("3.0.1.1959", Local(server, c.plainAllowed));
        Outcome outcome;
        service.Check(outcome.Callback());
        ASSERT_TRUE(outcome.Wait());
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.info.hasUpdate, c.hasUpdate);
        EXPECT_EQ(server.Requests("/api/v1/update").size(), c.requests);
        EXPECT_EQ(outcome.calls, 1);
    }
}

}  // namespace
}  // namespace Test
}  // namespace Veltrano
