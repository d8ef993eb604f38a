/*
 * Checks both directions of the remote-control messages: pushed messages read into a
 * MeetingControlData record, and answers written as JSON text. Small helpers assemble a message
 * from member texts and pass it through the socket.io parser, so the reader gets arguments in the
 * form a received packet would give. A table of cases then fixes which messages become commands
 * and how the others are classified. The writing tests parse the answer back to learn its
 * generated id and time, and then compare the whole text.
 */
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/JSON/Parser.h>
#include <Poco/Timestamp.h>

#include "control/MeetingControlData.h"
#include "support/LogCapture.h"

using namespace Veltrano::Fenwyr;
using Poco::JSON::Object;

namespace {

// KEY and HEADERS are bare members without enclosing braces, so a case can wrap them as an object
// or quote the wrapped text as a string.
const std::string KEY = R"("routing-key":"meeting.simple-message.messaging.push")";
const std::string HEADERS = R"("headers":{"from":"mobile/77","x":1})";

// The event arguments the socket.io client hands over for a packet [name, <json>...].
SIOEventArgs Args(const std::string& json) {
    // An empty json produces the packet ["push"], which carries an event name and no argument. A
    // packet the parser refuses marks the test as failed, but the arguments are still returned.
    SIOEventArgs args;
    std::string name;
    EXPECT_TRUE(SIOParser().extractReceiveJson("[\"push\"" + (json.empty() ? "" : "," + json) + "]", name, args))
        << json;
    return args;
}

// A message with the fields, properties and body members as given (each a JSON member
// text, or "" to leave it out).
std::string Message(const std::string& fields, const std::string& properties, const std::string& body) {
    // The leading "extra" member lets each later member be added with a comma in front, even when
    // earlier ones are left out. It also puts a member the reader does not need into each message.
    std::string text = R"({"extra":[1,2])";
    for (const auto& member : {fields, properties, body}) {
        if (!member.empty()) {
            text += "," + member;
        }
    }
    return text + "}";
}

// A complete message in object form whose payload is the JSON text `payload`.
std::string WithPayload(const std::string& payload) {
    // The payload is inserted as it stands: a plain object stays an object, while the result of
    // Quoted makes "data" a string that holds JSON.
    return Message("\"fields\":{" + KEY + "}", "\"properties\":{" + HEADERS + "}",
                   "\"body\":{\"data\":" + payload + "}");
}

// Turns a JSON text into a JSON string literal, quotes included, by letting the library do the
// escaping. Nested calls add one level of escaping each, as in the case where body is text and its
// data is text again.
std::string Quoted(const std::string& json) {
    Poco::JSON::Object holder;
    holder.set("v", json);
    std::ostringstream out;
    holder.stringify(out);
    const std::string text = out.str();  // {"v":"..."}
    // Cuts off the five characters {"v": in front and the closing brace behind. For the input a,
    // the nine characters {"v":"a"} leave substr(5, 3), which is "a" with its quotes.
    return text.substr(5, text.size() - 6);
}

// One row of the table. The name appears in the trace of a failure, and record stays empty in rows
// that expect no command.
struct InboundCase {
    const char* name;
    std::string message;
    PushedMessage result;
    MeetingControlData record;  // when result is Command
};

}  // namespace

// The table also fixes which verdict wins when several things are wrong. An incomplete message is
// Malformed even under another routing key, and a payload that is not JSON is InvalidPayload even
// there, so OtherRoutingKey is reported for messages that are otherwise well formed. The key must
// match exactly: a capital M or a trailing blank makes it another key.
TEST(MeetingControlData, ReadsPushedMessages) {
    // Holds both numbers on purpose: for join_meeting the alias 12345678 must become the meeting
    // number and "c1" must be ignored.
    const std::string join =
        R"({"action":"join_meeting","data":{"source":"d.example","alias":"12345678","meeting_code":"c1"}})";
    // The reverse of the case above: here meeting_code supplies the number, alias is ignored, and
    // source must stay empty in the record although the message has one.
    const std::string byCode =
        R"({"action":"join_meeting_by_code","data":{"meeting_code":"88776655","alias":"1","source":"s"}})";
    // Rows that expect a command come first, then the other routing keys, the unreadable payloads
    // and the messages with something missing or of the wrong type. An unknown action such as
    // "ping" is still a command with its sender filled in; only the join actions require members
    // inside data.
    const std::vector<InboundCase> cases = {
        {"register, members as objects",
         WithPayload(Quoted(R"({"action":"register"})")),
         PushedMessage::Command,
         {"register", "mobile/77", "", ""}},
        {"register, members as JSON text",
         Message("\"fields\":" + Quoted("{" + KEY + "}"), "\"properties\":" + Quoted("{" + HEADERS + "}"),
                 "\"body\":" + Quoted("{\"data\":" + Quoted(R"({"action":"register"})") + "}")),
         PushedMessage::Command,
         {"register", "mobile/77", "", ""}},
        {"payload as an object",
         WithPayload(R"({"action":"register","data":{"x":1}})"),
         PushedMessage::Command,
         {"register", "mobile/77", "", ""}},
        {"unregister",
         WithPayload(Quoted(R"({"action":"unregister"})")),
         PushedMessage::Command,
         {"unregister", "mobile/77", "", ""}},
        {"create",
         WithPayload(Quoted(R"({"action":"create_video","data":{"alias":"1"}})")),
         PushedMessage::Command,
         {"create_video", "mobile/77", "", ""}},
        {"join",
         WithPayload(Quoted(join)),
         PushedMessage::Command,
         {"join_meeting", "mobile/77", "12345678", "d.example"}},
        {"join by code",
         WithPayload(Quoted(byCode)),
         PushedMessage::Command,
         {"join_meeting_by_code", "mobile/77", "88776655", ""}},
        {"cancel",
         WithPayload(Quoted(R"({"action":"cancel_create_or_join"})")),
         PushedMessage::Command,
         {"cancel_create_or_join", "mobile/77", "", ""}},
        {"other action",
         WithPayload(Quoted(R"({"action":"ping"})")),
         PushedMessage::Command,
         {"ping", "mobile/77", "", ""}},
        {"numbers read as text",
         WithPayload(Quoted(R"({"action":"join_meeting","data":{"source":true,"alias":12345678}})")),
         PushedMessage::Command,
         {"join_meeting", "mobile/77", "12345678", "true"}},

        {"routing key of other case",
         Message(R"("fields":{"routing-key":"Meeting.simple-message.messaging.push"})",
                 "\"properties\":{" + HEADERS + "}",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::OtherRoutingKey,
         {}},
        {"routing key with a trailing blank",
         Message(R"("fields":{"routing-key":"meeting.simple-message.messaging.push "})",
                 "\"properties\":{" + HEADERS + "}",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::OtherRoutingKey,
         {}},
        {"other routing key, incomplete",
         Message(R"("fields":{"routing-key":"other"})", R"("properties":{"headers":{}})",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::Malformed,
         {}},

        {"payload not JSON", WithPayload(Quoted(R"({"action":)")), PushedMessage::InvalidPayload, {}},
        {"payload not JSON, other routing key",
         Message(R"("fields":{"routing-key":"other"})", "\"properties\":{" + HEADERS + "}",
                 "\"body\":{\"data\":\"{oops\"}"),
         PushedMessage::InvalidPayload,
         {}},

        {"no fields",
         Message("", "\"properties\":{" + HEADERS + "}", "\"body\":{\"data\":\"{}\"}"),
         PushedMessage::Malformed,
         {}},
        {"fields text not JSON",
         Message(R"("fields":"{\"routing-key\":")", "\"properties\":{" + HEADERS + "}",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::Malformed,
         {}},
        {"fields null",
         Message(R"("fields":null)", "\"properties\":{" + HEADERS + "}",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::Malformed,
         {}},
        {"no routing key",
         Message(R"("fields":{"key":"x"})", "\"properties\":{" + HEADERS + "}",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::Malformed,
         {}},
        {"no properties",
         Message("\"fields\":{" + KEY + "}", "", "\"body\":{\"data\":\"{}\"}"),
         PushedMessage::Malformed,
         {}},
        {"no headers",
         Message("\"fields\":{" + KEY + "}", R"("properties":{"from":"mobile/77"})",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::Malformed,
         {}},
        {"no from",
         Message("\"fields\":{" + KEY + "}", R"("properties":{"headers":{"to":"x"}})",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::Malformed,
         {}},
        {"from is an object",
         Message("\"fields\":{" + KEY + "}", R"("properties":{"headers":{"from":{"a":1}}})",
                 "\"body\":{\"data\":" + Quoted(R"({"action":"register"})") + "}"),
         PushedMessage::Malformed,
         {}},
        {"no body",
         Message("\"fields\":{" + KEY + "}", "\"properties\":{" + HEADERS + "}", ""),
         PushedMessage::Malformed,
         {}},
        {"no body data",
         Message("\"fields\":{" + KEY + "}", "\"properties\":{" + HEADERS + "}", R"("body":{"x":"{}"})"),
         PushedMessage::Malformed,
         {}},
        {"payload not an object", WithPayload(Quoted("[1,2]")), PushedMessage::Malformed, {}},
        {"no action", WithPayload(Quoted(R"({"data":{}})")), PushedMessage::Malformed, {}},
        {"action null", WithPayload(Quoted(R"({"action":null})")), PushedMessage::Malformed, {}},
        {"join without data",
         WithPayload(Quoted(R"({"action":"join_meeting"})")),
         PushedMessage::Malformed,
         {}},
        {"join without alias",
         WithPayload(Quoted(R"({"action":"join_meeting","data":{"source":"d"}})")),
         PushedMessage::Malformed,
         {}},
        {"join without source",
         WithPayload(Quoted(R"({"action":"join_meeting","data":{"alias":"1"}})")),
         PushedMessage::Malformed,
         {}},
        {"join with data as text",
         WithPayload(Quoted(R"({"action":"join_meeting","data":"{}"})")),
         PushedMessage::Malformed,
         {}},
        {"join by code without code",
         WithPayload(Quoted(R"({"action":"join_meeting_by_code","data":{"alias":"1"}})")),
         PushedMessage::Malformed,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so a reader that writes into the record before it has accepted the
        // message is noticed.
        MeetingControlData record{"untouched", "", "", ""};
        std::string error;
        const PushedMessage result = ReadPushedMessage(Args(c.message), record, error);
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result)) << error;
        if (c.result == PushedMessage::Command) {
            EXPECT_EQ(record.action, c.record.action);
            EXPECT_EQ(record.from, c.record.from);
            EXPECT_EQ(record.meetingNo, c.record.meetingNo);
            EXPECT_EQ(record.source, c.record.source);
        } else {
            // A message that yields no command leaves the action as it was and explains itself in
            // error. This holds for another routing key too, not just for broken messages.
            EXPECT_EQ(record.action, "untouched");
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(MeetingControlData, ArgumentsThatHoldNoMessageAreMalformed) {
    MeetingControlData record;
    std::string error;
    // Four ways to hold no message: no arguments at all, an event name alone, a complete message
    // sent as one string, and an array. The third differs from the table's text cases, where
    // single members may be strings but the message itself is an object.
    EXPECT_EQ(ReadPushedMessage(SIOEventArgs(), record, error), PushedMessage::Malformed);
    EXPECT_EQ(ReadPushedMessage(Args(""), record, error), PushedMessage::Malformed);
    EXPECT_EQ(ReadPushedMessage(Args(Quoted(WithPayload("\"{}\""))), record, error), PushedMessage::Malformed);
    EXPECT_EQ(ReadPushedMessage(Args("[1]"), record, error), PushedMessage::Malformed);

    // The member reader alone: object, text, null, non-object text.
    const auto args = Args(R"({"o":{"a":1},"t":"{\"a\":2}","n":null,"arr":"[1]","num":5,"bad":"{"})");
    // One document is handed to each of the calls below, so a result is read before the next call
    // uses the document again.
    SIOJsonDocument text;
    ASSERT_TRUE(getMQMessageObject(args, "o", text));
    EXPECT_EQ(getMQMessageObject(args, "o", text)["a"].asInt64(), 1);
    ASSERT_TRUE(getMQMessageObject(args, "t", text));
    EXPECT_EQ(getMQMessageObject(args, "t", text)["a"].asInt64(), 2);
    // In order: null, text holding an array, a number, text that is not valid JSON, and a name
    // that is absent. None of them gives an object.
    for (const char* name : {"n", "arr", "num", "bad", "missing"}) {
        EXPECT_FALSE(getMQMessageObject(args, name, text)) << name;
    }
}

TEST(MeetingControlData, WritesAnswerWithEveryPropertyInKeyOrder) {
    Veltrano::Test::LogCapture log;
    // Microseconds divided by 1000 give milliseconds, the unit of the message's timestamp. Both
    // bounds are cut to whole milliseconds like this, so the comparisons below allow equality.
    const Poco::Int64 before = Poco::Timestamp().epochMicroseconds() / 1000;
    // The recipient contains quotation marks so that the expected text also covers escaping. The
    // last argument becomes the sender "sv/4711".
    const std::string text = WriteAnswerMessage("register", 200, 2, "mobile/77 \"x\"", "4711");
    const Poco::Int64 after = Poco::Timestamp().epochMicroseconds() / 1000;

    Poco::JSON::Parser parser;
    const Object::Ptr message = parser.parse(text).extract<Object::Ptr>();
    const Object::Ptr properties = message->getObject("properties");
    ASSERT_TRUE(properties);
    const std::string id = properties->getValue<std::string>("message-id");
    // A random (version 4) UUID in lower case without hyphens: 12 + 1 + 3 + 1 + 15 makes 32
    // digits. The fixed 4 is the version and the digit from 8 to b is the variant.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << id;
    const Poco::Int64 timestamp = properties->getValue<Poco::Int64>("timestamp");
    EXPECT_GE(timestamp, before);
    EXPECT_LE(timestamp, after);

    // The whole text, with the id and time put in: members sorted, indent of two, the
    // answer as indented text inside "data".
    const std::string expected =
        "{\n"
        "  \"body\": {\n"
        "    \"data\": \"{\\n  \\\"action\\\": \\\"register\\\",\\n  \\\"code\\\": 200,\\n  \\\"data\\\": "
        "{\\n    \\\"status\\\": 2\\n  }\\n}\"\n"
        "  },\n"
        "  \"properties\": {\n"
        "    \"content-encoding\": \"utf-8\",\n"
        "    \"content-type\": \"application/json\",\n"
        "    \"correlation-id\": \"" +
        id +
        "\",\n"
        "    \"headers\": {\n"
        "      \"domain\": \"meeting\",\n"
        "      \"from\": \"sv/4711\",\n"
        "      \"system\": \"simple-message\",\n"
        "      \"to\": \"mobile/77 \\\"x\\\"\",\n"
        "      \"topic\": \"messaging.push\",\n"
        "      \"version\": 1,\n"
        "      \"x-apm-traceid\": \"" +
        id +
        "\"\n"
        "    },\n"
        "    \"message-id\": \"" +
        id +
        "\",\n"
        "    \"timestamp\": " +
        std::to_string(timestamp) +
        "\n"
        "  }\n"
        "}";
    // The id and time in the expected text were read from the answer itself, so their values
    // cannot fail here. What can fail is the layout, the member order, or an id that differs
    // between message-id, correlation-id and x-apm-traceid.
    EXPECT_EQ(text, expected);

    // The answer is a string inside "data", so it needs a second parse before its members can be
    // read.
    const Object::Ptr answer =
        parser.parse(message->getObject("body")->getValue<std::string>("data")).extract<Object::Ptr>();
    EXPECT_EQ(answer->getValue<std::string>("action"), "register");
    EXPECT_EQ(answer->getValue<int>("code"), 200);
    EXPECT_EQ(answer->getObject("data")->getValue<int>("status"), 2);

    // The log carries the id and the complete answer at info level, and the text must be exactly
    // the one returned.
    EXPECT_TRUE(log.Contains("generate properties id: " + id, wxLOG_Info));
    EXPECT_TRUE(log.Contains("regist str: " + text, wxLOG_Info));
}

// Calls the property builder directly, without the surrounding answer, and checks that one id
// serves all three places within a message but is not used again in the next.
TEST(MeetingControlData, EveryMessageGetsItsOwnId) {
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        const Object::Ptr properties = generateProperties("to", "1");
        const std::string id = properties->getValue<std::string>("message-id");
        EXPECT_EQ(properties->getValue<std::string>("correlation-id"), id);
        EXPECT_EQ(properties->getObject("headers")->getValue<std::string>("x-apm-traceid"), id);
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << id;
        ids.insert(id);
    }
    // The set drops duplicates, so a single repeated id among the 50 messages would leave 49
    // entries.
    EXPECT_EQ(ids.size(), 50u);
}
