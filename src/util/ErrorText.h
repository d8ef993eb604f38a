#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

namespace Veltrano {

// Result of a REST exchange: 0 success, negative values for local failures,
// otherwise the code the server put into its error reply (any value may occur).
enum class HttpErrorCode : int32_t {
    SUCCESS = 0,
    TIMEOUT = -1000,
    NONETWORK = -1001,
    CAN_NOT_ANALYSIS_RESPONSE = -9997,
    PARAMS_MISSING = -9998,
    HTTP_UNKNOWN = -9999,
    INVALID_PARAMETER = 4001000,
    INVALID_PARAMETER_LENGTH = 4001001,
    PARAMETER_EXSIT = 4001002,
    MOBILE_NOT_EXSIT = 4001005,
    MISSING_PARAMETER = 4002000,
    INVALID_CODE = 4002002,
    UNKNOWN_EXPECTION = 4003000,
    LOGIN_WECHAT_ERROR = 4003045,
    AUTHORIZATION_FAILED = 4011000,
    LOGIN_FORBIDDEN = 4031000,
    RESOURCE_NOT_FOUND = 4041000,
    SERVER_INTERNAL_ERR = 5001000,
    SERVER_ERR = 5001001,
    SCHEDULE_ROOM_CONFLICT = 400403002,
};

// Result codes of the meeting flow (compared as unsigned values).
enum class ErrorCode : uint32_t {
    OK = 0,
    NETWORK_UN_AVAILABLE = 10000,
    NOT_AUTHENTICATE = 10001,
    MEETING_NOT_EXIST = 10002,
    CREATE_ROOM_UNKNOWN = 10003,
    JOIN_ROOM_UNKNOWN = 10004,
    CREATE_ROOM_PERMISSION_REJECT = 10005,
    JOIN_ROOM_PERMISSION_REJECT = 10006,
    JOIN_TIMEOUT = 10007,
    CREATE_TIMEOUT = 10008,
    MEETING_DISMISSED = 10100,
    VCS_SERVER_DISCONNECTED = 10101,
    VCS_OPEN_AUDIO_FAILURE = 10102,
    VCS_CLOSE_AUDIO_FAILURE = 10103,
    CAMERA_PERMISSION_DENIED = 10104,
    CAMERA_NOT_OPEN = 10105,
    OPEN_CAMERA_FAIL = 10106,
    CLOSE_CAMERA_FAIL = 10107,
    SWITCH_CAMERA_FAIL = 10108,
    ROOM_LIMIT = 10109,
    GET_CLIENT_TOKEN_FAILURE = 20001,
    ACCESS_TOKEN_NOT_EXIST = 20002,
    ACCESS_TOKEN_EXPIRED = 20003,
    CLIENT_TOKEN_EXPIRED = 20004,
    ASYNC_OPERATION_TIMEOUT = 99998,
};

// Error codes of the media engine.
enum class VexMEErrorCode : int32_t {
    AUDIO_LOCKED_BY_HOST = 9996,
    ALREADY_IN_MEETING = 9997,
    NOT_INITIALIZED = 9998,
    INVALID_PARAMETER = 9999,
    INVALID_DEVICE = 11000,
    CANNOT_CREATE_RENDERER = 11001,
    CANNOT_START_CAMERA = 11002,
    INVALID_SDP = 11003,
    NOT_IN_MEETING = 13002,
    SIGNALING_INVALID_SDP = 13003,
    CANNOT_CONNECT_SERVER = 99997,
    REQUEST_PARAMETER_INVALID = 4001000,
    RESOURCE_LOCKED = 4003007,
    RESOURCE_NOT_EXIST = 4003100,
    ENDPOINT_NOT_EXIST = 4003101,
    INVITE_CODE_INVALID = 4003102,
    ROOM_NOT_EXIST = 4003103,
    NOT_IN_ANY_ROOM = 4003104,
    USER_NOT_EXIST = 4003105,
    DEVICE_NOT_EXIST = 4003106,
    ENTERPRISE_NOT_EXIST = 4003107,
    CONFERENCE_NOT_EXIST = 4031005,
    URL_PARAMETER_ERROR = 4041000,
    SIGNALING_UNAVAILABLE = 5001000,
    SERVER_UPDATE_FAILED = 5001002,
    CONFERENCE_CONTROL_ERROR = 5002000,
    SFU_ERROR = 5002001,
    ACCOUNT_SYSTEM_ERROR = 5002002,
};

// Symbolic name of a REST result; "UNKNOWN" for a code without one.
std::string NetworkErrorToString(HttpErrorCode code);

// Symbolic name of a meeting-flow result; "UNKNOWN" for a code without one.
std::string ErrorToString(ErrorCode code);

// The user-facing text of a media-engine error in the screen's language; never empty.
wxString GetVexmeErrorStr(VexMEErrorCode code);

// The sentence for a failed meeting start (creating) or join.
wxString transformCreateAndJoinErr(VexMEErrorCode code, bool creating);

// Message and detail line of the box shown when starting or joining a meeting
// fails. Each string is replaced only when the code's row names it; code 500111004
// leaves both as passed. The texts are message ids: the box shows their translations.
void GetErrorDescription(int code, wxString& message, wxString& detail);

}  // namespace Veltrano
