// The meeting screen's requests against the stand-in engine, in a meeting held by the
// real flow, with recording windows and a recording video stream controller.
#include <gtest/gtest.h>

#include "support/InMeetingFixture.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

const std::string kTimeout = "TimeoutToast";
const std::string kNetwork = "NetworkErrorToast";
const std::string kSwitchFailed = "Panel HandleSwitchViewFailed";

class MeetingCommandsTest : public InMeetingTest {};

// Every road of a share request: the engine calls in order, the view state it ends
// in and what the windows were told.
TEST_F(MeetingCommandsTest, ShareRequestsFollowTheEnginesAnswers) {
    const Lines exclude = {"clearExcludedWindows", "excludeWindow 0x51", "excludeWindow 0x52", "excludeWindow 0x53"};
    auto with = [&](Lines tail) {
        Lines all = exclude;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* name;
        int mediaState;
        std::function<void()> script;
        Lines ops;
        int viewState;
        Lines shown;    // these lines, in this order
        Lines absent;   // and none of these
    };
    const Case cases[] = {
        {"from the video view", 0, [] {},
         with({"startDesktopShareAsync", "switchView 1"}), 1,
         {"Frame OnSharing 1", "VSC OnViewChanged 0"}, {kTimeout, kNetwork, kSwitchFailed}},
        {"from the whiteboard", 3, [] {},
         with({"startDesktopShareAsync", "switchView 1"}), 1, {"Frame OnSharing 1"}, {kSwitchFailed}},
        {"while a peer's share shows", 2, [] {},
         {"switchView 0", "clearExcludedWindows", "excludeWindow 0x51", "excludeWindow 0x52", "excludeWindow 0x53",
          "startDesktopShareAsync", "switchView 1"},
         1, {"Frame OnSharing 1"}, {}},
        {"back to video fails", 2, [] { VexME::Sim::script("switchView", Fails(99997)); },
         {"switchView 0"}, 0, {kNetwork}, {"Frame OnSharing 1", kTimeout}},
        // One toast, chosen by the code: the network text stays on screen.
        {"start fails with a network code", 0, [] { VexME::Sim::script("startDesktopShareAsync", Fails(-1001)); },
         with({"startDesktopShareAsync"}), 0, {kNetwork, kSwitchFailed}, {kTimeout, "Frame OnSharing 1"}},
        {"start times out", 0, [] { VexME::Sim::script("startDesktopShareAsync", Fails(7)); },
         with({"startDesktopShareAsync"}), 0, {kTimeout, kSwitchFailed}, {kNetwork}},
        {"view switch fails after the start", 0, [] { VexME::Sim::script("switchView", Fails(5)); },
         with({"startDesktopShareAsync", "switchView 1", "stopDesktopShareAsync"}), 0, {kTimeout, kSwitchFailed},
         {"Frame OnSharing 1"}},
    };
    Enter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        meeting.m_status.viewState = c.mediaState == 3 ? 2 : 0;
        host.mediaState = c.mediaState;
        c.script();
        VexME::Sim::clearCalls();
        log.lines.clear();

        commands->OnSwitchView(1);
        Idle();

        EXPECT_EQ(Ops(), c.ops);
        EXPECT_EQ(meeting.m_status.viewState, c.viewState == 0 && c.mediaState == 3 ? 2 : c.viewState);
        size_t at = 0;
        for (const auto& line : c.shown) {
            const size_t i = log.Index(line);
            ASSERT_NE(i, std::string::npos) << line;
            EXPECT_GE(i, at) << line;
            at = i;
        }
        for (const auto& line : c.absent) EXPECT_FALSE(log.Has(line)) << line;
        if (c.viewState == 1) {
            EXPECT_EQ(meeting.m_status.ownerUid, meeting.m_selfUid);
            // The client's own windows stay out of the captured picture.
            EXPECT_EQ(VexME::Sim::excludedWindows(), (std::vector<uint64_t>{0x51, 0x52, 0x53}));
        }
        engine->getConferenceManager()->getDesktopManager()->stopDesktopShareAsync(nullptr);
        Idle();
    }
}

// A share start/stop round trip: the excluded set is built anew on each start and the
// video view shows before the engine answers.
TEST_F(MeetingCommandsTest, VideoAndWhiteboardSwitches) {
    Enter();
    commands->OnSwitchView(1);
    Idle();
    ASSERT_EQ(meeting.m_status.viewState, 1);

    host.ownWindows = {VexME::NativeWindow(0x61u)};
    VexME::Sim::clearCalls();
    log.lines.clear();
    commands->OnSwitchView(0);
    EXPECT_EQ(meeting.m_status.viewState, 0);  // at once
    Idle();
    EXPECT_EQ(Ops(), (Lines{"stopDesktopShareAsync", "switchView 0"}));
    EXPECT_LT(log.Index("Frame OnVideo"), log.Index("VSC OnViewChanged 0"));
    commands->OnSwitchView(1);
    Idle();
    EXPECT_EQ(VexME::Sim::excludedWindows(), (std::vector<uint64_t>{0x61}));

    // From the video view the whiteboard needs no stop, and the state follows the engine.
    commands->OnSwitchView(0);
    Idle();
    VexME::Sim::clearCalls();
    log.lines.clear();
    commands->OnSwitchView(2);
    EXPECT_EQ(meeting.m_status.viewState, 0);
    Idle();
    EXPECT_EQ(Ops(), (Lines{"switchView 2"}));
    EXPECT_EQ(meeting.m_status.viewState, 2);
    EXPECT_LT(log.Index("Frame OnWhiteboard"), log.Index("VSC OnViewChanged 0"));

    // A failed switch keeps the state and gives the toolbox the screen's state again.
    commands->OnSwitchView(0);
    Idle();
    VexME::Sim::script("switchView", Fails(-1001));
    log.lines.clear();
    commands->OnSwitchView(2);
    Idle();
    EXPECT_EQ(meeting.m_status.viewState, 0);
    EXPECT_EQ(log.lines, (Lines{kNetwork, kSwitchFailed}));

    // An unknown view changes nothing.
    VexME::Sim::clearCalls();
    log.lines.clear();
    commands->OnSwitchView(3);
    Idle();
    EXPECT_TRUE(Ops().empty());
    EXPECT_TRUE(log.lines.empty());
}

// Steps queued by a share request that arrive after the meeting ended do nothing: no
// capture starts without a meeting, no controller is called after it went.
TEST_F(MeetingCommandsTest, StepsAfterTheMeetingEndedDoNothing) {
    Enter();
    commands->OnSwitchView(1);  // the share start is queued
    flow->OnLeave();
    engine->getConferenceManager()->leaveConference();
    Idle();
    EXPECT_TRUE(VexME::Sim::calls("DesktopManager.startDesktopShareAsync").empty());
    EXPECT_TRUE(VexME::Sim::excludedWindows().empty());

    // A share whose answer arrives after the leave.
    Enter();
    VexME::Sim::Outcome slow;
    slow.delayMs = 300;
    VexME::Sim::script("startDesktopShareAsync", slow);
    commands->OnSwitchView(1);
    ASSERT_TRUE(Settle([] { return !VexME::Sim::calls("DesktopManager.startDesktopShareAsync").empty(); }));
    flow->OnLeave();
    Idle();
    EXPECT_FALSE(log.Has("Frame OnSharing 1"));
    EXPECT_FALSE(log.Has("VSC OnViewChanged 0"));
}

TEST_F(MeetingCommandsTest, HostCommandsSendOneOptionAndShowTheResult) {
    Enter();
    struct Case {
        const char* name;
        std::function<void()> command;
        std::string op;
        std::function<void()> script;
        Lines shown;
    };
    const Case cases[] = {
        {"lock", [&] { commands->OnLockMeeting(true); }, "updateOptions {locked:true}", [] {}, {"Panel OnLocked 1"}},
        {"unlock", [&] { commands->OnLockMeeting(false); }, "updateOptions {locked:false}", [] {},
         {"Panel OnLocked 0"}},
        {"forbid self-unmute", [&] { commands->OnDisableUnmuteSelf(true); }, "updateOptions {unmuteSelfEnabled:false}",
         [] {}, {"Panel UnmuteSelf 0"}},
        {"allow self-unmute", [&] { commands->OnDisableUnmuteSelf(false); }, "updateOptions {unmuteSelfEnabled:true}",
         [] {}, {"Panel UnmuteSelf 1"}},
        {"lock fails", [&] { commands->OnLockMeeting(true); }, "updateOptions {locked:true}",
         [] { VexME::Sim::script("updateOptions", Fails(99997)); }, {kNetwork}},
        {"option fails", [&] { commands->OnDisableUnmuteSelf(true); }, "updateOptions {unmuteSelfEnabled:false}",
         [] { VexME::Sim::script("updateOptions", Fails(3)); }, {kTimeout}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        VexME::Sim::clearCalls();
        log.lines.clear();
        c.command();
        Idle();
        EXPECT_EQ(Ops(), Lines{c.op});
        // The engine's own options callback may follow; the command's lines come as given.
        for (const auto& line : c.shown) EXPECT_TRUE(log.Has(line)) << line;
        if (c.shown.front() == kNetwork || c.shown.front() == kTimeout) {
            EXPECT_TRUE(log.Starting("Panel OnLocked").empty());
            EXPECT_TRUE(log.Starting("Panel UnmuteSelf").empty());
        }
    }

    // Transfer: the own role becomes 3 on success, stays on failure.
    VexME::Sim::script("transferHost", Fails(-1001));
    log.lines.clear();
    commands->OnTransferHost("sim-1");
    Idle();
    EXPECT_EQ(meeting.m_role, VexME::Role::Host);
    EXPECT_TRUE(log.Has(kNetwork));
    commands->OnTransferHost("sim-1");
    Idle();
    EXPECT_EQ(meeting.m_role, VexME::Role::Participant);
    EXPECT_EQ(VexME::Sim::calls("ConferenceManager.transferHost").back().args, (std::vector<std::string>{"sim-1"}));
}

TEST_F(MeetingCommandsTest, AudioMuteEventsUpdateRowsTilesAndToasts) {
    Enter();
    // A member whose uid and name are not ASCII: the event's wide uid must match the
    // model's UTF-8 one.
    VexME::Member li;
    li.uid = "用户-7";
    li.displayName = "李 %s";  // a name is never a format
    li.audioOn = 1;
    meeting.m_members.push_back(li);
    const std::string self = meeting.m_selfUid;
    struct Case {
        const char* name;
        int kind;
        std::string uid;
        bool muted;
        Lines lines;
        int liAudio;  // Li's flag afterwards
    };
    const Case cases[] = {
        {"host unmutes Li: an invitation only", 0, li.uid, false,
         {"Toast [已邀请 李 %s 开启麦克风] res/toast/mic.png"}, 1},
        {"host mutes Li", 0, li.uid, true, {"Panel State 用户-7 4", "VSC SetAudioMuted 用户-7 1"}, 0},
        {"own microphone on", 0, self, false, {"Panel State " + self + " 3 self", "VSC SetAudioMuted " + self + " 0"}, 0},
        {"unmute of an unknown uid", 0, "nobody", false, {"Toast [已邀请  开启麦克风] res/toast/mic.png"}, 0},
        {"mute of an unknown uid", 0, "nobody", true, {"Panel State nobody 4", "VSC SetAudioMuted nobody 1"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        commands->OnAudioMute(c.kind, wxString::FromUTF8(c.uid), c.muted);
        EXPECT_EQ(log.lines, c.lines);
        EXPECT_EQ(FindMember(li.uid)->audioOn, c.liAudio);
    }
    EXPECT_EQ(host.lastEllipsizeWidth, Style::MESSAGE_TIPS_SIZE.GetWidth() / 3);

    // Mute all: every member but the local one, then the tiles once.
    log.lines.clear();
    commands->OnAudioMute(1, wxString(), true);
    Lines expected;
    for (const auto& m : meeting.m_members) {
        if (m.uid != self) {
            expected.push_back("Panel State " + m.uid + " 4");
        }
    }
    expected.push_back("VSC SetAllAudioMuted");
    EXPECT_EQ(log.lines, expected);
    for (const auto& m : meeting.m_members) {
        if (m.uid != self) {
            EXPECT_EQ(m.audioOn, 0) << m.uid;
        }
    }
}

TEST_F(MeetingCommandsTest, LocalMediaAndLayoutRequests) {
    Enter();
    const std::string self = meeting.m_selfUid;
    struct Case {
        const char* name;
        std::function<void()> request;
        Lines lines;
    };
    const Case cases[] = {
        {"camera off", [&] { commands->OnCameraMuted(true); }, {"VSC SetVideoMuted " + self + " 1"}},
        {"previous page", [&] { commands->OnVideoPageRoll(16); }, {"VSC PageLeft"}},
        {"next page", [&] { commands->OnVideoPageRoll(32); }, {"VSC PageRight"}},
        {"other direction", [&] { commands->OnVideoPageRoll(8); }, {}},
        {"avatar", [&] { commands->OnAvatarDownloaded("https://a/1.png"); },
         {"VSC OnAvatarDownloaded https://a/1.png", "Panel OnAvatarDownloaded https://a/1.png"}},
        {"gallery next", [&] { commands->OnGalleryPageBtnDown(1); }, {"Panel PageRight"}},
        {"gallery previous", [&] { commands->OnGalleryPageBtnDown(0); }, {"Panel PageLeft"}},
        {"gallery active", [&] { commands->OnGalleryPageBtnActive(); }, {"Panel PaginationActive"}},
        {"tile click", [&] { commands->OnVideoRenderViewClick(); }, {"Panel ClickFromApp"}},
        {"toast", [&] {
             ToastEvent e;
             e.m_messages = {wxString::FromUTF8("一行")};
             e.m_icon = "res/toast/point.png";
             commands->OnToast(e);
         },
         {"Toast [一行] res/toast/point.png"}},
        {"second-display toast on one display: dropped", [&] {
             ToastEvent e;
             e.m_messages = {"x"};
             e.m_secondDisplay = true;
             commands->OnToast(e);
         },
         {}},
        {"activate", [&] { commands->OnActivate(true); }, {"Frame Deiconize"}},
        {"deactivate", [&] { commands->OnActivate(false); }, {}},
        {"install", [&] { commands->OnUpdateInstall(); }, {"InstallBox"}},
        {"installed", [&] { commands->OnUpdatePostInstall(true); }, {"EndInstallBox"}},
        {"install failed: the updater is reset first", [&] { commands->OnUpdatePostInstall(false); },
         {"Updates Reset", "InstallFailedBox"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        c.request();
        EXPECT_EQ(log.lines, c.lines);
    }
    EXPECT_EQ(FindMember(self)->videoOn, 0);

    // Focus: a double-click enlarges, the next one ends the enlargement.
    FocusVideoEvent focus(fwEVT_FOCUS_VIDEO, 0, wxAny(std::string("sim-2")));
    log.lines.clear();
    commands->OnFocusVideo(focus);
    host.focusing = true;
    commands->OnFocusVideo(focus);
    EXPECT_EQ(log.lines, (Lines{"Panel HideVideoBox", "VSC FocusVideo sim-2", "Panel RestoreVideoBox",
                                "VSC UnFocusVideo sim-2 0"}));

    // The screen ended a focus by itself: the streams end it too, unless the screen shows a
    // focus again by the time they hear of it.
    FocusVideoEvent ended(fwEVT_FOCUS_ENDED, 0, wxAny(std::string("sim-2")));
    host.focusing = false;
    log.lines.clear();
    commands->OnFocusEnded(ended);
    EXPECT_EQ(log.lines, (Lines{"VSC UnFocusVideo sim-2 0"}));
    log.lines.clear();
    host.focusing = true;
    commands->OnFocusEnded(ended);
    EXPECT_EQ(log.lines, Lines{});

    // Engine video settings.
    VexME::Sim::clearCalls();
    commands->OnToggleVPP(true);
    commands->OnShowMirrorInLocalVideo(true);
    commands->OnShowSelfWithActive(false);
    EXPECT_EQ(Ops(), (Lines{"enableVideoPostProcessing false true 0", "enableLocalVideoMirroringPreview true",
                            "enableActiveVideoWithSelf false"}));

    // Statistics: the overlay and its refresh timer toggle together.
    commands->OnToggleStatistics();
    EXPECT_TRUE(statisticsTimer.IsRunning());
    EXPECT_EQ(statisticsTimer.GetInterval(), 1000);
    commands->OnToggleStatistics();
    EXPECT_FALSE(statisticsTimer.IsRunning());
    EXPECT_EQ(log.Count("VSC ToggleStatistics"), 2u);

    // The layout: the mode at once, the boxes a moment later.
    log.lines.clear();
    commands->OnViewModeChange(Meeting::kGalleryView);
    EXPECT_EQ(meeting.m_viewMode, Meeting::kGalleryView);
    EXPECT_TRUE(log.lines.empty());
    ASSERT_TRUE(Settle([&] { return log.Has("VSC OnViewChanged 0"); }));
    EXPECT_EQ(log.lines, (Lines{"Panel OnViewModeChanged", "VSC OnViewChanged 0"}));
}

TEST_F(MeetingCommandsTest, DisplayChangesAndSecondDisplayToasts) {
    Enter();
    // A second display is plugged in: the windows are excluded again and the
    // controller gets the second box; a later check with no change still tells it.
    host.twoDisplaysNext = true;
    VexME::Sim::clearCalls();
    commands->OnDisplayMayChanged();
    EXPECT_EQ(Ops(), (Lines{"clearExcludedWindows", "excludeWindow 0x51", "excludeWindow 0x52", "excludeWindow 0x53"}));
    EXPECT_TRUE(log.Has("VSC EnableMultiDisplay box 1"));
    VexME::Sim::clearCalls();
    log.lines.clear();
    commands->OnDisplayMayChanged();
    EXPECT_TRUE(Ops().empty());
    EXPECT_EQ(log.lines, (Lines{"Panel CheckDisplay", "VSC EnableMultiDisplay box 1"}));

    ToastEvent toast;
    toast.m_messages = {"two"};
    toast.m_secondDisplay = true;
    log.lines.clear();
    commands->OnToast(toast);
    EXPECT_EQ(log.lines, Lines{"Panel SecondFrameToast two"});

    // While the meeting windows are hidden nothing is checked.
    host.hiddenAll = true;
    log.lines.clear();
    commands->OnDisplayMayChanged();
    EXPECT_TRUE(log.lines.empty());

    // Outside a meeting the requests that need it do nothing.
    host.hiddenAll = false;
    flow->OnLeave();
    log.lines.clear();
    VexME::Sim::clearCalls();
    commands->OnDisplayMayChanged();
    commands->OnCameraMuted(true);
    commands->OnVideoPageRoll(32);
    commands->OnToggleStatistics();
    commands->OnAvatarDownloaded("u");
    commands->OnShowSelfWithActive(true);
    commands->OnToggleVPP(true);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(Ops().empty());
}

}  // namespace
