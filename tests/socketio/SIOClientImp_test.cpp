// The connection against a real socket.io 4 server (allowEIO3, short ping times).
#include <gtest/gtest.h>

#include <regex>

#include <Poco/JSON/Array.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Timestamp.h>

#include "services/TestCertificates.h"
#include "socketio/SioLiveFixture.h"
#include "support/LogCapture.h"

using Veltrano::Test::SioPeer;

TEST_F(SioLive, ConnectsJoinsTheNamespaceAndExchangesEvents) {
    StartPeer();
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect", 1, "127.0.0.1"));

    // Upgrade request: the Engine.IO 3 style URI with the local time and the URL's query.
    const auto upgrade = peer->WaitForEvent("upgrade");
    ASSERT_TRUE(upgrade);
    const std::string url = upgrade->getValue<std::string>("url");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(url, m,
                         std::regex(R"(/socket\.io/\?EIO=4t&transport=websocket&t=(\d+)&accessToken=)" +
                                    std::string(TOKEN) + "&endpointId=sv/42")))
        << url;
    const long long localNow = Poco::Timestamp().epochTime() + Poco::LocalDateTime().tzd();
    EXPECT_LE(std::llabs(std::stoll(m[1]) - localNow), 5);

    // The namespace join carries the parameters the server reads as its handshake auth.
    const auto nsp = peer->WaitForEvent("nsp");
    ASSERT_TRUE(nsp);
    EXPECT_EQ(nsp->getObject("auth")->getValue<std::string>("accessToken"), TOKEN);
    EXPECT_EQ(nsp->getObject("auth")->getValue<std::string>("endpointId"), ENDPOINT);
    const std::string sid = Sid(nsp);
    ASSERT_FALSE(peer->Inbound(sid).empty());
    EXPECT_EQ(peer->Inbound(sid).front(), NspConnect());

    // A push with an acknowledgement: decoded arguments, and the ack names the event.
    peer->Command(R"({"cmd":"push","event":")" + std::string(PUSH) +
                  R"(","args":[{"body":{"data":"{\"action\":\"register\"}"}},"second"],"ack":true,"id":7})");
    ASSERT_TRUE(listener.WaitFor("event"));
    const SIOEventArgs args = listener.LastArgs();
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0]["body"]["data"].asString(), R"({"action":"register"})");
    EXPECT_EQ(args[1].asString(), "second");
    const auto ack = peer->WaitForEvent("ack");
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->getValue<int>("id"), 7);
    EXPECT_EQ(ack->getArray("args")->getElement<std::string>(0), PUSH);
    EXPECT_TRUE(peer->WaitForInbound("43/meeting_simple-message_v1,0[\"" + std::string(PUSH) + "\"]"));

    // Emits in the namespace arrive as JSON objects; emits without namespace as strings.
    client->emitNsp("system.apiproxy.proxy.mq", "{\n  \"body\" : {\n    \"n\" : 1\n  }\n}");
    const auto event = peer->WaitForEvent("event");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->getValue<std::string>("name"), "system.apiproxy.proxy.mq");
    EXPECT_EQ(event->getArray("args")->getObject(0)->getObject("body")->getValue<int>("n"), 1);
    client->emit("plain", "data");
    EXPECT_TRUE(peer->WaitForInbound(R"(42["plain","data"])"));
    EXPECT_EQ(listener.Count("reconnect"), 0);
}

TEST_F(SioLive, EventsWaitForTheNamespaceAcknowledgement) {
    // A slow namespace check on the server: an event that came before the join would make
    // the server close the whole connection.
    StartPeer({"--nsp-delay-ms", "300"});
    Connect();
    client->emitNsp("system.apiproxy.proxy.mq", R"({"seq":1})");
    client->emitNsp("system.apiproxy.proxy.mq", R"({"seq":2})");
    ASSERT_TRUE(peer->WaitForEvent("event", 2));
    const auto records = peer->Records();
    const int ack = IndexOf(records, [](const SioPeer::Record& r) {
        return Ev(r) == "out" && Text(r) == "40/meeting_simple-message_v1,";
    });
    const int first = IndexOf(
        records, [](const SioPeer::Record& r) { return Ev(r) == "in" && Text(r).rfind("42/", 0) == 0; });
    ASSERT_GE(ack, 0);
    EXPECT_LT(ack, first);
    const auto events = peer->Records("event");
    EXPECT_EQ(events[0]->getArray("args")->getObject(0)->getValue<int>("seq"), 1);
    EXPECT_EQ(events[1]->getArray("args")->getObject(0)->getValue<int>("seq"), 2);
    Sleep(200);
    EXPECT_EQ(listener.Count("reconnect"), 0);
    EXPECT_TRUE(peer->Records("close").empty());
}

TEST_F(SioLive, ReconnectsAfterADropAndReplaysAfterTheAcknowledgement) {
    StartPeer({"--nsp-delay-ms", "200"});
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    client->emitNsp("b.second", R"({"n":2})");
    client->emitNsp("a.first", R"({"n":1})");
    client->emit("subscribe", "room");
    ASSERT_TRUE(peer->WaitForEvent("event", 2));
    // Namespace settings affect only later connections.
    client->setupNamespace("other", {{"x", "y"}});

    peer->Command(R"({"cmd":"drop"})");
    ASSERT_TRUE(listener.WaitFor("reconnect"));
    ASSERT_TRUE(listener.WaitFor("connect", 2));
    const auto nsp = peer->WaitForEvent("nsp", 2);
    ASSERT_TRUE(nsp);
    const std::string sid = Sid(nsp);
    ASSERT_TRUE(peer->WaitForEvent("event", 4));
    // The peer records an event a moment after its packet, so the packet after it may not be
    // recorded yet: wait for the last one of the replay.
    ASSERT_TRUE(peer->WaitFor([&](const SioPeer::Record& r) {
        return Ev(r) == "in" && Sid(r) == sid && Text(r) == R"(42["subscribe","room"])";
    }));

    std::vector<std::string> sent;
    for (const auto& text : peer->Inbound(sid)) {
        if (text != "2probe" && text != "5") {
            sent.push_back(text);
        }
    }
    const std::vector<std::string> expected{
        NspConnect(),
        R"(42/meeting_simple-message_v1,["a.first",{"n":1}])",
        R"(42/meeting_simple-message_v1,["b.second",{"n":2}])",
        R"(42["subscribe","room"])",
    };
    EXPECT_EQ(sent, expected);
    const auto records = peer->Records();
    const int ack = IndexOf(records, [&](const SioPeer::Record& r) {
        return Ev(r) == "out" && Sid(r) == sid && Text(r) == "40/meeting_simple-message_v1,";
    });
    const int replay = IndexOf(records, [&](const SioPeer::Record& r) {
        return Ev(r) == "in" && Sid(r) == sid && Text(r).rfind("42", 0) == 0;
    });
    ASSERT_GE(ack, 0);
    EXPECT_LT(ack, replay);
    Sleep(300);
    EXPECT_EQ(listener.Count("reconnect"), 1);
    EXPECT_EQ(peer->Records("conn").size(), 2u);
}

TEST_F(SioLive, ConnectionClosedWithoutCloseFrameIsALoss) {
    // Dead time 5 s: only the end of the stream can explain a quick reconnection.
    StartPeer({"--ping-interval", "5000", "--ping-timeout", "5000"});
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    peer->Command(R"({"cmd":"cut"})");
    EXPECT_TRUE(listener.WaitFor("reconnect", 1, "", 2000));
    EXPECT_TRUE(listener.WaitFor("connect", 2, "", 3000));
}

TEST_F(SioLive, KeepAlivesHoldTheConnectionPastTheServerTimeout) {
    // Server: ping interval 2000 ms, timeout 1000 ms; it closes an Engine.IO 3 client that
    // stays silent for 3000 ms. The client pings every 1000 ms once joined.
    StartPeer();
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    Sleep(3500);
    EXPECT_EQ(listener.Count("reconnect"), 0);
    EXPECT_EQ(peer->Records("conn").size(), 1u);
    EXPECT_TRUE(peer->Records("close").empty());
    const auto inbound = peer->Inbound();
    EXPECT_GE(std::count(inbound.begin(), inbound.end(), "2probe"), 2);
    EXPECT_GE(std::count(inbound.begin(), inbound.end(), "5"), 2);  // the answer to each pong
}

TEST_F(SioLive, SilentServerIsDetectedDeadAndReconnectedOnce) {
    StartPeer();
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    peer->Command(R"({"cmd":"pause"})");
    ASSERT_TRUE(listener.WaitFor("reconnect", 1, "", 3000));
    ASSERT_TRUE(listener.WaitFor("connect", 2, "", 3000));
    Sleep(500);
    EXPECT_EQ(listener.Count("reconnect"), 1);
    EXPECT_EQ(listener.Count("close"), 0);
}

TEST_F(SioLive, DisconnectEndsEverythingPromptly) {
    StartPeer();
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    const auto started = std::chrono::steady_clock::now();
    client->disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_EQ(listener.Count("close", "0"), 1);
    EXPECT_TRUE(peer->WaitForEvent("close"));
    EXPECT_EQ(client->connection(Url()), nullptr);
    Sleep(300);
    EXPECT_EQ(listener.Count("reconnect"), 0);
    EXPECT_EQ(listener.Count("close"), 1);
}

TEST_F(SioLive, DisconnectEndsAReconnectionThatIsWaiting) {
    StartPeer();
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    peer->Command(R"({"cmd":"refuse","count":-1})");
    peer->Command(R"({"cmd":"drop"})");
    ASSERT_TRUE(listener.WaitFor("reconnect"));
    ASSERT_TRUE(peer->WaitForEvent("upgrade", 3));  // a refused attempt or two
    const auto started = std::chrono::steady_clock::now();
    client->disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_EQ(listener.Count("close", "0"), 1);
    EXPECT_EQ(listener.Count("close", "1"), 0);
}

TEST_F(SioLive, DisconnectEndsAHandshakeThatTheServerNeverAnswers) {
    for (const std::string scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        // A listening socket that never accepts: the system completes the client's TCP
        // connection, and the upgrade request (or the TLS hello) waits for an answer that
        // never comes.
        Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
        SioListener calls;
        client = std::make_shared<SIOClient>();
        client->setConnectionOptions(FastOptions());
        calls.Attach(*client);
        client->connect(scheme + "://127.0.0.1:" + std::to_string(silent.address().port()));
        ASSERT_TRUE(silent.poll(Poco::Timespan(10, 0), Poco::Net::Socket::SELECT_READ));
        Sleep(100);  // the handshake is on its way, its answer awaited
        const auto started = std::chrono::steady_clock::now();
        client->disconnect();
        // Unbroken, the handshake would wait for the whole session timeout (20 s).
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(8000));
        EXPECT_EQ(calls.Count("close", "0"), 1);
        EXPECT_EQ(calls.Count("close", "1"), 0);
        EXPECT_EQ(calls.Count("connect"), 0);
        client.reset();
    }
}

TEST_F(SioLive, FailedWritesNeverReconnectOnTheCallersThread) {
    StartPeer();
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    // Every reconnection attempt will be refused, so a reconnection run by a caller would
    // hold it for seconds.
    peer->Command(R"({"cmd":"refuse","count":-1})");
    peer->Command(R"({"cmd":"cut"})");
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 50 && listener.Count("reconnect") == 0; ++i) {
        const auto started = std::chrono::steady_clock::now();
        client->emitNsp("system.apiproxy.proxy.mq", R"({"i":)" + std::to_string(i) + "}");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
        Sleep(10);
    }
    ASSERT_TRUE(listener.WaitFor("reconnect"));
    for (const auto& call : listener.Calls()) {
        EXPECT_NE(call.thread, caller) << call.topic;
    }
    EXPECT_EQ(Connection()->state(), SIOConnState::Reconnecting);
}

TEST_F(SioLive, FailedReconnectionLeavesTheConnectionSilentUntilDisconnect) {
    StartPeer();
    Connect(FastOptions(2));
    ASSERT_TRUE(listener.WaitFor("connect"));
    peer->Command(R"({"cmd":"refuse","count":-1})");
    peer->Command(R"({"cmd":"drop"})");
    ASSERT_TRUE(listener.WaitFor("close", 1, "1"));
    const size_t upgrades = peer->Records("upgrade").size();
    client->emitNsp("late", R"({"n":1})");
    EXPECT_EQ(Connection()->rememberedPackets().count(R"(late:{"n":1})"), 1u);
    Sleep(400);
    EXPECT_EQ(peer->Records("upgrade").size(), upgrades);
    EXPECT_EQ(listener.Count("reconnect"), 1);
    EXPECT_EQ(listener.Count("close"), 1);
    client->disconnect();
    EXPECT_EQ(listener.Count("close", "0"), 1);
}

TEST_F(SioLive, ServerWithoutEngineIo3SupportRefusesTheClient) {
    StartPeer({"--no-eio3"});
    Connect(FastOptions(3));
    EXPECT_TRUE(listener.WaitFor("close", 1, "1"));
    EXPECT_EQ(listener.Count("connect"), 0);
    EXPECT_EQ(peer->Records("nsp").size(), 0u);
}

TEST_F(SioLive, RefusedNamespaceIsReportedWithoutReconnecting) {
    StartPeer({"--token", "the-right-token"});
    Connect(FastOptions(), "a-wrong-token");
    ASSERT_TRUE(listener.WaitFor("close", 1, "1"));
    Sleep(300);
    EXPECT_EQ(listener.Count("connect"), 0);
    EXPECT_EQ(listener.Count("reconnect"), 0);
}

// A socket.io server's error packets for a namespace this client never joined change nothing
// however many come; one for its own namespace is a refusal.
TEST_F(SioLive, ErrorPacketsOfAnotherNamespaceChangeNothing) {
    StartPeer();
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    peer->Command(R"({"cmd":"packet","text":"4/other,{\"message\":\"Not authorized\"}","count":2000})");
    peer->Command(R"({"cmd":"push","event":")" + std::string(PUSH) + R"(","args":["after"]})");
    // Events come in the order sent: once it is here, every error packet before it was read.
    ASSERT_TRUE(listener.WaitFor("event"));
    EXPECT_EQ(listener.Count("close"), 0);
    EXPECT_EQ(listener.Count("reconnect"), 0);
    peer->Command(R"({"cmd":"packet","text":"4/meeting_simple-message_v1,{\"message\":\"Not authorized\"}"})");
    EXPECT_TRUE(listener.WaitFor("close", 1, "1"));
}

TEST_F(SioLive, ServerEventsNamedLikeConnectionTopicsAreNotDelivered) {
    StartPeer();
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    peer->Command(R"({"cmd":"push","event":"close","args":[{"a":1}]})");
    peer->Command(R"({"cmd":"push","event":"reconnect","args":["x"]})");
    peer->Command(R"({"cmd":"push","event":")" + std::string(PUSH) + R"(","args":["after"]})");
    ASSERT_TRUE(listener.WaitFor("event"));
    EXPECT_EQ(listener.Count("close"), 0);
    EXPECT_EQ(listener.Count("reconnect"), 0);
    EXPECT_EQ(listener.Count("event"), 1);
    EXPECT_TRUE(peer->WaitForInbound(R"(43/meeting_simple-message_v1,["close"])"));
}

// A server address from outside (a private server a user typed) may carry a huge host name:
// the push channel's log lines show it cut at 1,024 bytes with a note of its length.
TEST_F(SioLive, AHugeHostNameIsLoggedCut) {
    Veltrano::Test::LogCapture log;
    client = std::make_shared<SIOClient>();
    client->setConnectionOptions(FastOptions(1));
    listener.Attach(*client);
    client->connect("http://" + std::string(100000, 'h') + ".invalid:1", {});
    ASSERT_TRUE(listener.WaitFor("close", 1, "1", 10000));
    client->disconnect();
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_LT(line.text.size(), 3000u) << line.text.substr(0, 200);
    }
    EXPECT_TRUE(log.Contains("bytes)")) << log.All().substr(0, 2000);
}

TEST_F(SioLive, VerifiesTheServerCertificate) {
    const auto& cert = Veltrano::Test::TestCertificates::Get();
    StartPeer({"--tls-key", cert.trusted.keyFile, "--tls-cert", cert.trusted.certFile});
    {
        // Trusted through the CA file: the channel works.
        auto options = FastOptions(2);
        options.caFile = cert.caFile;
        Connect(options);
        ASSERT_TRUE(listener.WaitFor("connect", 1, "127.0.0.1"));
        peer->Command(R"({"cmd":"push","event":")" + std::string(PUSH) + R"(","args":["over tls"]})");
        ASSERT_TRUE(listener.WaitFor("event"));
        const SIOEventArgs args = listener.LastArgs();
        EXPECT_EQ(args[0].asString(), "over tls");
        client->disconnect();
    }
    // Unknown to the system store: refused, reported as a failed connection.
    SioListener untrusted;
    auto second = std::make_shared<SIOClient>();
    second->setConnectionOptions(FastOptions(2));
    untrusted.Attach(*second);
    second->setupNamespace(NSP);
    second->connect(peer->Url());
    EXPECT_TRUE(untrusted.WaitFor("close", 1, "1"));
    EXPECT_EQ(untrusted.Count("connect"), 0);
    second->disconnect();
    EXPECT_EQ(peer->Records("nsp").size(), 1u);
}
