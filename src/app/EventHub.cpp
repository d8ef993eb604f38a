/*
 * Connects the application's events to its handlers and carries closures to the GUI thread.
 * PostToGui wraps a closure in an event and queues it; the event loop later hands that event to
 * OnFunction, which runs the closure through RunClosure and logs a standard exception.
 * BindEventsProcess makes these connections, so it has to run before queued closures can take
 * effect.
 */
#include "app/Application.h"
#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

// Returns at once; the closure runs in a later turn of the event loop, so whatever it captures
// must still be valid then. With a null hub the closure is dropped without notice.
void PostToGui(wxEvtHandler* hub, std::function<void()> closure) {
    if (hub) {
        // QueueEvent takes ownership of the event, which is why it is allocated here and not
        // deleted, and it may be called from other threads.
        hub->QueueEvent(new RunFunctionEvent(std::move(closure)));
    }
}

void RunClosure(RunFunctionEvent& event) {
    // Calling an empty std::function would throw, so an event without a closure does nothing.
    if (event.m_function) {
        event.m_function();
    }
}

void Application::OnFunction(RunFunctionEvent& event) {
    try {
        RunClosure(event);
    } catch (const std::exception& e) {
        // The failure ends here, so one throwing closure does not stop the events behind it;
        // exceptions not derived from std::exception still pass through.
        VLOG_ERROR("A queued task failed: %s", wxString::FromUTF8(e.what()));
    }
}

// Binds every event type the application handles, once, before anything can post.
// Nothing is ever unbound.
void Application::BindEventsProcess() {
    // Each event type is bound once on the application, so the order of these lines does not
    // matter. wxWidgets tries the latest binding first, so a second handler for a type would hide
    // the earlier one unless it calls Skip.
    Bind(wxEVT_ACTIVATE_APP, &Application::OnActivate, this);
    Bind(fwEVT_JOIN_MEETING, &Application::OnJoinMeeting, this);
    // The receiving end of PostToGui when the application is the hub.
    Bind(fwEVT_RUN_FUNCTION, &Application::OnFunction, this);
    Bind(fwEVT_LOGIN, &Application::OnLoginEvent, this);
    Bind(fwEVT_SWITCH_VIEW, &Application::OnSwitchViewEvent, this);
    Bind(fwEVT_HANG_UP, &Application::OnHangup, this);
    Bind(fwEVT_CAMERA_MUTE, &Application::OnCameraMuted, this);
    Bind(fwEVT_VIDEO_PAGE_ROLL, &Application::OnVideoPageRoll, this);
    Bind(fwEVT_AUDIO_MUTE, &Application::OnAudioMute, this);
    Bind(fwEVT_TOGGLE_STATISTICS, &Application::OnToggleStatistics, this);
    Bind(fwEVT_DISPLAY_MAY_CHANGE, &Application::OnDisplayMayChanged, this);
    Bind(fwEVT_TRANSFER_HOST, &Application::OnTransferHost, this);
    Bind(fwEVT_MEETING_LOCK, &Application::OnLockMeeting, this);
    Bind(fwEVT_UNMUTESELF_DISABLE, &Application::OnDisableUnmuteSelf, this);
    Bind(fwEVT_SHOW_TOAST, &Application::OnToast, this);
    Bind(fwEVT_SHOW_SLEF_WITH_ACTIVE, &Application::OnShowSelfWithActive, this);
    Bind(fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT, &Application::OnShowMirrorInLocalVideo, this);
    Bind(fwEVT_TOGGLE_VPP, &Application::OnToggleVPP, this);
    Bind(vtEVT_AVATAR_DOWNLOADED, &Application::OnAvatarDownloaded, this);
    Bind(fwEVT_FOCUS_VIDEO, &Application::OnFocusVideo, this);
    Bind(fwEVT_FOCUS_ENDED, &Application::OnFocusEnded, this);
    Bind(fwEVT_VIEW_MODE_CHANGE, &Application::OnViewModeChange, this);
    Bind(fwEVT_GALLERY_PAGE_BTN_ACTIVE, &Application::OnGalleryPageBtnActive, this);
    Bind(fwEVT_GALLERY_PAGE_BTN_DOWN, &Application::OnGalleryPageBtnDown, this);
    Bind(fwEVT_MEETING_PANEL_VIEW_CLICK, &Application::OnVideoRenderViewClick, this);
    Bind(fwEVT_SERVER_CHANGE, &Application::OnSetServer, this);
    Bind(fwEVT_QUIT_APP, &Application::OnQuitApp, this);
    Bind(vtEVT_UPDATE_INSTALL, &Application::OnUpdateInstall, this);
    Bind(vtEVT_UPDATE_POST_INSTALL, &Application::OnUpdatePostInstall, this);
    // Bound on the timer objects rather than the application, so the four share wxEVT_TIMER
    // without needing ids to tell their ticks apart.
    m_updateTimer.Bind(wxEVT_TIMER, &Application::OnUpdateCheck, this);
    m_loginTimer.Bind(wxEVT_TIMER, &Application::OnStartLogin, this);
    m_statisticsTimer.Bind(wxEVT_TIMER, &Application::OnStatisticsTimer, this);
    m_trimTimer.Bind(wxEVT_TIMER, &Application::OnTrimMemory, this);
}

}  // namespace Fenwyr
}  // namespace Veltrano
