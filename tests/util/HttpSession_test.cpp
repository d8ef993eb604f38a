#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include "services/HttpTestServer.h"
#include "util/HttpSession.h"
#include "util/Tls.h"

using Veltrano::Test::HttpTestServer;

TEST(HttpSession, CancelledSessionNeverConnects) {
    for (auto tls : {HttpTestServer::Tls::None, HttpTestServer::Tls::Trusted}) {
        HttpTestServer server(tls);
        auto session = Veltrano::MakeHttpSession(Poco::URI(server.Url("/")), HttpTestServer::CaFile());
        EXPECT_EQ(dynamic_cast<Poco::Net::HTTPSClientSession*>(session.get()) != nullptr,
                  tls != HttpTestServer::Tls::None);
        Veltrano::CancelHttpSession(*session);
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/");
        EXPECT_THROW(session->sendRequest(request), Poco::Net::ConnectionAbortedException);
        EXPECT_EQ(server.ConnectionCount(), 0u);
    }
}

namespace {

enum class Stage { Connecting, Sending, Answering };

// True once this machine has a connection to `port` on 127.0.0.1 still waiting for the
// server's answer to its SYN.
bool ConnectIsPending(uint16_t port) {
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        if (peer == remote && state == "02") {
            return true;
        }
    }
    return false;
}

// A server on 127.0.0.1 that never answers, and the means to see a request blocked on
// it at the given stage. Gone, it closes everything, which ends a request left hanging.
class DeafServer {
public:
    explicit DeafServer(Stage stage)
        : m_stage(stage),
          m_listener(Poco::Net::SocketAddress("127.0.0.1", 0), stage == Stage::Connecting ? 0 : 8) {
        if (stage == Stage::Connecting) {
            // Backlog 0 and one connection never taken: the system drops every further SYN.
            m_filler.connect(m_listener.address(), Poco::Timespan(10, 0));
        }
    }

    uint16_t Port() const { return m_listener.address().port(); }

    // Waits (bounded) until the client is blocked: its SYN unanswered, or its request (or TLS
    // hello) arrived and never read on.
    bool WaitForClient() {
        if (m_stage == Stage::Connecting) {
            for (int i = 0; i < 1000 && !ConnectIsPending(Port()); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return ConnectIsPending(Port());
        }
        if (!m_listener.poll(Poco::Timespan(10, 0), Poco::Net::Socket::SELECT_READ)) {
            return false;
        }
        m_accepted = m_listener.acceptConnection();
        return m_accepted.poll(Poco::Timespan(10, 0), Poco::Net::Socket::SELECT_READ);
    }

private:
    const Stage m_stage;
    Poco::Net::ServerSocket m_listener;
    Poco::Net::StreamSocket m_filler;
    Poco::Net::StreamSocket m_accepted;
};

}  // namespace

// A cancel from another thread breaks whatever the request is blocked in, with or without
// TLS, and the request fails; unbroken, each would wait for the session's timeouts (minutes).
TEST(HttpSession, CancelEndsARequestBlockedOnTheServer) {
    struct Case {
        const char* name;
        const char* scheme;
        Stage stage;
    };
    const Case cases[] = {
        {"connecting", "http", Stage::Connecting},
        {"connecting with TLS", "https", Stage::Connecting},
        {"in the TLS handshake", "https", Stage::Answering},
        {"waiting for the answer", "http", Stage::Answering},
        {"sending a body never read", "http", Stage::Sending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::future<std::string> outcome;  // destroyed last: the server's end unblocks a hung request
        DeafServer server(c.stage);
        const std::string url = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(server.Port()) + "/";
        const auto session = Veltrano::MakeHttpSession(Poco::URI(url), HttpTestServer::CaFile());
        session->setTimeout(Poco::Timespan(600, 0));
        const std::string body(c.stage == Stage::Sending ? 64 << 20 : 0, 'x');
        outcome = std::async(std::launch::async, [session, body] {
            try {
                Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/",
                                               Poco::Net::HTTPMessage::HTTP_1_1);
                request.setContentLength(static_cast<std::streamsize>(body.size()));
                std::ostream& out = session->sendRequest(request);
                if (!out.write(body.data(), static_cast<std::streamsize>(body.size()))) {
                    return std::string("write failed");
                }
                Poco::Net::HTTPResponse response;
                session->receiveResponse(response);
                return std::string("answered");
            } catch (const Poco::Exception& e) {
                return std::string("failed: ") + e.className();
            }
        });
        ASSERT_TRUE(server.WaitForClient());

        Veltrano::CancelHttpSession(*session);
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const std::string result = outcome.get();
        EXPECT_NE(result, "answered");
        EXPECT_TRUE(Veltrano::IsHttpSessionCancelled(*session));
    }
}

TEST(Tls, UnusableCaFileIsAnError) {
    EXPECT_THROW(Veltrano::Tls::MakeClientContext("/nonexistent/ca.pem"), Poco::Exception);
    const auto context = Veltrano::Tls::MakeClientContext(HttpTestServer::CaFile(), "127.0.0.1");
    EXPECT_EQ(context->verificationMode(), Poco::Net::Context::VERIFY_RELAXED);
    EXPECT_TRUE(context->extendedCertificateVerificationEnabled());
}
