// What the meeting screen shows of its members, read from the screen: the host mark on the
// participants list and on the tiles, and the layout kept when a tile cannot be enlarged.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VexMESim.h"
#include "app/MeetingHandlers.h"
#include "control/VideoStreamController.h"
#include "model/Events.h"
#include "support/DisplayLayout.h"
#include "support/MeetingScreenFixture.h"
#include "view/MainFrame.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/Toolbox/ParticipantsListModel.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"
#include "view/meeting/Toolbox/ToolboxStateEvent.h"
#include "view/widget/VideoRenderImpl.h"
#include "view/widget/VideoRendererFactory.h"
#include "view/widget/WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

const wxColour kBadge(0xFF, 0x6B, 0x00);  // the host badge's disc

// Pixels of the host badge's colour in an image.
int BadgePixels(wxRect rect) {
    rect.Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
    if (rect.IsEmpty()) return 0;
    const wxImage image = GrabScreen(rect);
    if (!image.IsOk()) return 0;
    int found = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (Near(PixelOf(image, x, y), kBadge, 24)) ++found;
        }
    }
    return found;
}

std::string Names(const std::set<std::string>& uids) {
    std::string text;
    for (const auto& uid : uids) text += (text.empty() ? "" : " ") + uid;
    return "[" + text + "]";
}

class MeetingScreenMarks : public MeetingScreenTest {
protected:
    VideoRenderProvider* Tiles() override { return &factory; }

    MeetingPanel* Panel() const { return mainFrame->m_meetingPanel; }

    // The members whose tiles of the strip show the host badge.
    std::set<std::string> CrownedTiles() {
        std::set<std::string> crowned;
        for (VideoRender* render : Panel()->GetSlideVideoBox()->GetRenders()) {
            auto* tile = dynamic_cast<VideoRenderImpl*>(render);
            if (!tile || !tile->IsShownOnScreen()) continue;
            std::string uid;
            if (!tile->Tag().GetAs(&uid) || tile->Tag().CheckType<unsigned>()) uid = meeting.m_selfUid;
            if (BadgePixels(tile->GetScreenRect()) >= 20) crowned.insert(uid);
        }
        return crowned;
    }

    // The members whose rows of the participants list show the host badge in the name column.
    std::set<std::string> CrownedRows() {
        std::set<std::string> crowned;
        ToolboxParticipantsBody* list = Panel()->GetToolbox()->GetParticipants();
        const std::vector<Participant>& rows = list->GetParticipantList();
        if (rows.empty()) return crowned;
        ParticipantsVirtualListMode* model = list->GetModel();
        const wxRect first = list->GetItemRect(model->GetItem(0));
        const int height = first.height;
        if (height <= 0) return crowned;
        int nameLeft = 0;
        for (unsigned c = 0; c < ParticipantsVirtualListMode::COLUMN_NAME; ++c) nameLeft += list->GetColumn(c)->GetWidth();
        const int nameWidth = list->GetColumn(ParticipantsVirtualListMode::COLUMN_NAME)->GetWidth();
        const wxPoint origin = list->GetMainWindow()->GetScreenPosition();
        const unsigned host = model->m_hostIndex < rows.size() ? model->m_hostIndex : 0;
        for (unsigned row = 0; row < rows.size(); ++row) {
            const wxRect shown(origin.x + nameLeft, origin.y + first.y + static_cast<int>(row) * height, nameWidth, height);
            if (BadgePixels(shown) >= 20) {
                crowned.insert(rows[ParticipantsVirtualListMode::RowToIndex(row, host)].userId);
            }
        }
        return crowned;
    }

    VideoRendererFactory factory;
};

// A co-host besides the host: the participants list and the tiles crown the same one member,
// the one the member list's roles name.
TEST_F(MeetingScreenMarks, OnScreenTheListAndTheTilesCrownTheSameMember) {
    Enter();
    ASSERT_NE(Panel(), nullptr);
    ASSERT_NE(Panel()->GetMeetingViewMode(), 0) << "the speaker layout";
    const std::shared_ptr<Toolbox> toolbox = Panel()->GetToolbox();
    toolbox->Show();
    QueueToolboxState(toolbox.get(), TOOLBOX_STATE_PARTICIPANTS);
    ASSERT_TRUE(Pump([&] { return toolbox->GetParticipants()->IsShownOnScreen(); }, 10000));
    const std::set<std::string> self{meeting.m_selfUid};
    ASSERT_TRUE(Pump([&] { return CrownedTiles() == self && CrownedRows() == self; }, 10000))
        << "the host alone: the tiles crown " << Names(CrownedTiles()) << ", the list " << Names(CrownedRows());

    VexME::RoleArguments cohost;
    cohost.uid = "sim-1";
    cohost.role = VexME::Role::Manager;
    VexME::Sim::setRoles({cohost});
    ASSERT_TRUE(Pump([&] {
        const VexME::Member* m = nullptr;
        for (const auto& member : meeting.m_members) {
            if (member.uid == "sim-1") m = &member;
        }
        return m && m->role == VexME::Role::Manager;
    }, 10000));
    Pump(300);
    toolbox->Show();
    EXPECT_TRUE(Pump([&] { return CrownedTiles() == self && CrownedRows() == self; }, 5000));
    EXPECT_EQ(Names(CrownedTiles()), Names(self)) << "tiles";
    EXPECT_EQ(Names(CrownedRows()), Names(self)) << "list";
}

// A double-click on the tile of a member who has just left: nothing is enlarged, and the
// layout stays on screen (no empty focus box in its place).
TEST_F(MeetingScreenMarks, OnScreenFocusingAMemberWhoHasJustLeftKeepsTheLayout) {
    Enter();
    ASSERT_NE(Panel(), nullptr);
    SlideVideoBoxImpl* strip = Panel()->GetSlideVideoBox();
    ASSERT_TRUE(Pump([&] { return strip->IsShownOnScreen() && !strip->GetRenders().empty(); }, 10000));
    VexME::Sim::removeMember("sim-2");
    ASSERT_TRUE(Pump([&] { return meeting.GetName("sim-2").empty(); }, 10000));
    FocusVideoEvent event(fwEVT_FOCUS_VIDEO, 0, wxAny(std::string("sim-2")));
    handlers.commands->OnFocusVideo(event);
    Pump(300);
    EXPECT_FALSE(Panel()->IsVideoFocusing());
    EXPECT_FALSE(Panel()->GetFocusVideoBox()->IsShown());
    EXPECT_TRUE(strip->IsShownOnScreen());
    EXPECT_FALSE(strip->GetRenders().empty());
    // As the X server has it: no focus box over the screen, the strip and each of its tiles on it.
    EXPECT_TRUE(ViewableScreenRect(Panel()->GetFocusVideoBox()).IsEmpty()) << "an empty focus box is on screen";
    EXPECT_FALSE(ViewableScreenRect(strip).IsEmpty()) << "the strip is off screen";
    for (VideoRender* render : strip->GetRenders()) {
        std::string uid = "local";
        if (!render->Tag().CheckType<unsigned>()) render->Tag().GetAs(&uid);
        EXPECT_FALSE(ViewableScreenRect(dynamic_cast<wxWindow*>(render)).IsEmpty()) << uid << "'s tile is off screen";
    }
}

// The application's hand-over of the panel's page rolls and of the focus ends it makes itself.
class PanelEventsToCommands {
public:
    explicit PanelEventsToCommands(MeetingCommands& commands) : m_commands(commands) {
        wxTheApp->Bind(fwEVT_VIDEO_PAGE_ROLL, &PanelEventsToCommands::OnRoll, this);
        wxTheApp->Bind(fwEVT_FOCUS_ENDED, &PanelEventsToCommands::OnFocusEnded, this);
    }
    ~PanelEventsToCommands() {
        wxTheApp->Unbind(fwEVT_VIDEO_PAGE_ROLL, &PanelEventsToCommands::OnRoll, this);
        wxTheApp->Unbind(fwEVT_FOCUS_ENDED, &PanelEventsToCommands::OnFocusEnded, this);
    }

private:
    void OnRoll(VideoPageRollEvent& event) { m_commands.OnVideoPageRoll(event.m_direction); }
    void OnFocusEnded(FocusVideoEvent& event) { m_commands.OnFocusEnded(event); }
    MeetingCommands& m_commands;
};

// The engine's running drawing of a member's video: its window, 0 when none runs.
uint32_t PeerWindow(const std::string& uid) {
    uint32_t window = 0;
    for (const VexME::Sim::Drawing& d : VexME::Sim::drawings()) {
        if (d.kind == "peer" && d.key == uid && d.running) window = d.window;
    }
    return window;
}

uint32_t VideoWindowOf(VideoRender* tile) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tile->GetVideoHandle()));
}

// The members whose video the client subscribed and did not unsubscribe, each as often as it
// is open.
std::multiset<std::string> OpenSubscriptions() {
    std::multiset<std::string> open;
    for (const auto& call : VexME::Sim::calls()) {
        if (call.op == "VideoManager.subscribeVideoAsync") open.insert(call.args.at(0));
        if (call.op == "VideoManager.unsubscribeVideoAsync") {
            auto it = open.find(call.args.at(0));
            if (it != open.end()) open.erase(it);
        }
    }
    return open;
}

// Minimised during a focus and back from the button, the meeting screen ends the focus and shows
// the strip again: the strip's members are on screen with their video (each in its tile's window,
// mapped), the enlarged member's focus subscription has ended, and paging forth and back
// subscribes every member once.
TEST_F(MeetingScreenMarks, AFocusEndedByTheScreenEndsInTheStreamsAndPagingSubscribesEachMemberOnce) {
    Enter();
    ASSERT_NE(Panel(), nullptr);
    ASSERT_NE(Panel()->GetMeetingViewMode(), 0) << "the speaker layout";
    const size_t before = meeting.m_members.size();
    for (int i = 1; i <= 4; ++i) {
        VexME::Member m;
        m.uid = "m-" + std::to_string(900 + i);
        m.displayName = "Member " + std::to_string(900 + i);
        m.audioOn = 1;
        m.videoOn = 1;
        VexME::Sim::addMember(m);
    }
    ASSERT_TRUE(Pump([&] { return meeting.m_members.size() == before + 4; }, 10000));
    ASSERT_GE(meeting.m_members.size(), 6u) << "two pages of the strip";
    PanelEventsToCommands toCommands(*handlers.commands);
    long long clock = 0;
    // Each press comes well after the last (the panel ignores a press right after another).
    Panel()->SetPageRollClock([&clock] { return wxDateTime::UNow() + wxTimeSpan::Seconds(10 * ++clock); });
    SlideVideoBoxImpl* strip = Panel()->GetSlideVideoBox();
    const auto cameraOn = [&](const std::string& uid) {
        for (const auto& m : meeting.m_members) {
            if (m.uid == uid) return m.videoOn != 0;
        }
        return false;
    };
    // Every peer tile of the strip shows on screen with its member's video drawn into its window,
    // which is mapped exactly while the member's camera is on.
    const auto stripShown = [&](size_t peers) {
        if (Panel()->IsVideoFocusing() || !strip->IsShownOnScreen()) return false;
        size_t shown = 0;
        for (VideoRender* render : strip->GetRenders()) {
            auto* tile = dynamic_cast<VideoRenderImpl*>(render);
            std::string uid;
            if (!tile || tile->Tag().CheckType<unsigned>() || !tile->Tag().GetAs(&uid)) continue;
            wxRect rect;
            if (!tile->IsShownOnScreen() || PeerWindow(uid) != VideoWindowOf(tile) ||
                ViewableWindowRect(VideoWindowOf(tile), rect) != cameraOn(uid)) {
                return false;
            }
            ++shown;
        }
        return shown == peers;
    };
    // What the strip shows, for a failure's message.
    const auto stripText = [&] {
        std::string text = Panel()->IsVideoFocusing() ? "focusing;" : "";
        text += strip->IsShownOnScreen() ? " strip shown:" : " strip hidden:";
        for (VideoRender* render : strip->GetRenders()) {
            auto* tile = dynamic_cast<VideoRenderImpl*>(render);
            std::string uid = "local";
            if (tile && !tile->Tag().CheckType<unsigned>()) tile->Tag().GetAs(&uid);
            wxRect rect;
            text += " " + uid + (tile && tile->IsShownOnScreen() ? "" : " (hidden)") +
                    (PeerWindow(uid) == VideoWindowOf(render) ? "" : " (not drawn in its window)") +
                    (ViewableWindowRect(VideoWindowOf(render), rect) ? " (mapped)" : " (unmapped)") +
                    (cameraOn(uid) ? " camera on;" : " camera off;");
        }
        return text;
    };
    ASSERT_TRUE(Pump([&] { return stripShown(3); }, 15000)) << "page 1: the local tile and 3 members;" << stripText();
    std::string focused;
    ASSERT_TRUE(strip->GetRenders().at(1)->Tag().GetAs(&focused));

    FocusVideoEvent focus(fwEVT_FOCUS_VIDEO, 0, wxAny(focused));
    handlers.commands->OnFocusVideo(focus);
    ASSERT_TRUE(Pump([&] {
        VideoRender* tile = Panel()->GetFocusVideoBox()->GetRender();
        return Panel()->IsVideoFocusing() && tile && PeerWindow(focused) == VideoWindowOf(tile);
    }, 10000)) << "the focus shows " << focused;

    mainFrame->MinimiseToButton();
    mainFrame->RestoreFromButton();
    EXPECT_TRUE(Pump([&] { return stripShown(3); }, 10000)) << "back from the button: the strip with its members;" << stripText();
    EXPECT_FALSE(Panel()->GetFocusVideoBox()->IsShown());
    EXPECT_EQ(Panel()->GetFocusVideoBox()->GetRender(), nullptr) << "the focus's tile is gone";
    EXPECT_EQ(OpenSubscriptions().count(focused), 1u);

    wxCommandEvent press;
    Panel()->OnVideoPageRight(press);
    EXPECT_TRUE(Pump([&] { return strip->GetCurPage() == 2 && stripShown(4); }, 10000)) << "page 2;" << stripText();
    Panel()->OnVideoPageLeft(press);
    EXPECT_TRUE(Pump([&] { return strip->GetCurPage() == 1 && stripShown(3); }, 10000)) << "page 1 again;" << stripText();
    VexME::Sim::waitIdle(5000);
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
    const std::multiset<std::string> open = OpenSubscriptions();
    for (const std::string& uid : std::set<std::string>(open.begin(), open.end())) {
        EXPECT_EQ(open.count(uid), 1u) << uid << " subscribed more than once";
    }
    EXPECT_EQ(open.count(focused), 1u);
}

}  // namespace
