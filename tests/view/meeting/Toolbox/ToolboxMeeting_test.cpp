// The participants page in a meeting of the stand-in engine, with avatars served by a local
// HTTP server through the avatar cache, and a host's row actions reaching the engine.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VexMESim.h"
#include "control/MeetingController.h"
#include "model/Events.h"
#include "service/AvatarService.h"
#include "services/HttpTestServer.h"
#include "support/TestEnv.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::MeetingViewTest;
using Veltrano::Test::QueuedEvents;

namespace {

// Converts engine members to list rows in the same order, so the row count can be compared with
// the member count.
std::vector<Participant> RowsOf(const std::vector<VexME::Member>& members) {
    std::vector<Participant> rows;
    for (const VexME::Member& m : members) {
        rows.push_back(Participant::FromMemberList(m));
    }
    return rows;
}

}  // namespace

// Joins three layers for each test: the simulated engine with a running conference, a real
// controller on top of it, and a toolbox already switched to its participants page. m_list is a
// borrowed pointer into the toolbox and is only valid while the toolbox lives.
class ToolboxMeetingTest : public MeetingViewTest {
protected:
    void SetUp() override {
        MeetingViewTest::SetUp();
        // A skipped setup leaves the pointers empty, which is why TearDown tests them before use.
        if (IsSkipped()) {
            return;
        }
        m_engine = VexME::VexMediaEngineI::create();
        // The engine's callback writes this flag through a reference to a local, and it is read
        // only after waitIdle has reported the engine idle. It is atomic so that the callback may
        // come from another thread.
        std::atomic<bool> started{false};
        m_engine->getConferenceManager()->startConference(VexME::ConferenceSettings(),
                                                          [&started](VexME::Result) { started = true; });
        ASSERT_TRUE(VexME::Sim::waitIdle(5000));
        ASSERT_TRUE(started);
        // The own uid is filled in before the controller is built on the meeting.
        m_meeting.m_selfUid = VexME::Sim::selfUid();
        m_controller = std::make_unique<MeetingControllerImpl>(m_engine->getConferenceManager(), m_meeting);
        Veltrano::Test::UseTestAvatarFolder();

        wxPanel* host = ShownHost();
        m_toolbox = new Toolbox();
        m_toolbox->Create(host, "12345678", nullptr, m_controller.get());
        m_list = m_toolbox->GetParticipants();
        m_toolbox->Show();
        // The page change is queued, so the list is not visible yet when this returns. Pumping
        // until it shows gives each test an open page to start from.
        QueueToolboxState(m_toolbox, TOOLBOX_STATE_PARTICIPANTS);
        GuiTest::Pump([&] { return m_list->IsShown(); });
    }
    // Order matters. The toolbox holds a raw pointer to the controller and goes first, then the
    // base fixture cleans up. The engine is drained before the controller is released, and the
    // controller before the engine it was built on, with the engine's global destroy last.
    void TearDown() override {
        if (m_toolbox) {
            m_toolbox->Destroy();
            m_toolbox = nullptr;
        }
        MeetingViewTest::TearDown();
        if (m_engine) {
            VexME::Sim::waitIdle(5000);
            m_controller.reset();
            m_engine.reset();
            VexME::VexMediaEngineI::destroy();
        }
    }
    std::string NameAt(unsigned int row) {
        return Veltrano::Test::NameCell(m_list->GetModel(), row).GetText().ToStdString();
    }
    // The host mark is the icon of the name cell, so a valid icon means the row is marked as host.
    bool HostMarkAt(unsigned int row) {
        return Veltrano::Test::NameCell(m_list->GetModel(), row).GetIcon().IsOk();
    }
    // Reads column 0 through the model, as the list control would, and samples the middle of the
    // bitmap. Asking for the value also has a side effect: it can start the download of an avatar
    // that is not cached.
    wxColour AvatarCentreAt(unsigned int row) {
        wxVariant v;
        m_list->GetModel()->GetValueByRow(v, row, 0);
        wxBitmap avatar;
        avatar << v;
        const int c = VTStyle::avatar_size / 2;
        return Veltrano::Test::PixelOf(avatar.ConvertToImage(), c, c);
    }
    // Searches by displayed row and not by list position, since the host is shown first wherever
    // it stands in the list. Gives -1 for a uid that is not there.
    int RowOf(const std::string& uid) {
        for (unsigned int row = 0; row < m_list->GetModel()->GetCount(); ++row) {
            if (m_list->GetParticipantList()[static_cast<size_t>(m_list->GetRowIndex(row))].userId == uid) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }
    void ClickCell(long row, int column) { Veltrano::Test::ClickListCell(m_list, row, column); }
    // Waits for the engine to go idle first, so that asynchronous calls are in the log. Each entry
    // is the operation name plus its first argument, if it has one, as in
    // "AudioManager.muteOtherAsync u2".
    std::vector<std::string> EngineOps() {
        VexME::Sim::waitIdle(5000);
        std::vector<std::string> ops;
        for (const auto& call : VexME::Sim::calls()) {
            ops.push_back(call.op + (call.args.empty() ? "" : " " + call.args[0]));
        }
        return ops;
    }

    std::shared_ptr<VexME::VexMediaEngineI> m_engine;
    Meeting m_meeting;
    std::unique_ptr<MeetingControllerImpl> m_controller;
    Toolbox* m_toolbox = nullptr;
    ToolboxParticipantsBody* m_list = nullptr;
};

TEST_F(ToolboxMeetingTest, ListFollowsTheMeetingWithAvatarsFromTheService) {
    Veltrano::Test::HttpTestServer avatars;
    const wxColour teal(0x10, 0x90, 0x90);
    // A single-colour image lets one sampled pixel prove that the downloaded picture reached the
    // cell.
    avatars.Route("/faces/ada.png", Veltrano::Test::Reply::Text(200, Veltrano::Test::SolidPng(wxSize(160, 160), teal), "image/png"));
    VexME::Member ada;
    ada.uid = "ada";
    ada.displayName = "Ada";
    // The microphone starts open so that the mute further down is a real change of state.
    ada.audioOn = 1;
    ada.avatarUrl = avatars.Url("/faces/ada.png");
    VexME::Sim::addMember(ada);
    ASSERT_TRUE(VexME::Sim::waitIdle(5000));

    const std::vector<VexME::Member> members = VexME::Sim::members();
    m_toolbox->UpdateParticipants(RowsOf(members));
    ASSERT_EQ(m_list->GetModel()->GetCount(), members.size());
    // Row 0 must map back to the host's index in the list, wherever the engine placed that member.
    EXPECT_EQ(m_list->GetRowIndex(0), static_cast<long>(m_list->GetModel()->m_hostIndex));
    EXPECT_TRUE(HostMarkAt(0)) << "the host stands first with its mark";
    EXPECT_TRUE(m_list->GetModel()->m_localIsHost) << "the stand-in makes the starter host";
    const int adaRow = RowOf("ada");
    ASSERT_GE(adaRow, 0);
    EXPECT_EQ(NameAt(adaRow), "Ada");
    EXPECT_FALSE(HostMarkAt(adaRow));

    // The first look asks the cache, which downloads; the announcement repaints the cell.
    AvatarCentreAt(adaRow);
    ASSERT_TRUE(
        GuiTest::Pump([] { return Veltrano::Test::Recorder().Count(vtEVT_AVATAR_DOWNLOADED) > 0; }, 10000));
    // The toolbox is told of the download by hand with the same URL the member carries, and the
    // next read of the cell must then find the picture.
    m_toolbox->OnAvatarDownloaded(ada.avatarUrl);
    EXPECT_TRUE(Veltrano::Test::Near(AvatarCentreAt(adaRow), teal))
        << Veltrano::Test::Describe(AvatarCentreAt(adaRow));

    // Joins, mutes, role changes and leaves.
    VexME::Member bob;
    bob.uid = "bob";
    bob.displayName = "Bob";
    m_toolbox->OnParticipantJoin(Participant::FromJoiningMember(bob));
    EXPECT_EQ(m_list->GetModel()->GetCount(), members.size() + 1);
    m_toolbox->OnParticipantStateChange("ada", PARTICIPANT_AUDIO_MUTED, false);
    EXPECT_EQ(m_list->GetParticipantList()[static_cast<size_t>(m_list->GetRowIndex(RowOf("ada")))].audioState,
              PARTICIPANT_AUDIO_MUTED);
    // The new host moves to row 0, and the local participant, host until now, loses its host
    // rights in the model.
    m_toolbox->OnHostChanged("ada");
    EXPECT_EQ(RowOf("ada"), 0);
    EXPECT_FALSE(m_list->GetModel()->m_localIsHost);
    m_toolbox->OnParticipantLeave("ada");
    // Bob came and Ada went, so the count is back at the starting number.
    EXPECT_EQ(m_list->GetModel()->GetCount(), members.size());
    EXPECT_EQ(RowOf("ada"), -1);
    for (unsigned int row = 0; row < m_list->GetModel()->GetCount(); ++row) {
        NameAt(row);  // the host left: every row still reads inside the list
    }
    // Ada was the host, and with her gone the index falls back to 0 instead of pointing at a row
    // that may no longer exist.
    EXPECT_EQ(m_list->GetModel()->m_hostIndex, 0u);
}

// Clicks travel from the list cell through the real controller to the simulated engine, and the
// engine's call log is the evidence.
TEST_F(ToolboxMeetingTest, HostRowActionsReachTheEngine) {
    m_toolbox->UpdateParticipants(RowsOf(VexME::Sim::members()));
    ASSERT_TRUE(m_list->GetModel()->m_localIsHost);
    std::string other;
    for (const Participant& p : m_list->GetParticipantList()) {
        // The member must not be the local one and must have an open microphone, otherwise the
        // first click would not be a mute of somebody else.
        if (!p.isSelf && p.audioState == PARTICIPANT_AUDIO_ON) {
            other = p.userId;
            break;
        }
    }
    ASSERT_FALSE(other.empty()) << "a simulated member with an open microphone";
    // Drops the calls logged during setup, so the later comparison can demand exactly two entries.
    VexME::Sim::clearCalls();
    ClickCell(RowOf(other), 2);
    // The event is awaited before the state is changed, so the first operation is finished when
    // the second click comes.
    ASSERT_TRUE(GuiTest::Pump([] { return Veltrano::Test::Recorder().Count(fwEVT_AUDIO_MUTE) == 1; }, 5000));
    // The click alone does not change the row here. The new state is reported to the toolbox by
    // hand, and the second click on the same cell then means unmute.
    m_toolbox->OnParticipantStateChange(other, PARTICIPANT_AUDIO_MUTED, false);
    ClickCell(RowOf(other), 2);
    EXPECT_EQ(EngineOps(), (std::vector<std::string>{"AudioManager.muteOtherAsync " + other,
                                                     "AudioManager.unmuteOtherAsync " + other}));
    // Make host: one click on the popup of the "more" cell asks the application.
    ClickCell(RowOf(other), 3);
    ToolboxParticipantsBody::TransferButton* popup = m_list->GetTransferButton();
    ASSERT_TRUE(popup->IsShown());
    wxCommandEvent click(wxEVT_BUTTON, popup->GetId());
    // The popup carries the uid of its row as its window name, and the click passes it on as the
    // event string. Leaving the string out would lose whom the transfer is for.
    click.SetString(popup->GetName());
    popup->GetEventHandler()->ProcessEvent(click);
    auto transfers = QueuedEvents<TransferHostEvent>(fwEVT_TRANSFER_HOST);
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0]->m_uid, other);
}
