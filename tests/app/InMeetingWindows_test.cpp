// The in-meeting commands and the engine's observers with the client's real windows
// (main frame, meeting panel, prompt and rejoining box) under the virtual X server,
// against the stand-in engine.
#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "app/MeetingCommands.h"
#include "app/MeetingHandlers.h"
#include "app/MeetingWindows.h"
#include "control/MeetingController.h"
#include "control/NavigateController.h"
#include "control/SettingController.h"
#include "control/VideoStreamController.h"
#include "service/LogService.h"
#include "support/DisplayLayout.h"
#include "view/widget/WidgetTesting.h"
#include "support/FakeControllers.h"
#include "support/MainFrameFixture.h"
#include "support/MeetingScreenFixture.h"
#include "support/ModalBoxes.h"
#include "support/Screenshot.h"
#include "support/TestEnv.h"
#include "model/Events.h"
#include "util/Config.h"
#include "view/MainFrame.h"
#include "view/comp/FlatVideoBoxImpl.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/IndexTopPanel.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/SecondFrame.h"
#include "view/meeting/Sharingbar.h"
#include "view/meeting/Titlebar.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/meeting/Toolbox/ToolboxStateEvent.h"
#include "view/setting/AudioSettingPage.h"
#include "view/setting/SettingBody.h"
#include "view/widget/PopupBmpButton.h"
#include "view/widget/Style.h"
#include "view/widget/Toast.h"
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
                EXPECT_TRUE(SaveArtifact("rejoin-prompt", pixels));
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

std::string Describe(const wxRect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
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

// A colour as the prompt's mask leaves it: black over it at the questions' opacity.
uint32_t DimmedRgb(uint32_t rgb) {
    const double keep = 1.0 - static_cast<unsigned char>(255 * VTStyle::alpha_btn_disable) / 255.0;
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        out |= static_cast<uint32_t>(((rgb >> shift) & 0xFF) * keep + 0.5) << shift;
    }
    return out;
}

bool NearRgb(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) {
            return false;
        }
    }
    return true;
}

std::string Hex(uint32_t rgb) {
    char text[16];
    snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
    return text;
}

// The rejoin prompt after a lost connection, as the screen shows it: the whole meeting stays
// behind it, dimmed as behind every question of the meeting: the title bar and the strip's
// tiles (each showing its member's video, with its name strip and the host's crown on it), not
// the frozen big video over them with the strips floating on top.
TEST_F(InMeetingWindowsWithTiles, OnScreenTheRejoinPromptDimsTheWholeMeetingBehindIt) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Enter();
    MeetingPanel* panel = mainFrame->m_meetingPanel;
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetMeetingViewMode(), 0) << "the speaker layout";
    SlideVideoBoxImpl* strip = panel->GetSlideVideoBox();
    // The strip's tiles whose members send video: each shows its member's colour at its left edge.
    struct Shown {
        wxRect rect;
        uint32_t colour;
    };
    const auto tilesShown = [&] {
        std::vector<Shown> tiles;
        for (VideoRender* render : strip->GetRenders()) {
            auto* tile = dynamic_cast<VideoRenderImpl*>(render);
            if (!tile || !tile->IsShownOnScreen() || !tile->Tag().CheckType<std::string>()) continue;
            const std::string uid = tile->Tag().As<std::string>();
            const VexME::Member* member = nullptr;
            for (const VexME::Member& m : meeting.m_members) {
                if (m.uid == uid) member = &m;
            }
            if (member && member->videoOn && !member->local) {
                tiles.push_back({tile->GetScreenRect(), VexME::Sim::patternColour(uid)});
            }
        }
        return tiles;
    };
    const auto at = [](const XPixels& pixels, const wxPoint& point) { return pixels.At(point.x, point.y) & 0xFFFFFF; };
    const wxRect title = panel->GetTitlebar()->GetScreenRect();
    const wxPoint titlePoint(title.x + 2, title.y + 2);
    std::vector<Shown> tiles;
    uint32_t titleColour = 0;
    ASSERT_TRUE(Pump([&] {
        tiles = tilesShown();
        XPixels pixels;
        if (tiles.size() < 2 || !ReadDrawable(RootWindowId(), wxRect(0, 0, 1920, 1080), pixels)) return false;
        titleColour = at(pixels, titlePoint);
        return std::all_of(tiles.begin(), tiles.end(), [&](const Shown& t) {
            return at(pixels, wxPoint(t.rect.x + 3, t.rect.y + t.rect.height / 2)) == t.colour;
        });
    }, 15000)) << "the strip's tiles with their members' video before the loss";
    ASSERT_TRUE(StripsWithoutTheirTile().empty());

    std::vector<std::string> wrong;
    WhenModal act([&](vtMessageBox& box) {
        const auto dimmedWhole = [&] {
            XPixels pixels;
            if (!ReadDrawable(RootWindowId(), wxRect(0, 0, 1920, 1080), pixels)) return false;
            wrong.clear();
            if (!NearRgb(at(pixels, titlePoint), DimmedRgb(titleColour))) {
                wrong.push_back("title bar " + Hex(at(pixels, titlePoint)) + ", not " + Hex(DimmedRgb(titleColour)));
            }
            for (const Shown& t : tiles) {
                const wxPoint point(t.rect.x + 3, t.rect.y + t.rect.height / 2);
                if (!NearRgb(at(pixels, point), DimmedRgb(t.colour))) {
                    wrong.push_back("tile at " + std::to_string(t.rect.x) + " " + Hex(at(pixels, point)) + ", not " +
                                    Hex(DimmedRgb(t.colour)));
                }
            }
            return wrong.empty();
        };
        Pump(dimmedWhole, 10000);
        XPixels shot;
        SaveScreenshot("rejoin-prompt-over-the-meeting", shot);
        for (const std::string& strip : StripsWithoutTheirTile()) wrong.push_back(strip);
        Press(box.FindWindow(5101));
    }, 200);
    VexME::Sim::disconnect(VexME::NetworkSignal);
    ASSERT_TRUE(Pump([&] { return act.Done(); }, 15000));
    EXPECT_EQ(wrong, std::vector<std::string>{});
    ASSERT_TRUE(Pump([&] { return !handlers.flow->InMeeting(); }, 15000));
}

// The whiteboard view's frame steps aside a moment after the view began, for the whiteboard
// program to come up. A connection lost in that moment brings the rejoin prompt over the meeting,
// and the meeting stays behind the prompt for as long as it is open: the screen behind the box
// does not change when the moment is over.
TEST_F(InMeetingWindowsWithTiles, OnScreenTheMeetingStaysBehindARejoinPromptThatCameAsTheWhiteboardViewBegan) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Enter();
    MeetingPanel* panel = mainFrame->m_meetingPanel;
    ASSERT_NE(panel, nullptr);
    const wxRect screen(0, 0, 1920, 1080);
    // The points of a coarse grid over the screen whose colours differ between two readings.
    const auto changed = [&](const XPixels& a, const XPixels& b) {
        int differ = 0;
        for (int y = 20; y < screen.height; y += 40) {
            for (int x = 20; x < screen.width; x += 40) {
                if (!NearRgb(a.At(x, y) & 0xFFFFFF, b.At(x, y) & 0xFFFFFF)) ++differ;
            }
        }
        return differ;
    };
    // The title bar's left end, and a point of the meeting's screen just below the bar.
    const wxRect title = panel->GetTitlebar()->GetScreenRect();
    const wxPoint titlePoint(title.x + 2, title.y + 2);
    const int below = title.GetBottom() + 8;
    // The points that may change under the prompt: the video of the floating speaker's tile.
    constexpr int kLive = 60;
    std::vector<std::string> wrong;
    WhenModal act([&](vtMessageBox& box) {
        // The screen once the prompt shows on it: the box's own white just inside its top edge.
        XPixels asked;
        Pump([&] {
            const wxRect place = ViewableScreenRect(&box);
            const wxPoint inside(place.x + place.width / 2, place.y + (place.height - Style::MESSAGE_BOX_SIZE.y) / 2 + 12);
            return !place.IsEmpty() && ReadDrawable(RootWindowId(), screen, asked) &&
                   (asked.At(inside.x, inside.y) & 0xFFFFFF) == 0xFFFFFF;
        }, 5000);
        // Longer than the frame's moment, counted from the prompt (the view began before it).
        Pump(MainFrame::WHITEBOARD_HIDE_MS + 500);
        XPixels later;
        if (ViewableScreenRect(mainFrame).IsEmpty()) {
            wrong.push_back("the meeting's window left the screen behind the prompt");
        }
        if (asked.argb.empty() || !ReadDrawable(RootWindowId(), screen, later)) {
            wrong.push_back("the screen could not be read");
        } else if (NearRgb(later.At(titlePoint.x, titlePoint.y), later.At(titlePoint.x, below))) {
            wrong.push_back("no title bar: its place shows " + Hex(later.At(titlePoint.x, titlePoint.y)) +
                            " as the screen below it");
        }
        if (asked.argb.empty() || later.argb.empty()) {
            wrong.push_back("the screen could not be read");
        } else if (const int differ = changed(asked, later); differ > kLive) {
            wrong.push_back(std::to_string(differ) + " points of the screen behind the prompt changed");
            SaveArtifact("rejoin-prompt-as-asked", asked);
            SaveArtifact("rejoin-prompt-after-the-whiteboards-moment", later);
        }
        Press(box.FindWindow(5101));
    });
    handlers.commands->OnSwitchView(VexME::ConferenceStatus::Whiteboard);
    ASSERT_TRUE(Pump([&] { return panel->GetMediaState() == MeetingPanel::MEDIA_WHITEBOARD; }, 10000));
    VexME::Sim::disconnect(VexME::NetworkSignal);
    ASSERT_TRUE(Pump([&] { return act.Done(); }, 15000));
    EXPECT_EQ(wrong, std::vector<std::string>{});
    ASSERT_TRUE(Pump([&] { return !handlers.flow->InMeeting(); }, 15000));
}

// The page buttons' rolls reach the meeting's commands as the application hands them on.
class PageRollsToCommands {
public:
    explicit PageRollsToCommands(MeetingCommands& commands) : m_commands(commands) {
        wxTheApp->Bind(fwEVT_VIDEO_PAGE_ROLL, &PageRollsToCommands::OnRoll, this);
    }
    ~PageRollsToCommands() { wxTheApp->Unbind(fwEVT_VIDEO_PAGE_ROLL, &PageRollsToCommands::OnRoll, this); }

private:
    void OnRoll(VideoPageRollEvent& event) { m_commands.OnVideoPageRoll(event.m_direction); }
    MeetingCommands& m_commands;
};

struct BurstCase {
    const char* name;
    int page;          // the strip's page (of four) when the question opens
    bool firstLeave;   // the first ten peers leave (else the last ten)
};

// Fifteen members in the speaker layout, the strip on one of its pages, the host's mute-all
// question open: ten peers leave in one burst, and the question is cancelled. The strip then
// shows the page of the five left, on the screen: each tile in its place, the members who send
// video with their video in their tile.
TEST_F(InMeetingWindowsWithTiles, OnScreenABurstOfLeavesUnderTheMuteAllQuestionLeavesTheStripsTiles) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    const BurstCase cases[] = {{"page 1, the last ten leave", 1, false},
                               {"page 4, the first ten leave", 4, true},
                               {"page 2, the first ten leave", 2, true},
                               {"page 3, the last ten leave", 3, false}};
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(c.name);
        VexME::Sim::setSimulatedMembers(14);
        Enter();
        MeetingPanel* panel = mainFrame->m_meetingPanel;
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->GetMeetingViewMode(), 0) << "the speaker layout";
        ASSERT_EQ(meeting.m_members.size(), 15u);
        SlideVideoBoxImpl* strip = panel->GetSlideVideoBox();
        ASSERT_TRUE(Pump([&] { return strip->IsShownOnScreen() && strip->GetRenders().size() == 4; }, 15000));

        // To the page, by the page button, as often as the guard between rolls allows.
        const PageRollsToCommands rolls(*handlers.commands);
        wxDateTime clock = wxDateTime::UNow();
        panel->SetPageRollClock([&clock] { return clock += wxTimeSpan::Seconds(2); });
        for (int page = 2; page <= c.page; ++page) {
            wxCommandEvent click(wxEVT_BUTTON);
            panel->OnVideoPageRight(click);
            ASSERT_TRUE(Pump([&] { return strip->GetCurPage() == page; }, 10000)) << "to page " << page;
        }

        // (Not held past the meeting: the panel's end destroys it.)
        Toolbox* toolbox = panel->GetToolbox().get();
        toolbox->Show();
        QueueToolboxState(toolbox, TOOLBOX_STATE_PARTICIPANTS);
        ToolboxFooter* footer = toolbox->GetFooter();
        ASSERT_TRUE(Pump([&] {
            return footer->GetState() == TOOLBOX_STATE_PARTICIPANTS && footer->IsControlEnabled();
        }, 10000));

        std::vector<std::string> peers;
        for (const VexME::Member& m : meeting.m_members) {
            if (!m.local) peers.push_back(m.uid);
        }
        ASSERT_EQ(peers.size(), 14u);
        const std::vector<std::string> gone(c.firstLeave ? peers.begin() : peers.end() - 10,
                                            c.firstLeave ? peers.begin() + 10 : peers.end());
        bool burstSeen = false;
        WhenModal act([&](vtMessageBox& box) {
            for (const std::string& uid : gone) VexME::Sim::removeMember(uid);
            burstSeen = Pump([&] { return meeting.m_members.size() == 5; }, 10000);
            VexME::Sim::waitIdle(5000);
            Pump(300);
            Press(box.FindWindow(vtMessageBox::ID_CANCEL));
        }, 200);
        wxTheApp->CallAfter([footer] { Press(&footer->GetMuteAllButton()); });
        ASSERT_TRUE(Pump([&] { return act.Done() && ModalBox() == nullptr; }, 20000)) << "the question";
        ASSERT_TRUE(burstSeen) << "the client did not take the ten leaves";
        EXPECT_TRUE(VexME::Sim::calls("AudioManager.muteAllAsync").empty());

        // The strip's page as the screen shows it.
        std::vector<std::string> peersLeft;
        for (const VexME::Member& m : meeting.m_members) {
            if (!m.local) peersLeft.push_back(m.uid);
        }
        std::vector<std::string> wrong;
        const auto shownRight = [&] {
            wrong.clear();
            const PageWindowResult page = PageWindow(5, 4, 4, static_cast<unsigned>(strip->GetCurPage()));
            std::vector<std::string> expected;
            if (page.hasLocal) expected.push_back("self");
            for (size_t i = page.firstPeer; i < page.firstPeer + page.peerCount; ++i) expected.push_back(peersLeft[i]);
            XPixels pixels;
            if (!ReadDrawable(RootWindowId(), wxRect(0, 0, 1920, 1080), pixels)) {
                wrong.push_back("the screen cannot be read");
                return false;
            }
            if (!strip->IsShownOnScreen()) wrong.push_back("the strip is not shown");
            const std::vector<VideoRender*> tiles = strip->GetRenders();
            if (tiles.size() != expected.size()) {
                wrong.push_back("the strip holds " + std::to_string(tiles.size()) + " tiles for " +
                                std::to_string(expected.size()));
                return false;
            }
            for (size_t i = 0; i < tiles.size(); ++i) {
                auto* tile = dynamic_cast<VideoRenderImpl*>(tiles[i]);
                std::string uid = "self";
                if (tile && tile->Tag().CheckType<std::string>()) uid = tile->Tag().As<std::string>();
                if (uid != expected[i]) {
                    wrong.push_back("place " + std::to_string(i) + " holds " + uid + ", not " + expected[i]);
                    continue;
                }
                if (!tile || !tile->IsShownOnScreen()) {
                    wrong.push_back("the tile of " + uid + " is not shown");
                    continue;
                }
                const wxRect rect = tile->GetScreenRect();
                if (!wxRect(0, 0, 1920, 1080).Contains(rect)) {
                    wrong.push_back("the tile of " + uid + " lies off the screen");
                    continue;
                }
                const VexME::Member* member = nullptr;
                for (const VexME::Member& m : meeting.m_members) {
                    if (m.uid == uid && !m.local) member = &m;
                }
                if (!member || !member->videoOn) continue;
                const uint32_t seen = pixels.At(rect.x + 3, rect.y + rect.height / 2) & 0xFFFFFF;
                if (seen != VexME::Sim::patternColour(uid)) {
                    wrong.push_back("the tile of " + uid + " shows " + Hex(seen) + ", not its video " +
                                    Hex(VexME::Sim::patternColour(uid)));
                }
            }
            return wrong.empty();
        };
        const bool right = Pump(shownRight, 10000);
        if (!right) {
            XPixels shot;
            SaveScreenshot("strip-after-a-burst-of-leaves", shot);
        }
        EXPECT_TRUE(right) << ::testing::PrintToString(wrong);
        EXPECT_EQ(StripsWithoutTheirTile(), std::vector<std::string>{});
        EXPECT_LE(strip->GetCurPage(), 2) << "the strip's page of two";

        // Back to the first page by the previous-page button: the own preview leads the strip.
        for (int press = 0; press < 4 && strip->GetCurPage() != 1; ++press) {
            const int before = strip->GetCurPage();
            wxCommandEvent click(wxEVT_BUTTON);
            panel->OnVideoPageLeft(click);
            Pump([&] { return strip->GetCurPage() != before; }, 5000);
        }
        EXPECT_EQ(strip->GetCurPage(), 1) << "the previous-page button did not bring back the first page";
        EXPECT_TRUE(Pump(shownRight, 10000)) << "page 1: " << ::testing::PrintToString(wrong);

        handlers.flow->DoLeave();
        ASSERT_TRUE(Pump([&] { return !handlers.flow->InMeeting(); }, 10000));
        engine->getConferenceManager()->leaveConference();
        VexME::Sim::waitIdle(5000);
        Pump(50);
    }
}

// The share of pixels that agree between two reads of the same place of the screen.
double SameShare(const XPixels& a, const XPixels& b) {
    if (a.width != b.width || a.height != b.height || a.argb.empty()) {
        return 0.0;
    }
    size_t same = 0;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        same += (a.argb[i] & 0xFFFFFF) == (b.argb[i] & 0xFFFFFF);
    }
    return static_cast<double>(same) / static_cast<double>(a.argb.size());
}

// A second start of the program hands over to this one, which brings its window forward:
// without a window manager, in the video view and while a share is received, the title bar,
// the sharing bar, the strip of tiles and both menu buttons show on the screen as they did
// before, and a menu button still opens the toolbox there.
TEST_F(InMeetingWindowsWithTiles, ASecondStartKeepsTheMeetingsControlsOnScreen) {
    Enter();
    MeetingPanel* panel = mainFrame->m_meetingPanel;
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetMeetingViewMode(), 0) << "the speaker layout";
    for (const bool share : {false, true}) {
        SCOPED_TRACE(share ? "receiving a share" : "video");
        if (share) {
            VexME::Sim::startShare("sim-1");
            ASSERT_TRUE(Pump([&] { return panel->GetMediaState() == MeetingPanel::MEDIA_RECEIVING_SHARE; }, 15000));
        }
        // The strip of tiles in the video view; the share, the sharing bar and the floating box.
        std::vector<wxWindow*> controls{panel->GetTitlebar()};
        if (share) {
            controls.push_back(panel->GetSharingbar());
            controls.push_back(panel->GetFlatVideoBox());
        } else {
            controls.push_back(panel->GetSlideVideoBox());
        }
        wxWindow* leftMenu = nullptr;
        for (wxWindow* window : panel->GetTopWindows()) {
            if (dynamic_cast<PopupBmpButton*>(window)) {
                leftMenu = leftMenu ? leftMenu : window;
                controls.push_back(window);  // the two menu buttons
            }
        }
        ASSERT_NE(leftMenu, nullptr);
        std::vector<wxWindow*> stack{mainFrame};
        stack.insert(stack.end(), controls.begin(), controls.end());
        ASSERT_TRUE(Pump([&] {
            const std::vector<int> places = StackPlaces(stack);
            return places[0] >= 0 && AllAboveFirst(places) &&
                   std::all_of(controls.begin(), controls.end(), [](wxWindow* w) { return w->IsShownOnScreen(); });
        }, 15000)) << Describe(StackPlaces(stack));
        Pump(300);  // the tiles' first frames
        std::vector<XPixels> before(controls.size());
        for (size_t i = 0; i < controls.size(); ++i) {
            ASSERT_TRUE(ReadDrawable(RootWindowId(), controls[i]->GetScreenRect(), before[i]));
        }
        const auto onScreenAsBefore = [&](std::string* which) {
            for (size_t i = 0; i < controls.size(); ++i) {
                XPixels now;
                // The title bar's clock and a tile's moving pattern change a little.
                if (!ReadDrawable(RootWindowId(), controls[i]->GetScreenRect(), now) ||
                    SameShare(before[i], now) < 0.9) {
                    if (which) *which = wxString(controls[i]->GetClassInfo()->GetClassName()).utf8_string();
                    return false;
                }
            }
            return true;
        };
        ASSERT_TRUE(onScreenAsBefore(nullptr));
        // The toolbox as its menu button opens it.
        auto toolbox = panel->GetToolbox();
        toolbox->Hide();
        const auto clickMenu = [&] {
            wxUIActionSimulator sim;
            const wxRect button = leftMenu->GetScreenRect();
            sim.MouseMove(button.x + button.width / 2, button.y + button.height / 2);
            sim.MouseClick();
        };
        clickMenu();
        ASSERT_TRUE(Pump([&] { return toolbox->IsShown(); }, 5000));
        Pump(200);
        const wxRect toolboxRect = toolbox->GetScreenRect();
        XPixels toolboxShown;
        ASSERT_TRUE(ReadDrawable(RootWindowId(), toolboxRect, toolboxShown));
        toolbox->Hide();
        ASSERT_TRUE(Pump([&] { return onScreenAsBefore(nullptr); }, 5000));

        mainFrame->RestoreFromButton();  // what the second start's hand-over runs
        std::string missing;
        const bool shown = Pump([&] { return onScreenAsBefore(nullptr); }, 5000);
        XPixels shot;
        SaveScreenshot(std::string("second-start-") + (share ? "share" : "video"), shot);
        onScreenAsBefore(&missing);
        EXPECT_TRUE(shown) << "not on screen after the hand-over: " << missing;

        // The left menu button opens the toolbox, which shows on the screen as it did before.
        clickMenu();
        const bool opened = Pump([&] {
            XPixels now;
            return toolbox->IsShown() && ReadDrawable(RootWindowId(), toolboxRect, now) &&
                   SameShare(toolboxShown, now) >= 0.9;
        }, 5000);
        EXPECT_TRUE(opened) << "the menu button did not open the toolbox on the screen";
        toolbox->Hide();
        Pump(100);
    }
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

// ---- Two displays ------------------------------------------------------------------------

const wxRect kFirstDisplay(0, 0, 1920, 1080);
const wxRect kSecondDisplay(1920, 0, 1920, 1080);

// The meeting on a display server whose second display is plugged in and pulled out while the
// client runs (a CTest entry of its own). The main frame hears of each change from the
// toolkit and the application's handlers follow, as in the client.
class TwoDisplays : public InMeetingWindowsWithTiles {
protected:
    void SetUp() override {
        if (!OnTwoDisplayServer()) {
            GTEST_SKIP() << "runs on a private display with a second display (its own CTest entry)";
        }
        InMeetingWindowsWithTiles::SetUp();
        if (!Ready()) {
            return;
        }
        ASSERT_TRUE(SetDisplayCount(1)) << "every test starts with one display";
        // The panel reads the layout the meeting is in from the meeting controller.
        meetingController = std::make_unique<MeetingControllerImpl>(engine->getConferenceManager(), meeting);
        mainFrame->m_meetingController = meetingController.get();
        wxTheApp->Bind(fwEVT_DISPLAY_MAY_CHANGE, &TwoDisplays::OnDisplays, this);
        wxTheApp->Bind(fwEVT_SHOW_TOAST, &TwoDisplays::OnToast, this);
        m_bound = true;
    }
    void TearDown() override {
        if (m_bound) {
            wxTheApp->Unbind(fwEVT_DISPLAY_MAY_CHANGE, &TwoDisplays::OnDisplays, this);
            wxTheApp->Unbind(fwEVT_SHOW_TOAST, &TwoDisplays::OnToast, this);
        }
        InMeetingWindowsWithTiles::TearDown();
        meetingController.reset();
    }
    void OnDisplays(DisplayMayChangeEvent&) { handlers.commands->OnDisplayMayChanged(); }
    void OnToast(ToastEvent& event) { handlers.commands->OnToast(event); }

    MeetingPanel* Panel() const { return mainFrame->m_meetingPanel; }
    // Plugs in (2) or pulls out (1) the second display; the panel and the video stream
    // controller follow.
    void UseDisplays(int count) {
        ASSERT_TRUE(SetDisplayCount(count));
        const bool two = count == 2;
        ASSERT_TRUE(Pump([&] { return Panel()->IsMultiDisplay() == two && streams && streams->MultiDisplay() == two; },
                         10000))
            << "the meeting did not follow to " << count << " display(s)";
    }
    // The engine's newest running drawing of that kind and key; 0 when none runs.
    static uint32_t DrawingWindow(const std::string& kind, const std::string& key) {
        uint32_t window = 0;
        for (const VexME::Sim::Drawing& d : VexME::Sim::drawings()) {
            if (d.kind == kind && (key.empty() || d.key == key) && d.running) window = d.window;
        }
        return window;
    }
    // The engine draws that stream into a window on `display`, and the screen shows there the
    // test pattern of `patternKey` (a spot at 75% across, half-way down, free of its text).
    static bool Drawn(const std::string& kind, const std::string& key, const wxRect& display,
                      const std::string& patternKey) {
        wxRect rect;
        if (!ViewableWindowRect(DrawingWindow(kind, key), rect)) return false;
        const wxPoint probe(rect.x + rect.width * 3 / 4, rect.y + rect.height / 2);
        if (!display.Contains(probe)) return false;
        const wxImage shot = GrabScreen(wxRect(probe, wxSize(1, 1)));
        const uint32_t rgb = VexME::Sim::patternColour(patternKey);
        return shot.IsOk() && Near(PixelOf(shot, 0, 0), wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }
    bool WaitDrawn(const std::string& kind, const std::string& key, const wxRect& display,
                   const std::string& patternKey) {
        const bool drawn = Pump([&] { return Drawn(kind, key, display, patternKey); }, 10000);
        if (!drawn) Explain(kind);
        return drawn;
    }
    // Every peer's camera is drawn in a tile on `display`.
    bool PeersDrawnOn(const wxRect& display, const std::vector<std::string>& uids) {
        const bool drawn = Pump(
            [&] {
                return std::all_of(uids.begin(), uids.end(),
                                   [&](const std::string& uid) { return Drawn("peer", uid, display, uid); });
            },
            10000);
        if (!drawn) Explain("peers");
        return drawn;
    }
    // What the screen and the engine show, beside the test's output.
    void Explain(const std::string& what) {
        XPixels pixels;
        const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                                 what + "-" + std::to_string(++m_explained);
        SaveScreenshot(name, pixels, wxRect(0, 0, 1920 * static_cast<int>(wxDisplay::GetCount()), 1080));
        for (const VexME::Sim::Drawing& d : VexME::Sim::drawings()) {
            wxRect rect;
            const bool viewable = ViewableWindowRect(d.window, rect);
            std::printf("%s: drawing %s %s window 0x%x running %d viewable %d at %d,%d %dx%d\n", name.c_str(),
                        d.kind.c_str(), d.key.c_str(), d.window, d.running, viewable, rect.x, rect.y, rect.width,
                        rect.height);
        }
    }
    int m_explained = 0;
    // The other members whose cameras are on, in the meeting's order.
    static std::vector<std::string> Peers() {
        std::vector<std::string> uids;
        for (const auto& member : VexME::Sim::members()) {
            if (!member.local && member.videoOn) uids.push_back(member.uid);
        }
        return uids;
    }
    // The names and marks over the gallery's tiles (windows of their own) lie on `display`.
    bool StripsOn(const wxRect& display) {
        return Pump(
            [&] {
                for (VideoRender* render : Panel()->GetGalleryVideoBox()->GetRenders()) {
                    auto* tile = dynamic_cast<VideoRenderImpl*>(render);
                    for (wxWindow* part : {static_cast<wxWindow*>(tile->GetHeader()),
                                           static_cast<wxWindow*>(tile->GetFooter())}) {
                        if (part && part->IsShown() && !display.Contains(part->GetScreenRect())) return false;
                    }
                }
                return true;
            },
            5000);
    }
    void Focus(const std::string& uid) {
        FocusVideoEvent event(fwEVT_FOCUS_VIDEO, 0, wxAny(uid));
        handlers.commands->OnFocusVideo(event);
    }
    // The launch screen's device icon (top right) of `frame` lies on the first display and
    // shows there.
    static bool IconShownOnFirstDisplay(MainFrame* frame) {
        wxWindow* icon = frame->m_indexPanel->GetTopPanel()->GetDeviceIcon();
        const wxRect rect = icon->GetScreenRect();
        XPixels pixels;
        if (!kFirstDisplay.Contains(rect) || !ReadDrawable(RootWindowId(), rect, pixels)) return false;
        const uint32_t background = pixels.At(0, 0) & 0xFFFFFF;
        return std::any_of(pixels.argb.begin(), pixels.argb.end(),
                           [&](uint32_t p) { return (p & 0xFFFFFF) != background; });
    }
    std::unique_ptr<MeetingControllerImpl> meetingController;
    const std::string m_camera = "Sim Camera A";  // the engine's first camera, the one in use
    bool m_bound = false;
};

// The main window belongs to the first display: full screen with two displays it covers the
// first only (the launch screen's top-right icon on it), a window the toolkit stretched over
// both comes back to the first, it stays there when a display is pulled out, and the meeting
// on two displays lays its video out on the first.
TEST_F(TwoDisplays, TheMainWindowTakesTheFirstDisplayAndFollowsItsChanges) {
    ASSERT_TRUE(SetDisplayCount(2));
    const auto frameOn = [&](const wxRect& place) {
        return Pump([&] { return ViewableScreenRect(mainFrame) == place; }, 5000);
    };
    const auto iconShown = [&] { return IconShownOnFirstDisplay(mainFrame); };

    mainFrame->ShowFullDisplay();
    EXPECT_TRUE(frameOn(kFirstDisplay)) << Describe(ViewableScreenRect(mainFrame));
    EXPECT_TRUE(Pump(iconShown, 5000));

    // The toolkit's own full screen stretches the window over both displays: it comes back.
    mainFrame->ShowFullScreen(false);
    mainFrame->ShowFullScreen(true, wxFULLSCREEN_ALL);
    EXPECT_TRUE(frameOn(kFirstDisplay)) << "stretched: " << Describe(ViewableScreenRect(mainFrame));
    ASSERT_TRUE(SetDisplayCount(1));
    EXPECT_TRUE(frameOn(kFirstDisplay)) << "pulled out: " << Describe(ViewableScreenRect(mainFrame));
    EXPECT_TRUE(Pump(iconShown, 5000));

    ASSERT_TRUE(SetDisplayCount(2));
    Enter();
    ASSERT_TRUE(Pump([&] { return Panel()->IsMultiDisplay() && streams && streams->MultiDisplay(); }, 10000));
    EXPECT_TRUE(frameOn(kFirstDisplay)) << Describe(ViewableScreenRect(mainFrame));
    EXPECT_EQ(ViewableScreenRect(Panel()->GetStaticVideoBox()), kFirstDisplay);
    EXPECT_TRUE(kFirstDisplay.Contains(ViewableScreenRect(Panel()->GetTitlebar())));
    EXPECT_TRUE(kSecondDisplay.Contains(ViewableScreenRect(Panel()->GetSecondFrame())));
}

// Started as the client starts, with one display or with two, the main window has the first
// display's exact place from the moment the X server shows it and keeps it (the toolkit's own
// full screen, one pixel larger than the whole screen, arrives after the start's fit), and the
// launch screen's top-right icon shows on that display.
TEST_F(TwoDisplays, TheMainWindowStartsOnTheFirstDisplayExactly) {
    mainFrame->Hide();
    for (const int displays : {1, 2}) {
        SCOPED_TRACE(std::to_string(displays) + " display(s)");
        ASSERT_TRUE(SetDisplayCount(displays));
        MainFrame* started = ShowLaunchScreen("started", {navigator.get(), nullptr, nullptr});
        const auto placeOf = [&] {
            wxRect rect;
            return ViewableWindowRect(NativeWindowId(started), rect) ? rect : wxRect();
        };
        ASSERT_TRUE(Pump([&] { return !placeOf().IsEmpty(); }, 5000)) << "the window is not shown";
        std::vector<std::string> places{Describe(placeOf())};
        // Every place the X server gives the window while the start's events come in.
        Pump([&] {
            const std::string place = Describe(placeOf());
            if (place != places.back()) places.push_back(place);
            return false;
        }, 1500);
        EXPECT_EQ(places, std::vector<std::string>{Describe(kFirstDisplay)});
        EXPECT_TRUE(Pump([&] { return IconShownOnFirstDisplay(started); }, 5000));
        started->Destroy();
        Pump(100);
    }
}

// Speaker layout: a second display plugged in during the meeting shows the local camera over
// the whole of it while the active speaker stays on the first; pulled out, the members are
// back in the strip on the first display and the local camera of the second is released.
TEST_F(TwoDisplays, TheSpeakerLayoutMovesTheLocalCameraToASecondDisplayAndBack) {
    Enter();
    ASSERT_NE(Panel()->GetMeetingViewMode(), 0) << "the speaker layout";
    const std::vector<std::string> peers = Peers();
    ASSERT_GE(peers.size(), 2u);
    ASSERT_TRUE(PeersDrawnOn(kFirstDisplay, peers)) << "the strip on one display";
    EXPECT_EQ(Panel()->GetSecondFrame(), nullptr);

    UseDisplays(2);
    SecondFrame* frame = Panel()->GetSecondFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetScreenRect(), kSecondDisplay);
    EXPECT_TRUE(WaitDrawn("preview", "2020", kSecondDisplay, m_camera)) << "the local camera fills the second display";
    EXPECT_TRUE(WaitDrawn("active", "", kFirstDisplay, peers[0]))
        << "the active speaker stays on the first display";
    EXPECT_FALSE(Panel()->GetFlatVideoBox()->IsShown());
    const std::vector<uint64_t> excluded = VexME::Sim::excludedWindows();
    EXPECT_NE(std::find(excluded.begin(), excluded.end(),
                        VexME::NativeWindow(static_cast<const void*>(frame->GetHandle())).value),
              excluded.end())
        << "the second display's frame is kept out of a share too";

    // A check that finds the same displays changes nothing.
    handlers.commands->OnDisplayMayChanged();
    EXPECT_EQ(Panel()->GetSecondFrame(), frame);
    EXPECT_TRUE(Drawn("preview", "2020", kSecondDisplay, m_camera));

    UseDisplays(1);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(PeersDrawnOn(kFirstDisplay, peers)) << "the strip is back on the first display";
    EXPECT_TRUE(Pump([] { return DrawingWindow("preview", "2020") == 0; }, 5000))
        << "the second display's local camera is released";

    // Plugged in and pulled out while the meeting is minimised to its button: back from the
    // button, the screen and the streams follow the display that is there.
    UseDisplays(2);
    mainFrame->MinimiseToButton();
    ASSERT_TRUE(Panel()->IsHidden());
    EXPECT_FALSE(frame->IsShown());
    ASSERT_TRUE(SetDisplayCount(1));
    mainFrame->RestoreFromButton();
    EXPECT_TRUE(Pump([&] { return !Panel()->IsMultiDisplay() && !streams->MultiDisplay(); }, 10000))
        << "the streams follow the panel back to one display";
    EXPECT_TRUE(PeersDrawnOn(kFirstDisplay, peers));
    EXPECT_TRUE(Pump([] { return DrawingWindow("preview", "2020") == 0; }, 5000));
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

// Speaker layout: a meeting started with the second display already plugged in shows as one
// started on one display to which the second is plugged in: the active speaker over the first
// display (nothing of the other layouts over it), the local camera over the second, and the
// engine draws the same streams. Pulled out, the meeting is back on one display with its video:
// the active speaker and the members' tiles in the strip on the first display.
TEST_F(TwoDisplays, AMeetingStartedOnTwoDisplaysShowsAsOnePluggedInLater) {
    // What the engine draws: the kind and, but for the active video (its tag is the engine's),
    // the key of each running drawing.
    const auto streamsDrawn = [] {
        std::set<std::string> drawn;
        for (const VexME::Sim::Drawing& d : VexME::Sim::drawings()) {
            if (d.running) drawn.insert(d.kind + (d.kind == "active" ? "" : " " + d.key));
        }
        return drawn;
    };
    std::set<std::string> drawnFromTheStart;
    for (const bool fromTheStart : {true, false}) {
        SCOPED_TRACE(fromTheStart ? "two displays from the start" : "the second plugged in later");
        ASSERT_TRUE(SetDisplayCount(fromTheStart ? 2 : 1));
        mainFrame->ShowFullDisplay();
        Enter();
        ASSERT_NE(Panel()->GetMeetingViewMode(), 0) << "the speaker layout";
        const std::vector<std::string> peers = Peers();
        ASSERT_GE(peers.size(), 2u);
        if (fromTheStart) {
            ASSERT_TRUE(Pump([&] { return Panel()->IsMultiDisplay() && streams && streams->MultiDisplay(); }, 10000));
        } else {
            ASSERT_TRUE(PeersDrawnOn(kFirstDisplay, peers)) << "the strip on one display";
            UseDisplays(2);
        }
        EXPECT_TRUE(WaitDrawn("active", "", kFirstDisplay, peers[0])) << "the active speaker on the first display";
        EXPECT_TRUE(WaitDrawn("preview", "2020", kSecondDisplay, m_camera)) << "the local camera on the second";
        VexME::Sim::waitIdle(5000);
        if (fromTheStart) {
            drawnFromTheStart = streamsDrawn();
        } else {
            EXPECT_EQ(streamsDrawn(), drawnFromTheStart);
        }

        UseDisplays(1);
        EXPECT_TRUE(WaitDrawn("active", "", kFirstDisplay, peers[0])) << "the active speaker after the pull";
        EXPECT_TRUE(PeersDrawnOn(kFirstDisplay, peers)) << "the strip on the first display after the pull";
        EXPECT_TRUE(Pump([] { return DrawingWindow("preview", "2020") == 0; }, 5000))
            << "the second display's local camera is released";
        EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
        handlers.flow->DoLeave();
        ASSERT_TRUE(Pump([&] { return !handlers.flow->InMeeting() && !Panel(); }, 15000));
        VexME::Sim::waitIdle(5000);
    }
}

// The rejoin prompt after the whiteboard view on two displays, the second display's frame the
// active window: the prompt lies over the main window on the first display, not over the window
// that had the focus.
TEST_F(TwoDisplays, TheRejoinPromptAfterTheWhiteboardViewLiesOverTheMainWindow) {
    Enter();
    handlers.commands->OnViewModeChange(0);
    UseDisplays(2);
    handlers.commands->OnSwitchView(VexME::ConferenceStatus::Whiteboard);
    ASSERT_TRUE(Pump([&] { return ViewableScreenRect(mainFrame).IsEmpty(); }, 10000))
        << "the main window steps aside for the whiteboard program";
    SecondFrame* second = Panel()->GetSecondFrame();
    ASSERT_NE(second, nullptr);
    second->Raise();
    second->SetFocus();
    ASSERT_TRUE(Pump([&] { return wxGetActiveWindow() && wxGetTopLevelParent(wxGetActiveWindow()) == second; }, 5000));
    wxRect boxPlace;
    wxRect framePlace;
    uint32_t beside = 0;
    WhenModal act([&](vtMessageBox& box) {
        // Once the box shows its own white on the first display, or the bound is over.
        Pump([&] {
            boxPlace = ViewableScreenRect(&box);
            const wxImage shot = GrabScreen(wxRect(960, 540 - Style::MESSAGE_BOX_SIZE.y / 2 + 12, 1, 1));
            return !boxPlace.IsEmpty() && shot.IsOk() && PixelOf(shot, 0, 0).GetRGB() == 0xFFFFFF;
        }, 5000);
        framePlace = ViewableScreenRect(mainFrame);
        const wxImage shot = GrabScreen(wxRect(4, 540, 1, 1));
        if (shot.IsOk()) {
            const wxColour c = PixelOf(shot, 0, 0);
            beside = (static_cast<uint32_t>(c.Red()) << 16) | (c.Green() << 8) | c.Blue();
        }
        Press(box.FindWindow(5101));
    });
    VexME::Sim::disconnect(VexME::NetworkSignal);
    ASSERT_TRUE(Pump([&] { return act.Done(); }, 15000));
    EXPECT_EQ(Describe(boxPlace), Describe(kFirstDisplay));
    EXPECT_EQ(Describe(framePlace), Describe(kFirstDisplay));
    // The mask over the meeting beside the box: black over it at the questions' opacity.
    const int brightest = (255 * (255 - static_cast<unsigned char>(255 * VTStyle::alpha_btn_disable)) + 127) / 255 + 3;
    for (int shift : {16, 8, 0}) {
        EXPECT_LE(static_cast<int>((beside >> shift) & 0xFF), brightest) << "beside the box: " << Hex(beside);
    }
    ASSERT_TRUE(Pump([&] { return !handlers.flow->InMeeting(); }, 15000));
}

// A received share and the whiteboard fill the first display; the second display shows the
// active speaker and the strip of members, and no floating box covers the share. Pulling the
// second display out during the share brings the floating box back over it.
TEST_F(TwoDisplays, AShareAndTheWhiteboardLeaveTheMembersOnTheSecondDisplay) {
    Enter();
    const std::vector<std::string> peers = Peers();
    ASSERT_GE(peers.size(), 2u);
    UseDisplays(2);

    VexME::Sim::startShare(peers[0]);
    ASSERT_TRUE(Pump([&] { return Panel()->GetMediaState() == MeetingPanel::MEDIA_RECEIVING_SHARE; }, 15000));
    EXPECT_TRUE(WaitDrawn("desktop", "", kFirstDisplay, peers[0])) << "the share fills the first display";
    EXPECT_TRUE(WaitDrawn("active", "", kSecondDisplay, peers[0]))
        << "the active speaker on the second display";
    EXPECT_TRUE(PeersDrawnOn(kSecondDisplay, {peers[1]})) << "the strip on the second display";
    EXPECT_FALSE(Panel()->GetFlatVideoBox()->IsShown());

    UseDisplays(1);
    EXPECT_FALSE(Panel()->GetSecondFrame()->IsShown());
    EXPECT_TRUE(Pump([&] { return Panel()->GetFlatVideoBox()->IsShown(); }, 5000)) << "the floating box is back";
    EXPECT_TRUE(WaitDrawn("desktop", "", kFirstDisplay, peers[0]));
    UseDisplays(2);
    EXPECT_TRUE(WaitDrawn("active", "", kSecondDisplay, peers[0]));

    VexME::Sim::stopShare();
    VexME::Sim::conferenceStatus(2, peers[0]);
    ASSERT_TRUE(Pump([&] { return Panel()->GetMediaState() == MeetingPanel::MEDIA_WHITEBOARD; }, 15000));
    EXPECT_TRUE(WaitDrawn("active", "", kSecondDisplay, peers[0]))
        << "the active speaker on the second display beside the whiteboard";
    EXPECT_TRUE(PeersDrawnOn(kSecondDisplay, {peers[1]}));
    EXPECT_FALSE(Panel()->GetFlatVideoBox()->IsShown());
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

// Gallery layout: the gallery moves to the second display with the active speaker large on the
// first; a double-clicked member fills the second display, with the hint to cancel shown there.
// A display plugged in or pulled out during a focus ends it.
TEST_F(TwoDisplays, TheGalleryMovesToTheSecondDisplayAndAFocusAndItsHintShowThere) {
    Enter();
    handlers.commands->OnViewModeChange(0);
    ASSERT_TRUE(Pump([&] { return Panel()->GetMeetingViewMode() == 0 && Panel()->GetGalleryVideoBox()->GetWindow()->IsShown(); },
                     10000));
    const std::vector<std::string> peers = Peers();
    ASSERT_TRUE(PeersDrawnOn(kFirstDisplay, peers)) << "the gallery on one display";

    UseDisplays(2);
    EXPECT_TRUE(PeersDrawnOn(kSecondDisplay, peers)) << "the gallery on the second display";
    EXPECT_TRUE(StripsOn(kSecondDisplay)) << "a tile's name or marks stayed behind";
    EXPECT_TRUE(WaitDrawn("active", "", kFirstDisplay, peers[0])) << "the active speaker large on the first";

    Focus(peers[1]);
    EXPECT_TRUE(WaitDrawn("peer", peers[1], kSecondDisplay, peers[1])) << "the focused member on the second display";
    Toast* hint = Panel()->GetSecondFrame()->GetCenterToast();
    ASSERT_TRUE(Pump([&] { return hint->IsShown(); }, 5000)) << "the hint to cancel the focus";
    const wxRect shown = hint->GetScreenRect();
    EXPECT_TRUE(kSecondDisplay.Contains(shown)) << "the hint lies on the second display";
    EXPECT_NEAR(shown.x + shown.width / 2, kSecondDisplay.x + kSecondDisplay.width / 2, 2);
    EXPECT_NEAR(shown.y + shown.height / 2, kSecondDisplay.y + kSecondDisplay.height / 2, 2);
    const wxImage edge = PumpUntilShot([&] { return GrabScreen(wxRect(shown.x + 6, shown.y + shown.height / 2, 1, 1)); },
                                       [](const wxImage& image) { return Near(PixelOf(image, 0, 0), VTStyle::color_deep, 24); },
                                       5000);
    EXPECT_TRUE(edge.IsOk() && Near(PixelOf(edge, 0, 0), VTStyle::color_deep, 24)) << "the hint is drawn";
    Focus(peers[1]);  // double-clicked again
    EXPECT_TRUE(PeersDrawnOn(kSecondDisplay, peers)) << "the gallery again";

    // Pulled out and plugged in during a focus.
    for (const int displays : {1, 2}) {
        SCOPED_TRACE(displays == 1 ? "pulled out" : "plugged in");
        const wxRect& before = displays == 1 ? kSecondDisplay : kFirstDisplay;
        const wxRect& after = displays == 1 ? kFirstDisplay : kSecondDisplay;
        Focus(peers[1]);
        ASSERT_TRUE(WaitDrawn("peer", peers[1], before, peers[1]));
        UseDisplays(displays);
        EXPECT_FALSE(Panel()->IsVideoFocusing());
        EXPECT_FALSE(Panel()->GetFocusVideoBox()->IsShown());
        EXPECT_TRUE(PeersDrawnOn(after, peers)) << "the gallery";
        EXPECT_TRUE(StripsOn(after));
    }
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

}  // namespace

// With the device settings over the stand-in engine.
class InMeetingWindowsWithSettings : public InMeetingWindows {
protected:
    void SetUp() override {
        InMeetingWindows::SetUp();
        if (!Ready()) {
            return;
        }
        settings = std::make_unique<SettingControllerImpl>(*engine->getDeviceManager(),
                                                           *engine->getConferenceManager()->getVideoManager(),
                                                           *engine->getConferenceManager()->getAudioManager());
        mainFrame->m_settingController = settings.get();
        // The application's own audio observer (it sets it once, at start-up).
        engine->getConferenceManager()->getAudioManager()->setObserver(handlers.events.get());
    }
    void TearDown() override {
        if (Ready()) {
            engine->getConferenceManager()->getAudioManager()->setObserver(nullptr);
        }
        InMeetingWindows::TearDown();
    }
    // The meeting's toolbox opened on its settings, shown on the screen.
    SettingBody* OpenSettings() {
        MeetingPanel* panel = mainFrame->m_meetingPanel;
        if (!panel) return nullptr;
        Toolbox* toolbox = panel->GetToolbox().get();
        toolbox->Show();
        QueueToolboxState(toolbox, TOOLBOX_STATE_SETTINGS);
        SettingBody* body = toolbox->GetSettingsPage();
        Pump([&] { return body->IsShownOnScreen(); }, 5000);
        return body;
    }
    // Outlives the windows (destroyed with the fixture, after TearDown).
    std::unique_ptr<SettingControllerImpl> settings;
};

// The toolbox's audio page as the screen shows it: the microphone's label and its meter side by
// side in the page, and the meter's twelve segments whole.
TEST_F(InMeetingWindowsWithSettings, TheAudioPagesMeterStandsBesideItsLabelWithAllItsSegments) {
    Enter();
    SettingBody* body = OpenSettings();
    ASSERT_TRUE(body && body->IsShownOnScreen());
    body->GetBook().SetSelection(1);
    AudioSettingPage* page = body->GetAudioPage();
    wxStaticBitmap* meter = page->GetMeter();
    wxWindow* label = page->FindWindow(16106);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(Pump([&] { return meter->IsShownOnScreen() && label->IsShownOnScreen(); }, 5000));
    page->Layout();
    const wxRect pageRect = page->GetScreenRect();
    const wxRect meterRect = meter->GetScreenRect();
    EXPECT_LT(label->GetScreenRect().GetRight(), meterRect.GetLeft()) << "the meter runs into its label";
    EXPECT_TRUE(pageRect.Contains(meterRect)) << "the meter runs beyond the page";

    // The segments along the meter's middle row of the screen: grey or green runs.
    const auto segments = [&] {
        XPixels pixels;
        if (!ReadDrawable(RootWindowId(), wxRect(meterRect.x, meterRect.y + meterRect.height / 2, meterRect.width, 1),
                          pixels)) {
            return -1;
        }
        int runs = 0;
        bool in = false;
        for (int x = 0; x < pixels.width; ++x) {
            const uint32_t p = pixels.At(x, 0) & 0xFFFFFF;
            const bool segment = p == 0xC8C8CFu || p == 0x2ADE1Bu;
            runs += segment && !in;
            in = segment;
        }
        // A segment cut at the meter's right edge counts as no segment.
        return in ? runs - 1 : runs;
    };
    EXPECT_TRUE(Pump([&] { return segments() == 12; }, 5000)) << segments() << " segments shown";
    XPixels shot;
    SaveScreenshot("meeting-audio-page", shot, pageRect);
    body->GetBook().SetSelection(0);
}

// The toolbox's microphone test: the engine reports the levels of a voice (in the engine's
// range), and the audio page's meter, as the screen shows it, climbs through its bands.
TEST_F(InMeetingWindowsWithSettings, OnScreenTheMicrophoneMeterMovesWithTheEnginesLevels) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Enter();
    SettingBody* body = OpenSettings();
    ASSERT_TRUE(body && body->IsShownOnScreen());
    body->GetBook().SetSelection(1);  // the audio tab: the microphone test starts
    ASSERT_TRUE(Pump([] { return !VexME::Sim::calls("AudioManager.startAudition").empty(); }, 5000));
    wxStaticBitmap* meter = body->GetAudioPage()->GetMeter();
    ASSERT_TRUE(Pump([&] { return meter->IsShownOnScreen(); }, 5000));

    // The quarters of the meter lit on the screen (0 to 4): its green segments against its grey
    // ones; -1 when the screen does not show the meter.
    const auto litQuarters = [&] {
        XPixels pixels;
        if (!ReadDrawable(RootWindowId(), meter->GetScreenRect(), pixels)) {
            return -1;
        }
        int green = 0, grey = 0;
        for (uint32_t p : pixels.argb) {
            green += (p & 0xFFFFFF) == 0x2ADE1B;
            grey += (p & 0xFFFFFF) == 0xC8C8CF;
        }
        return green + grey == 0 ? -1 : (green * 4 + (green + grey) / 2) / (green + grey);
    };
    // Shown is not yet drawn: the screen has the meter once the toolkit has painted it.
    ASSERT_TRUE(Pump([&] { return litQuarters() >= 0; }, 5000)) << "the meter is drawn";
    std::set<int> seen;
    Pump(
        [&] {
            seen.insert(litQuarters());
            return seen.count(4) > 0 && seen.size() >= 4;
        },
        10000);
    XPixels shot;
    SaveScreenshot("meeting-microphone-meter", shot, meter->GetScreenRect());
    EXPECT_TRUE(seen.count(4)) << "the full meter at a loud level";
    EXPECT_FALSE(seen.count(-1)) << "the meter was on the screen throughout";
    EXPECT_GE(seen.size(), 4u) << "the meter moves through its bands";
    body->GetBook().SetSelection(0);
    EXPECT_TRUE(Pump([] { return !VexME::Sim::calls("AudioManager.stopAudition").empty(); }, 5000));
}

// Another member's share on one display: the floating box stands over the share with the
// speaker's video and its own header bar, as it does over the whiteboard.
TEST_F(InMeetingWindowsWithTiles, OnScreenTheFloatingBoxShowsTheSpeakersVideoOverAShare) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Enter();
    MeetingPanel* panel = mainFrame->m_meetingPanel;
    ASSERT_NE(panel, nullptr);
    VexME::Sim::startShare("sim-1");
    VexME::Sim::activeSpeakers({"sim-2"});  // a speaker whose video differs from the share
    FlatVideoBoxImpl* flat = panel->GetFlatVideoBox();
    ASSERT_TRUE(Pump([&] { return flat->GetRender() != nullptr; }, 10000));
    const wxRect box = flat->GetScreenRect();
    const uint32_t share = VexME::Sim::patternColour("sim-1");
    const uint32_t speaker = VexME::Sim::patternColour("sim-2");
    const wxColour primary = VTStyle::color_primary;
    const uint32_t bar = static_cast<uint32_t>(primary.Red()) << 16 | primary.Green() << 8 | primary.Blue();
    // The share fills the screen (left of the box), the speaker's video shows at the box's left
    // edge below the tile's top strip, and the header bar under the video.
    const auto showsVideoAndBar = [&] {
        XPixels pixels;
        return ReadDrawable(RootWindowId(), wxRect(box.x - 20, box.y, box.width + 20, box.height), pixels) &&
               (pixels.At(2, 40) & 0xFFFFFF) == share && (pixels.At(24, 40) & 0xFFFFFF) == speaker &&
               (pixels.At(20 + box.width / 2, box.height - 3) & 0xFFFFFF) == bar;
    };
    const bool shown = Pump(showsVideoAndBar, 10000);
    XPixels shot;
    SaveScreenshot("meeting-floating-box-over-share", shot);
    EXPECT_TRUE(shown) << "the speaker's video and the box's header bar over the share";
}

namespace {

// Holds the private display's compositing manager back while it lives: stopped, and continued
// at its end. The manager then reads the X server's notices of what happened meanwhile late, as
// it does on a loaded machine, when a window made and destroyed in between is gone before the
// manager looks at it. Nothing is held without the manager's pid (VELTRANO_COMPOSITOR_PID).
class CompositorHeldBack {
public:
    CompositorHeldBack() {
        const char* text = std::getenv("VELTRANO_COMPOSITOR_PID");
        m_pid = text ? static_cast<pid_t>(std::atoi(text)) : 0;
        if (m_pid > 0 && kill(m_pid, SIGSTOP) != 0) m_pid = 0;
    }
    ~CompositorHeldBack() {
        if (m_pid > 0) kill(m_pid, SIGCONT);
    }
    CompositorHeldBack(const CompositorHeldBack&) = delete;
    CompositorHeldBack& operator=(const CompositorHeldBack&) = delete;

    // Whether the manager has stopped (waits, bounded).
    bool Stopped() const {
        if (m_pid <= 0) return false;
        const std::string path = "/proc/" + std::to_string(m_pid) + "/stat";
        return GuiTest::Pump([&] {
            std::ifstream stat(path);
            std::string pid, name, state;
            return static_cast<bool>(stat >> pid >> name >> state) && state == "T";
        }, 5000);
    }

private:
    pid_t m_pid = 0;
};

}  // namespace

// Another member's share starts after a member other than the sharer became the speaker (the
// speaker's video in the big tile), with the compositing manager behind the X server at the
// share's start (a loaded machine), with the main window minimised and restored before, or with
// the engine slow to give the floating box the speaker's video: once the share shows, the
// floating box stands over it with the speaker's video (its tile's video window viewable, the
// speaker's colour on the screen at the box's left edge) and its header bar, and the sharing
// bar is drawn at the top.
TEST_F(InMeetingWindowsWithTiles, OnScreenTheFloatingBoxShowsTheSpeakerWhoSpokeBeforeTheShare) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    struct Case {
        const char* name;
        bool compositorBehind;  // the compositing manager stopped over the share's start
        bool minimised;         // the main window minimised and restored before the share
        int activeSlowMs;       // the engine's answer to the floating box's subscription (-1: default)
    };
    const Case cases[] = {
        {"quick engine", false, false, -1},
        {"minimised and restored", false, true, -1},
        {"slow engine", false, false, 1500},
        {"the compositing manager behind", true, false, -1},  // last: the manager may not recover
    };
    const auto windowIdOf = [](const void* handle) {
        return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle));
    };
    // The engine draws the active video into the X window `window`.
    const auto drawsActiveInto = [](unsigned long window) {
        for (const VexME::Sim::Drawing& d : VexME::Sim::drawings()) {
            if (d.kind == "active" && d.running && d.window == window) return true;
        }
        return false;
    };
    const auto rgb = [](const wxColour& c) {
        return static_cast<uint32_t>(c.Red()) << 16 | static_cast<uint32_t>(c.Green()) << 8 | c.Blue();
    };
    const uint32_t bar = rgb(VTStyle::color_primary);
    const uint32_t orange = rgb(VTStyle::color_master);
    const uint32_t share = VexME::Sim::patternColour("sim-1");
    const uint32_t speaker = VexME::Sim::patternColour("sim-2");
    Enter();
    MeetingPanel* panel = mainFrame->m_meetingPanel;
    ASSERT_NE(panel, nullptr);
    FlatVideoBoxImpl* flat = panel->GetFlatVideoBox();
    Sharingbar* sharingBar = panel->GetSharingbar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The speaker's video in the big tile, as before the share.
        VexME::Sim::activeSpeakers({"sim-2"});
        ASSERT_TRUE(Pump([&] {
            VideoRender* big = panel->GetStaticVideoBox()->GetRender();
            wxRect where;
            return big && ViewableWindowRect(windowIdOf(big->GetVideoHandle()), where) &&
                   drawsActiveInto(windowIdOf(big->GetVideoHandle())) && streams &&
                   streams->ActiveVideoUid() == "sim-2";
        }, 10000));
        if (c.minimised) {
            // What the frame hears when it is iconized (a window manager's minimise).
            wxIconizeEvent iconized(mainFrame->GetId(), true);
            mainFrame->HandleWindowEvent(iconized);
            ASSERT_TRUE(Pump([&] { return panel->IsHidden(); }, 5000));
            mainFrame->RestoreFromButton();
            ASSERT_TRUE(Pump([&] { return !panel->IsHidden(); }, 5000));
        }
        if (c.activeSlowMs >= 0) {
            VexME::Sim::Outcome slow;
            slow.delayMs = c.activeSlowMs;
            VexME::Sim::script("subscribeActiveVideoAsync", slow);
        }
        std::unique_ptr<CompositorHeldBack> held;
        if (c.compositorBehind) {
            held = std::make_unique<CompositorHeldBack>();
            ASSERT_TRUE(held->Stopped()) << "the private display's compositing manager (VELTRANO_COMPOSITOR_PID)";
        }
        VexME::Sim::startShare("sim-1");
        const auto videoWindow = [&]() -> unsigned long {
            VideoRender* tile = flat->GetRender();
            return tile ? windowIdOf(tile->GetVideoHandle()) : 0;
        };
        // The X server has the floating tile's video window mapped, and the engine draws into it.
        const bool drawn = Pump([&] {
            const unsigned long window = videoWindow();
            wxRect where;
            return flat->IsShown() && window && ViewableWindowRect(window, where) && drawsActiveInto(window);
        }, 10000);
        held.reset();
        const wxRect box = flat->GetScreenRect();
        const wxRect top = sharingBar->GetScreenRect();
        // The share left of the box, the speaker's video at the box's left edge below the tile's
        // top strip, the header bar under the video; the sharing bar's orange left of its text.
        const auto onScreen = [&] {
            XPixels pixels;
            XPixels barPixels;
            return ReadDrawable(RootWindowId(), wxRect(box.x - 20, box.y, box.width + 20, box.height), pixels) &&
                   (pixels.At(2, 40) & 0xFFFFFF) == share && (pixels.At(24, 40) & 0xFFFFFF) == speaker &&
                   (pixels.At(20 + box.width / 2, box.height - 3) & 0xFFFFFF) == bar &&
                   ReadDrawable(RootWindowId(), top, barPixels) &&
                   (barPixels.At(top.height + 6, top.height / 2) & 0xFFFFFF) == orange;
        };
        const bool shown = drawn && Pump(onScreen, 10000);
        XPixels shot;
        SaveScreenshot(std::string("meeting-floating-box-after-speaker-") + std::to_string(&c - cases), shot);
        EXPECT_TRUE(drawn) << "the engine draws the speaker's video into the floating tile's window, viewable";
        EXPECT_TRUE(shown) << "on the screen: the speaker's video and the box's header bar over the share, and "
                              "the sharing bar";
        VexME::Sim::stopShare();
        ASSERT_TRUE(Pump([&] { return !flat->IsShown() && panel->GetStaticVideoBox()->GetRender(); }, 10000));
        VexME::Sim::activeSpeakers({"sim-3"});
        ASSERT_TRUE(Pump([&] { return streams && streams->ActiveVideoUid() == "sim-3"; }, 10000));
    }
}
