// The connection against a scripted WebSocket peer, for frames a real server never sends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <Poco/JSON/Object.h>

#include "services/TestCertificates.h"
#include "socketio/SioLiveFixture.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

using Veltrano::Test::LogCapture;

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

// Sends `text` as one frame, a byte every `intervalMs`.
std::string Trickle(const std::string& text, int intervalMs) {
    Poco::JSON::Object command;
    command.set("cmd", "trickle");
    command.set("text", text);
    command.set("intervalMs", intervalMs);
    std::ostringstream out;
    command.stringify(out);
    return out.str();
}

// Texts the raw peer sends to every later connection, which it may then close.
std::string Greet(const std::vector<std::string>& texts, bool close) {
    Poco::JSON::Object command;
    command.set("cmd", "greet");
    Poco::JSON::Array list;
    for (const auto& text : texts) {
        list.add(text);
    }
    command.set("texts", list);
    command.set("close", close);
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
        ASSERT_TRUE(peer->WaitForEvent("conn"));
        peer->Command(Send(OPEN));
        ASSERT_TRUE(peer->WaitForInbound(NspConnect()));  // only after the open packet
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
    EXPECT_TRUE(peer->Inbound(sid).empty()) << "the namespace join waits for the open packet";
    peer->Command(Send(OPEN));
    ASSERT_TRUE(Eventually([&] { return peer->Inbound(sid) == std::vector<std::string>{NspConnect()}; }));
    peer->Command(Send("40/meeting_simple-message_v1,"));
    ASSERT_TRUE(listener.WaitFor("connect", 2));
    const std::vector<std::string> expected{NspConnect(),
                                            R"(42/meeting_simple-message_v1,["report",{"n":1}])"};
    EXPECT_TRUE(Eventually([&] { return peer->Inbound(sid).size() >= 2; }));
    EXPECT_EQ(peer->Inbound(sid), expected);
}

// With the server's ping times at their longest the reactor's next timer is minutes away:
// packets that other threads queue still go out at once and in order, and what is still
// queued when the connection is dropped goes out before its close frame.
TEST_F(SioRaw, QueuedPacketsWakeTheReactorWithoutWaitingForItsTimers) {
    StartPeer({"--mode", "raw"});
    Connect();
    ASSERT_TRUE(peer->WaitForEvent("conn"));
    peer->Command(Send(R"(0{"sid":"s1","upgrades":[],"pingInterval":300000,"pingTimeout":300000})"));
    ASSERT_TRUE(peer->WaitForInbound(NspConnect()));
    peer->Command(Send("40/meeting_simple-message_v1,"));
    ASSERT_TRUE(listener.WaitFor("connect"));

    std::vector<std::string> expected{NspConnect()};
    for (int n = 1; n <= 3; ++n) {
        const std::string data = R"({"n":)" + std::to_string(n) + "}";
        client->emitNsp("report", data);
        expected.push_back(R"(42/meeting_simple-message_v1,["report",)" + data + "]");
    }
    ASSERT_TRUE(peer->WaitForInbound(expected.back()));
    EXPECT_EQ(peer->Inbound(), expected);
    // The server's ping is answered as soon as it arrives.
    peer->Command(Send("2"));
    EXPECT_TRUE(peer->WaitForInbound("3"));

    client->emitNsp("report", R"({"n":4})");
    client->disconnect();
    EXPECT_TRUE(peer->WaitForInbound(R"(42/meeting_simple-message_v1,["report",{"n":4}])"));
    EXPECT_EQ(listener.Count("reconnect"), 0);
}

TEST_F(SioRaw, ServerEventNamedConnectIsAcknowledgedButNotDelivered) {
    Open(true);
    // Delivered to the "connect" listener, an argument list would be read as a string.
    peer->Command(Send(R"(42/meeting_simple-message_v1,3["connect","evil"])"));
    EXPECT_TRUE(peer->WaitForInbound(R"(43/meeting_simple-message_v1,3["connect"])"));
    peer->Command(Send(R"(42/meeting_simple-message_v1,["meeting.simple-message.messaging.push",1])"));
    ASSERT_TRUE(listener.WaitFor("event"));
    EXPECT_EQ(listener.Count("connect"), 1);
    // An event without id is acknowledged without id.
    EXPECT_TRUE(
        peer->WaitForInbound(R"(43/meeting_simple-message_v1,["meeting.simple-message.messaging.push"])"));
}

// Events of any namespace but the joined one (the root one included) are neither delivered nor
// acknowledged.
TEST_F(SioRaw, EventsCountOnlyInTheJoinedNamespace) {
    Open(true);
    LogCapture log;
    for (const char* text : {R"(421["meeting.simple-message.messaging.push","a/b"])",
                             R"(42/other,2["meeting.simple-message.messaging.push",1])",
                             R"(42/meeting_simple-message_v1x,3["meeting.simple-message.messaging.push",1])"}) {
        peer->Command(Send(text));
    }
    peer->Command(Send(R"(42/meeting_simple-message_v1,4["meeting.simple-message.messaging.push",2])"));
    ASSERT_TRUE(peer->WaitForInbound(R"(43/meeting_simple-message_v1,4["meeting.simple-message.messaging.push"])"));
    EXPECT_EQ(listener.Count("event"), 1);
    for (const auto& text : peer->Inbound()) {
        EXPECT_TRUE(text.rfind("43", 0) != 0 || text.find(",4[") != std::string::npos) << text;
    }
    EXPECT_TRUE(log.Contains("ignored an event outside the namespace")) << log.All();
}

// An error packet refuses only the namespace it names: those for a namespace this client never
// joined, or for the root one, change nothing however many come.
TEST_F(SioRaw, ErrorPacketsCountOnlyForTheirNamespace) {
    Open(true);
    for (int i = 0; i < 50; ++i) {
        peer->Command(Send(R"(44/other,"Not authorized")"));
    }
    peer->Command(Send(R"(44"Not authorized")"));
    peer->Command(Send(R"(44/meeting_simple-message_v1x,"Not authorized")"));
    peer->Command(Send(R"(42/meeting_simple-message_v1,["meeting.simple-message.messaging.push",1])"));
    ASSERT_TRUE(listener.WaitFor("event"));
    EXPECT_EQ(listener.Count("close"), 0);
    EXPECT_EQ(listener.Count("reconnect"), 0);
    peer->Command(Send(R"(44/meeting_simple-message_v1,"Not authorized")"));
    EXPECT_TRUE(listener.WaitFor("close", 1, "1"));
}

// A frame that the server sends a byte at a time holds nothing up, over plain and TLS
// connections: keep-alives go out while it arrives, the dead-connection check (which counts
// whole frames only) gives the connection up, and a quit ends the channel at once.
TEST_F(SioRaw, AFrameSentSlowlyHoldsUpNeitherKeepAlivesNorTheQuit) {
    const auto& cert = Veltrano::Test::TestCertificates::Get();
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        std::vector<std::string> args{"--mode", "raw"};
        SIOClientImp::Options options = FastOptions();
        if (tls) {
            args.insert(args.end(), {"--tls-key", cert.trusted.keyFile, "--tls-cert", cert.trusted.certFile});
            options.caFile = cert.caFile;
        }
        StartPeer(args);
        // Keep-alives every second; dead after two seconds without a whole frame.
        peer->Command(Greet({R"(0{"sid":"s","pingInterval":2000,"pingTimeout":1000})",
                             "40/meeting_simple-message_v1,"},
                            false));
        listener.Reset();
        Connect(options);
        ASSERT_TRUE(listener.WaitFor("connect"));
        const auto first = peer->WaitForEvent("conn");
        ASSERT_TRUE(first);
        const std::string frame = R"(42/meeting_simple-message_v1,["meeting.simple-message.messaging.push",")" +
                                  std::string(200, 's') + R"("])";
        peer->Command(Trickle(frame, 100));
        const auto keepAlives = [&] {
            const auto inbound = peer->Inbound(Sid(first));
            return std::count(inbound.begin(), inbound.end(), "2probe");
        };
        const auto before = keepAlives();
        EXPECT_TRUE(Eventually([&] { return keepAlives() > before; }, Veltrano::Test::WaitBoundMs(3000)))
            << "keep-alives while the frame arrives";
        EXPECT_TRUE(listener.WaitFor("reconnect", 1, "", Veltrano::Test::WaitBoundMs(5000)))
            << "given up without a whole frame for the dead time";
        EXPECT_EQ(listener.Count("event"), 0);

        // The quit while the next connection's frame trickles in.
        const auto second = peer->WaitForEvent("conn", 2, Veltrano::Test::WaitBoundMs(5000));
        ASSERT_TRUE(second);
        ASSERT_TRUE(listener.WaitFor("connect", 2));
        peer->Command(Trickle(frame, 100));
        Sleep(300);
        const auto started = std::chrono::steady_clock::now();
        client->disconnect();
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(Veltrano::Test::WaitBoundMs(1000)));
        EXPECT_EQ(listener.Count("close", "0"), 1);
        client.reset();
        peer.reset();
    }
}

// A server that stops reading while the client has much to write holds up the quit no more
// than one that sends slowly: the channel ends at once.
TEST_F(SioRaw, AQuitEndsTheChannelAtOnceWhenTheServerReadsNothingMore) {
    Open(true);
    peer->Command(R"({"cmd":"pause"})");
    const std::string big(256 * 1024, 'w');
    for (int i = 0; i < 64; ++i) {  // far more than the connection's buffers hold
        client->emitNsp("report", "\"" + std::to_string(i) + big + "\"");
    }
    Sleep(300);  // the reactor is writing, or waiting for the server to read
    const auto started = std::chrono::steady_clock::now();
    client->disconnect();
    // A second in the product; the bound leaves a loaded machine room and still tells an end
    // at once from one that waits for the server (a minute).
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(Veltrano::Test::WaitBoundMs(2000)));
    EXPECT_EQ(listener.Count("close", "0"), 1);
}

// A listener that keeps the connection thread calling it (as one stuck on the network is
// kept) until released.
struct Holder : SIOEventTarget {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
    int calls = 0;
    void OnHold(const void*, SIOEventArgs&) { Hold(); }
    void OnReconnect(const void*, uint32_t&) { Hold(); }
    void Hold() {
        std::unique_lock<std::mutex> lock(mutex);
        ++calls;
        inside = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
    }
};

// A connection thread that does not come back (here: held in a listener, as one stuck on the
// network is held) holds up no stop: the disconnect returns with its "close", the thread is
// left to end on its own, and it tells nobody anything more when it does.
TEST_F(SioRaw, AStopDoesNotWaitForAThreadThatDoesNotComeBack) {
    Open(true);
    const auto bound = std::chrono::milliseconds(Veltrano::Test::WaitBoundMs(5000));
    Holder holder;
    client->on("hold", &holder, static_cast<SIOClientI::EventListener>(&Holder::OnHold));
    peer->Command(Send(R"(42/meeting_simple-message_v1,["hold",1])"));
    {
        std::unique_lock<std::mutex> lock(holder.mutex);
        ASSERT_TRUE(holder.changed.wait_for(lock, bound, [&] { return holder.inside; }));
    }
    // Something more for the reactor once it comes back: never told.
    peer->Command(Send(R"(42/meeting_simple-message_v1,["hold",2])"));

    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    std::thread stopper([&] {
        client->disconnect();
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, bound, [&] { return returned; })) << "the stop waits for the thread";
    }
    EXPECT_EQ(listener.Count("close", "0"), 1);
    EXPECT_EQ(SIOClientImp::LeftRunning(), 1);
    {
        std::lock_guard<std::mutex> lock(holder.mutex);
        holder.released = true;
    }
    holder.changed.notify_all();
    stopper.join();
    EXPECT_TRUE(Eventually([] { return SIOClientImp::LeftRunning() == 0; })) << "the left thread never ended";
    std::lock_guard<std::mutex> lock(holder.mutex);
    EXPECT_EQ(holder.calls, 1);
    EXPECT_EQ(listener.Count("close"), 1);
}

// The reconnection thread held while the reactor ends at the stop: only the reconnection
// thread is left, and the last reference waits for that one alone (joining the reactor thread
// a second time ended the process).
TEST_F(SioRaw, AStopLeavesOnlyTheHeldReconnectionThreadToEndOnItsOwn) {
    Open(true);
    Holder holder;
    client->setReconnectListener(&holder, static_cast<SIOClientI::ReconnectListener>(&Holder::OnReconnect));
    peer->Command(R"({"cmd":"drop"})");
    {
        std::unique_lock<std::mutex> lock(holder.mutex);
        ASSERT_TRUE(holder.changed.wait_for(lock, std::chrono::milliseconds(Veltrano::Test::WaitBoundMs(5000)),
                                            [&] { return holder.inside; }));
    }
    client->disconnect();
    EXPECT_EQ(SIOClientImp::LeftRunning(), 1);
    {
        std::lock_guard<std::mutex> lock(holder.mutex);
        holder.released = true;
    }
    holder.changed.notify_all();
    EXPECT_TRUE(Eventually([] { return SIOClientImp::LeftRunning() == 0; })) << "the left thread never ended";
}

TEST_F(SioRaw, UnreadableFramesAndOpenPackets) {
    Open(true);
    // An error packet for the namespace: reported, no reconnection.
    peer->Command(Send(R"(44/meeting_simple-message_v1,{"message":"unauthorized"})"));
    ASSERT_TRUE(listener.WaitFor("close", 1, "1"));
    EXPECT_EQ(listener.Count("reconnect"), 0);
    // Stray frames, unknown packet types and binary events are logged and ignored: the
    // connection stays and goes on delivering.
    LogCapture log;
    for (const char* text : {" 4", "x", "{}", "7", "451-/meeting_simple-message_v1,[\"push\",{\"_placeholder\":true}]"}) {
        peer->Command(Send(text));
    }
    peer->Command(R"({"cmd":"send-binary","hex":"04deadbeef"})");
    peer->Command(Send(R"(42/meeting_simple-message_v1,["meeting.simple-message.messaging.push",{"cut":)"));
    peer->Command(Send(R"(42/meeting_simple-message_v1,9["meeting.simple-message.messaging.push",1])"));
    ASSERT_TRUE(listener.WaitFor("event"));
    EXPECT_EQ(listener.Count("reconnect"), 0);
    EXPECT_EQ(peer->Records("conn").size(), 1u);
    EXPECT_TRUE(log.Contains("ignored a frame without an Engine.IO type")) << log.All();
    EXPECT_TRUE(log.Contains("ignored an Engine.IO packet of unknown type 7")) << log.All();
    EXPECT_TRUE(log.Contains("ignored a socket.io packet of type 5")) << log.All();
    EXPECT_TRUE(log.Contains("ignored a binary frame of 5 bytes")) << log.All();
    EXPECT_TRUE(log.Contains("ignored an event from", wxLOG_Warning)) << log.All();
    EXPECT_EQ(listener.Count("event"), 1);
}

// A connection that the client gives up (here: nothing answers its keep-alives) is closed
// with a close frame, not just cut.
TEST_F(SioRaw, ADroppedConnectionGetsACloseFrame) {
    StartPeer({"--mode", "raw"});
    peer->Command(Greet({R"(0{"sid":"s","pingInterval":1000,"pingTimeout":1000})", "40/meeting_simple-message_v1,"},
                        false));
    Connect();
    ASSERT_TRUE(listener.WaitFor("connect"));
    ASSERT_TRUE(listener.WaitFor("reconnect", 1, "", 5000));
    const auto closed = peer->WaitForEvent("close", 1, 5000);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->getValue<std::string>("reason"), "1000");
}

// Ping times are taken within 1 s and 5 min: a huge interval cannot hide a dead server, and a
// timeout beyond 32 bits does not wrap into a tiny one (which would send keep-alives non-stop).
TEST_F(SioRaw, ServerPingTimesAreBounded) {
    StartPeer({"--mode", "raw"});
    struct Case {
        const char* open;
        const char* warning;
    };
    const Case cases[] = {
        {R"(0{"sid":"a","pingInterval":2147483647,"pingTimeout":5000})",
         "ping interval of 2147483647 ms; using 300000 ms"},
        {R"(0{"sid":"b","pingInterval":5000,"pingTimeout":4294967396})",
         "ping timeout of 2147483647 ms; using 300000 ms"},
        {R"(0{"sid":"c","pingInterval":5000,"pingTimeout":10})", "ping timeout of 10 ms; using 1000 ms"},
    };
    int connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        peer->Command(Greet({c.open, "40/meeting_simple-message_v1,"}, false));
        LogCapture log;
        SioListener calls;
        auto connection = std::make_shared<SIOClient>();
        connection->setConnectionOptions(FastOptions());
        calls.Attach(*connection);
        connection->setupNamespace(NSP, {{"accessToken", TOKEN}, {"endpointId", ENDPOINT}});
        connection->connect(peer->Url());
        ASSERT_TRUE(calls.WaitFor("connect"));
        // The peer reports its side of the connection on its own: it may come after ours.
        const auto conn = peer->WaitForEvent("conn", ++connections);
        ASSERT_TRUE(conn);
        EXPECT_TRUE(log.Contains(c.warning, wxLOG_Warning)) << log.All();
        Sleep(1500);
        const auto inbound = peer->Inbound(Sid(conn));
        EXPECT_LE(std::count(inbound.begin(), inbound.end(), "2probe"), 2) << "at most one keep-alive a second";
        EXPECT_EQ(calls.Count("reconnect"), 0);
        connection->disconnect();
    }
}

// An open packet without usable ping times is a failed open: reported, and followed by
// a reconnection (never by a keep-alive or a dead-connection check that runs on 0).
TEST_F(SioRaw, OpenPacketsWithoutUsableTimesAreFailedOpens) {
    StartPeer({"--mode", "raw"});
    const char* const unusable[] = {
        R"(0{"sid":"a"})",
        R"(0{"sid":"b","pingInterval":0,"pingTimeout":0})",
        R"(0{"sid":"c","pingInterval":1.5,"pingTimeout":5000})",
        R"(0{"sid":"d","pingInterval":"x","pingTimeout":5000})",
        R"(0[1])",
    };
    for (const char* open : unusable) {
        peer->Command(Greet({open}, false));
        LogCapture log;
        SioListener calls;
        auto connection = std::make_shared<SIOClient>();
        connection->setConnectionOptions(FastOptions());
        calls.Attach(*connection);
        connection->connect(peer->Url());
        EXPECT_TRUE(calls.WaitFor("reconnect", 1, "", 3000)) << open;
        EXPECT_TRUE(log.Contains("open packet without usable ping times", wxLOG_Warning)) << open;
        connection->disconnect();
    }
}

// Each connection that is lost soon after it opened makes the next attempt wait
// longer, up to the limit, so that no server can make the client spin.
TEST_F(SioRaw, QuickLossesMakeTheWaitsGrowToTheLimit) {
    StartPeer({"--mode", "raw"});
    auto options = FastOptions();
    options.retryWaitsMs = {100};
    options.laterRetryWaitMs = 200;
    options.maxRetryWaitMs = 800;
    struct Case {
        const char* name;
        std::string greeting;
    } cases[] = {
        {"open packet without times", Greet({R"(0{"sid":"z","pingInterval":0,"pingTimeout":0})"}, false)},
        {"closed right after the open packet", Greet({OPEN}, true)},
    };
    for (const auto& c : cases) {
        peer->Command(c.greeting);
        const size_t before = peer->Records("upgrade").size();
        auto connection = std::make_shared<SIOClient>();
        connection->setConnectionOptions(options);
        connection->connect(peer->Url());
        // Waits of 100, 200, 400, 800 and 800 ms before the sixth attempt; a slow build or
        // a loaded machine only makes them longer.
        EXPECT_TRUE(peer->WaitForEvent("upgrade", static_cast<int>(before) + 6, 10000)) << c.name;
        connection->disconnect();
        // When the peer saw each upgrade (its own clock, in ms).
        std::vector<long long> seen;
        const auto upgrades = peer->Records("upgrade");
        for (size_t i = before; i < upgrades.size(); ++i) {
            seen.push_back(upgrades[i]->getValue<long long>("t"));
        }
        // A client that spins makes dozens before the stop.
        EXPECT_GE(seen.size(), 6u) << c.name;
        EXPECT_LE(seen.size(), 7u) << c.name;
        // Each attempt comes at least most of the summed waits after the first (load
        // only makes the waits longer).
        const int waits[] = {100, 200, 400, 800, 800};
        long long total = 0;
        for (size_t i = 1; i < seen.size() && i <= 5; ++i) {
            total += waits[i - 1];
            EXPECT_GE(seen[i] - seen[0], total * 6 / 10) << c.name << ", attempt " << i + 1;
        }
    }
}

// Frames far larger than the socket's buffer arrive whole; one above the stated limit
// of 16 MiB closes the connection with a warning.
TEST_F(SioRaw, WholeFramesAreReadUpToTheLimit) {
    Open(true);
    const std::string big(1024 * 1024, 'b');
    peer->Command(Send(R"(42/meeting_simple-message_v1,1["meeting.simple-message.messaging.push",")" + big +
                       R"("])"));
    ASSERT_TRUE(listener.WaitFor("event"));
    const SIOEventArgs args = listener.LastArgs();
    EXPECT_EQ(args[0].asString(), big);
    EXPECT_TRUE(peer->WaitForInbound(R"(43/meeting_simple-message_v1,1["meeting.simple-message.messaging.push"])"));
    EXPECT_EQ(listener.Count("reconnect"), 0);

    LogCapture log;
    peer->Command(R"({"cmd":"send","text":"4","pad":16777216})");
    EXPECT_TRUE(listener.WaitFor("reconnect", 1, "", 10000));
    EXPECT_TRUE(log.Contains("sent a frame larger than 16777216 bytes", wxLOG_Warning)) << log.All();
}

// A server that removes the client from its namespace ("41/<nsp>,") is reported as a
// reconnection (the client recovers by itself; a close would make its owner open the whole
// channel again); the client joins again after the back-off wait, and what was emitted
// meanwhile is sent after the new acknowledgement.
TEST_F(SioRaw, RemovalFromTheNamespaceIsReportedAndJoinedAgain) {
    Open(true);
    client->emitNsp("report", R"({"n":1})");
    ASSERT_TRUE(peer->WaitForInbound(R"(42/meeting_simple-message_v1,["report",{"n":1}])"));
    // Another namespace's removal is not ours.
    peer->Command(Send("41/other,"));
    Sleep(200);
    EXPECT_EQ(listener.Count("reconnect"), 0);

    LogCapture log;
    peer->Command(Send("41/meeting_simple-message_v1,"));
    ASSERT_TRUE(listener.WaitFor("reconnect", 1));
    EXPECT_TRUE(log.Contains("removed the client from the namespace", wxLOG_Warning)) << log.All();
    client->emitNsp("during", R"({"n":2})");
    ASSERT_TRUE(Eventually([&] {
        const auto inbound = peer->Inbound();
        return std::count(inbound.begin(), inbound.end(), NspConnect()) == 2;
    }));
    EXPECT_EQ(listener.Count("close"), 0);
    EXPECT_EQ(peer->Records("conn").size(), 1u) << "the WebSocket stays";
    peer->Command(Send("40/meeting_simple-message_v1,"));
    ASSERT_TRUE(listener.WaitFor("connect", 2));
    EXPECT_TRUE(peer->WaitForInbound(R"(42/meeting_simple-message_v1,["during",{"n":2}])"));
    EXPECT_TRUE(Eventually([&] {
        const auto texts = peer->Inbound();
        return std::count(texts.begin(), texts.end(), R"(42/meeting_simple-message_v1,["report",{"n":1}])") == 2;
    })) << "replayed after the new acknowledgement";

    // Removed again at once: a quick loss, so the next join waits longer.
    const auto removed = std::chrono::steady_clock::now();
    peer->Command(Send("41/meeting_simple-message_v1,"));
    ASSERT_TRUE(Eventually([&] {
        const auto texts = peer->Inbound();
        return std::count(texts.begin(), texts.end(), NspConnect()) == 3;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - removed, std::chrono::milliseconds(45));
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
