#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>

#include "socketio/SioLiveFixture.h"

namespace {

// A loopback port with nobody listening: connections to it fail at once.
std::string ClosedUrl() {
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const auto port = socket.address().port();
    socket.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

SIOClientImp::Options OneAttempt() {
    SIOClientImp::Options options;
    options.connectAttempts = 1;
    options.retryWaitsMs = {10};
    return options;
}

}  // namespace

TEST(SIOClient, CallsEachTargetOnceInOrderOfAttachment) {
    SioListener first;  // outlive the client, which tells them of its last close
    SioListener second;
    SIOClient client;
    client.setConnectionOptions(OneAttempt());
    first.Attach(client);
    first.Attach(client);  // same target again: ignored
    second.Attach(client);
    const std::string url = ClosedUrl();
    client.connect(url);
    ASSERT_TRUE(second.WaitFor("close", 1, "1"));
    EXPECT_EQ(first.Count("close", "1"), 1);
    ASSERT_EQ(first.Calls().size(), 1u);
    EXPECT_LT(first.Calls()[0].sequence, second.Calls()[0].sequence);

    // After offAll nothing is told, until listeners are attached again.
    client.offAll();
    client.disconnect(url);
    EXPECT_EQ(first.Count("close", "0"), 0);
    first.Attach(client);
    client.connect(url);
    EXPECT_TRUE(first.WaitFor("close", 2, "1"));
    EXPECT_EQ(second.Count("close"), 1);
}

TEST(SIOClient, KeepsOneConnectionPerUrlAndBuildsTheQuery) {
    SIOClient client;
    client.setConnectionOptions(OneAttempt());
    const std::string url = ClosedUrl();
    client.connect(url, {{"endpointId", "sv/1"}, {"accessToken", "a+b&c"}});
    const auto made = client.connection(url + "?accessToken=a%2Bb%26c&endpointId=sv/1");
    ASSERT_NE(made, nullptr);
    client.connect(url + "?accessToken=a%2Bb%26c&endpointId=sv/1");
    EXPECT_EQ(client.connection(url + "?accessToken=a%2Bb%26c&endpointId=sv/1"), made);
    // A URL with a query already gets the parameters appended to it.
    client.connect(url + "/push?v=2", {{"k", "1"}});
    EXPECT_NE(client.connection(url + "/push?v=2&k=1"), nullptr);
    client.connect(url + "/plain", {});
    EXPECT_NE(client.connection(url + "/plain"), nullptr);
    // Operations that name no URL use the lowest one.
    client.disconnect();
    EXPECT_EQ(client.connection(url + "/plain"), nullptr);
    EXPECT_NE(client.connection(url + "/push?v=2&k=1"), nullptr);
}

TEST(SIOClient, WithoutConnectionsEverythingIsIgnored) {
    SioListener listener;
    SIOClient client;
    listener.Attach(client);
    client.emit("a", "b");
    client.emitNsp("a", "{}");
    client.emit("a", "b", "http://127.0.0.1:1");
    client.connectNsp("nsp", {{"k", "v"}});
    client.disconnect();
    client.disconnect("http://127.0.0.1:1");
    EXPECT_THROW(client.connect("http://127.0.0.1:99999"), Poco::SyntaxException);
    EXPECT_EQ(client.connection("http://127.0.0.1:99999"), nullptr);
    // The connection's own topics are not server events.
    client.on("close", &listener, static_cast<SIOClientI::EventListener>(&SioListener::OnEvent));
    EXPECT_TRUE(listener.Calls().empty());
    EXPECT_NE(SIOClientI::create(), nullptr);
}
