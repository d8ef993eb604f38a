/*
 * Reads remote commands out of pushed messages and writes the messages sent back. On the way in,
 * ReadPushedMessage gets the three outer objects through getMQMessageObject, checks their members
 * with Required and ReadText, and turns a thrown Defect or Unreadable into a PushedMessage value
 * with an error text. On the way out, WriteAnswerMessage puts the answer into the body as JSON
 * text and adds the addressing from generateProperties.
 */
#include "control/MeetingControlData.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include <Poco/Dynamic/Var.h>
#include <Poco/Timestamp.h>
#include <Poco/UUIDGenerator.h>
#include <wx/log.h>

#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

using Poco::Dynamic::Var;
using Poco::JSON::Object;

// A member that a pushed message must have is missing or unusable.
struct Defect : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text of a member that should hold JSON text is not JSON.
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A member that holds a JSON value or a string of JSON text: the value, or the text's value
// read into `document`. Throws Unreadable for text that is not JSON.
SIOJsonValue JsonValue(const SIOJsonValue& member, SIOJsonDocument& document) {
    // A member that is not a string passes through unchanged and leaves document untouched.
    if (!member.isString()) {
        return member;
    }
    std::string error;
    if (!document.read(member.asString(), &error)) {
        throw Unreadable(error);
    }
    return document.root();
}

// A member read as text: strings as they stand, numbers and booleans converted.
std::string ReadText(const SIOJsonValue& object, const std::string& key) {
    // The number 42 gives "42" and true gives "true"; a missing member, an object or an array ends
    // in a Defect.
    const SIOJsonValue value = object[key];
    switch (value.type()) {
        case SIOJsonType::String:
            return std::string(value.asString());
        case SIOJsonType::Int:
            return std::to_string(value.asInt64());
        case SIOJsonType::UInt:
            return std::to_string(value.asUInt64());
        case SIOJsonType::Double:
            return Var(value.asDouble()).convert<std::string>();  // as Poco writes numbers
        case SIOJsonType::Bool:
            return value.asBool() ? "true" : "false";
        default:
            break;
    }
    throw Defect(value ? "\"" + key + "\" is not text" : "no \"" + key + "\"");
}

// Returns its argument so that checks can be nested: an outer object is verified before a member
// of it is looked up. The name serves only the error text.
SIOJsonValue Required(const SIOJsonValue& object, const std::string& what) {
    if (!object.isObject()) {
        throw Defect("no \"" + what + "\" object");
    }
    return object;
}

// A UUID in text form has 36 characters, four of them dashes, which leaves 32.
std::string NewMessageId() {
    std::string id = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id;
}

std::string Indented(const Object& object) {
    std::ostringstream out;
    object.stringify(out, 2);
    return out.str();
}

}  // namespace

SIOJsonValue getMQMessageObject(const SIOEventArgs& args, const std::string& name, SIOJsonDocument& text) {
    const SIOJsonValue member = args[0][name];
    if (member.isNull()) {
        return SIOJsonValue();
    }
    try {
        const SIOJsonValue value = JsonValue(member, text);
        // Text such as "[1]" is valid JSON but no object, so it counts as absent too.
        return value.isObject() ? value : SIOJsonValue();
    } catch (const Unreadable&) {
        // Unreadable text is treated like a missing member here, so ReadPushedMessage reports
        // Malformed for it; only unreadable payload text gives InvalidPayload.
        return SIOJsonValue();
    }
}

// Members are checked in a fixed order: fields, properties, body, payload, action. The first
// defect found is the one reported.
PushedMessage ReadPushedMessage(const SIOEventArgs& args, MeetingControlData& record, std::string& error) {
    // The members given as JSON text are read into these.
    SIOJsonDocument bodyText, fieldsText, propertiesText, payloadText;
    try {
        const SIOJsonValue body = getMQMessageObject(args, "body", bodyText);
        const SIOJsonValue fields = getMQMessageObject(args, "fields", fieldsText);
        const SIOJsonValue properties = getMQMessageObject(args, "properties", propertiesText);

        const std::string routingKey = ReadText(Required(fields, "fields"), "routing-key");
        const SIOJsonValue headers = Required(Required(properties, "properties")["headers"], "headers");
        // Filled step by step in a local record, so the caller's record stays as it was unless the
        // whole message is accepted.
        MeetingControlData read;
        read.from = ReadText(headers, "from");

        const SIOJsonValue data = Required(body, "body")["data"];
        // Tested separately so that the error names the missing "data" and not the payload.
        if (data.isNull()) {
            throw Defect("no \"data\" in the body");
        }
        SIOJsonValue payload;
        // The outer handler takes only Defect, so Unreadable has to be caught here.
        try {
            payload = JsonValue(data, payloadText);
        } catch (const Unreadable& e) {
            error = e.what();
            return PushedMessage::InvalidPayload;
        }
        // Payload text such as "5" parses but is no object, which makes the message Malformed, not
        // InvalidPayload.
        Required(payload, "payload");

        read.action = ReadText(payload, "action");
        // Other actions, unknown ones included, pass as commands with meetingNo and source empty.
        // Joining by code leaves source empty as well.
        if (read.action == MeetingControl::ACTION_JOIN) {
            const SIOJsonValue joinData = Required(payload["data"], "data");
            read.source = ReadText(joinData, "source");
            read.meetingNo = ReadText(joinData, "alias");
        } else if (read.action == MeetingControl::ACTION_JOIN_BY_CODE) {
            read.meetingNo = ReadText(Required(payload["data"], "data"), "meeting_code");
        }

        // Because this comes last, an incomplete message with a different routing key is reported
        // as Malformed, not OtherRoutingKey.
        if (routingKey != MeetingControl::PUSH_TOPIC) {
            error = "routing key \"" + routingKey + "\"";
            return PushedMessage::OtherRoutingKey;
        }
        record = read;
        return PushedMessage::Command;
    } catch (const Defect& e) {
        error = e.what();
    }
    return PushedMessage::Malformed;
}

Object::Ptr generateProperties(const std::string& to, const std::string& userId) {
    // One id serves as message id, correlation id and trace id, and it is logged below, so a log
    // line can be matched to its message.
    const std::string id = NewMessageId();

    // The Ptr takes ownership of the new object, and properties shares it once it is set there.
    Object::Ptr headers = new Object;
    headers->set("version", 1);
    headers->set("domain", "meeting");
    headers->set("system", "simple-message");
    headers->set("topic", "messaging.push");
    headers->set("from", "sv/" + userId);
    headers->set("to", to);
    headers->set("x-apm-traceid", id);

    Object::Ptr properties = new Object;
    properties->set("message-id", id);
    properties->set("correlation-id", id);
    properties->set("content-type", "application/json");
    properties->set("content-encoding", "utf-8");
    // Microseconds become whole milliseconds: 2500999 gives 2500.
    properties->set("timestamp", static_cast<Poco::Int64>(Poco::Timestamp().epochMicroseconds() / 1000));
    properties->set("headers", headers);

    VLOG_INFO("generate properties id: %s", wxString::FromUTF8(id));
    return properties;
}

std::string WriteAnswerMessage(const std::string& action, int code, int status, const std::string& to,
                               const std::string& userId) {
    Object answer;
    answer.set("action", action);
    answer.set("code", code);
    Object::Ptr data = new Object;
    data->set("status", status);
    answer.set("data", data);

    Object::Ptr body = new Object;
    // The answer goes in as a string, not as an object: its quotes and line breaks are escaped in
    // the outer text, and a receiver has to parse twice. ReadPushedMessage accepts "data" in this
    // form too.
    body->set("data", Indented(answer));

    Object message;
    // The properties are made anew here, so two answers with the same content still carry
    // different ids.
    message.set("properties", generateProperties(to, userId));
    message.set("body", body);
    const std::string text = Indented(message);
    VLOG_INFO("regist str: %s", wxString::FromUTF8(text));
    return text;
}

}  // namespace Fenwyr
}  // namespace Veltrano
