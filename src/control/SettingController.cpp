#include "control/SettingController.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <map>

#include <VexMediaEngine.h>
#include <wx/any.h>
#include <wx/log.h>

#include "control/EngineCallQueue.h"
#include "util/Config.h"
#include "util/Log.h"
#include "view/widget/VideoRender.h"

namespace Veltrano {
namespace Fenwyr {

const wxString SettingController::m_keyCamera = wxS("camera");
const wxString SettingController::m_keyMicrophone = wxS("microphone");
const wxString SettingController::m_keySpeaker = wxS("speaker");

const char* const SettingControllerImpl::kTestSound = "res/TestSound.mp3";

namespace {

// Microphones or speakers: the engine's map in ascending index order, each with the
// detail text the engine writes for it.
template <typename GetDetail>
SettingController::DeviceList AudioDevices(const std::map<int32_t, std::string>& names, GetDetail getDetail) {
    SettingController::DeviceList devices;
    for (const auto& entry : names) {
        char detail[VexME::kDeviceDetailSize];
        std::memset(detail, 0, sizeof(detail));
        getDetail(entry.first, detail);
        devices.emplace_back(entry.first, entry.second, std::string(detail, ::strnlen(detail, sizeof(detail))));
    }
    return devices;
}

}  // namespace

// The engine's preview calls and the audio tests' calls, made in the order they were asked for
// on the shared engine-call worker, so that a stop never overtakes the start it ends. Nothing
// waits for the engine (a thread of its own may hold its lock through a long step): a stop is
// queued like a start, and the window of a tile that goes meanwhile is held (hidden) until the
// stop has been made.
class SettingControllerImpl::EngineCalls {
public:
    EngineCalls(VexME::VexVideoManagerI& video, VexME::VexAudioManagerI& audio)
        : m_video(video), m_audio(audio), m_calls("Settings engine call") {}

    void Start(VexME::NativeWindow window, uint32_t tag, const VexME::StretchContext& stretch) {
        if (m_engineGone) {
            return;
        }
        // The worker may outlive this queue: the calls hold the engine's manager, not the queue.
        VexME::VexVideoManagerI* video = &m_video;
        m_calls.Post([video, window, tag, stretch] {
            video->startPreview(window, tag);
            video->setVideoPreviewStretch(tag, stretch);
        });
    }

    // `release` (a hold on the tile's window, or nothing) runs once the stop has been made.
    void Stop(uint32_t tag, std::function<void()> release = nullptr) {
        if (m_engineGone) {
            // Silently: these windows go after the log, where a line would open a message box.
            if (release) release();
            return;
        }
        VexME::VexVideoManagerI* video = &m_video;
        m_calls.Post([video, tag] { video->stopPreview(tag); }, std::move(release));
    }

    // A call of the audio manager whose result nobody needs (the microphone and speaker tests).
    void Audio(std::function<void(VexME::VexAudioManagerI&)> call) {
        if (m_engineGone) {
            return;
        }
        VexME::VexAudioManagerI* audio = &m_audio;
        m_calls.Post([audio, call] { call(*audio); });
    }

    // The calls already queued are still made; later starts and stops reach nothing (GUI
    // thread). The engine goes once the workers have ended (EngineCallQueue::WaitAllEnded).
    void EngineGoing() {
        m_calls.Close();
        m_engineGone = true;
    }

private:
    VexME::VexVideoManagerI& m_video;
    VexME::VexAudioManagerI& m_audio;
    bool m_engineGone = false;
    EngineCallQueue m_calls;
};

SettingControllerImpl::SettingControllerImpl(VexME::VexDeviceManagerI& device, VexME::VexVideoManagerI& video,
                                             VexME::VexAudioManagerI& audio)
    : m_device(device),
      m_video(video),
      m_audio(audio),
      m_camera(0),
      m_microphone(device.selectedMicrophone()),
      m_speaker(device.selectedSpeaker()),
      m_engineCalls(std::make_shared<EngineCalls>(video, audio)) {}

SettingControllerImpl::~SettingControllerImpl() = default;

void SettingControllerImpl::EngineGoing() {
    m_engineCalls->EngineGoing();
}

SettingController::DeviceList SettingControllerImpl::Cameras() {
    DeviceList cameras;
    m_device.getCameras(cameras);
    return cameras;
}

SettingController::DeviceList SettingControllerImpl::Microphones() {
    std::map<int32_t, std::string> names;
    m_device.getMicrophones(names);
    return AudioDevices(names, [this](int32_t index, char* detail) { m_device.getMicrophone(index, detail, 0); });
}

SettingController::DeviceList SettingControllerImpl::Speakers() {
    std::map<int32_t, std::string> names;
    m_device.getSpeakers(names);
    return AudioDevices(names, [this](int32_t index, char* detail) { m_device.getSpeaker(index, detail, 0); });
}

void SettingControllerImpl::StoreName(const wxString& key, const DeviceList& devices, int32_t index) {
    for (const auto& device : devices) {
        if (std::get<0>(device) == index) {
            const wxString name = wxString::FromUTF8(std::get<1>(device));
            ConfigFile::Use([&key, &name](ConfigFile& config) { config->Write(key, name); });
            return;
        }
    }
}

void SettingControllerImpl::SetCamera(int32_t index) {
    if (index < 0) {
        return;
    }
    const int result = m_device.selectCamera(index);
    if (result != 0) {
        // The engine keeps its camera: remembering the refused one would make every
        // later LoadConfig ask for it again.
        VLOG_WARNING("Set camera failed %d.", result);
        return;
    }
    m_camera = index;
    StoreName(m_keyCamera, Cameras(), index);
}

void SettingControllerImpl::SetMicrophone(int32_t index) {
    if (index < 0) {
        return;
    }
    m_device.selectMicrophone(index);
    m_microphone = index;
    StoreName(m_keyMicrophone, Microphones(), index);
}

void SettingControllerImpl::SetSpeaker(int32_t index) {
    if (index < 0) {
        return;
    }
    m_device.selectSpeaker(index);
    m_speaker = index;
    StoreName(m_keySpeaker, Speakers(), index);
}

void SettingControllerImpl::SetSpeakerVolume(float volume) {
    m_device.setMasterSpeakerVolume(volume);
}

void SettingControllerImpl::PreviewCamera(VideoRender* tile) {
    if (!tile) {
        return;
    }
    std::shared_ptr<EngineCalls> previews = m_engineCalls;
    tile->SetStopPlayFunction([previews, tile](wxAny tag) {
        unsigned int value = 0;
        if (!tag.GetAs(&value)) {
            VLOG_ERROR("A preview tile's tag is not an unsigned number; its preview is not stopped.");
            return;
        }
        previews->Stop(value, tile->HoldWindow());
    });
    unsigned int tag = 0;
    if (!tile->Tag().GetAs(&tag)) {
        VLOG_ERROR("A preview tile's tag is not an unsigned number; no preview started.");
        return;
    }
    const wxSize size = tile->GetVideoSize();
    StartPreview(tile->GetVideoHandle(), tag, size.GetWidth(), size.GetHeight());
}

void SettingControllerImpl::StartPreview(const void* window, uint32_t tag, int width, int height) {
    VexME::StretchContext stretch;
    stretch.enabled = true;
    stretch.mode = 2;
    stretch.option = 0;
    stretch.width = width;
    stretch.height = height;
    m_engineCalls->Start(VexME::NativeWindow(window), tag, stretch);
}

void SettingControllerImpl::StopPreview(int32_t tag) {
    m_engineCalls->Stop(static_cast<uint32_t>(tag));
}

void SettingControllerImpl::StartAudition() {
    m_engineCalls->Audio([](VexME::VexAudioManagerI& audio) { audio.startAudition(); });
}

void SettingControllerImpl::StopAudition() {
    m_engineCalls->Audio([](VexME::VexAudioManagerI& audio) { audio.stopAudition(); });
}

void SettingControllerImpl::SpeakerDetect() {
    m_engineCalls->Audio([](VexME::VexAudioManagerI& audio) { audio.playFile(kTestSound, 0); });
}

int32_t SettingControllerImpl::FindByName(const DeviceList& devices, const wxString& name) {
    for (const auto& device : devices) {
        if (wxString::FromUTF8(std::get<1>(device)) == name) {
            return std::get<0>(device);
        }
    }
    return -1;
}

void SettingControllerImpl::LoadConfig() {
    wxString camera;
    wxString microphone;
    wxString speaker;
    const bool read = ConfigFile::Use([&](ConfigFile& config) {
        camera = config->Read(m_keyCamera, wxString());
        microphone = config->Read(m_keyMicrophone, wxString());
        speaker = config->Read(m_keySpeaker, wxString());
    });
    if (!read) {
        return;  // the program is ending: the devices stay as they are
    }
    // A stored name selects the first device of that name and nothing when none is
    // present (the name stays for when it comes back); no name takes the engine's
    // current device, which also remembers it.
    auto restore = [](const wxString& stored, const std::function<DeviceList()>& list,
                      const std::function<int()>& current, const std::function<void(int32_t)>& select) {
        if (!stored.empty()) {
            const int32_t index = FindByName(list(), stored);
            if (index >= 0) {
                select(index);
            }
            return;
        }
        const int index = current();
        if (index >= 0) {
            select(index);
        }
    };
    restore(
        camera, [this] { return Cameras(); }, [this] { return m_device.currentCamera(); },
        [this](int32_t i) { SetCamera(i); });
    restore(
        microphone, [this] { return Microphones(); }, [this] { return m_device.currentMicrophone(); },
        [this](int32_t i) { SetMicrophone(i); });
    restore(
        speaker, [this] { return Speakers(); }, [this] { return m_device.currentSpeaker(); },
        [this](int32_t i) { SetSpeaker(i); });
}

}  // namespace Fenwyr
}  // namespace Veltrano
