#include <gtest/gtest.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>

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
        try {
            Veltrano::CancelHttpSession(*session);
        } catch (const Poco::Exception&) {
            // Nothing to shut down yet.
        }
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/");
        EXPECT_THROW(session->sendRequest(request), Poco::Net::ConnectionAbortedException);
        EXPECT_EQ(server.ConnectionCount(), 0u);
    }
}

TEST(Tls, UnusableCaFileIsAnError) {
    EXPECT_THROW(Veltrano::Tls::MakeClientContext("/nonexistent/ca.pem"), Poco::Exception);
    const auto context = Veltrano::Tls::MakeClientContext(HttpTestServer::CaFile(), "127.0.0.1");
    EXPECT_EQ(context->verificationMode(), Poco::Net::Context::VERIFY_RELAXED);
    EXPECT_TRUE(context->extendedCertificateVerificationEnabled());
}
