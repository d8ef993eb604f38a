// The connection against a scripted WebSocket peer, for frames a real server never sends.
#include <sstream>

#include <gtest/gtest.h>
#include <Poco/JSON/Object.h>

#include "socketio/SioLiveFixture.h"

namespace {

const char* OPEN = R"(0{"sid":"s1","upgrades":[],"pingInterval":5000,"pingTimeout":5000})";

std::string Send(const std::string& text) {
    Poco::JSON::Object command;
    command.set("cmd", "send");
    command.set("text", text);
    std::ostringstream out;
    command.stringify(out);
    return out.str();
}

}  // namespace

class SioRaw : public SioLive {
protected:
    // Connected and, when `join`, with the namespace acknowledged.
    void Open(bool join, const SIOClientImp::Options& options = FastOptions()) {
        StartPeer({"--mode", "raw"});
        Connect(options);
        ASSERT_TRUE(peer->WaitForInbound(NspConnect()));
        peer->Command(Send(OPEN));
        if (join) {
            peer->Command(Send("40/meeting_simple-message_v1,"));
            ASSERT_TRUE(listener.WaitFor("connect"));
        }
    }
};

TEST_F(SioRaw, AnswersEngineIoPingsAndPongs) {
    Open(false);
    peer->Command(Send("2probe"));
    EXPECT_TRUE(peer->WaitForInbound("3probe"));
    peer->Command(Send("2"));
    EXPECT_TRUE(peer->WaitForInbound("3"));
    peer->Command(Send("3"));
    EXPECT_TRUE(peer->WaitForInbound("5"));
}

TEST_F(SioRaw, HoldsEventsUntilTheNamespaceIsAcknowledged) {
    Open(false);
    client->emitNsp("report", R"({"n":1})");
    client->emit("plain", "x");
    Sleep(200);
    EXPECT_EQ(peer->Inbound(), std::vector<std::string>{NspConnect()});
    // A connect packet without data is not the acknowledgement.
    peer->Command(Send("40"));
    Sleep(100);
    EXPECT_EQ(listener.Count("connect"), 0);
    peer->Command(Send("40/meeting_simple-message_v1,"));
    ASSERT_TRUE(peer->WaitForInbound(R"(42["plain","x"])"));
    const std::vector<std::string> expected{
        NspConnect(), R"(42/meeting_simple-message_v1,["report",{"n":1}])", R"(42["plain","x"])"};
    EXPECT_EQ(peer->Inbound(), expected);
    // A second acknowledgement while connected tells nobody.
    peer->Command(Send("40/meeting_simple-message_v1,"));
    Sleep(100);
    EXPECT_EQ(listener.Count("connect"), 1);
}

TEST_F(SioRaw, ReplayAfterAReconnectionWaitsForTheNewAcknowledgement) {
    Open(true);
    client->emitNsp("report", R"({"n":1})");
    ASSERT_TRUE(peer->WaitForInbound(R"(42/meeting_simple-message_v1,["report",{"n":1}])"));
    peer->Command(R"({"cmd":"drop"})");
    const auto second = peer->WaitForEvent("conn", 2);
    ASSERT_TRUE(second);
    const std::string sid = Sid(second);
    ASSERT_TRUE(listener.WaitFor("reconnect"));
    Sleep(200);
    EXPECT_EQ(peer->Inbound(sid), std::vector<std::string>{NspConnect()});
    peer->Command(Send(OPEN));
    peer->Command(Send("40/meeting_simple-message_v1,"));
    ASSERT_TRUE(listener.WaitFor("connect", 2));
    const std::vector<std::string> expected{NspConnect(),
                                            R"(42/meeting_simple-message_v1,["report",{"n":1}])"};
    EXPECT_TRUE(Eventually([&] { return peer->Inbound(sid).size() >= 2; }));
    EXPECT_EQ(peer->Inbound(sid), expected);
}

TEST_F(SioRaw, ServerEventNamedConnectIsAcknowledgedButNotDelivered) {
    Open(true);
    // Delivered to the "connect" listener, an argument list would be read as a string.
    peer->Command(Send(R"(42/meeting_simple-message_v1,3["connect","evil"])"));
    EXPECT_TRUE(peer->WaitForInbound(R"(43/meeting_simple-message_v1,3["connect"])"));
    peer->Command(Send(R"(42/meeting_simple-message_v1,["meeting.simple-message.messaging.push",1])"));
    ASSERT_TRUE(listener.WaitFor("event"));
    EXPECT_EQ(listener.Count("connect"), 1);
    // An event without id is acknowledged without id; one without namespace keeps its id.
    EXPECT_TRUE(
        peer->WaitForInbound(R"(43/meeting_simple-message_v1,["meeting.simple-message.messaging.push"])"));
    peer->Command(Send(R"(421["meeting.simple-message.messaging.push","a/b"])"));
    EXPECT_TRUE(peer->WaitForInbound(R"(431["meeting.simple-message.messaging.push"])"));
}

TEST_F(SioRaw, UnreadableFramesAndOpenPackets) {
    Open(true);
    // Times that are not integers: ignored, the connection reads on with its times.
    peer->Command(Send(R"(0{"sid":"s2","pingInterval":1.5,"pingTimeout":5000})"));
    peer->Command(Send("2x"));
    EXPECT_TRUE(peer->WaitForInbound("3x"));
    // An error packet for the namespace: reported, no reconnection.
    peer->Command(Send(R"(44/meeting_simple-message_v1,{"message":"unauthorized"})"));
    ASSERT_TRUE(listener.WaitFor("close", 1, "1"));
    EXPECT_EQ(listener.Count("reconnect"), 0);
    // A frame without an Engine.IO type (a blank first): reconnection.
    peer->Command(Send(" 4"));
    EXPECT_TRUE(listener.WaitFor("reconnect", 1, "", 2000));
}

TEST_F(SioRaw, OpenPacketWithoutTimesMakesEveryCheckFindTheConnectionDead) {
    Open(true);
    peer->Command(Send(R"(0{"sid":"s3"})"));
    EXPECT_TRUE(listener.WaitFor("reconnect", 1, "", 1000));
}

TEST_F(SioRaw, FrameLargerThanTheReceiveBufferIsALoss) {
    Open(true);
    peer->Command(R"({"cmd":"send","text":"4","pad":8388608})");
    EXPECT_TRUE(listener.WaitFor("reconnect", 1, "", 3000));
}

TEST_F(SioRaw, RetriesRefusedUpgradesUpToTheAttemptLimit) {
    StartPeer({"--mode", "raw"});
    peer->Command(R"({"cmd":"refuse","count":2})");
    Connect(FastOptions(3));
    ASSERT_TRUE(peer->WaitForEvent("conn"));
    EXPECT_EQ(peer->Records("upgrade").size(), 3u);
    client->disconnect();
    EXPECT_EQ(listener.Count("close", "1"), 0);

    peer->Command(R"({"cmd":"refuse","count":-1})");
    SioListener second;
    client = std::make_shared<SIOClient>();
    client->setConnectionOptions(FastOptions(3));
    second.Attach(*client);
    client->connect(peer->Url());
    ASSERT_TRUE(second.WaitFor("close", 1, "1"));
    EXPECT_EQ(peer->Records("upgrade").size(), 6u);
    // The failed connection stays until it is disconnected: connecting again does nothing.
    client->connect(peer->Url());
    Sleep(300);
    EXPECT_EQ(peer->Records("upgrade").size(), 6u);
    client->disconnect(peer->Url());
    EXPECT_EQ(second.Count("close", "0"), 1);
    client->connect(peer->Url());
    EXPECT_TRUE(second.WaitFor("close", 2, "1"));
    client->disconnect();  // while `second` still listens
}
