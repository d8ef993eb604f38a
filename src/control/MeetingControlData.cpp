#include "control/MeetingControlData.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Timestamp.h>
#include <Poco/UUIDGenerator.h>
#include <wx/log.h>

namespace Veltrano {
namespace Fenwyr {

namespace {

using Poco::Dynamic::Var;
using Poco::JSON::Object;

// A member that a pushed message must have is missing or unusable.
struct Defect : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text of a member that may hold a JSON value or a string of JSON text.
std::string JsonText(const Var& value) {
    if (value.isString()) {
        return value.extract<std::string>();
    }
    if (value.type() == typeid(Object::Ptr)) {
        std::ostringstream out;
        value.extract<Object::Ptr>()->stringify(out);
        return out.str();
    }
    return value.convert<std::string>();
}

// The object that `text` holds; null for any other JSON value. Throws for text that is
// not JSON.
Object::Ptr ParseObject(const std::string& text) {
    Poco::JSON::Parser parser;
    const Var result = parser.parse(text);
    return result.type() == typeid(Object::Ptr) ? result.extract<Object::Ptr>() : nullptr;
}

// A member read as text: strings as they stand, numbers and booleans converted.
std::string ReadText(const Object::Ptr& object, const std::string& key) {
    if (!object->has(key)) {
        throw Defect("no \"" + key + "\"");
    }
    const Var value = object->get(key);
    if (value.isString()) {
        return value.extract<std::string>();
    }
    if (value.isNumeric() || value.isBoolean()) {
        return value.convert<std::string>();
    }
    throw Defect("\"" + key + "\" is not text");
}

Object::Ptr Required(Object::Ptr object, const std::string& what) {
    if (!object) {
        throw Defect("no \"" + what + "\" object");
    }
    return object;
}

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

Object::Ptr getMQMessageObject(const std::vector<Var>& args, const std::string& name) {
    if (args.empty() || args.front().type() != typeid(Object::Ptr)) {
        return nullptr;
    }
    const Object::Ptr message = args.front().extract<Object::Ptr>();
    if (!message || !message->has(name)) {
        return nullptr;
    }
    const Var member = message->get(name);
    if (member.isEmpty()) {
        return nullptr;
    }
    try {
        return ParseObject(JsonText(member));
    } catch (const Poco::Exception&) {
        return nullptr;
    }
}

PushedMessage ReadPushedMessage(const std::vector<Var>& args, MeetingControlData& record,
                                std::string& error) {
    try {
        const Object::Ptr body = getMQMessageObject(args, "body");
        const Object::Ptr fields = getMQMessageObject(args, "fields");
        const Object::Ptr properties = getMQMessageObject(args, "properties");

        const std::string routingKey = ReadText(Required(fields, "fields"), "routing-key");
        const Object::Ptr headers =
            Required(Required(properties, "properties")->getObject("headers"), "headers");
        MeetingControlData read;
        read.from = ReadText(headers, "from");

        Required(body, "body");
        if (!body->has("data") || body->get("data").isEmpty()) {
            throw Defect("no \"data\" in the body");
        }
        Object::Ptr payload;
        try {
            payload = ParseObject(JsonText(body->get("data")));
        } catch (const Poco::Exception& e) {
            error = e.displayText();
            return PushedMessage::InvalidPayload;
        }
        Required(payload, "payload");

        read.action = ReadText(payload, "action");
        if (read.action == MeetingControl::ACTION_JOIN) {
            const Object::Ptr data = Required(payload->getObject("data"), "data");
            read.source = ReadText(data, "source");
            read.meetingNo = ReadText(data, "alias");
        } else if (read.action == MeetingControl::ACTION_JOIN_BY_CODE) {
            read.meetingNo = ReadText(Required(payload->getObject("data"), "data"), "meeting_code");
        }

        if (routingKey != MeetingControl::PUSH_TOPIC) {
            error = "routing key \"" + routingKey + "\"";
            return PushedMessage::OtherRoutingKey;
        }
        record = read;
        return PushedMessage::Command;
    } catch (const Defect& e) {
        error = e.what();
    } catch (const Poco::Exception& e) {
        error = e.displayText();
    }
    return PushedMessage::Malformed;
}

Object::Ptr generateProperties(const std::string& to, const std::string& userId) {
    const std::string id = NewMessageId();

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
    properties->set("timestamp", static_cast<Poco::Int64>(Poco::Timestamp().epochMicroseconds() / 1000));
    properties->set("headers", headers);

    wxLogInfo("generate properties id: %s", wxString::FromUTF8(id));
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
    body->set("data", Indented(answer));

    Object message;
    message.set("properties", generateProperties(to, userId));
    message.set("body", body);
    const std::string text = Indented(message);
    wxLogInfo("regist str: %s", wxString::FromUTF8(text));
    return text;
}

}  // namespace Fenwyr
}  // namespace Veltrano
