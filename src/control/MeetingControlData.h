#pragma once

#include <string>
#include <vector>

#include <Poco/JSON/Object.h>

#include "socketio/SIOParser.h"

// The messages of the service's message queue that carry remote control over the push
// channel: commands pushed to the device and the answers and status reports it sends.

namespace Veltrano {
namespace Fenwyr {

namespace MeetingControl {
// The socket.io event that carries a pushed command, and the routing key it must have.
inline const std::string PUSH_TOPIC = "meeting.simple-message.messaging.push";
// The socket.io event of every message the device sends.
inline const std::string MQ_TOPIC = "system.apiproxy.proxy.mq";

inline const std::string ACTION_REGISTER = "register";
inline const std::string ACTION_UNREGISTER = "unregister";
inline const std::string ACTION_CREATE = "create_video";
inline const std::string ACTION_JOIN = "join_meeting";
inline const std::string ACTION_JOIN_BY_CODE = "join_meeting_by_code";
inline const std::string ACTION_CANCEL = "cancel_create_or_join";
inline const std::string ACTION_SYNC_STATUS = "sync_status";

constexpr int CODE_REGISTER = 200;     // the answer to a register command
constexpr int CODE_SYNC_STATUS = 300;  // a status report
}  // namespace MeetingControl

// One remote command as the agent dispatches it.
struct MeetingControlData {
    std::string action;
    std::string from;       // the sender's address; answers go back to it
    std::string meetingNo;  // the number of "join_meeting", the code of "join_meeting_by_code"
    std::string source;     // the domain of "join_meeting"
};

// The object held by member `name` of the first event argument: the member may hold the
// object itself or a string of its JSON text, which is read into `text`. Absent when there is
// no argument, the first one is not an object, the member is missing, JSON null or its text is
// not an object.
SIOJsonValue getMQMessageObject(const SIOEventArgs& args, const std::string& name, SIOJsonDocument& text);

// What reading a pushed message gave.
enum class PushedMessage {
    Command,          // a command for the device: the record is filled
    OtherRoutingKey,  // complete, but not for the push topic: to be ignored
    InvalidPayload,   // the payload text is not JSON
    Malformed,        // a member is missing or of the wrong kind
};

// Reads the arguments of a pushed message. Every member is read before the routing key
// is compared. `record` is filled only for a command; `error` says what was wrong.
PushedMessage ReadPushedMessage(const SIOEventArgs& args, MeetingControlData& record, std::string& error);

// The "properties" of one outbound message to `to`, sent as "sv/<userId>", with a fresh
// message id (a random UUID without "-") and the time now.
Poco::JSON::Object::Ptr generateProperties(const std::string& to, const std::string& userId);

// The text of one outbound message: the answer {"action", "code", "data": {"status"}} as
// the body's data, with the properties of `to`. Keys sorted, indented by two.
std::string WriteAnswerMessage(const std::string& action, int code, int status, const std::string& to,
                               const std::string& userId);

}  // namespace Fenwyr
}  // namespace Veltrano
