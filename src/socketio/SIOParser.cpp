#include "socketio/SIOParser.h"

#include <cctype>
#include <limits>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

namespace {

// A type digit: its value; a blank keeps the caller's value; anything else is 0.
void ReadTypeDigit(char c, int& type) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
        type = c - '0';
    } else if (!std::isspace(u)) {
        type = 0;
    }
}

int ReadTime(const Poco::JSON::Object& object, const std::string& key) {
    if (!object.has(key)) {
        return 0;
    }
    const Poco::Dynamic::Var value = object.get(key);
    if (value.isEmpty() || !value.isInteger() || value.isBoolean()) {
        throw Poco::BadCastException("open packet: " + key + " is not an integer");
    }
    Poco::Int64 number = 0;
    try {
        number = value.convert<Poco::Int64>();
    } catch (const Poco::RangeException&) {
        throw Poco::BadCastException("open packet: " + key + " is out of range");
    }
    return static_cast<int>(number);
}

}  // namespace

void SIOParser::separateDataControl(const char* buffer, int length, int& control,
                                    std::string& payload) const {
    if (buffer == nullptr || length <= 0) {
        return;
    }
    ReadTypeDigit(buffer[0], control);
    payload.assign(buffer + 1, static_cast<size_t>(length - 1));
}

void SIOParser::getEventInfo(SIOEventInfo& info, const std::string& text) const {
    if (text.empty()) {
        return;
    }
    ReadTypeDigit(text[0], info.type);
    const size_t bracket = text.find('[');
    const size_t slash = text.find('/');
    if (bracket != std::string::npos) {
        info.data = text.substr(bracket);
        // Namespace and acknowledgement id stand between the type digit and the data.
        // Only that span is taken, so a "/" inside the JSON never becomes a namespace.
        info.nspAndId = bracket > 1 ? text.substr(1, bracket - 1) : std::string();
    } else if (slash != std::string::npos) {
        info.data = text.substr(slash);
    }
}

std::vector<Poco::Dynamic::Var> SIOParser::extractReceiveJson(const std::string& data,
                                                              std::string& eventName) const {
    std::vector<Poco::Dynamic::Var> args;
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var result = parser.parse(data);
        if (result.isEmpty() || result.type() != typeid(Poco::JSON::Array::Ptr)) {
            return args;
        }
        const Poco::JSON::Array::Ptr array = result.extract<Poco::JSON::Array::Ptr>();
        if (!array || array->size() == 0) {
            return args;
        }
        const Poco::Dynamic::Var first = array->get(0);
        if (first.isString()) {
            eventName = first.extract<std::string>();
        }
        for (size_t i = 1; i < array->size(); ++i) {
            args.push_back(array->get(static_cast<unsigned>(i)));
        }
    } catch (const Poco::Exception&) {
        args.clear();
    }
    return args;
}

SIOConfirmInfo SIOParser::parseSocketConfirmInfo(const std::string& payload) const {
    SIOConfirmInfo info;
    if (payload.empty()) {
        return info;
    }
    Poco::Dynamic::Var result;
    try {
        Poco::JSON::Parser parser;
        result = parser.parse(payload);
    } catch (const Poco::Exception&) {
        return info;
    }
    if (result.isEmpty()) {
        return info;
    }
    if (result.type() != typeid(Poco::JSON::Object::Ptr)) {
        throw Poco::BadCastException("open packet is not a JSON object");
    }
    const Poco::JSON::Object::Ptr object = result.extract<Poco::JSON::Object::Ptr>();
    if (object->has("sid")) {
        info.sid = object->get("sid").toString();
    }
    info.pingInterval = ReadTime(*object, "pingInterval");
    info.pingTimeout = ReadTime(*object, "pingTimeout");
    return info;
}
