/*
 * Tests the participants list at the level of its model, its cell clicks and its painting. The
 * list keeps members in their own order with the local participant moved to the front, while the
 * model shows the host in row 0 and maps rows to list indexes through m_hostIndex. Clicks go to a
 * recording controller, and the tests run its stored completions themselves to produce the queued
 * events. Some tests also emit native scroll events, measure heap use or count pixels on the
 * screen.
 */
#include <clocale>
#include <malloc.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "model/Events.h"
#include "support/FakeControllers.h"
#include "support/Screenshot.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::MeetingViewTest;
using Veltrano::Test::QueuedEvents;

namespace {

using Veltrano::Test::MakeParticipant;

// Reduces a list to its uids in stored order, which is not the order on screen: there the host
// comes first.
std::vector<std::string> Uids(const std::vector<Participant>& list) {
    std::vector<std::string> uids;
    for (const Participant& p : list) {
        uids.push_back(p.userId);
    }
    return uids;
}

}  // namespace

class ParticipantsPageTest : public MeetingViewTest {
protected:
    // The controller and the model are set up after Create, and a test can fill the list only once
    // InitMode has run. The list is owned by the host panel, and m_list is just a borrowed
    // pointer.
    ToolboxParticipantsBody* MakeList() {
        wxPanel* host = ShownHost();
        m_list = new ToolboxParticipantsBody();
        m_list->Create(host, 16081, wxPoint(0, 58), wxSize(392, 392), wxBORDER_NONE | wxDV_NO_HEADER);
        m_list->m_meetingController = &m_controller;
        m_list->InitMode();
        return m_list;
    }
    void ClickCell(long row, int column) { Veltrano::Test::ClickListCell(m_list, row, column); }
    // Every row's value of every column, as the control asks for them.
    void ReadAllCells() {
        ParticipantsVirtualListMode* model = m_list->GetModel();
        // The values are thrown away. Reading them is the point, because a wrong row mapping would
        // reach outside the member list here.
        for (unsigned int row = 0; row < model->GetCount(); ++row) {
            for (unsigned int col = 0; col < 4; ++col) {
                wxVariant v;
                model->GetValueByRow(v, row, col);
            }
        }
    }
    static std::string NameAt(ParticipantsVirtualListMode* model, unsigned int row) {
        return Veltrano::Test::NameCell(model, row).GetText().ToStdString();
    }

    Veltrano::Test::RecordingMeetingController m_controller;
    ToolboxParticipantsBody* m_list = nullptr;
};

// m_hostIndex is a position in the list, so removing the host must reset it. A value of 3 kept
// over three remaining members would point past the end.
TEST_F(ParticipantsPageTest, HostLeavingResetsTheHostRow) {
    ToolboxParticipantsBody* list = MakeList();
    list->Update({MakeParticipant("me", false, true), MakeParticipant("a"), MakeParticipant("b"),
                  MakeParticipant("host", true)});
    EXPECT_EQ(list->GetModel()->m_hostIndex, 3u);
    // The host is last in the list at index 3, yet row 0 shows it.
    EXPECT_EQ(NameAt(list->GetModel(), 0), "name of host");
    list->RemoveParticipant("host");
    EXPECT_EQ(list->GetModel()->GetCount(), 3u);
    EXPECT_EQ(list->GetModel()->m_hostIndex, 0u) << "no host left: back to the first";
    EXPECT_FALSE(list->GetModel()->m_localIsHost);
    ReadAllCells();  // no read past the end
    // With the index at 0 rows and list positions coincide, so row 2 is "b", the third of the
    // remaining members.
    EXPECT_EQ(NameAt(list->GetModel(), 2), "name of b");

    // A local host leaving its role behind the same way.
    list->Update({MakeParticipant("x"), MakeParticipant("me", true, true)});
    EXPECT_TRUE(list->GetModel()->m_localIsHost);
    list->RemoveParticipant("me");
    EXPECT_FALSE(list->GetModel()->m_localIsHost);
    EXPECT_EQ(list->GetModel()->m_hostIndex, 0u);
    // An unknown uid removes nothing, and "x" remains as the only member.
    list->RemoveParticipant("nobody");
    EXPECT_EQ(list->GetModel()->GetCount(), 1u);
}

TEST_F(ParticipantsPageTest, JoinsHostChangesAndABurstOfMembers) {
    ToolboxParticipantsBody* list = MakeList();
    list->Update({MakeParticipant("a"), MakeParticipant("host", true)});
    list->AddParticipant(MakeParticipant("a"));
    EXPECT_EQ(list->GetModel()->GetCount(), 2u) << "a known uid changes nothing";
    list->AddParticipant(MakeParticipant("me", false, true));
    // The local participant is inserted at the front and not appended, which shifts the others by
    // one. The host moves from index 1 to 2, and m_hostIndex must follow or row 0 would show "a".
    EXPECT_EQ(Uids(list->GetParticipantList()), (std::vector<std::string>{"me", "a", "host"}));
    EXPECT_EQ(list->GetModel()->m_hostIndex, 2u) << "recomputed after the front insert";
    list->AddParticipant(MakeParticipant("z"));
    EXPECT_EQ(Uids(list->GetParticipantList()).back(), "z");

    list->UpdateHost("me");
    EXPECT_EQ(list->GetModel()->m_hostIndex, 0u);
    EXPECT_TRUE(list->GetModel()->m_localIsHost);
    // The role is taken from the former host as well as given to the new one, so two members never
    // carry the flag here.
    EXPECT_FALSE(list->GetParticipantList()[2].isHost);

    // The local participant not first: it moves to the front when the host changes.
    list->Update({MakeParticipant("a", true), MakeParticipant("me", false, true), MakeParticipant("b")});
    list->UpdateHost("b");
    EXPECT_EQ(Uids(list->GetParticipantList()), (std::vector<std::string>{"me", "a", "b"}));
    // "b" keeps its place at index 2: only the local participant is moved, and the host index is
    // found after that move.
    EXPECT_EQ(list->GetModel()->m_hostIndex, 2u);
    EXPECT_FALSE(list->GetModel()->m_localIsHost);

    for (int i = 0; i < 100; ++i) {
        list->AddParticipant(MakeParticipant("burst" + std::to_string(i)));
    }
    // Three members plus the burst of 100 make 103. The host at index 2 takes row 0, but rows
    // beyond the host's index equal the list index, so row 102 is index 102, the member added
    // last.
    EXPECT_EQ(list->GetModel()->GetCount(), 103u);
    ReadAllCells();
    EXPECT_EQ(NameAt(list->GetModel(), 102), "name of burst99");
}

TEST_F(ParticipantsPageTest, MicrophoneClicksByRoleAndState) {
    ToolboxParticipantsBody* list = MakeList();
    // One row for each combination that matters. A member acts on its own microphone, the host on
    // anybody's, and a forbidden unmute affects only a member who is not the host.
    const struct {
        const char* what;
        bool localHost;
        bool self;
        ParticipantState state;
        bool selfUnmuteAllowed;
        const char* op;      // expected controller call, "" for none
        const char* argUid;  // its uid argument, "" for the form without one
        bool toast;
    } cases[] = {
        {"own open mic", false, true, PARTICIPANT_AUDIO_ON, true, "Mute", "me", false},
        {"another's open mic", false, false, PARTICIPANT_AUDIO_ON, true, "", "", false},
        {"host mutes another", true, false, PARTICIPANT_AUDIO_ON, true, "Mute", "u", false},
        {"own muted mic", false, true, PARTICIPANT_AUDIO_MUTED, true, "Demute", "", false},
        {"own muted mic, forbidden", false, true, PARTICIPANT_AUDIO_MUTED, false, "", "", true},
        {"host, own muted mic, forbidden", true, true, PARTICIPANT_AUDIO_MUTED, false, "Demute", "", false},
        {"another's muted mic", false, false, PARTICIPANT_AUDIO_MUTED, true, "", "", false},
        {"host asks another to unmute", true, false, PARTICIPANT_AUDIO_MUTED, true, "Demute", "u", false},
    };
    for (const auto& c : cases) {
        const std::string uid = c.self ? "me" : "u";
        // The target always goes first in the list. When it is somebody else, "me" is added after
        // it and carries the host role if the case asks for one.
        Participant target = MakeParticipant(uid, c.localHost && c.self, c.self, c.state);
        std::vector<Participant> members{target};
        if (!c.self) {
            members.push_back(MakeParticipant("me", c.localHost, true));
        }
        list->Update(members);
        list->EnableUnmuteSelf(c.selfUnmuteAllowed);
        // Calls, completions and recorded events are cleared for each case, because the checks
        // below count them and use index 0.
        m_controller.calls.clear();
        m_controller.completions.clear();
        Veltrano::Test::Recorder().Clear();
        // The target's list index is 0, but its row depends on the host. In "host mutes another"
        // the list is u, me with the host at index 1, so u is shown in row 1; without a host it
        // stays in row 0.
        const long row = ParticipantsVirtualListMode::IndexToRow(0, list->GetModel()->m_hostIndex);
        ClickCell(row, 2);
        if (*c.op) {
            ASSERT_EQ(m_controller.calls.size(), 1u) << c.what;
            EXPECT_EQ(m_controller.calls[0].op, c.op) << c.what;
            // Muting names the uid even for the own microphone, while unmuting oneself uses the
            // form without an argument. An empty argUid stands for that empty argument list.
            EXPECT_EQ(m_controller.calls[0].args,
                      *c.argUid ? std::vector<std::string>{c.argUid} : std::vector<std::string>{})
                << c.what;
            // Failure sends nothing; success reports the participant's new state.
            std::thread([&] { m_controller.completions[0](3); }).join();
            std::thread([&] { m_controller.completions[0](0); }).join();
            const auto mutes = Veltrano::Test::WaitForQueued<AudioMuteEvent>(fwEVT_AUDIO_MUTE);
            ASSERT_EQ(mutes.size(), 1u) << c.what;
            EXPECT_EQ(mutes[0]->m_uid, uid) << c.what;
            // The event reports the state after the click, so a microphone that was open is now
            // muted.
            EXPECT_EQ(mutes[0]->m_muted, c.state == PARTICIPANT_AUDIO_ON) << c.what;
        } else {
            EXPECT_TRUE(m_controller.calls.empty()) << c.what;
        }
        auto toasts = QueuedEvents<ToastEvent>(fwEVT_SHOW_TOAST);
        // Only the forbidden unmute explains itself with a toast. Clicks that have no effect for
        // lack of the host role stay silent.
        EXPECT_EQ(toasts.size(), c.toast ? 1u : 0u) << c.what;
        if (c.toast && !toasts.empty()) {
            EXPECT_EQ(toasts[0]->m_messages,
                      (std::vector<wxString>{_("主持人已禁止参会人"), _("自行解除静音")}));
            EXPECT_EQ(toasts[0]->m_icon, RES_TOAST_POINT_PNG);
        }
    }
    // A stale row only passes the click on.
    m_controller.calls.clear();
    // The list holds two members at this point, so row 40 has no participant behind it. The click
    // must neither call the controller nor index the member list.
    ClickCell(40, 2);
    EXPECT_TRUE(m_controller.calls.empty());
}

// Member ids are UTF-8 bytes end to end: a locale without UTF-8 does not lose a non-ASCII one
// on its way to the application.
TEST_F(ParticipantsPageTest, NonAsciiMemberIdReachesTheApplicationUnderTheCLocale) {
    ToolboxParticipantsBody* list = MakeList();
    const std::string uid = "\xE5\xBC\xA0\xE4\xB8\x89-\xC3\xBC";  // "张三-ü"
    list->Update({MakeParticipant("me", true, true), MakeParticipant(uid)});
    // The name is copied into a string because setlocale may overwrite its buffer on the next
    // call. It is needed twice for restoring the locale.
    const std::string previous = setlocale(LC_CTYPE, nullptr);
    setlocale(LC_CTYPE, "C");
    // The local host is in row 0, so row 1 is the member with the non-ASCII id. The click runs
    // under the C locale, where a conversion through the locale's encoding would damage the bytes.
    ClickCell(1, 2);
    setlocale(LC_CTYPE, previous.c_str());
    ASSERT_EQ(m_controller.calls.size(), 1u);
    EXPECT_EQ(m_controller.calls[0].args, std::vector<std::string>{uid});
    setlocale(LC_CTYPE, "C");
    // The way back is tested under the C locale too, since here the uid is turned into the string
    // carried by the event.
    std::thread([&] { m_controller.completions[0](0); }).join();
    setlocale(LC_CTYPE, previous.c_str());
    const auto mutes = Veltrano::Test::WaitForQueued<AudioMuteEvent>(fwEVT_AUDIO_MUTE);
    ASSERT_EQ(mutes.size(), 1u);
    // Compared as UTF-8 bytes, so the check itself does not depend on the locale either.
    EXPECT_EQ(mutes[0]->m_uid.utf8_string(), uid);
}

TEST_F(ParticipantsPageTest, HostHandsTheRoleOverFromTheMoreCell) {
    ToolboxParticipantsBody* list = MakeList();
    list->Update({MakeParticipant("me", true, true), MakeParticipant("a"), MakeParticipant("b")});
    // Gives the list time for its layout, as the popup's position is compared with the cell
    // rectangle below.
    GuiTest::Pump(100);
    ToolboxParticipantsBody::TransferButton* popup = list->GetTransferButton();
    EXPECT_EQ(popup->GetSize(), Style::TOOLBOX_TRANSFER_BTN_SIZE);
    ClickCell(0, 3);
    EXPECT_FALSE(popup->IsShown()) << "no action on the own row";
    ClickCell(1, 3);
    ASSERT_TRUE(popup->IsShown());
    // The popup is shared by the rows and remembers its target as its window name, so a click on
    // another row's cell would have to rename it.
    EXPECT_EQ(popup->GetName(), "a");
    const wxRect cell = list->GetItemRect(list->GetModel()->GetItem(1), list->GetColumn(3));
    const wxPoint cellOnScreen = list->GetMainWindow()->ClientToScreen(cell.GetPosition());
    // The right edges of popup and cell line up and their tops are level: x is the cell's left
    // plus its width minus the popup's width, in screen coordinates.
    EXPECT_EQ(popup->GetPosition(),
              wxPoint(cellOnScreen.x + cell.width - popup->GetSize().x, cellOnScreen.y));

    wxCommandEvent click(wxEVT_BUTTON, popup->GetId());
    click.SetString(popup->GetName());
    popup->GetEventHandler()->ProcessEvent(click);
    // The popup closes with its own click, and the request goes out as a single queued event
    // naming the chosen member.
    EXPECT_FALSE(popup->IsShown());
    auto transfers = QueuedEvents<TransferHostEvent>(fwEVT_TRANSFER_HOST);
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0]->m_uid, "a");

    // Not the host: the cell is empty and does nothing.
    list->UpdateHost("a");
    ClickCell(1, 3);
    EXPECT_FALSE(popup->IsShown());
}

TEST_F(ParticipantsPageTest, LevelsAndAvatarsRepaintOneCellOfTheRightRow) {
    ToolboxParticipantsBody* list = MakeList();
    // Not a web address: nothing is downloaded (a download would outlive the test).
    Participant first = MakeParticipant("a");
    first.avatarUrl = "cached-avatar-of-a";
    list->Update({first, MakeParticipant("b"), MakeParticipant("host", true), MakeParticipant("c")});
    GuiTest::Pump(100);
    using Cell = std::pair<long, int>;
    list->OnParticipantVolume("a", 5000);
    // Cells are given as row and column. The host at index 2 takes row 0, so "a" at index 0 moves
    // down to row 1; column 2 is the audio cell.
    EXPECT_EQ(list->GetLastRefreshedCell(), Cell(1, 2));
    list->OnParticipantVolume("host", 9000);
    EXPECT_EQ(list->GetLastRefreshedCell(), Cell(0, 2));
    list->OnAvatarDownloaded("cached-avatar-of-a");
    // The avatar is matched by its URL string and repaints column 0 of the same row.
    EXPECT_EQ(list->GetLastRefreshedCell(), Cell(1, 0));
    list->OnParticipantVolume("nobody", 1);
    EXPECT_EQ(list->GetLastRefreshedCell(), Cell(1, 0)) << "nothing repainted";
    // The level is stored in the member as well as painted, and the report for an unknown uid has
    // not changed it.
    EXPECT_EQ(list->GetParticipantList()[0].speakVolume, 5000);

    // A meeting's worth of level reports: each repaints its cell and nothing piles up.
    const auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;  // small blocks and mapped large ones
    };
    const size_t before = inUse();
    for (int i = 0; i < 20000; ++i) {
        // Odd rounds go to "a" and even ones to the host, so rows on both sides of the mapping are
        // repainted.
        list->OnParticipantVolume(i % 2 ? "a" : "host", i);
    }
    const size_t after = inUse();
    // The allowance is 65536 bytes for 20000 reports, a little over 3 bytes each. Losing even 8
    // bytes per report would add 160000 and fail, while small one-time allocations still fit.
    EXPECT_LT(after, before + 64 * 1024) << "heap grew by " << (after - before) << " bytes";
}

TEST_F(ParticipantsPageTest, ScrollsTravelUpToTheToolbox) {
    ToolboxParticipantsBody* list = MakeList();
    int scrolls = 0;
    // The handler sits on the parent, so it counts only scrolls that the list lets through upward.
    list->GetParent()->Bind(wxEVT_SCROLLWIN_THUMBRELEASE, [&](wxScrollWinEvent&) { ++scrolls; });
    list->GetEventHandler()->QueueEvent(new wxScrollWinEvent(wxEVT_SCROLLWIN_THUMBRELEASE, 0, 0));
    EXPECT_TRUE(GuiTest::Pump([&] { return scrolls == 1; }));

    // A wheel turn on the native widget: reported upward, and the widget still handles it.
    GdkEvent* wheel = gdk_event_new(GDK_SCROLL);
    // Freeing the event also releases its window, so the event needs a reference of its own.
    // Without g_object_ref the widget's window would lose one that belongs to the widget.
    wheel->scroll.window =
        GDK_WINDOW(g_object_ref(gtk_widget_get_window(static_cast<GtkWidget*>(list->GetHandle()))));
    wheel->scroll.direction = GDK_SCROLL_DOWN;
    // An event made by hand has no input device, so the seat's pointer is attached to it as for a
    // real wheel turn.
    gdk_event_set_device(wheel,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gboolean handled = FALSE;
    g_signal_emit_by_name(list->GetHandle(), "scroll-event", wheel, &handled);
    gdk_event_free(wheel);
    // The count goes from 1 to 2. Pumping is needed because the report need not have reached the
    // parent when the signal returns.
    EXPECT_TRUE(GuiTest::Pump([&] { return scrolls == 2; }));
}

// The open list as the screen shows it: a state change repaints the microphone at once, without
// the page being shown again.
TEST_F(ParticipantsPageTest, OnScreenMicrophoneFollowsTheStateWhileTheListIsOpen) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    ToolboxParticipantsBody* list = MakeList();
    list->Update({MakeParticipant("me", true, true), MakeParticipant("a"), MakeParticipant("b")});
    PumpFor(300);
    // Red pixels (the closed microphone) in the audio cell of a participant's row.
    const auto redInAudioCell = [&](unsigned int index) {
        // The caller passes a list index, which is turned into a row here because the host may
        // stand elsewhere than first.
        const long row = ParticipantsVirtualListMode::IndexToRow(index, list->GetModel()->m_hostIndex);
        wxRect cell = list->GetItemRect(list->GetModel()->GetItem(static_cast<unsigned int>(row)), list->GetColumn(2));
        cell.SetPosition(list->GetMainWindow()->ClientToScreen(cell.GetPosition()));
        Veltrano::Test::XPixels pixels;
        if (cell.IsEmpty() || !Veltrano::Test::ReadDrawable(Veltrano::Test::RootWindowId(), cell, pixels)) {
            // A cell that cannot be read gives -1, which keeps it apart from a readable cell with
            // no red in it.
            return -1;
        }
        int red = 0;
        for (uint32_t p : pixels.argb) {
            // Each comparison adds 1 or 0. A pixel counts as red when its red part is above 180
            // and both green and blue are below 120, so white, grey and green are left out.
            red += ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 120 && (p & 0xFF) < 120;
        }
        return red;
    };
    // The baseline: with the microphone open there is no red at all, so red found later comes from
    // the state change.
    ASSERT_EQ(redInAudioCell(1), 0);
    const struct {
        const char* what;
        const char* uid;
        unsigned int index;
        ParticipantState state;
        bool red;
    } steps[] = {
        {"a muted", "a", 1, PARTICIPANT_AUDIO_MUTED, true},
        {"b muted", "b", 2, PARTICIPANT_AUDIO_MUTED, true},
        {"a asked to unmute and did", "a", 1, PARTICIPANT_AUDIO_ON, false},
        {"own microphone closed", "me", 0, PARTICIPANT_AUDIO_MUTED, true},
    };
    for (const auto& step : steps) {
        list->UpdateParticipant(step.uid, step.state);
        // More than 20 red pixels count as a closed microphone, so a few stray ones do not decide
        // it. The repaint is awaited for up to three seconds, and nothing here shows the page
        // again.
        EXPECT_TRUE(Pump([&] { return (redInAudioCell(step.index) > 20) == step.red; }, 3000)) << step.what;
    }
    // Closing the own microphone in the last step must not have touched the row of "a".
    EXPECT_EQ(redInAudioCell(1), 0) << "a stays open";
}
