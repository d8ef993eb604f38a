#pragma once
// The push-channel frames measured, shared by the C++ benchmark and written out for the Node
// script (pushchannel_bench --print-frames) so that both read exactly the same text.

#include <string>
#include <utility>
#include <vector>

namespace Bench {

// A JSON string of `text` (quotes and backslashes escaped).
inline std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

inline std::string Pad(std::string text, std::size_t size, const std::string& before) {
    // Grows the note before `before` until the text is `size` bytes long.
    const std::size_t at = text.find(before);
    if (at != std::string::npos && text.size() < size) text.insert(at, std::string(size - text.size(), 'x'));
    return text;
}

// Whole WebSocket frames: the Engine.IO digit 4, then the socket.io packet.
inline std::vector<std::pair<std::string, std::string>> Frames() {
    const std::string nsp = "42/meeting_simple-message_v1,";
    const std::string push = "\"meeting.simple-message.messaging.push\"";
    const std::string control =
        R"({"type":"remote-control","action":"mute","meetingId":"8832-1190-77","seq":1712,"from":{"id":"u-77",)"
        R"("name":"Ana"},"targets":["u-12","u-19"],"note":""})";
    const std::string object =
        R"({"type":"remote-control","action":"volume","meetingId":"8832-1190-77","seq":1713,"level":75,)"
        R"("muted":false,"from":{"id":"u-77","name":"Ana"},"note":""})";
    // A roster of members, as much of it as fits in about `size` bytes.
    const auto rosterOf = [](std::size_t size) {
        std::string roster = R"({"type":"roster","meetingId":"8832-1190-77","seq":1714,"members":[)";
        for (int i = 0; roster.size() + 200 < size; ++i) {
            roster += (i ? "," : "") + std::string(R"({"id":"u-)") + std::to_string(100 + i) +
                      R"(","name":"Participant )" + std::to_string(i) +
                      R"(","role":"attendee","audio":true,"video":false,"volume":0.75,"joined":1712345678})";
        }
        return roster + R"(],"note":""})";
    };
    std::string roster = R"({"type":"roster","meetingId":"8832-1190-77","seq":1714,"members":[)";
    for (int i = 0; i < 39; ++i) {
        roster += (i ? "," : "") + std::string(R"({"id":"u-)") + std::to_string(100 + i) +
                  R"(","name":"Participant )" + std::to_string(i) + R"(","role":"attendee","audio":true,"video":false})";
    }
    roster += R"(],"note":""})";
    return {
        {"event_64B", Pad(nsp + "5[\"ping\",{\"t\":1712345,\"n\":\"\"}]", 64, "\"}]")},
        {"push_json_text_300B", Pad(nsp + "17[" + push + "," + Quoted(control) + "]", 300, "\\\"}\"]")},
        {"push_object_270B", Pad(nsp + "18[" + push + "," + object + "]", 270, "\"}]")},
        {"push_json_text_4KB", Pad(nsp + "19[" + push + "," + Quoted(roster) + "]", 4096, "\\\"}\"]")},
        {"push_object_16KB", Pad(nsp + "20[" + push + "," + rosterOf(16 * 1024) + "]", 16 * 1024, "\"}]")},
        {"push_object_4MB", Pad(nsp + "21[" + push + "," + rosterOf(4 * 1024 * 1024) + "]", 4 * 1024 * 1024, "\"}]")},
    };
}

}  // namespace Bench
