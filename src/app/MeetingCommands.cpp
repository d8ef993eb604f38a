// View switches and the outgoing share, host commands, local media, layout and
// display requests of the meeting screen.
#include "app/MeetingCommands.h"

#include <map>

#include <wx/log.h>

#include "app/MeetingFlow.h"
#include "control/UpdateController.h"
#include "util/Config.h"
#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// The view numbers of the switch event are the engine's own status values, which is why the same
// constants serve as case labels here and as arguments of switchView.
constexpr int SWITCH_VIEW_VIDEO = VexME::ConferenceStatus::Video;
constexpr int SWITCH_VIEW_SHARE = VexME::ConferenceStatus::Desktop;
constexpr int SWITCH_VIEW_WHITEBOARD = VexME::ConferenceStatus::Whiteboard;
constexpr int PAGE_ROLL_PREVIOUS = 16;  // wxLEFT
constexpr int PAGE_ROLL_NEXT = 32;      // wxRIGHT

}  // namespace

wxString InviteUnmuteText(const wxString& name) {
    // The name is an argument of the format, never the format itself.
    return wxString::Format(_("已邀请 %s 开启麦克风"), name);
}

MeetingCommands::MeetingCommands(InMeetingHost& host, Meeting& meeting, bool& shareOnJoin, Parts parts)
    : m_host(host),
      m_meeting(meeting),
      m_shareOnJoin(shareOnJoin),
      m_parts(parts),
      m_viewModeTimer([this] { ApplyViewMode(); }) {}

bool MeetingCommands::MeetingActive() const {
    return m_parts.flow && m_parts.flow->InMeeting();
}

// Wraps a step so that it checks its conditions when it runs, not when it is queued. `what` is
// kept as a bare pointer, so pass a string literal or something else that outlives the closure.
std::function<void()> MeetingCommands::InMeeting(const char* what, Needs needs, std::function<void()> step) {
    std::weak_ptr<int> alive = m_alive;
    return [this, alive, what, needs, step] {
        // Tested before `this` is touched: the weak reference tells a step left in the queue that
        // the object has gone.
        if (alive.expired()) {
            return;
        }
        // Each level includes the one before: Meeting asks for a running meeting, Panel also for
        // the meeting panel, PanelAndStreams also for the streams. With a panel but no streams, a
        // Panel step runs and a PanelAndStreams step is dropped.
        const bool ready = MeetingActive() && (needs == Needs::Meeting || m_host.HasMeetingPanel()) &&
                           (needs != Needs::PanelAndStreams || m_host.Streams() != nullptr);
        if (!ready) {
            VLOG_INFO("%s: the meeting has ended, nothing to do.", what);
            return;
        }
        step();
    };
}

void MeetingCommands::Queue(const char* what, Needs needs, std::function<void()> step) {
    m_host.Post(InMeeting(what, needs, std::move(step)));
}

// The completion for engine calls whose success needs no follow-up. The toast is posted through
// HandleHttpError, so the completion itself touches no window.
VexME::Completion MeetingCommands::LogFailure() {
    return [this](int32_t code) {
        if (code != 0) {
            VLOG_WARNING("return %d", code);
            HandleHttpError(code);
        }
    };
}

void MeetingCommands::HandleHttpError(const int32_t& code) {
    // The step runs after this call has returned, when the caller's reference may be dead, so it
    // captures a value. Two codes get the network toast and every other one the timeout toast.
    const int32_t copy = code;
    Queue("HandleHttpError", Needs::Meeting, [this, copy] {
        if (copy == ERROR_NETWORK_UNREACHABLE || copy == ERROR_NETWORK) {
            m_host.ShowNetworkErrorToast();
        } else {
            m_host.ShowTimeoutToast();
        }
    });
}

// ---- Views and sharing --------------------------------------------------------------

void MeetingCommands::OnSwitchView(int view) {
    switch (view) {
        case SWITCH_VIEW_VIDEO:
            EnterVideoMode();
            break;
        case SWITCH_VIEW_WHITEBOARD:
            EnterWhiteboard();
            break;
        case SWITCH_VIEW_SHARE:
            // Two engine calls in a row: the share starts only when the switch to video has
            // answered 0. On another code nothing has been started, so an error toast is enough
            // and there is nothing to undo.
            if (m_host.HasMeetingPanel() && m_host.PanelMediaState() == MEDIA_STATE_RECEIVING_SHARE) {
                // The peer's share first gives way to the video view.
                Conference()->switchView(SWITCH_VIEW_VIDEO, [this](int32_t code) {
                    VLOG_INFO("update conference view return %d", code);
                    if (code != 0) {
                        HandleHttpError(code);
                    } else {
                        StartSharing();
                    }
                });
            } else {
                StartSharing();
            }
            break;
        default:
            VLOG_INFO("Switch to unknown view %d ignored.", view);
            break;
    }
}

// Reached both directly from the switch event and from an engine completion, so the work is posted
// to run as a GUI step either way, and is dropped if the panel has gone meanwhile.
void MeetingCommands::StartSharing() {
    Queue("StartSharing", Needs::Panel, [this] { StartShareOnGui(); });
}

void MeetingCommands::StartShareOnGui() {
    // Done before the capture starts, so the windows to be left out are already known to the
    // engine when it begins.
    ExcludeWindow();
    Desktop()->startDesktopShareAsync([this](int32_t code) { OnShareStarted(code); });
}

// Second link of the chain: capture started, then the conference view switched, then the screen
// updated in OnShareViewSwitched. A failure at either link restores the toolbox, and one at the
// view switch also has to stop the capture.
void MeetingCommands::OnShareStarted(int32_t code) {
    if (code != 0) {
        HandleHttpError(code);
        VLOG_WARNING("start sharing failed. error code = %d", code);
        // One toast, chosen by the code (HandleHttpError's): no second, fixed text.
        Queue("share start failed", Needs::Panel, [this] { ShareFailed(); });
        return;
    }
    VLOG_INFO("start sharing success.");
    Conference()->switchView(SWITCH_VIEW_SHARE, [this](int32_t switched) { OnShareViewSwitched(switched); });
}

void MeetingCommands::OnShareViewSwitched(int32_t code) {
    if (code != 0) {
        HandleHttpError(code);
        VLOG_WARNING("Switch view failed, ec = %d", code);
        Queue("share view failed", Needs::Panel, [this] {
            ShareFailed();
            // The share did start: undo it.
            Desktop()->stopDesktopShareAsync(LogFailure());
        });
        return;
    }
    // Asks for the streams as well because the step uses Streams() without testing it. The frame,
    // view state and owner change only here, after both engine calls have succeeded.
    Queue("share started", Needs::PanelAndStreams, [this] {
        // Read when the step runs. A share begun on joining passes false, one begun during the
        // meeting passes true.
        m_host.FrameOnSharing(!m_shareOnJoin);
        m_meeting.m_status.viewState = VexME::ConferenceStatus::Desktop;
        m_meeting.m_status.ownerUid = m_meeting.m_selfUid;
        m_host.Streams()->OnViewChanged(false);
    });
}

void MeetingCommands::ShareFailed() {
    // The toolbox shows the view that is really on screen again.
    m_host.PanelHandleSwitchViewFailed();
}

void MeetingCommands::EnterVideoMode() {
    // Has to come before the view state is overwritten below, since that state is the only sign
    // here that a share of the desktop is to be stopped.
    if (m_meeting.m_status.viewState == VexME::ConferenceStatus::Desktop) {
        Desktop()->stopDesktopShareAsync(LogFailure());
    }
    // The video view shows at once, whatever the engine answers.
    m_meeting.m_status.viewState = VexME::ConferenceStatus::Video;
    Queue("EnterVideoMode", Needs::PanelAndStreams, [this] {
        m_host.FrameOnVideo();
        m_host.Streams()->OnViewChanged(false);
    });
    Conference()->switchView(SWITCH_VIEW_VIDEO, LogFailure());
}

// Unlike the video view, the whiteboard is shown only after the engine has accepted the switch; a
// refusal lets the panel put its toolbox back.
void MeetingCommands::EnterWhiteboard() {
    if (m_meeting.m_status.viewState == VexME::ConferenceStatus::Desktop) {
        Desktop()->stopDesktopShareAsync(LogFailure());
    }
    Conference()->switchView(SWITCH_VIEW_WHITEBOARD, [this](int32_t code) {
        if (code != 0) {
            VLOG_WARNING("return %d", code);
            HandleHttpError(code);
            Queue("whiteboard failed", Needs::Panel, [this] { m_host.PanelHandleSwitchViewFailed(); });
        } else {
            Queue("whiteboard", Needs::Panel, [this] { OnWhiteboard(); });
        }
    });
}

void MeetingCommands::OnWhiteboard() {
    m_meeting.m_status.viewState = VexME::ConferenceStatus::Whiteboard;
    m_host.FrameOnWhiteboard();
    // The step was queued with Needs::Panel, so the streams may be missing here and are tested.
    if (MeetingStreams* streams = m_host.Streams()) {
        streams->OnViewChanged(false);
    }
}

void MeetingCommands::ExcludeWindow() {
    VexME::VexDesktopManagerI* desktop = Desktop();
    // The list is rebuilt from nothing each time, so windows that have closed since drop out and
    // none is entered twice.
    desktop->clearExcludedWindows();
    for (const VexME::NativeWindow& window : m_host.CaptureExcludedWindows()) {
        desktop->excludeWindow(window);
    }
}

// ---- Host commands ------------------------------------------------------------------

void MeetingCommands::OnTransferHost(const std::string& uid) {
    Conference()->transferHost(uid, [this](int32_t code) {
        if (code == 0) {
            // The toolbox and the list learn the new host from the role callbacks.
            Queue("transfer host", Needs::Meeting, [this] { m_meeting.m_role = VexME::Role::Participant; });
        } else {
            VLOG_WARNING("transfer host return %d", code);
            HandleHttpError(code);
        }
    });
}

void MeetingCommands::OnLockMeeting(bool lock) {
    const std::map<std::string, bool> options{{"locked", lock}};
    // The map names just the one option to change. The panel is told from the captured `lock` once
    // the engine has answered 0, so a refused lock never shows as locked.
    Conference()->updateOptions(options, [this, lock](int32_t code) {
        if (code == 0) {
            Queue("lock meeting", Needs::Panel, [this, lock] { m_host.PanelOnLocked(lock); });
        } else {
            VLOG_WARNING("lock meeting return %d", code);
            HandleHttpError(code);
        }
    });
}

void MeetingCommands::OnDisableUnmuteSelf(bool disable) {
    // The event says "disable" while the engine's option and the panel say "enabled": disable =
    // true sends unmuteSelfEnabled = false.
    const bool enabled = !disable;
    const std::map<std::string, bool> options{{"unmuteSelfEnabled", enabled}};
    Conference()->updateOptions(options, [this, enabled](int32_t code) {
        if (code == 0) {
            Queue("unmute self option", Needs::Panel, [this, enabled] { m_host.PanelOnUnmuteSelfEnabled(enabled); });
        } else {
            VLOG_WARNING("unmute self option return %d", code);
            HandleHttpError(code);
        }
    });
}

// Kind 1 addresses everybody else, any other kind the one member in `uidText`. For one member, a
// mute or a change to oneself is applied to model, panel and streams at once; unmuting somebody
// else only shows the invitation, as that member decides.
void MeetingCommands::OnAudioMute(int kind, const wxString& uidText, bool muted) {
    const ParticipantState state = muted ? PARTICIPANT_AUDIO_MUTED : PARTICIPANT_AUDIO_ON;
    MeetingStreams* streams = m_host.Streams();
    if (kind == 1) {
        // Everybody but the local member; the host's own row is not this event's.
        for (VexME::Member& member : m_meeting.m_members) {
            if (member.local) {
                continue;
            }
            member.audioOn = muted ? 0 : 1;
            m_host.PanelOnParticipantStateChange(member.uid, state, false);
        }
        if (streams) {
            streams->SetAllAudioMuted();
        }
        return;
    }

    // The event carries a wide string; the model's uids are UTF-8 bytes.
    const std::string uid = uidText.utf8_string();
    // Stays null for a uid that is not in the list. A mute then still reaches the panel and the
    // streams by uid, and only the model entry is skipped.
    VexME::Member* found = nullptr;
    for (VexME::Member& member : m_meeting.m_members) {
        if (member.uid == uid) {
            found = &member;
            break;
        }
    }
    const wxString name =
        found ? m_host.EllipsizeForCenterToast(wxString::FromUTF8(found->displayName), Style::MESSAGE_TIPS_SIZE.GetWidth() / 3)
              : wxString();
    const bool self = found && found->local;
    // Three cases: self with muted = false sets audioOn to 1, another member with muted = true
    // sets it to 0, and another member with muted = false goes to the toast without touching the
    // model.
    if (self || muted) {
        if (found) {
            found->audioOn = muted ? 0 : 1;
        }
        m_host.PanelOnParticipantStateChange(uid, state, self);
        if (streams) {
            streams->SetAudioMuted(uid, muted);
        }
    } else {
        // The member's row and tile change when the engine reports the unmute.
        m_host.ShowCenterToast({InviteUnmuteText(name)}, RES_TOAST_MIC_PNG);
    }
}

// ---- Local media, layout and display ------------------------------------------------

void MeetingCommands::OnCameraMuted(bool muted) {
    MeetingStreams* streams = m_host.Streams();
    if (!streams) {
        return;
    }
    for (VexME::Member& member : m_meeting.m_members) {
        // The local member is found by uid, and the model is updated before the streams are told.
        // With muted = true, videoOn becomes 0.
        if (member.uid == m_meeting.m_selfUid) {
            member.videoOn = muted ? 0 : 1;
            break;
        }
    }
    streams->SetVideoMuted(m_meeting.m_selfUid, muted);
}

void MeetingCommands::OnVideoPageRoll(int direction) {
    MeetingStreams* streams = m_host.Streams();
    if (!streams) {
        return;
    }
    // Compared as whole values, not as bits, so a direction of 48 (both set) turns no page.
    if (direction == PAGE_ROLL_PREVIOUS) {
        streams->PageLeft();
    } else if (direction == PAGE_ROLL_NEXT) {
        streams->PageRight();
    }
}

// Streams and panel are tested separately, so either one gets the picture even when the other does
// not exist.
void MeetingCommands::OnAvatarDownloaded(const std::string& url) {
    if (MeetingStreams* streams = m_host.Streams()) {
        streams->OnAvatarDownloaded(url);
    }
    if (m_host.HasMeetingPanel()) {
        m_host.PanelOnAvatarDownloaded(url);
    }
}

void MeetingCommands::OnGalleryPageBtnDown(int action) {
    VLOG_DEBUG("page action: %d", action);
    if (!m_host.HasMeetingPanel()) {
        return;
    }
    // Any nonzero action means right and 0 means left. This goes through the panel, whereas
    // OnVideoPageRoll moves the streams' page itself.
    if (action != 0) {
        m_host.PanelOnVideoPageRight();
    } else {
        m_host.PanelOnVideoPageLeft();
    }
}

void MeetingCommands::OnGalleryPageBtnActive() {
    if (m_host.HasMeetingPanel()) {
        m_host.PanelSetPaginationActive();
    }
}

void MeetingCommands::OnVideoRenderViewClick() {
    if (m_host.HasMeetingPanel()) {
        m_host.PanelOnMeetingPanelClickFromApp();
    }
}

void MeetingCommands::OnFocusVideo(const FocusVideoEvent& event) {
    if (!m_host.HasMeetingPanel()) {
        return;
    }
    MeetingStreams* streams = m_host.Streams();
    const wxAny tag = event.m_tag;
    // The same event works as a toggle: while a video is focused, the next one restores the boxes,
    // whichever member its tag names.
    if (m_host.PanelIsVideoFocusing()) {
        m_host.PanelRestoreVideoBox();
        if (streams) {
            streams->UnFocusVideo(tag, false);
        }
    } else {
        // Decided before the boxes make room: a member who has just left is not focused, and
        // the screen stays as it is.
        if (streams && !streams->CanFocusVideo(tag)) {
            return;
        }
        m_host.PanelHideVideoBox(event);
        if (streams) {
            streams->FocusVideo(tag);
        }
    }
}

// Ignored while the panel still shows a focused video; that state is left through OnFocusVideo.
void MeetingCommands::OnFocusEnded(const FocusVideoEvent& event) {
    if (!m_host.HasMeetingPanel() || m_host.PanelIsVideoFocusing()) {
        return;
    }
    if (MeetingStreams* streams = m_host.Streams()) {
        streams->UnFocusVideo(event.m_tag, false);  // nothing unless that focus still holds there
    }
}

void MeetingCommands::OnViewModeChange(int viewMode) {
    // Stored before the timer starts because ApplyViewMode passes no mode on. When the mode
    // changes again before the timer fires, the later value is the one in force.
    m_meeting.m_viewMode = viewMode;
    // The boxes are laid out again a moment later, on the GUI thread; the meeting may
    // have ended by then.
    m_viewModeTimer.StartOnce(VIEW_MODE_DELAY_MS);
}

void MeetingCommands::ApplyViewMode() {
    MeetingStreams* streams = m_host.Streams();
    if (!m_host.HasMeetingPanel() || !streams) {
        return;
    }
    m_host.PanelOnViewModeChanged();
    streams->OnViewChanged(false);
}

void MeetingCommands::OnShowSelfWithActive(bool flag) {
    if (!m_host.HasMeetingPanel()) {
        return;
    }
    const int code = Video()->enableActiveVideoWithSelf(flag);
    if (code != 0) {
        VLOG_WARNING("enableActiveVideoWithSelf return %d", code);
    }
}

void MeetingCommands::OnShowMirrorInLocalVideo(bool flag) {
    VLOG_DEBUG("ShowMirrorInLocalVideoEvent: %d", flag ? 1 : 0);
    SetLocalMirror(Video(), flag);
}

void MeetingCommands::SetLocalMirror(VexME::VexVideoManagerI* video, bool flag) {
    // A missing video manager is treated like an engine failure with code -1: it is logged and
    // nothing else happens, so callers may pass null.
    const int code = video ? video->enableLocalVideoMirroringPreview(flag) : -1;
    if (code != 0) {
        VLOG_WARNING("enableLocalVideoMirroringPreview return %d", code);
    }
}

void MeetingCommands::ApplyStoredLocalMirror(VexME::VexVideoManagerI* video) {
    bool mirror = ConfigKey::VIDEO_MIRROR_DEFAULT;
    {
        // The inner block closes the configuration before the engine is called. A key that is
        // absent gives the default.
        ConfigFile config;
        config->Read(ConfigKey::VIDEO_MIRROR, &mirror, ConfigKey::VIDEO_MIRROR_DEFAULT);
    }
    VLOG_INFO("stored local mirror: %d", mirror ? 1 : 0);
    SetLocalMirror(video, mirror);
}

void MeetingCommands::OnToggleVPP(bool flag) {
    if (m_host.HasMeetingPanel()) {
        Video()->enableVideoPostProcessing(false, flag, 0);
    }
}

void MeetingCommands::OnToggleStatistics() {
    MeetingStreams* streams = m_host.Streams();
    if (!streams) {
        return;
    }
    streams->ToggleStatistics();
    // The timer goes by its own running state and not by an answer from ToggleStatistics, so the
    // two stay in step only as long as nothing else switches one of them alone.
    if (wxTimer* timer = m_parts.statisticsTimer) {
        if (timer->IsRunning()) {
            timer->Stop();
        } else {
            timer->Start(STATISTICS_PERIOD_MS, wxTIMER_CONTINUOUS);
        }
    }
}

void MeetingCommands::OnToast(const ToastEvent& event) {
    if (event.m_secondDisplay) {
        // Meant for the second display: dropped while only one is used.
        if (m_host.HasMeetingPanel() && m_host.PanelIsMultiDisplay()) {
            m_host.PanelShowSecondFrameToast(event);
        }
        return;
    }
    m_host.ShowCenterToast(event.m_messages, event.m_icon);
}

void MeetingCommands::OnDisplayMayChanged() {
    MeetingStreams* streams = m_host.Streams();
    if (!m_host.HasMeetingPanel() || !streams || m_host.PanelIsHiddenAll()) {
        return;
    }
    // Read before PanelCheckDisplay looks at the displays again; in the other order both answers
    // could agree and a change would be missed.
    const bool before = m_host.PanelIsMultiDisplay();
    const bool now = m_host.PanelCheckDisplay();
    if (now != before) {
        // The windows of the new arrangement stay out of the capture.
        ExcludeWindow();
    }
    // Called even when the arrangement is unchanged. Going from one display to two, before = false
    // and now = true: the exclusions are rebuilt, then the streams get the second display's box;
    // with now = false they get null.
    streams->EnableMultiDisplay(now, now ? m_host.PanelSecondDisplayBox() : nullptr);
}

void MeetingCommands::OnActivate(bool active) {
    if (active) {
        m_host.FrameDeiconize();
    }
}

void MeetingCommands::OnUpdateInstall() {
    m_host.ShowInstallMessageBox();
}

// On success only the installing box is closed. On failure the controller is reset first, so it is
// already back in its starting state when the failure box appears.
void MeetingCommands::OnUpdatePostInstall(bool installed) {
    if (installed) {
        m_host.EndInstallMessageBox();
        return;
    }
    if (m_parts.updates) {
        m_parts.updates->Reset();
    }
    m_host.ShowInstallFailedMessageBox();
}

}  // namespace Fenwyr
}  // namespace Veltrano
