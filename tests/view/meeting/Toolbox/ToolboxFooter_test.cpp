/*
 * Checks the toolbox's bottom bar: which buttons each page shows, the microphone and camera
 * pictures, the mute-all question, the popup of host options and leaving the meeting. A click
 * calls the meeting controller, whose completion comes back on another thread and ends as a queued
 * event or a toast. Most tests use a controller that only records calls, so they decide when and
 * with which code a request is answered. The mute-all question is modal, so whatever answers or
 * closes it must be set up before the click. The last test runs the same clicks through the real
 * controller into the simulated engine.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VexMESim.h"
#include "control/MeetingController.h"
#include "model/Events.h"
#include "support/FakeControllers.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::MeetingViewTest;
using Veltrano::Test::QueuedEvents;
using Veltrano::Test::RecordingMeetingController;

TEST(ToolboxFooterLevels, VolumeBands) {
    const struct {
        int volume;
        const wxString& picture;
    } cases[] = {
        {-5, RES_MEETING_MIC_PNG},         {0, RES_MEETING_MIC_PNG},
        {1, RES_MEETING_MIC_Q_PNG},        {8191, RES_MEETING_MIC_Q_PNG},
        {8192, RES_MEETING_MIC_HALF_PNG},  {16383, RES_MEETING_MIC_HALF_PNG},
        {16384, RES_MEETING_MIC_3Q_PNG},   {24575, RES_MEETING_MIC_3Q_PNG},
        {24576, RES_MEETING_MIC_FULL_PNG}, {32767, RES_MEETING_MIC_FULL_PNG},
    };
    // Zero and below count as silence. Above that each band is 8192 wide, so 8191 is still the
    // first level, 8192 the second and 24576 (3 * 8192) the full picture.
    for (const auto& c : cases) {
        EXPECT_EQ(ToolboxFooter::VolumeIcon(c.volume), c.picture) << c.volume;
    }
}

class ToolboxFooterTest : public MeetingViewTest {
protected:
    // The controller is a parameter so that the last test can pass the real one. The footer keeps
    // using it, so it must outlive the footer.
    ToolboxFooter* MakeFooter(MeetingController* controller) {
        wxPanel* host = ShownHost();
        auto* footer = new ToolboxFooter(controller);
        footer->SetBackgroundColour(VTStyle::color_primary);
        footer->Create(host, 16078, wxPoint(0, 450), wxSize(392, 70));
        footer->m_selfUid = "me";
        return footer;
    }
    void Deliver(ToolboxFooter* footer, int state) {
        Veltrano::Test::DeliverState<ToolboxStateEvent>(footer, state, fwEVT_TOOLBOX_STATE);
    }
    // Answers a completion the way the engine does: once, from a thread of its own.
    static void CompleteOnEngineThread(const MeetingController::Completion& done, int code) {
        // The join makes the call return only after the completion has run, so its effects are
        // already under way when the test goes on.
        std::thread([done, code] { done(code); }).join();
    }
    // Waits up to two seconds for the expected number of events and returns what came. Asking for
    // one event and getting none back is how a test shows that nothing was sent; it costs the full
    // wait.
    static std::vector<std::unique_ptr<AudioMuteEvent>> AudioMutes(size_t expected) {
        std::vector<std::unique_ptr<AudioMuteEvent>> events;
        GuiTest::Pump(
            [&] {
                for (auto& e : QueuedEvents<AudioMuteEvent>(fwEVT_AUDIO_MUTE)) {
                    // Events are moved out on each poll and collected here, because they may
                    // arrive over several polls.
                    events.push_back(std::move(e));
                }
                return events.size() >= expected;
            },
            2000);
        return events;
    }

    RecordingMeetingController m_controller;
};

TEST_F(ToolboxFooterTest, ButtonsShownPerPageAndHostRights) {
    ToolboxFooter* footer = MakeFooter(&m_controller);
    // The home buttons show in states 0 and 4 and hide in 1 and 3. The host buttons need both
    // state 3 and host rights.
    const struct {
        int state;
        bool host;
        bool home;
        bool hostButtons;
    } cases[] = {
        {0, false, true, false},  {0, true, true, false}, {1, true, false, false},
        {3, false, false, false}, {3, true, false, true}, {4, true, true, false},
    };
    for (const auto& c : cases) {
        // The rights are set before the page changes, so the page switch itself must take them
        // into account. The lines after the loop check the other order.
        footer->EnableControl(c.host);
        Deliver(footer, c.state);
        const std::string what = "state " + std::to_string(c.state) + (c.host ? " host" : "");
        for (wxWindow* b : {static_cast<wxWindow*>(&footer->GetLeaveButton()),
                            static_cast<wxWindow*>(&footer->GetMicButton()),
                            static_cast<wxWindow*>(&footer->GetCameraButton()),
                            static_cast<wxWindow*>(&footer->GetSettingButton())}) {
            EXPECT_EQ(b->IsShown(), c.home) << what;
        }
        EXPECT_EQ(footer->GetMuteAllButton().IsShown(), c.hostButtons) << what;
        EXPECT_EQ(footer->GetMoreButton().IsShown(), c.hostButtons) << what;
    }
    // On the participants page losing host rights removes the host buttons at once.
    Deliver(footer, 3);
    footer->EnableControl(false);
    EXPECT_FALSE(footer->GetMuteAllButton().IsShown());
    // Home row: four buttons left to right; participants row: right-aligned.
    footer->EnableControl(true);
    EXPECT_TRUE(footer->GetMuteAllButton().IsShown());
    // GetRight is the last pixel inside the button, hence the -1 after the padding from the
    // footer's width of 392.
    EXPECT_EQ(footer->GetMuteAllButton().GetRect().GetRight(), 392 - VTStyle::padding_default - 1);
    EXPECT_LT(footer->GetMoreButton().GetPosition().x, footer->GetMuteAllButton().GetPosition().x);
    Deliver(footer, 0);
    // The height is 70 and a button is 65 high: (70 - 65 - 3) / 2 + 3 = 4 pixels from the top.
    EXPECT_EQ(footer->GetLeaveButton().GetPosition(), wxPoint(0, (70 - 65 - 3) / 2 + 3));
    // The setting button is the fourth of the row, so three buttons of 98 pixels stand before it.
    EXPECT_EQ(footer->GetSettingButton().GetPosition().x, 3 * 98);
}

TEST_F(ToolboxFooterTest, MicrophonePicturesFollowStateAndLevel) {
    ToolboxFooter* footer = MakeFooter(&m_controller);
    // 9000 lies between 8192 and 16383, which is the half-level picture.
    footer->SetVolume(9000);
    EXPECT_EQ(footer->GetMicPicture(), RES_MEETING_MIC_HALF_PNG);
    footer->OnSelfState(PARTICIPANT_AUDIO_MUTED);
    EXPECT_EQ(footer->GetMicPicture(), RES_MEETING_MIC_CLOSED_PNG);
    footer->SetVolume(30000);
    EXPECT_EQ(footer->GetMicPicture(), RES_MEETING_MIC_CLOSED_PNG) << "levels are ignored while muted";
    footer->OnSelfState(PARTICIPANT_AUDIO_ON);
    // Unmuting shows the plain microphone, not the level from before the mute.
    EXPECT_EQ(footer->GetMicPicture(), RES_MEETING_MIC_PNG);
    EXPECT_EQ(footer->GetMicIcon(), RES_MEETING_MIC_HALF_PNG) << "the last level picture is remembered";
    // 10000 is in the same band as 9000, and the 30000 in between was ignored. The remembered
    // level picture is thus unchanged and the button keeps the plain microphone until another band
    // is reached.
    footer->SetVolume(10000);
    EXPECT_EQ(footer->GetMicPicture(), RES_MEETING_MIC_PNG) << "same band: the picture is not reloaded";
    footer->SetVolume(20000);
    EXPECT_EQ(footer->GetMicPicture(), RES_MEETING_MIC_3Q_PNG);
}

TEST_F(ToolboxFooterTest, MicrophoneAsksTheControllerAndReportsOnlySuccess) {
    ToolboxFooter* footer = MakeFooter(&m_controller);
    // The microphone starts unmuted, so the first click asks to mute.
    Veltrano::Test::ClickButton(&footer->GetMicButton());
    ASSERT_EQ(m_controller.calls.size(), 1u);
    EXPECT_EQ(m_controller.calls[0].op, "Mute");
    EXPECT_TRUE(m_controller.calls[0].args.empty()) << "the own microphone";
    EXPECT_EQ(footer->GetMicPicture(), RES_MEETING_MIC_PNG) << "unchanged until the state comes back";
    // Code 0 means success; only then is the event queued that tells the rest of the program.
    CompleteOnEngineThread(m_controller.completions[0], 0);
    auto events = AudioMutes(1);
    ASSERT_EQ(events.size(), 1u);
    // Type 0 concerns a single participant, named by the uid. Mute all uses type 1 with an empty
    // uid.
    EXPECT_EQ(events[0]->m_type, 0);
    EXPECT_EQ(events[0]->m_uid, "me");
    EXPECT_TRUE(events[0]->m_muted);

    // The click sends a request but does not change the state. The footer must be told that it is
    // muted before the next click can ask to unmute.
    footer->OnSelfState(PARTICIPANT_AUDIO_MUTED);
    Veltrano::Test::ClickButton(&footer->GetMicButton());
    ASSERT_EQ(m_controller.calls.size(), 2u);
    EXPECT_EQ(m_controller.calls[1].op, "Demute");
    CompleteOnEngineThread(m_controller.completions[1], 17);
    EXPECT_TRUE(AudioMutes(1).empty()) << "a refused unmute is only logged";

    // Forbidden by the host: a toast, no call.
    footer->EnableUnmuteSelf(false);
    Veltrano::Test::ClickButton(&footer->GetMicButton());
    // The microphone is still muted because the unmute was refused, so this click would ask to
    // unmute again; the count stays at 2.
    EXPECT_EQ(m_controller.calls.size(), 2u);
    auto toasts = QueuedEvents<ToastEvent>(fwEVT_SHOW_TOAST);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]->m_messages, (std::vector<wxString>{_("主持人已禁止参会人"), _("自行取消静音")}));
    EXPECT_EQ(toasts[0]->m_icon, RES_TOAST_MUTE_PNG);
    EXPECT_FALSE(toasts[0]->m_secondDisplay);

    // A host may always unmute itself; losing the rights keeps the flag until the next change.
    footer->EnableControl(true);
    footer->EnableUnmuteSelf(false);
    // The flag was false before; with host rights it is true, although the call just above asked
    // to forbid.
    EXPECT_TRUE(footer->IsUnmuteSelfEnabled());
    footer->EnableControl(false);
    EXPECT_TRUE(footer->IsUnmuteSelfEnabled());
    footer->EnableUnmuteSelf(false);
    EXPECT_FALSE(footer->IsUnmuteSelfEnabled());
    // The popup's switch shows the last value passed in, even where the footer's own flag did not
    // take it over.
    EXPECT_TRUE(footer->GetControlPopup()->GetForbidButton()->IsSelected()) << "the popup always follows";
}

TEST_F(ToolboxFooterTest, CameraFlipsAtOnceAndBlinksWhileOn) {
    ToolboxFooter* footer = MakeFooter(&m_controller);
    Veltrano::Test::ClickButton(&footer->GetCameraButton());
    // The camera starts on, so the first click turns it off. Unlike the microphone, the picture
    // changes without waiting for an answer.
    EXPECT_TRUE(footer->IsCameraOff());
    EXPECT_EQ(footer->GetCameraPicture(), RES_MEETING_CAMERA_CLOSED_PNG);
    EXPECT_FALSE(footer->IsBlinking());
    Veltrano::Test::ClickButton(&footer->GetCameraButton());
    EXPECT_FALSE(footer->IsCameraOff());
    EXPECT_EQ(footer->GetCameraPicture(), RES_MEETING_CAMERA_DOT_PNG);
    EXPECT_TRUE(footer->IsBlinking());
    ASSERT_EQ(m_controller.calls.size(), 2u);
    EXPECT_EQ(m_controller.calls[0].op, "MuteVideo");
    EXPECT_EQ(m_controller.calls[1].op, "DemuteVideo");
    auto events = QueuedEvents<CameraMuteEvent>(fwEVT_CAMERA_MUTE);
    // No completion has been run in this test, so the events cannot depend on one.
    ASSERT_EQ(events.size(), 2u) << "queued without waiting for the engine";
    EXPECT_TRUE(events[0]->m_muted);
    EXPECT_FALSE(events[1]->m_muted);

    footer->Hide();
    // Hiding the footer stops the blink timer although the camera is still on.
    EXPECT_FALSE(footer->IsBlinking());
    footer->OnSelfVideoState(false);
    footer->Show();
    EXPECT_TRUE(footer->IsBlinking()) << "restarted on showing even with the camera off";
    EXPECT_EQ(footer->GetCameraPicture(), RES_MEETING_CAMERA_CLOSED_PNG);
}

TEST_F(ToolboxFooterTest, MuteAllActsOnlyOnTheAffirmativeAnswer) {
    ToolboxFooter* footer = MakeFooter(&m_controller);
    footer->EnableControl(true);
    Deliver(footer, 3);
    vtMessageBox* box = footer->GetMuteAllBox();
    // Esc and the close box end the question with wxID_CANCEL or 5101: nobody is muted.
    for (int answer : {static_cast<int>(wxID_CANCEL), vtMessageBox::ID_CANCEL}) {
        // The answerer is set up before the click, because the click opens a modal box and returns
        // only once it is closed. Ran() then proves that the question was really asked.
        auto answerer = Veltrano::Test::AnswerWhenModal(box, answer);
        Veltrano::Test::ClickButton(&footer->GetMuteAllButton());
        EXPECT_TRUE(answerer->Ran());
        EXPECT_TRUE(m_controller.calls.empty()) << answer;
    }
    // One option and two buttons however often it opens.
    EXPECT_EQ(box->GetChildren().size(), 3u);

    // The option's default is the popup's forbid switch; checked, self-unmute is forbidden.
    footer->EnableUnmuteSelf(false);
    {
        auto answerer = Veltrano::Test::AnswerWhenModal(box, vtMessageBox::ID_AFFIRMATIVE);
        Veltrano::Test::ClickButton(&footer->GetMuteAllButton());
    }
    ASSERT_EQ(m_controller.calls.size(), 1u);
    EXPECT_EQ(m_controller.calls[0].op, "MuteAll");
    // The second argument says whether participants may unmute themselves. Forbidding it selected
    // the popup's switch, which checks the option and gives "0".
    EXPECT_EQ(m_controller.calls[0].args, (std::vector<std::string>{"1", "0"}));
    footer->EnableUnmuteSelf(true);
    {
        auto answerer = Veltrano::Test::AnswerWhenModal(box, vtMessageBox::ID_AFFIRMATIVE);
        Veltrano::Test::ClickButton(&footer->GetMuteAllButton());
    }
    ASSERT_EQ(m_controller.calls.size(), 2u);
    // With self-unmute allowed, the option starts unchecked and the second argument becomes "1".
    EXPECT_EQ(m_controller.calls[1].args, (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(box->GetChildren().size(), 3u);

    // The two requests are answered separately, the first with success and the second with an
    // error, so each outcome can be seen alone.
    CompleteOnEngineThread(m_controller.completions[0], 0);
    auto mutes = AudioMutes(1);
    ASSERT_EQ(mutes.size(), 1u);
    EXPECT_EQ(mutes[0]->m_type, 1);
    EXPECT_EQ(mutes[0]->m_uid, "");
    EXPECT_TRUE(mutes[0]->m_muted);
    // A non-zero code leads to a toast for the user; a refused unmute, in contrast, shows nothing.
    CompleteOnEngineThread(m_controller.completions[1], 5);
    std::vector<std::unique_ptr<ToastEvent>> toasts;
    GuiTest::Pump(
        [&] {
            toasts = QueuedEvents<ToastEvent>(fwEVT_SHOW_TOAST);
            return !toasts.empty();
        },
        2000);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]->m_messages, std::vector<wxString>{_("网络异常，请检查网络后重试")});
    EXPECT_EQ(toasts[0]->m_icon, RES_TOAST_POINT_PNG);
}

TEST_F(ToolboxFooterTest, DisconnectClosesAnOpenQuestionAsCancelled) {
    ToolboxFooter* footer = MakeFooter(&m_controller);
    footer->EnableControl(true);
    Deliver(footer, 3);
    vtMessageBox* box = footer->GetMuteAllBox();
    // Restore has to run while the box is open, but the click below does not return before it
    // closes. RunWhen therefore watches for the modal state and calls Restore from inside the
    // box's event loop.
    Veltrano::Test::RunWhen restore([box] { return box->IsModal(); }, [footer] { footer->Restore(); });
    Veltrano::Test::ClickButton(&footer->GetMuteAllButton());
    EXPECT_TRUE(restore.Ran());
    // Closing the box this way counts as a cancel, so nobody is muted.
    EXPECT_TRUE(m_controller.calls.empty());
    footer->Restore();  // nothing open: nothing happens
}

TEST_F(ToolboxFooterTest, LeaveSettingsAndMoreButtons) {
    ToolboxFooter* footer = MakeFooter(&m_controller);
    wxWindow* parent = footer->GetParent();
    std::vector<int> states;
    parent->Bind(fwEVT_TOOLBOX_STATE, [&](ToolboxStateEvent& e) { states.push_back(e.m_state); });
    Veltrano::Test::ClickButton(&footer->GetSettingButton());
    // The state event reaches the parent through the event queue, so the test has to let it run
    // first.
    GuiTest::Pump([&] { return !states.empty(); });
    EXPECT_EQ(states, std::vector<int>{4});

    Veltrano::Test::ClickButton(&footer->GetLeaveButton());
    EXPECT_FALSE(parent->IsShown()) << "the toolbox hides before the hang-up";
    EXPECT_EQ(QueuedEvents<HangupEvent>(fwEVT_HANG_UP).size(), 1u);
    // The parent was hidden by the leave button. It is shown again so that the popup checks below
    // work on a visible footer.
    parent->Show();

    footer->EnableControl(true);
    Deliver(footer, 3);
    ControlPopup* popup = footer->GetControlPopup();
    Veltrano::Test::ClickButton(&footer->GetMoreButton());
    EXPECT_TRUE(popup->IsShown());
    // The popup follows the footer's screen position across, while its height on the screen is
    // fixed.
    EXPECT_EQ(popup->GetPosition(), wxPoint(footer->GetScreenPosition().x + VTStyle::padding_default,
                                            Style::MEETING_OPTIONS_POS.y));
    EXPECT_TRUE(m_controller.calls.empty()) << "more shares its id with mute all but opens no question";
    Veltrano::Test::ClickButton(&footer->GetMoreButton());
    EXPECT_FALSE(popup->IsShown());
    // The second click closed the popup, so it is opened once more to give Hide something to
    // close.
    Veltrano::Test::ClickButton(&footer->GetMoreButton());
    footer->Hide();
    EXPECT_FALSE(popup->IsShown()) << "hiding the footer closes the popup";
}

// The footer over the real meeting controller and the stand-in engine.
TEST_F(ToolboxFooterTest, ReachesTheEngineThroughTheMeetingController) {
    auto engine = VexME::VexMediaEngineI::create();
    // The flag is set in the engine's callback and read by the test, so it is atomic in case the
    // two run on different threads.
    std::atomic<bool> started{false};
    engine->getConferenceManager()->startConference(VexME::ConferenceSettings(),
                                                    [&started](VexME::Result) { started = true; });
    ASSERT_TRUE(VexME::Sim::waitIdle(5000));
    ASSERT_TRUE(started);
    // The calls made while starting the conference are dropped, so that the list compared below
    // holds only what the footer caused.
    VexME::Sim::clearCalls();
    {
        Meeting meeting;
        meeting.m_selfUid = "me";
        MeetingControllerImpl controller(engine->getConferenceManager(), meeting);
        ToolboxFooter* footer = MakeFooter(&controller);
        Veltrano::Test::ClickButton(&footer->GetMicButton());
        Veltrano::Test::ClickButton(&footer->GetCameraButton());
        footer->EnableControl(true);
        Deliver(footer, 3);
        {
            auto answerer =
                Veltrano::Test::AnswerWhenModal(footer->GetMuteAllBox(), vtMessageBox::ID_AFFIRMATIVE);
            Veltrano::Test::ClickButton(&footer->GetMuteAllButton());
        }
        // Two events are expected from three clicks: the own microphone and mute all. The camera
        // reports with an event type of its own.
        auto mutes = AudioMutes(2);
        ASSERT_EQ(mutes.size(), 2u) << "both completions came back from the engine";
        // The engine works asynchronously, so the call list is read only after it has become idle.
        EXPECT_TRUE(VexME::Sim::waitIdle(5000));
        std::vector<std::string> ops;
        for (const auto& call : VexME::Sim::calls()) {
            ops.push_back(call.op);
        }
        EXPECT_EQ(ops, (std::vector<std::string>{"AudioManager.muteLocalAsync", "VideoManager.muteLocalAsync",
                                                 "AudioManager.muteAllAsync"}));
        // The footer holds a pointer to the local controller, so it is destroyed while the
        // controller still exists.
        footer->Destroy();
    }
    // The test gives up its own reference first and only then destroys the engine.
    engine.reset();
    VexME::VexMediaEngineI::destroy();
}
