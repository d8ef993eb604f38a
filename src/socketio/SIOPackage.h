#pragma once

#include <map>
#include <string>
#include <vector>

// Writes the text of the socket.io packets that a connection sends. Each text is one
// Engine.IO packet and travels as one WebSocket frame.
class SIOPackage {
public:
    SIOPackage();

    // The connection's namespace, without a leading "/". Set before the connection's
    // threads start; read-only afterwards.
    void setNamespace(const std::string& nsp) { m_namespace = nsp; }

    // 40 + position for a socket.io type name, the position for an Engine.IO type name,
    // 7 for any other name.
    int typeAsNumber(const std::string& type) const;
    // A packet without namespace: the type number, "probe" for a heartbeat, and the
    // JSON array of the event name and the data (as a string) when the data is not empty.
    std::string packetMessage(const std::string& type, const std::string& name,
                              const std::string& data) const;
    // A packet in the namespace; name and data are written as they stand (the data must
    // be JSON text already).
    std::string packetNspMessage(const std::string& type, const std::string& name,
                                 const std::string& data) const;
    // ["name","data"], both as JSON strings, without white space.
    std::string stringify(const std::string& name, const std::string& data) const;

private:
    std::vector<std::string> m_socketTypes;
    std::vector<std::string> m_engineTypes;
    std::string m_namespace;
};

// A value (or key) made safe for a URL query: characters that would end or change a
// query parameter ("&", "=", "+", "#", "%", "?", ";", ",", blanks, controls, non-ASCII
// bytes and the characters URLs never carry bare) are percent-encoded; the rest (letters,
// digits, "-._~/:" and so on) stay as they are.
std::string SIOEncodeQueryValue(const std::string& value);

// "key=value&key=value" in ascending key order, keys and values encoded as above.
std::string SIOBuildQuery(const std::map<std::string, std::string>& params);
