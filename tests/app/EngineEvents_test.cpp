// The engine's observers in a meeting held by the real flow on the stand-in engine:
// callbacks injected on the engine's threads, checked in the model, the recording
// windows and the recording video stream controller.
#include <thread>

#include <gtest/gtest.h>

#include "support/InMeetingFixture.h"
#include "util/Config.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

// The display name is the uid with an N in front, so the expected toasts follow from the uid: "h"
// gives "Nh加入会议". By default the member is remote with microphone and camera on. The booleans
// become 1 or 0, as the engine's struct keeps them in number fields that the tests compare with 0
// and 1.
VexME::Member MakeMember(const std::string& uid, VexME::Role::Type role, bool local = false, bool audio = true,
                         bool video = true) {
    VexME::Member m;
    m.uid = uid;
    m.displayName = "N" + uid;
    m.role = role;
    m.local = local ? 1 : 0;
    m.audioOn = audio ? 1 : 0;
    m.videoOn = video ? 1 : 0;
    return m;
}

// Each test enters a meeting, injects callbacks through the three helpers and compares the
// recorded lines with the expected ones, order included where the whole log is compared. The
// helpers return after Idle, so a test can read the model directly afterwards, and its callbacks
// may capture locals by reference.
class EngineEventsTest : public InMeetingTest {
protected:
    // Runs f on an engine thread with the observers, then everything it queued.
    void Audio(std::function<void(VexME::VexAudioManagerObserver&)> f) {
        VexME::Sim::injectAudio(std::move(f));
        Idle();
    }
    void Conference(std::function<void(VexME::VexConferenceManagerObserver&)> f) {
        VexME::Sim::injectConference(std::move(f));
        Idle();
    }
    void Video(std::function<void(VexME::VexVideoManagerObserver&)> f) {
        VexME::Sim::injectVideo(std::move(f));
        Idle();
    }
    // The own uid as it was right after Enter, which is when a test copies it from the model. It
    // does not follow later changes: a full member list can give the model another own uid.
    std::string self;
};

class RejoinTest : public EngineEventsTest {
protected:
    // Short enough that a rejoin which never completes gives up well within the 10000 ms
    // RejoinPromptOutcomes waits for the prompt to be finished with.
    int RejoinTimeoutMs() const override { return 1500; }
};

TEST_F(EngineEventsTest, MicrophoneMutesAndUnmutes) {
    Enter();
    self = meeting.m_selfUid;
    const std::string youMuted = "Toast [主持人已将你静音] res/toast/mute.png";
    const std::string youUnmuted = "Toast [主持人已开启你的麦克风] res/toast/mute.png";
    struct Case {
        const char* name;
        bool ownUid;
        bool mute;
        bool fromSelf;
        bool allMuted;  // the meeting option "muted"
        Lines lines;    // {self} stands for the own uid
        bool remutes;   // the engine is asked to mute the own microphone again
    };
    const Case cases[] = {
        {"own unmute by the host", true, false, false, false, {youUnmuted, "Panel State {self} 3 self", "VSC SetAudioMuted {self} 0"}, false},
        {"own unmute by oneself, nobody held muted", true, false, true, false, {youUnmuted, "Panel State {self} 3 self", "VSC SetAudioMuted {self} 0"}, false},
        {"own unmute by oneself while all are held muted", true, false, true, true, {"Panel State {self} 4 self", "VSC SetAudioMuted {self} 1"}, true},
        {"own unmute by the host while all are held muted", true, false, false, true, {youUnmuted, "Panel State {self} 3 self", "VSC SetAudioMuted {self} 0"}, false},
        {"own mute", true, true, true, false, {youMuted, "Panel State {self} 4 self", "VSC SetAudioMuted {self} 1"}, false},
        {"another member's mute", false, true, false, false, {"Panel State sim-2 4", "VSC SetAudioMuted sim-2 1"}, false},
        {"another member's unmute", false, false, false, true, {"Panel State sim-2 3", "VSC SetAudioMuted sim-2 0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in the model directly, because the option's own callback would add a toast and mute
        // the microphone before the case begins.
        meeting.m_muted = c.allMuted;
        const std::string uid = c.ownUid ? self : "sim-2";
        // With fromSelf the member acts on itself, otherwise sim-1 is the one who acts. For the
        // rows about sim-2 this makes the action come from a third member.
        const std::string from = c.fromSelf ? uid : "sim-1";
        // Entering the meeting and the earlier rows have left lines and engine calls behind; both
        // records are emptied so that the exact comparisons below see this row alone.
        log.lines.clear();
        VexME::Sim::clearCalls();
        Audio([&](VexME::VexAudioManagerObserver& o) {
            if (c.mute) {
                o.onAudioMute(uid, VexME::MuteByHost, from, "");
            } else {
                o.onAudioUnmute(uid, VexME::MuteByHost, from, "");
            }
        });
        Lines expected;
        // The line is taken by value because the table is const. Six characters are replaced, the
        // length of the placeholder; the bare word self at the end of a panel line is part of the
        // expected text and stays.
        for (std::string line : c.lines) {
            const size_t at = line.find("{self}");
            if (at != std::string::npos) line.replace(at, 6, self);
            expected.push_back(line);
        }
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(VexME::Sim::calls("AudioManager.muteLocalAsync").size(), c.remutes ? 1u : 0u);
        // The entry follows the reported event, not the correction. In the row that mutes again it
        // is 1, although the panel and the tile already show the microphone as off and the engine
        // has been asked to mute it.
        EXPECT_EQ(FindMember(uid)->audioOn, c.mute ? 0 : 1);
    }
}

// A mute of everybody reaches the user as one toast and one panel line for each ordinary member.
// The host gets no panel line, yet its entry goes to 0 here because it is the uid the callback
// names.
TEST_F(EngineEventsTest, MuteAllMutesOrdinaryMembersOnly) {
    Enter();  // host; the simulated members are ordinary members
    self = meeting.m_selfUid;
    // Starts at 1 so that the 0 checked below can come only from the callback.
    FindMember(self)->audioOn = 1;
    Audio([&](VexME::VexAudioManagerObserver& o) { o.onAudioMute(self, VexME::MuteAll, "sim-1", ""); });
    EXPECT_EQ(log.Count("Toast [主持人已将所有人静音] res/toast/mute.png"), 1u);
    EXPECT_EQ(log.Starting("Panel State"), (Lines{"Panel State sim-1 4", "Panel State sim-2 4", "Panel State sim-3 4"}));
    EXPECT_EQ(FindMember(self)->audioOn, 0);  // the call's own uid
    for (const auto& m : meeting.m_members) EXPECT_EQ(m.audioOn, 0) << m.uid;
}

// The sender is looked up in the member list. A request from an ordinary member (sim-2) or from a
// uid not in the list (stranger) is dropped without a line or an engine call; the same request
// from the host opens the microphone without asking.
TEST_F(EngineEventsTest, OnlyAHostsUnmuteRequestTurnsTheMicrophoneOn) {
    Enter(false);  // sim-1 is the host
    self = meeting.m_selfUid;
    FindMember(self)->audioOn = 0;
    Audio([](VexME::VexAudioManagerObserver& o) { o.onRequestUnmute(1, "sim-2", ""); });
    Audio([](VexME::VexAudioManagerObserver& o) { o.onRequestUnmute(2, "stranger", ""); });
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(VexME::Sim::calls("AudioManager.unmuteLocalAsync").empty());

    Audio([](VexME::VexAudioManagerObserver& o) { o.onRequestUnmute(3, "sim-1", ""); });
    EXPECT_EQ(log.lines, (Lines{"Toast [主持人已开启你的麦克风] res/toast/mic.png", "Panel State " + self + " 3 self",
                                "VSC SetAudioMuted " + self + " 0"}));
    // The record was not emptied after the two dropped requests, so a count of one also shows that
    // neither of them reached the engine later.
    EXPECT_EQ(VexME::Sim::calls("AudioManager.unmuteLocalAsync").size(), 1u);
    EXPECT_EQ(FindMember(self)->audioOn, 1);

    // A refusal names the member; an unknown one leaves the text alone.
    log.lines.clear();
    Audio([](VexME::VexAudioManagerObserver& o) { o.onRejectUnmute(4, "nobody"); });
    // The name is empty for a uid that is not in the list, which leaves the toast beginning with
    // the blank that would follow the name. The panel line is still sent, with the uid as it came.
    EXPECT_EQ(log.lines, (Lines{"Panel State nobody 4", "Toast [ 已拒绝开启麦克风] res/toast/point.png"}));
}

TEST_F(EngineEventsTest, LevelsGoToTheMeetingOrTheSettings) {
    Enter();
    self = meeting.m_selfUid;
    // The own microphone's and a speaker's level each go to both the tiles and the panel, the list
    // of active speakers to the tiles alone and in the engine's order, and the device test's level
    // to the panel. The end of an audio file leaves no line.
    Audio([](VexME::VexAudioManagerObserver& o) {
        o.onMicrophoneVolume(40);
        o.onSpeakerVolume("sim-1", 7);
        o.onActiveAudiosChanged({"sim-2", "sim-1"});
        VexME::AudioDataContext data;
        data.level = 33;
        o.onMicrophoneDeviceData(data);
        o.onAudioFilePlayEnd();
    });
    EXPECT_EQ(log.lines, (Lines{"VSC SetVolume " + self + " 40", "Panel Volume " + self + " 40 self",
                                "VSC SetVolume sim-1 7", "Panel Volume sim-1 7", "VSC OnActiveAudio sim-2 sim-1",
                                "Panel Audition 33"}));

    // Outside a meeting only the microphone test reaches the settings popup.
    flow->OnLeave();
    log.lines.clear();
    Audio([](VexME::VexAudioManagerObserver& o) {
        o.onMicrophoneVolume(40);
        o.onSpeakerVolume("sim-1", 7);
        o.onActiveAudiosChanged({"sim-2"});
        VexME::AudioDataContext data;
        data.level = 12;
        o.onMicrophoneDeviceData(data);
    });
    EXPECT_EQ(log.lines, Lines{"Settings Audition 12"});
}

// A full list replaces the model: the local member moves to the front, the others keep their
// order, and the own uid, name, role, microphone and camera are taken from its entry.
TEST_F(EngineEventsTest, FullMemberLists) {
    Enter();
    // Kept to show at the end of the first part that the list really brought another own uid,
    // without which the check of the new one would prove nothing.
    const std::string before = meeting.m_selfUid;
    // The local member comes third; two members carry host rights.
    const std::vector<VexME::Member> list = {MakeMember("a", VexME::Role::Manager), MakeMember("b", VexME::Role::Host),
                                             MakeMember("me", VexME::Role::Participant, true, false, false),
                                             MakeMember("c", VexME::Role::Participant)};
    Conference([&](VexME::VexConferenceManagerObserver& o) { o.onMembers(list); });
    ASSERT_EQ(meeting.m_members.size(), 4u);
    EXPECT_EQ(meeting.m_members[0].uid, "me");
    EXPECT_EQ(meeting.m_selfUid, "me");
    EXPECT_EQ(meeting.m_selfName, "Nme");
    // In the recorded rows # marks the own member and * the host. The list a, b, me, c becomes me,
    // a, b, c; a is a manager and gets no mark.
    EXPECT_TRUE(log.Has("Panel Rows me# a b* c"));  // one mark: the member with the host role
    EXPECT_TRUE(log.Has("Panel SelfVideo 0"));
    EXPECT_TRUE(log.Has("Panel MemberRole b 2"));
    EXPECT_TRUE(log.Has("VSC SetHost b"));
    // The host mark has to follow the change of the member list, since b comes into the meeting
    // with this very list.
    EXPECT_LT(log.Index("VSC OnParticipantsChanged"), log.Index("VSC SetHost b"));
    // The test entered as host, but the list calls the local member a participant, and the list
    // wins. The 3 is that role, as 2 is the host's in the line for b.
    EXPECT_TRUE(log.Has("Panel OnRoleChanged 3"));
    EXPECT_TRUE(log.Has("VSC SetAudioMuted me 1"));
    EXPECT_NE(before, "me");

    // A list without the local member keeps the own uid; the camera shows as on.
    log.lines.clear();
    Conference([&](VexME::VexConferenceManagerObserver& o) { o.onMembers({MakeMember("x", VexME::Role::Host)}); });
    EXPECT_EQ(meeting.m_selfUid, "me");
    EXPECT_TRUE(log.Has("Panel SelfVideo 1"));

    // The engine threads now compare statuses with the new own uid.
    log.lines.clear();
    // A share by the own uid is dropped before it becomes a step for the GUI thread. Were the
    // status still compared with the uid from before the list, this one would pass for another
    // member's share and leave lines.
    VexME::ConferenceStatus own;
    own.viewState = 1;
    own.ownerUid = "me";
    Conference([&](VexME::VexConferenceManagerObserver& o) { o.onConferenceUpdated(own); });
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(EngineEventsTest, JoinsLeavesAndRemovals) {
    Enter();
    self = meeting.m_selfUid;
    // A new host demotes everybody; a member announced again replaces its entry.
    Conference([](VexME::VexConferenceManagerObserver& o) { o.onUserJoin(MakeMember("h", VexME::Role::Host)); });
    // Five participants are the own member, the three simulated ones and h. The host mark comes
    // last, after the tiles have been told of the changed list.
    EXPECT_EQ(log.lines, (Lines{"Panel Join h*", "Panel OnParticipants 5", "BottomToast Nh加入会议", "VSC OnParticipantsChanged",
                                "Panel MemberRole h 2", "VSC SetHost h"}));
    EXPECT_EQ(FindMember(self)->role, VexME::Role::Participant);
    log.lines.clear();
    // The microphone is off in this second announcement and was on in the first, so the 0 in the
    // entry shows that it was replaced and not kept.
    VexME::Member again = MakeMember("h", VexME::Role::Host, false, false);
    Conference([&](VexME::VexConferenceManagerObserver& o) { o.onUserJoin(again); });
    EXPECT_EQ(meeting.m_members.size(), 5u);
    EXPECT_EQ(FindMember("h")->audioOn, 0);
    EXPECT_TRUE(log.Starting("Panel Join").empty());
    EXPECT_TRUE(log.Has("VSC OnParticipantsChanged"));

    // Unknown uids leave nothing.
    log.lines.clear();
    Conference([&](VexME::VexConferenceManagerObserver& o) {
        o.onUserLeave("nobody");
        o.onKickOut("nobody");
    });
    EXPECT_TRUE(log.lines.empty());

    // The sharer leaves, and another sharer is removed: both end the share view.
    for (const bool kicked : {false, true}) {
        SCOPED_TRACE(kicked ? "removed" : "left");
        const std::string uid = kicked ? "sim-2" : "sim-1";
        meeting.m_status.viewState = 1;
        meeting.m_status.ownerUid = uid;
        // Read before the callback, because the entry is gone afterwards and the name could no
        // longer be looked up for the expected toast.
        const std::string name = meeting.GetName(uid);
        log.lines.clear();
        Conference([&](VexME::VexConferenceManagerObserver& o) {
            if (kicked) {
                o.onKickOut(uid);
            } else {
                o.onUserLeave(uid);
            }
        });
        const std::string text = "BottomToast " + name + (kicked ? " 已被踢出" : " 已离开");
        // The member count is read after the callback and is therefore the number that remains.
        // The lines for the ended share come last, once the member has left both the panel and the
        // tiles.
        EXPECT_EQ(log.lines, (Lines{"Panel Leave " + uid, "Panel OnParticipants " + std::to_string(meeting.m_members.size()),
                                    text, "VSC OnParticipantsChanged", "VSC OnParticipantsLeave " + uid,
                                    "Panel OnVideo", "VSC OnViewChanged 0"}));
        EXPECT_EQ(meeting.m_status.viewState, 0);
        EXPECT_EQ(FindMember(uid), nullptr);
    }
}

// Joins that follow each other directly share one count, one toast (for the last of them) and one
// update of the tiles. With four members before, the counts run 7 after a, b and c, 6 after the
// leave of b, and 7 again after d.
TEST_F(EngineEventsTest, JoinsArrivingTogetherAreTakenInOneStepInTheirOrderWithTheEventsBetween) {
    Enter();
    const size_t before = meeting.m_members.size();
    // All announced before the GUI thread runs: a, b, c in one step; b's leave after them; d
    // and a's second announcement (microphone off) in the next step.
    Conference([](VexME::VexConferenceManagerObserver& o) {
        for (const char* uid : {"a", "b", "c"}) o.onUserJoin(MakeMember(uid, VexME::Role::Participant));
        o.onUserLeave("b");
        o.onUserJoin(MakeMember("d", VexME::Role::Participant));
        o.onUserJoin(MakeMember("a", VexME::Role::Participant, false, false));
    });
    // The whole list is shown anew only in the step with a member announced again; plain joins add
    // single rows. One such line therefore shows that the first step did not rebuild the list.
    const std::vector<std::string> rows = log.Starting("Panel Rows");
    ASSERT_EQ(rows.size(), 1u);
    // The last six characters are exactly " a c d". The members in front of them come from Enter
    // and are not spelled out here.
    EXPECT_EQ(rows[0].substr(rows[0].size() - 6), " a c d") << rows[0];
    EXPECT_EQ(log.lines,
              (Lines{"Panel Join a", "Panel Join b", "Panel Join c",
                     "Panel OnParticipants " + std::to_string(before + 3), "BottomToast Nc加入会议",
                     "VSC OnParticipantsChanged",
                     // b's leave
                     "Panel Leave b", "Panel OnParticipants " + std::to_string(before + 2),
                     "BottomToast Nb 已离开", "VSC OnParticipantsChanged", "VSC OnParticipantsLeave b",
                     // d's join, then a known member announced again: the whole list anew
                     "Panel Join d", rows[0], "Panel OnParticipants " + std::to_string(before + 3),
                     "BottomToast Nd加入会议", "VSC OnParticipantsChanged"}));
    ASSERT_EQ(meeting.m_members.size(), before + 3);
    // A member announced again keeps its place: a stays ahead of c and d although its second
    // announcement came last, while its microphone state is the new one.
    EXPECT_EQ(meeting.m_members[before].uid, "a");
    EXPECT_EQ(meeting.m_members[before].audioOn, 0);
    EXPECT_EQ(meeting.m_members[before + 1].uid, "c");
    EXPECT_EQ(meeting.m_members[before + 2].uid, "d");
}

// The own member removed by the host, or reported gone by the engine (which then sends this
// client nothing of the meeting any more), ends the meeting as a dismissal does.
TEST_F(EngineEventsTest, OwnRemovalOrLeaveLeavesTheMeetingLikeADismissal) {
    enum class End { Dismissal, Removal, OwnLeave };
    for (const End end : {End::Removal, End::Dismissal, End::OwnLeave}) {
        const bool dismissal = end == End::Dismissal;
        SCOPED_TRACE(dismissal ? "dismissal" : end == End::Removal ? "own removal" : "own leave");
        Enter();
        self = meeting.m_selfUid;
        // Emptied so that the comparison below demands exactly one report, with the value 0, for
        // this end of the meeting.
        agent->reports.clear();
        Conference([&](VexME::VexConferenceManagerObserver& o) {
            if (dismissal) {
                o.onDismiss();
            } else if (end == End::Removal) {
                o.onKickOut(self);
            } else {
                o.onUserLeave(self);
            }
        });
        EXPECT_FALSE(flow->InMeeting());
        EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
        EXPECT_EQ(agent->reports, std::vector<long>{0});
        const std::string toast = dismissal            ? "Toast [视频会议已结束] res/toast/end.png"
                                  : end == End::Removal ? "Toast [Sim Device 已被踢出] res/toast/point.png"
                                                        : "Toast [Sim Device 已离开] res/toast/point.png";
        ASSERT_TRUE(log.Has(toast));
        ASSERT_TRUE(log.Has("LeaveMeetingScreen"));
        // After a dismissal the screen is left first and the toast follows. For the other two ends
        // both lines are required, but their order is left open.
        if (dismissal) {
            EXPECT_LT(log.Index("LeaveMeetingScreen"), log.Index(toast));
        }
        // A late second report changes nothing.
        log.lines.clear();
        Conference([](VexME::VexConferenceManagerObserver& o) { o.onDismiss(); });
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(agent->reports.size(), 1u);
        engine->getConferenceManager()->leaveConference();
        Idle();
    }
}

TEST_F(EngineEventsTest, RoleChangesAndTheirToasts) {
    Enter(false);
    self = meeting.m_selfUid;
    const std::string took = "Toast [主持人已离开] [你已被指定为临时主持人] res/toast/acting_host.png";
    const std::string tookOnly = "Toast [你已被指定为临时主持人] res/toast/acting_host.png";
    const std::string back = "Toast [主持人返回会议] [已收回你的临时主持人身份] res/toast/acting_host_r.png";
    struct Case {
        const char* name;
        VexME::Role::Type before;
        bool own;
        VexME::Role::Type role;
        int marker;
        std::string toast;  // "" none
    };
    // For the own member the marker separates two meanings of the same change: with 1, becoming
    // host means standing in for one who left, and losing the role means that host is back. With 0
    // the first gives the short toast and the second none. A change to the role already held gives
    // no toast even with marker 1.
    const Case cases[] = {
        {"made temporary host when the host left", VexME::Role::Participant, true, VexME::Role::Host, 1, took},
        {"made host", VexME::Role::Participant, true, VexME::Role::Host, 0, tookOnly},
        {"the host returns", VexME::Role::Host, true, VexME::Role::Participant, 1, back},
        {"host role given away", VexME::Role::Host, true, VexME::Role::Participant, 0, ""},
        {"already a member", VexME::Role::Participant, true, VexME::Role::Participant, 1, ""},
        {"another member becomes host", VexME::Role::Participant, false, VexME::Role::Host, 0, "BottomToast Nsim-2 已成为主持人"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The role before the change is set here, not in the member list, so each row starts from
        // its own state whatever the previous row left.
        meeting.m_role = c.before;
        log.lines.clear();
        VexME::RoleArguments change;
        change.role = c.role;
        change.marker = c.marker;
        change.uid = c.own ? self : "sim-2";
        FindMember("sim-2")->displayName = "Nsim-2";
        Conference([&](VexME::VexConferenceManagerObserver& o) { o.onRoleChanged({change}); });
        // Lines are picked by how they begin, so "Toast" does not also catch the "BottomToast"
        // lines. A change of the own role is told at the top, another member's at the bottom.
        const Lines toasts = log.Starting(c.own ? "Toast" : "BottomToast");
        EXPECT_EQ(toasts, c.toast.empty() ? Lines{} : Lines{c.toast});
        EXPECT_EQ(FindMember(change.uid)->role, c.role);
        // The list and the tiles mark the one host the member list names.
        const std::string host = meeting.HostUid();
        if (c.role == VexME::Role::Host) {
            EXPECT_EQ(host, change.uid);
        }
        EXPECT_TRUE(log.Has("Panel MemberRole " + host + " 2"));
        EXPECT_TRUE(log.Has("VSC SetHost " + host));
        if (c.own) {
            EXPECT_EQ(meeting.m_role, c.role);
            EXPECT_TRUE(log.Has("Panel OnRoleChanged " + std::to_string(c.role)));
        }
        // Checked in both directions: the line must be there for a participant and must be absent
        // for a host. The last row has it too, since the own role is a participant's while another
        // member becomes host.
        EXPECT_EQ(log.Has("Panel UnmuteSelf 1"), meeting.m_role == VexME::Role::Participant);
    }
}

TEST_F(EngineEventsTest, ViewStatesFromTheEngine) {
    Enter();
    self = meeting.m_selfUid;
    // Reports a view state with its owner and waits for the result. Here 0 is the plain video
    // view, 1 a shared desktop and 2 the whiteboard.
    auto status = [&](int view, const std::string& owner) {
        VexME::ConferenceStatus s;
        s.viewState = view;
        s.ownerUid = owner;
        Conference([&](VexME::VexConferenceManagerObserver& o) { o.onConferenceUpdated(s); });
    };
    FindMember("sim-1")->displayName = "Li";
    status(2, "sim-1");
    EXPECT_EQ(log.lines, (Lines{"Toast [Li  已开启互动白板] res/toast/enter_wb.png", "Frame OnWhiteboard", "VSC OnViewChanged 0"}));
    log.lines.clear();
    status(2, "sim-1");  // the same again: no toast
    EXPECT_TRUE(log.Starting("Toast").empty());
    log.lines.clear();
    status(1, "sim-1");
    // Going from the whiteboard straight to a share first announces that the whiteboard was
    // closed, then shows the share. The change from the share to plain video below brings no
    // toast.
    EXPECT_EQ(log.lines, (Lines{"Toast [Li  已关闭互动白板] res/toast/exit_wb.png", "Frame OnRecvSharing Li", "VSC OnViewChanged 0"}));
    // The flag is down until the sharing bar has been given the sharer's name, which happens with
    // a full member list. The list then raises it, so it records that the name was delivered.
    EXPECT_FALSE(sharingFlag);
    // The next full list gives the sharing bar the sharer's name once.
    Conference([&](VexME::VexConferenceManagerObserver& o) { o.onMembers(meeting.m_members); });
    EXPECT_EQ(log.Count("Panel SharingOwner Li"), 1u);
    EXPECT_TRUE(sharingFlag);
    log.lines.clear();
    status(0, "sim-1");
    EXPECT_EQ(log.lines, (Lines{"Frame OnVideo", "VSC OnViewChanged 0"}));
    log.lines.clear();
    // An unknown view state is stored in the model but changes nothing on the screen.
    status(7, "sim-1");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(meeting.m_status.viewState, 7);

    // The own share is the client's doing: dropped on the engine thread.
    log.lines.clear();
    VexME::Sim::clearCalls();
    status(1, self);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(VexME::Sim::calls("DesktopManager.startDesktopShareAsync").empty());
}

TEST_F(EngineEventsTest, AnOwnShareReportedBeforeTheOwnUidStartsTheShare) {
    Enter();
    // An observer that has not seen the member list yet lets the status through; when
    // its step runs the own uid is known, and the own share starts.
    const std::string own = meeting.m_selfUid;
    // Emptied until the second observer is both built and attached, so that it starts without
    // knowing the own uid; the uid is put back before the status arrives.
    meeting.m_selfUid.clear();
    EngineEvents::Parts parts;
    parts.engine = engine.get();
    EngineEvents early(host, meeting, sharingFlag, parts);
    early.Attach(flow.get(), commands.get());
    meeting.m_selfUid = own;
    VexME::ConferenceStatus s;
    s.viewState = 1;
    s.ownerUid = own;
    // Called directly on the test's thread instead of through the engine, so the regular observer
    // does not see it and the share can only come from this one.
    early.onConferenceUpdated(s);
    ASSERT_TRUE(Settle([] { return !VexME::Sim::calls("DesktopManager.startDesktopShareAsync").empty(); }));
    // Lets the remaining steps run while the local observer still exists; it is destroyed at the
    // end of the test.
    Idle();
    EXPECT_TRUE(log.Has("Frame OnSharing 1"));
    EXPECT_EQ(meeting.m_status.viewState, 1);
}

TEST_F(EngineEventsTest, OptionsShowToastsToOrdinaryMembersOnly) {
    Enter(false);
    self = meeting.m_selfUid;
    // A std::map keeps its keys sorted, so locked comes before unmuteSelfEnabled however they are
    // written here, which is also the order of the toasts expected below.
    const std::map<std::string, bool> options = {{"unmuteSelfEnabled", false}, {"locked", true}};
    for (const auto role : {VexME::Role::Participant, VexME::Role::Host, VexME::Role::Manager}) {
        SCOPED_TRACE(role);
        meeting.m_role = role;
        log.lines.clear();
        Conference([&](VexME::VexConferenceManagerObserver& o) { o.onOptionsChanged(1, "sim-1", options); });
        EXPECT_TRUE(meeting.m_locked);
        EXPECT_FALSE(meeting.m_unmuteSelfEnabled);
        if (role == VexME::Role::Participant) {
            EXPECT_EQ(log.lines, (Lines{"Toast [主持人已锁定会议] res/toast/locked.png", "Panel OnLocked 1",
                                        "Toast [主持人已禁止参会人] [自行解除静音] res/toast/point.png",
                                        "Panel UnmuteSelf 0"}));
        } else {
            EXPECT_EQ(log.lines, Lines{"Panel UnmuteSelf 0"});
        }
    }

    // "muted": a participant's microphone goes off through the engine; the host's stays.
    for (const bool participant : {true, false}) {
        meeting.m_role = participant ? VexME::Role::Participant : VexME::Role::Host;
        FindMember(self)->audioOn = 1;
        log.lines.clear();
        VexME::Sim::clearCalls();
        Conference([&](VexME::VexConferenceManagerObserver& o) { o.onOptionsChanged(2, "sim-1", {{"muted", true}}); });
        EXPECT_TRUE(meeting.m_muted);
        EXPECT_EQ(VexME::Sim::calls("AudioManager.muteLocalAsync").size(), participant ? 1u : 0u);
        if (participant) {
            EXPECT_EQ(log.lines, (Lines{"Toast [主持人已将所有人静音] res/toast/mute.png", "Panel State " + self + " 4 self",
                                        "VSC SetAudioMuted " + self + " 1"}));
            EXPECT_EQ(FindMember(self)->audioOn, 0);
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
    meeting.m_role = VexME::Role::Participant;
    log.lines.clear();
    VexME::Sim::clearCalls();
    // Lifting the hold only announces it. No state line follows, so the microphone stays as it was
    // and the participant opens it when wanted.
    Conference([&](VexME::VexConferenceManagerObserver& o) { o.onOptionsChanged(3, "sim-1", {{"muted", false}}); });
    EXPECT_EQ(log.lines, Lines{"Toast [主持人已解除所有人静音] res/toast/mic.png"});
    EXPECT_TRUE(VexME::Sim::calls("AudioManager.muteLocalAsync").empty());
}

TEST_F(EngineEventsTest, ConnectionStatesAndDesktopNetwork) {
    Enter();
    self = meeting.m_selfUid;
    // Six callbacks leave two lines. A reconnecting audio link, the loss of the video or desktop
    // link and a network error show nothing, and none of them opens the rejoin prompt.
    Conference([](VexME::VexConferenceManagerObserver& o) {
        o.onConnected(VexME::NetworkVideo);
        o.onReconnecting(VexME::NetworkVideo);
        o.onReconnecting(VexME::NetworkAudio);
        o.onDisconnect(VexME::NetworkVideo, "");
        o.onDisconnect(VexME::NetworkDesktop, "");
        o.onError(VexME::VexErrorNetwork);
    });
    EXPECT_EQ(log.lines, (Lines{"Frame OnConnected", "Frame OnReconnecting"}));
    EXPECT_FALSE(events->PromptPending());

    struct Case {
        int mediaState;
        bool ownShare;
        VexME::DesktopNetworkEvent event;
        std::string toast;
    };
    // Each side hears of the trouble it is concerned by: with the own share (1) only the weak
    // local network counts, while watching another's (2) only the sharer's. Without a share (0)
    // the event is dropped.
    const Case cases[] = {
        {1, true, VexME::DesktopLocalNetworkWeak, "BottomToast 你的网络不稳定，共享可能暂停或延迟"},
        {1, true, VexME::DesktopSharerNetworkWeak, ""},
        {2, false, VexME::DesktopSharerNetworkWeak, "BottomToast 共享方的网络不稳定"},
        {2, false, VexME::DesktopLocalNetworkWeak, ""},
        {0, false, VexME::DesktopSharerNetworkWeak, ""},
    };
    for (const auto& c : cases) {
        host.mediaState = c.mediaState;
        meeting.m_status.ownerUid = c.ownShare ? self : "sim-1";
        log.lines.clear();
        VexME::Sim::injectDesktop([&](VexME::VexDesktopManagerObserver& o) { o.onDesktopNetworkEvent(c.event); });
        Idle();
        EXPECT_EQ(log.lines, c.toast.empty() ? Lines{} : Lines{c.toast}) << c.mediaState << " " << c.event;
    }
}

TEST_F(EngineEventsTest, VideoCallbacksReachTheController) {
    Enter();
    // The flags are turned round on the way: enabled false arrives as muted 1. A first frame
    // counts as video being on. The quality flag follows the reason and not the grade: good with a
    // bad network gives 1, bad without a reason gives 0. The last three callbacks leave no line.
    Video([](VexME::VexVideoManagerObserver& o) {
        o.onVideoMute("a");
        o.onVideoUnmute("a");
        o.onVideoFirstFrameRender("b");
        o.onActiveVideoUserChanged(9, "c");
        o.onActiveVideoFirstFrameRender(9);
        o.onActiveVideoEnabled(9, "d", false);
        o.onActiveVideoEnabled(9, "d", true);
        o.onActiveVideoQualityChanged(9, VexME::QualityGood, VexME::BadNetwork);
        o.onActiveVideoQualityChanged(9, VexME::QualityPoor, VexME::BadNone);
        o.onVideoQualityChanged("e", VexME::QualityGood, VexME::BadCpu);
        o.onVideoQualityChanged("e", VexME::QualityBad, VexME::BadNone);
        o.onActiveQualityState(VexME::QualityStateDegraded, 9);
        o.onNetWorkChanged(VexME::BadNetwork, VexME::QualityBad);
        o.onVideoFrameSizeChanged("a", 1, 2);
    });
    EXPECT_EQ(log.lines, (Lines{"VSC SetVideoMuted a 1", "VSC SetVideoMuted a 0", "VSC SetVideoMuted b 0",
                                "VSC OnActiveVideo c 0", "VSC SetActiveVideoMuted 0", "VSC OnActiveVideo d 1",
                                "VSC OnActiveVideo d 0", "VSC OnActiveVideoQuality 1", "VSC OnActiveVideoQuality 0",
                                "VSC OnVideoQuality e 1", "VSC OnVideoQuality e 0"}));
    // Without a controller nothing is called.
    flow->OnLeave();
    log.lines.clear();
    Video([](VexME::VexVideoManagerObserver& o) { o.onVideoMute("a"); });
    EXPECT_TRUE(log.lines.empty());
}

// Callbacks from several engine threads while the meeting is left: no crash, no call
// on a released controller (the sanitizer runs catch the rest).
TEST_F(EngineEventsTest, CallbacksFromManyThreadsWhileLeaving) {
    // Four threads let the callbacks below overlap each other, as well as the steps of the GUI
    // thread.
    VexME::Sim::setDispatchThreads(4);
    Enter();
    self = meeting.m_selfUid;
    for (int i = 0; i < 200; ++i) {
        // The index is captured by value because the loop goes on without waiting. The seven uids
        // take turns: t3 joins in round 3, leaves in round 7 and joins again in round 10, so
        // joins, leaves and repeated announcements keep mixing.
        VexME::Sim::injectConference([i](VexME::VexConferenceManagerObserver& o) {
            o.onUserJoin(MakeMember("t" + std::to_string(i % 7), VexME::Role::Participant));
            o.onUserLeave("t" + std::to_string((i + 3) % 7));
            o.onDisconnect(VexME::NetworkSignal, "");
        });
        VexME::Sim::injectVideo([i](VexME::VexVideoManagerObserver& o) { o.onVideoMute("t" + std::to_string(i % 7)); });
        VexME::Sim::injectAudio([](VexME::VexAudioManagerObserver& o) { o.onMicrophoneVolume(5); });
        // Leaving halfway means that the remaining rounds report to a meeting already left or
        // being left, with steps queued before the leave still to run.
        if (i == 100) {
            flow->DoLeave();
        }
        PumpOnce();
    }
    // A prompt that opens from here on is answered with 5101, the "not now" of
    // RejoinPromptOutcomes, so that it does not bring the client back into the meeting.
    host.rejoinAnswer = 5101;
    Idle();
    EXPECT_FALSE(flow->InMeeting());
    // There may be none or one, depending on how the threads meet the leave; the many reported
    // losses must not each open a prompt.
    EXPECT_LE(log.Count("AskRejoin"), 1u);
    EXPECT_FALSE(events->PromptPending());
}

TEST_F(RejoinTest, RejoinPromptOutcomes) {
    struct Case {
        const char* name;
        int answer;
        std::function<void()> script;
        bool dismissWhileOpen;
        bool inMeetingAfter;
        Lines lines;  // in this order
    };
    // 5100 is the answer to rejoin, 5101 to stay out. A failed rejoin and one that runs into the
    // time limit end alike, so their lines are the same. In the last row the answer is to rejoin,
    // but the meeting has ended by then.
    const Case cases[] = {
        {"rejoin succeeds", 5100, [] {}, false, true,
         {"Frame Thaw", "Frame OnDisconnect", "HideBottomToast", "AskRejoin", "RejoiningBox", "CloseRejoiningBox"}},
        {"rejoin fails", 5100, [] { VexME::Sim::script("joinConference", Fails(7)); }, false, false,
         {"AskRejoin", "RejoiningBox", "CloseRejoiningBox", "Frame OnRejoinFailed", "LeaveMeetingScreen"}},
        {"rejoin never completes", 5100,
         [] {
             VexME::Sim::Outcome never;
             never.neverComplete = true;
             VexME::Sim::script("joinConference", never);
         },
         false, false, {"AskRejoin", "RejoiningBox", "CloseRejoiningBox", "Frame OnRejoinFailed", "LeaveMeetingScreen"}},
        {"not now", 5101, [] {}, false, false, {"AskRejoin", "LeaveMeetingScreen"}},
        {"the meeting ends while the prompt is open", 5100, [] {}, true, false,
         {"AskRejoin", "LeaveMeetingScreen", "Toast [视频会议已结束] res/toast/end.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Enter();
        // Copied while in the meeting, as the rejoin must ask for the same number and the model
        // may be reset by a leave.
        const std::string number = meeting.m_number;
        // The scripted outcome is set after Enter, so that it meets the rejoin and not the way
        // into the meeting.
        c.script();
        host.rejoinAnswer = c.answer;
        host.duringRejoinPrompt = nullptr;
        if (c.dismissWhileOpen) {
            // Runs while the prompt is open and returns once the dismissal has been carried out,
            // so the answer always comes after the end of the meeting.
            host.duringRejoinPrompt = [&] {
                VexME::Sim::injectConference([](VexME::VexConferenceManagerObserver& o) { o.onDismiss(); });
                ASSERT_TRUE(Settle([&] { return !flow->InMeeting(); }));
            };
        }
        agent->reports.clear();
        // Two losses at once: one prompt.
        VexME::Sim::injectConference([](VexME::VexConferenceManagerObserver& o) {
            o.onDisconnect(VexME::NetworkAudio, "");
            o.onDisconnect(VexME::NetworkSignal, "");
        });
        // The engine threads must have reported the losses first. Otherwise no prompt might be
        // pending yet, and the wait below would be over before anything had happened.
        VexME::Sim::waitIdle(5000);
        ASSERT_TRUE(Settle([&] { return !events->PromptPending(); }, 10000));
        Idle();
        EXPECT_EQ(log.Count("AskRejoin"), 1u);
        size_t at = 0;
        // The expected lines must appear in this order, but others may stand between them. Each
        // search finds the first occurrence in the log, and its position must not lie before the
        // previous one.
        for (const auto& line : c.lines) {
            const size_t i = log.Index(line);
            ASSERT_NE(i, std::string::npos) << line;
            EXPECT_GE(i, at) << line;
            at = i;
        }
        EXPECT_EQ(flow->InMeeting(), c.inMeetingAfter);
        const auto joins = VexME::Sim::calls("ConferenceManager.joinConference");
        // A join is expected just where the answer was to rejoin and the meeting was still there,
        // whether it then succeeds, fails or hangs. It goes by the code alone, with number and
        // domain empty.
        if (c.answer == 5100 && !c.dismissWhileOpen) {
            ASSERT_EQ(joins.size(), 1u);
            EXPECT_EQ(joins[0].args.at(0), "code=" + number + ",number=,domain=");
        } else {
            EXPECT_TRUE(joins.empty());
        }
        if (!c.inMeetingAfter) {
            EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
            EXPECT_EQ(agent->reports, std::vector<long>{0});
        }
        log.lines.clear();
        // After a successful rejoin the client is still in the meeting and has to leave before the
        // next row enters; in the other rows the flow has left already and the engine alone needs
        // to be told.
        if (flow->InMeeting()) flow->OnLeave();
        engine->getConferenceManager()->leaveConference();
        Idle();
    }
}

}  // namespace
