#pragma once

// Helpers of the settings tests: a recording device-settings controller with scripted lists, and
// a fixture that hosts one settings body on a frame.
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bookctrl.h>

#include "control/SettingController.h"
#include "model/Events.h"
#include "support/GuiTest.h"
#include "support/TestApp.h"
#include "util/Config.h"
#include "view/setting/SettingBody.h"
#include "view/widget/VideoRender.h"

namespace Veltrano {
namespace Test {

// Records every call as text ("SetCamera 1", "PreviewCamera 16096", "StopPreview 16096") and
// answers the lists and selections a test scripts.
class RecordingSettingController : public Fenwyr::SettingController {
public:
    DeviceList Cameras() override { return Log("Cameras"), cameras; }
    DeviceList Microphones() override { return Log("Microphones"), microphones; }
    DeviceList Speakers() override { return Log("Speakers"), speakers; }
    void SetCamera(int32_t index) override { Log("SetCamera " + std::to_string(index)); }
    void SetMicrophone(int32_t index) override { Log("SetMicrophone " + std::to_string(index)); }
    void SetSpeaker(int32_t index) override { Log("SetSpeaker " + std::to_string(index)); }
    int32_t GetCameraSelected() override { return cameraSelected; }
    int32_t GetMicrophoneSelected() override { return microphoneSelected; }
    int32_t GetSpeakerSelected() override { return speakerSelected; }
    void SetSpeakerVolume(float) override { Log("SetSpeakerVolume"); }
    void PreviewCamera(VideoRender* tile) override {
        unsigned tag = 0;
        tile->Tag().GetAs(&tag);
        Log("PreviewCamera " + std::to_string(tag));
    }
    void StopPreview(int32_t tag) override { Log("StopPreview " + std::to_string(tag)); }
    void StartAudition() override { Log("StartAudition"); }
    void StopAudition() override { Log("StopAudition"); }
    void SpeakerDetect() override { Log("SpeakerDetect"); }
    void LoadConfig() override { Log("LoadConfig"); }

    // The calls since the last take, in order.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const auto& c : calls) {
            n += c == call;
        }
        return n;
    }

    DeviceList cameras{{0, "Camera A", "cam-a"}, {1, "Camera B", "cam-b"}};
    DeviceList microphones{{0, "Mic A", "mic-a"}, {1, "Mic B", "mic-b"}, {2, "Mic C", "mic-c"}};
    DeviceList speakers{{0, "Speaker A", "spk-a"}};
    int32_t cameraSelected = 1;
    int32_t microphoneSelected = 2;
    int32_t speakerSelected = 0;
    std::vector<std::string> calls;

private:
    void Log(const std::string& call) { calls.push_back(call); }
};

// The settings events the application object received since the last take, as text
// ("self 1", "mirror 0", "view 1"), in order.
inline std::vector<std::string> TakeSettingEvents() {
    std::vector<std::string> out;
    for (const auto& e : Recorder().Take()) {
        if (e->GetEventType() == Fenwyr::fwEVT_SHOW_SLEF_WITH_ACTIVE) {
            out.push_back("self " + std::to_string(static_cast<Fenwyr::ShowSelfWithActiveEvent&>(*e).m_show));
        } else if (e->GetEventType() == Fenwyr::fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT) {
            out.push_back("mirror " + std::to_string(static_cast<Fenwyr::ShowMirrorInLocalVideoEvent&>(*e).m_mirror));
        } else if (e->GetEventType() == Fenwyr::fwEVT_VIEW_MODE_CHANGE) {
            out.push_back("view " + std::to_string(static_cast<Fenwyr::OnViewModeChangeEvent&>(*e).m_viewMode));
        }
    }
    return out;
}

// Runs the loop until no handler has queued events or calls left (bounded).
inline void SettlePending(int timeoutMs = 3000) {
    GuiTest::PumpFor(20);
    GuiTest::Pump([] { return !wxTheApp->HasPendingEvents(); }, timeoutMs);
}

// One settings body with the popup's record on a host frame, created and hidden as the hosts do;
// a fresh configuration file and event record.
class SettingBodyTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::remove(Fenwyr::ConfigFile::Path().utf8_str());
        Recorder().Clear();
    }

    Fenwyr::SettingBody* MakeBody(bool withViewPage = false) {
        Fenwyr::SettingBody::Config config = Fenwyr::SettingBody::Config::ForSettingPopup();
        config.with_view_page = withViewPage;
        wxPanel* host = MakeHost(wxPoint(100, 100), wxSize(config.body_size.x, config.body_size.y));
        m_body = new Fenwyr::SettingBody(config, &m_controller);
        m_body->Create(host, wxID_ANY, wxPoint(0, 0), config.body_size, wxBORDER_NONE);
        m_body->SetBackgroundColour(*wxWHITE);
        m_body->Show(false);
        ShowFrame(100);
        Settle();
        m_controller.Take();
        Recorder().Clear();
        return m_body;
    }

    // Runs the loop until the queued steps (deferred calls, page notifications) have run.
    void Settle() {
        SettlePending();
    }

    RecordingSettingController m_controller;
    Fenwyr::SettingBody* m_body = nullptr;
};

}  // namespace Test
}  // namespace Veltrano
