#pragma once

// The road of a meeting request: create, share, join and cancel, the meeting screen
// that a successful request builds, and the way out again (leave, end, dismissal,
// quit). The application's handlers (OnJoinMeeting, OnJoinFinal, OnJoined, OnHangup,
// DoLeave, DoDismiss, OnLeave, QuitApp) are thin calls into a MeetingFlow; the
// windows and desktop services it drives are reached through MeetingHost, so the
// whole road runs against the engine with recording windows in tests.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/longlong.h>
#include <wx/string.h>

#include "VexMediaEngine.h"
#include "model/Meeting.h"
#include "model/Events.h"

namespace Veltrano {

class AnnotationService;
class StaticVideoBox;
class UpdateController;

namespace Fenwyr {

class NavigateController;
class NotificationAgentI;
class SettingController;
class VideoStreamController;

// Answers of the leave-or-end prompt (5101, the cancel of every box, leaves things as
// they are).
constexpr int PROMPT_LEAVE_MEETING = 10000;
constexpr int PROMPT_END_MEETING = 10001;
// The meeting panel's media state while this client sends a desktop share.
constexpr int MEDIA_STATE_SENDING_SHARE = 1;
// Speaker volume set when a meeting starts.
constexpr float MEETING_SPEAKER_VOLUME = 0.7f;
// The audio device the engine must never use.
extern const char* const EXCLUDED_AUDIO_DEVICE;

// The engine configuration handed over before every create, share or join: the four
// video heights all enabled, 1080 at most, the camera and microphone as the request
// asks, the excluded audio device and the folder of the executable (`exeDir`, no
// trailing separator). Everything else keeps the engine's defaults.
VexME::VexConfiguration MakeJoinConfiguration(bool cameraOn, bool micOn, const std::string& exeDir);

// What the flows need of the windows and the desktop. GUI thread only. The meeting
// panel operations are only called while HasMeetingPanel() is true.
class MeetingHost {
public:
    virtual ~MeetingHost() = default;

    // Runs `step` on the GUI thread after the steps posted before it; any thread.
    virtual void Post(std::function<void()> step) = 0;

    // Home panel.
    virtual void ShowJoining() = 0;              // the joining box (after the engine call)
    virtual void JoinDone() = 0;                 // drops the joining box, unlocks the navigator
    virtual void JoinCancelled() = 0;            // the same for a cancel
    virtual void ShowJoinFailed(int code) = 0;   // the failure box of the code (may be modal)

    // Main frame.
    virtual bool HasMeetingPanel() = 0;
    // Builds the meeting panel, which takes the annotation service.
    virtual void BuildMeetingPanel(const std::string& number, AnnotationService* annotation) = 0;
    // Back to the launch screen; the meeting panel is destroyed.
    virtual void LeaveMeetingScreen() = 0;
    virtual void ShowCenterToast(const std::vector<wxString>& lines, const wxString& iconPath) = 0;

    // The meeting's annotation service over its data stream (takes the stream).
    virtual AnnotationService* NewAnnotationService(VexME::VexDataStreamI* stream) = 0;
    // The video stream controller over the panel's boxes.
    virtual VideoStreamController* NewVideoStreamController(Meeting& meeting, VexME::VexVideoManagerI* video,
                                                            VexME::VexDesktopManagerI* desktop,
                                                            VexME::VexAudioManagerI* audio) = 0;

    // Meeting panel.
    virtual int PanelMediaState() = 0;
    virtual void PanelOnLocked(bool locked) = 0;
    virtual void PanelOnParticipantStateChange(const std::string& uid, ParticipantState state, bool self) = 0;
    virtual void PanelOnSelfVideoStateChange(bool cameraOn) = 0;
    // Re-reads the displays; true when the panel now runs on two.
    virtual bool PanelCheckDisplay() = 0;
    // The second display's big box (two displays only).
    virtual StaticVideoBox* PanelSecondDisplayBox() = 0;
    virtual void PanelSetNumberAndName(const wxString& number, const wxString& name) = 0;
    virtual void PanelSetStartTime(long long startMs) = 0;
    virtual void PanelShow() = 0;
    virtual void PanelOnJoin() = 0;
    virtual void PanelSetDataServer(const std::string& address) = 0;
    virtual void PanelOnRoleChanged(VexME::Role::Type role) = 0;
    virtual void PanelOnUnmuteSelfEnabled(bool enabled) = 0;

    // Prompts: the leave-or-end box (PROMPT_LEAVE_MEETING, PROMPT_END_MEETING or 5101;
    // it closes when the meeting ends while it is open) and the quit box of a ready update
    // (5100 install, 5101 quit now).
    virtual int AskLeaveOrEnd() = 0;
    virtual int AskQuitWithUpdate() = 0;

    // Desktop and services.
    virtual void InhibitScreenSaver() = 0;
    virtual void UnInhibitScreenSaver() = 0;
    // Starts the meeting log of `number`; returns its path ("" when none was started).
    virtual std::string SetupMeetingLog(const std::string& number) = 0;
    virtual void SetupApplicationLog() = 0;
    virtual bool IsPrivateServer() = 0;
    // The upload of a meeting's logs: the engine logs since the join, the application
    // log and every meeting log of `meetingLogs`.
    virtual void UploadMeetingLogs(const std::vector<std::string>& meetingLogs) = 0;
    // The outgoing share of a create-and-share request.
    virtual void StartSharing() = 0;
    // The folder of the executable, in the locale's multibyte encoding.
    virtual std::string ExecutableDir() = 0;
    virtual void ExitMainLoop() = 0;
};

// The application's state that the flows read and write (fields of the application).
struct MeetingFlowState {
    Meeting& meeting;
    VideoStreamController*& videoStreamController;
    bool& shareOnJoin;
    wxLongLong& joinTime;
    std::atomic<bool>& hangingUp;
};

// The observers registered for each meeting.
struct MeetingObservers {
    VexME::VexConferenceManagerObserver* conference = nullptr;
    VexME::VexVideoManagerObserver* video = nullptr;
    VexME::VexDesktopManagerObserver* desktop = nullptr;
};

// The join and leave flows. GUI thread only, except OnJoinFinal.
class MeetingFlow {
public:
    struct Parts {
        // Not owned. The engine's threads must be stopped before the flow goes, so
        // no completion reaches it afterwards.
        VexME::VexMediaEngineI* engine = nullptr;
        NavigateController* navigator = nullptr;
        SettingController* settings = nullptr;           // may be null
        UpdateController* updates = nullptr;             // may be null
        std::function<std::shared_ptr<NotificationAgentI>()> agent;  // a copy, may be null
        MeetingObservers observers;
    };

    MeetingFlow(MeetingHost& host, MeetingFlowState state, Parts parts);
    MeetingFlow(const MeetingFlow&) = delete;
    MeetingFlow& operator=(const MeetingFlow&) = delete;

    // A create (0), share (1), join (2) or cancel (3) request.
    void OnJoinMeeting(const JoinMeetingEvent& event);
    // Queues the join-final step of a completion; any thread. `request` is the number
    // of the engine request the completion belongs to, 0 for the cancel's own step.
    void OnJoinFinal(const JoinMeetingEvent& event, int32_t code, uint64_t request = 0);
    // Enters the meeting state (a successful request or a rejoin).
    void OnJoined(bool micOn, bool cameraOn);
    // Takes the conference information into the meeting and writes the room keys.
    void UpdateRoomNumber();
    void RegisterVexMEObserver();
    void UnregisterVexMEObserver();

    // The hang-up: hosts choose between leaving and ending, others leave.
    void OnHangup();
    // Leave (the meeting goes on) or end it for everybody; the way back to the launch
    // screen follows as a queued step.
    void DoLeave();
    void DoDismiss();
    // Back to the launch-screen state, "MeetingStatus" 0 and the state report. Every
    // way out of a meeting ends here; nothing happens when no meeting is active.
    void OnLeave();
    // Quit. The user's quit offers a downloaded and verified update first; a stop (a signal
    // from the service manager or the session) asks nothing, not even to build the question,
    // and leaves the update to a later quit.
    void QuitApp(bool stop = false);

    // Whether a meeting screen state is active (from OnJoined to OnLeave).
    bool InMeeting() const { return m_inMeeting; }
    // The flow's own meeting state (a MEETING_STATUS_ value): idle, a request accepted and
    // pending, or in a meeting. One meeting request is taken at a time: a create, share or
    // join request that finds it not idle is refused (a cancel is always taken). The reader
    // may be called on any thread and outlives the flow (the push channel's idle check).
    std::function<int()> RequestStateReader() const;
    // The meeting logs of the active meeting (more than one after a rejoin).
    const std::vector<std::string>& MeetingLogs() const { return m_meetingLogs; }

private:
    void JoinFinal(const JoinMeetingEvent& event, int32_t code, uint64_t request);
    void Leave(bool end);
    void ReportState();
    VexME::VexConferenceManagerI* Conference() { return m_parts.engine->getConferenceManager(); }

    // Runs a step queued by this flow unless the flow has gone meanwhile.
    std::function<void()> WhileAlive(std::function<void()> step);

    MeetingHost& m_host;
    MeetingFlowState m_state;
    Parts m_parts;
    uint64_t m_lastRequest = 0;     // number of the last engine request
    uint64_t m_pendingRequest = 0;  // the request whose completion is awaited, 0 none
    bool m_inMeeting = false;
    // Set on the GUI thread as requests are accepted and end; read from any thread.
    std::shared_ptr<std::atomic<int>> m_requestState = std::make_shared<std::atomic<int>>(MEETING_STATUS_IDLE);
    std::vector<std::string> m_meetingLogs;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // its weak copies see the flow go
};

// Writes "MeetingStatus" and closes the file at once, so a report that follows reads it.
void WriteMeetingStatus(long status);

}  // namespace Fenwyr
}  // namespace Veltrano
