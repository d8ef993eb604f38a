#pragma once

// Building and reading the whiteboard protocol's messages without the generated protobuf classes.
// This header names no protobuf type, so it may share a source file with X11 headers (which
// define `None`, a value of the protocol's enums); the generated header stays inside the .cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Veltrano::Whiteboard {

// Numbers of the envelope's command family (commandType).
enum class CommandType : int32_t {
    Pen = 1,
    PointEraser = 2,
    GestureEraser = 3,
    Select = 4,
    Transform = 5,
    Page = 6,
    Compound = 7,
};

// Numbers of the envelope's subCommandType: a gesture's step, or a page operation.
namespace SubCommand {
constexpr int32_t kStart = 10;
constexpr int32_t kProcessing = 11;
constexpr int32_t kEnd = 12;
constexpr int32_t kAddPage = 100;
constexpr int32_t kDelPage = 101;
constexpr int32_t kSeekPage = 102;
constexpr int32_t kClearPage = 103;
}  // namespace SubCommand

// Limits of received messages, far above what any real page reaches (a busy page holds a few
// thousand strokes of a few hundred points: a few MB). Input larger than kMaxMessageBytes is refused before it is read; a list holding more elements
// than its limit is refused as malformed while it is read, so no input costs more than a few
// tens of milliseconds to refuse.
constexpr std::size_t kMaxMessageBytes = 16u * 1024u * 1024u;
// Points in one list (a stroke, a gesture's step, a shape's path).
constexpr std::size_t kMaxPointsPerStroke = 100000;
// Elements of any other list of one message: shapes of a page or an erasure, ids to remove,
// pages and held commands of a history reply.
constexpr std::size_t kMaxShapesPerCommand = 100000;

// A position in whole drawing-surface units.
struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// A drawn stroke as a shape of the board. color: red in the lowest byte, green, blue, then a top
// byte that travels unchanged.
struct Path {
    std::string id;
    int32_t penSize = 0;
    uint32_t color = 0;
    std::vector<Point> points;
    bool operator==(const Path& o) const {
        return id == o.id && penSize == o.penSize && color == o.color && points == o.points;
    }
};

// ---- Sending -------------------------------------------------------------------------------

// An encoded payload with the pair that names it; EncodeEnvelope stamps it for the stream.
struct Command {
    CommandType type = CommandType::Pen;
    int32_t subType = 0;
    std::string data;
};

Command EncodePenBegin(const std::string& pageId, const std::string& shapeId, int32_t penSize, Point at,
                       uint32_t color);
Command EncodePenMove(const std::string& pageId, const std::string& shapeId,
                      const std::vector<Point>& points);
Command EncodePenEnd(const std::string& pageId, const std::string& shapeId, Point at);
Command EncodeEraseBegin(const std::string& pageId, const std::string& shapeId, Point at, int32_t width,
                         int32_t height);
Command EncodeEraseMove(const std::string& pageId, const std::string& shapeId,
                        const std::vector<Point>& points);
Command EncodeEraseEnd(const std::string& pageId, const std::string& shapeId, const std::vector<Path>& added,
                       const std::vector<std::string>& removedIds, Point at);
Command EncodePageClear(const std::string& pageId);

// The envelope bytes of a command with sequence number seq (version left unset).
std::string EncodeEnvelope(int32_t seq, const Command& command);

// The history reply: one page with its paths as shapes; counter is the sender's sequence counter,
// sent as its 32 bits unsigned.
std::string EncodeSyncReply(int32_t counter, const std::string& pageId, float zoomScale,
                            const std::vector<Path>& paths);

// Colour text: "#" and the colour with red and blue swapped, in lower-case hex without leading zeros.
std::string ColorText(uint32_t color);
// Reads a colour text back (first character skipped, the rest read as strtoul reads base 16).
// False for an empty text, which carries no colour at all; out is then left alone.
bool ColorFromText(std::string_view text, uint32_t& out);

// ---- Receiving -----------------------------------------------------------------------------

enum class DecodeStatus {
    Ok,
    TooLarge,          // more than kMaxMessageBytes
    Malformed,         // bytes that are not a valid encoding of the message
    Incomplete,        // a required field missing (also one holding an unknown enum number)
    UnhandledCommand,  // a pair this client does not act on
    MissingPoint,      // a start command without its point
    EmptyColor,        // a pen start command with an empty colour text
    OutOfRange,        // a number that is not finite or does not fit a whole drawing unit
};
const char* ToString(DecodeStatus status);

struct Envelope {
    int32_t seq = 0;
    CommandType type = CommandType::Pen;
    int32_t subType = 0;
    std::string data;
};

struct PenBegin {
    std::string shapeId;
    int32_t penSize = 0;
    Point at;
    uint32_t color = 0;
};
struct PenMove {
    std::string shapeId;
    std::vector<Point> points;
};
struct PenEnd {
    std::string shapeId;
};
struct EraseBegin {
    std::string shapeId;
    Point at;
    int32_t width = 0;
    int32_t height = 0;
};
struct EraseMove {
    std::string shapeId;
    std::vector<Point> points;
};
struct EraseEnd {
    std::string shapeId;
    std::vector<Path> added;
    std::vector<std::string> deletedIds;
    // Entries of added that came without a path or with an empty colour text (read as paths
    // with colour 0); a receiver that will not draw guesses refuses the command.
    std::size_t shapesWithoutLook = 0;
};
struct PageClear {
    std::string pageId;
};
using DrawCommand = std::variant<PenBegin, PenMove, PenEnd, EraseBegin, EraseMove, EraseEnd, PageClear>;

// What an envelope's pair asks for; Unhandled for every pair this client passes over.
enum class CommandKind { PenBegin, PenMove, PenEnd, EraseBegin, EraseMove, EraseEnd, PageClear, Unhandled };
CommandKind KindOf(const Envelope& envelope);
const char* ToString(CommandKind kind);

// The page of a history reply that its sender shows, with its path shapes in order (shapes of
// other types left out).
struct SyncPage {
    std::string pageId;
    float zoomScale = 1;
    std::vector<Path> paths;
    // Path shapes of the page without a path or with an empty colour text, as for EraseEnd.
    std::size_t shapesWithoutLook = 0;
};
struct SyncReply {
    int32_t counter = 0;   // maxSeq's 32 bits as the signed sequence counter
    bool hasPage = false;  // false when no page carries currentPageId
    SyncPage page;
};

// Strict decoding of outside bytes: on anything but Ok the output is left exactly as it was.
// None of them throws. They accept exactly what protobuf's ParseFromString accepts, within the
// limits above (a list over its limit is Malformed). Floats become whole units by truncation
// toward zero; every float that a 32-bit whole number becomes is accepted, so 2^31 (what
// INT32_MAX turns into) reads as INT32_MAX, and anything beyond or not finite is OutOfRange.
// A shape without a path, or with an empty colour, reads as a path with what it has and colour 0;
// shapesWithoutLook counts them.
DecodeStatus DecodeEnvelope(std::string_view bytes, Envelope& out) noexcept;
DecodeStatus DecodeCommand(const Envelope& envelope, DrawCommand& out) noexcept;
DecodeStatus DecodeSyncReply(std::string_view bytes, SyncReply& out) noexcept;

}  // namespace Veltrano::Whiteboard
