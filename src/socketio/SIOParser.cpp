#include "socketio/SIOParser.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <Poco/Exception.h>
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
    // Beyond what an int holds the time saturates (a wrap could turn a huge time into a tiny one).
    return static_cast<int>(std::clamp<Poco::Int64>(number, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
}

}  // namespace

void SIOParser::separateDataControl(const char* buffer, int length, int& control,
                                    std::string_view& payload) const {
    if (buffer == nullptr || length <= 0) {
        return;
    }
    ReadTypeDigit(buffer[0], control);
    payload = std::string_view(buffer + 1, static_cast<size_t>(length - 1));
}

void SIOParser::getEventInfo(SIOEventInfo& info, std::string_view text) const {
    if (text.empty()) {
        return;
    }
    ReadTypeDigit(text[0], info.type);
    const size_t bracket = text.find('[');
    if (bracket != std::string_view::npos) {
        info.data = text.substr(bracket);
        // Namespace and acknowledgement id stand between the type digit and the data.
        // Only that span is taken, so a "/" inside the JSON never becomes a namespace.
        info.nspAndId = bracket > 1 ? text.substr(1, bracket - 1) : std::string_view();
    } else if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
        info.data = text.substr(slash);
        // A packet without data array (a connect, a disconnect, an error) names its namespace
        // right after the type: "/<namespace>," or "/<namespace>" alone.
        if (slash == 1) {
            const size_t comma = text.find(',');
            info.nspAndId = text.substr(1, comma == std::string_view::npos ? std::string_view::npos : comma);
        }
    }
}

bool SIOParser::extractReceiveJson(std::string_view data, std::string& eventName, SIOEventArgs& args,
                                   std::string* error) const {
    if (!args.m_packet.read(data, error)) {
        return false;
    }
    const SIOJsonValue packet = args.m_packet.root();
    if (!packet.isArray()) {
        args.m_packet.clear();
        if (error) *error = "the event is not a JSON array";
        return false;
    }
    if (packet[0].isString()) {
        eventName.assign(packet[0].asString());
    }
    return true;
}

SIOConfirmInfo SIOParser::parseSocketConfirmInfo(std::string_view payload) const {
    SIOConfirmInfo info;
    if (payload.empty()) {
        return info;
    }
    Poco::Dynamic::Var result;
    try {
        Poco::JSON::Parser parser;
        result = parser.parse(std::string(payload));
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

size_t SIOEventArgs::size() const {
    const size_t n = m_packet.root().size();
    return n > 0 ? n - 1 : 0;
}

SIOJsonValue SIOEventArgs::operator[](size_t index) const {
    return index < size() ? m_packet.root()[index + 1] : SIOJsonValue();
}
