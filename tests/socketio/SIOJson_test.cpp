// JSON documents as the push channel's listeners read them: values in place of the text's, in its
// order, found by index and key; strings unescaped and written back; numbers of every kind; large
// texts; and refusals that say why and leave nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "socketio/SIOJson.h"

namespace {

SIOJsonValue Read(SIOJsonDocument& document, const std::string& text) {
    std::string error;
    EXPECT_TRUE(document.read(text, &error)) << text.substr(0, 80) << ": " << error;
    return document.root();
}

}  // namespace

TEST(SIOJson, ReadsNestedValuesInTheTextsOrder) {
    SIOJsonDocument document;
    const std::string text =
        R"({"z":1,"a":[true,false,null,[],{},[[["deep"]]]],"o":{"k":"first","n":{"m":-2},"k":"last"},"e":""})";
    const SIOJsonValue root = Read(document, " \n\t" + text + "\r\n ");
    ASSERT_TRUE(root.isObject());
    ASSERT_EQ(root.size(), 4u);
    EXPECT_EQ(root.keyAt(0), "z");
    EXPECT_EQ(root.keyAt(1), "a");
    EXPECT_EQ(root.keyAt(3), "e");
    EXPECT_EQ(root.keyAt(4), "");
    EXPECT_FALSE(root.valueAt(4));

    const SIOJsonValue array = root["a"];
    ASSERT_TRUE(array.isArray());
    ASSERT_EQ(array.size(), 6u);
    EXPECT_TRUE(array[0].asBool());
    EXPECT_FALSE(array[1].asBool());
    EXPECT_TRUE(array[2].isNull());
    EXPECT_TRUE(array[2]);
    EXPECT_TRUE(array[3].isArray());
    EXPECT_EQ(array[3].size(), 0u);
    EXPECT_TRUE(array[4].isObject());
    EXPECT_EQ(array[5][0][0][0].asString(), "deep");
    EXPECT_FALSE(array[6]);

    // A repeated key is kept where it stands; a lookup finds its last value.
    const SIOJsonValue object = root["o"];
    ASSERT_EQ(object.size(), 3u);
    EXPECT_EQ(object.valueAt(0).asString(), "first");
    EXPECT_EQ(object["k"].asString(), "last");
    EXPECT_EQ(object["n"]["m"].asInt64(), -2);
    EXPECT_EQ(root["e"].asString(), "");

    // Lookups past what is there, or in values of another kind, are absent and stay absent.
    for (const SIOJsonValue& absent : {root["missing"], root["z"]["x"], root["a"]["0"], root[0], object["n"][1],
                                       root["missing"]["x"][2], SIOJsonValue()}) {
        EXPECT_FALSE(absent);
        EXPECT_TRUE(absent.isNull());
        EXPECT_EQ(absent.size(), 0u);
        EXPECT_EQ(absent.toJson(), "null");
    }
    EXPECT_EQ(root.toJson(), text);
}

TEST(SIOJson, StringsAreUnescapedAndWrittenBack) {
    struct Case {
        std::string json;      // a JSON string as received
        std::string value;     // its bytes
        std::string written;   // as toJson writes it
    };
    const std::vector<Case> cases{
        {R"("plain")", "plain", R"("plain")"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t", R"("\"\\/\b\f\n\r\t")"},
        {R"("caf\u00e9 \u20AC \ud83d\ude00")", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"\"caf\xc3\xa9\"", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {R"("a\u0000b\u001fc")", std::string("a\0b\x1f" "c", 5), R"("a\u0000b\u001fc")"},
        {R"("")", "", R"("")"},
    };
    SIOJsonDocument document;
    for (const Case& c : cases) {
        // Alone, in an array of strings only (read by a reader of its own) and in an object.
        EXPECT_EQ(Read(document, c.json).asString(), c.value) << c.json;
        EXPECT_EQ(document.root().toJson(), c.written) << c.json;
        const SIOJsonValue strings = Read(document, "[" + c.json + "," + c.json + "]");
        EXPECT_EQ(strings[1].asString(), c.value) << c.json;
        EXPECT_EQ(Read(document, "{" + c.json + ":[" + c.json + ",1]}").keyAt(0), c.value) << c.json;
        EXPECT_EQ(document.root().valueAt(0)[0].asString(), c.value) << c.json;
    }
    // Long strings cross the vector reader's blocks.
    const std::string longText = std::string(200, 'x') + "\\\"" + std::string(70, 'y') + "\\u00e9";
    EXPECT_EQ(Read(document, "[\"" + longText + "\"]")[0].asString(),
              std::string(200, 'x') + "\"" + std::string(70, 'y') + "\xc3\xa9");
}

TEST(SIOJson, NumbersKeepTheirKindAndRange) {
    SIOJsonDocument document;
    const SIOJsonValue n = Read(document,
                                "[0,-7,9223372036854775807,-9223372036854775808,9223372036854775808,"
                                "18446744073709551615,1.5,-2.5e-3,1e2,0.1]");
    ASSERT_EQ(n.size(), 10u);
    EXPECT_EQ(n[0].type(), SIOJsonType::Int);
    EXPECT_EQ(n[1].asInt64(), -7);
    EXPECT_EQ(n[2].asInt64(), INT64_MAX);
    EXPECT_EQ(n[3].asInt64(), INT64_MIN);
    EXPECT_EQ(n[4].type(), SIOJsonType::UInt);
    EXPECT_EQ(n[4].asUInt64(), 9223372036854775808ull);
    EXPECT_EQ(n[5].asUInt64(), UINT64_MAX);
    EXPECT_EQ(n[6].type(), SIOJsonType::Double);
    EXPECT_EQ(n[6].asDouble(), 1.5);
    EXPECT_EQ(n[7].asDouble(), -2.5e-3);
    EXPECT_EQ(n[8].type(), SIOJsonType::Double);
    EXPECT_EQ(n[8].asDouble(), 100.0);
    EXPECT_EQ(n[2].asUInt64(), 9223372036854775807ull);
    EXPECT_EQ(n[1].asDouble(), -7.0);
    EXPECT_TRUE(n[5].isInteger() && n[6].isNumber() && !n[6].isInteger());
    // Written back exactly; doubles at their shortest.
    EXPECT_EQ(n.toJson(),
              "[0,-7,9223372036854775807,-9223372036854775808,9223372036854775808,"
              "18446744073709551615,1.5,-0.0025,100,0.1]");

    // Read as what they are not: an error that says so.
    EXPECT_THROW(n[4].asInt64(), SIOJsonTypeError);  // beyond the signed range
    EXPECT_THROW(n[1].asUInt64(), SIOJsonTypeError);  // negative
    EXPECT_THROW(n[6].asInt64(), SIOJsonTypeError);
    EXPECT_THROW(n[0].asString(), SIOJsonTypeError);
    EXPECT_THROW(n[0].asBool(), SIOJsonTypeError);
    EXPECT_THROW(n.asDouble(), SIOJsonTypeError);
    EXPECT_THROW(n[10].asInt64(), SIOJsonTypeError);
}

TEST(SIOJson, LargeTextsAreReadWhole) {
    // Many small objects, as a roster pushed at once; and the same read by the slower reader that
    // takes what the fast one refuses (here: an integer beyond 64 bits at the end).
    const int count = 100000;
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"n" + std::to_string(i) + "\",\"on\":true},";
    }
    SIOJsonDocument document;
    for (const std::string& last : {std::string("\"end\""), std::string("18446744073709551616")}) {
        const SIOJsonValue roster = Read(document, text + last + "]");
        ASSERT_EQ(roster.size(), static_cast<size_t>(count) + 1) << last;
        for (int i : {0, 1, count / 2, count - 1}) {
            EXPECT_EQ(roster[i]["id"].asInt64(), i);
            EXPECT_EQ(roster[i]["name"].asString(), "n" + std::to_string(i));
            EXPECT_TRUE(roster[i]["on"].asBool());
        }
        EXPECT_TRUE(roster[count].isString() || roster[count].isNumber());
    }

    // An object of many members: the last key is found, and its value is the last one's.
    std::string wide = "{";
    for (int i = 0; i < count; ++i) {
        wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[" + std::to_string(i) + "]";
    }
    const SIOJsonValue object = Read(document, wide + "}");
    ASSERT_EQ(object.size(), static_cast<size_t>(count));
    EXPECT_EQ(object["k" + std::to_string(count - 1)][0].asInt64(), count - 1);
    EXPECT_EQ(object.keyAt(count / 2), "k" + std::to_string(count / 2));

    // Given back, the buffers grow again for the next text.
    document.shrink();
    EXPECT_TRUE(document.empty());
    EXPECT_EQ(Read(document, "[[\"a\"],{\"b\":2}]")[1]["b"].asInt64(), 2);
    EXPECT_EQ(Read(document, text + "0]")[count - 1]["id"].asInt64(), count - 1);
}

TEST(SIOJson, RefusesMalformedTextsWithAReasonAndKeepsNothing) {
    const std::string deepest =
        std::string(SIOJsonDocument::kMaxDepth, '[') + std::string(SIOJsonDocument::kMaxDepth, ']');
    const std::string tooDeep = "[" + deepest + "]";
    const std::string cases[] = {
        "", "  ", "[", "[1,", "[1,]", "{\"a\":}", "{\"a\" 1}", "{1:2}", "[1]x", "[1][2]", "nul", "tru",
        "\"unterminated", "[\"\\x\"]", "[\"tab\there\"]", "\xff", "[\"\xc3\"]", "01", "[.5]", "'single'",
        "[NaN]", "[\"a\"/*comment*/]",
        tooDeep,
        "[18446744073709551616," + tooDeep + "]",  // too deep for the slower reader
        std::string(SIOJsonDocument::kMaxTextBytes + 1, ' '),
    };
    SIOJsonDocument document;
    for (const std::string& text : cases) {
        const std::string shown = text.substr(0, 40);
        Read(document, R"({"left":["over"]})");
        std::string error;
        EXPECT_FALSE(document.read(text, &error)) << shown;
        EXPECT_FALSE(error.empty()) << shown;
        EXPECT_TRUE(document.empty()) << shown;
        EXPECT_FALSE(document.root()) << shown;
    }
    std::string error;
    EXPECT_FALSE(document.read(tooDeep, &error));
    EXPECT_NE(error.find("deeper than 1024"), std::string::npos) << error;
    EXPECT_FALSE(document.read(cases[std::size(cases) - 1], &error));
    EXPECT_NE(error.find("67108865 bytes"), std::string::npos) << error;

    // The limits themselves are read.
    EXPECT_EQ(Read(document, deepest).size(), 1u);
    EXPECT_TRUE(document.read(std::string(SIOJsonDocument::kMaxTextBytes - 2, ' ') + "[]"));
}
