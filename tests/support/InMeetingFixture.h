/*
 * Runs the application's meeting flow, commands and engine observers against a simulated engine
 * and turns their calls into the user interface into text lines that tests compare. Calls go from
 * the code under test to the recording host or its stream recorder, and both append to one shared
 * log, so the order across them is kept. Answers travel the other way, from public fields a test
 * sets before the call. The fixture wires this up in SetUp; a test normally calls Enter, triggers
 * something, waits with Settle or Idle, and then reads the log and Ops.
 */
#pragma once

// A running meeting against the stand-in engine for the in-meeting commands and the
// engine's observers: the real join and leave flow, the commands and the observers,
// with the windows and the video stream controller replaced by recorders that write
// one line per call. Header only; the test program links the application area.

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "app/InMeetingHost.h"
#include "app/MeetingHandlers.h"
#include "control/EngineCallQueue.h"
#include "control/NavigateController.h"
#include "control/UpdateController.h"
#include "control/VideoStreamController.h"
#include "model/Events.h"
#include "service/AnnotationService.h"
#include "service/AnnotationServiceImpl.h"
#include "support/ConfigFixture.h"
#include "support/FakeControllers.h"
#include "support/TestApp.h"

namespace Veltrano {
namespace Test {

using Lines = std::vector<std::string>;

inline std::string Utf8(const wxString& s) {
    return s.utf8_string();
}

// Every call of the application into the windows or the video stream controller, one
// line each, in order.
class CallLog {
public:
    // Lines are matched whole by Has, Count and Index, so changing the wording of a recorder's
    // line breaks the tests that expect it.
    void Add(const std::string& line) { lines.push_back(line); }
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    size_t Count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
    // Position of the first line equal to `line`, or npos.
    size_t Index(const std::string& line) const {
        auto it = std::find(lines.begin(), lines.end(), line);
        // A missing line gives npos, the largest size_t, so a bare "a before b" comparison also
        // holds when b was not logged at all. Check with Has first.
        return it == lines.end() ? std::string::npos : static_cast<size_t>(it - lines.begin());
    }
    // The lines that start with `prefix`, in order.
    Lines Starting(const std::string& prefix) const {
        Lines out;
        for (const auto& l : lines) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. An empty prefix selects all lines.
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }
    Lines lines;
};

// Logs stream controller calls under the prefix "VSC", with a flag written last as 1 or 0: muting
// the audio of "u1" gives "VSC SetAudioMuted u1 1".
class RecordingMeetingStreams : public Fenwyr::MeetingStreams {
public:
    explicit RecordingMeetingStreams(CallLog& log) : m_log(log) {}

    void OnViewChanged(bool force) override { Add("OnViewChanged", force); }
    void OnParticipantsChanged() override { m_log.Add("VSC OnParticipantsChanged"); }
    void OnParticipantsLeave(const std::string& uid) override { m_log.Add("VSC OnParticipantsLeave " + uid); }
    void SetHost(const std::string& uid) override { m_log.Add("VSC SetHost " + uid); }
    void SetAudioMuted(const std::string& uid, bool muted) override { Add("SetAudioMuted " + uid, muted); }
    void SetAllAudioMuted() override { m_log.Add("VSC SetAllAudioMuted"); }
    void SetVideoMuted(const std::string& uid, bool muted) override { Add("SetVideoMuted " + uid, muted); }
    void SetVolume(const std::string& uid, int level) override {
        m_log.Add("VSC SetVolume " + uid + " " + std::to_string(level));
    }
    // The ids keep the order they came in, and an empty list leaves just "VSC OnActiveAudio".
    void OnActiveAudio(const std::vector<std::string>& uids) override {
        std::string line = "VSC OnActiveAudio";
        for (const auto& u : uids) line += " " + u;
        m_log.Add(line);
    }
    void OnActiveVideo(const std::string& uid, bool muted) override { Add("OnActiveVideo " + uid, muted); }
    void SetActiveVideoMuted(bool muted) override { Add("SetActiveVideoMuted", muted); }
    void OnActiveVideoQuality(bool good) override { Add("OnActiveVideoQuality", good); }
    void OnVideoQuality(const std::string& uid, bool good) override { Add("OnVideoQuality " + uid, good); }
    void PageLeft() override { m_log.Add("VSC PageLeft"); }
    void PageRight() override { m_log.Add("VSC PageRight"); }
    void OnAvatarDownloaded(const std::string& url) override { m_log.Add("VSC OnAvatarDownloaded " + url); }
    // Answers from the field and logs nothing, so a query does not show up among the recorded
    // actions.
    bool CanFocusVideo(const wxAny&) const override { return focusable; }
    void FocusVideo(const wxAny& tag) override { m_log.Add("VSC FocusVideo " + Tag(tag)); }
    void UnFocusVideo(const wxAny& tag, bool force) override { Add("UnFocusVideo " + Tag(tag), force); }
    // Returns the state after the flip: the first call gives true, the second false.
    bool ToggleStatistics() override {
        m_log.Add("VSC ToggleStatistics");
        statistics = !statistics;
        return statistics;
    }
    // Logs just whether a box was passed. The pointer may be the placeholder from
    // PanelSecondDisplayBox, so it must not be dereferenced here.
    void EnableMultiDisplay(bool enable, StaticVideoBox* box) override {
        Add(std::string("EnableMultiDisplay ") + (box ? "box" : "none"), enable);
    }

    bool statistics = false;
    bool focusable = true;  // what CanFocusVideo answers

private:
    void Add(const std::string& what, bool flag) { m_log.Add("VSC " + what + (flag ? " 1" : " 0")); }
    // A tag reads back as text only when it holds a std::string; one of another type is logged as
    // "?" and does not fail the call.
    static std::string Tag(const wxAny& tag) {
        std::string s;
        return tag.GetAs(&s) ? s : "?";
    }
    CallLog& m_log;
};

// The windows of the client as the meeting code uses them.
class RecordingInMeetingHost : public Fenwyr::InMeetingHost {
public:
    // The host and its stream recorder write to the same log, which is held by reference and must
    // outlive both.
    explicit RecordingInMeetingHost(CallLog& log) : streams(log), m_log(log) {}

    // What a test sets.
    bool panel = false;                 // a meeting panel exists
    // Ignored while hasController is set, which InMeetingTest::SetUp does. A test that wants this
    // flag to count has to clear that function first.
    bool controller = false;            // a video stream controller exists (without hasController)
    std::function<bool()> hasController;  // when set, whether one exists
    int mediaState = 0;
    // Changes to twoDisplaysNext reach this field when PanelCheckDisplay runs, so a test can plug
    // in a display and still see the old state until the code under test checks.
    bool twoDisplays = false;           // as last checked
    bool twoDisplaysNext = false;       // what the next check finds
    bool hiddenAll = false;
    bool focusing = false;
    bool sharingBar = true;
    int rejoinAnswer = 5101;
    std::function<void()> duringRejoinPrompt;  // runs while the modal prompt is open
    std::vector<VexME::NativeWindow> ownWindows{VexME::NativeWindow(0x51u), VexME::NativeWindow(0x52u),
                                                VexME::NativeWindow(0x53u)};
    RecordingMeetingStreams streams;

    // The step is handed to the GUI side, so a test has to pump events, with Settle or Idle,
    // before looking for its effects.
    void Post(std::function<void()> step) override { Fenwyr::PostToGui(wxTheApp, std::move(step)); }

    // The empty overrides in this class leave no line in the log, so a test cannot tell from it
    // whether they were called.
    void ShowJoining() override {}
    void JoinDone() override {}
    void JoinCancelled() override {}
    void ShowJoinFailed(int code) override { Add("ShowJoinFailed " + std::to_string(code)); }
    bool HasMeetingPanel() override { return panel; }
    // Takes ownership of the service; a second call destroys the one from the first.
    // LeaveMeetingScreen releases it again.
    void BuildMeetingPanel(const std::string&, Veltrano::AnnotationService* service) override {
        annotation.reset(service);
        panel = true;
        Add("BuildMeetingPanel");
    }
    void LeaveMeetingScreen() override {
        annotation.reset();
        panel = false;
        Add("LeaveMeetingScreen");
    }
    // Each text line stands in brackets and the icon comes last: lines "a" and "b" with icon
    // "warn" give "Toast [a] [b] warn".
    void ShowCenterToast(const std::vector<wxString>& lines, const wxString& icon) override {
        std::string line = "Toast";
        for (const auto& l : lines) line += " [" + Utf8(l) + "]";
        Add(line + " " + Utf8(icon));
    }
    // The caller receives a raw pointer it must dispose of; passing it to BuildMeetingPanel hands
    // the ownership to this host.
    Veltrano::AnnotationService* NewAnnotationService(VexME::VexDataStreamI* stream) override {
        return new Veltrano::AnnotationServiceImpl(stream);
    }
    // The meeting and the engine's managers are not passed on, so the new object is
    // default-constructed. The fixture deletes what videoController points to at teardown.
    Fenwyr::VideoStreamController* NewVideoStreamController(Fenwyr::Meeting&, VexME::VexVideoManagerI*,
                                                            VexME::VexDesktopManagerI*,
                                                            VexME::VexAudioManagerI*) override {
        return new Fenwyr::VideoStreamController();
    }
    int PanelMediaState() override { return mediaState; }
    void PanelOnLocked(bool locked) override { Add(std::string("Panel OnLocked ") + (locked ? "1" : "0")); }
    // The state is logged as its number, so reordering the ParticipantState enumerators changes
    // the expected lines. " self" is appended for the local user.
    void PanelOnParticipantStateChange(const std::string& uid, Fenwyr::ParticipantState state, bool self) override {
        Add("Panel State " + uid + " " + std::to_string(state) + (self ? " self" : ""));
    }
    void PanelOnSelfVideoStateChange(bool on) override { Add(std::string("Panel SelfVideo ") + (on ? "1" : "0")); }
    // The moment when a changed display setup becomes visible: from here on PanelIsMultiDisplay
    // and PanelSecondDisplayBox answer according to the new value.
    bool PanelCheckDisplay() override {
        twoDisplays = twoDisplaysNext;
        Add("Panel CheckDisplay");
        return twoDisplays;
    }
    // There is no real box. The host's own address serves as a non-null marker, good for a null
    // test and nothing else.
    StaticVideoBox* PanelSecondDisplayBox() override {
        return twoDisplays ? reinterpret_cast<StaticVideoBox*>(this) : nullptr;
    }
    void PanelSetNumberAndName(const wxString&, const wxString&) override {}
    void PanelSetStartTime(long long) override {}
    void PanelShow() override {}
    void PanelOnJoin() override {}
    void PanelSetDataServer(const std::string&) override {}
    void PanelOnRoleChanged(VexME::Role::Type role) override { Add("Panel OnRoleChanged " + std::to_string(role)); }
    void PanelOnUnmuteSelfEnabled(bool on) override { Add(std::string("Panel UnmuteSelf ") + (on ? "1" : "0")); }
    int AskLeaveOrEnd() override { return 5101; }
    int AskQuitWithUpdate() override { return 5101; }
    void InhibitScreenSaver() override {}
    void UnInhibitScreenSaver() override {}
    std::string SetupMeetingLog(const std::string&) override { return std::string(); }
    void SetupApplicationLog() override {}
    bool IsPrivateServer() override { return true; }
    void UploadMeetingLogs(const std::vector<std::string>&) override {}
    // Logs the request first and then forwards it, so lines caused by the command follow
    // "StartSharing". The commands pointer is null before SetUp has made the commands and again
    // during teardown.
    void StartSharing() override {
        Add("StartSharing");
        if (commands) commands->StartSharing();
    }
    std::string ExecutableDir() override { return "/opt/veltrano"; }
    void ExitMainLoop() override {}

    // Mirrors whether a controller exists at the moment of the call. The recorder is the same
    // object each time, so its settings survive a controller being replaced.
    Fenwyr::MeetingStreams* Streams() override {
        return (hasController ? hasController() : controller) ? &streams : nullptr;
    }
    void ShowBottomToast(const wxString& text) override { Add("BottomToast " + Utf8(text)); }
    void HideBottomToast() override { Add("HideBottomToast"); }
    // Returns the text uncut, so toast lines in the log hold full names; the requested width is
    // kept for a test to check separately.
    wxString EllipsizeForCenterToast(const wxString& text, int width) override {
        lastEllipsizeWidth = width;
        return text;
    }
    void ShowNetworkErrorToast() override { Add("NetworkErrorToast"); }
    void ShowTimeoutToast() override { Add("TimeoutToast"); }
    void FrameOnVideo() override { Add("Frame OnVideo"); }
    void FrameOnSharing(bool hide) override { Add(std::string("Frame OnSharing ") + (hide ? "1" : "0")); }
    void FrameOnWhiteboard() override { Add("Frame OnWhiteboard"); }
    void FrameOnRecvSharing(const std::string& name) override { Add("Frame OnRecvSharing " + name); }
    void FrameOnConnected() override { Add("Frame OnConnected"); }
    void FrameOnReconnecting() override { Add("Frame OnReconnecting"); }
    void FrameThaw() override { Add("Frame Thaw"); }
    void FrameOnDisconnect() override { Add("Frame OnDisconnect"); }
    void FrameOnRejoinFailed() override { Add("Frame OnRejoinFailed"); }
    void FrameOnRejoined() override { Add("Frame OnRejoined"); }
    void FrameDeiconize() override { Add("Frame Deiconize"); }
    void ShowInstallMessageBox() override { Add("InstallBox"); }
    void EndInstallMessageBox() override { Add("EndInstallBox"); }
    void ShowInstallFailedMessageBox() override { Add("InstallFailedBox"); }
    std::vector<VexME::NativeWindow> CaptureExcludedWindows() override { return ownWindows; }
    void PanelHandleSwitchViewFailed() override { Add("Panel HandleSwitchViewFailed"); }
    bool PanelIsVideoFocusing() override { return focusing; }
    void PanelRestoreVideoBox() override { Add("Panel RestoreVideoBox"); }
    void PanelHideVideoBox(const Fenwyr::FocusVideoEvent&) override { Add("Panel HideVideoBox"); }
    void PanelOnViewModeChanged() override { Add("Panel OnViewModeChanged"); }
    void PanelOnMeetingPanelClickFromApp() override { Add("Panel ClickFromApp"); }
    void PanelOnVideoPageLeft() override { Add("Panel PageLeft"); }
    void PanelOnVideoPageRight() override { Add("Panel PageRight"); }
    void PanelSetPaginationActive() override { Add("Panel PaginationActive"); }
    bool PanelIsMultiDisplay() override { return twoDisplays; }
    bool PanelIsHiddenAll() override { return hiddenAll; }
    // Logs the first message alone, so the event has to carry at least one.
    void PanelShowSecondFrameToast(const Fenwyr::ToastEvent& e) override {
        Add("Panel SecondFrameToast " + Utf8(e.m_messages.at(0)));
    }
    void PanelOnAvatarDownloaded(const std::string& url) override { Add("Panel OnAvatarDownloaded " + url); }
    void PanelOnParticipants(int count) override { Add("Panel OnParticipants " + std::to_string(count)); }
    // The host is marked with "*" and a row with a non-zero terminalKind with "#". Host "a", plain
    // "b" and terminal "c" give "Panel Rows a* b c#"; no rows give "Panel Rows".
    void PanelOnParticipantsUpdate(const std::vector<Fenwyr::Participant>& rows) override {
        std::string line = "Panel Rows";
        for (const auto& r : rows) {
            line += " " + r.userId + (r.isHost ? "*" : "") + (r.terminalKind ? "#" : "");
        }
        Add(line);
    }
    // Uses the same marks as the rows line, so both can be compared in one notation.
    void PanelOnParticipantJoin(const Fenwyr::Participant& r) override {
        Add("Panel Join " + r.userId + (r.isHost ? "*" : "") + (r.terminalKind ? "#" : ""));
    }
    void PanelOnParticipantLeave(const std::string& uid) override { Add("Panel Leave " + uid); }
    void PanelOnParticipantVolume(const std::string& uid, int level, bool self) override {
        Add("Panel Volume " + uid + " " + std::to_string(level) + (self ? " self" : ""));
    }
    void PanelOnAuditionVolume(int level) override { Add("Panel Audition " + std::to_string(level)); }
    void PanelOnMemberRoleChanged(const std::string& uid, VexME::Role::Type role) override {
        Add("Panel MemberRole " + uid + " " + std::to_string(role));
    }
    void PanelSetSelfUid(const std::string& uid) override { Add("Panel SelfUid " + uid); }
    void PanelOnVideo() override { Add("Panel OnVideo"); }
    // The answer comes from sharingBar, letting a test play a panel that does or does not take the
    // name.
    bool PanelSetSharingOwner(const wxString& name) override {
        Add("Panel SharingOwner " + Utf8(name));
        return sharingBar;
    }
    void SettingsOnAuditionVolume(int level) override { Add("Settings Audition " + std::to_string(level)); }
    // The callback stands for what happens while the user has the prompt open. The answer is read
    // after it returns, so the callback may still change rejoinAnswer.
    int AskRejoin() override {
        Add("AskRejoin");
        if (duringRejoinPrompt) duringRejoinPrompt();
        return rejoinAnswer;
    }
    void ShowRejoiningBox() override { Add("RejoiningBox"); }
    void CloseRejoiningBox() override { Add("CloseRejoiningBox"); }

    void Add(const std::string& line) { m_log.Add(line); }

    // Not owned. The fixture sets it once the commands exist and clears it before destroying them.
    Fenwyr::MeetingCommands* commands = nullptr;
    // Stays -1 until a text is ellipsized, which tells "not asked" from a real width.
    int lastEllipsizeWidth = -1;

private:
    CallLog& m_log;
    std::unique_ptr<Veltrano::AnnotationService> annotation;
};

// Reports that there is no update and leaves the output arguments of HasUpdate untouched; Reset is
// the one call that is logged.
class RecordingUpdateController : public UpdateController {
public:
    explicit RecordingUpdateController(CallLog& log) : m_log(log) {}
    void Check(bool) override {}
    bool HasUpdate(bool&, std::string&, std::string&) override { return false; }
    void Install() override {}
    bool ReadyToInstall() override { return false; }
    void Reset() override { m_log.Add("Updates Reset"); }

private:
    CallLog& m_log;
};

// A meeting held through the real flow on the stand-in engine, with the commands and
// the observers of the application over the recording windows.
class InMeetingTest : public ConfigFixture {
protected:
    // The order matters: the loop must be active before timers start, the engine must exist before
    // the navigator and handlers take pointers to it, and the commands must be made before the
    // host can forward to them.
    void SetUp() override {
        ConfigFixture::SetUp();
        // An active loop, so that the timers of the code under test fire while pumping.
        loop.reset(wxTheApp->GetTraits()->CreateEventLoop());
        activator = std::make_unique<wxEventLoopActivator>(loop.get());
        // Steps sent as this event run through this handler while events are pumped. TearDown
        // unbinds it, as wxTheApp lives on beyond the single test.
        wxTheApp->Bind(Fenwyr::fwEVT_RUN_FUNCTION, &Fenwyr::RunClosure);
        engine = VexME::VexMediaEngineI::create();
        VexME::Sim::reset();
        VexME::Sim::setDefaultDelay(5);
        navigator = std::make_unique<Fenwyr::NavigateControllerImpl>(engine->getConferenceManager());
        agent = std::make_shared<RecordingAgent>();

        // RejoinTimeoutMs is virtual and called here rather than in a constructor, so a derived
        // fixture's override takes effect.
        handlers.MakeEvents(host, meeting, sharingFlag, engine.get(), RejoinTimeoutMs());
        Fenwyr::MeetingHandlers::Outside outside;
        outside.engine = engine.get();
        outside.navigator = navigator.get();
        outside.updates = &updates;
        // Reads the member on each call, so a test may replace or reset the agent after SetUp.
        outside.agent = [this] { return agent; };
        outside.statisticsTimer = &statisticsTimer;
        handlers.MakeFlowAndCommands(
            host, Fenwyr::MeetingFlowState{meeting, videoController, shareOnJoin, joinTime, hangingUp}, outside);
        host.commands = commands.get();
        // Captures the fixture and not the pointer's value, which is still null here; each call
        // sees the controller of that moment.
        host.hasController = [this] { return videoController != nullptr; };
        engine->getConferenceManager()->getAudioManager()->setObserver(events.get());
    }

    // Takes things down from the outside in: let running work end, detach the observers, leave the
    // conference, and then destroy the objects that callbacks and queued steps refer to.
    void TearDown() override {
        VexME::Sim::waitIdle(5000);
        // The condition never holds, so this pumps for the whole 20 ms and lets steps queued by
        // the last engine completions run while their targets still exist.
        PumpUntil([] { return false; }, 20);
        statisticsTimer.Stop();
        // The engine was given a raw pointer to the events object, so it has to forget it before
        // events is reset below.
        engine->getConferenceManager()->getAudioManager()->setObserver(nullptr);
        flow->UnregisterVexMEObserver();
        engine->getConferenceManager()->leaveConference();
        VexME::Sim::waitIdle(5000);
        // Deleting null is harmless when no meeting was entered. Clearing the pointer makes the
        // host report no controller to steps that still run later.
        delete videoController;
        videoController = nullptr;
        // A non-fatal check, so the rest of the cleanup runs even when an engine call is still
        // going.
        EXPECT_TRUE(Fenwyr::EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));
        // Gives up the fixture's reference before the engine is destroyed as a whole.
        engine.reset();
        VexME::VexMediaEngineI::destroy();
        // Steps still queued find the objects gone and do nothing.
        host.commands = nullptr;
        // The commands, the flow and the events go in this order, with the events, made first in
        // SetUp, released last.
        commands.reset();
        flow.reset();
        events.reset();
        // Drains the remaining steps while the handler is still bound, so that they do not spill
        // into the next test.
        PumpUntil([] { return false; }, 20);
        wxTheApp->Unbind(Fenwyr::fwEVT_RUN_FUNCTION, &Fenwyr::RunClosure);
        // The activator puts the previously active loop back, so it must go before the loop it
        // made active is deleted.
        activator.reset();
        loop.reset();
        ConfigFixture::TearDown();
    }

    // Override to test the rejoin timeout without waiting for the production value.
    virtual int RejoinTimeoutMs() const { return Fenwyr::REJOIN_TIMEOUT_MS; }

    // Runs queued steps and engine callbacks until `done`.
    bool Settle(const std::function<bool()>& done, int timeoutMs = 10000) {
        // Pumps once before testing the condition, so that the test sees the effects of steps
        // already queued. False means the time ran out, so wrap the call in an assertion.
        return PumpUntil(
            [&] {
                PumpOnce();
                return done();
            },
            timeoutMs);
    }
    // Everything due has run: engine completions and callbacks, and the steps they queued.
    void Idle() {
        // One round is not enough, as an engine completion may queue a step that calls the engine
        // again. Three rounds cover such chains up to that depth and pump for about 90 ms in
        // total.
        for (int i = 0; i < 3; ++i) {
            VexME::Sim::waitIdle(5000);
            PumpUntil([] { return false; }, 30);
        }
    }
    // Creates (host) or joins (participant) a meeting and waits for its member list.
    void Enter(bool asHost = true) {
        Fenwyr::JoinMeetingEvent request;
        request.m_action = asHost ? Fenwyr::JoinMeetingEvent::CREATE : Fenwyr::JoinMeetingEvent::JOIN;
        if (!asHost) request.m_code = "12345678";
        flow->OnJoinMeeting(request);
        // Waits for the user's own id and at least one other member. A failed assertion returns
        // from Enter only, so the calling test carries on unless it checks for a fatal failure.
        ASSERT_TRUE(Settle([&] { return flow->InMeeting() && !meeting.m_selfUid.empty() && meeting.m_members.size() > 1; }));
        Idle();
        // Drops what entering the meeting recorded, in the log and in the simulator, so a test
        // sees just its own effects.
        log.lines.clear();
        VexME::Sim::clearCalls();
    }
    // The operations the engine saw (getters left out), in order.
    static Lines Ops() {
        Lines ops;
        for (const auto& call : VexME::Sim::calls()) {
            if (call.op.find(".get") != std::string::npos || call.op.find("setObserver") != std::string::npos) {
                continue;
            }
            // Strips the part up to the first dot and appends the arguments: "x.mute" with "u1"
            // and "1" becomes "mute u1 1". Without a dot, npos + 1 wraps to 0 and the full name
            // stays.
            std::string line = call.op.substr(call.op.find('.') + 1);
            for (const auto& a : call.args) line += " " + a;
            ops.push_back(line);
        }
        return ops;
    }
    // An outcome with the given result code and its other fields at their defaults, for scripting
    // a failing engine call.
    static VexME::Sim::Outcome Fails(int32_t code) {
        VexME::Sim::Outcome o;
        o.code = code;
        return o;
    }
    // Points into the live member list, so look the member up again after pumping, which may
    // change the list. Null when the id is unknown.
    VexME::Member* FindMember(const std::string& uid) {
        for (auto& m : meeting.m_members) {
            if (m.uid == uid) return &m;
        }
        return nullptr;
    }

    // Declared before the activator, so that even without TearDown the activator is destroyed
    // first.
    std::unique_ptr<wxEventLoopBase> loop;
    std::unique_ptr<wxEventLoopActivator> activator;
    // Must stay above host and updates: they bind a reference to it when constructed and are
    // destroyed before it.
    CallLog log;
    RecordingInMeetingHost host{log};
    RecordingUpdateController updates{log};
    std::shared_ptr<VexME::VexMediaEngineI> engine;
    std::unique_ptr<Fenwyr::NavigateControllerImpl> navigator;
    std::shared_ptr<RecordingAgent> agent;
    Fenwyr::Meeting meeting;
    // A raw owning pointer, null outside a meeting and released in TearDown.
    Fenwyr::VideoStreamController* videoController = nullptr;
    bool shareOnJoin = false;
    bool sharingFlag = true;
    wxLongLong joinTime = 0;
    std::atomic<bool> hangingUp{false};
    wxTimer statisticsTimer;
    // Declared after the objects it is wired to, so it is destroyed before them. The references
    // below alias its own pointers, and resetting one in TearDown empties the handlers' member
    // itself.
    Fenwyr::MeetingHandlers handlers;
    // The three under the names the tests use.
    std::unique_ptr<Fenwyr::EngineEvents>& events = handlers.events;
    std::unique_ptr<Fenwyr::MeetingFlow>& flow = handlers.flow;
    std::unique_ptr<Fenwyr::MeetingCommands>& commands = handlers.commands;
};

}  // namespace Test
}  // namespace Veltrano
