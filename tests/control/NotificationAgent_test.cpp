/*
 * Drives NotificationAgentImp against a local socket.io peer and checks both ends: what the peer
 * records, and what the agent turns into events, log lines and observer calls. A test opens the
 * channel, pushes commands, and then reads join requests from the recorder or the agent's own
 * messages through SentMessages. Peer records and the agent's table of senders carry over from
 * step to step, so expected counts are running totals and the order of the pushes matters. The
 * last test needs no peer: it points the agent at a closed port and watches it retry.
 */
#include <algorithm>
#include <atomic>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/JSON/Parser.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Timestamp.h>

#include "model/Events.h"
#include "control/NotificationAgent.h"
#include "service/AuthenticateService.h"
#include "service/ServerConfig.h"
#include "services/TestCertificates.h"
#include "support/ConfigFixture.h"
#include "support/LogCapture.h"
#include "support/SioPeer.h"
#include "support/TestApp.h"
#include "util/Config.h"

using namespace Veltrano::Fenwyr;
using Poco::JSON::Object;
using Veltrano::Test::SioPeer;

namespace {

const std::string NSP = "meeting_simple-message_v1";
// Serves both as the name of the pushed event and as the default routing key inside the message.
const std::string PUSH = "meeting.simple-message.messaging.push";
const std::string MQ = "system.apiproxy.proxy.mq";
const std::string TOKEN = "eyJhbGciOiJIUzI1NiJ9.secret-token.sig";
const std::string USER = "4711";
constexpr int WAIT_MS = 10000;

// Counts the notices the agent gives. The counters are atomic, so a test can read them while a
// notice arrives on another thread.
class CountingObserver : public ServiceNoticeObserver {
public:
    void onSocketIoConnected(const std::string& host) override {
        // A notice with another host is not counted, so waiting on connected also checks that the
        // agent passes the bare host, without scheme or port.
        if (host == "127.0.0.1") {
            ++connected;
        }
    }
    void onSocketIoReConnecting() override { ++reconnecting; }
    void onSocketIoClosed() override { ++closed; }

    std::atomic<int> connected{0};
    std::atomic<int> reconnecting{0};
    std::atomic<int> closed{0};
};

// One message sent by the agent, as the peer received it.
struct Sent {
    // Differs between connections: two messages with the same sid came over the same one.
    std::string sid;
    Object::Ptr message;
    Object::Ptr answer;  // the body's data, parsed

    // Prop and Header throw when the member is missing, which fails the running test instead of
    // yielding an empty text.
    std::string Prop(const std::string& key) const {
        return message->getObject("properties")->getValue<std::string>(key);
    }
    std::string Header(const std::string& key) const {
        return message->getObject("properties")->getObject("headers")->getValue<std::string>(key);
    }
};

// Picks the join requests out of the recorded events and drops the others. Each is copied, so the
// result does not depend on how long the recorded event lives.
std::vector<JoinMeetingEvent> TakeJoinRequests() {
    std::vector<JoinMeetingEvent> requests;
    for (auto& event : Veltrano::Test::Recorder().Take()) {
        if (auto* join = dynamic_cast<JoinMeetingEvent*>(event.get())) {
            requests.push_back(*join);
        }
    }
    return requests;
}

// The agent connected over TLS (verified with the test CA) to a real socket.io peer.
class NotificationAgentLive : public Veltrano::Test::ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        // Events left by an earlier test would otherwise be counted as join requests of this one.
        Veltrano::Test::Recorder().Clear();
        const auto& cert = Veltrano::Test::TestCertificates::Get();
        peer = std::make_unique<SioPeer>(
            std::vector<std::string>{"--tls-key", cert.trusted.keyFile, "--tls-cert", cert.trusted.certFile});
        auth = std::make_unique<AuthenticateService>(std::make_shared<Veltrano::ServerConfig>());
        // A failure here ends SetUp before the agent exists, and googletest still runs TearDown.
        // That works because resetting an empty unique_ptr does nothing.
        ASSERT_EQ(
            auth->updateAccessToken(R"({"access_token":")" + TOKEN + R"(","userId":")" + USER + R"("})"),
            Veltrano::HttpErrorCode::SUCCESS);

        client = std::make_shared<SIOClient>();
        SIOClientImp::Options options;
        options.caFile = cert.caFile;
        // Waits of a few milliseconds keep the reconnection tests far below WAIT_MS.
        options.retryWaitsMs = {50, 50, 50, 50};
        options.laterRetryWaitMs = 100;
        client->setConnectionOptions(options);
        agent = std::make_unique<NotificationAgentImp>(auth.get(), client);
        // The first wait is 200 ms, the longest 800 ms. The pauses in the tests depend on these:
        // 600 or 1000 ms without a new connection is longer than the first wait, so a reopening
        // would have shown.
        agent->setReopenPolicy({200, 800});
        agent->registerObserver(&observer);
    }

    void TearDown() override {
        // The agent goes first: it was given raw pointers to auth and observer, and once gone it
        // cannot take the end of the peer for a lost connection and start to reopen.
        agent.reset();
        peer.reset();
        ConfigFixture::TearDown();
    }

    // As the application does it after a login.
    void Open() {
        // Namespace and endpoint are set before the channel opens. The closeSocket in between must
        // do no harm to that setup, even when nothing is open yet, since the open after it has to
        // join with it.
        agent->setupSocket(NSP, "sv/" + USER, TOKEN);
        agent->closeSocket();
        agent->openSocket(peer->Url(), {{"accessToken", TOKEN}, {"endpointId", "sv/" + USER}});
    }

    void OpenAndWait() {
        Open();
        // The peer may record the join before the agent knows it was accepted, so both sides are
        // waited for; status 0 is the connected state. A failed ASSERT leaves only this helper,
        // and the test body goes on.
        ASSERT_TRUE(peer->WaitForEvent("nsp", 1, WAIT_MS));
        ASSERT_TRUE(Veltrano::Test::PumpUntil([&] { return agent->socketStatus() == 0; }, WAIT_MS));
    }

    // The agent puts this value into its answers as the status and decides by it whether create
    // and join commands are carried out. The tests take 0 as idle, 1 and 2 as not idle.
    static void SetStatus(long status) {
        ConfigFile config;
        config.Write(ConfigAttr::MEETING_STATUS, status);
    }

    static std::string Text(const Object& object) {
        std::ostringstream out;
        object.stringify(out);
        return out.str();
    }

    static std::string Payload(const std::string& action, const std::string& dataJson = "") {
        // dataJson is inserted as it is and must be JSON itself: the action "join_meeting" with
        // {"alias":"1"} gives {"action":"join_meeting","data":{"alias":"1"}}. When it is empty,
        // the data member is left out altogether.
        return "{\"action\":\"" + action + "\"" + (dataJson.empty() ? "" : ",\"data\":" + dataJson) + "}";
    }

    static std::string Pushed(const std::string& from, const std::string& payload,
                              const std::string& key = PUSH) {
        Object fields;
        fields.set("routing-key", key);
        Object::Ptr headers = new Object;
        headers->set("from", from);
        Object::Ptr properties = new Object;
        properties->set("headers", headers);
        Object::Ptr body = new Object;
        // The payload goes in as text, not as an object, so the agent has to parse it separately.
        // This also lets a test put broken JSON inside a message that is itself well formed.
        body->set("data", payload);
        Object message;
        message.set("fields", Text(fields));  // as JSON text, as the service sends it
        message.set("properties", properties);
        message.set("body", body);
        return Text(message);
    }

    // Pushes one message (acknowledged by a callback with the next id); returns the id.
    int Push(const std::string& message) {
        // Ids start at 1 and are not reused within a test, so an acknowledgement belongs to
        // exactly one push.
        const int id = ++m_pushes;
        // The message is inserted as raw JSON, so it must already be serialized, as Pushed does
        // it.
        peer->Command(R"({"cmd":"push","event":")" + PUSH + R"(","args":[)" + message +
                      R"(],"ack":true,"id":)" + std::to_string(id) + "}");
        return id;
    }

    SioPeer::Record WaitForAck(int id, int timeoutMs = WAIT_MS) {
        // The result is empty when the time runs out, and the tests use it as a truth value. An
        // acknowledgement without an id reads as -1, which matches no push.
        return peer->WaitFor(
            [id](const SioPeer::Record& r) {
                return r->optValue<std::string>("ev", "") == "ack" && r->optValue<int>("id", -1) == id;
            },
            timeoutMs);
    }

    // Pushes and waits until the agent has handled the message.
    void PushHandled(const std::string& message) { ASSERT_TRUE(WaitForAck(Push(message))) << message; }

    std::vector<Sent> SentMessages() {
        // Built anew from the peer's records on each call and in their order, so the index of a
        // message stays the same for the rest of the test.
        std::vector<Sent> sent;
        Poco::JSON::Parser parser;
        for (const auto& r : peer->Records("event")) {
            if (r->getValue<std::string>("name") != MQ) {
                continue;
            }
            Sent s;
            s.sid = r->getValue<std::string>("sid");
            s.message = r->getArray("args")->getObject(0);
            // The data member is JSON text inside the message and needs its own parse. If it holds
            // anything but an object, extract throws and the test fails.
            s.answer = parser.parse(s.message->getObject("body")->getValue<std::string>("data"))
                           .extract<Object::Ptr>();
            sent.push_back(s);
        }
        return sent;
    }

    // Waits until at least count messages have come since the start of the test. It says nothing
    // about surplus ones: a test that rules those out pauses afterwards and compares the size.
    bool WaitForSent(size_t count, int timeoutMs = WAIT_MS) {
        const long long end = Veltrano::Test::NowMs() + timeoutMs;
        while (SentMessages().size() < count) {
            if (Veltrano::Test::NowMs() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Checks one answer or report field by field.
    static void ExpectMessage(const Sent& s, const std::string& action, int code, int status,
                              const std::string& to, Poco::Int64 notBeforeMs) {
        EXPECT_EQ(s.answer->getValue<std::string>("action"), action);
        EXPECT_EQ(s.answer->getValue<int>("code"), code);
        EXPECT_EQ(s.answer->getObject("data")->getValue<int>("status"), status);
        // Exactly action, code and data, so an additional member fails as well.
        EXPECT_EQ(s.answer->size(), 3u);
        EXPECT_EQ(s.Header("to"), to);
        EXPECT_EQ(s.Header("from"), "sv/" + USER);
        EXPECT_EQ(s.Header("domain"), "meeting");
        EXPECT_EQ(s.Header("system"), "simple-message");
        EXPECT_EQ(s.Header("topic"), "messaging.push");
        EXPECT_EQ(s.message->getObject("properties")->getObject("headers")->getValue<int>("version"), 1);
        // One id of 32 lower-case hex digits serves as message id, correlation id and trace id.
        const std::string id = s.Prop("message-id");
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
        EXPECT_EQ(s.Prop("correlation-id"), id);
        EXPECT_EQ(s.Header("x-apm-traceid"), id);
        EXPECT_EQ(s.Prop("content-type"), "application/json");
        EXPECT_EQ(s.Prop("content-encoding"), "utf-8");
        const Poco::Int64 timestamp = s.message->getObject("properties")->getValue<Poco::Int64>("timestamp");
        // The stamp has to lie between the caller's start time and now, in UTC milliseconds. Both
        // bounds are inclusive, so a message sent within the same millisecond passes.
        EXPECT_GE(timestamp, notBeforeMs);
        EXPECT_LE(timestamp, NowUtcMs());
    }

    static Poco::Int64 NowUtcMs() { return Poco::Timestamp().epochMicroseconds() / 1000; }

    std::unique_ptr<SioPeer> peer;
    std::unique_ptr<AuthenticateService> auth;
    // Shared with the agent, which lets a test look up the connection the agent uses.
    std::shared_ptr<SIOClient> client;
    CountingObserver observer;  // outlives the agent
    std::unique_ptr<NotificationAgentImp> agent;

private:
    int m_pushes = 0;
};

}  // namespace

// Checks what the commands turn into: register is answered over the channel, while create, join
// and cancel become events for the application and get no answer.
TEST_F(NotificationAgentLive, CarriesOutRemoteCommandsWhileIdle) {
    Veltrano::Test::LogCapture log;
    const Poco::Int64 start = NowUtcMs();
    OpenAndWait();
    // The namespace join carries the endpoint and the token.
    const auto join = peer->Records("nsp").at(0);
    const std::string joined = Text(*join);
    EXPECT_NE(joined.find("sv/" + USER), std::string::npos) << joined;
    EXPECT_NE(joined.find(TOKEN), std::string::npos) << joined;

    PushHandled(Pushed("mobile/77", Payload("register")));
    ASSERT_TRUE(WaitForSent(1));
    ExpectMessage(SentMessages().at(0), "register", 200, 0, "mobile/77", start);

    PushHandled(Pushed("mobile/77", Payload("create_video")));
    PushHandled(
        Pushed("mobile/77",
               Payload("join_meeting", R"({"source":"d.example","alias":"12345678","meeting_code":"9"})")));
    PushHandled(Pushed("mobile/77", Payload("join_meeting_by_code", R"({"meeting_code":"88776655"})")));
    PushHandled(Pushed("mobile/77", Payload("cancel_create_or_join")));

    // PushHandled has waited for every acknowledgement, so the four events are recorded by now, in
    // the order of the pushes.
    const auto requests = TakeJoinRequests();
    ASSERT_EQ(requests.size(), 4u);
    struct Expected {
        JoinMeetingEvent::Action action;
        const char* code;
        const char* domain;
        const char* number;
    };
    // join_meeting takes source as the domain and alias as the number, here d.example and
    // 12345678. Its meeting_code 9 is ignored and the code stays empty, whereas
    // join_meeting_by_code fills only the code.
    const Expected expected[] = {{JoinMeetingEvent::CREATE, "", "", ""},
                                 {JoinMeetingEvent::JOIN, "", "d.example", "12345678"},
                                 {JoinMeetingEvent::JOIN, "88776655", "", ""},
                                 {JoinMeetingEvent::CANCEL, "", "", ""}};
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        const JoinMeetingEvent& r = requests[i];
        EXPECT_EQ(r.GetEventType(), fwEVT_JOIN_MEETING);
        EXPECT_EQ(r.GetId(), 0);
        EXPECT_EQ(r.m_action, expected[i].action);
        EXPECT_EQ(r.m_code, expected[i].code);
        EXPECT_EQ(r.m_domain, expected[i].domain);
        EXPECT_EQ(r.m_number, expected[i].number);
        EXPECT_TRUE(r.m_cameraOn);
        EXPECT_TRUE(r.m_micOn);
        EXPECT_EQ(r.m_rspCode, 0);
    }
    // Only the register command is answered; nothing is kept for a replay.
    EXPECT_EQ(SentMessages().size(), 1u);
    // The client finds the connection by its full URL, including the query made from the
    // parameters of openSocket. This ASSERT guards the dereference that follows.
    ASSERT_TRUE(client->connection(peer->Url() + "?accessToken=" + TOKEN + "&endpointId=sv/" + USER));
    EXPECT_TRUE(client->connection(peer->Url() + "?accessToken=" + TOKEN + "&endpointId=sv/" + USER)
                    ->rememberedPackets()
                    .empty());

    // Each command is logged with its sender; the token never.
    EXPECT_TRUE(log.Contains("Remote command \"join_meeting\" from mobile/77"));
    EXPECT_TRUE(log.Contains("Remote command \"cancel_create_or_join\" from mobile/77"));
    // Only the middle of the token is searched for, so a token cut short at either end would still
    // be noticed.
    EXPECT_EQ(log.All().find("secret-token"), std::string::npos);
}

// With meeting status 1 or 2, create and both kinds of join are acknowledged but dropped, while
// cancel and register still work.
TEST_F(NotificationAgentLive, CreatesAndJoinsOnlyWhileIdle) {
    OpenAndWait();
    for (long status : {1L, 2L}) {
        SCOPED_TRACE(status);
        SetStatus(status);
        // Messages add up over both rounds: the first round waits for one in total, the second for
        // two.
        const size_t before = SentMessages().size();
        PushHandled(Pushed("mobile/8", Payload("create_video")));
        PushHandled(Pushed("mobile/8", Payload("join_meeting", R"({"source":"d","alias":"1"})")));
        PushHandled(Pushed("mobile/8", Payload("join_meeting_by_code", R"({"meeting_code":"2"})")));
        PushHandled(Pushed("mobile/8", Payload("cancel_create_or_join")));
        PushHandled(Pushed("mobile/8", Payload("register")));

        const auto requests = TakeJoinRequests();
        // Of the five commands only cancel leaves an event. The second round relies on the first
        // having emptied the recorder, or it would find two.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].m_action, JoinMeetingEvent::CANCEL);
        ASSERT_TRUE(WaitForSent(before + 1));
        const Sent answer = SentMessages().back();
        EXPECT_EQ(answer.answer->getValue<std::string>("action"), "register");
        EXPECT_EQ(answer.answer->getObject("data")->getValue<int>("status"), status);
    }
}

// A readable message puts its sender into the table even when its action is unknown, and
// unregister takes it out again. syncState then sends one report per entry.
TEST_F(NotificationAgentLive, ReportsToEverySenderInAscendingOrder) {
    OpenAndWait();
    agent->syncState();  // nobody to report to yet
    PushHandled(Pushed("mobile/c", Payload("register")));
    PushHandled(Pushed("mobile/a", Payload("register")));
    PushHandled(Pushed("mobile/b", Payload("ping")));      // unknown: only remembered
    PushHandled(Pushed("mobile/a", Payload("register")));  // once in the table
    PushHandled(Pushed("mobile/d", Payload("register")));
    PushHandled(Pushed("mobile/d", Payload("unregister")));
    PushHandled(Pushed("mobile/x", Payload("unregister")));  // never heard of: no change
    // c, a, a again and d each get a register answer, which makes four. ping and unregister get
    // none, and the syncState before anyone had spoken sent nothing.
    ASSERT_TRUE(WaitForSent(4));
    ASSERT_EQ(SentMessages().size(), 4u);  // the three register answers

    SetStatus(2);
    const Poco::Int64 before = NowUtcMs();
    agent->syncState();
    ASSERT_TRUE(WaitForSent(7));
    // A report too many would need a moment to arrive, so the pause comes before the exact count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = SentMessages();
    ASSERT_EQ(sent.size(), 7u);
    // The senders first spoke in the order c, a, b, so this is not the order of arrival. d has
    // left the table and x was not in it.
    const char* order[] = {"mobile/a", "mobile/b", "mobile/c"};
    std::set<std::string> ids;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        ExpectMessage(sent[4 + i], "sync_status", 300, 2, order[i], before);
        ids.insert(sent[4 + i].Prop("message-id"));
    }
    // Each report has an id of its own, although all three carry the same status.
    EXPECT_EQ(ids.size(), 3u);

    // A sender that unregisters gets no more reports, until it speaks again.
    PushHandled(Pushed("mobile/b", Payload("unregister")));
    agent->syncState();
    // Seven messages so far and the reports to a and c make nine; the unregister of b brings no
    // answer.
    ASSERT_TRUE(WaitForSent(9));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(SentMessages().size(), 9u);
    EXPECT_EQ(SentMessages()[7].Header("to"), "mobile/a");
    EXPECT_EQ(SentMessages()[8].Header("to"), "mobile/c");
}

// A sender address that would be copied into every report is bounded, and so is the table
// of senders: the one heard from least recently goes.
TEST_F(NotificationAgentLive, DropsOverlongSendersAndRemembersAtMost64) {
    Veltrano::Test::LogCapture log;
    OpenAndWait();
    // 1024 * 1024 is 1048576, the number looked for in the log below. Both overlong senders are
    // acknowledged, yet no answer, event or table entry follows.
    PushHandled(Pushed(std::string(1024 * 1024, 'x'), Payload("register")));
    PushHandled(Pushed(std::string(257, 'x'), Payload("create_video")));
    // 256 bytes are still accepted, 257 are not: the two lengths test both sides of the limit.
    const std::string longest(256, 'y');
    PushHandled(Pushed(longest, Payload("register")));
    ASSERT_TRUE(WaitForSent(1));
    EXPECT_EQ(SentMessages().at(0).Header("to"), longest);
    EXPECT_TRUE(TakeJoinRequests().empty());
    EXPECT_TRUE(log.Contains("sender address has 1048576 bytes", wxLOG_Warning));
    EXPECT_TRUE(log.Contains("sender address has 257 bytes", wxLOG_Warning));

    // Padded to two digits so that text order, in which the reports go out, equals number order.
    // Without it mobile/10 would come before mobile/7.
    auto name = [](int i) { return std::string("mobile/") + (i < 10 ? "0" : "") + std::to_string(i); };
    for (int i = 0; i < 70; ++i) {
        PushHandled(Pushed(name(i), Payload("ping")));  // only remembered
    }
    // The 256-byte sender and 0 to 62 fill the 64 places; 63 to 69 then push out that sender and 0
    // to 5. So 3 enters anew here and pushes out 6, which leaves 3 and 7 to 69, again 64.
    PushHandled(Pushed(name(3), Payload("ping")));  // heard again: no longer among the oldest
    agent->syncState();
    PushHandled(Pushed("zz/last", Payload("register")));  // its answer follows every report
    // The answer to the 256-byte sender, 64 reports and the answer to zz/last make 66. zz/last
    // speaks after syncState and gets no report.
    ASSERT_TRUE(WaitForSent(1 + 64 + 1));
    const auto sent = SentMessages();
    ASSERT_EQ(sent.size(), 66u);
    std::vector<std::string> reported;
    // Index 0 and index 65 are the two register answers, so the reports are 1 to 64.
    for (size_t i = 1; i < 65; ++i) reported.push_back(sent[i].Header("to"));
    std::vector<std::string> expected{name(3)};
    for (int i = 7; i < 70; ++i) expected.push_back(name(i));  // 0..6 and the 256-byte one went
    std::sort(expected.begin(), expected.end());
    // Compared as a sequence, which checks the ascending order along with the names.
    EXPECT_EQ(reported, expected);
}

// A server that removes the client from the namespace gets it back on the same connection:
// the agent does not also open the whole channel again, and reports once, fresh.
TEST_F(NotificationAgentLive, ANamespaceLossIsRejoinedWithoutReopeningTheChannel) {
    OpenAndWait();
    PushHandled(Pushed("mobile/1", Payload("register")));
    ASSERT_TRUE(WaitForSent(1));
    peer->Command(R"({"cmd":"kick"})");
    // OpenAndWait has seen the first join, so the second record is the one after the kick.
    ASSERT_TRUE(peer->WaitForEvent("nsp", 2, WAIT_MS));
    ASSERT_TRUE(WaitForSent(2));  // the report after the new join
    // Longer than the agent's first reopen wait (200 ms): no second connection comes.
    Veltrano::Test::PumpUntil([] { return false; }, 1000);
    // The peer records one upgrade per connection: a single upgrade with two namespace joins shows
    // that the connection was kept.
    EXPECT_EQ(peer->Records("upgrade").size(), 1u);
    EXPECT_EQ(peer->Records("nsp").size(), 2u);
    EXPECT_EQ(SentMessages().size(), 2u);
    // Losing only the namespace is not passed on to observers as a close.
    EXPECT_EQ(observer.closed.load(), 0);
    EXPECT_EQ(agent->socketStatus(), 0);
}

TEST_F(NotificationAgentLive, DropsMessagesItCannotRead) {
    Veltrano::Test::LogCapture log;
    OpenAndWait();
    // A missing member: dropped with a warning, not acknowledged, the sender not remembered.
    const int noFrom = Push(R"({"fields":{"routing-key":")" + PUSH +
                            R"("},"properties":{"headers":{}},"body":{"data":"{\"action\":\"register\"}"}})");
    // The sender can be read here, but the command lacks its alias, and that alone keeps the
    // sender out of the table too.
    const int noAlias = Push(Pushed("mobile/1", Payload("join_meeting", R"({"source":"d"})")));
    // Another routing key: ignored, though acknowledged.
    const int otherKey = Push(Pushed("mobile/2", Payload("register"), PUSH + " "));
    // A payload that is not JSON: logged as an error.
    const int badPayload = Push(Pushed("mobile/3", "{\"action\":"));
    // Pushed last as a marker: messages are handled in order, so once this one is acknowledged,
    // the fate of the four before it is settled and 100 ms suffice to look for their
    // acknowledgements.
    const int good = Push(Pushed("mobile/4", Payload("create_video")));
    ASSERT_TRUE(WaitForAck(good));
    EXPECT_TRUE(WaitForAck(otherKey, 100));
    EXPECT_TRUE(WaitForAck(badPayload, 100));
    EXPECT_FALSE(WaitForAck(noFrom, 100));
    EXPECT_FALSE(WaitForAck(noAlias, 100));
    EXPECT_TRUE(log.Contains("dropped a pushed message", wxLOG_Warning));
    EXPECT_TRUE(log.Contains("handle meeting.simple-message.messaging.push error, reason:", wxLOG_Error));

    const auto requests = TakeJoinRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_action, JoinMeetingEvent::CREATE);
    // Only the readable command's sender is remembered.
    agent->syncState();
    // create_video gets no answer, so the first message of this test is the report. A second one
    // would mean that mobile/1, 2 or 3 had been remembered.
    ASSERT_TRUE(WaitForSent(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(SentMessages().size(), 1u);
    EXPECT_EQ(SentMessages()[0].Header("to"), "mobile/4");
}

// Cuts the whole connection, not just the namespace, and checks that the agent reports its current
// state instead of sending earlier messages again.
TEST_F(NotificationAgentLive, ReportsOnceFreshAfterAReconnection) {
    OpenAndWait();
    PushHandled(Pushed("mobile/77", Payload("register")));
    agent->syncState();
    // One register answer and one report, both from before the drop; neither may turn up again on
    // the new connection.
    ASSERT_TRUE(WaitForSent(2));
    const auto before = SentMessages();
    const std::string firstSid = before[0].sid;

    SetStatus(1);
    // Taken just before the drop, as the lower bound for the new report: a replayed message would
    // carry an earlier stamp.
    const Poco::Int64 dropped = NowUtcMs();
    peer->Command(R"({"cmd":"drop"})");
    ASSERT_TRUE(peer->WaitForEvent("nsp", 2, WAIT_MS));
    ASSERT_TRUE(WaitForSent(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto sent = SentMessages();
    ASSERT_EQ(sent.size(), 3u);  // nothing replayed: one fresh report
    EXPECT_NE(sent[2].sid, firstSid);
    ExpectMessage(sent[2], "sync_status", 300, 1, "mobile/77", dropped);
    EXPECT_NE(sent[2].Prop("message-id"), before[0].Prop("message-id"));
    EXPECT_NE(sent[2].Prop("message-id"), before[1].Prop("message-id"));
    EXPECT_GE(observer.reconnecting.load(), 1);
    // One notice for each of the two connections. The observer may hear of the second later than
    // the peer sees the join, hence the wait.
    EXPECT_TRUE(Veltrano::Test::PumpUntil([&] { return observer.connected.load() == 2; }, WAIT_MS));
    EXPECT_EQ(agent->socketStatus(), 0);

    // The application's next report arrives once.
    agent->syncState();
    ASSERT_TRUE(WaitForSent(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sent = SentMessages();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].answer->getValue<std::string>("action"), "sync_status");
    // The same sid shows that no further reconnection came between the two reports.
    EXPECT_EQ(sent[3].sid, sent[2].sid);
}

TEST_F(NotificationAgentLive, ComesBackAfterTheNamespaceWasRefused) {
    Veltrano::Test::LogCapture log;
    // Sent before the first open, so that the first join is already turned down.
    peer->Command(R"({"cmd":"refuse-nsp","on":true})");
    Open();
    // Three refusals take two reopenings by the agent. The notice of the third close may still be
    // on its way, so only two are demanded below.
    ASSERT_TRUE(peer->WaitForEvent("nsp_refused", 3, WAIT_MS));
    EXPECT_GE(observer.closed.load(), 2);
    EXPECT_NE(agent->socketStatus(), 0);
    peer->Command(R"({"cmd":"refuse-nsp","on":false})");

    ASSERT_TRUE(peer->WaitForEvent("nsp", 1, WAIT_MS));
    ASSERT_TRUE(Veltrano::Test::PumpUntil([&] { return agent->socketStatus() == 0; }, WAIT_MS));
    PushHandled(Pushed("mobile/5", Payload("register")));
    ASSERT_TRUE(WaitForSent(1));
    EXPECT_EQ(SentMessages()[0].Header("to"), "mobile/5");

    // The waits between attempts double up to the limit.
    std::vector<std::string> waits;
    // The waits are read from the agent's warnings; the group captures the milliseconds.
    const std::regex wait("opening it again in ([0-9]+) ms");
    for (const auto& line : log.Lines()) {
        std::smatch m;
        if (line.level == wxLOG_Warning && std::regex_search(line.text, m, wait)) {
            waits.push_back(m[1]);
        }
    }
    // The policy {200, 800} gives 200, doubled to 400, doubled to 800, which is the limit. How
    // many more refusals come before the peer accepts again depends on timing, so the loop below
    // covers the rest.
    ASSERT_GE(waits.size(), 3u);
    EXPECT_EQ(waits[0], "200");
    EXPECT_EQ(waits[1], "400");
    EXPECT_EQ(waits[2], "800");
    for (size_t i = 3; i < waits.size(); ++i) {
        EXPECT_EQ(waits[i], "800");
    }
}

TEST_F(NotificationAgentLive, OpensOnceAndStaysClosedAfterCloseSocket) {
    agent->registerObserver(&observer);  // twice: told twice
    OpenAndWait();
    // There is one connection, but the observer is registered twice and counts two notices.
    EXPECT_TRUE(Veltrano::Test::PumpUntil([&] { return observer.connected.load() == 2; }, WAIT_MS));
    PushHandled(Pushed("mobile/9", Payload("register")));

    // Connected: a second open does nothing.
    agent->openSocket(peer->Url(), {{"accessToken", TOKEN}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer->Records("upgrade").size(), 1u);

    // A close asked for tells no observer and is not followed by a reopen.
    agent->unregisterObserver(&observer);
    agent->registerObserver(&observer);
    agent->closeSocket();
    // Status 2 is the closed state, and it is already reached when closeSocket returns.
    EXPECT_EQ(agent->socketStatus(), 2);
    EXPECT_EQ(observer.closed.load(), 0);
    // Three times the first reopen wait of 200 ms, so a reopening would have shown by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(peer->Records("upgrade").size(), 1u);

    // Opened again, the remembered controller gets a fresh report.
    agent->openSocket(peer->Url(), {{"accessToken", TOKEN}, {"endpointId", "sv/" + USER}});
    ASSERT_TRUE(peer->WaitForEvent("nsp", 2, WAIT_MS));
    // The first message was the answer to register. The table of senders survives closeSocket,
    // which is why this report has someone to go to.
    ASSERT_TRUE(WaitForSent(2));
    EXPECT_EQ(SentMessages()[1].answer->getValue<std::string>("action"), "sync_status");
    EXPECT_EQ(SentMessages()[1].Header("to"), "mobile/9");
    // Two notices from the first connection and one from this: unregisterObserver had removed both
    // registrations, and only one was added again.
    EXPECT_EQ(observer.connected.load(), 3);
}

TEST(NotificationAgent, FailureClosesAreReopenedUntilCloseSocket) {
    // Nobody listens: every attempt fails at once.
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    // Port 0 let the system pick a free port, whose number must be read before the socket is
    // closed.
    const std::string url = "http://127.0.0.1:" + std::to_string(socket.address().port());
    socket.close();

    Veltrano::Test::LogCapture log;
    auto client = std::make_shared<SIOClient>();
    SIOClientImp::Options options;
    // With a single attempt the client gives up quickly, so what repeats in this test is the
    // agent's own reopening.
    options.connectAttempts = 1;
    options.retryWaitsMs = {10};
    client->setConnectionOptions(options);
    CountingObserver observer;
    {
        // No AuthenticateService is passed, since without a connection there is no command to
        // answer. The block ends the agent before the observer it points to.
        NotificationAgentImp agent(nullptr, client);
        // The first wait equals the limit, so doubling has no effect and each wait is 100 ms.
        agent.setReopenPolicy({100, 100});
        agent.registerObserver(&observer);
        agent.openSocket(url, {});
        ASSERT_TRUE(Veltrano::Test::PumpUntil([&] { return observer.closed.load() >= 1; }, WAIT_MS));
        // Asked again while the failed connection is held: the reopening goes on.
        agent.openSocket(url, {});
        ASSERT_TRUE(Veltrano::Test::PumpUntil([&] { return observer.closed.load() >= 3; }, WAIT_MS));
        agent.closeSocket();
        // Read only after closeSocket, because closes may be counted up to then. The 400 ms that
        // follow are long enough for several waits of 100 ms.
        const int closed = observer.closed.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(observer.closed.load(), closed);
        EXPECT_EQ(agent.socketStatus(), 2);
        // The client no longer holds a connection for this URL, not even a closed one.
        EXPECT_EQ(client->connection(url), nullptr);

        // A URL that cannot be read is refused with an error line and not retried.
        agent.openSocket("http://127.0.0.1:99999", {});
        // 99999 is above the highest port, 65535, so no attempt is made: no further close is
        // counted and the status stays 2.
        EXPECT_TRUE(log.Contains("cannot open the connection", wxLOG_Error));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(observer.closed.load(), closed);
        EXPECT_EQ(agent.socketStatus(), 2);
    }
    EXPECT_TRUE(log.Contains("opening it again in 100 ms", wxLOG_Warning));
}
