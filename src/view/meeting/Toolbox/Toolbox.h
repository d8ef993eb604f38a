#pragma once

#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include "model/Meeting.h"
#include "view/meeting/Toolbox/ToolboxStateEvent.h"

namespace Veltrano {
namespace Fenwyr {

class MeetingController;
class SettingController;
class ToolboxHeader;
class ToolboxFooter;
class ToolboxHome;
class ToolboxInviteBody;
class ToolboxParticipantsBody;
class SettingBody;

// The in-meeting control panel: a borderless rounded popup with a header, one page (home,
// invite, participants or settings) and a footer. It switches pages on ToolboxStateEvent,
// relays the meeting panel's participant, media-state, role, lock and volume calls to its
// windows, and hides itself when nothing has reached it for the idle timeout (15000 ms):
// every click, combo-box or notebook event, scroll and pan that travels up to it restarts the
// countdown, and so does every page change. It never takes the pointer or keyboard grab, so
// the meeting screen below stays usable. The hide timer runs only while the toolbox is shown.
//
// Built in two steps: construct, then Create(parent, code, setting controller, meeting
// controller); both controllers are borrowed and must outlive the toolbox. GUI thread only.
class Toolbox : public wxPopupTransientWindow {
public:
    static constexpr int DEFAULT_IDLE_TIMEOUT_MS = 15000;

    Toolbox();
    ~Toolbox() override;

    bool Create(wxWindow* parent, const wxString& inviteCode, SettingController* settingController,
                MeetingController* meetingController);

    // ---- Called by the meeting panel ----
    void SetInviteCode(const wxString& code);
    void SetParticipants(int count);
    void OnParticipantJoin(const Participant& participant);
    void UpdateParticipants(const std::vector<Participant>& participants);
    void OnParticipantLeave(const std::string& uid);
    void OnParticipantStateChange(const std::string& uid, ParticipantState state, bool isSelf);
    void OnParticipantVolume(const std::string& uid, int volume, bool isSelf);
    void OnSelfVideoStateChange(bool on);
    void OnAuditionVolume(int volume);
    void OnHostChanged(const std::string& uid);
    void OnAvatarDownloaded(const std::string& url);
    // The meeting panel's media state: 0 video, 1 sending a share, 2 receiving one, 3 whiteboard.
    void OnMediaState(int state);
    // The local participant's host rights.
    void EnableControl(bool enable);
    // Whether participants may unmute themselves.
    void EnableUnmuteSelf(bool enable);
    void OnLocked(bool locked);
    // Closes an open mute-all question as cancelled.
    void OnDisconnect();
    void Show() { Show(true); }
    // Back to the home page (queued), then hidden.
    void Hide();
    // Hides after `ms` without input.
    void HideAfter(int ms);
    // Restarts the idle countdown.
    void ResetTimer();
    // The toolbox's own top-level windows (settings popups, the home page's question, the host
    // control popup), to keep out of the desktop capture.
    wxWindowList GetTopWindows() const;

    // The plain window show: no grab. Hiding stops the idle countdown.
    bool Show(bool show) override;
    // Asked by the popup framework: hides only with m_dismissOnDeactivate and when neither
    // the toolbox nor a window inside it is active.
    void Dismiss() override;

    // Idle timeout used by ResetTimer and the page switches (tests shorten it).
    void SetIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
    bool IsHideTimerRunning() const { return m_hideTimer.IsRunning(); }

    ToolboxHeader* GetHeader() const { return m_header; }
    ToolboxFooter* GetFooter() const { return m_footer; }
    ToolboxHome* GetHome() const { return m_home; }
    ToolboxInviteBody* GetInvite() const { return m_invite; }
    ToolboxParticipantsBody* GetParticipants() const { return m_participants; }
    SettingBody* GetSettingsPage() const { return m_setting; }

    // Set by the meeting panel: false in video mode, true while sharing, receiving or in the
    // whiteboard.
    bool m_dismissOnDeactivate = false;

protected:
    void PostCreation();

private:
    void ResetState();
    void RestartIfShown();
    void OnStateChanged(ToolboxStateEvent& event);
    void OnClick(wxCommandEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnPanGesture(wxPanGestureEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnHideTimer(wxTimerEvent& event);

    ToolboxHeader* m_header = nullptr;
    ToolboxFooter* m_footer = nullptr;
    ToolboxParticipantsBody* m_participants = nullptr;
    ToolboxHome* m_home = nullptr;
    ToolboxInviteBody* m_invite = nullptr;
    SettingBody* m_setting = nullptr;
    wxString m_inviteCode;
    SettingController* m_settingController = nullptr;
    MeetingController* m_meetingController = nullptr;
    wxTimer m_hideTimer;
    int m_idleTimeoutMs = DEFAULT_IDLE_TIMEOUT_MS;
};

}  // namespace Fenwyr
}  // namespace Veltrano
