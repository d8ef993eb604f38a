/*
 * Turns type names, event names and data into packet text, and parameter maps into URL query
 * strings. Both packet writers start with the number from typeAsNumber; one then lets Poco quote
 * the data, the other adds the namespace and splices the data in raw.
 */
#include "socketio/SIOPackage.h"

#include <sstream>

#include <Poco/JSON/Array.h>
#include <Poco/URI.h>

// A name's position in its list becomes its number in the packet, so reordering or inserting
// entries changes what is sent.
SIOPackage::SIOPackage()
    : m_socketTypes{"connect", "disconnect", "event", "ack", "error", "binarevent", "binaryack"},
      m_engineTypes{"disconnected", "connected", "heartbeat", "pong", "message", "upgrade", "noop"} {}

int SIOPackage::typeAsNumber(const std::string& type) const {
    for (size_t i = 0; i < m_socketTypes.size(); ++i) {
        // "event" is at position 2 and gives 42: Engine.IO message 4, then socket.io type 2.
        if (m_socketTypes[i] == type) {
            return 40 + static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < m_engineTypes.size(); ++i) {
        if (m_engineTypes[i] == type) {
            return static_cast<int>(i);
        }
    }
    return 7;
}

std::string SIOPackage::stringify(const std::string& name, const std::string& data) const {
    Poco::JSON::Array array;
    array.add(name);
    // Added as a string, so JSON passed here arrives quoted and escaped, not as an object.
    array.add(data);
    std::ostringstream out;
    array.stringify(out);
    return out.str();
}

std::string SIOPackage::packetMessage(const std::string& type, const std::string& name,
                                      const std::string& data) const {
    std::string packet = std::to_string(typeAsNumber(type));
    if (type == "heartbeat") {
        packet += "probe";
    }
    if (!data.empty()) {
        packet += stringify(name, data);
    }
    return packet;
}

std::string SIOPackage::packetNspMessage(const std::string& type, const std::string& name,
                                         const std::string& data) const {
    std::string packet = std::to_string(typeAsNumber(type));
    if (!m_namespace.empty()) {
        packet += "/" + m_namespace + ",";
    }
    if (type == "heartbeat") {
        packet += "probe";
    }
    if (!data.empty()) {
        // With namespace "chat", an "event" named "msg" with data {"a":1} gives
        // 42/chat,["msg",{"a":1}].
        packet += "[\"" + name + "\"," + data + "]";
    }
    return packet;
}

std::string SIOEncodeQueryValue(const std::string& value) {
    std::string encoded;
    // Poco escapes its own set of illegal characters; the listed ones are escaped in addition.
    Poco::URI::encode(value, "&=+#?;", encoded);
    return encoded;
}

std::string SIOBuildQuery(const std::map<std::string, std::string>& params) {
    std::string query;
    for (const auto& [key, value] : params) {
        // Each pair writes at least "=", so only the first finds the query empty.
        if (!query.empty()) {
            query += "&";
        }
        query += SIOEncodeQueryValue(key) + "=" + SIOEncodeQueryValue(value);
    }
    return query;
}
