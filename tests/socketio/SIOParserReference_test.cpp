// The event reader against Poco's JSON parser, which it must match value for value: on tricky
// hand-made arrays and on edits of real frames, the same event name and the same arguments, of
// the same types, or the same refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "socketio/SIOParser.h"

namespace {

using Var = Poco::Dynamic::Var;

// What Poco's parser makes of the data, read as the event reader reads it.
std::vector<Var> PocoReading(const std::string& data, std::string& eventName) {
    std::vector<Var> args;
    try {
        const Var result = Poco::JSON::Parser().parse(data);
        // A top-level object, string or number is valid JSON but no event: it gives no arguments
        // and leaves eventName as the caller set it.
        if (result.isEmpty() || result.type() != typeid(Poco::JSON::Array::Ptr)) {
            return args;
        }
        const auto array = result.extract<Poco::JSON::Array::Ptr>();
        // A first element that is not a string names nothing, yet it is still not an argument:
        // [5,"x"] keeps the old name and gives one argument.
        if (array->size() > 0 && array->get(0).isString()) {
            eventName = array->get(0).extract<std::string>();
        }
        for (unsigned i = 1; i < array->size(); ++i) {
            args.push_back(array->get(i));
        }
    } catch (const Poco::Exception&) {
        // A refusal must look the same as in the event reader, with no arguments at all, so
        // nothing collected before the exception may stay.
        args.clear();
    }
    return args;
}

// Same type at every level and the same value; an object's keys once each, with their last
// value. Poco rounds negative integers below -2^53 through a double; the reader keeps them exact,
// the one place where it differs on purpose.
bool Same(const SIOJsonValue& a, const Var& b, std::string& why) {
    // Returns false so that it can end an "or" chain: it runs only when the comparison before it
    // failed. The callers up the recursion pass the false on without touching why, so the message
    // describes the innermost value that differs.
    const auto differ = [&](const std::string& what) {
        why = what + " (" + a.toJson() + ")";
        return false;
    };
    switch (a.type()) {
        case SIOJsonType::Null:
            return b.isEmpty() || differ("null");
        case SIOJsonType::Bool:
            return (b.type() == typeid(bool) && b.extract<bool>() == a.asBool()) || differ("bool");
        case SIOJsonType::UInt:
            return (b.type() == typeid(Poco::UInt64) && b.extract<Poco::UInt64>() == a.asUInt64()) ||
                   differ("unsigned");
        case SIOJsonType::Double:
            // -0.0 == 0.0 is true, so the sign bit is compared as well; otherwise a reader that
            // lost the minus of -0.0 would pass.
            return (b.type() == typeid(double) && b.extract<double>() == a.asDouble() &&
                    std::signbit(b.extract<double>()) == std::signbit(a.asDouble())) ||
                   differ("double");
        case SIOJsonType::String:
            return (b.type() == typeid(std::string) && b.extract<std::string>() == a.asString()) || differ("string");
        case SIOJsonType::Int: {
            if (b.type() != typeid(Poco::Int64)) return differ("integer type");
            const auto mine = a.asInt64(), poco = b.extract<Poco::Int64>();
            // Accepts a rounded value only below -2^53 and only if both integers become the same
            // double. For -9007199254740993 Poco may hold -9007199254740992: both convert to
            // -9007199254740992.0, so they count as equal. Positive integers get no such
            // allowance.
            const bool rounded = mine < -(Poco::Int64(1) << 53) && static_cast<double>(poco) == static_cast<double>(mine);
            return mine == poco || rounded || differ(std::to_string(mine) + " vs " + std::to_string(poco));
        }
        case SIOJsonType::Array: {
            if (b.type() != typeid(Poco::JSON::Array::Ptr)) return differ("array type");
            const auto y = b.extract<Poco::JSON::Array::Ptr>();
            if (a.size() != y->size()) return differ("array size");
            for (unsigned i = 0; i < y->size(); ++i) {
                if (!Same(a[i], y->get(i), why)) return false;
            }
            return true;
        }
        case SIOJsonType::Object: {
            if (b.type() != typeid(Poco::JSON::Object::Ptr)) return differ("object type");
            const auto y = b.extract<Poco::JSON::Object::Ptr>();
            std::set<std::string> keys;
            // The reader keeps repeated keys where they stand, so {"a":1,"a":2} has size 2 there
            // but a single name in Poco. The set drops the repeats and sorts the rest, which is
            // also the order in which Poco's names have to come for the comparison below.
            for (size_t i = 0; i < a.size(); ++i) keys.insert(std::string(a.keyAt(i)));
            const std::vector<std::string> names = y->getNames();
            if (std::vector<std::string>(keys.begin(), keys.end()) != std::vector<std::string>(names.begin(), names.end())) {
                return differ("object keys");
            }
            for (const std::string& key : names) {
                // Looking up by key, not by position, gives the last value of a repeated key,
                // which is the one Poco keeps.
                if (!Same(a[key], y->get(key), why)) return false;
            }
            return true;
        }
    }
    return differ("type");
}

::testing::AssertionResult ReadsAsPoco(const std::string& data) {
    // Both names start with the same marker, so a reader that changes the name where the other
    // leaves it alone is noticed.
    std::string name = "before", pocoName = "before";
    SIOEventArgs args;
    // The result is not looked at: a refusal shows as no arguments and a name that is still
    // "before", just as PocoReading reports one.
    SIOParser().extractReceiveJson(data, name, args);
    const std::vector<Var> expected = PocoReading(data, pocoName);
    // The counts must agree before the loop below, which indexes both lists with the same i.
    if (name != pocoName || args.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "name " << name << " vs " << pocoName << ", " << args.size() << " vs " << expected.size() << " args";
    }
    for (size_t i = 0; i < args.size(); ++i) {
        std::string why;
        if (!Same(args[i], expected[i], why)) {
            return ::testing::AssertionFailure() << "argument " << i << ": " << why;
        }
    }
    return ::testing::AssertionSuccess();
}

// Frames as the service sends them: a remote-control push with JSON text, one with an object.
const std::string kTextPush =
    R"(["meeting.simple-message.messaging.push","{\"type\":\"remote-control\",\"action\":\"mute\",)"
    R"(\"meetingId\":\"8832-1190\",\"seq\":1712,\"from\":{\"id\":\"u-77\",\"name\":\"Ana \\u00e9\"}}"])";
// Puts the largest signed and the largest unsigned 64-bit integer in one array, so that Int and
// UInt both occur, next to a fraction, a null, nested empty values and a surrogate pair.
const std::string kObjectPush =
    R"(["meeting.simple-message.messaging.push",{"type":"remote-control","action":"volume","level":0.75,)"
    R"("ids":[1,-2,9223372036854775807,18446744073709551615],"ok":true,"none":null,"n":{"a":{"b":[]}},"t":"\/\u20ac\ud83d\ude00"}])";

// Strings are read sixteen or sixty-four bytes at a time: every escape at every offset, near both
// ends of a block.
void CheckEscapesEverywhere() {
    // The last five are malformed: a lone backslash, an unknown escape, a raw control byte, a byte
    // that is not UTF-8 and half a surrogate pair. Here the readers have to agree on the outcome,
    // whatever it is. A lone backslash at the end of the text also escapes the closing quote and
    // leaves the string open.
    const char* escapes[] = {"\\\"", "\\\\", "\\/", "\\n", "\\u00e9", "\\ud83d\\ude00", "\xc3\xa9",
                             "\\\"\\\"", "\\\\\\\"", "\\", "\\x", "\x01", "\xff", "\\ud800"};
    for (const char* escape : escapes) {
        // The lengths lie on and beside multiples of 16, up to 95, so the closing quote falls just
        // before, on and just after the block edges.
        for (size_t length : {14u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 63u, 64u, 65u, 95u}) {
            // The end is included: at == length puts the escape right before the closing quote.
            for (size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                text.insert(at, escape);
                EXPECT_TRUE(ReadsAsPoco("[\"e\",\"" + text + "\"]")) << text;
                // The same text is now the event name, and the argument holds it twice, so its
                // second escape sits at another offset. With 16 letters and "\n" at 0, the escapes
                // of the argument start at 0 and 18.
                EXPECT_TRUE(ReadsAsPoco("[\"" + text + "\",\"" + text + text + "\"]")) << text;
            }
        }
    }
}

void CheckEditedFrames() {
    const std::string seeds[] = {
        kTextPush, kObjectPush, R"(["a",{"k":[1,2.5,"x\n"]},null,-7])",
        "[\"a\",\"caf\\u00e9 \\ud83d\\ude00 \\u20ac \xc3\xa9\xe2\x82\xac \\n\\t\\\\\\\" \\/ \\b\\f\\r\\u0041\",\"\\\"\\\"x\\\"\"]",
    };
    // Mostly bytes that JSON gives a meaning, plus raw control bytes and pieces of UTF-8
    // sequences. The array holds a zero byte, so its length has to come from sizeof.
    static const char bytes[] = {'"', '\\', '[', ']', '{', '}', ',', ':', '0', '-', 'e', '.', 'u', ' ',
                                 '\0', '\x01', '\x80', '\xc3', '\xed', '\xff', 'n', 't', '/', '1'};
    // The fixed seed repeats the same edits in each run; the clock only decides how many of them
    // are tried.
    std::mt19937 rng(4242);
    // Both ends are included, so callers pass the last valid index, not the size.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int iterations = 0;
    for (; iterations < 30000 && std::chrono::steady_clock::now() < deadline; ++iterations) {
        std::string data = seeds[static_cast<size_t>(iterations) % 4];
        // One to three edits follow each other on the same frame, each working on what the one
        // before left.
        for (int edits = 1 + static_cast<int>(pick(2)); edits > 0; --edits) {
            const size_t at = pick(data.size() - 1);
            switch (pick(3)) {
                case 0:
                    data[at] = bytes[pick(sizeof bytes - 1)];
                    break;
                case 1:
                    data.insert(at, 1, bytes[pick(sizeof bytes - 1)]);
                    break;
                case 2:
                    // Takes out one to four bytes; near the end, erase stops at the end of the
                    // string.
                    data.erase(at, 1 + pick(3));
                    break;
                default:
                    // Copies up to ten bytes of the frame to another place in it, which yields
                    // doubled keys, brackets and half escapes. substr makes a copy first, so the
                    // insertion does not read from the string it changes.
                    data.insert(at, data.substr(pick(data.size() - 1), pick(10)));
                    break;
            }
            // The next edit computes data.size() - 1, which would wrap round to a huge index on an
            // empty string.
            if (data.empty()) data = "[";
        }
        // The first mismatch ends this function, though not the test that called it, and shows the
        // frame that caused it.
        ASSERT_TRUE(ReadsAsPoco(data)) << data;
    }
    // Fails when the four seconds ran out after too few frames to mean anything.
    EXPECT_GT(iterations, 1000);
}

}  // namespace

TEST(SIOParserReference, TrickyArraysReadAsPocoReadsThem) {
    // 1500 levels is past the 1024 that SIOJsonDocument reads.
    const std::string deep = std::string(1500, '[') + std::string(1500, ']');
    // Objects past the reader's small-object size: distinct keys that share their first bytes, and
    // keys given many times over (the last value stays).
    std::string wide = R"(["o",{)", repeated = R"(["o",{)";
    // The first object runs from "a39":0 down to "a0":39, so the order of its text is not sorted
    // order. The second repeats seven keys: "k4" is last given 39, "k5" 33, and those values must
    // win.
    for (int i = 0; i < 40; ++i) {
        wide += (i ? ",\"a" : "\"a") + std::to_string(39 - i) + "\":" + std::to_string(i);
        repeated += (i ? ",\"k" : "\"k") + std::to_string(i % 7) + "\":" + std::to_string(i);
    }
    wide += "}]";
    repeated += "}]";
    // The texts with a zero byte inside are built with explicit lengths, 13 and 8, since a plain
    // literal would end at that byte.
    const std::string inputs[] = {
        kTextPush, kObjectPush,
        R"(["n",0,-0,1.0,-0.0,1e2,1E-2,2.5e+3,123456789012345678,-9223372036854775808])",
        R"(["big",9223372036854775808,18446744073709551616,-9223372036854775809])",
        R"(["big",1e308,1e309,-1e400,4.9e-324,1e-400,0.1000000000000000055511151231257827])",
        R"(["bad numbers",01])", R"(["bad",1.])", R"(["bad",.5])", R"(["bad",+1])", R"(["bad",-])",
        R"(["bad",0x10])", R"(["bad",1e])", R"(["bad",NaN])", R"(["bad",Infinity])",
        R"(["s","\u0000","a\u0000b","\ud83d\ude00","\ud800","\udc00x","\uD834\uDD1E","\/\b\f\n\r\t\"\\"])",
        R"(["s","\x"])", R"(["s","\u12"])", "[\"s\",\"tab\there\"]", "[\"s\",\"nl\nhere\"]",
        "[\"s\",\"\x01\"]", "[\"s\",\"\x7f\"]", "[\"utf8\",\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]",
        "[\"bad utf8\",\"\xc3\"]", "[\"bad utf8\",\"\xed\xa0\x80\"]", "[\"bad utf8\",\"\xc0\xaf\"]",
        "[\"bad utf8\",\"\xf4\x90\x80\x80\"]", "[\"bad utf8\",\"\xff\"]",
        std::string("[\"nul\",\"a\0b\"]", 13), std::string("[\"nul\"]\0", 8),
        R"(["o",{"a":1,"a":2,"b":{"c":[1,{"d":null}]}}])", R"(["o",{"z":1,"y":2,"x":3}])",
        R"(["o",{"":0,"\u00e9":1}])", R"(["o",{1:2}])", R"(["o",{"a" 1}])", R"(["o",{"a":1,}])",
        R"(["trailing comma",1,])", R"([,1])", R"(["x"] x)", R"(["x"][1])", R"(["x"]   )",
        " \t\r\n[\"ws\" , 1 ]\n", "\f[\"ff\"]", "\v[\"vt\"]", "[\"x\",\xc2\xa0 1]",
        R"(["x",true,false,null,tru,nul])", R"(["x",True])", R"(["x"/*c*/])", R"(["x"]//c)",
        R"(["x",[[[[[]]]]],{}])", deep, wide, repeated, "[1,2]", "[null]", "[\"\"]", "[{}]", "[]", "[", "]", "",
        R"("just text")", "42", "null", "true", R"({"a":1})", "'x'", "[\"x\",'y']",
    };
    for (const std::string& input : inputs) {
        EXPECT_TRUE(ReadsAsPoco(input)) << input;
    }
}

TEST(SIOParserReference, EscapesAtEveryPlaceOfLongStringsReadAsPocoReadsThem) {
    CheckEscapesEverywhere();
}

// Same() lets Poco's rounding pass, so exactness is checked here without Poco. -9007199254740993
// is -2^53 - 1, the first negative integer that a double cannot hold.
TEST(SIOParserReference, LargeNegativeIntegersStayExact) {
    std::string name;
    SIOEventArgs args;
    SIOParser().extractReceiveJson("[\"n\",-9007199254740993,-9223372036854775807,9223372036854775807]", name, args);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].asInt64(), -9007199254740993LL);
    EXPECT_EQ(args[1].asInt64(), -9223372036854775807LL);
    EXPECT_EQ(args[2].asInt64(), 9223372036854775807LL);
}

TEST(SIOParserReference, EditedFramesReadAsPocoReadsThem) {
    CheckEditedFrames();
}

// Strings are read with the widest vector instructions the processor has; these two cases read
// with narrower ones.
TEST(SIOParserReference, ReadsAsPocoWithSixteenByteBlocks) {
    // The limit is set on the class, not on one parser, so it comes before the checks create
    // theirs. Neither this test nor the next lifts it; standing last, they leave the tests above
    // to the widest reader when run in the written order.
    SIOJsonDocument::LimitStringReader(SIOJsonDocument::StringReader::SixteenBytes);
    CheckEscapesEverywhere();
    CheckEditedFrames();
}

// Takes the limit down one step further, so the same strings are read without any blocks.
TEST(SIOParserReference, ReadsAsPocoByteByByte) {
    SIOJsonDocument::LimitStringReader(SIOJsonDocument::StringReader::ByteByByte);
    CheckEscapesEverywhere();
    CheckEditedFrames();
}
