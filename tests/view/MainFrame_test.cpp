/*
 * Checks how the main frame swaps its launch panel for a meeting panel, hides behind a floating
 * restore button, and shows toasts and the install box. Tests call the frame's handlers directly
 * or feed it hand-made close, iconize and size events, then read the state of the panels, toasts
 * and button. SetUp leaves a shown frame at the launch panel, and the meeting tests go on from
 * there with StartMeeting. Some effects arrive through timers, queued events or the window
 * manager, so Pump runs the event loop between an action and its check.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cstdlib>

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>

#include "model/Events.h"
#include "support/FakePrograms.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/LogCapture.h"
#include "support/TestApp.h"
#include "view/AppButton.h"
#include "view/MainFrame.h"
#include "view/launch/IndexPanel.h"
#include "view/meeting/MeetingPanel.h"
#include "view/widget/MessageBox.h"
#include "view/widget/Toast.h"
#include "view/widget/WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::ClickCentre;
using Veltrano::Test::PressOr;

namespace {

// Size given to the frame and expected of the install box; the window manager test also needs the
// full-screen client area to match it.
const wxSize DISPLAY(1920, 1080);

class MainFrameTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it is checked again
        // here. m_main then stays null, which TearDown allows for.
        if (IsSkipped()) {
            return;
        }
        // Built the way the application builds it.
        m_main = new MainFrame();
        ASSERT_TRUE(m_main->Create(nullptr, wxID_ANY, wxTheApp->GetAppName(), wxDefaultPosition, DISPLAY,
                                   wxDEFAULT_FRAME_STYLE));
        m_main->Show();
        m_main->CreateIndex();
        Pump(200);
        // Drops the events recorded while the frame was being built.
        Veltrano::Test::Recorder().Clear();
    }
    void TearDown() override {
        if (m_main) {
            // wxWidgets deletes a top-level window later, in idle time, and not inside this call.
            m_main->Destroy();
        }
        GuiTest::TearDown();
    }

    // OnJoined creates the meeting panel and OnVideo puts it in the video view. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void StartMeeting() {
        m_main->OnJoined("12345678", nullptr);
        m_main->OnVideo();
        ASSERT_TRUE(m_main->m_meetingPanel);
    }
    bool ButtonShown() const { return m_main->GetAppButton()->IsShown(); }

    MainFrame* m_main = nullptr;
};

TEST_F(MainFrameTest, HostsTheHomePanelAndTheMeetingPanelWithTheInvitationCodeInTheTitle) {
    const wxString app = wxTheApp->GetAppName();
    ASSERT_TRUE(m_main->m_indexPanel);
    EXPECT_EQ(m_main->m_indexPanel->GetId(), MainFrame::ID_INDEX_PANEL);
    EXPECT_EQ(m_main->m_indexPanel->GetRect(), wxRect(wxPoint(0, 0), m_main->GetClientSize()));
    EXPECT_FALSE(m_main->m_meetingPanel);
    EXPECT_FALSE(ButtonShown());
    EXPECT_EQ(m_main->GetCenterToast()->GetSize(), wxSize(430, 282));

    m_main->m_accessToken = "token-1";
    m_main->OnJoined("12345678", nullptr);
    EXPECT_EQ(m_main->GetTitle(), app + wxString::FromUTF8("(邀请码 12345678)"));
    EXPECT_FALSE(m_main->m_indexPanel->IsShown());
    ASSERT_TRUE(m_main->m_meetingPanel);
    EXPECT_EQ(m_main->m_meetingPanel->GetId(), MainFrame::ID_MEETING_PANEL);
    EXPECT_EQ(m_main->m_meetingPanel->GetSize(), m_main->GetClientSize());

    m_main->OnLeave();
    EXPECT_EQ(m_main->GetTitle(), app);
    // The pointer and the child window are checked separately: a cleared pointer alone would not
    // show that the panel has left the frame.
    EXPECT_FALSE(m_main->m_meetingPanel);
    EXPECT_FALSE(m_main->FindWindow(MainFrame::ID_MEETING_PANEL));
    EXPECT_TRUE(m_main->m_indexPanel->IsShown());
    EXPECT_TRUE(m_main->IsShown());
}

TEST_F(MainFrameTest, CloseBoxAndMinimisingNeverEndTheWindowButMinimiseToTheButtonInAMeeting) {
    Veltrano::Test::FakePrograms programs;
    enum Event { CLOSE, ICONIZE, DEICONIZE };
    // button is the expected visibility of the restore button; panelHidden is the expected
    // IsHidden() of the meeting panel, not of the frame.
    struct Case {
        std::string name;
        std::function<void()> enter;
        Event event;
        bool button;
        bool panelHidden;
    };
    // The two CLOSE rows differ on purpose. In the whiteboard view the button is due from the
    // close event itself; in the video view it comes only with an iconize event, which that row
    // does not send. Sending a share gives no button even when iconized.
    const std::vector<Case> cases = {
        {"video, iconize", [this] { StartMeeting(); }, ICONIZE, true, true},
        {"video, de-iconize", [this] { StartMeeting(); }, DEICONIZE, false, false},
        {"sending a share, iconize", [this] { StartMeeting(); m_main->OnSharing(false); }, ICONIZE, false, false},
        {"receiving a share, iconize", [this] { StartMeeting(); m_main->OnRecvSharing("Ann"); }, ICONIZE, true, true},
        {"whiteboard, close", [this] { StartMeeting(); m_main->OnWhiteboard(); }, CLOSE, true, true},
        {"video, close", [this] { StartMeeting(); }, CLOSE, false, false},
    };
    for (const Case& c : cases) {
        c.enter();
        if (c.event == CLOSE) {
            wxCloseEvent close(wxEVT_CLOSE_WINDOW, m_main->GetId());
            close.SetEventObject(m_main);
            close.SetCanVeto(true);
            m_main->ProcessWindowEvent(close);
            // The frame is expected neither to veto the close nor to be destroyed by it, so the
            // deletion checks below are needed as well.
            EXPECT_FALSE(close.GetVeto()) << c.name;
        } else {
            // One event type serves both directions: true means iconized, false means restored.
            wxIconizeEvent iconize(m_main->GetId(), c.event == ICONIZE);
            m_main->ProcessWindowEvent(iconize);
        }
        Pump(50);
        EXPECT_FALSE(m_main->IsBeingDeleted()) << c.name;
        // Destroy() puts a top-level window on this list before the real deletion, so a pending
        // deletion is caught too.
        EXPECT_FALSE(wxPendingDelete.Member(m_main)) << c.name;
        EXPECT_EQ(ButtonShown(), c.button) << c.name;
        EXPECT_EQ(m_main->m_meetingPanel->IsHidden(), c.panelHidden) << c.name;
        // Brings the frame back to the launch state for the next row. The panel has to be read
        // before this, because OnLeave clears m_meetingPanel.
        m_main->RestoreFromButton();
        m_main->OnLeave();
    }

    // At launch: minimising hides the home box, the full display brings it back; the close
    // box only minimises.
    m_main->m_indexPanel->OnLogin();
    vtMessageBox* box = m_main->m_indexPanel->HeldBox();
    ASSERT_TRUE(box && box->IsShown());
    wxIconizeEvent iconize(m_main->GetId(), true);
    m_main->ProcessWindowEvent(iconize);
    EXPECT_FALSE(box->IsShown());
    EXPECT_FALSE(ButtonShown());
    // Carries the frame's current size: the arrival of a size event is what signals the return to
    // the full display, with no de-iconize event sent.
    wxSizeEvent size(m_main->GetSize(), m_main->GetId());
    m_main->ProcessWindowEvent(size);
    EXPECT_TRUE(box->IsShown());
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, m_main->GetId());
    m_main->ProcessWindowEvent(close);
    Pump(50);
    EXPECT_FALSE(m_main->IsBeingDeleted());
    EXPECT_FALSE(ButtonShown());
}

TEST_F(MainFrameTest, OnScreenRestoreButtonBringsTheMeetingBackAndPutsTheDockBackToSmartHide) {
    Veltrano::Test::FakePrograms programs;
    StartMeeting();
    wxIconizeEvent iconize(m_main->GetId(), true);
    m_main->ProcessWindowEvent(iconize);
    ASSERT_TRUE(ButtonShown());
    ASSERT_TRUE(m_main->m_meetingPanel->IsHidden());
    // Quiet while minimised.
    m_main->ShowBottomToast("quiet");
    EXPECT_FALSE(m_main->GetBottomToast()->IsShown());

    AppButton* button = m_main->GetAppButton();
    Pump(300);
    // Exact positions and pixels can be relied on only where the test has the display to itself.
    if (OnPrivateDisplay()) {
        // The real picture at 60 px from the bottom left corner, the desktop around it.
        Veltrano::Test::XPixels pixels;
        ASSERT_TRUE(Veltrano::Test::SaveScreenshot("restore-button", pixels));
        const wxRect rect = button->GetScreenRect();
        EXPECT_EQ(rect.GetLeft(), 60);
        // GetBottom() is the last row inside the rectangle, hence the + 1: a 48 pixel high button
        // at y 972 has its bottom at 1019, and 1020 is 1080 - 60.
        EXPECT_EQ(rect.GetBottom() + 1, 1080 - 60);
        // The point (20, 1060) lies left of and below the button, so it samples the desktop. A
        // difference shows that the button was really painted.
        EXPECT_NE(pixels.At(rect.x + rect.width / 2, rect.y + rect.height / 2), pixels.At(20, 1060));
    }
    PressOr(button, [button] {
        // QueueEvent takes ownership, so the event must be on the heap. Queuing also makes the
        // click arrive through the event loop instead of inside this call.
        auto* click = new wxCommandEvent(wxEVT_COMMAND_LEFT_CLICK, 0);
        click->SetEventObject(button);
        button->GetEventHandler()->QueueEvent(click);
    });
    ASSERT_TRUE(Pump([&] { return !ButtonShown(); }, 5000));
    EXPECT_FALSE(m_main->m_meetingPanel->IsHidden());
    // The call is recorded by a separate program, so it can arrive after the button has gone.
    // Comparing the whole list then also rules out a second call up to that point.
    ASSERT_TRUE(programs.WaitForGsettingsCalls(1));
    EXPECT_EQ(programs.GsettingsCalls(), std::vector<std::string>{"set com.deepin.dde.dock hide-mode smart-hide"});

    // Back at the full display through the window manager: the same without the dock.
    m_main->ProcessWindowEvent(iconize);
    ASSERT_TRUE(ButtonShown());
    wxSizeEvent size(m_main->GetSize(), m_main->GetId());
    m_main->ProcessWindowEvent(size);
    EXPECT_FALSE(ButtonShown());
    EXPECT_FALSE(m_main->m_meetingPanel->IsHidden());
}

TEST_F(MainFrameTest, MeetingStatesShowAndHideTheFrame) {
    StartMeeting();
    EXPECT_TRUE(m_main->IsShown());
    EXPECT_TRUE(m_main->m_meetingPanel->IsShown());
    {
        // Showing what is shown changes nothing and still succeeds, with a warning.
        Veltrano::Test::LogCapture log;
        EXPECT_TRUE(m_main->Show(true));
        EXPECT_TRUE(log.Contains("failed show window", wxLOG_Warning)) << log.All();
        EXPECT_TRUE(m_main->IsShown());
    }

    m_main->OnSharing(true);
    EXPECT_FALSE(m_main->IsShown());
    EXPECT_EQ(m_main->m_meetingPanel->GetMediaState(), MeetingPanel::MEDIA_SENDING_SHARE);
    // Reconnecting brings the frame back so that its toast can be seen, but the share state stays.
    // That is why OnConnected hides the frame again, and only OnStopSharing shows it for good.
    m_main->OnReconnecting();
    EXPECT_TRUE(m_main->IsShown());
    EXPECT_TRUE(m_main->GetBottomToast()->IsShown());
    m_main->OnConnected();
    EXPECT_FALSE(m_main->IsShown());
    EXPECT_FALSE(m_main->GetBottomToast()->IsShown());
    m_main->OnStopSharing();
    EXPECT_TRUE(m_main->IsShown());

    m_main->OnRecvSharing("Ann");
    EXPECT_TRUE(m_main->IsShown());
    m_main->OnVideo();
    EXPECT_TRUE(m_main->IsShown());
    m_main->OnDisconnect();
    EXPECT_TRUE(m_main->IsShown());

    // The whiteboard program needs its time: the frame goes two seconds later.
    m_main->OnWhiteboard();
    Pump(500);
    EXPECT_TRUE(m_main->IsShown());
    EXPECT_TRUE(Pump([&] { return !m_main->IsShown(); }, 5000));
}

TEST_F(MainFrameTest, LeavingSoonAfterTheWhiteboardViewKeepsTheLaunchScreenShown) {
    StartMeeting();
    m_main->OnWhiteboard();
    m_main->OnLeave();
    // The whiteboard view's delayed hide went with the meeting.
    EXPECT_FALSE(Pump([&] { return !m_main->IsShown(); }, MainFrame::WHITEBOARD_HIDE_MS + 1500));
    EXPECT_TRUE(m_main->m_indexPanel->IsShown());
}

// Each batch of the toolkit's display reports (screen size, monitors, a monitor added or
// removed) queues one display check for the application.
TEST_F(MainFrameTest, DisplayChangesReportedByTheToolkitQueueOneCheckPerBatch) {
    GdkScreen* screen = gdk_screen_get_default();
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_monitor(display, 0);
    ASSERT_NE(monitor, nullptr);
    // Lets reports caused by showing the frame drain before the baseline count is taken.
    Pump(100);
    const size_t before = Veltrano::Test::Recorder().Count(fwEVT_DISPLAY_MAY_CHANGE);
    const auto checks = [&] { return Veltrano::Test::Recorder().Count(fwEVT_DISPLAY_MAY_CHANGE) - before; };
    // The signals are emitted by hand, so the real display does not change. Two signals in one
    // batch have no event loop run between them and must merge into a single check.
    const std::vector<std::function<void()>> batches = {
        [&] {
            g_signal_emit_by_name(screen, "size-changed");
            g_signal_emit_by_name(screen, "monitors-changed");
        },
        [&] { g_signal_emit_by_name(display, "monitor-added", monitor); },
        [&] {
            g_signal_emit_by_name(display, "monitor-removed", monitor);
            g_signal_emit_by_name(screen, "monitors-changed");
        },
    };
    for (size_t i = 0; i < batches.size(); ++i) {
        SCOPED_TRACE(i);
        batches[i]();
        // First waits for the count to arrive, then pumps on and compares exactly, so a late
        // duplicate fails too. For i = 1 the count must reach 2 and still be 2 after another 100
        // ms.
        EXPECT_TRUE(Pump([&] { return checks() >= i + 1; }, 2000));
        Pump(100);
        EXPECT_EQ(checks(), i + 1);
    }
}

TEST_F(MainFrameTest, ToastsStayQuietWhileTheRestoreButtonShowsExceptTheRejoinFailure) {
    StartMeeting();
    struct Op {
        std::string name;
        std::function<void()> run;
        bool bottom;  // else the centre toast
        bool quietWhenMinimised;
    };
    const std::vector<Op> ops = {
        {"ShowBottomToast", [this] { m_main->ShowBottomToast("status"); }, true, true},
        {"OnReconnecting", [this] { m_main->OnReconnecting(); }, true, true},
        {"ShowCenterToast", [this] { m_main->ShowCenterToast({"a", "b"}, wxNullBitmap); }, false, true},
        {"ShowNetworkErrorToast", [this] { m_main->ShowNetworkErrorToast(); }, false, true},
        {"ShowTimeoutToast", [this] { m_main->ShowTimeoutToast(); }, false, true},
        {"OnRejoinFailed", [this] { m_main->OnRejoinFailed(); }, false, false},
    };
    for (bool minimised : {false, true}) {
        // Only the button's visibility is switched, with no iconize event: that alone decides
        // whether toasts are quiet.
        m_main->GetAppButton()->Show(minimised);
        for (const Op& op : ops) {
            // Without this, a toast left showing by the previous operation would pass for the
            // result of this one.
            m_main->GetBottomToast()->Hide();
            m_main->GetCenterToast()->Hide();
            op.run();
            Toast* toast = op.bottom ? m_main->GetBottomToast() : m_main->GetCenterToast();
            // For OnRejoinFailed while minimised this is !(true && false), so the toast must show;
            // for the others it is !(true && true), so it must not.
            EXPECT_EQ(toast->IsShown(), !(minimised && op.quietWhenMinimised))
                << op.name << (minimised ? " minimised" : "");
        }
    }
    // The reconnecting line stays until it is taken down.
    m_main->GetAppButton()->Hide();
    m_main->OnReconnecting();
    Pump(MainFrame::TOAST_MS + 500);
    EXPECT_TRUE(m_main->GetBottomToast()->IsShown());
    m_main->HideBottomToast();
    EXPECT_FALSE(m_main->GetBottomToast()->IsShown());
}

TEST_F(MainFrameTest, OnScreenInstallBoxEndsTheProgramOnSuccessAndReturnsAfterAFailureNotice) {
    int exits = 0;
    // Replaces the real exit, which would end the test process, with a counter.
    m_main->m_exitProgram = [&] { ++exits; };
    vtMessageBox& box = m_main->GetInstallBox();
    // ShowInstallMessageBox blocks in a modal loop, so a step that does not end the box would hang
    // the test. This timer then reports a failure and ends the loop itself.
    wxTimer safety;
    safety.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (box.IsModal()) {
            ADD_FAILURE() << "install box still running";
            box.EndModal(-1);
        }
    });

    // Outside its loop the box ignores both calls.
    m_main->ShowIntallFailedMessageBox();
    m_main->EndInstallMessageBox();
    EXPECT_FALSE(box.FindWindow(MainFrame::ID_INSTALL_FAILED_OK));

    // The steps run from timers: the box's animation may keep idle handling waiting.
    const auto inLoop = [&box] { return box.IsModal(); };
    // Armed before the box is shown, because the call that shows it does not return until the loop
    // ends. The step runs once the box is modal and must end it.
    std::unique_ptr<Veltrano::Test::RunWhen> step(new Veltrano::Test::RunWhen(inLoop, [&] {
        EXPECT_EQ(box.GetSize(), DISPLAY);
        EXPECT_TRUE(box.HasFlag(wxSTAY_ON_TOP));
        EXPECT_FALSE(box.FindWindow(MainFrame::ID_INSTALL_FAILED_OK));
        m_main->EndInstallMessageBox();
    }));
    safety.StartOnce(10000);
    m_main->ShowInstallMessageBox();
    safety.Stop();
    EXPECT_TRUE(step->Ran());
    // Exactly one exit also shows that the EndInstallMessageBox call made before the loop did not
    // count.
    EXPECT_EQ(exits, 1);

    // Second run of the same box: the failure notice adds an OK button, and pressing it must end
    // the loop without exiting, so the count stays at 1.
    step.reset(new Veltrano::Test::RunWhen(inLoop, [&] {
        m_main->ShowIntallFailedMessageBox();
        wxWindow* ok = box.FindWindow(MainFrame::ID_INSTALL_FAILED_OK);
        // A failed ASSERT returns only from this lambda and leaves the box modal; the safety timer
        // then ends it.
        ASSERT_TRUE(ok);
        PressOr(ok, [ok] {
            wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
        });
    }));
    safety.StartOnce(10000);
    m_main->ShowInstallMessageBox();
    safety.Stop();
    EXPECT_TRUE(step->Ran());
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(box.IsModal());
}

TEST_F(MainFrameTest, ToastHandlesAreX11WindowsAndLongNamesAreShortenedInTheMiddle) {
    const unsigned long centre = m_main->CenterToastHandle();
    const unsigned long bottom = m_main->BottomToastHandle();
    EXPECT_NE(centre, 0u);
    EXPECT_NE(bottom, 0u);
    EXPECT_NE(centre, bottom);
    EXPECT_EQ(centre, Veltrano::Test::NativeWindowId(m_main->GetCenterToast()));

    // A name that fits the given width comes back unchanged.
    EXPECT_EQ(m_main->EllpisizeForCenterToast(wxString::FromUTF8("张三"), 400), wxString::FromUTF8("张三"));
    // 39 characters, too wide for 200. The distinct first character and the END suffix show that
    // both ends survive and the cut falls between them.
    const wxString name = wxString::FromUTF8("一二三四五六七八九十") + "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + "END";
    const wxString shortened = m_main->EllpisizeForCenterToast(name, 200);
    EXPECT_LT(shortened.length(), name.length());
    EXPECT_TRUE(shortened.StartsWith(wxString::FromUTF8("一"))) << shortened;
    EXPECT_TRUE(shortened.EndsWith("END")) << shortened;
    // Looks for three separate dots; a single ellipsis character would not match.
    EXPECT_NE(shortened.Find("..."), wxNOT_FOUND) << shortened;
}

// With a real window manager (its own CTest entry): the window manager's iconify, its
// close request, and the frame hiding itself for a share or the whiteboard.
TEST_F(MainFrameTest, UnderWindowManagerMinimisingRestoresFromTheButtonAndHidingIsNotMinimising) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    Veltrano::Test::FakePrograms programs;
    // Entered before the meeting starts, so that the restore can be checked to give full screen
    // back.
    m_main->ShowFullScreen(true, wxFULLSCREEN_ALL);
    StartMeeting();
    Pump(500);

    // The close box: a close request from the desktop iconifies, the window manager
    // reports it, the meeting goes behind the restore button.
    gtk_window_close(GTK_WINDOW(m_main->GetHandle()));
    ASSERT_TRUE(Pump([&] { return ButtonShown(); }, 5000)) << "no iconify reached the frame";
    EXPECT_TRUE(m_main->IsIconized());
    EXPECT_TRUE(m_main->m_meetingPanel->IsHidden());
    EXPECT_FALSE(m_main->IsBeingDeleted());

    AppButton* button = m_main->GetAppButton();
    Pump(300);
    // A click reaches the button only once the window manager has mapped it.
    ASSERT_TRUE(PumpUntilViewable(button));
    ClickCentre(button);
    // The button's hiding and the window manager's state change are separate events, so both are
    // awaited.
    ASSERT_TRUE(Pump([&] { return !ButtonShown() && !m_main->IsIconized(); }, 5000));
    // Iconifying unmapped the frame, and its map notice can come after the state change: a
    // hide before that notice would be undone by it.
    ASSERT_TRUE(PumpUntilViewable(m_main));
    EXPECT_FALSE(m_main->m_meetingPanel->IsHidden());
    // Back over the whole display.
    EXPECT_TRUE(m_main->IsFullScreen());
    // The window manager applies position and size in its own time, so they are polled rather than
    // read once.
    EXPECT_TRUE(Pump([&] {
        return m_main->ClientToScreen(wxPoint(0, 0)) == wxPoint(0, 0) && m_main->GetClientSize() == DISPLAY;
    }, 3000)) << m_main->ClientToScreen(wxPoint(0, 0)).x << "," << m_main->ClientToScreen(wxPoint(0, 0)).y << " "
              << m_main->GetClientSize().x << "x" << m_main->GetClientSize().y;

    // The frame hides itself for a share and for the whiteboard: no restore button.
    m_main->OnSharing(false);
    // Gives a mistaken iconify report time to come back and show the button before the checks.
    Pump(500);
    EXPECT_FALSE(m_main->IsShown());
    EXPECT_FALSE(ButtonShown());
    m_main->OnStopSharing();
    // The frame has to be visible again here, or the wait for the whiteboard's hide would succeed
    // at once.
    m_main->OnVideo();
    Pump(300);
    m_main->OnWhiteboard();
    ASSERT_TRUE(Pump([&] { return !m_main->IsShown(); }, 5000));
    Pump(500);
    EXPECT_FALSE(ButtonShown());
    // The frame is hidden but the panel is not in its minimised state; the two are tracked
    // separately.
    EXPECT_FALSE(m_main->m_meetingPanel->IsHidden());
}

}  // namespace
