/*
 * Pins how a Member is turned into a Participant row, what a Meeting drops or keeps when it goes
 * idle, how a name is looked up by uid and how a meeting number is spaced for display. The row
 * test sends the same Member through both conversions, because their results differ for some
 * members.
 */
#include <gtest/gtest.h>

#include "model/Meeting.h"

using namespace Veltrano::Fenwyr;
using VexME::Member;
using VexME::Role;

namespace {

// Name and avatar are derived from the uid, so rows built from different members cannot be
// confused. The bool arguments are stored as 1 or 0.
Member MakeMember(const std::string& uid, int32_t clientType, bool local, Role::Type role, bool audioOn) {
    Member m;
    m.uid = uid;
    m.displayName = "name-" + uid;
    m.clientType = clientType;
    m.local = local ? 1 : 0;
    m.role = role;
    m.audioOn = audioOn ? 1 : 0;
    m.avatarUrl = "https://avatar/" + uid;
    return m;
}

TEST(Participant, RowsOfTheFullListAndOfASingleJoin) {
    struct Case {
        const char* what;
        Member member;
        // The conversions disagree in two rows: the local member gets kind 1 from the full list
        // but 0 from a join, and a Manager counts as host in the full list only.
        int32_t listKind, joinKind;
        bool listHost, joinHost;
    } cases[] = {
        {"device peer", MakeMember("a", 5, false, Role::Participant, true), 1, 1, false, false},
        {"local member on a desktop client", MakeMember("b", 1, true, Role::Participant, true), 1, 0, false,
         false},
        {"co-host", MakeMember("c", 1, false, Role::Manager, true), 0, 0, true, false},
        {"host", MakeMember("d", 2, false, Role::Host, false), 0, 0, true, true},
        {"member", MakeMember("e", 3, false, Role::Participant, false), 0, 0, false, false},
        {"audience", MakeMember("f", 0, false, Role::Audience, true), 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Participant list = Participant::FromMemberList(c.member);
        const Participant join = Participant::FromJoiningMember(c.member);
        EXPECT_EQ(list.terminalKind, c.listKind);
        EXPECT_EQ(join.terminalKind, c.joinKind);
        EXPECT_EQ(list.isHost, c.listHost);
        EXPECT_EQ(join.isHost, c.joinHost);
        for (const Participant* p : {&list, &join}) {
            EXPECT_EQ(p->userId, c.member.uid);
            EXPECT_EQ(p->displayName, c.member.displayName);
            EXPECT_EQ(p->avatarUrl, c.member.avatarUrl);
            // The expected state follows the member's flag: 1 gives 3 (on), 0 gives 4 (muted).
            EXPECT_EQ(p->audioState, c.member.audioOn ? PARTICIPANT_AUDIO_ON : PARTICIPANT_AUDIO_MUTED);
            EXPECT_EQ(p->isSelf, c.member.local != 0);
            EXPECT_EQ(p->speakVolume, 0);
        }
    }
    // Fixes the numeric values too, since the comparisons above would still pass if the constants
    // were renumbered.
    EXPECT_EQ(PARTICIPANT_AUDIO_ON, 3);
    EXPECT_EQ(PARTICIPANT_AUDIO_MUTED, 4);
}

TEST(Meeting, StartsIdleAndGoesBackToIdleKeepingWhoAndWhichNumber) {
    Meeting meeting;
    // Captures the meeting by reference, so the same checks serve the fresh object and the one
    // that has been reset.
    auto expectIdle = [&meeting] {
        EXPECT_TRUE(meeting.m_members.empty());
        EXPECT_EQ(meeting.m_status.viewState, -1);
        EXPECT_EQ(meeting.m_status.flag1, 0);
        EXPECT_EQ(meeting.m_status.flag2, 0);
        EXPECT_EQ(meeting.m_status.elapsedSeconds, 0);
        EXPECT_EQ(meeting.m_status.ownerUid, "");
        EXPECT_EQ(meeting.m_role, 3);
        EXPECT_FALSE(meeting.m_locked);
        EXPECT_FALSE(meeting.m_muted);
        EXPECT_TRUE(meeting.m_unmuteSelfEnabled);
        EXPECT_EQ(meeting.m_viewMode, 1);
    };
    expectIdle();

    // Moves every field that expectIdle checks away from its idle value; otherwise a field skipped
    // by ResetIdle would go unnoticed.
    meeting.m_members.push_back(MakeMember("a", 5, true, Role::Host, true));
    meeting.m_status.viewState = 1;
    meeting.m_status.flag1 = meeting.m_status.flag2 = 1;
    meeting.m_status.elapsedSeconds = 99;
    meeting.m_status.ownerUid = "a";
    meeting.m_selfUid = "a";
    meeting.m_selfName = "Room 1";
    meeting.m_number = "12345678";
    meeting.m_role = Role::Host;
    meeting.m_locked = meeting.m_muted = true;
    meeting.m_unmuteSelfEnabled = false;
    meeting.m_viewMode = 0;

    meeting.ResetIdle();
    expectIdle();
    // Identity and number survive the reset, so they can still be read once the meeting is idle.
    EXPECT_EQ(meeting.m_selfUid, "a");
    EXPECT_EQ(meeting.m_selfName, "Room 1");
    EXPECT_EQ(meeting.m_number, "12345678");
}

TEST(Meeting, GetNameGivesTheFirstMatchOrNothing) {
    Meeting meeting;
    EXPECT_EQ(meeting.GetName("x"), "");
    Member first = MakeMember("x", 1, false, Role::Participant, true);
    first.displayName = "第一";
    // Shares the uid "x" with first, so only list order decides which name is returned.
    Member second = first;
    second.displayName = "second";
    meeting.m_members = {MakeMember("y", 1, false, Role::Participant, true), first, second};
    EXPECT_EQ(meeting.GetName("x"), "第一");
    EXPECT_EQ(meeting.GetName("z"), "");
    // An empty uid gets no special match; no member in the list has one.
    EXPECT_EQ(meeting.GetName(""), "");
}

TEST(LastMeetingNumber, SpaceAfterTheFourthCharacter) {
    // Fewer than four characters stay unchanged. Exactly four still gain a trailing space, and
    // nine get one space only, not one per group of four.
    const std::pair<const char*, const char*> cases[] = {
        {"12345678", "1234 5678"}, {"123", "123"}, {"", ""}, {"1234", "1234 "}, {"123456789", "1234 56789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLastMeetingNumber(c.first), c.second) << c.first;
    }
}

}  // namespace
