#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/statbmp.h>

#include "model/Events.h"
#include "support/FakeControllers.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "view/comp/FlatVideoBoxImpl.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/SecondFrame.h"
#include "view/meeting/Sharingbar.h"
#include "view/meeting/Titlebar.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/widget/HighlightOverlay.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/PopupBmpButton.h"
#include "view/widget/Style.h"
#include "view/widget/Toast.h"
#include "view/widget/VideoRender.h"
#include "view/widget/VideoRendererFactory.h"
#include "view/meeting/WhiteboardTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;

namespace {

constexpr int GALLERY = 0;
constexpr int SPEAKER = 1;

class MeetingPanelTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_record = Veltrano::Test::MakeTempDir("wb") + "/starts.txt";
        m_env.Set("VELTRANO_WHITEBOARD_RECORD", m_record);
        m_main = new wxFrame(nullptr, wxID_ANY, "meeting", wxPoint(0, 0), wxSize(1920, 1080), wxBORDER_NONE);
        m_main->Show();
        ASSERT_TRUE(PumpUntilViewable(m_main));
        wxTheApp->Bind(fwEVT_VIDEO_PAGE_ROLL, &MeetingPanelTest::OnPageRoll, this);
    }

    void TearDown() override {
        if (wxTheApp) {
            wxTheApp->Unbind(fwEVT_VIDEO_PAGE_ROLL, &MeetingPanelTest::OnPageRoll, this);
        }
        DestroyPanel();
        if (m_main) {
            m_main->Destroy();
        }
        GuiTest::TearDown();
    }

    MeetingPanel* MakePanel(int viewMode) {
        m_controller.viewMode = viewMode;
        m_panel = new MeetingPanel(&m_controller, nullptr, m_confUrl, m_endpointId, m_token, nullptr);
        EXPECT_TRUE(m_panel->Create(m_main, MainFrame_ID, wxPoint(0, 0), m_main->GetClientSize(),
                                    wxTAB_TRAVERSAL | wxBORDER_NONE));
        m_panel->m_meetingNumber = "12345678";
        m_panel->m_deviceName = "Room 7";
        m_panel->m_selfUid = "member-self";
        m_panel->SetDataServer("10.0.0.1:9000");
        m_panel->WhiteboardRestarts().SetTimes(100, 10000);
        m_panel->SetPageRollClock([this] { return m_now; });
        m_now = wxDateTime::UNow() + wxTimeSpan::Seconds(5);
        // The strip shows only while it holds tiles: one member's.
        SlideVideoBoxImpl* strip = m_panel->GetSlideVideoBox();
        VideoRendererFactory factory;
        strip->AddRender(factory.NewRender(wxAny(std::string("member-1")), 2, strip->GetContainer()));
        return m_panel;
    }

    void DestroyPanel() {
        if (m_panel) {
            m_panel->Destroy();
            m_panel = nullptr;
        }
    }

    void OnPageRoll(VideoPageRollEvent& event) { m_rolls.push_back(event.m_direction); }

    std::vector<std::string> Starts() const { return Veltrano::Test::WhiteboardStarts(m_record); }

    static bool Shown(wxWindow* window) { return window && window->IsShown(); }

    static constexpr int MainFrame_ID = 16072;
    std::string m_confUrl = "https://conf.example.com/confservice";
    std::string m_endpointId = "device-endpoint";
    std::string m_token = "secret-token-value";
    Veltrano::Test::RecordingMeetingController m_controller;
    Veltrano::Test::ScopedEnv m_env;
    std::string m_record;
    wxFrame* m_main = nullptr;
    MeetingPanel* m_panel = nullptr;
    wxDateTime m_now;
    std::vector<int> m_rolls;
};

void EnterState(MeetingPanel* panel, int state) {
    switch (state) {
        case 0:
            panel->OnVideo();
            break;
        case 1:
            panel->OnSharing(false);
            break;
        case 2:
            panel->OnRecvSharing("Alice");
            break;
        case 3:
            panel->OnWhiteboard();
            break;
    }
}

// Joining: the code to the title bar, the bars and menus shown, the toolbox opened on
// the left for a while.
TEST_F(MeetingPanelTest, JoinShowsTheCodeTheBarsAndOpensTheToolbox) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    EXPECT_EQ(panel->GetMediaState(), MeetingPanel::MEDIA_VIDEO);
    EXPECT_FALSE(Shown(panel->GetTitlebar()));
    panel->OnJoin();
    EXPECT_EQ(panel->GetTitlebar()->GetInviteCode(), "1234 5678");
    EXPECT_TRUE(Shown(panel->GetTitlebar()));
    ASSERT_TRUE(Pump([&] { return panel->GetToolbox()->IsShown(); }, 5000));
    EXPECT_EQ(panel->GetToolbox()->GetPosition(), Style::TOOLBOX_LEFT_POSITION);
    EXPECT_TRUE(panel->GetToolbox()->IsHideTimerRunning());
}

// Which boxes and bars each state shows, per layout, on one display.
TEST_F(MeetingPanelTest, EachStateShowsItsBoxesAndBarsInBothLayouts) {
    struct Case {
        int viewMode;
        int state;
        bool staticBox, slide, gallery, floating, board, sharingbar, dismissOnDeactivate;
    };
    const std::vector<Case> cases = {
        {GALLERY, 0, false, false, true, false, false, false, false},
        {GALLERY, 1, true, false, false, true, false, true, true},
        {GALLERY, 2, true, false, false, true, false, true, true},
        {GALLERY, 3, true, false, false, true, true, true, true},
        {SPEAKER, 0, true, true, false, false, false, false, false},
        {SPEAKER, 1, false, false, false, true, false, true, true},
        {SPEAKER, 2, true, false, false, true, false, true, true},
        {SPEAKER, 3, false, false, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("view mode " + std::to_string(c.viewMode) + ", state " + std::to_string(c.state));
        MeetingPanel* panel = MakePanel(c.viewMode);
        panel->OnJoin();
        EnterState(panel, c.state);
        EXPECT_EQ(panel->GetMediaState(), c.state);
        EXPECT_EQ(Shown(panel->GetStaticVideoBox()), c.staticBox);
        EXPECT_EQ(Shown(panel->GetSlideVideoBox()), c.slide);
        if (wxWindow* gallery = panel->GetGalleryVideoBox()->GetWindow()) {
            EXPECT_EQ(gallery->IsShown(), c.gallery);
        }
        EXPECT_EQ(Shown(panel->GetFlatVideoBox()), c.floating);
        EXPECT_EQ(Shown(panel->GetSharingbar()), c.sharingbar);
        EXPECT_TRUE(Shown(panel->GetTitlebar()));
        EXPECT_EQ(panel->GetToolbox()->m_dismissOnDeactivate, c.dismissOnDeactivate);
        EXPECT_FALSE(Shown(panel->GetFocusVideoBox()));
        if (c.sharingbar && c.state != 3) {
            const wxSize title = panel->GetTitlebar()->GetSize();
            EXPECT_EQ(panel->GetSharingbar()->GetPosition(),
                      wxPoint(title.GetWidth() - title.GetHeight() + 1, 0));
        }
        DestroyPanel();
    }
}

// Minimised (hidden flag): transitions change the state and show nothing; a receive
// started while hidden hides again at its end; Restore brings the state's windows back.
// During an own share HideAll changes nothing.
TEST_F(MeetingPanelTest, HideAllHidesEverythingUntilRestoreExceptDuringAnOwnShare) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnJoin();
    panel->OnVideo();
    ASSERT_TRUE(Shown(panel->GetSlideVideoBox()));

    panel->HideAll();
    EXPECT_TRUE(panel->IsHidden());
    panel->OnRecvSharing("Bob");
    EXPECT_EQ(panel->GetMediaState(), MeetingPanel::MEDIA_RECEIVING_SHARE);
    for (wxWindow* window :
         {static_cast<wxWindow*>(panel->GetStaticVideoBox()),
          static_cast<wxWindow*>(panel->GetFlatVideoBox()), static_cast<wxWindow*>(panel->GetSharingbar()),
          static_cast<wxWindow*>(panel->GetTitlebar()), static_cast<wxWindow*>(panel->GetToolbox().get())}) {
        EXPECT_FALSE(Shown(window)) << window->GetClassInfo()->GetClassName();
    }

    panel->Restore();
    EXPECT_FALSE(panel->IsHidden());
    EXPECT_TRUE(Shown(panel->GetStaticVideoBox()));
    EXPECT_TRUE(Shown(panel->GetFlatVideoBox()));
    EXPECT_TRUE(Shown(panel->GetSharingbar()));
    EXPECT_TRUE(Shown(panel->GetTitlebar()));

    panel->OnSharing(true);
    panel->HideAll();
    EXPECT_FALSE(panel->IsHidden());
    EXPECT_TRUE(Shown(panel->GetSharingbar()));
    EXPECT_TRUE(Shown(panel->GetTitlebar()));
}

// Under a window manager (its own CTest entry): receiving a share brings the floating video box
// and the menus above the share without the window manager activating them; the meeting's
// window keeps the keyboard.
TEST_F(MeetingPanelTest, UnderWindowManagerReceivingAShareLeavesTheFocusWithTheMainWindow) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnJoin();
    panel->OnVideo();
    ASSERT_TRUE(ActivateFrame(m_main)) << "the main window never had the focus";
    panel->OnRecvSharing("Alice");
    ASSERT_TRUE(Shown(panel->GetFlatVideoBox()));
    EXPECT_TRUE(FrameKeepsTheFocus(m_main)) << "a window of the share's layout took the focus";
}

// Under a window manager: minimised (HideAll, the main window iconified) and restored as the
// main frame does it, the speaker's frame comes back over the speaker's tile in the strip
// although nobody asks for the highlight again.
TEST_F(MeetingPanelTest, UnderWindowManagerTheSpeakersFrameComesBackAfterARestore) {
    if (!std::getenv("VELTRANO_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "runs on a private display with a window manager (its own CTest entry)";
    }
    using Veltrano::Test::ViewableScreenRect;
    MeetingPanel* panel = MakePanel(SPEAKER);
    SlideVideoBoxImpl* strip = panel->GetSlideVideoBox();
    VideoRendererFactory factory;
    strip->AddRender(factory.NewRender(wxAny(std::string("member-2")), 7, strip->GetContainer()));
    panel->OnJoin();
    panel->OnVideo();
    ASSERT_TRUE(PumpUntilViewable(strip));
    strip->Highlight("member-2");
    HighlightOverlay* overlay = strip->GetHighlightOverlay();
    auto* speaker = dynamic_cast<wxWindow*>(strip->GetRenders()[1]);
    const auto over = [&] {
        const wxRect tile = ViewableScreenRect(speaker);
        return !tile.IsEmpty() && ViewableScreenRect(overlay) == tile;
    };
    ASSERT_TRUE(Pump(over, 5000)) << "the frame never stood over the speaker's tile";

    panel->HideAll();
    m_main->Iconize(true);
    ASSERT_TRUE(Pump([&] { return ViewableScreenRect(overlay).IsEmpty(); }, 5000)) << "the frame stayed";
    panel->Restore();
    m_main->Restore();
    m_main->Raise();
    EXPECT_TRUE(Pump(over, 5000)) << "the frame did not come back over the speaker's tile after the restore";
}

// The sharing bar counts the others watching the own share, never below zero.
TEST_F(MeetingPanelTest, TheSharingBarCountsTheWatchers) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnSharing(false);
    const wxString waiting = panel->GetSharingbar()->GetText();  // no count known yet
    panel->OnParticipants(0);
    EXPECT_EQ(panel->GetSharingbar()->GetText(), waiting);
    panel->OnParticipants(3);
    EXPECT_NE(panel->GetSharingbar()->GetText(), waiting);
    EXPECT_TRUE(panel->GetSharingbar()->GetText().Contains("2"));
}

// A focus needs two members and a tile that is not already large; it ends with
// RestoreVideoBox, any state change and the leave of the focused member, and the page
// buttons then show the page of before the focus.
TEST_F(MeetingPanelTest, FocusBeginsAndEndsByItsRules) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnVideo();
    FocusVideoEvent onAlice(fwEVT_FOCUS_VIDEO, 0, wxAny(std::string("alice")));

    panel->OnParticipants(1);
    panel->HideVideoBox(onAlice);
    EXPECT_FALSE(panel->IsVideoFocusing());

    panel->OnParticipants(6);
    ASSERT_TRUE(Shown(panel->GetSlideVideoBox()));
    panel->HideVideoBox(onAlice);
    EXPECT_TRUE(panel->IsVideoFocusing());
    EXPECT_TRUE(Shown(panel->GetFocusVideoBox()));
    EXPECT_FALSE(Shown(panel->GetSlideVideoBox()));

    panel->OnParticipantLeave("bob");  // not the focused member
    EXPECT_TRUE(panel->IsVideoFocusing());
    panel->OnParticipantLeave("alice");
    EXPECT_FALSE(panel->IsVideoFocusing());
    EXPECT_FALSE(Shown(panel->GetFocusVideoBox()));
    EXPECT_TRUE(Shown(panel->GetSlideVideoBox()));

    panel->HideVideoBox(onAlice);
    ASSERT_TRUE(panel->IsVideoFocusing());
    panel->RestoreVideoBox();
    EXPECT_FALSE(panel->IsVideoFocusing());
    EXPECT_TRUE(Shown(panel->GetSlideVideoBox()));

    for (int state : {1, 2, 3, 0}) {
        SCOPED_TRACE(state);
        panel->OnVideo();
        panel->HideVideoBox(onAlice);
        ASSERT_TRUE(panel->IsVideoFocusing());
        EnterState(panel, state);
        EXPECT_FALSE(panel->IsVideoFocusing());
        EXPECT_FALSE(Shown(panel->GetFocusVideoBox()));
    }
}

// A double click on the tile that the large box already shows (numeric tags) focuses
// nothing; member ids are not compared.
TEST_F(MeetingPanelTest, TheTileAlreadyLargeIsNotFocused) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnVideo();
    panel->OnParticipants(3);
    StaticVideoBoxImpl* large = panel->GetStaticVideoBox();
    VideoRendererFactory factory;
    VideoRender* tile = factory.NewRender(wxAny(7u), 4, large->GetContainer());
    large->SetRender(tile);
    if (large->GetRender() != tile) {
        delete dynamic_cast<wxWindow*>(tile);
        GTEST_SKIP() << "the large box does not hold tiles yet";
    }
    FocusVideoEvent same(fwEVT_FOCUS_VIDEO, 0, wxAny(7u));
    panel->HideVideoBox(same);
    EXPECT_FALSE(panel->IsVideoFocusing());
    FocusVideoEvent other(fwEVT_FOCUS_VIDEO, 0, wxAny(8u));
    panel->HideVideoBox(other);
    EXPECT_TRUE(panel->IsVideoFocusing());
}

// The speaker layout's page buttons: shown above four members in video mode only, the
// ends of the pages disabled; hidden while focusing.
TEST_F(MeetingPanelTest, SpeakerPageButtonsFollowTheMemberCountAndState) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnVideo();
    PopupBmpButton* up = nullptr;
    PopupBmpButton* down = nullptr;
    for (wxWindow* window : panel->GetChildren()) {
        if (auto* button = dynamic_cast<PopupBmpButton*>(window)) {
            if (button->GetPosition() == Style::VIDEO_PAGEUP_POSITION) up = button;
            if (button->GetPosition() == Style::VIDEO_PAGEDOWN_POSITION) down = button;
        }
    }
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->GetSize(), Style::VIDEO_PAGE_BTN_SIZE);

    panel->OnParticipants(4);
    EXPECT_FALSE(up->IsShown());
    EXPECT_FALSE(down->IsShown());
    panel->OnParticipants(5);
    EXPECT_TRUE(up->IsShown());
    EXPECT_TRUE(down->IsShown());
    EXPECT_EQ(up->GetState(), PopupBmpButton::State::State_Disabled);  // page 1 of 2
    EXPECT_NE(down->GetState(), PopupBmpButton::State::State_Disabled);

    panel->OnSharing(false);
    EXPECT_FALSE(up->IsShown());
    panel->OnVideo();
    EXPECT_TRUE(up->IsShown());
    FocusVideoEvent focus(fwEVT_FOCUS_VIDEO, 0, wxAny(std::string("alice")));
    panel->HideVideoBox(focus);
    EXPECT_FALSE(up->IsShown());
    EXPECT_FALSE(down->IsShown());
}

// In the gallery the panel's own page buttons stay hidden; the gallery's arrows work above
// nine members in video mode, the first page's back arrow disabled.
TEST_F(MeetingPanelTest, GalleryPageArrowsFollowTheMemberCount) {
    MeetingPanel* panel = MakePanel(GALLERY);
    panel->OnVideo();
    GalleryVideoBox* gallery = panel->GetGalleryVideoBox();
    panel->OnParticipants(10);
    ODBmpButton* back = gallery->GetPageButton(0);
    ODBmpButton* next = gallery->GetPageButton(2);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(back->GetState(), ODBmpButton::State::State_Disabled);
    EXPECT_NE(next->GetState(), ODBmpButton::State::State_Disabled);
    for (wxWindow* window : panel->GetChildren()) {
        if (auto* button = dynamic_cast<PopupBmpButton*>(window)) {
            if (button->GetPosition() == Style::VIDEO_PAGEUP_POSITION) {
                EXPECT_FALSE(button->IsShown());
            }
        }
    }
    panel->OnSharing(false);
    EXPECT_EQ(next->GetState(), ODBmpButton::State::State_Disabled);
    panel->OnVideo();
    panel->OnParticipants(9);
    EXPECT_EQ(next->GetState(), ODBmpButton::State::State_Disabled);
    EXPECT_FALSE(next->IsShown());
}

// A burst of members leaving while a later page is shown: the box is left past the new last
// page until the paging catches up, and the page buttons already show the page it will show,
// the last one: nothing after it, the way back open.
TEST_F(MeetingPanelTest, PageButtonsFollowABurstOfLeavesAtOnce) {
    const struct {
        const char* name;
        int viewMode;
        int before;  // members before the burst
        int page;    // the page shown then
        int after;   // members after it
    } cases[] = {{"speaker layout, page 4 of 4, then 2 pages", SPEAKER, 15, 4, 5},
                 {"gallery, page 5 of 5, then 2 pages", GALLERY, 40, 5, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingPanel* panel = MakePanel(c.viewMode);
        panel->OnVideo();
        const auto states = [&] {
            if (c.viewMode == GALLERY) {
                GalleryVideoBox* gallery = panel->GetGalleryVideoBox();
                return std::make_pair(
                    gallery->GetPageButton(0)->GetState() != ODBmpButton::State::State_Disabled,
                    gallery->GetPageButton(2)->GetState() != ODBmpButton::State::State_Disabled);
            }
            std::pair<bool, bool> enabled(false, false);
            for (wxWindow* window : panel->GetChildren()) {
                if (auto* button = dynamic_cast<PopupBmpButton*>(window)) {
                    const bool on = button->GetState() != PopupBmpButton::State::State_Disabled;
                    if (button->GetPosition() == Style::VIDEO_PAGEUP_POSITION) enabled.first = on;
                    if (button->GetPosition() == Style::VIDEO_PAGEDOWN_POSITION) enabled.second = on;
                }
            }
            return enabled;
        };
        panel->OnParticipants(c.before);
        MultiPageVideoBox* box = c.viewMode == GALLERY
                                     ? static_cast<MultiPageVideoBox*>(panel->GetGalleryVideoBox())
                                     : static_cast<MultiPageVideoBox*>(panel->GetSlideVideoBox());
        box->SetCurPage(c.page);
        panel->OnParticipants(c.before);
        EXPECT_EQ(states(), std::make_pair(true, false)) << "the last page before the burst";
        panel->OnParticipants(c.after);
        EXPECT_EQ(states(), std::make_pair(true, false)) << "back: enabled, next: disabled";
        DestroyPanel();
    }
}

// Page rolls: one within a second of the last is dropped (both directions share the
// time), a roll past the first or last page is refused, a roll queues its direction to
// the application.
TEST_F(MeetingPanelTest, PageRollsAreGuardedAndBounded) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnVideo();
    panel->OnParticipants(12);  // three pages of four
    wxCommandEvent click(wxEVT_BUTTON);

    panel->OnVideoPageLeft(click);  // page 1: nothing before it
    panel->OnVideoPageRight(click);
    m_now += wxTimeSpan::Milliseconds(500);
    panel->OnVideoPageRight(click);
    panel->OnVideoPageLeft(click);
    m_now += wxTimeSpan::Milliseconds(600);  // 1100 ms after the roll
    panel->OnVideoPageRight(click);
    ASSERT_TRUE(Pump([&] { return m_rolls.size() >= 2; }, 2000));
    Pump(50);
    EXPECT_EQ(m_rolls, (std::vector<int>{wxRIGHT, wxRIGHT}));

    panel->OnParticipants(4);  // one page: nothing after it
    m_now += wxTimeSpan::Seconds(2);
    panel->OnVideoPageRight(click);
    Pump(50);
    EXPECT_EQ(m_rolls.size(), 2u);
}

// The menu buttons: the same side closes an open toolbox, the other side moves it there
// with a fresh hide time. A click on the video area opens it only in video mode without
// a focus.
TEST_F(MeetingPanelTest, MenusAndVideoClicksOpenAndCloseTheToolbox) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnVideo();
    std::shared_ptr<Toolbox> toolbox = panel->GetToolbox();
    wxCommandEvent click(wxEVT_BUTTON);

    panel->ShowToolbox(Style::TOOLBOX_LEFT_POSITION, 15000);
    ASSERT_TRUE(toolbox->IsShown());
    // The right menu moves it across.
    wxCommandEvent right(wxEVT_BUTTON);
    PopupBmpButton* rightMenu = nullptr;
    for (wxWindow* window : panel->GetChildren()) {
        auto* button = dynamic_cast<PopupBmpButton*>(window);
        if (button && button->GetPosition() == Style::RIGHT_MENU_POSITION) rightMenu = button;
    }
    ASSERT_NE(rightMenu, nullptr);
    right.SetEventObject(rightMenu);
    rightMenu->ProcessWindowEvent(right);
    EXPECT_TRUE(toolbox->IsShown());
    EXPECT_EQ(toolbox->GetPosition(), Style::TOOLBOX_RIGHT_POSITION);
    EXPECT_TRUE(toolbox->IsHideTimerRunning());
    rightMenu->ProcessWindowEvent(right);
    EXPECT_FALSE(toolbox->IsShown());

    wxCommandEvent videoClick(wxEVT_COMMAND_LEFT_CLICK);
    for (int state : {1, 2, 3}) {
        EnterState(panel, state);
        panel->GetStaticVideoBox()->ProcessWindowEvent(videoClick);
        EXPECT_FALSE(toolbox->IsShown()) << state;
    }
    panel->OnVideo();
    panel->OnParticipants(3);
    FocusVideoEvent focus(fwEVT_FOCUS_VIDEO, 0, wxAny(std::string("alice")));
    panel->HideVideoBox(focus);
    panel->GetStaticVideoBox()->ProcessWindowEvent(videoClick);
    EXPECT_FALSE(toolbox->IsShown());
    panel->RestoreVideoBox();
    panel->GetStaticVideoBox()->ProcessWindowEvent(videoClick);
    EXPECT_TRUE(toolbox->IsShown());

    MeetingPanelViewClickEvent tileClick;
    panel->OnMeetingPanelClickFromApp(tileClick);
    EXPECT_FALSE(toolbox->IsShown());

    // A press and release on the large box: in video mode the box's click opens or closes
    // the toolbox; in the other states the press closes it and the click does nothing.
    auto pressAndRelease = [&] {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(panel->GetStaticVideoBox());
        panel->GetStaticVideoBox()->ProcessWindowEvent(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(panel->GetStaticVideoBox());
        panel->GetStaticVideoBox()->ProcessWindowEvent(up);
    };
    panel->ShowToolbox(Style::TOOLBOX_LEFT_POSITION, 15000);
    pressAndRelease();
    EXPECT_TRUE(Pump([&] { return !toolbox->IsShown(); }, 3000));
    pressAndRelease();
    EXPECT_TRUE(Pump([&] { return toolbox->IsShown(); }, 3000));
    panel->OnRecvSharing("Alice");
    panel->ShowToolbox(Style::TOOLBOX_LEFT_POSITION, 15000);
    pressAndRelease();
    EXPECT_FALSE(toolbox->IsShown());
    Pump(200);
    EXPECT_FALSE(toolbox->IsShown());
}

TEST_F(MeetingPanelTest, TopWindowsListThePanelsOwnFirst) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    const wxWindowList tops = panel->GetTopWindows();
    ASSERT_GE(tops.size(), 9u);
    EXPECT_EQ(tops[0], panel->GetToolbox().get());
    EXPECT_EQ(tops[1], panel->GetTitlebar());
    EXPECT_EQ(tops[2], panel->GetSharingbar());
    // The sharing bar's tooltip where it has one, the menu buttons, the floating box.
    const size_t tip = panel->GetSharingbar()->GetTooltip() ? 1 : 0;
    if (tip) {
        EXPECT_EQ(tops[3], panel->GetSharingbar()->GetTooltip());
    }
    EXPECT_EQ(tops[3 + tip]->GetPosition(), Style::LEFT_MENU_POSITION);
    EXPECT_EQ(tops[4 + tip]->GetPosition(), Style::RIGHT_MENU_POSITION);
    EXPECT_EQ(tops[5 + tip], panel->GetFlatVideoBox());
}

// A strip found right of the panel comes back by the panel's width, at its height; the
// view-mode change is ignored outside video mode.
TEST_F(MeetingPanelTest, ViewModeChangeBringsTheStripBackOnlyInVideoMode) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnVideo();
    const int width = panel->GetSize().GetWidth();
    panel->GetSlideVideoBox()->Move(width + 100, 700);
    panel->OnViewModeChanged();
    EXPECT_EQ(panel->GetSlideVideoBox()->GetPosition(), wxPoint(100, 700));

    panel->OnParticipants(3);
    FocusVideoEvent focus(fwEVT_FOCUS_VIDEO, 0, wxAny(std::string("alice")));
    for (int state : {1, 3}) {
        EnterState(panel, state);
        panel->HideVideoBox(focus);
        ASSERT_TRUE(panel->IsVideoFocusing());
        panel->OnViewModeChanged();
        EXPECT_TRUE(panel->IsVideoFocusing()) << state;
    }
}

// The whiteboard program: one start for two entries into the whiteboard, with the
// panel's values in its link and the main frame as owner; it keeps running in video
// mode, is not restarted when it ends there, and dies with its child when the panel goes.
TEST_F(MeetingPanelTest, WhiteboardProgramStartsOnceAndDiesWithThePanel) {
    MeetingPanel* panel = MakePanel(SPEAKER);
    panel->OnWhiteboard();
    panel->OnWhiteboard();
    ASSERT_TRUE(Pump([&] { return Starts().size() == 1; }, 5000));
    EXPECT_TRUE(panel->IsWhiteboardRunning());
    const std::string start = Starts()[0];
    EXPECT_NE(start.find("room_id=12345678&srv_addr=10.0.0.1%3A9000&user_name=Room%207&"), std::string::npos)
        << start;
    EXPECT_NE(start.find("&user_id=device-endpoint&endpointid=member-self&owner="), std::string::npos);
    EXPECT_EQ(start.find("secret-token-value"), std::string::npos);
    const long owner = std::stol(start.substr(start.find("&owner=") + 7));
    EXPECT_EQ(owner, NativeOwnerOf(m_main));
    EXPECT_NE(owner, 0);

    panel->OnVideo();
    EXPECT_TRUE(panel->IsWhiteboardRunning());  // leaving the whiteboard does not stop it
    const int pid = Veltrano::Test::WhiteboardStartField(start, "pid");
    const int child = Veltrano::Test::WhiteboardStartField(start, "child");

    Veltrano::Test::LogCapture log;
    DestroyPanel();
    EXPECT_TRUE(log.Contains("kill whiteboard.rc = 0"));
    EXPECT_TRUE(
        Pump([&] { return Veltrano::Test::ProcessEnded(pid) && Veltrano::Test::ProcessEnded(child); }, 5000));
    Pump(200);
    EXPECT_EQ(Starts().size(), 1u);
}

// An end in whiteboard mode restarts it after a delay; an end in video mode does not;
// while minimised the whiteboard is not started, and Restore starts it.
TEST_F(MeetingPanelTest, WhiteboardRestartsOnlyInWhiteboardModeAndWaitsForRestore) {
    m_env.Set("VELTRANO_WHITEBOARD_EXIT", "0");
    MeetingPanel* panel = MakePanel(GALLERY);
    panel->HideAll();
    panel->OnWhiteboard();
    Pump(300);
    EXPECT_TRUE(Starts().empty());

    panel->Restore();
    ASSERT_TRUE(Pump([&] { return Starts().size() == 1; }, 5000));
    ASSERT_TRUE(Pump([&] { return panel->IsWhiteboardRestartPending(); }, 5000));
    ASSERT_TRUE(Pump([&] { return Starts().size() == 2; }, 5000));

    panel->OnVideo();
    ASSERT_TRUE(Pump([&] { return !panel->IsWhiteboardRunning(); }, 5000));
    Pump(500);
    EXPECT_EQ(Starts().size(), 2u);
    EXPECT_FALSE(panel->IsWhiteboardRestartPending());
}

// The second display's frame: its bottom toast comes at its bottom and goes on request, both
// toasts have X windows of their own, long names are shortened in the middle, a display change
// is passed to the application and a hide request hides the frame.
TEST_F(MeetingPanelTest, TheSecondDisplaysFrameHasABottomToastAndItsHandlers) {
    auto* frame = new SecondFrame(m_main, wxRect(0, 0, 1280, 720));
    frame->Show();
    ASSERT_TRUE(PumpUntilViewable(frame));
    Toast* bottom = frame->GetBottomToast();
    frame->ShowBottomToast("the network is back");
    ASSERT_TRUE(Pump([&] { return bottom->IsShown(); }, 5000));
    EXPECT_EQ(bottom->Text(), "the network is back");
    EXPECT_GT(bottom->GetScreenRect().GetTop(), frame->GetScreenRect().GetHeight() / 2) << "not at the bottom";
    frame->HideBottomToast();
    EXPECT_FALSE(bottom->IsShown());

    EXPECT_NE(frame->CenterToastHandle(), 0u);
    EXPECT_NE(frame->BottomToastHandle(), 0u);
    EXPECT_NE(frame->CenterToastHandle(), frame->BottomToastHandle());
    const wxString name = wxString::FromUTF8("一二三四五六七八九十") + "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + "END";
    const wxString shortened = frame->EllpisizeForCenterToast(name, 200);
    EXPECT_TRUE(shortened.StartsWith(wxString::FromUTF8("一")) && shortened.EndsWith("END") &&
                shortened.Find("...") != wxNOT_FOUND)
        << shortened;

    int checks = 0;
    const auto count = [&](DisplayMayChangeEvent&) { ++checks; };
    wxTheApp->Bind(fwEVT_DISPLAY_MAY_CHANGE, count);
    frame->OnDisplayMonitor();
    EXPECT_TRUE(Pump([&] { return checks == 1; }, 5000));
    wxTheApp->Unbind(fwEVT_DISPLAY_MAY_CHANGE, count);
    frame->OnHide();
    EXPECT_FALSE(frame->IsShown());
    frame->Destroy();
}

}  // namespace
