#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/any.h>
#include <wx/event.h>
#include <wx/string.h>

// The custom event vocabulary of the client. Every event is created on the heap and
// handed to the application object with wxQueueEvent, from any thread; the
// application owns it from then on and handles it on the GUI thread.
//
// Each class is built with its own event type and window id 0 by default (the
// update install events with -1), carries its fields as public members that a
// poster fills, and copies every field in Clone.

namespace Veltrano {

class AvatarDownloadedEvent;
class UpdateCheckCompletedEvent;
class UpdateDownloadingEvent;
class UpdateDownloadedEvent;
class UpdateInstallEvent;
class UpdatePostInstallEvent;

// Made in this order at start-up; the numbers are never stored or sent.
wxDECLARE_EVENT(vtEVT_AVATAR_DOWNLOADED, AvatarDownloadedEvent);
wxDECLARE_EVENT(vtEVT_UPDATE_CHECK_COMPLETE, UpdateCheckCompletedEvent);
wxDECLARE_EVENT(vtEVT_UPDATE_DOWNLOADING, UpdateDownloadingEvent);
wxDECLARE_EVENT(vtEVT_UPDATE_DOWNLOADED, UpdateDownloadedEvent);
wxDECLARE_EVENT(vtEVT_UPDATE_INSTALL, UpdateInstallEvent);
wxDECLARE_EVENT(vtEVT_UPDATE_POST_INSTALL, UpdatePostInstallEvent);

namespace Fenwyr {

class JoinMeetingEvent;
class RunFunctionEvent;
class LoginEvent;
class HangupEvent;
class SwitchViewEvent;
class CameraMuteEvent;
class VideoPageRollEvent;
class AudioMuteEvent;
class ToggleStatisticsEvent;
class DisplayMayChangeEvent;
class MeetingLockEvent;
class UnmuteSelfDisableEvent;
class TransferHostEvent;
class ToastEvent;
class ShowSelfWithActiveEvent;
class ShowMirrorInLocalVideoEvent;
class ToggleVPPEvent;
class FocusVideoEvent;
class OnViewModeChangeEvent;
class OnGalleryPageBtnActiveEvent;
class OnGalleryPageBtnDownEvent;
class MeetingPanelViewClickEvent;
class ChangeServerEvent;
class QuitAppEvent;

// Made in this order at start-up; the numbers are never stored or sent.
wxDECLARE_EVENT(fwEVT_JOIN_MEETING, JoinMeetingEvent);
wxDECLARE_EVENT(fwEVT_RUN_FUNCTION, RunFunctionEvent);
wxDECLARE_EVENT(fwEVT_LOGIN, LoginEvent);
wxDECLARE_EVENT(fwEVT_HANG_UP, HangupEvent);
wxDECLARE_EVENT(fwEVT_SWITCH_VIEW, SwitchViewEvent);
wxDECLARE_EVENT(fwEVT_CAMERA_MUTE, CameraMuteEvent);
wxDECLARE_EVENT(fwEVT_VIDEO_PAGE_ROLL, VideoPageRollEvent);
wxDECLARE_EVENT(fwEVT_AUDIO_MUTE, AudioMuteEvent);
wxDECLARE_EVENT(fwEVT_TOGGLE_STATISTICS, ToggleStatisticsEvent);
wxDECLARE_EVENT(fwEVT_DISPLAY_MAY_CHANGE, DisplayMayChangeEvent);
wxDECLARE_EVENT(fwEVT_MEETING_LOCK, MeetingLockEvent);
wxDECLARE_EVENT(fwEVT_UNMUTESELF_DISABLE, UnmuteSelfDisableEvent);
wxDECLARE_EVENT(fwEVT_TRANSFER_HOST, TransferHostEvent);
wxDECLARE_EVENT(fwEVT_SHOW_TOAST, ToastEvent);
wxDECLARE_EVENT(fwEVT_SHOW_SLEF_WITH_ACTIVE, ShowSelfWithActiveEvent);
wxDECLARE_EVENT(fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT, ShowMirrorInLocalVideoEvent);
wxDECLARE_EVENT(fwEVT_TOGGLE_VPP, ToggleVPPEvent);
wxDECLARE_EVENT(fwEVT_FOCUS_VIDEO, FocusVideoEvent);
// The meeting screen ended a focus of its own accord (restored from its button, the display or the
// view changed): the tag of the tile it no longer enlarges.
wxDECLARE_EVENT(fwEVT_FOCUS_ENDED, FocusVideoEvent);
wxDECLARE_EVENT(fwEVT_VIEW_MODE_CHANGE, OnViewModeChangeEvent);
wxDECLARE_EVENT(fwEVT_GALLERY_PAGE_BTN_ACTIVE, OnGalleryPageBtnActiveEvent);
wxDECLARE_EVENT(fwEVT_GALLERY_PAGE_BTN_DOWN, OnGalleryPageBtnDownEvent);
wxDECLARE_EVENT(fwEVT_MEETING_PANEL_VIEW_CLICK, MeetingPanelViewClickEvent);
wxDECLARE_EVENT(fwEVT_SERVER_CHANGE, ChangeServerEvent);
wxDECLARE_EVENT(fwEVT_QUIT_APP, QuitAppEvent);

// An event without fields of its own: only the wxEvent part is copied.
#define VT_PLAIN_EVENT(Name, Type)                                                \
    class Name : public wxEvent {                                                 \
    public:                                                                       \
        explicit Name(wxEventType type = Type, int id = 0) : wxEvent(id, type) {} \
        ~Name() override = default;                                               \
        wxEvent* Clone() const override { return new Name(*this); }               \
    }

// ---- Application core ------------------------------------------------------------

// A closure to run on the GUI thread; the only way an engine thread or a completion
// callback touches the client. Each copy runs its own copy of the closure.
class RunFunctionEvent : public wxEvent {
public:
    explicit RunFunctionEvent(std::function<void()> function = {}, wxEventType type = fwEVT_RUN_FUNCTION,
                              int id = 0)
        : wxEvent(id, type), m_function(std::move(function)) {}
    ~RunFunctionEvent() override = default;
    wxEvent* Clone() const override { return new RunFunctionEvent(*this); }

    std::function<void()> m_function;
};

// Asks for a new login (the home panel's retry, a server switch).
VT_PLAIN_EVENT(LoginEvent, fwEVT_LOGIN);

// Asks for a view of the meeting: 0 video, 1 desktop sharing, 2 whiteboard.
class SwitchViewEvent : public wxEvent {
public:
    explicit SwitchViewEvent(wxEventType type = fwEVT_SWITCH_VIEW, int id = 0, int view = 0)
        : wxEvent(id, type), m_view(view) {}
    ~SwitchViewEvent() override = default;
    wxEvent* Clone() const override { return new SwitchViewEvent(*this); }

    int m_view;
};

// The answer part of a request event; senders leave it at its defaults.
class ServerRspEvent : public wxEvent {
public:
    explicit ServerRspEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxEvent(id, type) {}
    ~ServerRspEvent() override = default;
    wxEvent* Clone() const override { return new ServerRspEvent(*this); }

    int m_rspCode = 0;
    std::string m_rspText;
};

// Asks the application to create, join or cancel a meeting.
class JoinMeetingEvent : public ServerRspEvent {
public:
    enum Action : int32_t {
        CREATE = 0,  // an instant meeting
        SHARE = 1,   // an instant meeting that starts with a desktop share
        JOIN = 2,    // by code, or by number and domain
        CANCEL = 3,  // the join under way, or the meeting
    };

    explicit JoinMeetingEvent(wxEventType type = fwEVT_JOIN_MEETING, int id = 0) : ServerRspEvent(type, id) {}
    JoinMeetingEvent(const JoinMeetingEvent&) = default;
    JoinMeetingEvent(JoinMeetingEvent&&) = default;
    ~JoinMeetingEvent() override = default;
    wxEvent* Clone() const override { return new JoinMeetingEvent(*this); }

    std::string m_code;    // the eight digits of a join by code
    std::string m_domain;  // "teams.meeting" from the join dial
    std::string m_number;
    bool m_cameraOn = true;
    bool m_micOn = true;
    Action m_action = CREATE;
};

// Turns the statistics overlay on or off.
VT_PLAIN_EVENT(ToggleStatisticsEvent, fwEVT_TOGGLE_STATISTICS);

// Turns the engine's video post-processing on or off.
class ToggleVPPEvent : public wxEvent {
public:
    explicit ToggleVPPEvent(wxEventType type = fwEVT_TOGGLE_VPP, int id = 0, bool flag = false)
        : wxEvent(id, type), m_flag(flag) {}
    ~ToggleVPPEvent() override = default;
    wxEvent* Clone() const override { return new ToggleVPPEvent(*this); }

    bool m_flag;
};

// Activates the gallery's page buttons.
VT_PLAIN_EVENT(OnGalleryPageBtnActiveEvent, fwEVT_GALLERY_PAGE_BTN_ACTIVE);

// ---- Meeting screen and toolbox --------------------------------------------------

// The user hung up.
VT_PLAIN_EVENT(HangupEvent, fwEVT_HANG_UP);

// The local camera was just turned off (true) or on (false).
class CameraMuteEvent : public wxEvent {
public:
    explicit CameraMuteEvent(wxEventType type = fwEVT_CAMERA_MUTE, int id = 0, bool muted = false)
        : wxEvent(id, type), m_muted(muted) {}
    ~CameraMuteEvent() override = default;
    wxEvent* Clone() const override { return new CameraMuteEvent(*this); }

    bool m_muted;
};

// The pager moved: 16 (wxLEFT) previous page, 32 (wxRIGHT) next page.
class VideoPageRollEvent : public wxEvent {
public:
    explicit VideoPageRollEvent(wxEventType type = fwEVT_VIDEO_PAGE_ROLL, int id = 0, int direction = 0)
        : wxEvent(id, type), m_direction(direction) {}
    ~VideoPageRollEvent() override = default;
    wxEvent* Clone() const override { return new VideoPageRollEvent(*this); }

    int m_direction;
};

// A microphone changed after the engine accepted it: type 0 one member (m_uid),
// type 1 every member (mute all).
class AudioMuteEvent : public wxEvent {
public:
    explicit AudioMuteEvent(wxEventType type = fwEVT_AUDIO_MUTE, int id = 0) : wxEvent(id, type) {}
    AudioMuteEvent(const AudioMuteEvent&) = default;
    ~AudioMuteEvent() override = default;
    wxEvent* Clone() const override { return new AudioMuteEvent(*this); }

    int m_type = 0;
    wxString m_uid;
    bool m_muted = false;
};

// Locks (true) or unlocks the meeting.
class MeetingLockEvent : public wxEvent {
public:
    explicit MeetingLockEvent(wxEventType type = fwEVT_MEETING_LOCK, int id = 0, bool locked = false)
        : wxEvent(id, type), m_locked(locked) {}
    ~MeetingLockEvent() override = default;
    wxEvent* Clone() const override { return new MeetingLockEvent(*this); }

    bool m_locked;
};

// Forbids (true) or allows members to unmute themselves.
class UnmuteSelfDisableEvent : public wxEvent {
public:
    explicit UnmuteSelfDisableEvent(wxEventType type = fwEVT_UNMUTESELF_DISABLE, int id = 0,
                                    bool disabled = false)
        : wxEvent(id, type), m_disabled(disabled) {}
    ~UnmuteSelfDisableEvent() override = default;
    wxEvent* Clone() const override { return new UnmuteSelfDisableEvent(*this); }

    bool m_disabled;
};

// Makes the member with this uid (UTF-8) the host.
class TransferHostEvent : public wxEvent {
public:
    explicit TransferHostEvent(wxEventType type = fwEVT_TRANSFER_HOST, int id = 0,
                               const std::string& uid = "")
        : wxEvent(id, type), m_uid(uid) {}
    ~TransferHostEvent() override = default;
    wxEvent* Clone() const override { return new TransferHostEvent(*this); }

    std::string m_uid;
};

// A toast: translated lines, the resource path of the icon above them, and whether
// it belongs on the second display's frame.
class ToastEvent : public wxEvent {
public:
    explicit ToastEvent(wxEventType type = fwEVT_SHOW_TOAST, int id = 0) : wxEvent(id, type) {}
    ~ToastEvent() override = default;
    wxEvent* Clone() const override { return new ToastEvent(*this); }

    std::vector<wxString> m_messages;
    wxString m_icon;
    bool m_secondDisplay = false;
};

// ---- Video tiles and boxes -------------------------------------------------------

// A tile was double-clicked; the tag names the tile.
class FocusVideoEvent : public wxEvent {
public:
    explicit FocusVideoEvent(wxEventType type = fwEVT_FOCUS_VIDEO, int id = 0, const wxAny& tag = wxAny())
        : wxEvent(id, type), m_tag(tag) {}
    ~FocusVideoEvent() override = default;
    wxEvent* Clone() const override { return new FocusVideoEvent(*this); }

    wxAny m_tag;
};

// The gallery's page arrows: 0 previous page, non-zero next page.
class OnGalleryPageBtnDownEvent : public wxEvent {
public:
    explicit OnGalleryPageBtnDownEvent(wxEventType type = fwEVT_GALLERY_PAGE_BTN_DOWN, int id = 0,
                                       int action = 0)
        : wxEvent(id, type), m_action(action) {}
    ~OnGalleryPageBtnDownEvent() override = default;
    wxEvent* Clone() const override { return new OnGalleryPageBtnDownEvent(*this); }

    int m_action;
};

// A click on a tile or the gallery.
VT_PLAIN_EVENT(MeetingPanelViewClickEvent, fwEVT_MEETING_PANEL_VIEW_CLICK);

// ---- Main window and launch screen -----------------------------------------------

// The display arrangement may have changed.
VT_PLAIN_EVENT(DisplayMayChangeEvent, fwEVT_DISPLAY_MAY_CHANGE);

// Asks the application to quit.
VT_PLAIN_EVENT(QuitAppEvent, fwEVT_QUIT_APP);

// ---- Settings ----------------------------------------------------------------------

// Whether the own video may show in the main window while the user speaks.
class ShowSelfWithActiveEvent : public wxEvent {
public:
    explicit ShowSelfWithActiveEvent(wxEventType type = fwEVT_SHOW_SLEF_WITH_ACTIVE, int id = 0,
                                     bool show = false)
        : wxEvent(id, type), m_show(show) {}
    ~ShowSelfWithActiveEvent() override = default;
    wxEvent* Clone() const override { return new ShowSelfWithActiveEvent(*this); }

    bool m_show;
};

// Whether the own video is shown mirrored.
class ShowMirrorInLocalVideoEvent : public wxEvent {
public:
    explicit ShowMirrorInLocalVideoEvent(wxEventType type = fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT,
                                         int id = 0, bool mirror = false)
        : wxEvent(id, type), m_mirror(mirror) {}
    ~ShowMirrorInLocalVideoEvent() override = default;
    wxEvent* Clone() const override { return new ShowMirrorInLocalVideoEvent(*this); }

    bool m_mirror;
};

// The video layout chosen in the settings: 0 gallery, 1 speaker.
class OnViewModeChangeEvent : public wxEvent {
public:
    explicit OnViewModeChangeEvent(wxEventType type = fwEVT_VIEW_MODE_CHANGE, int id = 0, int viewMode = 1)
        : wxEvent(id, type), m_viewMode(viewMode) {}
    ~OnViewModeChangeEvent() override = default;
    wxEvent* Clone() const override { return new OnViewModeChangeEvent(*this); }

    int m_viewMode;
};

// ---- Server selection --------------------------------------------------------------

// The server selection changed; `relogin` asks for a logout and a new login.
class ChangeServerEvent : public wxEvent {
public:
    explicit ChangeServerEvent(wxEventType type = fwEVT_SERVER_CHANGE, int id = 0, bool relogin = true)
        : wxEvent(id, type), relogin(relogin) {}
    ~ChangeServerEvent() override = default;
    wxEvent* Clone() const override { return new ChangeServerEvent(*this); }

    bool relogin;
};

#undef VT_PLAIN_EVENT

}  // namespace Fenwyr

// An avatar download ended (AvatarService); the views that show `m_url` ask for it again.
class AvatarDownloadedEvent : public wxEvent {
public:
    explicit AvatarDownloadedEvent(wxEventType type = vtEVT_AVATAR_DOWNLOADED, int id = 0,
                                   const std::string& url = "")
        : wxEvent(id, type), m_url(url) {}
    ~AvatarDownloadedEvent() override = default;
    wxEvent* Clone() const override { return new AvatarDownloadedEvent(*this); }

    std::string m_url;  // the URL exactly as it was queued
};

// ---- Software update -------------------------------------------------------------

// An update check ended; posted to the About box.
class UpdateCheckCompletedEvent : public wxEvent {
public:
    explicit UpdateCheckCompletedEvent(wxEventType type = vtEVT_UPDATE_CHECK_COMPLETE, int id = 0)
        : wxEvent(id, type) {}
    ~UpdateCheckCompletedEvent() override = default;
    wxEvent* Clone() const override { return new UpdateCheckCompletedEvent(*this); }
};

// Progress of the package download; posted to the About box.
class UpdateDownloadingEvent : public wxEvent {
public:
    explicit UpdateDownloadingEvent(wxEventType type = vtEVT_UPDATE_DOWNLOADING, int id = 0,
                                    uint32_t downloaded = 0, uint32_t total = 0)
        : wxEvent(id, type), m_downloaded(downloaded), m_total(total) {}
    ~UpdateDownloadingEvent() override = default;
    wxEvent* Clone() const override { return new UpdateDownloadingEvent(*this); }

    uint32_t m_downloaded;
    uint32_t m_total;
};

// The package download ended (true: complete and verified); posted to the About box.
class UpdateDownloadedEvent : public wxEvent {
public:
    explicit UpdateDownloadedEvent(wxEventType type = vtEVT_UPDATE_DOWNLOADED, int id = 0,
                                   bool success = false)
        : wxEvent(id, type), m_success(success) {}
    ~UpdateDownloadedEvent() override = default;
    wxEvent* Clone() const override { return new UpdateDownloadedEvent(*this); }

    bool m_success;
};

// The install of a downloaded package starts.
class UpdateInstallEvent : public wxEvent {
public:
    explicit UpdateInstallEvent(wxEventType type = vtEVT_UPDATE_INSTALL, int id = -1) : wxEvent(id, type) {}
    ~UpdateInstallEvent() override = default;
    wxEvent* Clone() const override { return new UpdateInstallEvent(*this); }
};

// The install ended; true when the device-management service installed the package.
class UpdatePostInstallEvent : public wxEvent {
public:
    explicit UpdatePostInstallEvent(wxEventType type = vtEVT_UPDATE_POST_INSTALL, int id = -1,
                                    bool success = false)
        : wxEvent(id, type), m_success(success) {}
    ~UpdatePostInstallEvent() override = default;
    wxEvent* Clone() const override { return new UpdatePostInstallEvent(*this); }

    bool m_success;
};

}  // namespace Veltrano
