/*
 * Follows a received frame through the parser's steps. separateDataControl takes off the Engine.IO
 * digit, getEventInfo splits the rest into packet type, namespace with id, and data, and
 * extractReceiveJson turns the data into an event name and arguments. The open packet's payload
 * goes to parseSocketConfirmInfo instead. Results are written into the caller's variables, so the
 * tests fill these beforehand to show what each step leaves alone.
 */
#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>

#include "socketio/SIOParser.h"

TEST(SIOParser, SeparatesTypeAndPayload) {
    const SIOParser parser;
    struct Case {
        std::string frame;
        int control;
        std::string payload;
    };
    // One byte is taken as the type and the rest is the payload, so "42/nsp" gives 4 and "2/nsp".
    // The close-frame literals are split after \xE8 because the "b" of "bye" is a hex digit and
    // would become part of the escape.
    const std::vector<Case> cases{
        {"0{\"sid\":\"x\"}", 0, "{\"sid\":\"x\"}"},
        {"2probe", 2, "probe"},
        {"3", 3, ""},
        {"42/nsp,[\"a\"]", 4, "2/nsp,[\"a\"]"},
        {" 4x", -1, "4x"},  // a blank keeps the caller's value
        {"x12", 0, "12"},   // any other byte reads as 0
        {std::string("\x03\xE8"
                     "bye",
                     5),
         0,
         "\xE8"
         "bye"},  // close-frame status bytes
    };
    for (const auto& c : cases) {
        // Set anew for each frame, so a value that the parser keeps shows up as -1.
        int control = -1;
        std::string_view payload = "unchanged";
        parser.separateDataControl(c.frame.data(), static_cast<int>(c.frame.size()), control, payload);
        EXPECT_EQ(control, c.control) << c.frame;
        EXPECT_EQ(payload, c.payload) << c.frame;
    }
    // A null pointer, a length of zero and a negative length all leave both outputs as they were.
    int control = 7;
    std::string_view payload = "unchanged";
    parser.separateDataControl(nullptr, 5, control, payload);
    parser.separateDataControl("4x", 0, control, payload);
    parser.separateDataControl("4x", -1, control, payload);
    EXPECT_EQ(control, 7);
    EXPECT_EQ(payload, "unchanged");
}

TEST(SIOParser, ReadsSocketIoPackets) {
    const SIOParser parser;
    struct Case {
        std::string text;
        int type;
        std::string nspAndId, data;
    };
    // In an event (2) the data starts at the first "[", and what stands between type and data is
    // namespace and id. In the types 0, 1 and 4 it starts at the first "/", so "0/nsp,{...}" has
    // the namespace in both fields and "0{...}" has no data.
    const std::vector<Case> cases{
        {"2/meeting_simple-message_v1,17[\"push\",{}]", 2, "/meeting_simple-message_v1,17", "[\"push\",{}]"},
        {"2/nsp,[\"a\"]", 2, "/nsp,", "[\"a\"]"},
        {"2[\"a\",1]", 2, "", "[\"a\",1]"},
        {"21[\"a\"]", 2, "1", "[\"a\"]"},                // id kept without namespace
        {"2[\"a\",\"x/y\"]", 2, "", "[\"a\",\"x/y\"]"},  // a "/" inside the JSON is no namespace
        {"21[\"a\",\"x/y\"]", 2, "1", "[\"a\",\"x/y\"]"},
        {"0/meeting_simple-message_v1,", 0, "/meeting_simple-message_v1,", "/meeting_simple-message_v1,"},
        {"0/nsp,{\"sid\":\"s\"}", 0, "/nsp,", "/nsp,{\"sid\":\"s\"}"},
        {"4/nsp,{\"message\":\"no\"}", 4, "/nsp,", "/nsp,{\"message\":\"no\"}"},
        {"4\"no /nsp,\"", 4, "", "/nsp,\""},  // a "/" inside the data names no namespace
        {"0", 0, "", ""},
        {"0{\"sid\":\"s\"}", 0, "", ""},
        {"1/nsp,", 1, "/nsp,", "/nsp,"},
        {"1/nsp", 1, "/nsp", "/nsp"},
        {" [1]", -1, "", "[1]"},
        {"x", 0, "", ""},
    };
    for (const auto& c : cases) {
        SIOEventInfo info;
        // The name is not known at this step; only extractReceiveJson sets it, so a value already
        // there must survive.
        info.eventName = "kept";
        parser.getEventInfo(info, c.text);
        EXPECT_EQ(info.type, c.type) << c.text;
        EXPECT_EQ(info.nspAndId, c.nspAndId) << c.text;
        EXPECT_EQ(info.data, c.data) << c.text;
        EXPECT_EQ(info.eventName, "kept") << c.text;
    }
    SIOEventInfo empty;
    // An empty text leaves the type at its initial -1, which no packet digit can give.
    parser.getEventInfo(empty, "");
    EXPECT_EQ(empty.type, -1);
}

TEST(SIOParser, ExtractsEventNameAndArguments) {
    const SIOParser parser;
    SIOEventArgs args;
    {
        std::string name;
        ASSERT_TRUE(parser.extractReceiveJson(R"(["push",{"a":[1,2]},"s",3,true,null])", name, args));
        EXPECT_EQ(name, "push");
        ASSERT_EQ(args.size(), 5u);
        EXPECT_EQ(args[0]["a"].size(), 2u);
        EXPECT_EQ(args[1].asString(), "s");
        EXPECT_EQ(args[2].asInt64(), 3);
        EXPECT_TRUE(args[3].asBool());
        EXPECT_TRUE(args[4].isNull());
        // A null that was sent is present and so true, while an index past the end is absent and
        // false; isNull alone cannot tell them apart.
        EXPECT_TRUE(args[4]);
        EXPECT_FALSE(args[5]);
    }
    struct Case {
        std::string data;
        bool read;
        std::string name;  // "" = unchanged ("before")
        size_t count;
    };
    // Being read and having a name are separate: [5,"x"] and [] are read but name nothing, while
    // an object is refused although it is valid JSON.
    const std::vector<Case> cases{
        {R"(["only"])", true, "only", 0}, {R"([5,"x"])", true, "", 1}, {R"({"a":1})", false, "", 0},
        {"not json", false, "", 0},       {R"(["cut",)", false, "", 0}, {"", false, "", 0},
        {"[]", true, "", 0},              {"/nsp,", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string name = "before";
        std::string error;
        // The arguments of the event before are never left over.
        ASSERT_TRUE(parser.extractReceiveJson(R"(["e",1,2,3])", name, args));
        // The call above set the name to "e", so the marker has to be put back before the call
        // under test.
        name = "before";
        EXPECT_EQ(parser.extractReceiveJson(c.data, name, args, &error), c.read) << c.data;
        // The reason is filled in exactly when the data is refused.
        EXPECT_EQ(error.empty(), c.read) << c.data << ": " << error;
        EXPECT_EQ(name, c.name.empty() ? "before" : c.name) << c.data;
        EXPECT_EQ(args.size(), c.count) << c.data;
    }
}

TEST(SIOParser, ReadsTheOpenPacket) {
    const SIOParser parser;
    const auto info = parser.parseSocketConfirmInfo(
        R"({"sid":"abc","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
    EXPECT_EQ(info.sid, "abc");
    EXPECT_EQ(info.pingInterval, 25000);
    EXPECT_EQ(info.pingTimeout, 20000);

    // Missing fields and unreadable text give an empty sid and zero times, not an exception, so a
    // caller has to check the times before using them.
    for (const std::string payload : {"", "{}", "not json", R"({"sid":1)", "null"}) {
        const auto none = parser.parseSocketConfirmInfo(payload);
        EXPECT_EQ(none.sid, "") << payload;
        EXPECT_EQ(none.pingInterval, 0) << payload;
        EXPECT_EQ(none.pingTimeout, 0) << payload;
    }
    // Readable JSON of the wrong kind throws instead: an array in place of the object, or a time
    // that is a fraction, string, bool or null. Even "100" in quotes is not converted.
    for (const std::string payload : {R"([1,2])", R"({"pingInterval":1.5})", R"({"pingTimeout":"100"})",
                                      R"({"pingInterval":true})", R"({"pingTimeout":null})"}) {
        EXPECT_THROW(parser.parseSocketConfirmInfo(payload), Poco::BadCastException) << payload;
    }
}
