#include "service/whiteboard/WhiteboardMessages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "service/whiteboard/WhiteboardSDK.pb.h"

namespace Veltrano::Whiteboard {

namespace pb = com::qorn::selvane::whiteboard::protocol;

namespace {

// ---- building ----

void SetPoint(pb::WBPoint* out, Point p) {
    out->set_x(static_cast<float>(p.x));
    out->set_y(static_cast<float>(p.y));
    out->set_pressure(1.0f);
}

template <class Message>
void AddPoints(Message& msg, const std::vector<Point>& points) {
    for (const Point& p : points) {
        SetPoint(msg.add_points(), p);
    }
}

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
    Message msg;
    msg.set_pageid(pageId);
    msg.set_shapeid(shapeId);
    AddPoints(msg, points);
    return {type, SubCommand::kProcessing, msg.SerializeAsString()};
}

uint32_t SwapRedBlue(uint32_t c) {
    return ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu) | (c & 0xFF00FF00u);
}

// ---- reading ----

// Parses outside bytes as strictly as ParseFromString, without its log line for an incomplete message.
template <class Message>
DecodeStatus Parse(std::string_view bytes, Message& msg) {
    if (bytes.size() > kMaxMessageBytes) {
        return DecodeStatus::TooLarge;
    }
    static const char kNothing = 0;
    const char* data = bytes.empty() ? &kNothing : bytes.data();
    if (!msg.ParsePartialFromArray(data, static_cast<int>(bytes.size()))) {
        return DecodeStatus::Malformed;
    }
    return msg.IsInitialized() ? DecodeStatus::Ok : DecodeStatus::Incomplete;
}

// Truncates toward zero; a value that is not finite or does not fit 32 bits has no whole unit.
bool ToWhole(float value, int32_t& out) {
    if (!std::isfinite(value)) {
        return false;
    }
    const double whole = std::trunc(static_cast<double>(value));
    if (whole < -2147483648.0 || whole > 2147483647.0) {
        return false;
    }
    out = static_cast<int32_t>(whole);
    return true;
}

bool ReadPoint(const pb::WBPoint& in, Point& out) {
    return ToWhole(in.x(), out.x) && ToWhole(in.y(), out.y);
}

template <class Repeated>
bool ReadPoints(const Repeated& in, std::vector<Point>& out) {
    out.reserve(static_cast<std::size_t>(in.size()));
    for (const pb::WBPoint& p : in) {
        Point point;
        if (!ReadPoint(p, point)) {
            return false;
        }
        out.push_back(point);
    }
    return true;
}

// A shape read as a path whatever its type; an absent path reads as an empty one.
bool ReadShape(const pb::WBShapeInfo& shape, Path& out) {
    const pb::WBShapePath& data = shape.path();
    out.id = shape.shapeid();
    if (!ToWhole(data.pensize(), out.penSize)) {
        return false;
    }
    out.color = 0;
    ColorFromText(data.color(), out.color);
    return ReadPoints(data.points(), out.points);
}

// Parses a payload strictly, then lets read() take what the receiver needs; out changes only when
// both succeed.
template <class Message, class Result, class Reader>
DecodeStatus ReadPayload(const std::string& bytes, DrawCommand& out, Reader read) {
    Message msg;
    DecodeStatus status = Parse(bytes, msg);
    if (status != DecodeStatus::Ok) {
        return status;
    }
    Result cmd;
    status = read(msg, cmd);
    if (status == DecodeStatus::Ok) {
        out = std::move(cmd);
    }
    return status;
}

// Processing steps of pen and eraser: the gesture id and every point.
template <class Message, class Result>
DecodeStatus ReadMove(const std::string& bytes, DrawCommand& out) {
    return ReadPayload<Message, Result>(bytes, out, [](const Message& msg, Result& cmd) {
        cmd.shapeId = msg.shapeid();
        return ReadPoints(msg.points(), cmd.points) ? DecodeStatus::Ok : DecodeStatus::OutOfRange;
    });
}

DecodeStatus ReadCommand(const Envelope& envelope, DrawCommand& out) {
    const std::string& bytes = envelope.data;
    switch (KindOf(envelope)) {
        case CommandKind::PenBegin:
            return ReadPayload<pb::WBPenStartCmd, PenBegin>(bytes, out, [](const auto& msg, PenBegin& cmd) {
                if (msg.points_size() == 0) {
                    return DecodeStatus::MissingPoint;
                }
                if (!ColorFromText(msg.color(), cmd.color)) {
                    return DecodeStatus::EmptyColor;
                }
                cmd.shapeId = msg.shapeid();
                return ToWhole(msg.pensize(), cmd.penSize) && ReadPoint(msg.points(0), cmd.at)
                           ? DecodeStatus::Ok
                           : DecodeStatus::OutOfRange;
            });
        case CommandKind::PenMove:
            return ReadMove<pb::WBPenProcessingCmd, PenMove>(bytes, out);
        case CommandKind::PenEnd:
            return ReadPayload<pb::WBPenEndCmd, PenEnd>(bytes, out, [](const auto& msg, PenEnd& cmd) {
                cmd.shapeId = msg.shapeid();
                return DecodeStatus::Ok;
            });
        case CommandKind::EraseBegin:
            return ReadPayload<pb::WBGestureEraserStartCmd, EraseBegin>(
                bytes, out, [](const auto& msg, EraseBegin& cmd) {
                    if (msg.points_size() == 0) {
                        return DecodeStatus::MissingPoint;
                    }
                    cmd.shapeId = msg.shapeid();
                    return ReadPoint(msg.points(0), cmd.at) && ToWhole(msg.size().width(), cmd.width) &&
                                   ToWhole(msg.size().height(), cmd.height)
                               ? DecodeStatus::Ok
                               : DecodeStatus::OutOfRange;
                });
        case CommandKind::EraseMove:
            return ReadMove<pb::WBGestureEraserProcessingCmd, EraseMove>(bytes, out);
        case CommandKind::EraseEnd:
            return ReadPayload<pb::WBGestureEraserEndCmd, EraseEnd>(
                bytes, out, [](const auto& msg, EraseEnd& cmd) {
                    cmd.shapeId = msg.shapeid();
                    cmd.added.resize(static_cast<std::size_t>(msg.addshapes_size()));
                    for (int i = 0; i < msg.addshapes_size(); ++i) {
                        if (!ReadShape(msg.addshapes(i), cmd.added[static_cast<std::size_t>(i)])) {
                            return DecodeStatus::OutOfRange;
                        }
                    }
                    cmd.deletedIds.assign(msg.delshapeids().begin(), msg.delshapeids().end());
                    return DecodeStatus::Ok;
                });
        case CommandKind::PageClear:
            return ReadPayload<pb::WBClearPageCmd, PageClear>(bytes, out,
                                                              [](const auto& msg, PageClear& cmd) {
                                                                  cmd.pageId = msg.pageid();
                                                                  return DecodeStatus::Ok;
                                                              });
        case CommandKind::Unhandled:
            break;
    }
    return DecodeStatus::UnhandledCommand;
}

DecodeStatus ReadSyncReply(std::string_view bytes, SyncReply& out) {
    pb::WBSyncData msg;
    DecodeStatus status = Parse(bytes, msg);
    if (status != DecodeStatus::Ok) {
        return status;
    }
    SyncReply reply;
    reply.counter = static_cast<int32_t>(msg.maxseq());
    for (const pb::WBPageInfo& page : msg.pages()) {
        if (page.pageid() != msg.currentpageid()) {
            continue;
        }
        reply.hasPage = true;
        reply.page.pageId = page.pageid();
        reply.page.zoomScale = page.zoomscale();
        for (const pb::WBShapeInfo& shape : page.shapelist()) {
            if (shape.type() != pb::Path) {
                continue;
            }
            Path path;
            if (!ReadShape(shape, path)) {
                return DecodeStatus::OutOfRange;
            }
            reply.page.paths.push_back(std::move(path));
        }
        break;
    }
    out = std::move(reply);
    return DecodeStatus::Ok;
}

// Decoding must not let anything out, not even an allocation failure on hostile lengths.
template <class Fn>
DecodeStatus Guarded(Fn&& fn) noexcept {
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
    msg.set_commandtype(static_cast<pb::WBCommandType>(command.type));
    msg.set_subcommandtype(command.subType);
    msg.set_commanddata(command.data);
    return msg.SerializeAsString();
}

std::string EncodeSyncReply(int32_t counter, const std::string& pageId, float zoomScale,
                            const std::vector<Path>& paths) {
    pb::WBSyncData msg;
    msg.set_maxseq(static_cast<uint32_t>(counter));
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
    std::snprintf(text, sizeof text, "#%x", static_cast<unsigned>(SwapRedBlue(color)));
    return text;
}

bool ColorFromText(std::string_view text, uint32_t& out) {
    if (text.empty()) {
        return false;
    }
    const std::string digits(text.substr(1));  // stops at an embedded NUL, as the text's reader would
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
    return "unknown";
}

CommandKind KindOf(const Envelope& envelope) {
    const bool pen = envelope.type == CommandType::Pen;
    const bool eraser = envelope.type == CommandType::GestureEraser;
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
        pb::WBCommand msg;
        DecodeStatus status = Parse(bytes, msg);
        if (status == DecodeStatus::Ok) {
            out = Envelope{msg.seq(), static_cast<CommandType>(msg.commandtype()), msg.subcommandtype(),
                           msg.commanddata()};
        }
        return status;
    });
}

DecodeStatus DecodeCommand(const Envelope& envelope, DrawCommand& out) noexcept {
    return Guarded([&] { return ReadCommand(envelope, out); });
}

DecodeStatus DecodeSyncReply(std::string_view bytes, SyncReply& out) noexcept {
    return Guarded([&] { return ReadSyncReply(bytes, out); });
}

}  // namespace Veltrano::Whiteboard
