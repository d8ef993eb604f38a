// The in-meeting commands and the engine's observers with the client's real windows
// (main frame, meeting panel, prompt and rejoining box) under the virtual X server,
// against the stand-in engine.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "app/MeetingHandlers.h"
#include "app/MeetingWindows.h"
#include "control/NavigateController.h"
#include "control/VideoStreamController.h"
#include "service/LogService.h"
#include "support/FakeControllers.h"
#include "support/MainFrameFixture.h"
#include "support/MeetingScreenFixture.h"
#include "support/ModalBoxes.h"
#include "support/Screenshot.h"
#include "support/TestEnv.h"
#include "util/Config.h"
#include "view/MainFrame.h"
#include "view/comp/FlatVideoBoxImpl.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/launch/IndexPanel.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/Titlebar.h"
#include "view/widget/PopupBmpButton.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderImpl.h"
#include "view/widget/VideoRenderParts.h"
#include "view/widget/VideoRendererFactory.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

class InMeetingWindows : public MeetingScreenTest {
protected:
    // The signalling connection drops; the prompt is answered with `answer`.
    void LoseConnection(int answer, bool screenshot = false) {
        WhenModal act([&](vtMessageBox& box) {
            if (screenshot) {
                // The prompt as the screen shows it, kept beside the test's output: the
                // rejoin button is filled, the other is white inside.
                XPixels pixels;
                ASSERT_TRUE(ReadDrawable(NativeWindowId(&box), wxRect(wxPoint(0, 0), box.GetSize()), pixels));
                wxImage shot(pixels.width, pixels.height);
                for (int y = 0; y < pixels.height; ++y) {
                    for (int x = 0; x < pixels.width; ++x) {
                        const uint32_t p = pixels.At(x, y);
                        shot.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                    }
                }
                EXPECT_TRUE(shot.SaveFile("rejoin-prompt.png", wxBITMAP_TYPE_PNG));
                const wxRect rejoin = box.FindWindow(5100)->GetRect();
                const wxRect later = box.FindWindow(5101)->GetRect();
                EXPECT_NE(pixels.At(rejoin.x + rejoin.width / 2, rejoin.y + 3) & 0xFFFFFF, 0xFFFFFFu);
                EXPECT_EQ(pixels.At(later.x + later.width / 2, later.y + 3) & 0xFFFFFF, 0xFFFFFFu);
            }
            EXPECT_EQ(BoxTexts::Message(box), wxString::FromUTF8("检测到视频会议异常退出，是否立即"));
            EXPECT_EQ(BoxTexts::Extended(box), wxString::FromUTF8("重新加入?"));
            ASSERT_NE(box.FindWindow(5101), nullptr);
            ASSERT_NE(box.FindWindow(5100), nullptr);
            Press(box.FindWindow(answer));
        }, 200);
        VexME::Sim::disconnect(VexME::NetworkSignal);
        VexME::Sim::disconnect(VexME::NetworkAudio);
        ASSERT_TRUE(Pump([&] { return act.Done(); }, 15000));
    }
};

TEST_F(InMeetingWindows, RejoinJoinsTheSameMeetingAgain) {
    Enter();
    const std::string number = meeting.m_number;
    LoseConnection(5100, true);
    ASSERT_TRUE(Pump([&] { return !handlers.events->PromptPending(); }, 15000));
    EXPECT_TRUE(handlers.flow->InMeeting());
    EXPECT_NE(mainFrame->m_meetingPanel, nullptr);
    EXPECT_EQ(VexME::Sim::meetingNumber(), number);
    EXPECT_EQ(VexME::Sim::calls("ConferenceManager.joinConference").size(), 1u);
    EXPECT_EQ(ModalBox(), nullptr);
    // The next loss asks again.
    LoseConnection(5101);
    ASSERT_TRUE(Pump([&] { return !handlers.flow->InMeeting(); }, 15000));
    ExpectLaunchScreen();
}

// A cancel pushed by the remote control while the rejoin prompt is open leaves the meeting,
// and the prompt, which belongs to the meeting, goes with it: nothing is left over the launch
// screen and the meeting is left once.
TEST_F(InMeetingWindows, APushedCancelClosesTheRejoinPrompt) {
    Enter();
    const CancelLeftoverBoxes leftovers(5000);
    WhenModal cancel([&](vtMessageBox&) {
        JoinMeetingEvent pushed;
        pushed.m_action = JoinMeetingEvent::CANCEL;
        handlers.flow->OnJoinMeeting(pushed);
    }, 200);
    VexME::Sim::disconnect(VexME::NetworkSignal);
    ASSERT_TRUE(Pump([&] { return cancel.Done() && !handlers.events->PromptPending(); }, 15000));
    EXPECT_EQ(leftovers.Cancelled(), 0) << "the prompt stayed open after the meeting ended";
    EXPECT_EQ(ModalBox(), nullptr);
    EXPECT_FALSE(handlers.flow->InMeeting());
    EXPECT_EQ(mainFrame->m_meetingPanel, nullptr);
    EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
    VexME::Sim::waitIdle(5000);
    EXPECT_EQ(VexME::Sim::calls("ConferenceManager.leaveConference").size(), 1u);
}

// Places of windows in the X server's stack (bottom first); -1 for one not there.
std::vector<int> StackPlaces(const std::vector<wxWindow*>& windows) {
    const std::vector<unsigned long> order = StackingOrder();
    std::vector<int> places;
    for (wxWindow* window : windows) {
        const auto at = std::find(order.begin(), order.end(), NativeWindowId(window));
        places.push_back(at == order.end() ? -1 : static_cast<int>(at - order.begin()));
    }
    return places;
}

// Every window but the first stands above the first.
bool AllAboveFirst(const std::vector<int>& places) {
    return std::all_of(places.begin() + 1, places.end(), [&](int place) { return place > places[0]; });
}

std::string Describe(const std::vector<int>& places) {
    std::string text = "first at " + std::to_string(places[0]) + ", the others at";
    for (size_t i = 1; i < places.size(); ++i) {
        text += " " + std::to_string(places[i]);
    }
    return text;
}

// With the members' video tiles, drawn by the stand-in engine.
class InMeetingWindowsWithTiles : public InMeetingWindows {
protected:
    VideoRenderProvider* Tiles() override { return &factory; }
    VideoRendererFactory factory;
};

// The frame is raised for the rejoin prompt; back in the meeting, the speaker layout's strip
// of tiles, the title bar and the menu buttons (windows of their own) stand above the frame
// again, and the names and icons over the strip's tiles (windows of their own too) above the
// strip.
TEST_F(InMeetingWindowsWithTiles, ARejoinPutsTheMeetingsOwnWindowsBackAboveTheFrame) {
    Enter();
    MeetingPanel* panel = mainFrame->m_meetingPanel;
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetMeetingViewMode(), 0) << "the speaker layout";
    SlideVideoBoxImpl* strip = panel->GetSlideVideoBox();
    std::vector<wxWindow*> windows{mainFrame, strip, panel->GetTitlebar()};
    for (wxWindow* window : panel->GetTopWindows()) {
        if (dynamic_cast<PopupBmpButton*>(window)) {
            windows.push_back(window);  // the two menu buttons
        }
    }
    ASSERT_EQ(windows.size(), 5u);
    const auto allAbove = [&] {
        const std::vector<int> places = StackPlaces(windows);
        return places[0] >= 0 && AllAboveFirst(places);
    };
    ASSERT_TRUE(Pump(allAbove, 15000)) << Describe(StackPlaces(windows));

    LoseConnection(5100);
    ASSERT_TRUE(Pump([&] { return !handlers.events->PromptPending(); }, 15000));
    ASSERT_TRUE(handlers.flow->InMeeting());
    ASSERT_EQ(mainFrame->m_meetingPanel, panel);
    EXPECT_TRUE(Pump(allAbove, 10000)) << Describe(StackPlaces(windows));

    // The strips over the tiles: above the strip of tiles itself.
    std::vector<wxWindow*> overStrip{strip};
    for (VideoRender* render : strip->GetRenders()) {
        auto* tile = dynamic_cast<VideoRenderImpl*>(render);
        ASSERT_NE(tile, nullptr);
        for (wxWindow* part : {static_cast<wxWindow*>(tile->GetHeader()), static_cast<wxWindow*>(tile->GetFooter())}) {
            if (part && part->IsShown()) {
                overStrip.push_back(part);
            }
        }
    }
    EXPECT_GT(overStrip.size(), 1u);
    EXPECT_TRUE(AllAboveFirst(StackPlaces(overStrip))) << Describe(StackPlaces(overStrip));
}

// The strips of tiles (top-level windows of their own) shown while their tile is not on
// screen: they would float over whatever is below.
std::vector<std::string> StripsWithoutTheirTile() {
    std::vector<std::string> found;
    for (wxWindow* window : wxTopLevelWindows) {
        const bool header = dynamic_cast<VideoRenderHeader*>(window) != nullptr;
        if (!window->IsShown() || (!header && !dynamic_cast<VideoRenderFooter*>(window))) {
            continue;
        }
        wxWindow* tile = window->GetParent();
        if (!tile || !tile->IsShownOnScreen()) {
            wxWindow* top = tile ? wxGetTopLevelParent(tile) : nullptr;
            found.push_back(std::string(header ? "header" : "footer") + " of a tile in " +
                            (top ? wxString(top->GetClassInfo()->GetClassName()) : wxString("nothing")).utf8_string());
        }
    }
    return found;
}

// The whiteboard view minimised to the restore button (the frame's close in that view), then
// a second start raising the client: at each step no name strip or microphone icon of the
// floating box's tile is left on the desktop without its tile, and after the raise the tile
// shows with its strips again.
TEST_F(InMeetingWindowsWithTiles, TheFloatingBoxsTileStripsGoAndComeWithTheBox) {
    Enter();
    MeetingPanel* panel = mainFrame->m_meetingPanel;
    ASSERT_NE(panel, nullptr);
    handlers.commands->OnSwitchView(2);
    FlatVideoBoxImpl* floating = panel->GetFlatVideoBox();
    ASSERT_TRUE(Pump([&] {
        return panel->GetMediaState() == MeetingPanel::MEDIA_WHITEBOARD && floating->IsShown() &&
               floating->GetRender();
    }, 15000));
    auto* tile = dynamic_cast<VideoRenderImpl*>(floating->GetRender());
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(Pump([&] { return tile->GetFooter() && tile->GetFooter()->IsShown(); }, 5000));
    EXPECT_EQ(StripsWithoutTheirTile(), std::vector<std::string>{});

    mainFrame->Close();
    ASSERT_TRUE(Pump([&] { return panel->IsHidden() && !floating->IsShown(); }, 5000));
    Pump(200);
    EXPECT_EQ(StripsWithoutTheirTile(), std::vector<std::string>{}) << "minimised";

    mainFrame->RestoreFromButton();  // what the second start's raise runs
    ASSERT_TRUE(Pump([&] { return floating->IsShown() && floating->GetRender(); }, 5000));
    Pump(200);
    EXPECT_EQ(StripsWithoutTheirTile(), std::vector<std::string>{}) << "raised";
    tile = dynamic_cast<VideoRenderImpl*>(floating->GetRender());
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->IsShownOnScreen());
    EXPECT_TRUE(tile->GetFooter() && tile->GetFooter()->IsShown());
}

// A rejoin that never completes counts as failed after a (here shortened) time.
class InMeetingWindowsShortRejoin : public InMeetingWindows {
protected:
    int RejoinTimeoutMs() const override { return 1500; }
};

TEST_F(InMeetingWindowsShortRejoin, AFailedOrLostRejoinEndsOnTheLaunchScreen) {
    for (const bool never : {false, true}) {
        SCOPED_TRACE(never ? "never completes" : "fails");
        Enter();
        VexME::Sim::Outcome outcome;
        outcome.code = never ? 0 : 9;
        outcome.neverComplete = never;
        VexME::Sim::script("joinConference", outcome);
        LoseConnection(5100);
        ASSERT_TRUE(Pump([&] { return !handlers.events->PromptPending(); }, 15000));
        ExpectLaunchScreen();
        engine->getConferenceManager()->leaveConference();
        VexME::Sim::waitIdle(5000);
    }
}

// A share leaves the meeting panel's own top-level windows, the toasts and the frame
// out of the captured picture, and the panel shows the sending state.
TEST_F(InMeetingWindows, AShareKeepsTheClientsWindowsOutOfTheCapture) {
    Enter();
    ASSERT_NE(mainFrame->m_meetingPanel, nullptr);
    std::vector<uint64_t> expected;
    for (wxWindow* window : mainFrame->m_meetingPanel->GetTopWindows()) {
        expected.push_back(VexME::NativeWindow(static_cast<const void*>(window->GetHandle())).value);
    }
    expected.push_back(mainFrame->CenterToastHandle());
    expected.push_back(mainFrame->BottomToastHandle());
    expected.push_back(VexME::NativeWindow(static_cast<const void*>(mainFrame->GetHandle())).value);
    EXPECT_GT(expected.size(), 3u);

    handlers.commands->OnSwitchView(1);
    ASSERT_TRUE(Pump([&] { return meeting.m_status.viewState == 1; }, 15000));
    EXPECT_EQ(VexME::Sim::excludedWindows(), expected);
    EXPECT_EQ(mainFrame->m_meetingPanel->GetMediaState(), MeetingPanel::MEDIA_SENDING_SHARE);

    handlers.commands->OnSwitchView(0);
    EXPECT_EQ(meeting.m_status.viewState, 0);
    ASSERT_TRUE(Pump([&] { return mainFrame->m_meetingPanel->GetMediaState() == MeetingPanel::MEDIA_VIDEO; }, 15000));
    VexME::Sim::waitIdle(5000);
    EXPECT_EQ(VexME::Sim::calls("DesktopManager.stopDesktopShareAsync").size(), 1u);
}

}  // namespace
