// The helpers that the annotation service uses to build and read protocol messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "HexBytes.h"
#include "service/whiteboard/WhiteboardMessages.h"
#include "service/whiteboard/WhiteboardSDK.pb.h"

namespace pb = com::qorn::selvane::whiteboard::protocol;
using namespace Veltrano::Whiteboard;
using WhiteboardTest::Bytes;
using WhiteboardTest::Hex;

namespace {

// An envelope and a command of each helper, decoded back as a receiver would.
DrawCommand RoundTrip(const Command& command, int32_t seq = 7) {
    Envelope envelope;
    // EXPECT is used because ASSERT needs a function returning void. After a failed decode the
    // helper still returns its default-constructed variant, and the caller's std::get throws if
    // that holds another alternative.
    EXPECT_EQ(DecodeEnvelope(EncodeEnvelope(seq, command), envelope), DecodeStatus::Ok);
    EXPECT_EQ(envelope.seq, seq);
    DrawCommand out;
    EXPECT_EQ(DecodeCommand(envelope, out), DecodeStatus::Ok);
    return out;
}

Envelope Wrap(CommandType type, int32_t sub, std::string data) {
    // Bypasses EncodeEnvelope, so a test can give DecodeCommand any type, step and payload,
    // including combinations that no builder produces. The sequence number is fixed at 1 because
    // the command decoder's results are compared without it.
    return Envelope{1, type, sub, std::move(data)};
}

std::string FloatBytes(float f) {
    std::string out(4, '\0');
    // Copies the float's memory as it stands. This gives the wire order, least significant byte
    // first, on a little-endian host.
    std::memcpy(out.data(), &f, 4);
    return out;
}

// The green-only colour reads the same after the red and blue swap, so its text is simply "#ff00".
// The negative x covers signed coordinates.
const Path kStroke{"s1", 3, 0x00FF00u, {{1, 2}, {-3, 4}}};

}  // namespace

TEST(WhiteboardMessages, ClearPageEnvelopeMatchesTheGoldenBytes) {
    // 08 05 is seq 5, 10 06 is the page type, and 18 67 is step 103, clear page. 22 05 announces
    // five payload bytes: 0a 03 followed by "abc". The optional version field must not be written.
    EXPECT_EQ(Hex(EncodeEnvelope(5, EncodePageClear("abc"))), "08 05 10 06 18 67 22 05 0a 03 61 62 63");
}

TEST(WhiteboardMessages, PenStartIsCompleteAndWrittenInFieldOrder) {
    const Command cmd = EncodePenBegin("p", "s", 2, {1, 2}, 0xFF);
    EXPECT_EQ(cmd.type, CommandType::Pen);
    EXPECT_EQ(cmd.subType, SubCommand::kStart);
    // After the two ids, 1d carries the size 2.0 as a float and 22 07 the text "#ff0000", which is
    // how 0xFF travels. 2a 0f is one point of fifteen bytes: x 1, y 2 and pressure 1. The closing
    // 30 01 is the required pen type. Passing the expected text through Bytes and Hex evens out
    // its spacing.
    EXPECT_EQ(Hex(cmd.data), Hex(Bytes("0a 01 70  12 01 73  1d 00 00 00 40  22 07 23 66 66 30 30 30 30"
                                       "2a 0f 0d 00 00 80 3f 15 00 00 00 40 1d 00 00 80 3f  30 01")));
}

TEST(WhiteboardMessages, EveryCommandRoundTripsThroughTheEnvelope) {
    // The four bytes of this colour all differ, so a wrong byte swap on either side would show.
    auto penBegin = std::get<PenBegin>(RoundTrip(EncodePenBegin("p", "s", 5, {-7, 9}, 0x12345678)));
    EXPECT_EQ(penBegin.shapeId, "s");
    EXPECT_EQ(penBegin.penSize, 5);
    EXPECT_EQ(penBegin.at, (Point{-7, 9}));
    EXPECT_EQ(penBegin.color, 0x12345678u);

    const std::vector<Point> points{{1, 1}, {2, 3}, {-4, 5}};
    EXPECT_EQ(std::get<PenMove>(RoundTrip(EncodePenMove("p", "s", points))).points, points);
    // A move without points is a valid command, whereas a pen start without one is refused with
    // MissingPoint.
    EXPECT_TRUE(std::get<PenMove>(RoundTrip(EncodePenMove("p", "s", {}))).points.empty());
    EXPECT_EQ(std::get<PenEnd>(RoundTrip(EncodePenEnd("p", "s", {3, 4}))).shapeId, "s");

    auto eraseBegin = std::get<EraseBegin>(RoundTrip(EncodeEraseBegin("p", "e", {10, 20}, 30, 40)));
    EXPECT_EQ(eraseBegin.shapeId, "e");
    EXPECT_EQ(eraseBegin.at, (Point{10, 20}));
    EXPECT_EQ(eraseBegin.width, 30);
    EXPECT_EQ(eraseBegin.height, 40);
    EXPECT_EQ(std::get<EraseMove>(RoundTrip(EncodeEraseMove("p", "e", points))).points, points);

    auto eraseEnd = std::get<EraseEnd>(
        RoundTrip(EncodeEraseEnd("p", "e", {kStroke, Path{"s2", 1, 0, {}}}, {"old1", "old2"}, {0, 0})));
    EXPECT_EQ(eraseEnd.shapeId, "e");
    EXPECT_EQ(eraseEnd.added, (std::vector<Path>{kStroke, Path{"s2", 1, 0, {}}}));
    EXPECT_EQ(eraseEnd.deletedIds, (std::vector<std::string>{"old1", "old2"}));

    EXPECT_EQ(std::get<PageClear>(RoundTrip(EncodePageClear("page-1"))).pageId, "page-1");
}

TEST(WhiteboardMessages, BuiltShapesAndPointsCarryEveryRequiredField) {
    pb::WBGestureEraserEndCmd end;
    // Parses with the generated class instead of DecodeCommand. ParseFromString fails if a
    // required field is missing at any depth, so this also proves that the nested shapes and
    // points are complete.
    ASSERT_TRUE(end.ParseFromString(EncodeEraseEnd("p", "e", {kStroke}, {}, {1, 1}).data));
    ASSERT_EQ(end.addshapes_size(), 1);
    const pb::WBShapeInfo& shape = end.addshapes(0);
    EXPECT_EQ(shape.type(), pb::Path);
    EXPECT_TRUE(shape.has_highlighted());
    EXPECT_FALSE(shape.highlighted());
    EXPECT_FALSE(shape.has_picture());
    EXPECT_EQ(shape.path().color(), "#ff00");
    // The points given to the builder have only x and y, so the pressure of 1 is supplied during
    // encoding.
    EXPECT_EQ(shape.path().points(1).pressure(), 1.0f);
    EXPECT_EQ(end.points_size(), 1);

    // Nothing in the lists: one point and neither shapes nor ids.
    ASSERT_TRUE(end.ParseFromString(EncodeEraseEnd("p", "e", {}, {}, {1, 1}).data));
    // Neither count can be negative, so a sum of 0 means that both lists are empty.
    EXPECT_EQ(end.addshapes_size() + end.delshapeids_size(), 0);
    EXPECT_EQ(end.points_size(), 1);
}

TEST(WhiteboardMessages, ColourTextSwapsRedAndBlueWithoutLeadingZeros) {
    // The low byte of the number is red, and it comes first in the text. In 0x12345678 the top
    // byte 12 stays in place while 34 and 78 change places, giving "#12785634". 0x00FF0000 becomes
    // 0x0000ff, and dropping its leading zeros leaves "#ff".
    const std::pair<uint32_t, const char*> cases[] = {
        {0x000000FFu, "#ff0000"},   {0x00FF0000u, "#ff"},   {0u, "#0"},
        {0x12345678u, "#12785634"}, {0x0000FF00u, "#ff00"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(ColorText(value), text);
        // 1 is none of the expected values, so a conversion that reports success without writing
        // its result is caught.
        uint32_t back = 1;
        ASSERT_TRUE(ColorFromText(text, back));
        EXPECT_EQ(back, value) << text;
    }
    uint32_t out = 42;
    EXPECT_FALSE(ColorFromText("", out));
    // Empty text is a failure and leaves the output alone, unlike a lone "#", which succeeds with
    // 0.
    EXPECT_EQ(out, 42u);
    ASSERT_TRUE(ColorFromText("#", out));  // no digits read as 0
    EXPECT_EQ(out, 0u);
    ASSERT_TRUE(ColorFromText("#ffzz", out));  // reading stops at the first non-digit
    // The digits before the stop give 0xff. That is the blue end of the text, so the swap turns it
    // into 0xFF0000.
    EXPECT_EQ(out, 0xFF0000u);
}

TEST(WhiteboardMessages, ReceivedFloatsAreTruncatedTowardZero) {
    pb::WBPenStartCmd msg;
    msg.set_pageid("p");
    msg.set_shapeid("s");
    // 2.9 becomes 2 and 7.99 becomes 7. The -1.5 below tells truncation from rounding down: it
    // must give -1, where a floor would give -2.
    msg.set_pensize(2.9f);
    msg.set_color("#ff0000");
    auto* p = msg.add_points();
    p->set_x(-1.5f);
    p->set_y(7.99f);
    p->set_pressure(0.3f);
    // The builder writes the other pen type, so this also shows that a pen start with this one is
    // accepted.
    msg.set_pentype(pb::Pressure);
    DrawCommand out;
    ASSERT_EQ(DecodeCommand(Wrap(CommandType::Pen, SubCommand::kStart, msg.SerializeAsString()), out),
              DecodeStatus::Ok);
    const auto& begin = std::get<PenBegin>(out);
    EXPECT_EQ(begin.penSize, 2);
    EXPECT_EQ(begin.at, (Point{-1, 7}));
    EXPECT_EQ(begin.color, 0xFFu);
}

TEST(WhiteboardMessages, PointsSplitOverTheEncodingKeepTheirOrder) {
    pb::WBPenProcessingCmd first, second;
    first.set_pageid("p");
    first.set_shapeid("old");
    first.add_points()->set_x(1);
    first.mutable_points(0)->set_y(1);
    first.mutable_points(0)->set_pressure(1);
    // Copying the complete first message keeps every required field set, so only the shape id and
    // x differ between the two.
    second = first;
    second.set_shapeid("new");
    second.mutable_points(0)->set_x(2);
    DrawCommand out;
    ASSERT_EQ(DecodeCommand(Wrap(CommandType::Pen, SubCommand::kProcessing,
                                 first.SerializeAsString() + second.SerializeAsString()),
                            out),
              DecodeStatus::Ok);
    // Protobuf treats concatenated encodings as one message: a singular field takes its last
    // value, while repeated fields are appended. So the id is "new", yet the points of both halves
    // are kept in order.
    EXPECT_EQ(std::get<PenMove>(out).shapeId, "new");
    EXPECT_EQ(std::get<PenMove>(out).points, (std::vector<Point>{{1, 1}, {2, 1}}));
}

TEST(WhiteboardMessages, MalformedEnvelopesAreRejectedAndChangeNothing) {
    // These thirteen bytes are the clear-page envelope. Cutting at 10 leaves two of the five
    // payload bytes announced, which breaks the wire format. Cutting at 6 ends cleanly after
    // subCommandType, so the bytes parse but the payload is missing.
    const std::string good = Bytes("08 05 10 06 18 67 22 05 0a 03 61 62 63");
    // Malformed means that the bytes can't be walked as wire format. Incomplete means that they
    // can, but a required field is absent. A field with the wrong wire type, or a command type
    // outside 1 to 7, isn't taken as the known field, so it counts as absent.
    struct Case {
        const char* what;
        std::string bytes;
        DecodeStatus status;
    } cases[] = {
        {"empty", "", DecodeStatus::Incomplete},
        {"cut inside commandData", good.substr(0, 10), DecodeStatus::Malformed},
        {"cut inside a varint", Bytes("08 ff ff"), DecodeStatus::Malformed},
        {"commandData missing", good.substr(0, 6), DecodeStatus::Incomplete},
        {"seq as a length-delimited field", Bytes("0a 01 05 10 06 18 67 22 00"), DecodeStatus::Incomplete},
        {"commandData as a varint", Bytes("08 05 10 06 18 67 20 05"), DecodeStatus::Incomplete},
        {"huge length", Bytes("08 05 10 06 18 67 22 ff ff ff ff 0f"), DecodeStatus::Malformed},
        {"length past the end", Bytes("08 05 10 06 18 67 22 80 80 80 80 04 00"), DecodeStatus::Malformed},
        {"field number 0", Bytes("00 05") + good, DecodeStatus::Malformed},
        {"stray end-group", good + Bytes("0c"), DecodeStatus::Malformed},
        {"commandType 0", Bytes("08 05 10 00 18 67 22 00"), DecodeStatus::Incomplete},
        {"commandType 8", Bytes("08 05 10 08 18 67 22 00"), DecodeStatus::Incomplete},
    };
    for (const Case& c : cases) {
        // The starting values differ from what the inputs carry, so even a partial write before
        // the failure would show in the four checks below.
        Envelope out{99, CommandType::Compound, 42, "keep"};
        EXPECT_EQ(DecodeEnvelope(c.bytes, out), c.status) << c.what;
        EXPECT_EQ(out.seq, 99) << c.what;
        EXPECT_EQ(out.type, CommandType::Compound) << c.what;
        EXPECT_EQ(out.subType, 42) << c.what;
        EXPECT_EQ(out.data, "keep") << c.what;
    }

    Envelope untouched{99, CommandType::Compound, 42, "keep"};
    // Nothing but repeated seq fields could come out of these bytes, so parsing them would end in
    // another status. TooLarge therefore shows that the length is tested before the content.
    EXPECT_EQ(DecodeEnvelope(std::string(kMaxMessageBytes + 1, '\x08'), untouched), DecodeStatus::TooLarge);
    EXPECT_EQ(untouched.data, "keep");

    // Any subCommandType is a valid envelope; the pair decides what happens to it.
    Envelope any;
    ASSERT_EQ(DecodeEnvelope(Bytes("08 05 10 01 18 ff ff ff ff 07 22 00"), any), DecodeStatus::Ok);
    // Four bytes of seven set bits and a last byte of 07 give 28 + 3 = 31 set bits, the largest
    // int32.
    EXPECT_EQ(any.subType, 0x7fffffff);
    EXPECT_EQ(KindOf(any), CommandKind::Unhandled);
}

TEST(WhiteboardMessages, CommandsMissingWhatTheReceiverNeedsAreRejected) {
    // Starts from a complete pen start and applies one change, so the status can be put down to
    // that change alone. The partial serializer is needed because some changes remove required
    // fields.
    auto penStart = [](std::function<void(pb::WBPenStartCmd&)> change) {
        pb::WBPenStartCmd m;
        m.set_pageid("p");
        m.set_shapeid("s");
        m.set_pensize(2);
        m.set_color("#ff");
        auto* p = m.add_points();
        p->set_x(1);
        p->set_y(2);
        p->set_pressure(1);
        m.set_pentype(pb::Pencil);
        change(m);
        return Wrap(CommandType::Pen, SubCommand::kStart, m.SerializePartialAsString());
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The schema can't demand an element of a repeated field, so a missing point has its own
    // status. The eraser start without size also lacks a point but reports Incomplete, so required
    // fields are judged first. The unhandled kinds carry empty payloads and still report
    // UnhandledCommand, which shows that the type and step are judged before the payload is
    // parsed.
    struct Case {
        const char* what;
        Envelope envelope;
        DecodeStatus status;
    } cases[] = {
        {"pen start without color", penStart([](auto& m) { m.clear_color(); }), DecodeStatus::Incomplete},
        {"pen start without penType", penStart([](auto& m) { m.clear_pentype(); }), DecodeStatus::Incomplete},
        {"pen start with an empty color", penStart([](auto& m) { m.set_color(""); }),
         DecodeStatus::EmptyColor},
        {"pen start without a point", penStart([](auto& m) { m.clear_points(); }),
         DecodeStatus::MissingPoint},
        {"pen start at NaN", penStart([&](auto& m) { m.mutable_points(0)->set_x(nan); }),
         DecodeStatus::OutOfRange},
        {"pen start beyond 32 bits", penStart([](auto& m) { m.mutable_points(0)->set_y(3e9f); }),
         DecodeStatus::OutOfRange},
        {"pen start with an infinite size",
         penStart([](auto& m) { m.set_pensize(std::numeric_limits<float>::infinity()); }),
         DecodeStatus::OutOfRange},
        {"eraser start without a point",
         Wrap(CommandType::GestureEraser, SubCommand::kStart,
              Bytes("0a 01 70 12 01 73 22 0a 0d 00 00 80 3f 15 00 00 80 3f")),
         DecodeStatus::MissingPoint},
        {"eraser start without size",
         Wrap(CommandType::GestureEraser, SubCommand::kStart, Bytes("0a 01 70 12 01 73")),
         DecodeStatus::Incomplete},
        {"pen processing with a NaN point",
         Wrap(CommandType::Pen, SubCommand::kProcessing,
              Bytes("0a 01 70 12 01 73 1a 0f 0d") + FloatBytes(nan) + Bytes("15 00 00 00 40 1d 00 00 80 3f")),
         DecodeStatus::OutOfRange},
        {"clear page without pageId", Wrap(CommandType::Page, SubCommand::kClearPage, ""),
         DecodeStatus::Incomplete},
        {"pen end of garbage", Wrap(CommandType::Pen, SubCommand::kEnd, "\xff\xff\xff"),
         DecodeStatus::Malformed},
        {"select start", Wrap(CommandType::Select, SubCommand::kStart, ""), DecodeStatus::UnhandledCommand},
        {"transform end", Wrap(CommandType::Transform, SubCommand::kEnd, ""), DecodeStatus::UnhandledCommand},
        {"point eraser start", Wrap(CommandType::PointEraser, SubCommand::kStart, ""),
         DecodeStatus::UnhandledCommand},
        {"pen with step 13", Wrap(CommandType::Pen, 13, ""), DecodeStatus::UnhandledCommand},
        {"add page", Wrap(CommandType::Page, SubCommand::kAddPage, ""), DecodeStatus::UnhandledCommand},
        {"compound", Wrap(CommandType::Compound, 0, ""), DecodeStatus::UnhandledCommand},
    };
    for (const Case& c : cases) {
        // One case is itself a clear-page command, so checking the alternative alone would not
        // reveal an overwrite. The id is compared as well.
        DrawCommand out = PageClear{"untouched"};
        EXPECT_EQ(DecodeCommand(c.envelope, out), c.status) << c.what;
        // Stops here if the alternative changed, because std::get on the wrong one throws.
        ASSERT_TRUE(std::holds_alternative<PageClear>(out)) << c.what;
        EXPECT_EQ(std::get<PageClear>(out).pageId, "untouched") << c.what;
    }
}

TEST(WhiteboardMessages, EraserEndTakesEveryShapeAsAPath) {
    pb::WBGestureEraserEndCmd msg;
    msg.set_pageid("p");
    msg.set_shapeid("e");
    auto* picture = msg.add_addshapes();  // a picture, no path at all
    picture->set_shapeid("pic");
    picture->set_type(pb::Picture);
    picture->set_highlighted(true);
    // The picture has a url but no path, so its path must decode with size 0, colour 0 and no
    // points.
    picture->mutable_picture()->set_url("x");
    auto* noColour = msg.add_addshapes();
    noColour->set_shapeid("plain");
    noColour->set_type(pb::Path);
    noColour->set_highlighted(false);
    noColour->mutable_path()->set_pensize(4.7f);
    msg.add_delshapeids("gone");
    DrawCommand out;
    ASSERT_EQ(DecodeCommand(Wrap(CommandType::GestureEraser, SubCommand::kEnd, msg.SerializeAsString()), out),
              DecodeStatus::Ok);
    const auto& end = std::get<EraseEnd>(out);
    // Both shapes are kept in order whatever their type. The size 4.7 is truncated to 4, and the
    // absent colour reads as 0.
    EXPECT_EQ(end.added, (std::vector<Path>{Path{"pic", 0, 0, {}}, Path{"plain", 4, 0, {}}}));
    EXPECT_EQ(end.deletedIds, std::vector<std::string>{"gone"});
    // "plain" counts although it has a pen size, because it has no colour.
    EXPECT_EQ(end.shapesWithoutLook, 2u);  // neither tells how it is drawn
}

TEST(WhiteboardMessages, SyncReplyRoundTripsTheShownPage) {
    const std::vector<Path> paths{kStroke, Path{"s2", 8, 0x01020304u, {{0, 0}}}};
    SyncReply reply;
    ASSERT_EQ(DecodeSyncReply(EncodeSyncReply(-2, "page", 1.5f, paths), reply), DecodeStatus::Ok);
    // The wire field is an unsigned 32-bit number, so -2 travels as 4294967294 and must be turned
    // back into a signed one.
    EXPECT_EQ(reply.counter, -2);
    ASSERT_TRUE(reply.hasPage);
    EXPECT_EQ(reply.page.pageId, "page");
    // 1.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(reply.page.zoomScale, 1.5f);
    EXPECT_EQ(reply.page.paths, paths);

    pb::WBSyncData data;
    ASSERT_TRUE(data.ParseFromString(EncodeSyncReply(3, "page", 1, {})));
    EXPECT_EQ(data.maxseq(), 3u);
    EXPECT_EQ(data.pages_size(), 1);
    // An empty page is still sent, which lets a receiver tell a blank page from a reply without
    // one.
    EXPECT_EQ(data.pages(0).shapelist_size(), 0);
    EXPECT_EQ(data.cachedcmds_size(), 0);
}

TEST(WhiteboardMessages, SyncReplyReadsOnlyThePathsOfTheCurrentPage) {
    pb::WBSyncData data;
    data.set_maxseq(0xFFFFFFF0u);
    data.set_currentpageid("b");
    // Returns a pointer into the message. Protobuf keeps the elements of a repeated message field
    // in place when more are added, so b stays usable after the second page "b" is appended.
    auto addPage = [&](const char* id) {
        auto* page = data.add_pages();
        page->set_pageid(id);
        page->set_zoomscale(2);
        return page;
    };
    auto addShape = [](pb::WBPageInfo* page, const char* id, pb::WBShapeType type) {
        auto* s = page->add_shapelist();
        s->set_shapeid(id);
        s->set_type(type);
        s->set_highlighted(false);
        return s;
    };
    addShape(addPage("a"), "other-page", pb::Path);
    auto* b = addPage("b");
    addShape(b, "one", pb::Path)->mutable_path()->set_color("#ff");
    addShape(b, "picture", pb::Picture);
    addShape(b, "two", pb::Path);
    // A second page with the current id: the first match is the one shown, so this shape must not
    // appear below.
    addShape(addPage("b"), "second-b", pb::Path);

    SyncReply reply;
    ASSERT_EQ(DecodeSyncReply(data.SerializeAsString(), reply), DecodeStatus::Ok);
    // 0xFFFFFFF0 is 16 below 2^32, which as a signed 32-bit number is -16.
    EXPECT_EQ(reply.counter, -16);
    ASSERT_TRUE(reply.hasPage);
    EXPECT_EQ(reply.page.zoomScale, 2.0f);
    EXPECT_EQ(reply.page.paths, (std::vector<Path>{Path{"one", 0, 0xFF0000u, {}}, Path{"two", 0, 0, {}}}));
    // "one" has a colour but no pen size and isn't counted.
    EXPECT_EQ(reply.page.shapesWithoutLook, 1u);  // "two" has no path; the picture is not counted

    data.set_currentpageid("nowhere");
    ASSERT_EQ(DecodeSyncReply(data.SerializeAsString(), reply), DecodeStatus::Ok);
    EXPECT_FALSE(reply.hasPage);
    // The same reply object held two paths from the decode before, so this also proves that a
    // successful decode replaces old content.
    EXPECT_TRUE(reply.page.paths.empty());

    // One bad number in the shown page refuses the reply and keeps what was there.
    data.set_currentpageid("b");
    b->mutable_shapelist(0)->mutable_path()->set_pensize(std::numeric_limits<float>::quiet_NaN());
    SyncReply kept;
    kept.counter = 77;
    EXPECT_EQ(DecodeSyncReply(data.SerializeAsString(), kept), DecodeStatus::OutOfRange);
    EXPECT_EQ(kept.counter, 77);
    // A lone tag that announces a length breaks off in the middle of a field. The empty input
    // below breaks nothing but lacks the required fields.
    EXPECT_EQ(DecodeSyncReply("\x0a", kept), DecodeStatus::Malformed);
    EXPECT_EQ(DecodeSyncReply("", kept), DecodeStatus::Incomplete);
    EXPECT_EQ(kept.counter, 77);
}

TEST(WhiteboardMessages, ListsBeyondTheirLimitsAreRefusedAsMalformed) {
    // Exactly at the limit, and tooLong is one point more. Testing both sides pins the comparison
    // as "at most" the limit.
    const std::vector<Point> stroke(kMaxPointsPerStroke, Point{1, 2});
    std::vector<Point> tooLong = stroke;
    tooLong.push_back({3, 4});
    const Path small{"s", 1, 0, {{1, 1}}};
    const std::vector<Path> shapes(kMaxShapesPerCommand, small);
    std::vector<Path> tooMany = shapes;
    tooMany.push_back(small);
    const std::vector<std::string> ids(kMaxShapesPerCommand + 1, "x");

    // These encodings are valid protobuf, and the builders don't enforce the limits, so each
    // refusal comes from the decoder's own counting. The last case puts the long point list inside
    // a shape, where the per-stroke limit holds too.
    struct Case {
        const char* what;
        Envelope envelope;
        DecodeStatus status;
    } cases[] = {
        {"stroke at the limit", Wrap(CommandType::Pen, SubCommand::kProcessing, EncodePenMove("p", "s", stroke).data),
         DecodeStatus::Ok},
        {"stroke over the limit",
         Wrap(CommandType::Pen, SubCommand::kProcessing, EncodePenMove("p", "s", tooLong).data),
         DecodeStatus::Malformed},
        {"eraser step over the limit",
         Wrap(CommandType::GestureEraser, SubCommand::kProcessing, EncodeEraseMove("p", "e", tooLong).data),
         DecodeStatus::Malformed},
        {"erasure at the shape limit",
         Wrap(CommandType::GestureEraser, SubCommand::kEnd, EncodeEraseEnd("p", "e", shapes, {}, {}).data),
         DecodeStatus::Ok},
        {"erasure over the shape limit",
         Wrap(CommandType::GestureEraser, SubCommand::kEnd, EncodeEraseEnd("p", "e", tooMany, {}, {}).data),
         DecodeStatus::Malformed},
        {"erasure over the id limit",
         Wrap(CommandType::GestureEraser, SubCommand::kEnd, EncodeEraseEnd("p", "e", {}, ids, {}).data),
         DecodeStatus::Malformed},
        {"shape path over the point limit",
         Wrap(CommandType::GestureEraser, SubCommand::kEnd,
              EncodeEraseEnd("p", "e", {Path{"s", 1, 0, tooLong}}, {}, {}).data),
         DecodeStatus::Malformed},
    };
    for (const Case& c : cases) {
        DrawCommand out = PageClear{"untouched"};
        EXPECT_EQ(DecodeCommand(c.envelope, out), c.status) << c.what;
        // An accepted case replaces the clear-page value with another alternative, so it may only
        // be read back after a refusal.
        if (c.status != DecodeStatus::Ok) {
            EXPECT_EQ(std::get<PageClear>(out).pageId, "untouched") << c.what;
        }
    }

    SyncReply reply;
    // The shape limit for one command also bounds the paths of a page in a sync reply.
    EXPECT_EQ(DecodeSyncReply(EncodeSyncReply(1, "p", 1, shapes), reply), DecodeStatus::Ok);
    EXPECT_EQ(reply.page.paths.size(), kMaxShapesPerCommand);
    SyncReply kept;
    kept.counter = 5;
    EXPECT_EQ(DecodeSyncReply(EncodeSyncReply(1, "p", 1, tooMany), kept), DecodeStatus::Malformed);
    EXPECT_EQ(kept.counter, 5);

    // Bytes: a real-looking reply just over the byte limit is refused before it is read.
    const std::vector<Path> big(kMaxMessageBytes / (kMaxPointsPerStroke * 17) + 1, Path{"s", 1, 0, stroke});
    // A point takes 17 bytes: tag, length and three floats of five bytes each. The stroke count is
    // the number that fits into the byte limit, rounded down, plus one, so the points alone exceed
    // the limit.
    const std::string bytes = EncodeSyncReply(1, "p", 1, big);
    ASSERT_GT(bytes.size(), kMaxMessageBytes);
    // Keeps the reply below 24 MiB, so that the test stays close to the limit.
    ASSERT_LT(bytes.size(), 24u << 20);
    EXPECT_EQ(DecodeSyncReply(bytes, kept), DecodeStatus::TooLarge);
}

TEST(WhiteboardMessages, EveryWholeNumberTheBuilderTakesDecodesBack) {
    // A float holds 24 significant bits, so INT32_MAX can't be stored and becomes 2147483648. That
    // is one more than an int32 can hold, and the decoder has to map it back to INT32_MAX.
    // INT32_MIN is a power of two and travels exactly.
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    const std::vector<Point> points{{max, min}, {min, max}, {max - 1, 0}};
    // Floats round the extremes: INT32_MAX and INT32_MAX - 1 both travel as 2^31.
    EXPECT_EQ(std::get<PenMove>(RoundTrip(EncodePenMove("p", "s", points))).points,
              (std::vector<Point>{{max, min}, {min, max}, {max, 0}}));
    // The pen size follows the same rule as the coordinates, as do the eraser's width and height
    // below.
    auto begin = std::get<PenBegin>(RoundTrip(EncodePenBegin("p", "s", max, {max, max}, 0)));
    EXPECT_EQ(begin.penSize, max);
    EXPECT_EQ(begin.at, (Point{max, max}));
    auto erase = std::get<EraseBegin>(RoundTrip(EncodeEraseBegin("p", "e", {min, min}, max, max)));
    EXPECT_EQ(erase.width, max);
    EXPECT_EQ(erase.at, (Point{min, min}));

    // Beyond what any 32-bit number becomes stays refused.
    const float beyond = std::nextafter(2147483648.0f, 1e10f);
    pb::WBPenProcessingCmd msg;
    msg.set_pageid("p");
    msg.set_shapeid("s");
    auto* p = msg.add_points();
    // The next float above 2^31 is 2147483904, 256 further on. No int32 rounds to it, so it is
    // refused instead of being pulled back to the maximum.
    p->set_x(beyond);
    p->set_y(0);
    p->set_pressure(1);
    DrawCommand out;
    EXPECT_EQ(DecodeCommand(Wrap(CommandType::Pen, SubCommand::kProcessing, msg.SerializeAsString()), out),
              DecodeStatus::OutOfRange);
    // The same step on the negative side gives -2147483904, just below INT32_MIN. Reusing the
    // message keeps all else equal.
    p->set_x(std::nextafter(-2147483648.0f, -1e10f));
    EXPECT_EQ(DecodeCommand(Wrap(CommandType::Pen, SubCommand::kProcessing, msg.SerializeAsString()), out),
              DecodeStatus::OutOfRange);
}
