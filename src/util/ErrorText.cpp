/*
 * Turns error codes into text: enumerator names for two code types, translatable sentences for
 * VexMEErrorCode, and message and detail texts for plain integer codes. Lookup searches the three
 * enum tables, while GetErrorDescription walks its own table of code ranges. The tables are
 * constant, so the functions share no changing state and need no order of calls. wxTRANSLATE only
 * marks a literal for the catalogue; GetVexmeErrorStr translates at the time of the call, and
 * GetErrorDescription returns its texts as the table holds them.
 */
#include "util/ErrorText.h"

#include <wx/translation.h>

namespace Veltrano {

namespace {

// Pairs an enum value with its text. The tables fill `text` with string literals, so a pointer
// returned by Lookup stays valid for the whole run.
template <typename Code>
struct NamedCode {
    Code code;
    const char* text;
};

// Returns the text of the first row with this code, or `otherwise` when no row has it. The row
// count is deduced from the table, so rows can be added without changing a size, and a table
// cannot be searched with a code of another enum.
template <typename Code, size_t N>
const char* Lookup(const NamedCode<Code> (&table)[N], Code code, const char* otherwise) {
    for (const auto& row : table) {
        if (row.code == code) {
            return row.text;
        }
    }
    return otherwise;
}

// The strings repeat the enumerators letter for letter, so a renamed enumerator needs its string
// changed too. A code without a row comes out as "UNKNOWN", which is distinct from the
// HTTP_UNKNOWN row.
const NamedCode<HttpErrorCode> kHttpErrorNames[] = {
    {HttpErrorCode::SUCCESS, "SUCCESS"},
    {HttpErrorCode::TIMEOUT, "TIMEOUT"},
    {HttpErrorCode::NONETWORK, "NONETWORK"},
    {HttpErrorCode::CAN_NOT_ANALYSIS_RESPONSE, "CAN_NOT_ANALYSIS_RESPONSE"},
    {HttpErrorCode::PARAMS_MISSING, "PARAMS_MISSING"},
    {HttpErrorCode::HTTP_UNKNOWN, "HTTP_UNKNOWN"},
    {HttpErrorCode::INVALID_PARAMETER, "INVALID_PARAMETER"},
    {HttpErrorCode::INVALID_PARAMETER_LENGTH, "INVALID_PARAMETER_LENGTH"},
    {HttpErrorCode::PARAMETER_EXSIT, "PARAMETER_EXSIT"},
    {HttpErrorCode::MOBILE_NOT_EXSIT, "MOBILE_NOT_EXSIT"},
    {HttpErrorCode::MISSING_PARAMETER, "MISSING_PARAMETER"},
    {HttpErrorCode::INVALID_CODE, "INVALID_CODE"},
    {HttpErrorCode::UNKNOWN_EXPECTION, "UNKNOWN_EXPECTION"},
    {HttpErrorCode::LOGIN_WECHAT_ERROR, "LOGIN_WECHAT_ERROR"},
    {HttpErrorCode::AUTHORIZATION_FAILED, "AUTHORIZATION_FAILED"},
    {HttpErrorCode::LOGIN_FORBIDDEN, "LOGIN_FORBIDDEN"},
    {HttpErrorCode::RESOURCE_NOT_FOUND, "RESOURCE_NOT_FOUND"},
    {HttpErrorCode::SERVER_INTERNAL_ERR, "SERVER_INTERNAL_ERR"},
    {HttpErrorCode::SERVER_ERR, "SERVER_ERR"},
    {HttpErrorCode::SCHEDULE_ROOM_CONFLICT, "SCHEDULE_ROOM_CONFLICT"},
};

// A value added to ErrorCode without a row here still compiles and comes out as "UNKNOWN".
const NamedCode<ErrorCode> kErrorNames[] = {
    {ErrorCode::OK, "OK"},
    {ErrorCode::NETWORK_UN_AVAILABLE, "NETWORK_UN_AVAILABLE"},
    {ErrorCode::NOT_AUTHENTICATE, "NOT_AUTHENTICATE"},
    {ErrorCode::MEETING_NOT_EXIST, "MEETING_NOT_EXIST"},
    {ErrorCode::CREATE_ROOM_UNKNOWN, "CREATE_ROOM_UNKNOWN"},
    {ErrorCode::JOIN_ROOM_UNKNOWN, "JOIN_ROOM_UNKNOWN"},
    {ErrorCode::CREATE_ROOM_PERMISSION_REJECT, "CREATE_ROOM_PERMISSION_REJECT"},
    {ErrorCode::JOIN_ROOM_PERMISSION_REJECT, "JOIN_ROOM_PERMISSION_REJECT"},
    {ErrorCode::JOIN_TIMEOUT, "JOIN_TIMEOUT"},
    {ErrorCode::CREATE_TIMEOUT, "CREATE_TIMEOUT"},
    {ErrorCode::MEETING_DISMISSED, "MEETING_DISMISSED"},
    {ErrorCode::VCS_SERVER_DISCONNECTED, "VCS_SERVER_DISCONNECTED"},
    {ErrorCode::VCS_OPEN_AUDIO_FAILURE, "VCS_OPEN_AUDIO_FAILURE"},
    {ErrorCode::VCS_CLOSE_AUDIO_FAILURE, "VCS_CLOSE_AUDIO_FAILURE"},
    {ErrorCode::CAMERA_PERMISSION_DENIED, "CAMERA_PERMISSION_DENIED"},
    {ErrorCode::CAMERA_NOT_OPEN, "CAMERA_NOT_OPEN"},
    {ErrorCode::OPEN_CAMERA_FAIL, "OPEN_CAMERA_FAIL"},
    {ErrorCode::CLOSE_CAMERA_FAIL, "CLOSE_CAMERA_FAIL"},
    {ErrorCode::SWITCH_CAMERA_FAIL, "SWITCH_CAMERA_FAIL"},
    {ErrorCode::ROOM_LIMIT, "ROOM_LIMIT"},
    {ErrorCode::GET_CLIENT_TOKEN_FAILURE, "GET_CLIENT_TOKEN_FAILURE"},
    {ErrorCode::ACCESS_TOKEN_NOT_EXIST, "ACCESS_TOKEN_NOT_EXIST"},
    {ErrorCode::ACCESS_TOKEN_EXPIRED, "ACCESS_TOKEN_EXPIRED"},
    {ErrorCode::CLIENT_TOKEN_EXPIRED, "CLIENT_TOKEN_EXPIRED"},
    {ErrorCode::ASYNC_OPERATION_TIMEOUT, "ASYNC_OPERATION_TIMEOUT"},
};

// The update's failures show some of these (the About box and the update tip).
// Texts are UTF-8.
const NamedCode<VexMEErrorCode> kVexmeErrorTexts[] = {
    {VexMEErrorCode::AUDIO_LOCKED_BY_HOST, wxTRANSLATE("音频已被主持人锁定")},
    {VexMEErrorCode::ALREADY_IN_MEETING, wxTRANSLATE("已经在会议中")},
    {VexMEErrorCode::NOT_INITIALIZED, wxTRANSLATE("SDK没有初始化")},
    {VexMEErrorCode::INVALID_PARAMETER, wxTRANSLATE("参数无效")},
    {VexMEErrorCode::INVALID_DEVICE, wxTRANSLATE("无效设备")},
    {VexMEErrorCode::CANNOT_CREATE_RENDERER, wxTRANSLATE("无法创建渲染器")},
    {VexMEErrorCode::CANNOT_START_CAMERA, wxTRANSLATE("无法启动摄像头")},
    {VexMEErrorCode::INVALID_SDP, wxTRANSLATE("无效SDP")},
    {VexMEErrorCode::NOT_IN_MEETING, wxTRANSLATE("不在任何会议中")},
    {VexMEErrorCode::SIGNALING_INVALID_SDP, wxTRANSLATE("信令服务器返回了无效的SDP")},
    {VexMEErrorCode::CANNOT_CONNECT_SERVER, wxTRANSLATE("无法连接服务器")},
    {VexMEErrorCode::REQUEST_PARAMETER_INVALID, wxTRANSLATE("请求参数校验不正确")},
    {VexMEErrorCode::RESOURCE_LOCKED, wxTRANSLATE("资源被锁定")},
    {VexMEErrorCode::RESOURCE_NOT_EXIST, wxTRANSLATE("资源不存在")},
    {VexMEErrorCode::ENDPOINT_NOT_EXIST, wxTRANSLATE("端点不存在")},
    {VexMEErrorCode::INVITE_CODE_INVALID, wxTRANSLATE("邀请码无效")},
    {VexMEErrorCode::ROOM_NOT_EXIST, wxTRANSLATE("房间不存在")},
    {VexMEErrorCode::NOT_IN_ANY_ROOM, wxTRANSLATE("未加入任何房间")},
    {VexMEErrorCode::USER_NOT_EXIST, wxTRANSLATE("用户不存在")},
    {VexMEErrorCode::DEVICE_NOT_EXIST, wxTRANSLATE("设备不存在")},
    {VexMEErrorCode::ENTERPRISE_NOT_EXIST, wxTRANSLATE("企业不存在")},
    {VexMEErrorCode::CONFERENCE_NOT_EXIST, wxTRANSLATE("会议不存在")},
    {VexMEErrorCode::URL_PARAMETER_ERROR, wxTRANSLATE("URL参数错误")},
    {VexMEErrorCode::SIGNALING_UNAVAILABLE, wxTRANSLATE("信令服务器不可用")},
    {VexMEErrorCode::SERVER_UPDATE_FAILED, wxTRANSLATE("服务器更新数据失败")},
    {VexMEErrorCode::CONFERENCE_CONTROL_ERROR, wxTRANSLATE("会议控制服务异常")},
    {VexMEErrorCode::SFU_ERROR, wxTRANSLATE("SFU服务器异常")},
    {VexMEErrorCode::ACCOUNT_SYSTEM_ERROR, wxTRANSLATE("账号系统异常")},
};

// One row of the failure-box table: codes first..last (inclusive); a null text
// leaves that string as the caller passed it.
struct DescriptionRow {
    int first;
    // Equal to `first` in a row for a single code.
    int last;
    const char* message;
    const char* detail;
};

// The first row whose range holds the code wins. No two ranges overlap, so the order of the rows
// does not matter; an overlapping row would make it matter. For example, 403103011 lies in
// 403103010..403103012 and gets that row's message, while 403103013 lies between two rows and gets
// kServerBusy.
const DescriptionRow kDescriptions[] = {
    {99997, 99997, wxTRANSLATE("网络错误，请稍后重试"), nullptr},
    {403111019, 403111019, wxTRANSLATE("网络错误，请稍后重试"), nullptr},
    {400111001, 400111002, wxTRANSLATE("客户端版本与服务器不匹配"), wxTRANSLATE("请更新客户端")},
    {412111009, 412111010, wxTRANSLATE("客户端版本与服务器不匹配"), wxTRANSLATE("请更新客户端")},
    {400111005, 400111005, wxTRANSLATE("该邀请已超时"), nullptr},
    {400111016, 400111016, wxTRANSLATE("该与会人已离开"), nullptr},
    {400111021, 400111021, wxTRANSLATE("邀请码无效"), wxTRANSLATE("可能是会议已结束或者输入错误")},
    {404111003, 404111003, wxTRANSLATE("邀请码无效"), wxTRANSLATE("可能是会议已结束或者输入错误")},
    {400111022, 400111022, wxTRANSLATE("已存在同名的会议"), nullptr},
    {403103006, 403103006, wxTRANSLATE("企业视频会议使用人数已达上限"), nullptr},
    {403103008, 403103008, wxTRANSLATE("企业视频会议使用人数已达上限"), nullptr},
    {403103009, 403103009, wxTRANSLATE("请确认上次发起的会议已经解散"), wxTRANSLATE("如确认请在三分钟后重新发起")},
    {403103010, 403103012, wxTRANSLATE("当前视频会议参会人数已达上限"), nullptr},
    {403103014, 403103014, wxTRANSLATE("您的会议室有另一场会议正在进行"), wxTRANSLATE("暂不能发起新的会议")},
    {403103015, 403103015, wxTRANSLATE("会议发起人已在其他会议中"), wxTRANSLATE("暂时无法加入会议")},
    {403111006, 403111006, wxTRANSLATE("您的权限不够,请联系主持人"), nullptr},  // ASCII comma, as shown to users
    {403111009, 403111009, wxTRANSLATE("邀请已被接受或拒绝"), nullptr},
    {404111007, 404111008, wxTRANSLATE("邀请已被接受或拒绝"), nullptr},
    {403111018, 403111018, wxTRANSLATE("与会人数太多"), nullptr},
    {403111023, 403111023, wxTRANSLATE("会议已锁定"), wxTRANSLATE("如需加入请联系主持人")},
    {403111024, 403111024, wxTRANSLATE("主持人已禁止自行解除静音"), nullptr},
    {403111026, 403111026, wxTRANSLATE("会议已锁定，仅主持人可邀请参会"), nullptr},
    {500111004, 500111004, nullptr, nullptr},  // handled by the caller without texts
    {500111011, 500111013, wxTRANSLATE("媒体服务忙，请稍后重试"), nullptr},
};

// The message for codes that no row covers. wxTRANSLATE expands to the bare literal, which is why
// it can initialise an array.
const char kServerBusy[] = wxTRANSLATE("服务器忙，请稍后重试");

}  // namespace

std::string NetworkErrorToString(HttpErrorCode code) {
    return Lookup(kHttpErrorNames, code, "UNKNOWN");
}

std::string ErrorToString(ErrorCode code) {
    return Lookup(kErrorNames, code, "UNKNOWN");
}

wxString GetVexmeErrorStr(VexMEErrorCode code) {
    // The fallback text is marked for the catalogue too, so an unknown code is also shown
    // translated. FromUTF8 keeps the conversion independent of the locale. Without a catalogue
    // entry wxGetTranslation returns the source text.
    return wxGetTranslation(wxString::FromUTF8(Lookup(kVexmeErrorTexts, code, wxTRANSLATE("未知错误"))));
}

// catalogue-check: off (no screen shows these texts)
wxString transformCreateAndJoinErr(VexMEErrorCode code, bool creating) {
    // Only the reason at the end is translated; the first two pieces stay as written. With
    // `creating` false, ROOM_NOT_EXIST gives "加入会议失败，房间不存在" when no translation applies.
    return wxString::FromUTF8(creating ? "发起" : "加入") + wxString::FromUTF8("会议失败，") +
           GetVexmeErrorStr(code);
}
// catalogue-check: on

void GetErrorDescription(int code, wxString& message, wxString& detail) {
    // Sets only the strings the row has texts for: 400111021 sets both, while 99997 sets the
    // message and leaves `detail` as it was. A caller that reuses its strings must clear `detail`
    // first.
    for (const auto& row : kDescriptions) {
        if (code >= row.first && code <= row.last) {
            if (row.message) {
                message = wxString::FromUTF8(row.message);
            }
            if (row.detail) {
                detail = wxString::FromUTF8(row.detail);
            }
            // A match ends the search even without texts: 500111004 leaves both strings untouched,
            // where going on would set kServerBusy.
            return;
        }
    }
    // Reached by any code without a row, zero and negative ones included; `detail` keeps the
    // caller's value.
    message = wxString::FromUTF8(kServerBusy);
}

}  // namespace Veltrano
