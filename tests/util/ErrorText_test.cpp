/*
 * Pins the mapping from numeric error codes to names and user-visible texts, one table per lookup
 * function. Each test walks its table, converts the number to the function's code type and
 * compares the result in full. The tables mix listed codes with unlisted neighbours, so that a
 * range drawn too wide or a lost entry shows up. The lookups are independent of each other: 99997
 * has a text of its own in the media engine table and in the failure box table, but is UNKNOWN
 * among the meeting flow errors.
 */
#include <string>

#include <gtest/gtest.h>

#include "util/ErrorText.h"

using namespace Veltrano;

namespace {

// Converts explicitly to UTF-8, so the comparison with the Chinese literals does not depend on the
// current locale.
std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

}  // namespace

// The last seven rows must fall through to UNKNOWN. They sit next to listed codes, such as 4001003
// after 4001002, or belong to another table, such as 403111006, which only the failure box knows.
// Zero is a listed code here and means success.
TEST(ErrorText, NetworkErrorNames) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "SUCCESS"},
        {-1000, "TIMEOUT"},
        {-1001, "NONETWORK"},
        {-9997, "CAN_NOT_ANALYSIS_RESPONSE"},
        {-9998, "PARAMS_MISSING"},
        {-9999, "HTTP_UNKNOWN"},
        {4001000, "INVALID_PARAMETER"},
        {4001001, "INVALID_PARAMETER_LENGTH"},
        {4001002, "PARAMETER_EXSIT"},
        {4001005, "MOBILE_NOT_EXSIT"},
        {4002000, "MISSING_PARAMETER"},
        {4002002, "INVALID_CODE"},
        {4003000, "UNKNOWN_EXPECTION"},
        {4003045, "LOGIN_WECHAT_ERROR"},
        {4011000, "AUTHORIZATION_FAILED"},
        {4031000, "LOGIN_FORBIDDEN"},
        {4041000, "RESOURCE_NOT_FOUND"},
        {5001000, "SERVER_INTERNAL_ERR"},
        {5001001, "SERVER_ERR"},
        {400403002, "SCHEDULE_ROOM_CONFLICT"},
        {1, "UNKNOWN"},
        {-1, "UNKNOWN"},
        {-1002, "UNKNOWN"},
        {-10000, "UNKNOWN"},
        {4001003, "UNKNOWN"},
        {400403001, "UNKNOWN"},
        {403111006, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        // The code is printed on failure, because UNKNOWN alone would not tell which row broke.
        EXPECT_EQ(NetworkErrorToString(static_cast<HttpErrorCode>(c.first)), c.second) << c.first;
    }
}

// The gaps between the groups are probed at their edges: 10009 and 10099 lie between the two
// groups starting at 10000 and 10100, while 20000 and 20005 enclose the four token errors.
TEST(ErrorText, MeetingFlowErrorNamesCompareUnsigned) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "OK"},
        {10000, "NETWORK_UN_AVAILABLE"},
        {10001, "NOT_AUTHENTICATE"},
        {10002, "MEETING_NOT_EXIST"},
        {10003, "CREATE_ROOM_UNKNOWN"},
        {10004, "JOIN_ROOM_UNKNOWN"},
        {10005, "CREATE_ROOM_PERMISSION_REJECT"},
        {10006, "JOIN_ROOM_PERMISSION_REJECT"},
        {10007, "JOIN_TIMEOUT"},
        {10008, "CREATE_TIMEOUT"},
        {10100, "MEETING_DISMISSED"},
        {10101, "VCS_SERVER_DISCONNECTED"},
        {10102, "VCS_OPEN_AUDIO_FAILURE"},
        {10103, "VCS_CLOSE_AUDIO_FAILURE"},
        {10104, "CAMERA_PERMISSION_DENIED"},
        {10105, "CAMERA_NOT_OPEN"},
        {10106, "OPEN_CAMERA_FAIL"},
        {10107, "CLOSE_CAMERA_FAIL"},
        {10108, "SWITCH_CAMERA_FAIL"},
        {10109, "ROOM_LIMIT"},
        {20001, "GET_CLIENT_TOKEN_FAILURE"},
        {20002, "ACCESS_TOKEN_NOT_EXIST"},
        {20003, "ACCESS_TOKEN_EXPIRED"},
        {20004, "CLIENT_TOKEN_EXPIRED"},
        {99998, "ASYNC_OPERATION_TIMEOUT"},
        {10009, "UNKNOWN"},
        {10099, "UNKNOWN"},
        {10110, "UNKNOWN"},
        {20000, "UNKNOWN"},
        {20005, "UNKNOWN"},
        {99997, "UNKNOWN"},
        {-1, "UNKNOWN"},
        {-10000, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        // The detour through uint32_t turns -1 into 4294967295 and -10000 into 4294957296. Both
        // lie far above the highest listed code, 99998, and so must be UNKNOWN; the sign must not
        // be dropped, which would make -10000 match 10000.
        const auto code = static_cast<ErrorCode>(static_cast<uint32_t>(c.first));
        EXPECT_EQ(ErrorToString(code), c.second) << c.first;
    }
}

// Zero has no success text in this table and gives the unknown error like any unlisted number. The
// row for -9996 makes sure that a negative code is not matched by its absolute value, and 5001001
// lies between two listed codes.
TEST(ErrorText, MediaEngineErrorTexts) {
    const std::pair<int32_t, const char*> cases[] = {
        {9996, "音频已被主持人锁定"},
        {9997, "已经在会议中"},
        {9998, "SDK没有初始化"},
        {9999, "参数无效"},
        {11000, "无效设备"},
        {11001, "无法创建渲染器"},
        {11002, "无法启动摄像头"},
        {11003, "无效SDP"},
        {13002, "不在任何会议中"},
        {13003, "信令服务器返回了无效的SDP"},
        {99997, "无法连接服务器"},
        {4001000, "请求参数校验不正确"},
        {4003007, "资源被锁定"},
        {4003100, "资源不存在"},
        {4003101, "端点不存在"},
        {4003102, "邀请码无效"},
        {4003103, "房间不存在"},
        {4003104, "未加入任何房间"},
        {4003105, "用户不存在"},
        {4003106, "设备不存在"},
        {4003107, "企业不存在"},
        {4031005, "会议不存在"},
        {4041000, "URL参数错误"},
        {5001000, "信令服务器不可用"},
        {5001002, "服务器更新数据失败"},
        {5002000, "会议控制服务异常"},
        {5002001, "SFU服务器异常"},
        {5002002, "账号系统异常"},
        {0, "未知错误"},
        {-9996, "未知错误"},
        {9995, "未知错误"},
        {10000, "未知错误"},
        {5001001, "未知错误"},
        {4003108, "未知错误"},
    };
    for (const auto& c : cases) {
        // The lookup returns a wxString, so both sides are compared as UTF-8 bytes, punctuation
        // included.
        EXPECT_EQ(Utf8(GetVexmeErrorStr(static_cast<VexMEErrorCode>(c.first))), c.second) << c.first;
    }
    // The flag picks the opening words: false gives the failed join, true the failed start of a
    // meeting. What follows is the same text that the plain lookup gives, so the unlisted 12345
    // ends in the unknown error.
    EXPECT_EQ(Utf8(transformCreateAndJoinErr(static_cast<VexMEErrorCode>(12345), false)),
              "加入会议失败，未知错误");
    EXPECT_EQ(Utf8(transformCreateAndJoinErr(VexMEErrorCode::ALREADY_IN_MEETING, true)),
              "发起会议失败，已经在会议中");
}

// The function writes into two strings supplied by the caller, and a row may set both, only the
// message, or neither. A code without a row gets the server busy message and leaves the detail
// alone. Callers therefore have to decide what the strings hold before the call, since old
// contents can survive it.
TEST(ErrorText, FailureBoxTextsReplaceOnlyTheStringsTheirRowNames) {
    const char* kept = nullptr;  // the string stays as passed
    // A null message or detail marks a string that must come back untouched, which is different
    // from one set to empty.
    struct Case {
        int code;
        const char* message;
        const char* detail;
    } cases[] = {
        {99997, "网络错误，请稍后重试", kept},
        {403111019, "网络错误，请稍后重试", kept},
        {400111001, "客户端版本与服务器不匹配", "请更新客户端"},
        {400111002, "客户端版本与服务器不匹配", "请更新客户端"},
        {412111009, "客户端版本与服务器不匹配", "请更新客户端"},
        {412111010, "客户端版本与服务器不匹配", "请更新客户端"},
        {400111005, "该邀请已超时", kept},
        {400111016, "该与会人已离开", kept},
        {400111021, "邀请码无效", "可能是会议已结束或者输入错误"},
        {404111003, "邀请码无效", "可能是会议已结束或者输入错误"},
        {400111022, "已存在同名的会议", kept},
        {403103006, "企业视频会议使用人数已达上限", kept},
        {403103008, "企业视频会议使用人数已达上限", kept},
        {403103009, "请确认上次发起的会议已经解散", "如确认请在三分钟后重新发起"},
        {403103010, "当前视频会议参会人数已达上限", kept},
        {403103011, "当前视频会议参会人数已达上限", kept},
        {403103012, "当前视频会议参会人数已达上限", kept},
        {403103014, "您的会议室有另一场会议正在进行", "暂不能发起新的会议"},
        {403103015, "会议发起人已在其他会议中", "暂时无法加入会议"},
        {403111006, "您的权限不够,请联系主持人", kept},
        {403111009, "邀请已被接受或拒绝", kept},
        {404111007, "邀请已被接受或拒绝", kept},
        {404111008, "邀请已被接受或拒绝", kept},
        {403111018, "与会人数太多", kept},
        {403111023, "会议已锁定", "如需加入请联系主持人"},
        {403111024, "主持人已禁止自行解除静音", kept},
        {403111026, "会议已锁定，仅主持人可邀请参会", kept},
        {500111004, kept, kept},
        {500111011, "媒体服务忙，请稍后重试", kept},
        {500111012, "媒体服务忙，请稍后重试", kept},
        {500111013, "媒体服务忙，请稍后重试", kept},
        // Neighbours of listed codes and ranges, and codes of no row.
        {0, "服务器忙，请稍后重试", kept},
        {-1, "服务器忙，请稍后重试", kept},
        {-99997, "服务器忙，请稍后重试", kept},
        {99996, "服务器忙，请稍后重试", kept},
        {400111000, "服务器忙，请稍后重试", kept},
        {400111003, "服务器忙，请稍后重试", kept},
        {403103007, "服务器忙，请稍后重试", kept},
        {403103013, "服务器忙，请稍后重试", kept},
        {403111025, "服务器忙，请稍后重试", kept},
        {404111006, "服务器忙，请稍后重试", kept},
        {404111009, "服务器忙，请稍后重试", kept},
        {412111008, "服务器忙，请稍后重试", kept},
        {412111011, "服务器忙，请稍后重试", kept},
        {500111003, "服务器忙，请稍后重试", kept},
        {500111005, "服务器忙，请稍后重试", kept},
        {500111010, "服务器忙，请稍后重试", kept},
        {500111014, "服务器忙，请稍后重试", kept},
    };
    for (const auto& c : cases) {
        // Both strings are refilled for every row. With recognisable old contents, a string that
        // was left alone can be told from one that was cleared, and a text from the previous row
        // cannot pass as a result of this one.
        wxString message = "old message";
        wxString detail = "old detail";
        GetErrorDescription(c.code, message, detail);
        // Punctuation counts as well: the message for 403111006 has an ASCII comma where others
        // have a full-width one.
        EXPECT_EQ(Utf8(message), c.message ? c.message : "old message") << c.code;
        EXPECT_EQ(Utf8(detail), c.detail ? c.detail : "old detail") << c.code;
    }

    // As the launch screen calls it: two empty strings.
    wxString message, detail;
    // The row for 500111004 sets neither string, so empty input stays empty and the caller gets no
    // text at all, not even the server busy default.
    GetErrorDescription(500111004, message, detail);
    EXPECT_TRUE(message.empty() && detail.empty());
}
