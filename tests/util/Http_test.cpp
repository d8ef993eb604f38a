#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <Poco/Environment.h>
#include <Poco/Net/ServerSocket.h>

#include "services/HttpTestServer.h"
#include "support/HostileAnswers.h"
#include "support/LogCapture.h"
#include "support/ScopedDeployment.h"
#include "support/TestEnv.h"
#include "util/Http.h"
#include "util/HttpSession.h"

using Veltrano::Fenwyr::Http;
using Veltrano::Fenwyr::RESTfulMethodType;
using Veltrano::Test::HttpTestServer;
using Veltrano::Test::LogCapture;
using Veltrano::Test::Reply;
using Status = Poco::Net::HTTPResponse::HTTPStatus;

namespace {

// Exposes the request options for checks, and lets a test shorten the receive time-out.
class TimedHttp : public Http {
public:
    using Http::Http;
    const SessionOptions& Options() const { return m_options; }
    void SetReceiveTimeoutUs(int32_t us) { m_options.receiveTimeoutUs = us; }
};

long long MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// A port on 127.0.0.1 with nothing listening.
uint16_t ClosedPort() {
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const uint16_t port = socket.address().port();
    socket.close();
    return port;
}

}  // namespace

TEST(Http, SendsHttp10RequestWithTheCommonHeaders) {
    HttpTestServer server;
    server.Route("/api/items", Reply::Json(200, R"({"ok":true})"));
    Http::SetClientInfo("board/win", "v3.0.1.1959");
    Http http;
    LogCapture log;
    Poco::Net::HTTPResponse response;

    const std::string body =
        http.sendRequest(server.Url("/api/items?page=2#frag"), "", RESTfulMethodType::GET, response);

    EXPECT_EQ(body, R"({"ok":true})");
    EXPECT_EQ(response.getStatus(), Status::HTTP_OK);
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto request = server.Requests()[0];
    EXPECT_EQ(request.head.substr(0, request.head.find("\r\n")), "GET /api/items?page=2 HTTP/1.0");
    const std::map<std::string, std::string> expected = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"Content-Length", "0"},
        {"Connection", "Close"},
        {"Host", "127.0.0.1:" + std::to_string(server.Port())},
        {"x-apm-traceid", http.m_headers["x-apm-traceid"]},
        {"x-device-type", "board/win"},
        {"x-client-version-name", "v3.0.1.1959"},
        {"x-device-id", Poco::Environment::nodeId()},
    };
    std::map<std::string, std::string> sent;
    for (const auto& header : request.headers) {
        EXPECT_TRUE(sent.emplace(header.first, header.second).second) << "sent twice: " << header.first;
    }
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(std::regex_match(sent["x-apm-traceid"], std::regex("[0-9a-f]{32}"))) << sent["x-apm-traceid"];
    EXPECT_TRUE(std::regex_match(sent["x-device-id"], std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}")));

    // The log tells the story of the request in these words.
    const std::string all = log.All();
    const std::string id = request.Header("x-apm-traceid");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        all, match,
        std::regex(
            "Request Url :" + std::regex_replace(server.Url("/api/items"), std::regex("[.?]"), "\\$&") +
            " , id: ([0-9a-f-]{36})")))
        << all;
    EXPECT_FALSE(log.Contains("page=2")) << "queries may carry serials and tokens";
    const std::string requestId = match[1];
    for (const std::string line : {"Request Url for session id: ", "start http send request, id: ",
                                   "http send request complete, id: ", "http recv reponse complete, id: ",
                                   "start cancel session, id: ", "cancel session  complete, id: "}) {
        EXPECT_TRUE(log.Contains(line + requestId)) << line;
    }
    EXPECT_TRUE(log.Contains("init http request complete", wxLOG_Info));
    EXPECT_TRUE(log.Contains("cancel session  complete, id: " + requestId, wxLOG_Warning));
}

TEST(Http, TraceIdIsTheRequestIdWithoutDashes) {
    HttpTestServer server;
    Http http;
    struct Case {
        std::string id;
        std::regex trace;
    } cases[] = {
        {"ab-cd-12-", std::regex("abcd12")},
        {"", std::regex("[0-9a-f]{32}")},
    };
    for (const auto& c : cases) {
        Poco::Net::HTTPResponse response;
        http.sendRequest(c.id, server.Url("/"), "", RESTfulMethodType::GET, response);
        EXPECT_EQ(response.getStatus(), Status::HTTP_NOT_FOUND);
        EXPECT_TRUE(std::regex_match(server.Requests().back().Header("x-apm-traceid"), c.trace)) << c.id;
    }
    // The id is free again once its request is over.
    Poco::Net::HTTPResponse response;
    EXPECT_NE(http.sendRequest("ab-cd-12-", server.Url("/"), "", RESTfulMethodType::GET, response),
              Http::kDuplicateSession);
}

TEST(Http, SendsMethodBodyAndContentTypeAsTheHeaderMapSays) {
    HttpTestServer server;
    server.SetDefault([](const Veltrano::Test::RecordedRequest&) { return Reply::Text(201, "made"); });
    const std::string binary("a\0\xff\xfe{\"x\":1}\r\n", 13);
    struct Case {
        RESTfulMethodType method;
        std::string name;
        std::map<std::string, std::string> headers;
        std::string contentType;  // "" for none
    } cases[] = {
        {RESTfulMethodType::POST,
         "POST",
         {{"Content-Type", "applicaiton/x-www-form-urlencoded"}},
         "applicaiton/x-www-form-urlencoded"},
        {RESTfulMethodType::PUT,
         "PUT",
         {{"Content-Type", "text/plain"}, {"Accept", "application/xml"}},
         "application/xml"},
        {RESTfulMethodType::PATCH, "PATCH", {{"Authorization", "Bearer t"}}, ""},
        {RESTfulMethodType::DELETE, "DELETE", {{"Accept", "application/json"}}, "application/json"},
    };
    Http http;
    for (const auto& c : cases) {
        http.m_headers = c.headers;
        Poco::Net::HTTPResponse response;
        EXPECT_EQ(http.sendRequest(server.Url("/x"), binary, c.method, response), "made") << c.name;
        EXPECT_EQ(response.getStatus(), Status::HTTP_CREATED);
        const auto request = server.Requests().back();
        EXPECT_EQ(request.method, c.name);
        EXPECT_EQ(request.body, binary);
        EXPECT_EQ(request.Header("Content-Length"), std::to_string(binary.size()));
        EXPECT_EQ(request.Count("Content-Type"), c.contentType.empty() ? 0u : 1u) << c.name;
        EXPECT_EQ(request.Header("Content-Type"), c.contentType) << c.name;
        for (const auto& header : c.headers) {
            if (header.first != "Content-Type") {
                EXPECT_EQ(request.Header(header.first), header.second);
            }
        }
        // The caller's entries stay; the common ones are added.
        EXPECT_EQ(http.m_headers.size(), c.headers.size() + 4) << c.name;
    }
}

TEST(Http, ErrorStatusPassesThroughWithoutErrorLine) {
    HttpTestServer server;
    Reply reply = Reply::Json(404, R"({"code":404})");
    reply.reason = "No Such Thing";
    server.Enqueue(reply);
    Http http;
    LogCapture log;
    Poco::Net::HTTPResponse response;

    EXPECT_EQ(http.sendRequest(server.Url("/missing"), "", RESTfulMethodType::GET, response),
              R"({"code":404})");
    EXPECT_EQ(response.getStatus(), Status::HTTP_NOT_FOUND);
    EXPECT_EQ(response.getReason(), "No Such Thing");
    for (const auto& line : log.Lines()) {
        EXPECT_NE(line.level, wxLOG_Error) << line.text;
    }
}

TEST(Http, EmptyAddressFailsWithoutTouchingHeaders) {
    Http http;
    http.m_headers = {{"Authorization", "Bearer t"}};
    const auto before = http.m_headers;
    LogCapture log;
    Poco::Net::HTTPResponse response(Status::HTTP_SERVICE_UNAVAILABLE);

    EXPECT_EQ(http.sendRequest("", "{}", RESTfulMethodType::POST, response), "");
    EXPECT_EQ(response.getStatus(), 0);
    EXPECT_EQ(response.getReason(), "Request Address is empty !");
    EXPECT_EQ(http.m_headers, before);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, wxLOG_Error);
    EXPECT_NE(lines[0].text.find("Request Address is empty !"), std::string::npos) << lines[0].text;
}

TEST(Http, ReportsFailedExchangesAsStatusZero) {
    HttpTestServer server;
    Reply shortBody = Reply::Text(200, "0123456789");
    shortBody.contentLength = 100;
    Reply chunkedCut = Reply::Text(200, "partial");
    chunkedCut.chunked = true;
    chunkedCut.source = [](Veltrano::Test::BodyWriter&) { throw std::runtime_error("cut"); };
    server.Route("/short", shortBody);
    server.Route("/hangup", Reply::Hangup());
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    struct Case {
        std::string url;
        std::string reason;  // a part of the reason
    } cases[] = {
        {"https://h:99999/", "port"},
        {"http://[::1/", "URI"},
        {closed, "refused"},
        {server.Url("/hangup"), ""},
        {server.Url("/short"), "Incomplete response body"},
    };
    Http http;
    for (const auto& c : cases) {
        LogCapture log;
        Poco::Net::HTTPResponse response(Status::HTTP_SERVICE_UNAVAILABLE);
        EXPECT_EQ(http.sendRequest(c.url, "{}", RESTfulMethodType::POST, response), "") << c.url;
        EXPECT_EQ(response.getStatus(), 0) << c.url;
        EXPECT_FALSE(response.getReason().empty()) << c.url;
        EXPECT_NE(response.getReason().find(c.reason), std::string::npos)
            << c.url << ": " << response.getReason();
        EXPECT_TRUE(log.Contains("Http Exception, id: ", wxLOG_Error)) << c.url;
        EXPECT_TRUE(log.Contains(response.getReason(), wxLOG_Error)) << c.url;
    }
}

TEST(Http, ReadsChunkedAndCloseDelimitedBodies) {
    HttpTestServer server;
    Reply chunked = Reply::Pattern(300000, 7000);
    chunked.contentLength = Reply::kNone;
    chunked.chunked = true;
    Reply closeDelimited = Reply::Pattern(100000, 4096);
    closeDelimited.contentLength = Reply::kNone;
    server.Route("/chunked", chunked);
    server.Route("/close", closeDelimited);
    server.Route("/fixed", Reply::Pattern(2 << 20));
    Http http;
    for (const auto& c : std::vector<std::pair<std::string, size_t>>{
             {"/chunked", 300000}, {"/close", 100000}, {"/fixed", 2 << 20}}) {
        Poco::Net::HTTPResponse response;
        const std::string body = http.sendRequest(server.Url(c.first), "", RESTfulMethodType::GET, response);
        EXPECT_EQ(response.getStatus(), Status::HTTP_OK) << c.first;
        EXPECT_TRUE(body == Veltrano::Test::PatternBytes(0, c.second)) << c.first << " got " << body.size();
    }
}

TEST(Http, SilentServerTimesOut) {
    HttpTestServer server;
    server.Enqueue(Reply::Silent());
    TimedHttp http;
    EXPECT_FALSE(http.Options().useHttp11);
    EXPECT_EQ(http.Options().connectTimeoutUs, 5000000);
    EXPECT_EQ(http.Options().sendTimeoutUs, 10000000);
    EXPECT_EQ(http.Options().receiveTimeoutUs, 10000000);
    http.SetReceiveTimeoutUs(300000);
    Poco::Net::HTTPResponse response;
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(http.sendRequest(server.Url("/"), "", RESTfulMethodType::GET, response), "");
    EXPECT_EQ(response.getStatus(), 0);
    EXPECT_NE(response.getReason().find("Timeout"), std::string::npos) << response.getReason();
    EXPECT_LT(MsSince(start), 3000);
}

// An answer has a ceiling: an announced length over it is refused before the body is read,
// a body without one is read no further than it; either is a failed exchange, and the
// client never holds the answer (100 MB here, over HTTP and HTTPS).
TEST(Http, AnswersOverTheCeilingFailWithoutBeingHeld) {
    constexpr uint64_t kHuge = 100ull << 20;
    const int64_t ceiling = Veltrano::AnswerLimits::AnswerMaxBytes();
    EXPECT_EQ(ceiling, 4 << 20);  // the shipped setting
    const struct {
        const char* name;
        uint64_t size;
        bool announced;
        bool ok;
    } cases[] = {
        {"announced, huge", kHuge, true, false},
        {"unannounced, huge", kHuge, false, false},
        {"unannounced, one byte over", uint64_t(ceiling) + 1, false, false},
        {"announced, one byte over", uint64_t(ceiling) + 1, true, false},
        {"unannounced, at the ceiling", uint64_t(ceiling), false, true},
        {"announced, at the ceiling", uint64_t(ceiling), true, true},
    };
    for (auto tls : {HttpTestServer::Tls::None, HttpTestServer::Tls::Trusted}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            HttpTestServer server(tls);
            server.Route("/answer", Veltrano::Test::OversizedAnswer(c.size, c.announced));
            Http http(HttpTestServer::CaFile());
            Poco::Net::HTTPResponse response;
            const long peakBefore = Veltrano::Test::PeakResidentKb();
            const std::string body = http.sendRequest(server.Url("/answer"), "", RESTfulMethodType::GET, response);
            const long grownKb = Veltrano::Test::PeakResidentKb() - peakBefore;
            EXPECT_LT(grownKb, Veltrano::Test::kRefusedAnswerGrowthKb) << "kB more resident at the peak";
            if (c.ok) {
                EXPECT_EQ(response.getStatus(), Status::HTTP_OK);
                EXPECT_EQ(body.size(), c.size);
            } else {
                EXPECT_EQ(response.getStatus(), 0);
                EXPECT_EQ(body, "");
                EXPECT_NE(response.getReason().find("Answer too large"), std::string::npos) << response.getReason();
            }
        }
    }
}

// A whole answer has a deadline (a deployment setting, shortened here): an answer dripping
// in a byte at a time, never silent for long, fails at the deadline.
TEST(Http, AnAnswerThatDripsInFailsAtTheDeadline) {
    Veltrano::Test::ScopedDeployment deployment("", {{"answerDeadlineMs", 1500}});
    for (auto tls : {HttpTestServer::Tls::None, HttpTestServer::Tls::Trusted}) {
        HttpTestServer server(tls);
        server.Route("/slow", Veltrano::Test::DrippingAnswer(R"({"access_token":"abcdefghijklmnopqrstuvwxyz"})", 200));
        server.Route("/quick", Reply::Json(200, R"({"ok":true})"));
        Http http(HttpTestServer::CaFile());
        Poco::Net::HTTPResponse response;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(http.sendRequest(server.Url("/slow"), "", RESTfulMethodType::GET, response), "");
        const long long took = MsSince(start);
        EXPECT_EQ(response.getStatus(), 0);
        EXPECT_NE(response.getReason().find("Timeout"), std::string::npos) << response.getReason();
        EXPECT_GE(took, 1400);
        EXPECT_LT(took, Veltrano::Test::WaitBoundMs(5000));
        // The deadline is the request's own: the next one starts afresh.
        Poco::Net::HTTPResponse next;
        EXPECT_EQ(http.sendRequest(server.Url("/quick"), "", RESTfulMethodType::GET, next), R"({"ok":true})");
    }
}

TEST(Http, CancelFromAnotherThreadEndsTheRequestPromptly) {
    for (auto tls : {HttpTestServer::Tls::None, HttpTestServer::Tls::Trusted}) {
        HttpTestServer server(tls);
        server.Enqueue(Reply::Silent());
        Http http(HttpTestServer::CaFile());
        Poco::Net::HTTPResponse response;
        std::string result = "unset";
        std::thread worker([&] {
            result = http.sendRequest("req-1", server.Url("/"), "", RESTfulMethodType::GET, response);
        });
        ASSERT_TRUE(server.WaitForRequests(1));

        // The same id while in flight sends nothing and leaves the response alone.
        Poco::Net::HTTPResponse second(Status::HTTP_SERVICE_UNAVAILABLE);
        EXPECT_EQ(http.sendRequest("req-1", server.Url("/"), "", RESTfulMethodType::GET, second),
                  "session ID duplicated, client abused this interface, please fix it.");
        EXPECT_EQ(second.getStatus(), Status::HTTP_SERVICE_UNAVAILABLE);
        EXPECT_EQ(server.ConnectionCount(), 1u);

        http.cancelSession("no-such-id", true);
        const auto start = std::chrono::steady_clock::now();
        http.cancelSession("req-1", true);
        worker.join();
        EXPECT_LT(MsSince(start), 2000);
        EXPECT_EQ(result, "");
        EXPECT_TRUE(response.getStatus() == 0 || response.getStatus() == 1) << response.getStatus();
    }
}

// The stop cancels everything at once; a worker that starts its request right after must not
// reach the network and wait there (a silent service would hold it to the answer's deadline).
TEST(Http, CancellingAllRefusesTheRequestsThatStartAfter) {
    HttpTestServer server;
    server.Route("/", Reply::Silent());
    TimedHttp http(HttpTestServer::CaFile());
    http.SetReceiveTimeoutUs(3 * 1000 * 1000);
    http.cancelAllSessions();
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        Poco::Net::HTTPResponse response(Status::HTTP_SERVICE_UNAVAILABLE);
        EXPECT_EQ(http.sendRequest(server.Url("/"), "", RESTfulMethodType::GET, response), "");
        EXPECT_TRUE(response.getStatus() == 0 || response.getStatus() == 1) << response.getStatus();
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
    EXPECT_TRUE(log.Contains("request cancelled", wxLOG_Error));
    // Refused before its session (and TLS context) is prepared, not only before it connects.
    EXPECT_FALSE(log.Contains("init http request complete")) << log.All();
}

TEST(Http, CancelWhileTheBodyArrivesIsAFailure) {
    HttpTestServer server;
    Reply stalled;
    stalled.source = [](Veltrano::Test::BodyWriter& writer) {
        writer.Write(std::string(1000, 'b'));
        writer.Wait(Reply::kForever);
    };
    struct Case {
        std::string path;
        long long contentLength;
        bool chunked;
    } cases[] = {{"/fixed", 5000, false}, {"/chunked", Reply::kNone, true}, {"/close", Reply::kNone, false}};
    for (const auto& c : cases) {
        Reply reply = stalled;
        reply.contentLength = c.contentLength;
        reply.chunked = c.chunked;
        server.Route(c.path, reply);
    }
    Http http;
    for (const auto& c : cases) {
        const size_t before = server.RequestCount();
        Poco::Net::HTTPResponse response;
        std::string result = "unset";
        std::thread worker([&] {
            result = http.sendRequest("body", server.Url(c.path), "", RESTfulMethodType::GET, response);
        });
        ASSERT_TRUE(server.WaitForRequests(before + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the head and some body are read
        http.cancelSession("body", true);
        worker.join();
        EXPECT_EQ(result, "") << c.path;
        EXPECT_TRUE(response.getStatus() == 0 || response.getStatus() == 1)
            << c.path << " " << response.getStatus();
    }
}

TEST(Http, CancelWithoutAbortLeavesTheConnectionAlone) {
    HttpTestServer server;
    Reply slow = Reply::Text(200, "late");
    slow.delayMs = 300;
    server.Enqueue(slow);
    Http http;
    Poco::Net::HTTPResponse response;
    std::string result;
    std::thread worker(
        [&] { result = http.sendRequest("req-2", server.Url("/"), "", RESTfulMethodType::GET, response); });
    ASSERT_TRUE(server.WaitForRequests(1));
    http.cancelSession("req-2", false);
    worker.join();
    EXPECT_EQ(result, "late");
    EXPECT_EQ(response.getStatus(), Status::HTTP_OK);
}

TEST(Http, DestroyingTheClientEndsRequestsInFlight) {
    HttpTestServer server;
    server.Route("/", Reply::Silent());
    auto http = std::make_unique<Http>();
    constexpr int kWorkers = 3;
    Poco::Net::HTTPResponse responses[kWorkers];
    std::vector<std::thread> workers;
    // Whatever the test's outcome, the client is destroyed (which ends its requests)
    // and every worker is joined before anything they use goes away.
    struct JoinAll {
        std::unique_ptr<Http>& http;
        std::vector<std::thread>& workers;
        ~JoinAll() {
            http.reset();
            for (auto& worker : workers) {
                worker.join();
            }
        }
    } joinAll{http, workers};
    Http* const client = http.get();
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back(
            [&, client, i] { client->sendRequest(server.Url("/"), "", RESTfulMethodType::GET, responses[i]); });
    }
    ASSERT_TRUE(server.WaitForRequests(kWorkers, 30000));

    const auto start = std::chrono::steady_clock::now();
    http.reset();
    for (auto& worker : workers) {
        worker.join();
    }
    workers.clear();
    EXPECT_LT(MsSince(start), 2000);
    for (const auto& response : responses) {
        EXPECT_TRUE(response.getStatus() == 0 || response.getStatus() == 1) << response.getStatus();
    }
}

TEST(Http, HttpsVerifiesTheServer) {
    struct Case {
        HttpTestServer::Tls tls;
        bool trustTestCa;
        bool accepted;
        std::string cause;  // why the certificate is rejected, as the log says
    } cases[] = {
        {HttpTestServer::Tls::Trusted, true, true, ""},
        {HttpTestServer::Tls::Trusted, false, false, "unable to get local issuer certificate"},
        {HttpTestServer::Tls::SelfSigned, true, false, "self-signed certificate"},
        {HttpTestServer::Tls::Expired, true, false, "certificate has expired"},
        {HttpTestServer::Tls::WrongHost, true, false, "IP address mismatch"},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(static_cast<int>(c.tls)) + (c.trustTestCa ? " with CA" : "");
        HttpTestServer server(c.tls);
        server.Route("/secure", Reply::Json(200, "{}"));
        Http http(c.trustTestCa ? HttpTestServer::CaFile() : "");
        LogCapture log;
        Poco::Net::HTTPResponse response;
        const std::string body =
            http.sendRequest(server.Url("/secure"), "", RESTfulMethodType::GET, response);
        if (c.accepted) {
            EXPECT_EQ(body, "{}") << label;
            EXPECT_EQ(response.getStatus(), Status::HTTP_OK) << label;
        } else {
            EXPECT_EQ(body, "") << label;
            EXPECT_EQ(response.getStatus(), 0) << label;
            EXPECT_FALSE(response.getReason().empty()) << label;
            EXPECT_EQ(server.RequestCount(), 0u) << label;
            EXPECT_TRUE(log.Contains("TLS certificate rejected: " + c.cause, wxLOG_Warning))
                << label << log.All();
        }
    }
}

// A certificate that names the host only in its subject's common name is refused, as
// browsers refuse it: names are checked against the subject-alternative names only.
TEST(Http, HostNamedOnlyInTheCommonNameIsRefused) {
    HttpTestServer server(HttpTestServer::Tls::CommonNameOnly);
    server.Route("/secure", Reply::Json(200, "{}"));
    Http http(HttpTestServer::CaFile());
    LogCapture log;
    Poco::Net::HTTPResponse response;
    const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/secure";
    EXPECT_EQ(http.sendRequest(url, "", RESTfulMethodType::GET, response), "");
    EXPECT_EQ(response.getStatus(), 0);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(log.Contains("TLS certificate rejected: hostname mismatch", wxLOG_Warning)) << log.All();
}

TEST(Http, MissingCaFileFailsTheRequest) {
    HttpTestServer server(HttpTestServer::Tls::Trusted);
    Http http("/nonexistent/ca.pem");
    Poco::Net::HTTPResponse response;
    EXPECT_EQ(http.sendRequest(server.Url("/"), "", RESTfulMethodType::GET, response), "");
    EXPECT_EQ(response.getStatus(), 0);
    EXPECT_EQ(server.ConnectionCount(), 0u);
}
