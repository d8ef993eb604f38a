// Records, enumerations and callback types of the VexME media engine.
//
// This header is plain C++17: it includes no X11, GTK or toolkit header, so it can
// sit in any translation unit (protobuf-generated headers included). Native windows
// travel as `NativeWindow`, a pointer-sized value that carries an X11 window id.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace VexME {

// ---------------------------------------------------------------------------------------------
// Native window handle. The engine draws into the X11 window whose id this carries. It is
// built from an integer window id or from a pointer-sized handle whose value is the id
// (what a video tile hands out), so both kinds of caller pass their value unchanged.
// `excludeWindow` also accepts toolkit widget handles: the engine only records those.
struct NativeWindow {
    uint64_t value = 0;

    NativeWindow() = default;
    NativeWindow(const void* handle) : value(reinterpret_cast<uintptr_t>(handle)) {}
    template <class T, class = std::enable_if_t<std::is_integral<T>::value>>
    NativeWindow(T id) : value(static_cast<uint64_t>(id)) {}

    uint32_t xid() const { return static_cast<uint32_t>(value); }
    explicit operator bool() const { return value != 0; }
};

// ---------------------------------------------------------------------------------------------
// Enumerations. Values the client tests are fixed; the names are this engine's.

struct Role {
    // 1 and 2 carry host rights; 2 is the host a creator becomes and that role changes
    // announce; 3 and above are ordinary members.
    enum Type : int32_t { Unknown = 0, Manager = 1, Host = 2, Participant = 3, Audience = 4 };
};

enum NetworkType : int32_t { NetworkAudio = 1, NetworkVideo = 2, NetworkDesktop = 3, NetworkSignal = 4 };

// Why a microphone was muted or unmuted. 0 is the mute of everybody.
enum MuteReason : int32_t { MuteAll = 0, MuteByHost = 1, MuteBySelf = 2 };

enum Quality : int32_t { QualityBad = 0, QualityPoor = 1, QualityGood = 2 };

enum BadReason : int32_t { BadNone = 0, BadNetwork = 1, BadCpu = 2, BadDevice = 3 };

enum QualityState : int32_t { QualityStateNormal = 0, QualityStateDegraded = 1, QualityStateSuspended = 2 };

// 0: the local network is too weak for the local share; 1: the sharer's network is weak.
enum DesktopNetworkEvent : int32_t { DesktopLocalNetworkWeak = 0, DesktopSharerNetworkWeak = 1 };

// Engine log levels; initLogger keeps lines up to the level it is given.
enum Logginglevel : int32_t {
    LogNone = 0,
    LogFatal = 1,
    LogError = 2,
    LogWarning = 3,
    LogInfo = 4,
    LogDebug = 5,
    LogTrace = 6
};

enum VexError : int32_t { VexErrorNone = 0, VexErrorInternal = 1, VexErrorDevice = 2, VexErrorNetwork = 3 };

enum DeviceType : int32_t { DeviceCamera = 0, DeviceMicrophone = 1, DeviceSpeaker = 2 };

enum CaptureSource : int32_t { CaptureScreen = 0, CaptureWindow = 1 };

enum DesktopCaptureEvent : int32_t { CaptureStarted = 0, CaptureStopped = 1, CaptureFailed = 2 };

enum AssistAction : int32_t { AssistControl = 0, AssistAnnotate = 1 };

enum DisposeResult : int32_t { DisposeAccepted = 0, DisposeRejected = 1 };

enum DropoutType : int32_t { DropoutLocal = 0, DropoutRemote = 1 };

enum PowerPointState : int32_t { PowerPointClosed = 0, PowerPointOpened = 1, PowerPointShowing = 2 };

enum PowerPointAction : int32_t { PowerPointPrevious = 0, PowerPointNext = 1 };

// Codes of engine results the stand-in produces on its own (0 is success).
enum ErrorCode : int32_t {
    ErrorNone = 0,
    ErrorAudioLockedByHost = 9996,  // the host holds the microphones muted
    ErrorAlreadyInMeeting = 9997,
    ErrorInvalidParameter = 9999,
    ErrorInvalidDevice = 11000,
    ErrorCameraStart = 11002,
    ErrorNotInMeeting = 13002,
    ErrorNetwork = 99997,
    ErrorMemberNotFound = 4003105,
};

// ---------------------------------------------------------------------------------------------
// Records.

struct Member {
    std::string uid;
    std::string displayName;  // UTF-8
    uint8_t audioOn = 0;
    uint8_t videoOn = 0;
    uint8_t local = 0;       // this client's own participant
    int32_t clientType = 0;  // 5: meeting-room device
    std::string avatarUrl;
    Role::Type role = Role::Participant;
};

struct ConferenceStatus {
    enum ViewState : int32_t { Video = 0, Desktop = 1, Whiteboard = 2, FastDesktop = 3 };

    int32_t viewState = Video;
    // Two engine-defined flags (neutral names); the stand-in keeps both 0.
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    int64_t elapsedSeconds = 0;
    std::string ownerUid;  // member whose share or whiteboard the view shows
};

struct RoleArguments {
    Role::Type role = Role::Participant;
    int32_t marker = 0;  // 1: the host left or came back (temporary-host case)
    std::string uid;
    int64_t requestId = 0;
    std::vector<std::string> uids;
    std::string extra;
};

struct Result {
    int32_t code = 0;  // 0 success
    std::string message;
};

// Join parameters: all defaults start an instant meeting; `code` joins by invitation code;
// `number` and `domain` start or join a meeting by its number.
struct ConferenceSettings {
    std::string code;
    std::string number;
    std::string domain;
    std::string displayName;  // empty: the name the engine was authenticated with
    std::map<std::string, std::string> properties;
};

struct VideoOptions {
    std::vector<uint32_t> resolutions;    // heights in lines
    std::vector<bool> resolutionEnabled;  // parallel to resolutions
    bool startVideoMuted = false;
};

struct VexConfiguration {
    VideoOptions video;
    int32_t maxResolution = 720;
    bool startAudioMuted = false;
    std::string excludedAudioDevice;
    std::string resourcePath;  // folder of the client's executable
    // Engine constants (names and meaning are this engine's; callers keep the defaults).
    int32_t sessionTimeoutSeconds = 300;
    int32_t statisticsIntervalSeconds = 10;
    int32_t shareResolution = 720;
    int32_t requestTimeoutMs = 10000;
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGain = true;
    bool hardwareDecoding = false;
};

struct ConferenceInfoEx {
    Role::Type ownRole = Role::Participant;
    std::string meetingNumber;
    ConferenceStatus status;
    std::string dataServerAddress;
    std::map<std::string, bool> options;  // "locked", "muted", "unmuteSelfEnabled"
    bool hostReturned = false;            // the host role came back to this member
};

// How a video is fitted into its window: `mode` 0 keeps the aspect width:height, 2 uses
// the output size width x height; `option` 1 fills (crops), 0 fits.
struct StretchContext {
    bool enabled = false;
    int32_t mode = 0;
    int32_t option = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Audio levels (microphone test, speaking levels) run from silence, 0, to a full-scale
// 16-bit sample, 32767.
constexpr int32_t kMaxAudioLevel = 32767;

struct AudioDataContext {
    int32_t level = 0;  // 0..32767 (kMaxAudioLevel), like every audio level the engine reports
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// A camera entry: index, display name (UTF-8), detail.
using DeviceInfo = std::tuple<int32_t, std::string, std::string>;

// Size of the detail buffer of getMicrophone and getSpeaker, terminating zero included.
constexpr int kDeviceDetailSize = 128;

// Completions: each is called exactly once, on an engine thread, never inside the call.
using Completion = std::function<void(int32_t code)>;
using JoinCompletion = std::function<void(Result result)>;
using TagCompletion = std::function<void(int32_t code, uint32_t tag)>;

}  // namespace VexME
