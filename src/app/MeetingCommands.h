#pragma once

// The application's side of the meeting screen's requests: view switches and the
// outgoing desktop share, host commands, the own camera, layout, paging, focus,
// displays, toasts and the update install boxes. The application's event handlers
// are thin calls into MeetingCommands; the windows and the video stream controller
// are reached through InMeetingHost.
//
// Threads: the handlers run on the GUI thread. Engine completions run on engine
// threads: they only log, ask the engine for a follow-up operation, or queue a step
// to the GUI thread through InMeetingHost::Post. Every queued step that acts on the
// meeting checks first that this object, the meeting, its panel and the controller
// the step needs still exist: a step that arrives after the meeting ended does
// nothing.

#include <cstdint>
#include <functional>
#include <memory>


#include "VexMediaEngine.h"
#include "app/CallbackTimer.h"
#include "app/InMeetingHost.h"
#include "model/Events.h"
#include "model/Meeting.h"

namespace Veltrano {

class UpdateController;

namespace Fenwyr {

class MeetingFlow;

// Codes of a failed in-meeting request that mean the network, not a time-out.
constexpr int32_t ERROR_NETWORK_UNREACHABLE = -1001;
constexpr int32_t ERROR_NETWORK = 99997;
// Delay between a layout choice and the new layout.
constexpr int VIEW_MODE_DELAY_MS = 100;
// Period of the statistics overlay's refresh.
constexpr int STATISTICS_PERIOD_MS = 1000;

class MeetingCommands {
public:
    struct Parts {
        VexME::VexMediaEngineI* engine = nullptr;  // not owned; its threads stop before this goes
        MeetingFlow* flow = nullptr;               // whether a meeting is active
        UpdateController* updates = nullptr;       // may be null
        wxTimer* statisticsTimer = nullptr;        // may be null
    };

    MeetingCommands(InMeetingHost& host, Meeting& meeting, bool& shareOnJoin, Parts parts);
    MeetingCommands(const MeetingCommands&) = delete;
    MeetingCommands& operator=(const MeetingCommands&) = delete;

    // ---- Views and sharing ----
    void OnSwitchView(int view);
    void EnterVideoMode();
    void EnterWhiteboard();
    // The whiteboard view after the engine confirmed it (also from the engine's status).
    void OnWhiteboard();
    // Queues the start of the outgoing share; any thread.
    void StartSharing();
    // Leaves the client's own windows out of the desktop capture (built anew each call).
    void ExcludeWindow();
    // Queues the network-error or time-out toast of a failed request; any thread.
    void HandleHttpError(const int32_t& code);

    // ---- Host commands ----
    void OnTransferHost(const std::string& uid);
    void OnLockMeeting(bool lock);
    void OnDisableUnmuteSelf(bool disable);
    // A microphone change the engine accepted: kind 1 everybody, else the member of uid.
    void OnAudioMute(int kind, const wxString& uid, bool muted);

    // ---- Local media, layout and display ----
    void OnCameraMuted(bool muted);
    void OnVideoPageRoll(int direction);
    void OnAvatarDownloaded(const std::string& url);
    void OnGalleryPageBtnDown(int action);
    void OnGalleryPageBtnActive();
    void OnVideoRenderViewClick();
    void OnFocusVideo(const FocusVideoEvent& event);
    // The meeting panel ended the focus of the event's tag by itself: unless a focus is shown
    // again meanwhile, the video stream controller ends it too (its tile and subscription go, and
    // the layout it replaced comes back).
    void OnFocusEnded(const FocusVideoEvent& event);
    void OnViewModeChange(int viewMode);
    void OnShowSelfWithActive(bool flag);
    void OnShowMirrorInLocalVideo(bool flag);
    // The engine mirrors the local video or not (also outside a meeting).
    static void SetLocalMirror(VexME::VexVideoManagerI* video, bool flag);
    // The stored mirror option ("video_options/video_mirror", true when absent) to the engine:
    // when the engine starts, before any settings page has been opened.
    static void ApplyStoredLocalMirror(VexME::VexVideoManagerI* video);
    void OnToggleVPP(bool flag);
    void OnToggleStatistics();
    void OnToast(const ToastEvent& event);
    void OnDisplayMayChanged();
    void OnActivate(bool active);
    void OnUpdateInstall();
    void OnUpdatePostInstall(bool installed);

private:
    // What a queued step needs besides this object: the meeting, its panel, the
    // video stream controller.
    enum class Needs { Meeting, Panel, PanelAndStreams };

    // The step, run on the GUI thread only while this object and what it needs
    // still exist.
    std::function<void()> InMeeting(const char* what, Needs needs, std::function<void()> step);
    void Queue(const char* what, Needs needs, std::function<void()> step);
    bool MeetingActive() const;
    // The chain of an outgoing share, from the engine's answers.
    void StartShareOnGui();
    void OnShareStarted(int32_t code);
    void OnShareViewSwitched(int32_t code);
    void ShareFailed();
    // A completion that only reports a failure.
    VexME::Completion LogFailure();
    // The layout change after the delay.
    void ApplyViewMode();

    VexME::VexConferenceManagerI* Conference() const { return m_parts.engine->getConferenceManager(); }
    VexME::VexDesktopManagerI* Desktop() const { return Conference()->getDesktopManager(); }
    VexME::VexVideoManagerI* Video() const { return Conference()->getVideoManager(); }

    InMeetingHost& m_host;
    Meeting& m_meeting;
    bool& m_shareOnJoin;
    Parts m_parts;
    CallbackTimer m_viewModeTimer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // its weak copies see this go
};

// The toast line of a request to turn a member's microphone on.
wxString InviteUnmuteText(const wxString& name);

}  // namespace Fenwyr
}  // namespace Veltrano
