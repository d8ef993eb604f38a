/*
 * Turns drawing gestures into serialised whiteboard commands and reads received ones back.
 * Encoding fills generated protobuf objects, while decoding walks the raw bytes: Input is the
 * cursor, ReadFields loops over the keys, and a callback per message type picks the fields it
 * wants. What is read gathers in small *Read structs whose string views point into the caller's
 * bytes, so those bytes must stay alive until the kept strings have been copied. Commands decode
 * in two steps: DecodeEnvelope yields the type, sub-type and payload, then DecodeCommand uses the
 * first two to choose a reader for the payload. Outputs are written after the required-field and
 * range checks have passed.
 */
#include "service/whiteboard/WhiteboardMessages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include "service/whiteboard/WhiteboardSDK.pb.h"

namespace Veltrano::Whiteboard {

namespace pb = com::qorn::selvane::whiteboard::protocol;

namespace {

// ---- building ----

void SetPoint(pb::WBPoint* out, Point p) {
    // The wire carries floats, which hold whole numbers exactly up to 2^24; beyond that they
    // round, so 16777217 is sent as 16777216.
    out->set_x(static_cast<float>(p.x));
    out->set_y(static_cast<float>(p.y));
    // Pressure has no counterpart in the decoded point, but AddPoint counts a point without it as
    // incomplete, so a constant has to be written.
    out->set_pressure(1.0f);
}

template <class Message>
void AddPoints(Message& msg, const std::vector<Point>& points) {
    for (const Point& p : points) {
        SetPoint(msg.add_points(), p);
    }
}

// Id, type and the highlighted flag are the three fields ShapeRead::Complete demands, so the flag
// is set explicitly even though it is false.
void SetShape(pb::WBShapeInfo* shape, const Path& path) {
    shape->set_shapeid(path.id);
    shape->set_type(pb::Path);
    shape->set_highlighted(false);
    pb::WBShapePath* data = shape->mutable_path();
    data->set_pensize(static_cast<float>(path.penSize));
    data->set_color(ColorText(path.color));
    for (const Point& p : path.points) {
        SetPoint(data->add_points(), p);
    }
}

// Both drawing steps of a gesture that carry nothing but points (pen and eraser moves).
template <class Message>
Command EncodeMove(CommandType type, const std::string& pageId, const std::string& shapeId,
                   const std::vector<Point>& points) {
    // An empty point list still gives a valid message: ReadMove requires the two ids and accepts
    // zero points.
    Message msg;
    msg.set_pageid(pageId);
    msg.set_shapeid(shapeId);
    AddPoints(msg, points);
    return {type, SubCommand::kProcessing, msg.SerializeAsString()};
}

// Exchanges the lowest byte with the third and leaves the other two in place: 0x00112233 becomes
// 0x00332211. Applying it twice restores the input, which is why ColorText and ColorFromText can
// share it.
uint32_t SwapRedBlue(uint32_t c) {
    return ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu) | (c & 0xFF00FF00u);
}

// ---- reading ----
//
// Received messages are read straight from their wire form into the structures of the header,
// with no generated message objects in between. What is accepted is exactly what the generated
// classes' ParseFromString accepts: keys of up to five bytes, varints of up to ten, lengths of up
// to five bytes and within their enclosing message, unknown fields (groups too) skipped, field
// number 0, stray end-groups and wire types 6 and 7 refused, nesting at most 100 deep, an enum
// number outside its enumeration left unset, the last value of a singular field kept, singular
// sub-messages merged, and every required field checked at every level.

constexpr int kMaxNesting = 100;  // protobuf's default recursion limit

// The low three bits of a key, which tell how long the value after it is.
enum : uint32_t { kVarint = 0, kFixed64 = 1, kLength = 2, kStartGroup = 3, kEndGroup = 4, kFixed32 = 5 };

// Key(1, kLength) is 10 and Key(3, kFixed32) is 29. Readers compare the whole key, so a known
// field number arriving with another wire type does not match and is skipped as unknown. Being
// constexpr, it can serve as a case label.
constexpr uint32_t Key(uint32_t field, uint32_t wireType) { return field << 3 | wireType; }

// A bounded view of the bytes of one message; every read stays inside it.
class Input {
public:
    Input() = default;
    // Keeps bare pointers and owns nothing, so the bytes must outlive this object and any view
    // that Bytes hands out.
    Input(const uint8_t* begin, const uint8_t* end) : m_p(begin), m_end(end) {}

    bool AtEnd() const { return m_p == m_end; }
    std::size_t Left() const { return static_cast<std::size_t>(m_end - m_p); }

    // Seven bits per byte, lowest group first, with the high bit meaning that more follow: AC 02
    // gives 44 + (2 << 7) = 300. The value is left alone when the bytes run out or the tenth still
    // asks for more.
    bool Varint(uint64_t& value) {
        uint64_t result = 0;
        for (int i = 0; i < 10 && m_p != m_end; ++i) {
            const uint8_t byte = *m_p++;
            result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
            if (byte < 0x80) {
                value = result;
                return true;
            }
        }
        return false;
    }
    // A key: at most five bytes, its value cut to 32 bits.
    bool Key(uint32_t& key) {
        // Field numbers 1 to 15 give keys below 128, so they fit in one byte and take this short
        // way; field 16 is the first to need two.
        if (m_p != m_end && *m_p < 0x80) {
            key = *m_p++;
            return true;
        }
        uint32_t result = 0;
        for (int i = 0; i < 5 && m_p != m_end; ++i) {
            const uint8_t byte = *m_p++;
            result |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
            if (byte < 0x80) {
                key = result;
                return true;
            }
        }
        return false;
    }
    // A length: at most five bytes, below 2^31, and no more than what is left.
    bool Length(std::size_t& length) {
        uint32_t result = 0;
        for (int i = 0; i < 5 && m_p != m_end; ++i) {
            const uint8_t byte = *m_p++;
            // The fifth byte supplies bits 28 and up, and 8 << 28 is already 2^31. The same test
            // refuses a continuation bit here, since that makes the byte at least 128.
            if (i == 4 && byte >= 8) {
                return false;
            }
            result |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
            if (byte < 0x80) {
                length = result;
                // Left() is taken after the length bytes themselves were consumed. Bytes and
                // Message rely on this comparison and advance without another check.
                return length <= Left();
            }
        }
        return false;
    }
    bool Float(float& value) {
        if (Left() < 4) {
            return false;
        }
        // Copied rather than read through a float pointer, because the field may start at any
        // address, aligned or not.
        std::memcpy(&value, m_p, 4);  // little-endian, as the machine is
        m_p += 4;
        return true;
    }
    bool Bytes(std::string_view& value) {
        std::size_t length = 0;
        if (!Length(length)) {
            return false;
        }
        // A view, not a copy. When a field occurs again the caller's view is simply replaced,
        // which gives the rule that the last value wins.
        value = std::string_view(reinterpret_cast<const char*>(m_p), length);
        m_p += length;
        return true;
    }
    // The bytes of a sub-message one level below `nesting`.
    bool Message(int nesting, Input& inner) {
        std::size_t length = 0;
        // A message at level 99 may still hold one at level 100; a further level fails.
        if (!Length(length) || nesting + 1 > kMaxNesting) {
            return false;
        }
        // The inner view ends where the sub-message ends, so a nested reader cannot run into the
        // fields that follow. The outer cursor moves past the whole sub-message at once, however
        // the inner one is read.
        inner = Input(m_p, m_p + length);
        m_p += length;
        return true;
    }
    bool Skip(std::size_t count) {
        if (Left() < count) {
            return false;
        }
        m_p += count;
        return true;
    }
    // For peeking without consuming. The caller has to compare Left() with the number of bytes it
    // wants to look at.
    const uint8_t* Here() const { return m_p; }

private:
    // Both pointers null makes a default Input an empty one: AtEnd() holds and Left() is 0.
    const uint8_t* m_p = nullptr;
    const uint8_t* m_end = nullptr;
};

// Declared ahead because SkipGroup and SkipField call each other.
bool SkipField(Input& in, uint32_t key, int nesting);

// An unknown group: fields up to the end-group key of the same number.
bool SkipGroup(Input& in, uint32_t startKey, int nesting) {
    // Groups carry no length, so skipping them recurses; this bound keeps a long run of
    // start-group keys from using up the stack.
    if (nesting > kMaxNesting) {
        return false;
    }
    uint32_t key = 0;
    while (in.Key(key)) {
        if ((key & 7) == kEndGroup) {
            // Start and end keys of one field differ by one in the wire type: field 2 opens with
            // 19 and closes with 20. An end key of another field makes the group malformed.
            return key == startKey + 1;
        }
        if (!SkipField(in, key, nesting)) {
            return false;
        }
    }
    // No key could be read, which includes input that ends before the group was closed.
    return false;
}

// A field this reader does not take, in a message at the given nesting level.
bool SkipField(Input& in, uint32_t key, int nesting) {
    // Field number 0 is refused at this one place. It works because the callbacks answer Unknown
    // for such keys, which sends them here.
    if ((key >> 3) == 0) {
        return false;
    }
    switch (key & 7) {
        case kVarint: {
            uint64_t ignored = 0;
            return in.Varint(ignored);
        }
        case kFixed64:
            return in.Skip(8);
        case kLength: {
            std::size_t length = 0;
            return in.Length(length) && in.Skip(length);
        }
        case kStartGroup:
            return SkipGroup(in, key, nesting + 1);
        case kFixed32:
            return in.Skip(4);
        default:  // an end-group outside its group, wire types 6 and 7
            return false;
    }
}

// The contract between ReadFields and its callbacks. Taken means the value has been consumed;
// Unknown means nothing after the key was touched, so that SkipField can still step over it;
// Failed ends the whole read.
enum class Field { Taken, Unknown, Failed };

// Reads a message's fields in order; take(key, in) reads those it knows.
template <class Take>
bool ReadFields(Input in, int nesting, Take&& take) {
    uint32_t key = 0;
    // The loop ends well only on a field boundary. A message cut off inside a key or a value fails
    // in that read instead. The cursor is a copy, so the caller's own position does not move.
    while (!in.AtEnd()) {
        if (!in.Key(key)) {
            return false;
        }
        switch (take(key, in)) {
            case Field::Taken:
                break;
            case Field::Unknown:
                if (!SkipField(in, key, nesting)) {
                    return false;
                }
                break;
            case Field::Failed:
                return false;
        }
    }
    return true;
}

Field Took(bool ok) { return ok ? Field::Taken : Field::Failed; }

// Truncates toward zero. Every float that a 32-bit whole number becomes has a whole unit, so
// 2^31 (INT32_MAX as a float) reads as INT32_MAX; anything beyond, or not finite, has none.
bool ToWhole(float value, int32_t& out) {
    if (!(value >= -2147483648.0f && value <= 2147483648.0f)) {  // NaN fails both
        return false;
    }
    // Casting 2^31 itself to int32_t would be undefined, hence the separate case. The next float
    // below it is 2147483520, which casts normally.
    out = value == 2147483648.0f ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
    return true;
}

// These three tests are passed to ReadEnum and hold the numbers it accepts for each enumeration.
bool ValidCommandType(int32_t n) { return n >= 1 && n <= 7; }
bool ValidShapeType(int32_t n) { return n == 1 || n == 2; }
bool ValidPenType(int32_t n) { return n == 1 || n == 2; }

// An enum field: a number of its enumeration sets it; any other leaves it as it was.
bool ReadEnum(Input& in, bool (*valid)(int32_t), int32_t& value, unsigned& has, unsigned bit) {
    uint64_t raw = 0;
    if (!in.Varint(raw)) {
        return false;
    }
    // Cut to 32 bits before the test, so the number is judged by its low half.
    const auto number = static_cast<int32_t>(raw);
    // A refused number is not an error here, but its presence bit stays clear. A required enum
    // that never gets an accepted number therefore ends as Incomplete, while one accepted earlier
    // keeps its value.
    if (valid(number)) {
        value = number;
        has |= bit;
    }
    return true;
}

// WBPoint and WBSize: floats merged field by field; `has` gathers the fields seen (bit n-1 for
// field n).
template <std::size_t N>
bool ReadFloats(Input in, int nesting, float (&values)[N], unsigned& has) {
    // Fills the caller's array in place, so floats that are absent keep whatever the caller put
    // there and a second occurrence adds to the first. A full point gives has == 7, a full size
    // has == 3.
    return ReadFields(in, nesting, [&](uint32_t key, Input& f) {
        const uint32_t field = key >> 3;
        if ((key & 7) != kFixed32 || field < 1 || field > N) {
            return Field::Unknown;
        }
        has |= 1u << (field - 1);
        return Took(f.Float(values[field - 1]));
    });
}

// One repeated WBPoint field as it is read.
struct PointList {
    std::vector<Point>* out = nullptr;  // where the points go; none to only check them
    std::size_t count = 0;
    // Kept even when no output vector is given, because the start commands need just this one
    // point.
    Point first;
    bool complete = true;    // every point has x, y and pressure
    // The start commands test this flag alone, so a later point without a whole-unit position does
    // not refuse them. Moves and shapes test anyBad.
    bool firstBad = false;   // the first point has no whole-unit position
    bool anyBad = false;     // some point has none
};

// Counts, checks and, if asked, stores one point. It returns false for broken encoding or too many
// points; a bad position is merely flagged, so that a message which is also malformed or
// incomplete gets that status first.
bool AddPoint(Input& in, int nesting, PointList& list) {
    // Counted before anything is read, and also when points are only checked. In a shape the count
    // runs on over repeated path fields.
    if (++list.count > kMaxPointsPerStroke) {
        return false;
    }
    float xyp[3] = {0, 0, 1};
    const uint8_t* b = in.Here();
    // Length 15, then three keys (13, 21 and 29) with four bytes after each: x at offset 2, y at
    // 7, pressure at 12. Left() has to be tested first, as it makes the indexed bytes readable.
    // With all three fields present, the completeness flag needs no update.
    if (in.Left() >= 16 && b[0] == 15 && b[1] == Key(1, kFixed32) && b[6] == Key(2, kFixed32) &&
        b[11] == Key(3, kFixed32)) {
        std::memcpy(&xyp[0], b + 2, 4);  // the form every sender writes
        std::memcpy(&xyp[1], b + 7, 4);
        in.Skip(16);
    } else {
        // The general form, where fields may be missing, repeated, reordered or mixed with unknown
        // ones.
        Input inner;
        unsigned has = 0;
        if (!in.Message(nesting, inner) || !ReadFloats(inner, nesting + 1, xyp, has)) {
            return false;
        }
        list.complete = list.complete && has == 7;
    }
    int32_t x = 0, y = 0;
    // A failed conversion leaves the 0 in place and the point is still stored. Readers that keep
    // points must therefore look at the flags before handing the vector on.
    if (!ToWhole(xyp[0], x) || !ToWhole(xyp[1], y)) {
        list.anyBad = true;
        list.firstBad = list.firstBad || list.count == 1;
    }
    if (list.count == 1) {
        list.first.x = x;
        list.first.y = y;
    }
    if (list.out) {
        Point& point = list.out->emplace_back();
        point.x = x;
        point.y = y;
    }
    return true;
}

// A counted element of any other list.
bool CountElement(std::size_t& count) { return ++count <= kMaxShapesPerCommand; }

// WBShapeInfo read as a path; path and picture merge over their occurrences.
struct ShapeRead {
    std::string_view id;
    // Changes when an accepted number arrives; whether one did is told by bit 2 of has.
    int32_t type = 1;
    unsigned has = 0;  // 1 shapeId, 2 type, 4 highlighted
    float penSize = 0;
    std::string_view color;
    bool hasPath = false;
    PointList points;

    // A path that tells how to draw it: there is one, and it has a colour.
    bool HasLook() const { return hasPath && !color.empty(); }

    // Picture parts gathered over every occurrence: origin and size merge.
    bool hasOrigin = false, hasSize = false;
    unsigned originHas = 0, sizeHas = 0;

    bool Complete() const {
        // Origin and size may be absent, but once present they must be full. Pen size and colour
        // play no part here: a path lacking a colour is complete and is reported through HasLook
        // instead.
        return has == 7 && points.complete && (!hasOrigin || originHas == 7) && (!hasSize || sizeHas == 3);
    }
};

// The picture's numbers are thrown away. It is read because a missing required float inside it
// makes the whole message incomplete.
bool ReadPicture(Input in, int nesting, ShapeRead& shape) {
    return ReadFields(in, nesting, [&](uint32_t key, Input& f) {
        Input inner;
        float ignored[3];
        switch (key) {
            case Key(1, kLength):
                shape.hasOrigin = true;
                return Took(f.Message(nesting, inner) && ReadFloats(inner, nesting + 1, ignored, shape.originHas));
            case Key(2, kLength): {
                float size[2];
                shape.hasSize = true;
                return Took(f.Message(nesting, inner) && ReadFloats(inner, nesting + 1, size, shape.sizeHas));
            }
            default:
                return Field::Unknown;
        }
    });
}

bool ReadShapePath(Input in, int nesting, ShapeRead& shape) {
    if (shape.points.out) {
        // A point in the usual form takes 17 bytes with its key, so 1700 bytes left reserve room
        // for 100. The cap bounds the allocation whatever the length claims; the figure is an
        // estimate and the vector can still grow. The current size is added because the path field
        // may occur more than once.
        shape.points.out->reserve(shape.points.out->size() + std::min(in.Left() / 17, kMaxPointsPerStroke));
    }
    return ReadFields(in, nesting, [&](uint32_t key, Input& f) {
        switch (key) {
            case Key(1, kFixed32):
                return Took(f.Float(shape.penSize));
            case Key(2, kLength):
                return Took(f.Bytes(shape.color));
            case Key(3, kLength):
                return Took(AddPoint(f, nesting, shape.points));
            default:
                return Field::Unknown;
        }
    });
}

bool ReadShape(Input in, int nesting, ShapeRead& shape) {
    return ReadFields(in, nesting, [&](uint32_t key, Input& f) {
        Input inner;
        switch (key) {
            case Key(1, kLength):
                shape.has |= 1;
                return Took(f.Bytes(shape.id));
            case Key(2, kVarint):
                return Took(ReadEnum(f, ValidShapeType, shape.type, shape.has, 2));
            case Key(3, kVarint): {
                uint64_t ignored = 0;
                // The flag's value is not used, but its presence is one of the three bits Complete
                // asks for.
                shape.has |= 4;
                return Took(f.Varint(ignored));
            }
            case Key(4, kLength):
                shape.hasPath = true;
                // A repeated path goes into the same ShapeRead, so its points are appended while
                // pen size and colour are replaced.
                return Took(f.Message(nesting, inner) && ReadShapePath(inner, nesting + 1, shape));
            case Key(5, kLength):
                return Took(f.Message(nesting, inner) && ReadPicture(inner, nesting + 1, shape));
            default:
                return Field::Unknown;
        }
    });
}

// One element of a repeated WBShapeInfo field, read into `out` (when given) as a path whatever
// its type. `bad` tells a width or point without a whole unit.
bool AddShape(Input& in, int nesting, std::size_t& count, bool& complete, Path* out, ShapeRead& shape,
              bool& bad) {
    Input inner;
    if (!in.Message(nesting, inner) || !CountElement(count)) {
        return false;
    }
    // Points are written straight into the output path, which avoids a second copy. The path must
    // stay where it is until ReadShape returns.
    shape.points.out = out ? &out->points : nullptr;
    if (!ReadShape(inner, nesting + 1, shape)) {
        return false;
    }
    // Accumulates over the shapes of one list, so a single incomplete shape marks them all.
    complete = complete && shape.Complete();
    int32_t width = 0;
    bad = !ToWhole(shape.penSize, width) || shape.points.anyBad;
    if (out) {
        out->id.assign(shape.id);
        out->penSize = width;
        // ColorFromText leaves its output alone for an empty text, so this 0 is the colour of a
        // path that came without one. Its result can be ignored here because callers count such
        // shapes through HasLook.
        out->color = 0;
        ColorFromText(shape.color, out->color);
    }
    return true;
}

// The two fields every drawing command starts with, and its points.
struct GestureRead {
    unsigned has = 0;  // 1 pageId, 2 shapeId, then the command's own
    std::string_view pageId, shapeId;
    PointList points;
};

// Fields 1 and 2 (page and gesture ids) and the points under pointsField; other(key, in) reads the
// rest.
template <class Other>
DecodeStatus ReadGesture(std::string_view bytes, uint32_t pointsField, GestureRead& cmd, unsigned required,
                         Other&& other) {
    // Checked before parsing, so an oversized message costs no reading and is told apart from a
    // malformed one.
    if (bytes.size() > kMaxMessageBytes) {
        return DecodeStatus::TooLarge;
    }
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
    const bool read = ReadFields(Input(begin, begin + bytes.size()), 0, [&](uint32_t key, Input& f) {
        if (key == Key(1, kLength)) {
            cmd.has |= 1;
            return Took(f.Bytes(cmd.pageId));
        }
        if (key == Key(2, kLength)) {
            cmd.has |= 2;
            return Took(f.Bytes(cmd.shapeId));
        }
        // A pointsField of 0 says the command has no points; that field is then left to the
        // callback.
        if (pointsField != 0 && key == Key(pointsField, kLength)) {
            return Took(AddPoint(f, 0, cmd.points));
        }
        return other(key, f);
    });
    if (!read) {
        return DecodeStatus::Malformed;
    }
    // `required` is a mask over cmd.has: 3 asks for both ids, 7 and 31 add the command's own bits.
    // Broken encoding was reported above, so it takes precedence over missing fields.
    return (cmd.has & required) == required && cmd.points.complete ? DecodeStatus::Ok : DecodeStatus::Incomplete;
}

auto NoOtherField = [](uint32_t, Input&) { return Field::Unknown; };

// A command read whole: a number without a whole unit refuses it; a good one replaces out.
template <class Result>
DecodeStatus Deliver(DecodeStatus status, bool outOfRange, std::string_view shapeId, Result& cmd,
                     DrawCommand& out) {
    // Range is looked at only for a command that is otherwise good, so Malformed and Incomplete
    // are not hidden by OutOfRange.
    if (status == DecodeStatus::Ok && outOfRange) {
        return DecodeStatus::OutOfRange;
    }
    if (status == DecodeStatus::Ok) {
        cmd.shapeId.assign(shapeId);
        out = std::move(cmd);
    }
    return status;
}

// Processing steps of pen and eraser: the gesture id and every point.
template <class Result>
DecodeStatus ReadMove(std::string_view bytes, DrawCommand& out) {
    Result cmd;
    // One 17-byte point per 17 bytes of message, plus one for the remainder, under the stroke
    // limit. The ids make the true number smaller.
    cmd.points.reserve(std::min(bytes.size() / 17 + 1, kMaxPointsPerStroke));
    GestureRead read;
    read.points.out = &cmd.points;
    // Points are field 3 in both moves, and the mask 3 asks for page and gesture ids. The page id
    // is checked for presence and then dropped.
    const DecodeStatus status = ReadGesture(bytes, 3, read, 3, NoOtherField);
    return Deliver(status, read.points.anyBad, read.shapeId, cmd, out);
}

DecodeStatus ReadPenBegin(std::string_view bytes, DrawCommand& out) {
    GestureRead read;
    float penSize = 0;
    std::string_view color;
    int32_t penType = 1;
    // 31 is 1 + 2 + 4 + 8 + 16: page, gesture, pen size, colour and pen type. No output vector is
    // set, so the points are checked and just the first is kept.
    DecodeStatus status = ReadGesture(bytes, 5, read, 31, [&](uint32_t key, Input& f) {
        switch (key) {
            case Key(3, kFixed32):
                read.has |= 4;
                return Took(f.Float(penSize));
            case Key(4, kLength):
                read.has |= 8;
                return Took(f.Bytes(color));
            case Key(6, kVarint):
                // The pen type has to be present and accepted, but its value is not passed on.
                return Took(ReadEnum(f, ValidPenType, penType, read.has, 16));
            default:
                return Field::Unknown;
        }
    });
    if (status != DecodeStatus::Ok) {
        return status;
    }
    if (read.points.count == 0) {
        return DecodeStatus::MissingPoint;
    }
    PenBegin cmd;
    // Fails for an empty text alone; text without hexadecimal digits reads as 0.
    if (!ColorFromText(color, cmd.color)) {
        return DecodeStatus::EmptyColor;
    }
    if (!ToWhole(penSize, cmd.penSize) || read.points.firstBad) {
        return DecodeStatus::OutOfRange;
    }
    cmd.shapeId.assign(read.shapeId);
    cmd.at = read.points.first;
    out = std::move(cmd);
    return DecodeStatus::Ok;
}

DecodeStatus ReadPenEnd(std::string_view bytes, DrawCommand& out) {
    GestureRead read;
    // The points are checked for encoding and required fields and then dropped, so a position
    // without whole units does not refuse a pen end.
    const DecodeStatus status = ReadGesture(bytes, 3, read, 3, NoOtherField);
    if (status == DecodeStatus::Ok) {
        out = PenEnd{std::string(read.shapeId)};
    }
    return status;
}

DecodeStatus ReadEraseBegin(std::string_view bytes, DrawCommand& out) {
    GestureRead read;
    float size[2] = {0, 0};
    unsigned sizeHas = 0;
    DecodeStatus status = ReadGesture(bytes, 3, read, 7, [&](uint32_t key, Input& f) {
        if (key != Key(4, kLength)) {
            return Field::Unknown;
        }
        Input inner;
        read.has |= 4;
        // sizeHas lives outside the callback, so a width in one size field and a height in a
        // second together count as full: 1 | 2 = 3.
        return Took(f.Message(0, inner) && ReadFloats(inner, 1, size, sizeHas));
    });
    // Bit 4 of read.has says that a size field was there; this asks whether both its floats were.
    if (status == DecodeStatus::Ok && sizeHas != 3) {
        status = DecodeStatus::Incomplete;
    }
    if (status != DecodeStatus::Ok) {
        return status;
    }
    if (read.points.count == 0) {
        return DecodeStatus::MissingPoint;
    }
    EraseBegin cmd;
    if (read.points.firstBad || !ToWhole(size[0], cmd.width) || !ToWhole(size[1], cmd.height)) {
        return DecodeStatus::OutOfRange;
    }
    cmd.shapeId.assign(read.shapeId);
    cmd.at = read.points.first;
    out = std::move(cmd);
    return DecodeStatus::Ok;
}

DecodeStatus ReadEraseEnd(std::string_view bytes, DrawCommand& out) {
    GestureRead read;
    EraseEnd cmd;
    // Added shapes and deleted ids are counted apart, so each list may reach the limit.
    std::size_t shapes = 0, ids = 0;
    bool shapesComplete = true, anyBad = false;
    DecodeStatus status = ReadGesture(bytes, 3, read, 3, [&](uint32_t key, Input& f) {
        switch (key) {
            case Key(4, kLength): {
                ShapeRead shape;
                bool bad = false;
                // The path is appended before it is read. If the read fails, the half-filled
                // element goes no further, because cmd is delivered only with an Ok status.
                const bool ok = AddShape(f, 0, shapes, shapesComplete, &cmd.added.emplace_back(), shape, bad);
                anyBad = anyBad || bad;
                // Added shapes are kept whatever their type, unlike in ReadPage, so a picture
                // without a path counts here too.
                cmd.shapesWithoutLook += shape.HasLook() ? 0 : 1;
                return Took(ok);
            }
            case Key(5, kLength): {
                std::string_view id;
                if (!f.Bytes(id) || !CountElement(ids)) {
                    return Field::Failed;
                }
                // Copied into a string, since the view ends with the message bytes.
                cmd.deletedIds.emplace_back(id);
                return Field::Taken;
            }
            default:
                return Field::Unknown;
        }
    });
    if (status == DecodeStatus::Ok && !shapesComplete) {
        status = DecodeStatus::Incomplete;
    }
    // anyBad covers the added shapes; the positions of the gesture's own points are not
    // considered.
    return Deliver(status, anyBad, read.shapeId, cmd, out);
}

DecodeStatus ReadPageClear(std::string_view bytes, DrawCommand& out) {
    GestureRead read;
    // A clear-page command is its page id alone: field 2 and the points field are nobody's here.
    const DecodeStatus status = ReadGesture(bytes, 0, read, 1, NoOtherField);
    if (status == DecodeStatus::Ok) {
        out = PageClear{std::string(read.pageId)};
    }
    return status;
}

DecodeStatus ReadCommand(const Envelope& envelope, DrawCommand& out) {
    // The readers' views point into the envelope's data, and what they keep is copied before they
    // return.
    const std::string_view bytes = envelope.data;
    switch (KindOf(envelope)) {
        case CommandKind::PenBegin:
            return ReadPenBegin(bytes, out);
        case CommandKind::PenMove:
            return ReadMove<PenMove>(bytes, out);
        case CommandKind::PenEnd:
            return ReadPenEnd(bytes, out);
        case CommandKind::EraseBegin:
            return ReadEraseBegin(bytes, out);
        case CommandKind::EraseMove:
            return ReadMove<EraseMove>(bytes, out);
        case CommandKind::EraseEnd:
            return ReadEraseEnd(bytes, out);
        case CommandKind::PageClear:
            return ReadPageClear(bytes, out);
        case CommandKind::Unhandled:
            break;
    }
    return DecodeStatus::UnhandledCommand;
}

// WBCommand.
struct EnvelopeRead {
    int32_t seq = 0;
    int32_t type = 1;
    int32_t subType = 0;
    std::string_view data;
    unsigned has = 0;  // 1 seq, 2 commandType, 4 subCommandType, 8 commandData
};

// Serves both the outermost envelope at level 0 and the cached commands of a history reply at
// level 1.
bool ReadEnvelopeFields(Input in, int nesting, EnvelopeRead& env) {
    return ReadFields(in, nesting, [&](uint32_t key, Input& f) {
        uint64_t raw = 0;
        switch (key) {
            case Key(1, kVarint):
                env.has |= 1;
                if (!f.Varint(raw)) {
                    return Field::Failed;
                }
                // A negative number arrives as a ten-byte varint; keeping the low 32 bits restores
                // it, so sixty-four one bits give -1.
                env.seq = static_cast<int32_t>(raw);
                return Field::Taken;
            case Key(2, kVarint):
                return Took(ReadEnum(f, ValidCommandType, env.type, env.has, 2));
            case Key(3, kVarint):
                env.has |= 4;
                if (!f.Varint(raw)) {
                    return Field::Failed;
                }
                // Taken as a plain number without an enumeration test. KindOf later turns the
                // combinations it does not know into Unhandled.
                env.subType = static_cast<int32_t>(raw);
                return Field::Taken;
            case Key(4, kLength):
                env.has |= 8;
                return Took(f.Bytes(env.data));
            default:  // version, and anything unknown
                return Field::Unknown;
        }
    });
}

// A page of a history reply while it is read.
struct PageRead {
    std::string_view id;
    float zoomScale = 1;
    unsigned has = 0;  // 1 pageId, 2 zoomScale
    bool complete = true;
    bool bad = false;  // a path shape without whole units
    std::size_t withoutLook = 0;
    std::vector<Path> paths;
};

bool ReadPage(Input in, int nesting, PageRead& page) {
    std::size_t shapes = 0;
    return ReadFields(in, nesting, [&](uint32_t key, Input& f) {
        switch (key) {
            case Key(1, kLength):
                page.has |= 1;
                return Took(f.Bytes(page.id));
            case Key(2, kFixed32):
                page.has |= 2;
                return Took(f.Float(page.zoomScale));
            case Key(3, kLength): {
                ShapeRead shape;
                bool bad = false;
                // Every shape is first read as a path, because its type may come after the path
                // data on the wire and is known only once the shape has been read.
                if (!AddShape(f, nesting, shapes, page.complete, &page.paths.emplace_back(), shape, bad)) {
                    return Field::Failed;
                }
                // A dropped shape still counts for completeness, but its out-of-range numbers and
                // missing look do not.
                if (shape.type != static_cast<int32_t>(pb::Path)) {
                    page.paths.pop_back();  // only paths are restored
                } else {
                    page.bad = page.bad || bad;
                    page.withoutLook += shape.HasLook() ? 0 : 1;
                }
                return Field::Taken;
            }
            default:
                return Field::Unknown;
        }
    });
}

DecodeStatus ReadSyncReply(std::string_view bytes, SyncReply& out) {
    if (bytes.size() > kMaxMessageBytes) {
        return DecodeStatus::TooLarge;
    }
    uint32_t maxSeq = 0;
    std::string_view current;
    unsigned has = 0;  // 1 maxSeq, 2 currentPageId
    bool complete = true;
    std::vector<PageRead> pages;
    std::size_t cached = 0;
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
    const bool read = ReadFields(Input(begin, begin + bytes.size()), 0, [&](uint32_t key, Input& f) {
        Input inner;
        switch (key) {
            case Key(1, kVarint): {
                uint64_t raw = 0;
                has |= 1;
                if (!f.Varint(raw)) {
                    return Field::Failed;
                }
                maxSeq = static_cast<uint32_t>(raw);
                return Field::Taken;
            }
            case Key(2, kLength): {
                // The number of pages is held to the same limit as the shapes.
                if (!f.Message(0, inner) || pages.size() >= kMaxShapesPerCommand) {
                    return Field::Failed;
                }
                PageRead& page = pages.emplace_back();
                if (!ReadPage(inner, 1, page)) {
                    return Field::Failed;
                }
                // 3 means that both the page id and the zoom scale were seen.
                complete = complete && page.complete && page.has == 3;
                return Field::Taken;
            }
            case Key(3, kLength):
                has |= 2;
                return Took(f.Bytes(current));
            case Key(4, kLength): {
                EnvelopeRead env;
                // Cached commands are checked for encoding and required fields and then dropped;
                // nothing of them reaches the reply.
                if (!f.Message(0, inner) || !CountElement(cached) || !ReadEnvelopeFields(inner, 1, env)) {
                    return Field::Failed;
                }
                complete = complete && env.has == 15;
                return Field::Taken;
            }
            default:
                return Field::Unknown;
        }
    });
    if (!read) {
        return DecodeStatus::Malformed;
    }
    if (has != 3 || !complete) {
        return DecodeStatus::Incomplete;
    }
    SyncReply reply;
    // The counter is unsigned on the wire: 4294967295 becomes -1 here, and EncodeSyncReply turns
    // -1 back into the same number.
    reply.counter = static_cast<int32_t>(maxSeq);
    for (PageRead& page : pages) {
        // The first page whose id equals the current one is handed on. Finding none is still Ok,
        // with hasPage not set here.
        if (page.id != current) {
            continue;
        }
        // Tested after the id, so numbers out of range on another page do not refuse the reply.
        if (page.bad) {
            return DecodeStatus::OutOfRange;
        }
        reply.hasPage = true;
        reply.page.pageId.assign(page.id);
        reply.page.zoomScale = page.zoomScale;
        reply.page.paths = std::move(page.paths);
        reply.page.shapesWithoutLook = page.withoutLook;
        break;
    }
    out = std::move(reply);
    return DecodeStatus::Ok;
}

// Decoding must not let anything out, not even an allocation failure on hostile lengths.
template <class Fn>
DecodeStatus Guarded(Fn&& fn) noexcept {
    // std::bad_alloc and std::length_error derive from std::exception, so a failed reserve or
    // string copy becomes Malformed instead of ending the program at the noexcept boundary.
    try {
        return fn();
    } catch (const std::exception&) {
        return DecodeStatus::Malformed;
    }
}

}  // namespace

Command EncodePenBegin(const std::string& pageId, const std::string& shapeId, int32_t penSize, Point at,
                       uint32_t color) {
    pb::WBPenStartCmd msg;
    msg.set_pageid(pageId);
    msg.set_shapeid(shapeId);
    msg.set_pensize(static_cast<float>(penSize));
    msg.set_color(ColorText(color));
    SetPoint(msg.add_points(), at);
    msg.set_pentype(pb::Pencil);
    // Partial serialisation omits protobuf's check for required fields, so this function itself
    // has to set what ReadPenBegin asks for: both ids, pen size, colour and pen type, along with
    // the point whose absence gives MissingPoint.
    return {CommandType::Pen, SubCommand::kStart, msg.SerializePartialAsString()};
}

Command EncodePenMove(const std::string& pageId, const std::string& shapeId,
                      const std::vector<Point>& points) {
    return EncodeMove<pb::WBPenProcessingCmd>(CommandType::Pen, pageId, shapeId, points);
}

Command EncodePenEnd(const std::string& pageId, const std::string& shapeId, Point at) {
    pb::WBPenEndCmd msg;
    msg.set_pageid(pageId);
    msg.set_shapeid(shapeId);
    SetPoint(msg.add_points(), at);
    return {CommandType::Pen, SubCommand::kEnd, msg.SerializeAsString()};
}

Command EncodeEraseBegin(const std::string& pageId, const std::string& shapeId, Point at, int32_t width,
                         int32_t height) {
    pb::WBGestureEraserStartCmd msg;
    msg.set_pageid(pageId);
    msg.set_shapeid(shapeId);
    SetPoint(msg.add_points(), at);
    // The first mutable_size() creates the sub-message and the second returns the same one. Both
    // sides are needed, as ReadEraseBegin treats a size with one of them as incomplete.
    msg.mutable_size()->set_width(static_cast<float>(width));
    msg.mutable_size()->set_height(static_cast<float>(height));
    return {CommandType::GestureEraser, SubCommand::kStart, msg.SerializeAsString()};
}

Command EncodeEraseMove(const std::string& pageId, const std::string& shapeId,
                        const std::vector<Point>& points) {
    return EncodeMove<pb::WBGestureEraserProcessingCmd>(CommandType::GestureEraser, pageId, shapeId, points);
}

Command EncodeEraseEnd(const std::string& pageId, const std::string& shapeId, const std::vector<Path>& added,
                       const std::vector<std::string>& removedIds, Point at) {
    pb::WBGestureEraserEndCmd msg;
    msg.set_pageid(pageId);
    msg.set_shapeid(shapeId);
    SetPoint(msg.add_points(), at);
    // ReadEraseEnd takes at most kMaxShapesPerCommand added shapes and as many deleted ids.
    for (const Path& path : added) {
        SetShape(msg.add_addshapes(), path);
    }
    for (const std::string& id : removedIds) {
        msg.add_delshapeids(id);
    }
    return {CommandType::GestureEraser, SubCommand::kEnd, msg.SerializeAsString()};
}

Command EncodePageClear(const std::string& pageId) {
    pb::WBClearPageCmd msg;
    msg.set_pageid(pageId);
    return {CommandType::Page, SubCommand::kClearPage, msg.SerializeAsString()};
}

std::string EncodeEnvelope(int32_t seq, const Command& command) {
    pb::WBCommand msg;
    msg.set_seq(seq);
    // A plain cast, so the numbers of CommandType must match those of the protobuf enumeration.
    // DecodeEnvelope relies on the same match in the other direction.
    msg.set_commandtype(static_cast<pb::WBCommandType>(command.type));
    msg.set_subcommandtype(command.subType);
    msg.set_commanddata(command.data);
    return msg.SerializeAsString();
}

std::string EncodeSyncReply(int32_t counter, const std::string& pageId, float zoomScale,
                            const std::vector<Path>& paths) {
    pb::WBSyncData msg;
    msg.set_maxseq(static_cast<uint32_t>(counter));
    // The single page sent is also named as the current one, which is how ReadSyncReply picks it
    // out.
    msg.set_currentpageid(pageId);
    pb::WBPageInfo* page = msg.add_pages();
    page->set_pageid(pageId);
    page->set_zoomscale(zoomScale);
    for (const Path& path : paths) {
        SetShape(page->add_shapelist(), path);
    }
    return msg.SerializeAsString();
}

std::string ColorText(uint32_t color) {
    char text[16];
    // Leading zeros are not written: 0x000000FF gives "#ff0000", but 0x00FF0000 gives "#ff". At
    // most a hash, eight digits and the terminator are needed, 10 of the 16 bytes.
    std::snprintf(text, sizeof text, "#%x", static_cast<unsigned>(SwapRedBlue(color)));
    return text;
}

bool ColorFromText(std::string_view text, uint32_t& out) {
    if (text.empty()) {
        return false;
    }
    // The first character is dropped without being looked at. The copy also supplies the
    // terminating NUL that strtoul needs and a string_view does not promise.
    const std::string digits(text.substr(1));  // stops at an embedded NUL, as the text's reader would
    // Parsing stops at the first character that is not a hexadecimal digit, so "#12zz" reads as
    // 0x12, and "#" alone reads as 0 and still returns true.
    out = SwapRedBlue(static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16)));
    return true;
}

const char* ToString(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Ok:
            return "ok";
        case DecodeStatus::TooLarge:
            return "message too large";
        case DecodeStatus::Malformed:
            return "malformed encoding";
        case DecodeStatus::Incomplete:
            return "required field missing";
        case DecodeStatus::UnhandledCommand:
            return "command not handled";
        case DecodeStatus::MissingPoint:
            return "start command without a point";
        case DecodeStatus::EmptyColor:
            return "empty colour";
        case DecodeStatus::OutOfRange:
            return "number out of range";
    }
    // Reached by a value outside the enumeration.
    return "unknown";
}

CommandKind KindOf(const Envelope& envelope) {
    const bool pen = envelope.type == CommandType::Pen;
    const bool eraser = envelope.type == CommandType::GestureEraser;
    // Pen and eraser share their sub-type numbers, so one switch serves both and the type decides
    // which of the two kinds is returned.
    if (pen || eraser) {
        switch (envelope.subType) {
            case SubCommand::kStart:
                return pen ? CommandKind::PenBegin : CommandKind::EraseBegin;
            case SubCommand::kProcessing:
                return pen ? CommandKind::PenMove : CommandKind::EraseMove;
            case SubCommand::kEnd:
                return pen ? CommandKind::PenEnd : CommandKind::EraseEnd;
            default:
                break;
        }
    }
    // A sub-type means something only together with its type. A pen or eraser with an unknown
    // sub-type also arrives here, fails this test and ends as Unhandled.
    if (envelope.type == CommandType::Page && envelope.subType == SubCommand::kClearPage) {
        return CommandKind::PageClear;
    }
    return CommandKind::Unhandled;
}

const char* ToString(CommandKind kind) {
    switch (kind) {
        case CommandKind::PenBegin:
            return "pen start";
        case CommandKind::PenMove:
            return "pen processing";
        case CommandKind::PenEnd:
            return "pen end";
        case CommandKind::EraseBegin:
            return "erase begin";
        case CommandKind::EraseMove:
            return "erase processing";
        case CommandKind::EraseEnd:
            return "erase end";
        case CommandKind::PageClear:
            return "page clear";
        case CommandKind::Unhandled:
            return "unhandled";
    }
    return "unknown";
}

DecodeStatus DecodeEnvelope(std::string_view bytes, Envelope& out) noexcept {
    return Guarded([&] {
        if (bytes.size() > kMaxMessageBytes) {
            return DecodeStatus::TooLarge;
        }
        EnvelopeRead env;
        const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
        if (!ReadEnvelopeFields(Input(begin, begin + bytes.size()), 0, env)) {
            return DecodeStatus::Malformed;
        }
        // 15 stands for all four fields: sequence number, type, sub-type and data. The version is
        // not asked for.
        if (env.has != 15) {
            return DecodeStatus::Incomplete;
        }
        out.seq = env.seq;
        // The cast gets a number from 1 to 7, since ReadEnum sets the type's bit for no other.
        out.type = static_cast<CommandType>(env.type);
        out.subType = env.subType;
        // The payload is copied, so the envelope may outlive the received bytes.
        out.data.assign(env.data);
        return DecodeStatus::Ok;
    });
}

// The page id is checked for presence in all handled commands but handed on only by a page clear;
// pen and eraser results carry the gesture id alone.
DecodeStatus DecodeCommand(const Envelope& envelope, DrawCommand& out) noexcept {
    return Guarded([&] { return ReadCommand(envelope, out); });
}

// A reply is built completely before it replaces the output, so any status other than Ok leaves
// the caller's earlier value as it was.
DecodeStatus DecodeSyncReply(std::string_view bytes, SyncReply& out) noexcept {
    return Guarded([&] { return ReadSyncReply(bytes, out); });
}

}  // namespace Veltrano::Whiteboard
