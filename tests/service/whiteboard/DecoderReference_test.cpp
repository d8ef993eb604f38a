// The decoders against the generated classes: on random, mutated and hand-made inputs both must
// accept and refuse the same bytes for the same reason and read the same values.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "HexBytes.h"
#include "MutatedInput.h"
#include "service/whiteboard/WhiteboardMessages.h"
#include "service/whiteboard/WhiteboardSDK.pb.h"

namespace pb = com::qorn::selvane::whiteboard::protocol;
using namespace Veltrano::Whiteboard;
using WhiteboardTest::Bytes;
using WhiteboardTest::Hex;
using WhiteboardTest::Mutate;
using WhiteboardTest::Seeds;

namespace {

// ---- the reference: ParseFromString into the generated classes, then the fields read ----

template <class Message>
DecodeStatus Parse(std::string_view bytes, Message& msg) {
    // The size is checked before anything is parsed, which also comes ahead of the narrowing to
    // int that the parse call below needs.
    if (bytes.size() > kMaxMessageBytes) {
        return DecodeStatus::TooLarge;
    }
    // The partial parse does not fail on absent required fields, so a false result here means
    // broken wire data alone. An ordinary parse would return false for both, and Malformed could
    // not be told from Incomplete.
    if (!msg.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        return DecodeStatus::Malformed;
    }
    // Required fields are checked last, nested messages included, so bytes that are both broken
    // and lacking a field count as Malformed.
    return msg.IsInitialized() ? DecodeStatus::Ok : DecodeStatus::Incomplete;
}

// Drops the fraction towards zero and refuses NaN, infinities and values outside the range,
// leaving out untouched. For example 2.9 gives 2 and -0.5 gives 0. The upper bound admits 2^31
// itself, because a float cannot hold 2147483647 and rounds it up to 2147483648; the next float
// above, 2147483904, is refused.
bool Whole(float value, int32_t& out) {
    if (!std::isfinite(value) || std::trunc(value) < -2147483648.0 || std::trunc(value) > 2147483648.0) {
        return false;
    }
    // Casting 2^31 to int32_t would be undefined, so that one admitted value is clamped to
    // 2147483647 before the cast is reached.
    out = std::trunc(value) >= 2147483647.0 ? std::numeric_limits<int32_t>::max()
                                             : static_cast<int32_t>(std::trunc(value));
    return true;
}

// Appends to out and stops at the first coordinate that Whole refuses, so after false out may hold
// the points before it. Callers drop the whole result in that case. An empty list succeeds.
template <class Repeated>
bool Points(const Repeated& in, std::vector<Point>& out) {
    for (const pb::WBPoint& p : in) {
        Point point;
        if (!Whole(p.x(), point.x) || !Whole(p.y(), point.y)) {
            return false;
        }
        out.push_back(point);
    }
    return true;
}

// The result of ColorFromText is ignored here, so a colour text it refuses does not refuse the
// shape, whereas PenBegin answers EmptyColor. Only the pen size and the points can make this
// return false, and the points are not read once the pen size has failed.
bool Shape(const pb::WBShapeInfo& shape, Path& out) {
    out.id = shape.shapeid();
    out.color = 0;
    ColorFromText(shape.path().color(), out.color);
    return Whole(shape.path().pensize(), out.penSize) && Points(shape.path().points(), out.points);
}

// out is replaced as a whole and only on Ok; any other status leaves the caller's envelope as it
// was.
DecodeStatus RefEnvelope(std::string_view bytes, Envelope& out) {
    pb::WBCommand msg;
    const DecodeStatus status = Parse(bytes, msg);
    if (status == DecodeStatus::Ok) {
        out = Envelope{msg.seq(), static_cast<CommandType>(msg.commandtype()), msg.subcommandtype(),
                       msg.commanddata()};
    }
    return status;
}

// The frame shared by all payload kinds: parse as Message, let read fill a fresh Result, and store
// it in out only if both steps end in Ok. The readers may therefore stop halfway through cmd,
// since a half-filled one never reaches the caller.
template <class Message, class Result, class Read>
DecodeStatus Payload(const std::string& bytes, DrawCommand& out, Read read) {
    Message msg;
    DecodeStatus status = Parse(bytes, msg);
    Result cmd;
    // read runs only after a successful parse, and its answer then replaces status, so a parse
    // error is returned unchanged and a value error comes from the reader.
    if (status == DecodeStatus::Ok && (status = read(msg, cmd)) == DecodeStatus::Ok) {
        out = std::move(cmd);
    }
    return status;
}

// Serves the pen and the eraser alike. Unlike the begin commands, a move without points is Ok and
// yields an empty list; only a coordinate outside the range gives OutOfRange.
template <class Message, class Result>
DecodeStatus Move(const std::string& bytes, DrawCommand& out) {
    return Payload<Message, Result>(bytes, out, [](const Message& msg, Result& cmd) {
        cmd.shapeId = msg.shapeid();
        return Points(msg.points(), cmd.points) ? DecodeStatus::Ok : DecodeStatus::OutOfRange;
    });
}

DecodeStatus RefCommand(const Envelope& envelope, DrawCommand& out) {
    const std::string& bytes = envelope.data;
    // The kind is taken from KindOf and not from the generated classes, so what gets compared is
    // how each payload is read, not how a pair is mapped to its kind.
    switch (KindOf(envelope)) {
        case CommandKind::PenBegin:
            return Payload<pb::WBPenStartCmd, PenBegin>(bytes, out, [](const auto& msg, PenBegin& cmd) {
                // The order of these checks decides the status when several things are wrong:
                // without points and without a usable colour the answer is MissingPoint, and a bad
                // colour wins over a number outside the range. Only the first point is read, so
                // later ones cannot cause a refusal.
                if (msg.points_size() == 0) return DecodeStatus::MissingPoint;
                if (!ColorFromText(msg.color(), cmd.color)) return DecodeStatus::EmptyColor;
                cmd.shapeId = msg.shapeid();
                return Whole(msg.pensize(), cmd.penSize) && Whole(msg.points(0).x(), cmd.at.x) &&
                               Whole(msg.points(0).y(), cmd.at.y)
                           ? DecodeStatus::Ok
                           : DecodeStatus::OutOfRange;
            });
        case CommandKind::PenMove:
            return Move<pb::WBPenProcessingCmd, PenMove>(bytes, out);
        case CommandKind::PenEnd:
            return Payload<pb::WBPenEndCmd, PenEnd>(bytes, out, [](const auto& msg, PenEnd& cmd) {
                cmd.shapeId = msg.shapeid();
                return DecodeStatus::Ok;
            });
        case CommandKind::EraseBegin:
            return Payload<pb::WBGestureEraserStartCmd, EraseBegin>(bytes, out, [](const auto& msg, auto& cmd) {
                // Must stay ahead of points(0) below, which may only be called when the list has
                // an element.
                if (msg.points_size() == 0) return DecodeStatus::MissingPoint;
                cmd.shapeId = msg.shapeid();
                return Whole(msg.points(0).x(), cmd.at.x) && Whole(msg.points(0).y(), cmd.at.y) &&
                               Whole(msg.size().width(), cmd.width) && Whole(msg.size().height(), cmd.height)
                           ? DecodeStatus::Ok
                           : DecodeStatus::OutOfRange;
            });
        case CommandKind::EraseMove:
            return Move<pb::WBGestureEraserProcessingCmd, EraseMove>(bytes, out);
        case CommandKind::EraseEnd:
            return Payload<pb::WBGestureEraserEndCmd, EraseEnd>(bytes, out, [](const auto& msg, EraseEnd& cmd) {
                cmd.shapeId = msg.shapeid();
                for (const auto& shape : msg.addshapes()) {
                    // The path is added first and filled in place. Each added shape is converted
                    // whatever its type, while RefSyncReply takes only those of type Path.
                    if (!Shape(shape, cmd.added.emplace_back())) return DecodeStatus::OutOfRange;
                }
                cmd.deletedIds.assign(msg.delshapeids().begin(), msg.delshapeids().end());
                return DecodeStatus::Ok;
            });
        case CommandKind::PageClear:
            return Payload<pb::WBClearPageCmd, PageClear>(bytes, out, [](const auto& msg, PageClear& cmd) {
                cmd.pageId = msg.pageid();
                return DecodeStatus::Ok;
            });
        case CommandKind::Unhandled:
            // Nothing is parsed for such a pair, so even malformed bytes give UnhandledCommand.
            break;
    }
    return DecodeStatus::UnhandledCommand;
}

DecodeStatus RefSyncReply(std::string_view bytes, SyncReply& out) {
    pb::WBSyncData msg;
    const DecodeStatus status = Parse(bytes, msg);
    if (status != DecodeStatus::Ok) return status;
    SyncReply reply;
    reply.counter = static_cast<int32_t>(msg.maxseq());
    for (const pb::WBPageInfo& page : msg.pages()) {
        // Only the first page with the current id is converted, and the break below ends the
        // search there. Numbers outside the range on other pages do no harm, and if no page
        // matches the reply is still Ok with hasPage left as it was constructed.
        if (page.pageid() != msg.currentpageid()) continue;
        reply.hasPage = true;
        reply.page.pageId = page.pageid();
        reply.page.zoomScale = page.zoomscale();
        for (const pb::WBShapeInfo& shape : page.shapelist()) {
            // The type test has to come first: for other shapes the right side is not evaluated,
            // so no empty path is added for them.
            if (shape.type() == pb::Path && !Shape(shape, reply.page.paths.emplace_back())) {
                return DecodeStatus::OutOfRange;
            }
        }
        break;
    }
    // Reached only when every path was converted; the earlier returns leave out untouched.
    out = std::move(reply);
    return DecodeStatus::Ok;
}

// ---- comparing ----

std::string Describe(const DrawCommand& command) {
    // Turns a command into text that serves both for comparing and for the failure message. A
    // PenBegin with id s, pen size 3, colour 255 and point 1,2 becomes the size of its type, a
    // colon and "s 3 255 1,2".
    return std::visit(
        [](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            std::string text;
            auto points = [&](const std::vector<Point>& ps) {
                for (const Point& p : ps) text += " " + std::to_string(p.x) + "," + std::to_string(p.y);
            };
            auto path = [&](const Path& p) {
                text += " [" + p.id + " " + std::to_string(p.penSize) + " " + std::to_string(p.color);
                points(p.points);
                text += "]";
            };
            // The branches must be constexpr, as each alternative has different members: the clear
            // command is read through pageId and the others through shapeId, and an ordinary if
            // would not compile.
            if constexpr (std::is_same_v<T, PageClear>) {
                text = "clear " + c.pageId;
            } else {
                text = c.shapeId;
                if constexpr (std::is_same_v<T, PenBegin>) {
                    text += " " + std::to_string(c.penSize) + " " + std::to_string(c.color);
                    points({c.at});
                } else if constexpr (std::is_same_v<T, EraseBegin>) {
                    text += " " + std::to_string(c.width) + "x" + std::to_string(c.height);
                    points({c.at});
                } else if constexpr (std::is_same_v<T, PenMove> || std::is_same_v<T, EraseMove>) {
                    points(c.points);
                } else if constexpr (std::is_same_v<T, EraseEnd>) {
                    for (const Path& p : c.added) path(p);
                    for (const std::string& id : c.deletedIds) text += " -" + id;
                }
            }
            // The type's size goes in front so that alternatives of different size do not compare
            // equal merely because their values read the same.
            return std::to_string(sizeof(T)) + ":" + text;
        },
        command);
}

// Both decoders over the same bytes as an envelope, as every handled payload and as a history
// reply; the first difference is reported.
::testing::AssertionResult SameAsReference(const std::string& bytes) {
    Envelope mine, theirs;
    const DecodeStatus a = DecodeEnvelope(bytes, mine), b = RefEnvelope(bytes, theirs);
    if (a != b) {
        return ::testing::AssertionFailure() << "envelope: " << ToString(a) << " vs " << ToString(b);
    }
    // Values are compared only for accepted bytes; for a refused envelope equal statuses are
    // enough.
    if (a == DecodeStatus::Ok && (mine.seq != theirs.seq || mine.type != theirs.type ||
                                  mine.subType != theirs.subType || mine.data != theirs.data)) {
        return ::testing::AssertionFailure() << "envelope values differ";
    }
    static const std::pair<CommandType, int32_t> pairs[] = {
        {CommandType::Pen, SubCommand::kStart},           {CommandType::Pen, SubCommand::kProcessing},
        {CommandType::Pen, SubCommand::kEnd},             {CommandType::GestureEraser, SubCommand::kStart},
        {CommandType::GestureEraser, SubCommand::kProcessing}, {CommandType::GestureEraser, SubCommand::kEnd},
        {CommandType::Page, SubCommand::kClearPage},
    };
    for (const auto& [type, sub] : pairs) {
        const Envelope envelope{0, type, sub, bytes};
        // Both outputs start from the same marker and are compared even after a refusal.
        // RefCommand leaves its marker alone then, so a decoder that refuses but has already
        // written to its output shows up as a difference.
        DrawCommand x = PenEnd{"-"}, y = PenEnd{"-"};
        const DecodeStatus c = DecodeCommand(envelope, x), d = RefCommand(envelope, y);
        if (c != d || Describe(x) != Describe(y)) {
            return ::testing::AssertionFailure() << ToString(KindOf(envelope)) << ": " << ToString(c) << " "
                                                 << Describe(x) << " vs " << ToString(d) << " " << Describe(y);
        }
    }
    SyncReply r1, r2;
    const DecodeStatus e = DecodeSyncReply(bytes, r1), f = RefSyncReply(bytes, r2);
    // The fields are compared on refusal too, when both replies should still be as constructed.
    // The zoom scale is passed on as a raw float and may be NaN, which is unequal even to itself,
    // hence the separate test that accepts NaN on both sides.
    if (e != f || r1.counter != r2.counter || r1.hasPage != r2.hasPage || r1.page.pageId != r2.page.pageId ||
        !(r1.page.zoomScale == r2.page.zoomScale || (std::isnan(r1.page.zoomScale) && std::isnan(r2.page.zoomScale))) ||
        !(r1.page.paths == r2.page.paths)) {
        return ::testing::AssertionFailure() << "sync reply: " << ToString(e) << " vs " << ToString(f);
    }
    return ::testing::AssertionSuccess();
}

// `levels` unknown groups of field 9 nested in one another.
std::string Groups(int levels) {
    // A key byte is the field number times 8 plus the wire type: 9 * 8 + 3 = 0x4b opens a group
    // and 9 * 8 + 4 = 0x4c closes it. Groups(2) is thus 4b 4b 4c 4c, properly balanced.
    return std::string(static_cast<std::size_t>(levels), '\x4b') + std::string(static_cast<std::size_t>(levels), '\x4c');
}

}  // namespace

TEST(WhiteboardDecoderReference, HandMadeEncodingsDecodeAsTheGeneratedClassesDo) {
    const std::string clear = Bytes("08 05 10 06 18 67 22 05 0a 03 61 62 63");
    // These are 15 bytes, and the rows that embed them carry the length by hand: 0f for the point
    // alone, 10 when a leading 4b is counted in. A change of size here must be carried over to
    // those rows.
    const std::string point = Bytes("0d 00 00 80 3f 15 00 00 00 40 1d 00 00 80 3f");
    // No expected status is listed, as the generated classes supply it. Most rows append one
    // oddity to the same base message, so the outcome depends on the appended bytes.
    const std::string inputs[] = {
        "",
        clear,
        clear + Groups(98),                   // nesting within the limit
        clear + Groups(100),                  // at the limit
        clear + Groups(101),                  // one beyond
        Bytes("0a 01 70 12 01 73 1a 0f") + point + Groups(99),  // groups below a point
        Bytes("0a 01 70 12 01 73 1a 10 4b") + point + Bytes("4c"),
        clear + Bytes("4b 08 01 54"),         // a group closed by another number
        clear + Bytes("4b 08 01"),            // a group never closed
        clear + Bytes("4c"),                  // an end-group alone
        clear + Bytes("0e 00"),               // wire type 6
        clear + Bytes("0f 00"),               // wire type 7
        clear + Bytes("02 00"),               // field number 0
        clear + Bytes("80 80 80 80 00 01"),   // a five-byte key of field 0
        clear + Bytes("c8 80 80 80 00 01"),   // field 9 in a five-byte key
        clear + Bytes("c8 80 80 80 80 00 01"),  // a six-byte key
        clear + Bytes("c8 80 80 80 10 01"),   // key bits past 32
        clear + Bytes("4a 80 80 80 80 00"),   // a five-byte zero length
        clear + Bytes("4a 80 80 80 80 80 00"),  // a six-byte length
        clear + Bytes("4a 80 80 80 80 08"),   // a length of 2^31
        clear + Bytes("48 ff ff ff ff ff ff ff ff ff 01"),  // a ten-byte varint
        clear + Bytes("48 ff ff ff ff ff ff ff ff ff 7f"),  // bits past 64
        clear + Bytes("48 ff ff ff ff ff ff ff ff ff 80 01"),  // eleven bytes
        clear + Bytes("49 01 02 03 04 05 06 07 08"),
        clear + Bytes("4d 01 02 03"),         // a fixed32 cut short
        Bytes("08 05 10 81 80 80 80 10 18 67 22 00"),  // commandType 1 beyond 32 bits
        Bytes("08 05 10 07 10 08 18 67 22 00"),        // a valid type, then an invalid one
        Bytes("08 05 10 06 18 67 22 00 28 02"),         // version
        Bytes("0a 01 70 12 01 73 1a 0a 0d 00 00 80 3f 0d 00 00 00 40 15 00 00 00 00 1d 00 00 80 3f"),
        Bytes("0a 01 70 12 01 73 1a 05 0d 00 00 00 4f 15 00 00 00 00 1d 00 00 80 3f"),  // x = 2^31
    };
    // EXPECT lets the remaining inputs run after a difference, so one run shows every row that
    // disagrees.
    for (const std::string& input : inputs) {
        EXPECT_TRUE(SameAsReference(input)) << Hex(input);
    }
}

TEST(WhiteboardDecoderReference, MutatedAndRandomInputDecodeAsTheGeneratedClassesDo) {
    const std::vector<std::string> seeds = Seeds();
    // The fixed seed makes the sequence of inputs the same on each run with the same library; the
    // deadline only decides how far along it a run gets.
    std::mt19937 rng(977);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int iterations = 0;
    for (; iterations < 40000 && std::chrono::steady_clock::now() < deadline; ++iterations) {
        std::string input;
        // Every fifth input is plain noise of 0 to 48 bytes. The rest start from a seed message,
        // so that they get past the first few bytes more often.
        if (iterations % 5 == 0) {
            input.resize(std::uniform_int_distribution<std::size_t>(0, 48)(rng));
            for (char& c : input) c = static_cast<char>(rng());
        } else {
            input = seeds[static_cast<std::size_t>(iterations) % seeds.size()];
            // One to three mutations are stacked on the seed: iteration 7 gets 1 + 7 % 3 = 2
            // rounds, each working on the result of the one before.
            for (int rounds = 1 + iterations % 3; rounds > 0; --rounds) input = Mutate(input, rng);
        }
        // ASSERT ends the run at the first difference, and the hex dump is enough to add that
        // input to the hand-made list.
        ASSERT_TRUE(SameAsReference(input)) << Hex(input);
    }
    // Without this, a machine so slow that the deadline cuts the loop short would pass after
    // comparing hardly anything.
    EXPECT_GT(iterations, 1000);
}
