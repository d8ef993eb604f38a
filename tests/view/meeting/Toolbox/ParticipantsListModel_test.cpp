/*
 * Checks the data model behind the participants list and the renderer for its clickable bitmap
 * cells. The model reads a vector owned by the caller and maps each visible row to an index in it,
 * with the host moved to the top. Tests therefore fill the vector, call Reset with the new row
 * count, set the host fields if needed and then ask for cell values. The renderer test works
 * without a visible list: it activates a cell by hand and looks at the button event that is queued
 * for the receiver.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dataview.h>

#include "service/AvatarService.h"
#include "support/TestEnv.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/ParticipantsListModel.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::MeetingViewTest;

namespace {

Participant Member(const std::string& uid, bool host = false, bool self = false,
                   ParticipantState state = PARTICIPANT_AUDIO_ON, int volume = 0) {
    Participant p = Veltrano::Test::MakeParticipant(uid, host, self, state, volume);
    // The shown name equals the uid, so a test can tell from the name cell which participant a row
    // holds.
    p.displayName = uid;
    return p;
}

}  // namespace

TEST(ParticipantsRows, HostFirstThenTheOthersInOrder) {
    std::vector<unsigned int> shown;
    for (unsigned int row = 0; row < 4; ++row) {
        // Row 0 is the host; the rows up to the host's index move down by one and the later ones
        // keep their place. With the host at index 2, rows 0 to 3 give 2, 0, 1, 3.
        shown.push_back(ParticipantsVirtualListMode::RowToIndex(row, 2));
    }
    EXPECT_EQ(shown, (std::vector<unsigned int>{2, 0, 1, 3}));
    // IndexToRow must undo RowToIndex with the host at the first, a middle and the last place.
    for (unsigned int host : {0u, 1u, 3u}) {
        for (unsigned int row = 0; row < 4; ++row) {
            const unsigned int index = ParticipantsVirtualListMode::RowToIndex(row, host);
            EXPECT_EQ(ParticipantsVirtualListMode::IndexToRow(index, host), row) << host << "/" << row;
        }
    }
    EXPECT_EQ(ParticipantsVirtualListMode::RowToIndex(3, 0), 3u) << "host first already: identity";
}

TEST(ParticipantsRows, MicrophoneIconBands) {
    const struct {
        ParticipantState state;
        int volume;
        int icon;
    } cases[] = {
        {PARTICIPANT_AUDIO_MUTED, 30000, 0},
        {PARTICIPANT_AUDIO_ON, 0, 1},
        {PARTICIPANT_AUDIO_ON, 999, 1},
        {PARTICIPANT_AUDIO_ON, 1000, 2},
        {PARTICIPANT_AUDIO_ON, 8191, 2},
        {PARTICIPANT_AUDIO_ON, 8192, 3},
        {PARTICIPANT_AUDIO_ON, 16383, 3},
        {PARTICIPANT_AUDIO_ON, 16384, 4},
        {PARTICIPANT_AUDIO_ON, 24573, 4},
        {PARTICIPANT_AUDIO_ON, 24574, 5},
        {static_cast<ParticipantState>(7), 0, -1},
    };
    // The lower bounds are inclusive: 999 still gives icon 1 and 1000 gives icon 2. A muted
    // participant gets icon 0 whatever the volume, and an unknown state gives -1, no icon.
    for (const auto& c : cases) {
        EXPECT_EQ(ParticipantsVirtualListMode::StateIconIndex(Member("a", false, false, c.state, c.volume)),
                  c.icon)
            << c.state << "/" << c.volume;
    }
}

class ParticipantsModelTest : public MeetingViewTest {
protected:
    void SetUp() override {
        MeetingViewTest::SetUp();
        // The icons load with the image handlers the fixture installs.
        m_model = wxObjectDataPtr<ParticipantsVirtualListMode>(new ParticipantsVirtualListMode(&m_list));
    }
    wxVariant Value(unsigned int row, unsigned int col) {
        wxVariant v;
        m_model->GetValueByRow(v, row, col);
        return v;
    }
    wxBitmap BitmapAt(unsigned int row, unsigned int col) {
        wxBitmap b;
        b << Value(row, col);
        return b;
    }

    // The model is given the address of this vector. It is declared before m_model so that it is
    // destroyed after it.
    std::vector<Participant> m_list;
    wxObjectDataPtr<ParticipantsVirtualListMode> m_model;
};

TEST_F(ParticipantsModelTest, ColumnsShowNameHostMarkMicrophoneAndHostActions) {
    m_list = {Member("self", false, true), Member("host", true),
              Member("muted", false, false, PARTICIPANT_AUDIO_MUTED)};
    // Reset only tells the view how many rows there are; it must follow each change of the
    // vector's length.
    m_model->Reset(3);
    // The host is at index 1, so row 0 is "host", row 1 is "self" and row 2 is "muted".
    m_model->m_hostIndex = 1;
    EXPECT_EQ(m_model->GetColumnCount(), 4u);
    EXPECT_EQ(m_model->GetColumnType(1), "wxDataViewIconText");
    EXPECT_EQ(m_model->GetColumnType(3), "wxBitmap");

    wxDataViewIconText name = Veltrano::Test::NameCell(m_model.get(), 0);
    EXPECT_EQ(name.GetText(), "host");
    EXPECT_TRUE(name.GetIcon().IsOk()) << "the host mark";
    name = Veltrano::Test::NameCell(m_model.get(), 1);
    EXPECT_EQ(name.GetText(), "self");
    EXPECT_FALSE(name.GetIcon().IsOk());

    EXPECT_TRUE(BitmapAt(2, 2).IsOk()) << "the closed microphone";
    // Host actions only for a local host, never on the own row.
    EXPECT_FALSE(BitmapAt(0, 3).IsOk());
    // Row 0 had no action picture above because the local user was not yet the host.
    m_model->m_localIsHost = true;
    EXPECT_FALSE(BitmapAt(1, 3).IsOk()) << "own row";
    EXPECT_TRUE(BitmapAt(2, 3).IsOk());

    wxDataViewItemAttr attr;
    EXPECT_TRUE(m_model->GetAttrByRow(0, 3, attr));
    EXPECT_EQ(attr.GetBackgroundColour(), VTStyle::color_primary);
    EXPECT_EQ(attr.GetColour(), *wxWHITE);
    // The columns are 0 to 3, so column 4 has no attributes.
    EXPECT_FALSE(m_model->GetAttrByRow(0, 4, attr));
    EXPECT_TRUE(Value(5, 1).IsNull()) << "past the end: no value";
}

TEST_F(ParticipantsModelTest, AvatarsComeFromTheAvatarCacheOrTheDefaultPicture) {
    Veltrano::Test::UseTestAvatarFolder();
    const std::string url = "https://avatars.example/u1.png";
    const wxColour blue(0x20, 0x40, 0xE0);
    // The picture is stored under the name the avatar service derives from the URL, so the model
    // finds it in the cache and needs no download.
    ASSERT_TRUE(
        Veltrano::Test::SolidBitmap(wxSize(160, 160), blue)
            .SaveFile(AvatarService::Get()->GetRootDir() + "/" + AvatarService::EncodeUrl(url) + ".png",
                      wxBITMAP_TYPE_PNG));
    Participant cached = Member("u1");
    cached.avatarUrl = url;
    Participant missing = Member("u2");
    // This text is no URL and has no cached file, so the default picture must stand in for it.
    missing.avatarUrl = "not a web address";
    Participant device = Member("room");
    // A participant with this terminal kind gets the default picture too.
    device.terminalKind = 1;
    m_list = {cached, missing, device};
    m_model->Reset(3);
    const int size = VTStyle::avatar_size;
    const wxImage avatar = BitmapAt(0, 0).ConvertToImage();
    // The stored picture is 160 by 160; the cell must get it scaled to the avatar size.
    ASSERT_EQ(avatar.GetSize(), wxSize(size, size));
    EXPECT_EQ(Veltrano::Test::PixelOf(avatar, size / 2, size / 2), blue);
    EXPECT_EQ(Veltrano::Test::PixelOf(avatar, 0, 0), VTStyle::color_primary) << "round on the list's colour";
    for (unsigned int row : {1u, 2u}) {
        const wxBitmap fallback = BitmapAt(row, 0);
        ASSERT_TRUE(fallback.IsOk()) << row;
        // Only "valid and not blue" is checked, so the default pictures can change without
        // breaking the test.
        EXPECT_NE(Veltrano::Test::PixelOf(fallback.ConvertToImage(), size / 2, size / 2), blue);
    }
}

TEST_F(ParticipantsModelTest, ButtonCellsSendOnlyLeftPresses) {
    wxEvtHandler receiver;
    std::vector<wxCommandEvent> clicks;
    receiver.Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks.push_back(e); });
    DataViewBitmapButtonRenderer renderer(receiver);
    const wxDataViewItem item = m_model->GetItem(0);
    wxMouseEvent left(wxEVT_LEFT_DOWN), right(wxEVT_RIGHT_DOWN);
    // A null mouse event is how wxWidgets reports activation by keyboard; it must not count as a
    // click on the button.
    EXPECT_FALSE(renderer.ActivateCell(wxRect(), m_model.get(), item, 2, nullptr)) << "keyboard";
    EXPECT_FALSE(renderer.ActivateCell(wxRect(), m_model.get(), item, 2, &right));
    EXPECT_TRUE(renderer.ActivateCell(wxRect(), m_model.get(), item, 3, &left));
    // The click is queued, not sent at once, so it only arrives when the pending events are
    // processed.
    receiver.ProcessPendingEvents();
    ASSERT_EQ(clicks.size(), 1u);
    // The receiver learns the cell from the event: the column is in the int and the item's id in
    // the client data.
    EXPECT_EQ(clicks[0].GetInt(), 3);
    EXPECT_EQ(clicks[0].GetClientData(), item.GetID());
    EXPECT_TRUE(clicks[0].ShouldPropagate());

    EXPECT_EQ(renderer.GetSize(), wxSize(20, 20)) << "empty cell";
    wxVariant v;
    v << Veltrano::Test::SolidBitmap(wxSize(24, 16), *wxRED);
    // With a bitmap the cell takes the bitmap's size; the 20 by 20 above is the fallback without
    // one.
    renderer.SetValue(v);
    EXPECT_EQ(renderer.GetSize(), wxSize(24, 16));
    v = wxVariant(wxString("text"));
    renderer.SetValue(v);
    EXPECT_EQ(renderer.GetSize(), wxSize(20, 20)) << "another type leaves the cell empty";
}
