// What the meeting screen shows of its members, read from the screen: the host mark on the
// participants list and on the tiles, and the layout kept when a tile cannot be enlarged.
#include <algorithm>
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
}

}  // namespace
