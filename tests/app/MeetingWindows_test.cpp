// The join and leave flows with the client's real windows (main frame, home panel,
// meeting panel, prompts) under the virtual X server, against the stand-in engine.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/timer.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "app/MeetingFlow.h"
#include "app/MeetingWindows.h"
#include "control/NavigateController.h"
#include "control/SettingController.h"
#include "control/VideoStreamController.h"
#include "support/ConfigFixture.h"
#include "support/FakeControllers.h"
#include "support/GuiTest.h"
#include "support/MainFrameFixture.h"
#include "support/ModalBoxes.h"
#include "support/Screenshot.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "service/LogService.h"
#include "util/Config.h"
#include "util/ErrorText.h"
#include "view/MainFrame.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/more/MorePopup.h"
#include "view/launch/Navigator.h"
#include "view/meeting/MeetingPanel.h"
#include "view/ota/AboutPopup.h"
#include "view/ota/DownloadOkPopup.h"
#include "view/ota/DownloadProgressPopup.h"
#include "view/ota/UpdateTipPopup.h"
#include "view/widget/MessageBox.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::BoxTexts;
using Veltrano::Test::ModalBox;
using Veltrano::Test::Press;
using Veltrano::Test::WhenModal;
using Veltrano::Test::ViewableScreenRect;

namespace {

class MemberCount : public VexME::VexConferenceManagerObserver {
public:
    void onMembers(const std::vector<VexME::Member>& list) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_count = list.size();
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    size_t m_count = 0;
};

JoinMeetingEvent JoinRequest(JoinMeetingEvent::Action action, const std::string& number = "") {
    JoinMeetingEvent event;
    event.m_action = action;
    event.m_number = number;
    event.m_domain = number.empty() ? "" : "teams.meeting";
    return event;
}

long MeetingStatusInFile() {
    ConfigFile config;
    return config.ReadLong(ConfigAttr::MEETING_STATUS, -1);
}

class MeetingWindows : public Veltrano::Test::MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        if (!Ready()) {
            return;
        }

        WindowMeetingHost::Services services;
        services.frame = [this] { return mainFrame; };
        services.inhibitScreenSaver = [this] { ++inhibits; };
        services.unInhibitScreenSaver = [this] { --inhibits; };
        services.isPrivateServer = [] { return false; };
        services.uploadLogs = [this](const std::vector<std::string>& logs) { uploads.push_back(logs); };
        services.exitMainLoop = [] {};
        host = std::make_unique<WindowMeetingHost>(std::move(services));
        MeetingFlow::Parts parts;
        parts.engine = engine.get();
        parts.navigator = navigator.get();
        parts.agent = [this] { return agent; };
        parts.observers.conference = &members;
        flow = std::make_unique<MeetingFlow>(
            *host, MeetingFlowState{meeting, streams, shareOnJoin, joinTime, hangingUp}, parts);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VexME::Sim::waitIdle(5000);
            Pump(100);
            if (flow) flow->UnregisterVexMEObserver();
            flow.reset();
            delete streams;
            streams = nullptr;
            StopWindows();
        }
        GuiTest::TearDown();
    }

    void JoinAndWait(const JoinMeetingEvent& request) {
        flow->OnJoinMeeting(request);
        ASSERT_TRUE(Pump([&] { return flow->InMeeting() && members.Count() > 0; }, 15000));
    }
    // Back on the launch screen, idle and reported so.
    void ExpectLaunchScreen() {
        EXPECT_FALSE(flow->InMeeting());
        EXPECT_EQ(mainFrame->m_meetingPanel, nullptr);
        EXPECT_TRUE(mainFrame->m_indexPanel->IsShown());
        EXPECT_EQ(MeetingStatusInFile(), MEETING_STATUS_IDLE);
        ASSERT_FALSE(agent->reports.empty());
        EXPECT_EQ(agent->reports.back(), 0);
        EXPECT_EQ(inhibits, 0);
    }

    struct OpenPopup {
        const char* name;
        wxWindow* mask;
        wxWindow* popup;
    };
    // Each popup, shown with its mask on the launch screen, is gone from the screen once a
    // pushed meeting takes the display, and does not come back with the launch screen.
    void ExpectClosedByAPushedMeeting(const std::vector<OpenPopup>& popups) {
        for (const OpenPopup& c : popups) {
            SCOPED_TRACE(c.name);
            c.mask->Show(true);
            ASSERT_TRUE(PumpUntilViewable(c.mask) && PumpUntilViewable(c.popup));

            JoinAndWait(JoinRequest(JoinMeetingEvent::JOIN, "87654321"));
            ASSERT_TRUE(PumpUntilViewable(mainFrame->m_meetingPanel));
            EXPECT_TRUE(Pump([&] { return ViewableScreenRect(c.popup).IsEmpty() && ViewableScreenRect(c.mask).IsEmpty(); },
                             2000))
                << "the popup or its mask stays over the meeting";
            EXPECT_FALSE(c.popup->IsShown());

            flow->DoLeave();
            ASSERT_TRUE(Pump([&] { return !flow->InMeeting(); }, 10000));
            ASSERT_TRUE(VexME::Sim::waitIdle(5000));
            // Back on the launch screen nothing comes back by itself.
            Pump(200);
            EXPECT_TRUE(ViewableScreenRect(c.popup).IsEmpty());
            EXPECT_TRUE(ViewableScreenRect(c.mask).IsEmpty());
        }
    }

    std::shared_ptr<Veltrano::Test::RecordingAgent> agent = std::make_shared<Veltrano::Test::RecordingAgent>();
    MemberCount members;
    std::unique_ptr<WindowMeetingHost> host;
    std::unique_ptr<MeetingFlow> flow;
    Meeting meeting;
    VideoStreamController* streams = nullptr;
    bool shareOnJoin = false;
    wxLongLong joinTime = 0;
    std::atomic<bool> hangingUp{false};
    int inhibits = 0;
    std::vector<std::vector<std::string>> uploads;
};

// A join by number and an instant meeting build the meeting screen with the engine's
// members; a leave takes the client back to the launch screen.
TEST_F(MeetingWindows, JoinByNumberAndInstantMeetingShowTheMeetingScreenAndLeaveBack) {
    for (const auto& request : {JoinRequest(JoinMeetingEvent::JOIN, "87654321"), JoinRequest(JoinMeetingEvent::CREATE)}) {
        SCOPED_TRACE(request.m_number.empty() ? "instant" : "by number");
        agent->reports.clear();
        JoinAndWait(request);
        EXPECT_EQ(members.Count(), VexME::Sim::members().size());
        EXPECT_EQ(MeetingStatusInFile(), MEETING_STATUS_IN_MEETING);
        EXPECT_EQ(agent->reports, (std::vector<long>{0, 2}));

        MeetingPanel* panel = mainFrame->m_meetingPanel;
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->IsShown());
        EXPECT_FALSE(mainFrame->m_indexPanel->IsShown());
        EXPECT_EQ(mainFrame->m_indexPanel->HeldBox(), nullptr);  // the joining box went
        EXPECT_EQ(panel->m_meetingNumber, wxString::FromUTF8(VexME::Sim::meetingNumber()));
        EXPECT_EQ(panel->GetDataServer(), "vexme-sim://data/" + VexME::Sim::meetingNumber());
        if (!request.m_number.empty()) {
            EXPECT_EQ(VexME::Sim::meetingNumber(), "87654321");
        }
        EXPECT_TRUE(mainFrame->GetTitle().Contains(wxString::FromUTF8(VexME::Sim::meetingNumber())));
        EXPECT_EQ(inhibits, 1);

        flow->DoLeave();
        ASSERT_TRUE(Pump([&] { return !flow->InMeeting(); }, 10000));
        ExpectLaunchScreen();
        EXPECT_FALSE(VexME::Sim::inMeeting());
        ASSERT_TRUE(VexME::Sim::waitIdle(5000));
    }
}

// A meeting that starts from outside (a pushed join) while the About box or a popup of the
// update flow is open on the launch screen: as the meeting screen takes the display, the
// popup and its mask are gone from the screen, not left centred over the meeting.
TEST_F(MeetingWindows, TheUpdateFlowsPopupsCloseAsAMeetingTakesTheScreen) {
    // As the application makes the About box.
    auto* aboutMask = new ModalPopup<AboutPopup>(new AboutPopup(), true);
    ASSERT_TRUE(aboutMask->Create(mainFrame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT));
    AboutPopup* about = aboutMask->GetContent();
    about->FollowLaunchScreen(mainFrame->m_indexPanel);

    ExpectClosedByAPushedMeeting({
        {"update tip", about->TipMask(), about->TipMask()->GetContent()},
        {"download progress", about->ProgressMask(), about->ProgressMask()->GetContent()},
        {"download complete", about->CompleteMask(), about->CompleteMask()->GetContent()},
        {"About box", aboutMask, about},
    });
}

// The launch screen's own popups (the join dial, the settings and the feedback cards) opened
// when a meeting is pushed: as the meeting screen takes the display, the popup and its mask
// are gone from the screen; the launch screen shows none of them again after the meeting.
TEST_F(MeetingWindows, TheLaunchScreensPopupsCloseAsAPushedMeetingTakesTheScreen) {
    SettingControllerImpl settings(*engine->getDeviceManager(), *engine->getConferenceManager()->getVideoManager(),
                                   *engine->getConferenceManager()->getAudioManager());
    AddLaunchMenus(mainFrame, &settings);
    MorePopup* more = mainFrame->m_indexPanel->m_bottomPanel->GetMorePopup();
    ASSERT_NE(more, nullptr);
    Navigator* navigator = mainFrame->m_indexPanel->GetNavigator();

    ExpectClosedByAPushedMeeting({
        {"join dial", &navigator->GetJoinPopup(), navigator->GetJoinDial()},
        {"settings", &more->GetSettingModal(), more->GetSettingPopup()},
        {"feedback", &more->GetFeedbackModal(), more->GetFeedbackModal().GetContent()},
    });
    // The launch screen's menus hold the settings controller: the window goes first.
    mainFrame->Destroy();
    mainFrame = nullptr;
    Pump(100);
}

TEST_F(MeetingWindows, AFailedJoinShowsTheErrorTablesTexts) {
    const int code = 400111005;
    wxString title;
    wxString text;
    GetErrorDescription(code, title, text);
    VexME::Sim::Outcome failure;
    failure.code = code;
    VexME::Sim::script("startConference", failure);

    wxString shownTitle;
    wxString shownText;
    WhenModal answer([&](vtMessageBox& box) {
        shownTitle = BoxTexts::Message(box);
        shownText = BoxTexts::Extended(box);
        EXPECT_EQ(&box, mainFrame->m_indexPanel->HeldBox());
        wxWindow* ok = box.FindWindow(IndexPanel::ID_JOIN_FAILED_OK);
        ASSERT_NE(ok, nullptr);
        Press(ok);
    });
    flow->OnJoinMeeting(JoinRequest(JoinMeetingEvent::JOIN, "87654321"));
    ASSERT_TRUE(Pump([&] { return answer.Done() && agent->reports.size() == 2; }, 15000));
    EXPECT_EQ(shownTitle, title);
    EXPECT_EQ(shownText, text);
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(mainFrame->m_meetingPanel, nullptr);
    EXPECT_FALSE(mainFrame->m_indexPanel->GetNavigator()->IsLocked());
    EXPECT_EQ(MeetingStatusInFile(), MEETING_STATUS_IDLE);
    EXPECT_EQ(agent->reports, (std::vector<long>{0, 0}));
}

// Cancel while joining (the engine drops the request or completes it late) and cancel
// in the meeting all end on the launch screen.
TEST_F(MeetingWindows, CancelsEndOnTheLaunchScreen) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late success" : "dropped");
        VexME::Sim::setCancelDeliversLate(late);
        // The box is there as soon as the request is taken, and the cancel follows at once:
        // both come before the engine's answer.
        VexME::Sim::Outcome slow;
        slow.delayMs = 2000;
        VexME::Sim::script("startConference", slow);
        flow->OnJoinMeeting(JoinRequest(JoinMeetingEvent::CREATE));
        EXPECT_NE(mainFrame->m_indexPanel->HeldBox(), nullptr) << "the joining box";
        flow->OnJoinMeeting(JoinRequest(JoinMeetingEvent::CANCEL));
        ASSERT_TRUE(VexME::Sim::waitIdle(10000));
        ASSERT_TRUE(Pump([&] { return mainFrame->m_indexPanel->HeldBox() == nullptr && !flow->InMeeting(); }, 5000));
        EXPECT_FALSE(VexME::Sim::inMeeting());
        ExpectLaunchScreen();
    }

    VexME::Sim::setCancelDeliversLate(false);
    JoinAndWait(JoinRequest(JoinMeetingEvent::CREATE));
    flow->OnJoinMeeting(JoinRequest(JoinMeetingEvent::CANCEL));
    ASSERT_TRUE(Pump([&] { return !flow->InMeeting(); }, 10000));
    ExpectLaunchScreen();
}

// A host is asked whether to leave or end (the real prompt); a participant leaves at
// once.
TEST_F(MeetingWindows, AHostChoosesInThePromptAParticipantLeavesAtOnce) {
    JoinAndWait(JoinRequest(JoinMeetingEvent::CREATE));
    ASSERT_EQ(meeting.m_role, VexME::Role::Host);
    std::vector<int> ids;
    WhenModal answer([&](vtMessageBox& box) {
        EXPECT_EQ(BoxTexts::Message(box), wxString::FromUTF8("离开会议还是结束会议？"));
        EXPECT_EQ(BoxTexts::Extended(box), wxString::FromUTF8("建议离开会议前指定其他参会者为主持人"));
        for (int id : {vtMessageBox::ID_CANCEL, PROMPT_END_MEETING, PROMPT_LEAVE_MEETING}) {
            if (box.FindWindow(id)) ids.push_back(id);
        }
        // The prompt as the screen shows it, kept beside the test's output; its buttons
        // are drawn (white inside, not the mask).
        Veltrano::Test::XPixels pixels;
        const wxSize size = box.GetSize();
        ASSERT_TRUE(Veltrano::Test::ReadDrawable(Veltrano::Test::NativeWindowId(&box),
                                                 wxRect(wxPoint(0, 0), size), pixels));
        EXPECT_TRUE(Veltrano::Test::SaveArtifact("leave-or-end-prompt", pixels));
        const wxRect leave = box.FindWindow(PROMPT_LEAVE_MEETING)->GetRect();
        const wxPoint inside(leave.x + leave.width / 2, leave.y + 3);
        EXPECT_EQ(pixels.At(inside.x, inside.y) & 0xFFFFFF, 0xFFFFFFu);
        Press(box.FindWindow(PROMPT_END_MEETING));
    }, 300);
    flow->OnHangup();
    EXPECT_TRUE(answer.Done());
    EXPECT_EQ(ids, (std::vector<int>{5101, 10001, 10000}));
    ASSERT_TRUE(Pump([&] { return !flow->InMeeting(); }, 10000));
    EXPECT_EQ(VexME::Sim::calls("endConference").size(), 1u);
    ExpectLaunchScreen();

    JoinAndWait(JoinRequest(JoinMeetingEvent::JOIN, "87654321"));
    meeting.m_role = VexME::Role::Participant;
    flow->OnHangup();
    EXPECT_EQ(ModalBox(), nullptr);
    ASSERT_TRUE(Pump([&] { return !flow->InMeeting(); }, 10000));
    EXPECT_EQ(VexME::Sim::calls("leaveConference").size(), 1u);
    ExpectLaunchScreen();
    // Each meeting's upload carries that meeting's own log file.
    ASSERT_EQ(uploads.size(), 2u);
    for (const auto& logs : uploads) {
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_TRUE(wxFileName::FileExists(wxString::FromUTF8(logs[0]))) << logs[0];
    }
    EXPECT_NE(uploads[1][0].find("/87654321/"), std::string::npos) << uploads[1][0];
    EXPECT_NE(uploads[0][0], uploads[1][0]);
}

// A second hang-up while the prompt is open (its nested loop goes on delivering events)
// neither opens a second prompt nor leaves twice.
TEST_F(MeetingWindows, AHangupWhileThePromptIsOpenIsIgnored) {
    JoinAndWait(JoinRequest(JoinMeetingEvent::CREATE));
    ASSERT_EQ(meeting.m_role, VexME::Role::Host);
    vtMessageBox* first = nullptr;
    int morePrompts = 0;
    // Cancels any prompt besides the first, so that one fails the test instead of blocking it.
    wxTimer others;
    others.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!first) {
            return;
        }
        for (wxWindow* window : wxTopLevelWindows) {
            auto* box = dynamic_cast<vtMessageBox*>(window);
            if (box && box != first && box->IsModal() && !box->IsBeingDeleted()) {
                ++morePrompts;
                Press(box->FindWindow(vtMessageBox::ID_CANCEL));
            }
        }
    });
    others.Start(20);
    WhenModal answer([&](vtMessageBox& box) {
        first = &box;
        flow->OnHangup();
        EXPECT_EQ(ModalBox(), &box);
        Press(box.FindWindow(PROMPT_LEAVE_MEETING));
    });
    flow->OnHangup();
    others.Stop();
    EXPECT_TRUE(answer.Done());
    EXPECT_EQ(morePrompts, 0);
    ASSERT_TRUE(Pump([&] { return !flow->InMeeting(); }, 10000));
    EXPECT_EQ(VexME::Sim::calls("leaveConference").size(), 1u);
    EXPECT_TRUE(VexME::Sim::calls("endConference").empty());
    ExpectLaunchScreen();
}

}  // namespace
