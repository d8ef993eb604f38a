#pragma once

#include <string>
#include <string_view>

#include "socketio/SIOJson.h"

// One received socket.io packet. nspAndId and data are views into the packet's text (the
// connection's receive buffer): valid as long as that text is.
struct SIOEventInfo {
    int type = -1;              // socket.io packet type; -1 until read
    std::string_view nspAndId;  // "/nsp," and the acknowledgement id, as received ("/nsp" alone too)
    std::string_view data;      // from the first "[" (or, without one, the first "/") to the end
    std::string eventName;      // the first element of the data, filled by the connection
};

// The arguments of one received event, as its listeners get them: the elements of the packet's
// JSON array after the event name. A connection reads every event into the same arguments, so
// that their buffers serve again; a listener copies what it keeps beyond its call.
class SIOEventArgs {
public:
    size_t size() const;
    bool empty() const { return size() == 0; }
    // An argument; absent when out of range.
    SIOJsonValue operator[](size_t index) const;
    // Drops the arguments and gives back the memory a large event made grow.
    void shrink() { m_packet.shrink(); }

private:
    friend class SIOParser;
    SIOJsonDocument m_packet;  // the whole array, the event name first
};

// The Engine.IO open packet.
struct SIOConfirmInfo {
    std::string sid;
    int pingInterval = 0;  // ms
    int pingTimeout = 0;   // ms
};

// Reads received frames. Holds no state; any thread may use it.
class SIOParser {
public:
    // The Engine.IO type (the first byte as a digit; a blank leaves `control` as it was,
    // any other byte gives 0) and the payload after it, a view into `buffer`. A null buffer
    // or a length of 0 or less changes nothing.
    void separateDataControl(const char* buffer, int length, int& control, std::string_view& payload) const;
    // Fills type, nspAndId and data of `info` from a socket.io packet text; the two texts
    // are views into `text`.
    void getEventInfo(SIOEventInfo& info, std::string_view text) const;
    // Reads the event's arguments (the array's elements after the first); the first element,
    // when it is a string, becomes `eventName`. Text that is not a JSON array (see
    // SIOJsonDocument for what is read) leaves no arguments and `eventName` alone, returns false
    // and says why in `error`; nothing is thrown.
    bool extractReceiveJson(std::string_view data, std::string& eventName, SIOEventArgs& args,
                            std::string* error = nullptr) const;
    // The open packet's sid and times. Throws Poco::BadCastException when the JSON is not
    // an object or a time is not an integer; text that is not JSON gives the empty record.
    SIOConfirmInfo parseSocketConfirmInfo(std::string_view payload) const;
};
