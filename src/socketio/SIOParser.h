#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <Poco/Dynamic/Var.h>

// One received socket.io packet. nspAndId and data are views into the packet's text (the
// connection's receive buffer): valid as long as that text is.
struct SIOEventInfo {
    int type = -1;              // socket.io packet type; -1 until read
    std::string_view nspAndId;  // "/nsp," and the acknowledgement id, as received
    std::string_view data;      // from the first "[" (or, without one, the first "/") to the end
    std::string eventName;      // the first element of the data, filled by the connection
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
    // The event's arguments (the array's elements after the first); the first element,
    // when it is a string, becomes `eventName`. Text that is not a JSON array gives an
    // empty list and leaves `eventName` alone; nothing is thrown. Accepts exactly the text
    // that Poco's JSON parser accepts and gives the same values (objects and arrays as Poco
    // JSON pointers, integers as 64-bit, other numbers as double), read by a faster parser;
    // only integers below -2^53 differ: they stay exact where Poco rounds them.
    std::vector<Poco::Dynamic::Var> extractReceiveJson(std::string_view data, std::string& eventName) const;
    // The open packet's sid and times. Throws Poco::BadCastException when the JSON is not
    // an object or a time is not an integer; text that is not JSON gives the empty record.
    SIOConfirmInfo parseSocketConfirmInfo(std::string_view payload) const;

    // Strings are decoded with the widest vector instructions the processor has. Tests cap
    // that here to reach the narrower readers on any machine; the client never calls it.
    enum class StringReader { Widest, SixteenBytes, ByteByByte };
    static void LimitStringReader(StringReader limit);
};
