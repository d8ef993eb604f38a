// Observer interfaces of the VexME media engine. Every callback arrives on an engine thread
// and has an empty default body, so an observer overrides only what it needs.
#pragma once

#include "VexMETypes.h"

namespace VexME {

class VexConferenceManagerObserver {
public:
    virtual ~VexConferenceManagerObserver() = default;

    virtual void onMembers(const std::vector<Member>& /*members*/) {}
    virtual void onConferenceUpdated(const ConferenceStatus& /*status*/) {}
    virtual void onUserJoin(const Member& /*member*/) {}
    virtual void onUserLeave(const std::string& /*uid*/) {}
    virtual void onMemberRecovered(const std::string& /*uid*/) {}
    virtual void onExtStateUpdate(const std::string& /*key*/, const std::string& /*value*/,
                                  const std::string& /*extra*/) {}
    virtual void onDismiss() {}
    virtual void onKickOut(const std::string& /*uid*/) {}
    virtual void onHostChanged(const std::string& /*uid*/) {}
    virtual void onRoleChanged(const std::vector<RoleArguments>& /*changes*/) {}
    virtual void onOptionsChanged(int64_t /*id*/, const std::string& /*fromUid*/,
                                  const std::map<std::string, bool>& /*options*/) {}
    virtual void onRequestSpeaking(int64_t /*id*/, const std::string& /*uid*/) {}
    virtual void onRevokeSpeakingRequest(int64_t /*id*/, const std::string& /*uid*/) {}
    virtual void onPermitSpeaking(int64_t /*id*/, const std::string& /*uid*/) {}
    virtual void onRejectSpeaking(int64_t /*id*/, const std::string& /*uid*/) {}
    virtual void onMainVenueChanged(int64_t /*id*/, const std::string& /*venue*/, const std::string& /*uid*/,
                                    const std::string& /*extra*/) {}
    virtual void onConnected(NetworkType /*type*/) {}
    virtual void onReconnecting(NetworkType /*type*/) {}
    virtual void onDisconnect(NetworkType /*type*/, const std::string& /*reason*/) {}
    virtual void onError(VexError /*error*/) {}
};

class VexAudioManagerObserver {
public:
    virtual ~VexAudioManagerObserver() = default;

    virtual void onAudioMute(const std::string& /*uid*/, MuteReason /*reason*/, const std::string& /*fromId*/,
                             const std::string& /*extra*/) {}
    virtual void onAudioUnmute(const std::string& /*uid*/, MuteReason /*reason*/,
                               const std::string& /*fromId*/, const std::string& /*extra*/) {}
    virtual void onMicrophoneVolume(int /*level*/) {}
    virtual void onMicrophoneDeviceData(const AudioDataContext& /*data*/) {}
    virtual void onSpeakerVolume(const std::string& /*uid*/, int /*level*/) {}
    virtual void onAudioFilePlayEnd() {}
    virtual void onActiveAudiosChanged(const std::vector<std::string>& /*uids*/) {}
    // requesterUid: the member who asks the local member to turn the microphone on.
    virtual void onRequestUnmute(int64_t /*requestId*/, const std::string& /*requesterUid*/,
                                 const std::string& /*extra*/) {}
    virtual void onRejectUnmute(int64_t /*requestId*/, const std::string& /*uid*/) {}
};

class VexVideoManagerObserver {
public:
    virtual ~VexVideoManagerObserver() = default;

    virtual void onVideoMute(const std::string& /*uid*/) {}
    virtual void onVideoUnmute(const std::string& /*uid*/) {}
    virtual void onActiveVideoUserChanged(uint32_t /*activeId*/, const std::string& /*uid*/) {}
    virtual void onVideoFirstFrameRender(const std::string& /*uid*/) {}
    virtual void onActiveVideoFirstFrameRender(uint32_t /*activeId*/) {}
    virtual void onActiveQualityState(QualityState /*state*/, uint32_t /*activeId*/) {}
    virtual void onVideoQualityState(QualityState /*state*/, std::string /*uid*/) {}
    virtual void onActiveVideoEnabled(uint32_t /*activeId*/, const std::string& /*uid*/, bool /*enabled*/) {}
    virtual void onActiveVideoQualityChanged(uint32_t /*activeId*/, Quality /*quality*/,
                                             BadReason /*reason*/) {}
    virtual void onVideoQualityChanged(const std::string& /*uid*/, Quality /*quality*/,
                                       BadReason /*reason*/) {}
    virtual void onNetWorkChanged(BadReason /*reason*/, Quality /*quality*/) {}
    virtual void onVideoFrameSizeChanged(const std::string& /*uid*/, uint32_t /*width*/,
                                         uint32_t /*height*/) {}
    virtual void onActiveVideoFrameSizeChanged(uint32_t /*activeId*/, uint32_t /*width*/,
                                               uint32_t /*height*/) {}
};

class VexDesktopManagerObserver {
public:
    virtual ~VexDesktopManagerObserver() = default;

    virtual void onDesktopShareEnabled(const std::string& /*uid*/, bool /*enabled*/) {}
    virtual void onDesktopFirstFrameRender(const std::string& /*uid*/) {}
    virtual void onActiveDesktopFirstFrameRender(uint32_t /*shareId*/) {}
    virtual void onSnapshotARGB(CaptureSource /*source*/, std::shared_ptr<std::vector<uint8_t>> /*pixels*/,
                                int /*width*/, int /*height*/, int /*stride*/) {}
    virtual void onCaptureEvent(CaptureSource /*source*/, DesktopCaptureEvent /*event*/) {}
    virtual void onDesktopShareSuspend(uint32_t /*shareId*/, bool /*suspended*/) {}
    virtual void onAssistRequest(const std::string& /*uid*/, AssistAction /*action*/) {}
    virtual void onAssistRequestCancel(const std::string& /*uid*/) {}
    virtual void onAssistResponse(const std::string& /*uid*/, DisposeResult /*result*/) {}
    virtual void onAssistDropout(DropoutType /*type*/, const std::string& /*uid*/) {}
    virtual void onRequestAssistTimeout(const std::string& /*uid*/) {}
    virtual void onAssistTimeout() {}
    virtual void onPowerPointStateUpdate(const std::string& /*uid*/, PowerPointState /*state*/) {}
    virtual void onPowerPointAction(const std::string& /*uid*/, PowerPointAction /*action*/) {}
    virtual void onActiveDesktopFrameSizeChanged(uint32_t /*shareId*/, uint32_t /*width*/,
                                                 uint32_t /*height*/) {}
    virtual void onDesktopNetworkEvent(DesktopNetworkEvent /*event*/) {}
};

class VexDeviceManagerObserver {
public:
    virtual ~VexDeviceManagerObserver() = default;

    virtual void onDeviceAdded(DeviceType /*type*/, const std::string& /*name*/, int /*index*/) {}
    virtual void onDeviceRemoved(DeviceType /*type*/, const std::string& /*name*/, int /*index*/) {}
    virtual void onDeviceUsedChanged(DeviceType /*type*/, const std::string& /*name*/, int /*index*/) {}
    virtual void onDeviceError(DeviceType /*type*/, const std::string& /*name*/) {}
};

}  // namespace VexME
