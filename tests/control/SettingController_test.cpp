// Device choices against the stand-in engine's programmable devices, with the
// configuration file in the test's temporary home.
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <VexMESim.h>
#include <gtest/gtest.h>

#include "control/EngineCallQueue.h"
#include "control/SettingController.h"
#include "support/ConfigFixture.h"
#include "support/LogCapture.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "util/Config.h"
#include "view/widget/EngineWindowHolds.h"
#include "view/widget/VideoRender.h"

// X11 last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;
using Calls = std::vector<std::string>;

namespace {

// The arguments of every engine call of `op`, one text each ("1", "0x1a00001 1602").
Calls CallsOf(const std::string& op) {
    Calls out;
    for (const auto& call : VexME::Sim::calls(op)) {
        std::string text;
        for (const auto& arg : call.args) {
            text += (text.empty() ? "" : " ") + arg;
        }
        out.push_back(text);
    }
    return out;
}

VexME::Sim::Outcome Outcome(int32_t code, int delayMs = -1) {
    VexME::Sim::Outcome outcome;
    outcome.code = code;
    outcome.delayMs = delayMs;
    return outcome;
}

std::string Stored(const wxString& key) {
    ConfigFile config;
    return config->HasEntry(key) ? config.ReadUtf8(key) : "<absent>";
}

class SettingControllerTest : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        engine = VexME::VexMediaEngineI::create();
        ASSERT_TRUE(engine);
        VexME::Sim::reset();
        VexME::Sim::setDefaultDelay(5);
        devices = engine->getDeviceManager();
        video = engine->getConferenceManager()->getVideoManager();
        audio = engine->getConferenceManager()->getAudioManager();
    }
    void TearDown() override {
        EXPECT_TRUE(EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));
        engine.reset();
        VexME::VexMediaEngineI::destroy();
        ConfigFixture::TearDown();
    }

    std::unique_ptr<SettingControllerImpl> MakeController() {
        auto controller = std::make_unique<SettingControllerImpl>(*devices, *video, *audio);
        VexME::Sim::clearCalls();
        return controller;
    }

    std::shared_ptr<VexME::VexMediaEngineI> engine;
    VexME::VexDeviceManagerI* devices = nullptr;
    VexME::VexVideoManagerI* video = nullptr;
    VexME::VexAudioManagerI* audio = nullptr;
};

}  // namespace

// (stored names, devices the engine sees, devices it uses) → (select calls, file).
TEST_F(SettingControllerTest, LoadConfigRestoresStoredNamesOrTakesTheEnginesDevices) {
    using Names = std::map<int32_t, std::string>;
    struct Case {
        std::string label;
        std::string config;  // the file before LoadConfig ("" for none)
        std::vector<VexME::DeviceInfo> cameras;
        Names microphones;
        Names speakers;
        int currentCamera, currentMicrophone, currentSpeaker;  // selected in the engine beforehand
        Calls cameraSelects, microphoneSelects, speakerSelects;
        std::string camera, microphone, speaker;  // the file afterwards
    };
    const std::vector<VexME::DeviceInfo> threeCameras = {
        {0, "Front Cam", "c0"}, {1, "Document Cam", "c1"}, {2, "Kamera Süd", "c2"}};
    const Names mics = {{0, "Array Mic"}, {1, "Headset Mic"}};
    const Names speakers = {{0, "Room Speaker"}, {1, "Headset"}};
    const std::vector<Case> cases = {
        {"stored names present: each selects its device",
         "camera=Kamera Süd\nmicrophone=Headset Mic\nspeaker=Headset\n", threeCameras, mics, speakers, 0, 0, 0,
         {"2"}, {"1"}, {"1"}, "Kamera Süd", "Headset Mic", "Headset"},
        {"no names stored: the engine's current devices are selected and remembered", "", threeCameras, mics,
         speakers, 1, 1, 0, {"1"}, {"1"}, {"0"}, "Document Cam", "Headset Mic", "Room Speaker"},
        {"renamed or unplugged: nothing selected, the names stay for when they return",
         "camera=Old Cam\nmicrophone=Old Mic\nspeaker=Old Speaker\n", threeCameras, mics, speakers, 0, 0, 0, {},
         {}, {}, "Old Cam", "Old Mic", "Old Speaker"},
        {"names differing only in case match nothing", "camera=front cam\nmicrophone=ARRAY MIC\n", threeCameras,
         mics, speakers, 0, 0, 1, {}, {}, {"1"}, "front cam", "ARRAY MIC", "Headset"},
        {"two devices of one name: the first in the engine's order",
         "camera=Twin\n", {{3, "Twin", "a"}, {5, "Twin", "b"}}, mics, speakers, 5, 0, 0, {"3"}, {"0"}, {"0"},
         "Twin", "Array Mic", "Room Speaker"},
        {"no devices at all: nothing selected or written", "", {}, {}, {}, 0, 0, 0, {}, {}, {}, "<absent>",
         "<absent>", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VexME::Sim::reset();
        VexME::Sim::setCameras(c.cameras);
        VexME::Sim::setMicrophones(c.microphones);
        VexME::Sim::setSpeakers(c.speakers);
        devices->selectCamera(c.currentCamera);
        devices->selectMicrophone(c.currentMicrophone);
        devices->selectSpeaker(c.currentSpeaker);
        std::remove(ConfigPath().c_str());
        if (!c.config.empty()) {
            SetConfigText(c.config);
        }

        auto controller = MakeController();
        controller->LoadConfig();

        EXPECT_EQ(CallsOf("DeviceManager.selectCamera"), c.cameraSelects);
        EXPECT_EQ(CallsOf("DeviceManager.selectMicrophone"), c.microphoneSelects);
        EXPECT_EQ(CallsOf("DeviceManager.selectSpeaker"), c.speakerSelects);
        EXPECT_EQ(Stored(SettingController::m_keyCamera), c.camera);
        EXPECT_EQ(Stored(SettingController::m_keyMicrophone), c.microphone);
        EXPECT_EQ(Stored(SettingController::m_keySpeaker), c.speaker);
    }
}

TEST_F(SettingControllerTest, LoadConfigSelectsCameraThenMicrophoneThenSpeaker) {
    SetConfigText("speaker=Sim Speaker\nmicrophone=Sim Mic 2\ncamera=Sim Camera B\n");
    auto controller = MakeController();
    controller->LoadConfig();
    Calls selects;
    for (const auto& call : VexME::Sim::calls()) {
        if (call.op.find(".select") != std::string::npos) {
            selects.push_back(call.op + " " + call.args[0]);
        }
    }
    EXPECT_EQ(selects, (Calls{"DeviceManager.selectCamera 1", "DeviceManager.selectMicrophone 1",
                              "DeviceManager.selectSpeaker 0"}));
}

TEST_F(SettingControllerTest, SelectionsAreRememberedByNameOnlyWhenTheyTookEffect) {
    devices->selectMicrophone(1);
    auto controller = MakeController();
    // Fresh from the engine: camera 0 whatever the engine uses, the others as the engine has them.
    EXPECT_EQ(controller->GetCameraSelected(), 0);
    EXPECT_EQ(controller->GetMicrophoneSelected(), 1);
    EXPECT_EQ(controller->GetSpeakerSelected(), 0);

    controller->SetCamera(1);
    EXPECT_EQ(controller->GetCameraSelected(), 1);
    EXPECT_EQ(Stored(SettingController::m_keyCamera), "Sim Camera B");

    // A camera the engine refuses is neither selected nor remembered.
    VexME::Sim::script("selectCamera", Outcome(7));
    {
        LogCapture log;
        controller->SetCamera(0);
        EXPECT_TRUE(log.Contains("Set camera failed 7.", wxLOG_Warning));
    }
    EXPECT_EQ(controller->GetCameraSelected(), 1);
    EXPECT_EQ(Stored(SettingController::m_keyCamera), "Sim Camera B");

    // A negative index does nothing at all.
    VexME::Sim::clearCalls();
    controller->SetMicrophone(-1);
    controller->SetSpeaker(-1);
    controller->SetCamera(-1);
    EXPECT_TRUE(VexME::Sim::calls().empty());
    EXPECT_EQ(controller->GetMicrophoneSelected(), 1);
    EXPECT_EQ(Stored(SettingController::m_keyMicrophone), "<absent>");

    // A device that vanished after the list was shown: asked for, but no name is stored.
    controller->SetMicrophone(0);
    controller->SetMicrophone(4);
    EXPECT_EQ(CallsOf("DeviceManager.selectMicrophone"), (Calls{"0", "4"}));
    EXPECT_EQ(controller->GetMicrophoneSelected(), 4);
    EXPECT_EQ(Stored(SettingController::m_keyMicrophone), "Sim Mic");
}

TEST_F(SettingControllerTest, AudioListsComeInIndexOrderWithTheEnginesDetail) {
    VexME::Sim::setMicrophones({{4, "Mic Four"}, {1, "Mic One"}});
    VexME::Sim::setSpeakers({});
    auto controller = MakeController();
    const SettingController::DeviceList expected = {{1, "Mic One", "sim:microphone:1"},
                                                     {4, "Mic Four", "sim:microphone:4"}};
    EXPECT_EQ(controller->Microphones(), expected);
    EXPECT_TRUE(controller->Speakers().empty());
    EXPECT_EQ(CallsOf("DeviceManager.getMicrophone"), (Calls{"1 0", "4 0"}));
}

TEST_F(SettingControllerTest, SpeakerTestPlaysTheShippedSound) {
    // Tests run in the folder of the executables, where the client finds its resources.
    std::ifstream sound(SettingControllerImpl::kTestSound, std::ios::binary);
    ASSERT_TRUE(sound.good()) << "res/TestSound.mp3 is not beside the executables";
    unsigned char head[2] = {0, 0};
    sound.read(reinterpret_cast<char*>(head), 2);
    EXPECT_TRUE(head[0] == 0xFF && (head[1] & 0xE0) == 0xE0) << "not an MPEG audio frame";

    auto controller = MakeController();
    controller->SpeakerDetect();
    EXPECT_TRUE(WaitUntil([] { return !CallsOf("AudioManager.playFile").empty(); }, WaitBoundMs(5000)));
    EXPECT_EQ(CallsOf("AudioManager.playFile"), (Calls{"res/TestSound.mp3 0"}));
}

// The microphone test's start and stop and the speaker test's sound, asked for while a thread of
// the engine holds its lock through a long step: the asking thread (the GUI thread) goes on at
// once, and the engine gets them in the order asked once its lock is free.
TEST_F(SettingControllerTest, TheAudioTestsNeverWaitForTheEnginesLock) {
    auto controller = MakeController();
    VexME::Sim::holdEngineLock(true);
    // Should a call wait for the lock after all, the lock is given back after a while so that
    // the test ends; the calls then returned only because of it.
    std::atomic<bool> asked{false};
    std::atomic<bool> freedByTheGuard{false};
    std::thread guard([&] {
        if (!WaitUntil([&] { return asked.load(); }, WaitBoundMs(3000))) freedByTheGuard = true;
        VexME::Sim::holdEngineLock(false);
    });
    controller->StartAudition();
    controller->StopAudition();
    controller->SpeakerDetect();
    const bool returnedWhileHeld = !freedByTheGuard.load();
    asked = true;
    guard.join();
    EXPECT_TRUE(returnedWhileHeld) << "an audio test's call waited for the engine's lock";

    const auto order = [] {
        Calls ops;
        for (const auto& call : VexME::Sim::calls()) {
            if (call.op == "AudioManager.startAudition" || call.op == "AudioManager.stopAudition" ||
                call.op == "AudioManager.playFile") {
                ops.push_back(call.op);
            }
        }
        return ops;
    };
    const Calls asked3{"AudioManager.startAudition", "AudioManager.stopAudition", "AudioManager.playFile"};
    EXPECT_TRUE(WaitUntil([&] { return order() == asked3; }, WaitBoundMs(5000)));
    EXPECT_EQ(order(), asked3);
}

namespace {

// A preview tile over a real X window: like the client's tiles, it runs its stop-play
// function with its tag when it goes, then its window goes, hidden first and only once the
// stops it holds the window for have been made.
class PreviewTile : public VideoRender {
public:
    explicit PreviewTile(unsigned tag) : m_tag(tag) {
        m_display = XOpenDisplay(nullptr);
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 320, 180, 0, 0,
                                       BlackPixel(m_display, screen));
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
        Display* display = m_display;
        const Window window = m_window;
        m_holds = std::make_unique<EngineWindowHolds>([display, window] {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        });
    }
    ~PreviewTile() override {
        StopPlay();
        XUnmapWindow(m_display, m_window);
        XSync(m_display, False);
        m_holds->TileGone();
    }
    unsigned long Id() const { return m_window; }
    std::function<void()> HoldWindow() override { return m_holds->Hold(); }

    const void* GetVideoHandle() override { return reinterpret_cast<const void*>(m_window); }
    wxSize GetVideoSize() override { return wxSize(320, 180); }
    void SetStopPlayFunction(std::function<void(wxAny)> stop) override { m_stop = std::move(stop); }
    void StopPlay() override {
        if (auto stop = std::exchange(m_stop, nullptr)) stop(m_tag);
    }
    wxAny Tag() override { return m_tag; }
    void SetTag(wxAny tag) override { m_tag = tag; }

    void Resize(const wxRect&) override {}
    void SetName(const std::string&) override {}
    void SetNameMaxWidth(unsigned) override {}
    void SetAvatar(const std::string&) override {}
    void SetDefaultAvatar(const std::string&) override {}
    void SetAvatarSize(unsigned) override {}
    std::string GetAvatar() override { return ""; }
    void ShowAvatar() override {}
    void HideAvatar() override {}
    void SetVolume(int) override {}
    void SetNetworkState(bool) override {}
    void SetMuted(bool) override {}
    bool SetStyleFlags(unsigned) override { return true; }
    unsigned GetStyleFlags() override { return 0; }
    void SetHost(bool) override {}
    void SetQuality(VideoQuality) override {}
    VideoQuality Quality() override { return Q180; }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    wxAny m_tag;
    std::function<void(wxAny)> m_stop;
    std::unique_ptr<EngineWindowHolds> m_holds;
};

// The window of a tile that has gone exists no more (its stops made, the step run).
bool WindowGone(unsigned long id) {
    Display* display = XOpenDisplay(nullptr);
    XWindowAttributes attributes;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool gone = XGetWindowAttributes(display, id, &attributes) == 0;
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return gone;
}

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%lx", id);
    return text;
}

}  // namespace

TEST_F(SettingControllerTest, PreviewStopNeverOvertakesItsStart) {
    if (!HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    auto controller = MakeController();
    // A camera that is slow to open: the stop comes while the start is still under way.
    VexME::Sim::script("startPreview", Outcome(0, 400));
    std::string window;
    unsigned long id = 0;
    {
        PreviewTile tile(1602u);
        window = Hex(tile.Id());
        id = tile.Id();
        controller->PreviewCamera(&tile);
    }  // the tile goes at once, nobody waits: its window stays until the stop has been made
    EXPECT_TRUE(CallsOf("VideoManager.stopPreview").empty());
    ASSERT_TRUE(PumpUntil([id] { return WindowGone(id); }));

    Calls order;
    for (const auto& call : VexME::Sim::calls()) {
        if (call.op.find("Preview") != std::string::npos) {
            order.push_back(call.op);
        }
    }
    EXPECT_EQ(order, (Calls{"VideoManager.startPreview", "VideoManager.setVideoPreviewStretch",
                            "VideoManager.stopPreview"}));
    EXPECT_EQ(CallsOf("VideoManager.startPreview"), (Calls{window + " 1602"}));
    EXPECT_EQ(CallsOf("VideoManager.setVideoPreviewStretch"), (Calls{"1602 {true,2,0,320,180}"}));
    EXPECT_EQ(CallsOf("VideoManager.stopPreview"), (Calls{"1602"}));
    // The engine never drew into the window after it was gone.
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
    for (const auto& drawing : VexME::Sim::drawings()) {
        EXPECT_NE(drawing.kind, "preview");
    }
}

TEST_F(SettingControllerTest, PreviewsRunInTheOrderAskedAndStopByTag) {
    if (!HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    auto controller = MakeController();
    auto first = std::make_unique<PreviewTile>(1602u);
    auto second = std::make_unique<PreviewTile>(2020u);
    VexME::Sim::script("startPreview", Outcome(0, 200));
    controller->PreviewCamera(first.get());
    controller->PreviewCamera(second.get());
    controller->StopPreview(1602);
    ASSERT_TRUE(PumpUntil([] { return CallsOf("VideoManager.stopPreview").size() == 1; }));

    EXPECT_EQ(CallsOf("VideoManager.startPreview"),
              (Calls{Hex(first->Id()) + " 1602", Hex(second->Id()) + " 2020"}));
    EXPECT_EQ(CallsOf("VideoManager.stopPreview"), (Calls{"1602"}));
    std::vector<std::string> running;
    for (const auto& drawing : VexME::Sim::drawings()) {
        if (drawing.kind == "preview" && drawing.running) {
            running.push_back(drawing.key);
        }
    }
    EXPECT_EQ(running, (std::vector<std::string>{"2020"}));

    // The controller goes before the tiles: their stops still reach the engine, and then their
    // windows go.
    const unsigned long ids[] = {first->Id(), second->Id()};
    controller.reset();
    first.reset();
    second.reset();
    ASSERT_TRUE(EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));
    EXPECT_EQ(CallsOf("VideoManager.stopPreview"), (Calls{"1602", "1602", "2020"}));
    EXPECT_TRUE(PumpUntil([&ids] { return WindowGone(ids[0]) && WindowGone(ids[1]); }));
    EXPECT_TRUE(VexME::Sim::anomalies().empty());
}

// At exit the engine goes before the windows: a settings box's preview tile destroyed after
// that must not call into the destroyed engine (it did, and read freed memory).
TEST_F(SettingControllerTest, PreviewTilesOutlivingTheEngineStopNothing) {
    if (!HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    auto controller = MakeController();
    auto tile = std::make_unique<PreviewTile>(1602u);
    controller->PreviewCamera(tile.get());
    controller->EngineGoing();
    ASSERT_TRUE(EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));  // as the end of the program does
    EXPECT_EQ(CallsOf("VideoManager.startPreview"), (Calls{Hex(tile->Id()) + " 1602"}));
    controller.reset();
    tile.reset();
    EXPECT_TRUE(CallsOf("VideoManager.stopPreview").empty());
}
