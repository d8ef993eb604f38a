// The VexME media engine: signalling, audio, video, desktop sharing, devices and the data
// stream of a meeting. The engine root is made once with VexMediaEngineI::create; the
// managers it hands out are owned by the engine and stay valid for its life.
//
// Threads: every entry point may be called from any thread. Completions and observer
// callbacks run on engine threads, never on the caller's stack; each completion runs exactly
// once (an operation that the engine drops, such as a cancelled join, never completes).
// After setObserver returns (null included), no callback runs on the observer it replaced,
// unless setObserver was called from inside one of that observer's callbacks.
#pragma once

#include "VexDataStream.h"
#include "VexMEObservers.h"
#include "VexMETypes.h"

namespace VexME {

class VexAudioManagerI {
public:
    virtual ~VexAudioManagerI() = default;

    virtual void muteLocalAsync(Completion done) = 0;
    virtual void unmuteLocalAsync(Completion done) = 0;
    virtual void muteOtherAsync(const std::string& uid, Completion done) = 0;
    // Asks the member to turn the microphone on; the member's unmute (or refusal) follows later.
    virtual void unmuteOtherAsync(const std::string& uid, Completion done) = 0;
    // mute: mute (true) or release (false) everybody but the hosts; allowSelfUnmute: whether
    // members may unmute themselves afterwards.
    virtual void muteAllAsync(Completion done, bool mute, bool allowSelfUnmute) = 0;
    // Plays a sound file on the selected speaker; onAudioFilePlayEnd follows.
    virtual int playFile(const std::string& path, int loops) = 0;
    // Microphone test: levels arrive through onMicrophoneDeviceData until stopAudition.
    virtual int startAudition() = 0;
    virtual int stopAudition() = 0;
    virtual void setObserver(VexAudioManagerObserver* observer) = 0;
};

class VexVideoManagerI {
public:
    virtual ~VexVideoManagerI() = default;

    // The local camera as the other members see it.
    virtual void muteLocalAsync(Completion done) = 0;
    virtual void unmuteLocalAsync(Completion done) = 0;
    // Draws a member's video into a window; quality is 180, 360 or 720 lines. A second
    // subscription of the same uid moves it to the new window.
    virtual void subscribeVideoAsync(const std::string& uid, NativeWindow window, uint32_t quality,
                                     Completion done) = 0;
    // Stops drawing into the member's window before it returns.
    virtual void unsubscribeVideoAsync(const std::string& uid, Completion done) = 0;
    // Draws whoever is the active speaker; the completion gives the subscription's tag.
    virtual void subscribeActiveVideoAsync(NativeWindow window, uint32_t quality, TagCompletion done) = 0;
    virtual void unsubscribeActiveVideoAsync(uint32_t tag, Completion done) = 0;
    virtual int updateSubscribeQuality(const std::string& uid, uint32_t quality, int flags) = 0;
    virtual int setVideoOutputStretch(const std::string& uid, const StretchContext& stretch) = 0;
    virtual int setActiveVideoOutputStretch(uint32_t tag, const StretchContext& stretch) = 0;
    virtual int setVideoPreviewStretch(uint32_t tag, const StretchContext& stretch) = 0;
    // Local camera preview into a window, keyed by the caller's tag; the same tag again
    // moves the preview to the new window. stopPreview stops drawing before it returns.
    virtual int startPreview(NativeWindow window, uint32_t tag) = 0;
    virtual int stopPreview(uint32_t tag) = 0;
    virtual int enableLocalVideoMirroringPreview(bool enable) = 0;
    virtual int enableActiveVideoWithSelf(bool enable) = 0;
    virtual int enableVideoPostProcessing(bool denoise, bool enhance, int level = 0) = 0;
    // Statistics texts of the sent and the received video.
    virtual std::string getSendStatistics() = 0;
    virtual std::string getReceiveStatistics() = 0;
    virtual void setObserver(VexVideoManagerObserver* observer) = 0;
};

class VexDesktopManagerI {
public:
    virtual ~VexDesktopManagerI() = default;

    virtual void startDesktopShareAsync(Completion done) = 0;
    virtual void stopDesktopShareAsync(Completion done) = 0;
    // Draws the share of whoever shares; the completion gives the share's id.
    virtual void subscribeActiveDesktopAsync(NativeWindow window, TagCompletion done) = 0;
    virtual void unsubscribeActiveDesktopAsync(uint32_t shareId, Completion done) = 0;
    // Windows to leave out of the captured picture (X11 ids or toolkit handles).
    virtual int excludeWindow(NativeWindow window) = 0;
    virtual int clearExcludedWindows() = 0;
    virtual void setObserver(VexDesktopManagerObserver* observer) = 0;
};

class VexDeviceManagerI {
public:
    virtual ~VexDeviceManagerI() = default;

    virtual int getCameras(std::vector<DeviceInfo>& cameras) = 0;
    virtual int getMicrophones(std::map<int32_t, std::string>& microphones) = 0;
    virtual int getSpeakers(std::map<int32_t, std::string>& speakers) = 0;
    // Writes the device's detail text, zero-terminated, into detail[kDeviceDetailSize].
    virtual int getMicrophone(int32_t index, char* detail, int flags) = 0;
    virtual int getSpeaker(int32_t index, char* detail, int flags) = 0;
    virtual int selectCamera(int32_t index) = 0;  // 0 when taken
    virtual int selectMicrophone(int32_t index) = 0;
    virtual int selectSpeaker(int32_t index) = 0;
    // Index of the device in use; negative when there is none.
    virtual int currentCamera() = 0;
    virtual int currentMicrophone() = 0;
    virtual int currentSpeaker() = 0;
    // Index of the device last selected (the system default before any selection).
    virtual int selectedMicrophone() = 0;
    virtual int selectedSpeaker() = 0;
    virtual void setMasterSpeakerVolume(float volume) = 0;  // 0.0 .. 1.0
    virtual void setObserver(VexDeviceManagerObserver* observer) = 0;
};

class VexConferenceManagerI {
public:
    virtual ~VexConferenceManagerI() = default;

    // Instant meeting (all settings at their defaults) or a meeting by number and domain.
    virtual void startConference(const ConferenceSettings& settings, JoinCompletion done) = 0;
    // Join by invitation code.
    virtual void joinConference(const ConferenceSettings& settings, JoinCompletion done) = 0;
    // Drops a pending start or join: its completion is not called.
    virtual void cancelJoin() = 0;
    virtual void leaveConference() = 0;
    virtual void endConference() = 0;
    virtual void setConfiguration(const VexConfiguration& configuration) = 0;
    virtual void transferHost(const std::string& uid, Completion done) = 0;
    // Option names: "locked", "muted", "unmuteSelfEnabled".
    virtual void updateOptions(const std::map<std::string, bool>& options, Completion done) = 0;
    // view: ConferenceStatus::ViewState.
    virtual void switchView(int32_t view, Completion done) = 0;
    virtual ConferenceInfoEx getConferenceInfo() = 0;
    virtual VexAudioManagerI* getAudioManager() = 0;
    virtual VexVideoManagerI* getVideoManager() = 0;
    virtual VexDesktopManagerI* getDesktopManager() = 0;
    virtual void setObserver(VexConferenceManagerObserver* observer) = 0;
};

class VexMediaEngineI {
public:
    virtual ~VexMediaEngineI() = default;

    // The engine (one per process; a second create returns the same one until destroy).
    static std::shared_ptr<VexMediaEngineI> create();
    // Stops the engine's threads and drawing; safe without a prior create.
    static void destroy();
    // Writes the engine's own log to folder/fileName. Returns 0 when the file is open.
    static int initLogger(Logginglevel level, bool console, bool async, const std::string& folder,
                          const std::string& fileName, int maxSizeMb);
    static std::string version();
    // A new data stream, owned by the caller. Its callbacks run while an engine exists.
    static VexDataStreamI* createVexDataStream();

    virtual int setServerAddress(const std::string& conferenceUrl, const std::string& metricsUrl,
                                 const std::string& extra) = 0;
    // Identity of the client product; both numbers may be updated by the engine.
    virtual int setIdCard(int& product, int& platform, const std::string& extra) = 0;
    // Synchronous; 0 when the access token is accepted.
    virtual int authenticate(const std::string& accessToken, const std::string& hostName) = 0;
    virtual VexConferenceManagerI* getConferenceManager() = 0;
    virtual VexDeviceManagerI* getDeviceManager() = 0;
};

}  // namespace VexME
