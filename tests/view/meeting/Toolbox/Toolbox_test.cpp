/*
 * These tests drive a meeting toolbox through its public calls and then read the result back from
 * its header, footer and pages. The fixture builds one toolbox per test on a host panel with a
 * recording controller and destroys it before the base fixture is torn down. Page changes are
 * queued rather than applied at once, so tests run the event loop until header and footer report
 * the new state before they check what is shown. The idle timeout is tested in real time against a
 * millisecond clock, so that test takes seconds to run.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/FakeControllers.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/meeting/Toolbox/ToolboxHeader.h"
#include "view/meeting/Toolbox/ToolboxHome.h"
#include "view/meeting/Toolbox/ToolboxInviteBody.h"
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"
#include "view/setting/SettingBody.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::MeetingViewTest;

namespace {

long long Now() {
    // The steady clock doesn't jump when the system time is set, and only differences between two
    // readings mean anything. Truncating to whole milliseconds cannot make a wait of at least 1000
    // ms read as 999.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

class ToolboxTest : public MeetingViewTest {
protected:
    Toolbox* MakeToolbox() {
        wxPanel* host = ShownHost();
        // wxWidgets two-step creation: the window exists only after Create, so Move has to follow
        // it. The controller is passed by address and, as a fixture member, outlives TearDown.
        m_toolbox = new Toolbox();
        m_toolbox->Create(host, "12345678", nullptr, &m_controller);
        m_toolbox->Move(Style::TOOLBOX_LEFT_POSITION);
        return m_toolbox;
    }
    void TearDown() override {
        // Null when a test never called MakeToolbox.
        if (m_toolbox) {
            m_toolbox->Destroy();
        }
        MeetingViewTest::TearDown();
    }
    // Queues a page as the header and footer buttons do and waits until everyone followed it.
    void SwitchTo(int state) {
        QueueToolboxState(m_toolbox, state);
        // The result of the wait is not reported here, so a state that never arrives shows up in
        // the caller's own checks.
        GuiTest::Pump([&] {
            return m_toolbox->GetHeader()->GetState() == state && m_toolbox->GetFooter()->GetState() == state;
        });
    }

    Veltrano::Test::RecordingMeetingController m_controller;
    Toolbox* m_toolbox = nullptr;
};

TEST_F(ToolboxTest, ChildrenStackToTheToolboxHeight) {
    Toolbox* toolbox = MakeToolbox();
    EXPECT_EQ(toolbox->GetSize(), wxSize(392, 520));
    // The parts stack without gaps: 58 + 392 = 450, where the footer starts, and 450 + 70 = 520.
    // The settings page also starts at 58 but is 462 high, so it reaches 520 as well.
    EXPECT_EQ(toolbox->GetHeader()->GetRect(), wxRect(0, 0, 392, 58));
    EXPECT_EQ(toolbox->GetHome()->GetRect(), wxRect(0, 58, 392, 392));
    EXPECT_EQ(toolbox->GetFooter()->GetRect(), wxRect(0, 450, 392, 70));
    EXPECT_EQ(toolbox->GetSettingsPage()->GetRect(), wxRect(0, 58, 392, 462)) << "covers the footer";
    EXPECT_EQ(toolbox->GetParticipants()->GetId(), 16081);
    EXPECT_EQ(toolbox->GetInvite()->GetId(), 16080);
    EXPECT_FALSE(toolbox->IsShown()) << "starts hidden";
    EXPECT_TRUE(toolbox->GetHome()->IsShown());
    EXPECT_FALSE(toolbox->GetInvite()->IsShown());
}

TEST_F(ToolboxTest, PagesFollowTheStateAndHeaderAndFooterFollowThePage) {
    Toolbox* toolbox = MakeToolbox();
    toolbox->Show();
    const struct {
        int state;
        bool home, invite, participants, settings, footer;
    } cases[] = {
        {3, false, false, true, false, true},  {4, false, false, false, true, false},
        {1, false, true, false, false, true},  {0, true, false, false, false, true},
        {4, false, false, false, true, false}, {9, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        SwitchTo(c.state);
        EXPECT_EQ(toolbox->GetHome()->IsShown(), c.home) << c.state;
        EXPECT_EQ(toolbox->GetInvite()->IsShown(), c.invite) << c.state;
        EXPECT_EQ(toolbox->GetParticipants()->IsShown(), c.participants) << c.state;
        EXPECT_EQ(toolbox->GetSettingsPage()->IsShown(), c.settings) << c.state;
        EXPECT_EQ(toolbox->GetFooter()->IsShown(), c.footer) << c.state;
        EXPECT_EQ(toolbox->GetHeader()->GetState(), c.state);
        EXPECT_EQ(toolbox->GetFooter()->GetState(), c.state);
    }
}

TEST_F(ToolboxTest, HidesAfterTheIdleTimeoutCountedFromTheLastClick) {
    Toolbox* toolbox = MakeToolbox();
    const int timeout = 1000;
    toolbox->SetIdleTimeout(timeout);
    // Read before Show, so the measured time can't come out shorter than the real countdown.
    const long long shown = Now();
    toolbox->Show();
    EXPECT_TRUE(toolbox->IsHideTimerRunning());
    GuiTest::PumpFor(600);  // the user looks at the toolbox for a while, then clicks
    ASSERT_TRUE(toolbox->IsShown());
    const long long clicked = Now();
    Veltrano::Test::ClickButton(&toolbox->GetFooter()->GetCameraButton());
    ASSERT_TRUE(GuiTest::Pump([toolbox] { return !toolbox->IsShown(); }, 10000));
    EXPECT_GE(Now() - clicked, timeout) << "the click restarted the countdown";
    // Without the click the toolbox would hide about 1000 ms after Show. A restart at 600 ms moves
    // that to 1600 ms at the earliest.
    EXPECT_GE(Now() - shown, timeout + 600);
    EXPECT_FALSE(toolbox->IsHideTimerRunning()) << "no countdown while hidden";
    GuiTest::Pump([toolbox] { return toolbox->GetHeader()->GetState() == 0; });
    EXPECT_FALSE(toolbox->IsHideTimerRunning()) << "the queued home state does not re-arm it";

    // Scrolls of the list count as input too.
    toolbox->Show();
    // A short countdown of 200 ms is set first, so a hide after the full 1000 ms can only come
    // from the scroll restarting it.
    toolbox->HideAfter(200);
    // ProcessEvent handles the event before it returns, so the temporary pointer keeps it alive
    // long enough.
    toolbox->GetParticipants()->GetEventHandler()->ProcessEvent(
        *std::unique_ptr<wxScrollWinEvent>(new wxScrollWinEvent(wxEVT_SCROLLWIN_THUMBRELEASE, 0, 0)));
    const long long scrolled = Now();
    ASSERT_TRUE(GuiTest::Pump([toolbox] { return !toolbox->IsShown(); }, 10000));
    EXPECT_GE(Now() - scrolled, timeout);
}

TEST_F(ToolboxTest, ReopensOnTheHomePageAfterHiding) {
    Toolbox* toolbox = MakeToolbox();
    toolbox->Show();
    // Page 4 is the hardest start, since both home and the footer are hidden there.
    SwitchTo(4);
    toolbox->Hide();
    EXPECT_FALSE(toolbox->IsShown());
    // Hiding queues the return to state 0, which has to be handled before the toolbox is shown
    // again.
    GuiTest::Pump([toolbox] { return toolbox->GetHeader()->GetState() == 0; });
    toolbox->Show();
    EXPECT_TRUE(toolbox->GetHome()->IsShown());
    EXPECT_TRUE(toolbox->GetFooter()->IsShown()) << "the footer comes back with the home page";
    EXPECT_FALSE(toolbox->GetSettingsPage()->IsShown());
}

TEST_F(ToolboxTest, DismissHidesOnlyOutsideVideoModeAndWhenNothingInsideIsActive) {
    Toolbox* toolbox = MakeToolbox();
    toolbox->Show();
    toolbox->m_dismissOnDeactivate = false;
    toolbox->Dismiss();
    EXPECT_TRUE(toolbox->IsShown()) << "video mode keeps it";
    toolbox->m_dismissOnDeactivate = true;
    toolbox->Dismiss();
    EXPECT_FALSE(toolbox->IsShown()) << "the active window (the host frame, or none) is not inside";
}

TEST_F(ToolboxTest, RelaysReachHeaderFooterAndPages) {
    Toolbox* toolbox = MakeToolbox();
    toolbox->SetInviteCode("87654321");
    EXPECT_EQ(toolbox->GetInvite()->GetInviteCode(), "87654321");
    toolbox->SetParticipants(3);
    // The brackets are full-width characters, so the expected label is converted from UTF-8
    // explicitly instead of through the locale.
    EXPECT_EQ(toolbox->GetHeader()->GetParticipantsButton().GetLabel(), wxString::FromUTF8("（3）"));

    toolbox->OnLocked(true);
    EXPECT_FALSE(toolbox->GetInvite()->IsInviteEnabled());
    EXPECT_TRUE(toolbox->GetFooter()->GetControlPopup()->GetLockButton()->IsSelected());
    toolbox->OnLocked(false);
    EXPECT_TRUE(toolbox->GetInvite()->IsInviteEnabled());

    Participant self;
    self.userId = "me";
    self.isSelf = true;
    self.audioState = PARTICIPANT_AUDIO_MUTED;
    Participant other;
    other.userId = "u2";
    other.audioState = PARTICIPANT_AUDIO_ON;
    other.isHost = true;
    // The own entry comes second and the other one is host, so the footer must pick it by isSelf,
    // not by position or role.
    toolbox->UpdateParticipants({other, self});
    EXPECT_EQ(toolbox->GetFooter()->m_selfUid, "me");
    EXPECT_TRUE(toolbox->GetFooter()->IsMuted());
    toolbox->OnParticipantStateChange("me", PARTICIPANT_AUDIO_ON, true);
    EXPECT_FALSE(toolbox->GetFooter()->IsMuted());
    toolbox->OnParticipantVolume("u2", 30000, false);
    EXPECT_EQ(toolbox->GetFooter()->GetMicIcon(), RES_MEETING_MIC_PNG) << "another's level leaves the footer";
    toolbox->OnParticipantVolume("me", 30000, true);
    EXPECT_EQ(toolbox->GetFooter()->GetMicIcon(), RES_MEETING_MIC_FULL_PNG);

    toolbox->EnableUnmuteSelf(false);
    toolbox->EnableControl(false);
    EXPECT_FALSE(toolbox->GetParticipants()->IsUnmuteSelfEnabled());
    // Enabling control turns self-unmute back on in both places, although EnableUnmuteSelf(false)
    // was never reversed.
    toolbox->EnableControl(true);
    EXPECT_TRUE(toolbox->GetParticipants()->IsUnmuteSelfEnabled());
    EXPECT_TRUE(toolbox->GetFooter()->IsUnmuteSelfEnabled());

    toolbox->OnMediaState(2);
    EXPECT_EQ(toolbox->GetHome()->GetState(), 2);
    toolbox->OnAuditionVolume(1234);  // reaches the settings body's meter (its own tests show it)

    const wxWindowList top = toolbox->GetTopWindows();
    // Stops the test on a wrong count, because front and back need a list that isn't empty.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top.front(), toolbox->GetHome()->GetMessageBox());
    EXPECT_EQ(top.back(), toolbox->GetFooter()->GetControlPopup());
}
