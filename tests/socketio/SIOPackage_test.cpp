/*
 * Pins the exact packet texts and query strings that the channel sends. A type name becomes the
 * leading number, then come the namespace, if one is set and the call uses it, and a JSON array of
 * event name and data. packetMessage writes the data as a quoted string, packetNspMessage inserts
 * it as JSON just as it is. A namespace must be set before the texts are built.
 */
#include <gtest/gtest.h>

#include "socketio/SIOPackage.h"

// Names are matched exactly, case included: "Event" and the empty name fall to 7, the number an
// unknown name gets, which "binaryevent" shares.
TEST(SIOPackage, NumbersTypeNames) {
    const SIOPackage package;
    const std::vector<std::pair<std::string, int>> cases{
        {"connect", 40},  {"disconnect", 41}, {"event", 42},      {"ack", 43},
        {"error", 44},    {"binarevent", 45}, {"binaryack", 46},  {"disconnected", 0},
        {"connected", 1}, {"heartbeat", 2},   {"pong", 3},        {"message", 4},
        {"upgrade", 5},   {"noop", 6},        {"binaryevent", 7}, {"", 7},
        {"Event", 7},
    };
    for (const auto& [name, number] : cases) {
        EXPECT_EQ(package.typeAsNumber(name), number) << name;
    }
}

TEST(SIOPackage, WritesPacketTexts) {
    SIOPackage plain;
    SIOPackage nsp;
    nsp.setNamespace("meeting_simple-message_v1");
    struct Case {
        const SIOPackage* package;
        bool inNamespace;
        std::string type, name, data, expected;
    };
    // Empty data drops the name with it: "a" with "" gives only "42". A heartbeat carries "probe"
    // and no namespace.
    const std::vector<Case> cases{
        {&plain, false, "event", "a", "b", R"(42["a","b"])"},
        {&plain, false, "event", "a", "", "42"},
        {&plain, false, "event", "a", R"({"k":1})", R"(42["a","{\"k\":1}"])"},
        {&plain, false, "heartbeat", "", "", "2probe"},
        {&plain, false, "nosuch", "a", "b", R"(7["a","b"])"},
        {&nsp, false, "heartbeat", "", "", "2probe"},
        {&nsp, true, "event", "system.apiproxy.proxy.mq", "{\n  \"body\" : 1\n}",
         "42/meeting_simple-message_v1,[\"system.apiproxy.proxy.mq\",{\n  \"body\" : 1\n}]"},
        {&nsp, true, "event", "a", "", "42/meeting_simple-message_v1,"},
        {&plain, true, "event", "a", R"({"k":1})", R"(42["a",{"k":1}])"},
        {&plain, true, "event", "a", "", "42"},
    };
    for (const auto& c : cases) {
        const std::string text = c.inNamespace ? c.package->packetNspMessage(c.type, c.name, c.data)
                                               : c.package->packetMessage(c.type, c.name, c.data);
        EXPECT_EQ(text, c.expected) << c.type << " " << c.name << " " << c.data;
    }
}

TEST(SIOPackage, StringifyEscapesBothStrings) {
    const SIOPackage package;
    EXPECT_EQ(package.stringify("n\"x", "line\nnext\\"), R"(["n\"x","line\nnext\\"])");
}

// Encoding goes byte by byte, so a two-byte character gives two escapes, while "/" stays as it is.
TEST(SIOPackage, EncodesQueryValuesThatWouldChangeTheQuery) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"eyJhbGciOi.J9-x_y~z", "eyJhbGciOi.J9-x_y~z"},  // a JWT passes unchanged
        {"sv/1234", "sv/1234"},
        {"a+b&c=d#e%f?g;h,i j", "a%2Bb%26c%3Dd%23e%25f%3Fg%3Bh%2Ci%20j"},
        {"\xC3\xA9", "%C3%A9"},
    };
    for (const auto& [raw, encoded] : cases) {
        EXPECT_EQ(SIOEncodeQueryValue(raw), encoded) << raw;
    }
    // Pairs come out sorted by key, not in the order given; the joining "&" and "=" stay bare.
    EXPECT_EQ(SIOBuildQuery({{"endpointId", "sv/1"}, {"accessToken", "t+1"}}),
              "accessToken=t%2B1&endpointId=sv/1");
    EXPECT_EQ(SIOBuildQuery({}), "");
}
