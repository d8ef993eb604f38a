// The launch-screen settings card in its mask: opening and closing drive the body once per
// change; with the real controller over the stand-in engine the preview shows the camera's
// pattern and stops when the card closes.
#include <memory>
#include <string>
#include <vector>

#include <VexMESim.h>
#include <gtest/gtest.h>

#include "../../setting/SettingTesting.h"
#include "control/EngineCallQueue.h"
#include "control/SettingController.h"
#include "support/Screenshot.h"
#include "support/TestEnv.h"
#include "view/launch/more/SettingPopup.h"
#include "view/setting/AudioSettingPage.h"
#include "view/setting/VideoSettingPage.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/ComboBox.h"
#include "view/widget/ModalPopup.h"
#include "view/widget/Style.h"
#include "view/widget/WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;
using Calls = std::vector<std::string>;

namespace {

class SettingPopupTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::remove(ConfigFile::Path().utf8_str());
        Recorder().Clear();
        MakeHost(wxPoint(0, 0), wxSize(200, 100));
        ShowFrame(50);
    }

    // The mask and its card, made as the More menu makes them; the host frame owns the mask.
    ModalPopup<SettingPopup>* MakeCard(SettingController* controller) {
        auto* mask = new ModalPopup<SettingPopup>(new SettingPopup(controller), true);
        // Create comes before the size and colours because a wxWidgets window can take them only
        // once it exists.
        mask->Create(m_frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                     wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
        mask->GetContent()->SetSize(ScaleSize(530, 660, CalcScreenScale()));
        mask->GetContent()->SetBackgroundColour(*wxWHITE);
        mask->SetBackgroundColour(*wxBLACK);
        // Lets everything queued while the windows were made run now, so a test can discard it
        // before it starts to record.
        SettlePending();
        return mask;
    }

    // Outlives the windows, which the fixture destroys after the test.
    RecordingSettingController controller;
};

// Sends the button's event straight to its handler, without a real mouse. The handler has run on
// return, but what it queues has not, so callers settle pending events afterwards.
void ClickCloseOf(SettingPopup* card) {
    wxCommandEvent click(wxEVT_BUTTON, card->GetCloseButton().GetId());
    click.SetEventObject(&card->GetCloseButton());
    card->GetCloseButton().GetEventHandler()->ProcessEvent(click);
}

}  // namespace

// Both ways of closing must give the same lists. They are compared whole and in order, so a second
// open that listed the devices or started the preview again would fail as an extra entry.
TEST_F(SettingPopupTest, EachOpenAndCloseDrivesTheBodyOnceWhicheverWayItCloses) {
    ModalPopup<SettingPopup>* mask = MakeCard(&controller);
    SettingPopup* card = mask->GetContent();
    // Take empties the list as it returns it; this call drops what making the card recorded.
    controller.Take();
    Recorder().Clear();

    for (const char* way : {"close button", "mask click"}) {
        SCOPED_TRACE(way);
        mask->Show(true);
        mask->Show(true);  // a second open changes nothing
        SettlePending();
        EXPECT_TRUE(card->IsShown());
        EXPECT_TRUE(card->GetBody()->IsShown());
        EXPECT_EQ(controller.Take(), (Calls{"Cameras", "Microphones", "Speakers", "PreviewCamera 16096"}));
        EXPECT_EQ(TakeSettingEvents(), (Calls{"self 0", "mirror 1"}));

        if (std::string(way) == "close button") {
            ClickCloseOf(card);
        } else {
            // The press goes to the mask itself, outside the card, which is what closes it.
            wxMouseEvent click(wxEVT_LEFT_DOWN);
            mask->GetEventHandler()->ProcessEvent(click);
        }
        SettlePending();
        EXPECT_FALSE(card->IsShown());
        EXPECT_FALSE(mask->IsShown());
        // Closing stops the audition although none was started here, so the stop does not depend
        // on one running. The preview is stopped for the same 16096 it was started with.
        EXPECT_EQ(controller.Take(), (Calls{"StopAudition", "StopPreview 16096"}));
        EXPECT_EQ(TakeSettingEvents(), (Calls{"self 0", "mirror 1"}));
    }
}

TEST_F(SettingPopupTest, CardLayoutAndPaintedLineExtension) {
    ModalPopup<SettingPopup>* mask = MakeCard(&controller);
    SettingPopup* card = mask->GetContent();
    mask->Show(true);
    SettlePending();
    EXPECT_EQ(card->GetTitle().GetPosition(), wxPoint(235, 20));
    EXPECT_EQ(card->GetCloseButton().GetRect(), wxRect(488, 29, 24, 24));
    // The body ends at 82 + 567 = 649 while the card is 660 high. The 11 rows from 649 to 659 are
    // the card's own to paint.
    EXPECT_EQ(card->GetBody()->GetRect(), wxRect(0, 82, 530, 567));
    // Centred on the 1920x1080 display.
    EXPECT_EQ(card->GetScreenPosition(), wxPoint(695, 210));
    // The tab/page line continues below the body down to the card's edge.
    const wxImage shot = PumpUntilScreen(card, [](const wxImage& s) {
        // Painting follows the show with a delay, so the screen is read again until the line has
        // appeared.
        return PixelOf(s, 80, 655) == wxColour(221, 221, 221);
    });
    // Row 649 is the first below the body and 658 lies next to the card's last row, so the line
    // has no gap at either end. The white pixel at x 81 shows where it stops on the right.
    EXPECT_EQ(PixelOf(shot, 80, 649), wxColour(221, 221, 221));
    EXPECT_EQ(PixelOf(shot, 80, 658), wxColour(221, 221, 221));
    EXPECT_EQ(PixelOf(shot, 81, 655), *wxWHITE);
    XPixels pixels;
    SaveScreenshot("settings-popup-video", pixels, card->GetScreenRect());
    card->GetBody()->GetBook().SetSelection(1);
    SettlePending();
    PumpFor(400);  // the page slides in
    SaveScreenshot("settings-popup-audio", pixels, card->GetScreenRect());
    mask->Show(false);
}

// With the real controller over the stand-in engine and its fake devices.
class SettingPopupEngineTest : public SettingPopupTest {
protected:
    void SetUp() override {
        SettingPopupTest::SetUp();
        engine = VexME::VexMediaEngineI::create();
        ASSERT_TRUE(engine);
        // The simulation's state is global, so what earlier tests left is cleared before the
        // controller makes its first call.
        VexME::Sim::reset();
        VexME::Sim::setDefaultDelay(5);
        // The controller works on managers that belong to the engine, which must therefore outlive
        // it. TearDown keeps to that order.
        engineController = std::make_unique<SettingControllerImpl>(*engine->getDeviceManager(),
                                                             *engine->getConferenceManager()->getVideoManager(),
                                                             *engine->getConferenceManager()->getAudioManager());
    }
    // Takes things down from the user to the used: windows, controller, outstanding engine calls,
    // engine. Another order would leave a window or a worker with a pointer to something already
    // gone.
    void TearDown() override {
        if (m_frame) {
            // Destroy on a frame takes effect later, from the event loop. Pumping makes the card
            // really go while its controller still exists, and the null pointer marks the frame as
            // dealt with.
            m_frame->Destroy();
            m_frame = nullptr;
            PumpFor(50);
        }
        engineController.reset();
        // Engine calls run on a worker and may still be using the managers, so the engine is
        // released only after this wait of up to five seconds.
        EXPECT_TRUE(Fenwyr::EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));
        engine.reset();
        VexME::VexMediaEngineI::destroy();
        SettingPopupTest::TearDown();
    }

    // A preview counts only once it has drawn a frame, so one that was started but shows no
    // picture does not end the wait.
    bool PreviewRunning() {
        for (const auto& d : VexME::Sim::drawings()) {
            if (d.kind == "preview" && d.key == "16096" && d.running && d.frames > 0) {
                return true;
            }
        }
        return false;
    }

    // Text for a failed wait: the drawings, anomalies and preview starts at that moment. The
    // assertion evaluates it only when it fails.
    static std::string Drawings() {
        std::string text;
        for (const auto& d : VexME::Sim::drawings()) {
            text += d.kind + " " + d.key + " frames " + std::to_string(d.frames) + (d.running ? " running; " : "; ");
        }
        for (const auto& a : VexME::Sim::anomalies()) {
            text += "anomaly: " + a + "; ";
        }
        for (const auto& c : VexME::Sim::calls("VideoManager.startPreview")) {
            text += "startPreview " + (c.args.empty() ? std::string() : c.args[0]) + "; ";
        }
        return text;
    }

    std::shared_ptr<VexME::VexMediaEngineI> engine;
    std::unique_ptr<SettingControllerImpl> engineController;
};

TEST_F(SettingPopupEngineTest, ListsTheStandInDevicesAndPreviewsTheChosenCameraUntilClosed) {
    ModalPopup<SettingPopup>* mask = MakeCard(engineController.get());
    SettingPopup* card = mask->GetContent();
    const SettingController::DeviceList cameras = engineController->Cameras();
    ASSERT_FALSE(cameras.empty());
    // Takes the last camera, so with more than one device a card that simply showed the first
    // would fail. The check above keeps the index from becoming -1.
    engineController->SetCamera(static_cast<int32_t>(cameras.size()) - 1);

    mask->Show(true);
    SettlePending();
    VideoSettingPage* video = card->GetBody()->GetVideoPage();
    ComboBox* list = video->GetCameraList();
    ASSERT_EQ(list->GetCount(), cameras.size());
    EXPECT_EQ(list->GetSelection(), static_cast<int>(cameras.size()) - 1);
    EXPECT_EQ(list->GetString(0), wxString::FromUTF8(std::get<1>(cameras[0]).c_str()));
    ASSERT_TRUE(Pump([&] { return PreviewRunning(); }, 15000)) << Drawings();

    // The colour is derived from the camera's name and packed as red, green, blue: 0x336699 would
    // unpack to 51, 102, 153. Finding it in the tile shows that the picture comes from the chosen
    // camera.
    const uint32_t rgb = VexME::Sim::patternColour(std::get<1>(cameras.back()));
    const wxColour pattern((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    wxWindow* tile = video->GetPreviewWindow();
    EXPECT_EQ(tile->GetSize(), wxSize(389, 215));
    const wxImage shot = PumpUntilScreen(tile, [&](const wxImage& s) { return PixelOf(s, 4, 4) == pattern; });
    EXPECT_EQ(PixelOf(shot, 4, 4), pattern);
    XPixels pixels;
    SaveScreenshot("settings-popup-preview", pixels, card->GetScreenRect());

    ClickCloseOf(card);
    SettlePending();
    // The preview does not have to end within the click, so the test waits for it before it reads
    // the recorded stop calls.
    EXPECT_TRUE(Pump([&] { return !PreviewRunning(); }, 5000));
    const auto stops = VexME::Sim::calls("VideoManager.stopPreview");
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.back().args.at(0), "16096");
}

TEST_F(SettingPopupEngineTest, ChoicesAreRememberedAcrossARestartAndTheSpeakerTestPlaysTheSound) {
    ModalPopup<SettingPopup>* mask = MakeCard(engineController.get());
    SettingPopup* card = mask->GetContent();
    mask->Show(true);
    SettlePending();
    SettingBody* body = card->GetBody();
    const SettingController::DeviceList microphones = engineController->Microphones();
    // The choice below is index 1, which needs a second microphone.
    ASSERT_GE(microphones.size(), 2u);
    body->GetBook().SetSelection(1);
    SettlePending();
    AudioSettingPage* audio = body->GetAudioPage();

    // A choice in the microphone list, as the list reports it.
    ComboBox* list = audio->GetMicrophoneList();
    list->SetSelection(1);
    // The event is built by hand with the same index as the selection, so the page learns of the
    // choice as it would from a user.
    wxCommandEvent choice(wxEVT_COMBOBOX, list->GetId());
    choice.SetInt(1);
    choice.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(engineController->GetMicrophoneSelected(), 1);

    // The speaker test plays the test sound on the engine.
    VexME::Sim::clearCalls();
    wxCommandEvent click(wxEVT_BUTTON, audio->GetTestButton()->GetId());
    click.SetEventObject(audio->GetTestButton());
    audio->GetTestButton()->GetEventHandler()->ProcessEvent(click);
    // The sound goes to the engine from the settings' engine-call worker.
    EXPECT_TRUE(WaitUntil([] { return !VexME::Sim::calls("AudioManager.playFile").empty(); }, WaitBoundMs(5000)));
    const auto plays = VexME::Sim::calls("AudioManager.playFile");
    // The recorded calls were cleared before the click, so exactly one entry means one click plays
    // the sound once.
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].args.at(0), "res/TestSound.mp3");
    EXPECT_TRUE(audio->IsAnimating());
    mask->Show(false);
    SettlePending();

    // A new client: its controller restores the choice, and the card shows it.
    SettingControllerImpl restarted(*engine->getDeviceManager(), *engine->getConferenceManager()->getVideoManager(),
                                    *engine->getConferenceManager()->getAudioManager());
    // SetUp removed the configuration file, so a restored index of 1 can only stem from the choice
    // made in this test.
    restarted.LoadConfig();
    EXPECT_EQ(restarted.GetMicrophoneSelected(), 1);
}
