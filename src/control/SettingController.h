#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <wx/string.h>

namespace VexME {
class VexAudioManagerI;
class VexDeviceManagerI;
class VexVideoManagerI;
}  // namespace VexME

namespace Veltrano {

class VideoRender;

namespace Fenwyr {

// The one place through which the views list, choose and test the local media
// devices. Choices are remembered by device name in the configuration file and
// restored by LoadConfig.
class SettingController {
public:
    // One device: the engine's index, its display name (UTF-8) and the engine's detail text.
    using Device = std::tuple<int32_t, std::string, std::string>;
    using DeviceList = std::vector<Device>;

    // Root-group keys of the configuration file holding the chosen devices' names.
    static const wxString m_keyCamera;      // "camera"
    static const wxString m_keyMicrophone;  // "microphone"
    static const wxString m_keySpeaker;     // "speaker"

    virtual ~SettingController() = default;

    virtual DeviceList Cameras() = 0;
    virtual DeviceList Microphones() = 0;
    virtual DeviceList Speakers() = 0;
    // Select the device with that engine index and remember its name; a negative index
    // does nothing.
    virtual void SetCamera(int32_t index) = 0;
    virtual void SetMicrophone(int32_t index) = 0;
    virtual void SetSpeaker(int32_t index) = 0;
    virtual int32_t GetCameraSelected() = 0;
    virtual int32_t GetMicrophoneSelected() = 0;
    virtual int32_t GetSpeakerSelected() = 0;
    virtual void SetSpeakerVolume(float volume) = 0;
    // Shows the camera preview in the tile (keyed by the tile's tag, an unsigned number)
    // and returns at once; the tile's stop-play function ends it.
    virtual void PreviewCamera(VideoRender* tile) = 0;
    virtual void StopPreview(int32_t tag) = 0;
    // Microphone test: the engine reports levels through the audio observer until stopped.
    virtual void StartAudition() = 0;
    virtual void StopAudition() = 0;
    // Plays the speaker-test sound on the selected speaker.
    virtual void SpeakerDetect() = 0;
    // Re-applies the remembered choices (camera, microphone, speaker, in that order).
    virtual void LoadConfig() = 0;
    // The engine is about to be destroyed: from here on, stop-play calls of preview tiles
    // that still exist (a settings box closed after the engine went) reach nothing.
    virtual void EngineGoing() {}
};

// SettingController over the media engine's device, video and audio managers (the
// engine owns them; they must outlive the controller). GUI thread only; the preview
// calls reach the engine on a worker of the controller's own.
class SettingControllerImpl : public SettingController {
public:
    // The speaker-test sound, relative to the working directory (the executable's folder).
    static const char* const kTestSound;  // "res/TestSound.mp3"

    SettingControllerImpl(VexME::VexDeviceManagerI& device, VexME::VexVideoManagerI& video,
                          VexME::VexAudioManagerI& audio);
    // Waits for the preview calls already asked for; later stop-play calls of tiles go to
    // the engine directly.
    ~SettingControllerImpl() override;
    SettingControllerImpl(const SettingControllerImpl&) = delete;
    SettingControllerImpl& operator=(const SettingControllerImpl&) = delete;

    DeviceList Cameras() override;
    DeviceList Microphones() override;
    DeviceList Speakers() override;
    void SetCamera(int32_t index) override;
    void SetMicrophone(int32_t index) override;
    void SetSpeaker(int32_t index) override;
    int32_t GetCameraSelected() override { return m_camera; }
    int32_t GetMicrophoneSelected() override { return m_microphone; }
    int32_t GetSpeakerSelected() override { return m_speaker; }
    void SetSpeakerVolume(float volume) override;
    void PreviewCamera(VideoRender* tile) override;
    void StopPreview(int32_t tag) override;
    void StartAudition() override;
    void StopAudition() override;
    void SpeakerDetect() override;
    void LoadConfig() override;
    void EngineGoing() override;

    // The engine calls of a preview of the window `window` (an X11 window id) at the
    // given size: started in the order asked, each stop after every start before it.
    void StartPreview(const void* window, uint32_t tag, int width, int height);

private:
    class EngineCalls;

    // Writes the name of the device with that index (when the list has it) under `key`.
    static void StoreName(const wxString& key, const DeviceList& devices, int32_t index);
    // The first device whose name is exactly `name`; -1 when none is.
    static int32_t FindByName(const DeviceList& devices, const wxString& name);

    VexME::VexDeviceManagerI& m_device;
    VexME::VexVideoManagerI& m_video;
    VexME::VexAudioManagerI& m_audio;
    int32_t m_camera = 0;
    int32_t m_microphone = 0;
    int32_t m_speaker = 0;
    std::shared_ptr<EngineCalls> m_engineCalls;  // shared with the tiles' stop-play functions
};

}  // namespace Fenwyr
}  // namespace Veltrano
