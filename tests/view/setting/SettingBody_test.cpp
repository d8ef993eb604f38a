// The settings body with a recording controller: what showing, hiding, tab changes, list choices
// and option clicks ask of the controller, write to the configuration file and announce.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingTesting.h"
#include "util/Config.h"
#include "view/setting/AudioSettingPage.h"
#include "view/setting/VideoSettingPage.h"
#include "view/setting/ViewSettingPage.h"
#include "view/widget/ComboBox.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;
using Calls = std::vector<std::string>;

namespace {

// Only the event is sent; the list's own selection stays as it was, so the page has to take the
// row from the event.
void Choose(wxWindow* list, int row) {
    wxCommandEvent choice(wxEVT_COMBOBOX, list->GetId());
    choice.SetInt(row);
    choice.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(choice);
}

void Click(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Callers pass the opposite of the value they expect as the fallback, so a key that was never
// written fails the test instead of passing by default.
bool StoredBool(const wxString& key, bool fallback) {
    ConfigFile config;
    bool value = fallback;
    config->Read(key, &value, fallback);
    return value;
}

}  // namespace

TEST(SettingBodyConfig, TabSeparatorAndPageFillTheBodyWidth) {
    struct Case {
        const char* host;
        SettingBody::Config config;
    };
    for (const Case& c : {Case{"popup", SettingBody::Config::ForSettingPopup()},
                          Case{"toolbox", SettingBody::Config::ForToolbox()}}) {
        SCOPED_TRACE(c.host);
        // The 1 is the separator's column between the tabs and the page.
        EXPECT_EQ(c.config.tab_size.x + 1 + c.config.right_width, c.config.body_size.x);
        EXPECT_FALSE(c.config.with_view_page);
    }
}

TEST_F(SettingBodyTest, ShowFillsTheListsAndStartsThePreviewOnceHideStopsBoth) {
    MakeBody();
    m_body->Show(true);
    SettlePending();
    // The order counts: the three lists are filled before the preview starts. Take also empties
    // the record, so the next check sees only what hiding causes.
    EXPECT_EQ(m_controller.Take(), (Calls{"Cameras", "Microphones", "Speakers", "PreviewCamera 16096"}));
    VideoSettingPage* video = m_body->GetVideoPage();
    AudioSettingPage* audio = m_body->GetAudioPage();
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->GetCameraList()->GetCount(), 2u);
    EXPECT_EQ(video->GetCameraList()->GetSelection(), 1);
    EXPECT_EQ(audio->GetMicrophoneList()->GetSelection(), 2);
    EXPECT_EQ(audio->GetSpeakerList()->GetString(0), "Speaker A");

    m_body->Show(false);
    SettlePending();
    // Hiding stops the microphone test as well, although the audio tab was never opened here.
    EXPECT_EQ(m_controller.Take(), (Calls{"StopAudition", "StopPreview 16096"}));
}

TEST_F(SettingBodyTest, TabsRunThePreviewOrTheMicrophoneTestAndReshowStartsThePreviewOnce) {
    MakeBody();
    m_body->Show(true);
    SettlePending();
    m_controller.Take();

    m_body->GetBook().SetSelection(1);
    SettlePending();
    // Opening the audio tab reads its two lists again before the test starts.
    EXPECT_EQ(m_controller.Take(), (Calls{"Microphones", "Speakers", "StartAudition", "StopPreview 16096"}));

    m_body->GetBook().SetSelection(0);
    SettlePending();
    // On the way back the microphone test ends before the camera preview starts.
    EXPECT_EQ(m_controller.Take(), (Calls{"Cameras", "StopAudition", "PreviewCamera 16096"}));

    // Hidden on the audio tab, shown again: the video tab's steps run once.
    m_body->GetBook().SetSelection(1);
    SettlePending();
    m_body->Show(false);
    SettlePending();
    // Drops the calls made so far, so that the counts below belong to the second show alone.
    m_controller.Take();
    m_body->Show(true);
    SettlePending();
    // The body comes back on the video tab, not on the audio tab it was hidden on.
    EXPECT_EQ(m_body->GetBook().GetSelection(), 0);
    EXPECT_EQ(m_controller.Count("PreviewCamera 16096"), 1u);
    EXPECT_EQ(m_controller.Count("Cameras"), 1u);
    EXPECT_EQ(m_controller.Count("StartAudition"), 0u);
}

TEST_F(SettingBodyTest, ANotificationAfterHidingStartsNothing) {
    MakeBody();
    m_body->Show(true);
    SettlePending();
    m_body->GetBook().SetSelection(1);  // its notification is still queued
    m_body->Show(false);
    // The queued notification is delivered only now, to a hidden body, and must not start the
    // microphone test.
    SettlePending();
    const Calls calls = m_controller.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartAudition"), 0);
    // The preview's stop has to be the last call, so nothing was started again after it.
    EXPECT_EQ(calls.back(), "StopPreview 16096");
}

TEST_F(SettingBodyTest, RemembersSelectionByTheListRules) {
    struct Case {
        const char* name;
        int selected;
        SettingController::DeviceList cameras;
        int rows;
        int shown;
    };
    const SettingController::DeviceList two{{0, "A", "a"}, {1, "B", "b"}};
    // A selected index at or past the row count falls back to row 0, a negative one selects
    // nothing, and an empty list has no selection whatever the index. In the last case the device
    // with index 5 is left out of the three, so two rows remain.
    const Case cases[] = {
        {"in range", 1, two, 2, 1},
        {"at the end", 2, two, 2, 0},
        {"beyond the end", 7, two, 2, 0},
        {"none chosen", -1, two, 2, wxNOT_FOUND},
        {"empty list", 1, {}, 0, wxNOT_FOUND},
        {"index past the rows is dropped", 0, {{0, "A", "a"}, {5, "F", "f"}, {1, "B", "b"}}, 2, 0},
    };
    MakeBody();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Show, since showing is what makes the body read the cameras.
        m_controller.cameraSelected = c.selected;
        m_controller.cameras = c.cameras;
        m_body->Show(true);
        SettlePending();
        ComboBox* list = m_body->GetVideoPage()->GetCameraList();
        EXPECT_EQ(static_cast<int>(list->GetCount()), c.rows);
        EXPECT_EQ(list->GetSelection(), c.shown);
        // The body is reused from case to case, so the name shown for an earlier camera must be
        // gone.
        if (c.rows == 0) {
            EXPECT_EQ(list->GetShownText(), "");
        }
        // Hidden again so that the next case's Show is a real change and fills the list anew.
        m_body->Show(false);
        SettlePending();
    }
}

TEST_F(SettingBodyTest, ListChoicesReachTheController) {
    MakeBody();
    m_body->Show(true);
    SettlePending();
    m_controller.Take();
    Choose(m_body->GetVideoPage()->GetCameraList(), 0);
    Choose(m_body->GetAudioPage()->GetMicrophoneList(), 1);
    Choose(m_body->GetAudioPage()->GetSpeakerList(), 0);
    // No pump is needed: a choice reaches the controller within the event call, also for the audio
    // lists while the video tab is the open one.
    EXPECT_EQ(m_controller.Take(), (Calls{"SetCamera 0", "SetMicrophone 1", "SetSpeaker 0"}));
}

TEST_F(SettingBodyTest, OptionClicksFlipStoreAndAnnounceEachState) {
    MakeBody();
    VideoSettingPage* video = m_body->GetVideoPage();
    // A fresh profile: mirror on, self-view off.
    EXPECT_FALSE(video->IsSelfActive());
    EXPECT_TRUE(video->IsLocalMirror());

    Click(video->GetSelfActiveButton());
    // The new state is already stored when the click returns, whereas the announcements are
    // collected after the queue has been worked off.
    EXPECT_TRUE(StoredBool(ConfigKey::SELF_ACTIVE, false));
    Click(video->GetSelfActiveButton());
    EXPECT_FALSE(StoredBool(ConfigKey::SELF_ACTIVE, true));
    Click(video->GetMirrorButton());
    EXPECT_FALSE(StoredBool(ConfigKey::VIDEO_MIRROR, true));
    SettlePending();
    EXPECT_EQ(TakeSettingEvents(), (Calls{"self 1", "self 0", "mirror 0"}));

    // A new page reads the stored state; reloading announces it, self-view first.
    m_body->RestoreConfig();
    SettlePending();
    // Both states are announced even though neither has changed since the last announcement.
    EXPECT_EQ(TakeSettingEvents(), (Calls{"self 0", "mirror 0"}));
    EXPECT_FALSE(video->IsLocalMirror());
}

TEST_F(SettingBodyTest, SpeakerTestPlaysTheSoundThenAnimatesAndFocusesTheSpeakerList) {
    MakeBody();
    m_body->Show(true);
    SettlePending();
    m_body->GetBook().SetSelection(1);
    SettlePending();
    m_controller.Take();
    AudioSettingPage* audio = m_body->GetAudioPage();
    ODBmpButton* test = audio->GetTestButton();
    Click(test);
    // Checked before the event loop runs again: the click itself asks for the sound and starts the
    // animation.
    EXPECT_EQ(m_controller.Take(), (Calls{"SpeakerDetect"}));
    EXPECT_TRUE(audio->IsAnimating());
    ComboBox* speakers = audio->GetSpeakerList();
    // The focus may land on a window inside the combo box instead of the box itself, so a
    // descendant counts too. FindFocus returns null while none of the program's windows has the
    // focus.
    EXPECT_TRUE(Pump([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == speakers || speakers->IsDescendant(focus));
    }, 2000));
    // 13 steps of 300 ms.
    ASSERT_TRUE(Pump([&] { return !audio->IsAnimating(); }, 8000));
    // The full run takes 13 * 300 = 3900 ms, well within the wait of 8000, and the step stays at
    // its end value once the animation stops.
    EXPECT_EQ(audio->GetAnimationStep(), AudioSettingPage::kAnimationSteps);
}

TEST_F(SettingBodyTest, ViewTabComesFirstAndAnnouncesTheChosenMode) {
    // With the view page in front the video tab moves from index 0 to 1, so showing the body no
    // longer starts the preview.
    MakeBody(true);
    m_body->Show(true);
    SettlePending();
    EXPECT_EQ(m_body->GetBook().GetSelection(), 0);
    EXPECT_EQ(m_controller.Count("PreviewCamera 16096"), 0u);
    ViewSettingPage* view = m_body->GetViewPage();
    ASSERT_NE(view, nullptr);
    Click(view->GetSpeakerButton());
    Click(view->GetSpeakerButton());
    Click(view->GetGalleryButton());
    SettlePending();
    // 1 stands for the speaker view and 0 for the gallery. Choosing the mode that is already
    // chosen announces it again.
    EXPECT_EQ(TakeSettingEvents(), (Calls{"view 1", "view 1", "view 0"}));

    m_body->GetBook().SetSelection(1);
    SettlePending();
    EXPECT_EQ(m_controller.Count("PreviewCamera 16096"), 1u);
    // Leaving the video tab for the view tab stops the preview.
    m_controller.Take();
    m_body->GetBook().SetSelection(0);
    SettlePending();
    // Leaving for the view tab stops the microphone test too, though only the preview was running.
    EXPECT_EQ(m_controller.Take(), (Calls{"StopAudition", "StopPreview 16096"}));
}
