// Views and sharing, host commands, local media, layout and display: the handlers of
// the meeting screen's events, thin calls into MeetingCommands.
#include "app/Application.h"
#include "app/MeetingCommands.h"

namespace Veltrano {
namespace Fenwyr {

// ReleaseEngine resets m_handlers.commands during OnExit, while the windows still exist. An event
// that comes in after that finds a null pointer and does nothing, which is why the handlers here
// test it before the call.
void Application::OnActivate(wxActivateEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnActivate(event.GetActive());
    // Skipped whether or not the commands object exists: without this wx would take the activation
    // as handled and leave out its own processing of it.
    event.Skip();
}

// There is no Skip here, unlike in OnActivate: wx counts the event as handled and looks for no
// further handler, even when the commands object is gone and nothing was done.
void Application::OnSwitchViewEvent(SwitchViewEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnSwitchView(event.m_view);
}

void Application::OnCameraMuted(CameraMuteEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnCameraMuted(event.m_muted);
}

void Application::OnVideoPageRoll(VideoPageRollEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnVideoPageRoll(event.m_direction);
}

void Application::OnAudioMute(AudioMuteEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnAudioMute(event.m_type, event.m_uid, event.m_muted);
}

// The event is left unnamed because nothing is read from it: the new state has to come from what
// the commands object knows.
void Application::OnToggleStatistics(ToggleStatisticsEvent&) {
    if (m_handlers.commands) m_handlers.commands->OnToggleStatistics();
}

void Application::OnDisplayMayChanged(DisplayMayChangeEvent&) {
    if (m_handlers.commands) m_handlers.commands->OnDisplayMayChanged();
}

void Application::OnTransferHost(TransferHostEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnTransferHost(event.m_uid);
}

void Application::OnLockMeeting(MeetingLockEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnLockMeeting(event.m_locked);
}

// The flag has a negative sense and goes on uninverted: true means disabled.
void Application::OnDisableUnmuteSelf(UnmuteSelfDisableEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnDisableUnmuteSelf(event.m_disabled);
}

// The whole event goes on by reference. The dispatcher owns it, so whatever is needed after this
// call returns must be copied.
void Application::OnToast(ToastEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnToast(event);
}

void Application::OnShowSelfWithActive(ShowSelfWithActiveEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnShowSelfWithActive(event.m_show);
}

void Application::OnShowMirrorInLocalVideo(ShowMirrorInLocalVideoEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnShowMirrorInLocalVideo(event.m_mirror);
}

void Application::OnToggleVPP(ToggleVPPEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnToggleVPP(event.m_flag);
}

void Application::OnAvatarDownloaded(AvatarDownloadedEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnAvatarDownloaded(event.m_url);
}

void Application::OnFocusVideo(FocusVideoEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnFocusVideo(event);
}

// Takes the same event class as OnFocusVideo, so the compiler would not notice the two being bound
// the wrong way round.
void Application::OnFocusEnded(FocusVideoEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnFocusEnded(event);
}

void Application::OnViewModeChange(OnViewModeChangeEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnViewModeChange(event.m_viewMode);
}

void Application::OnGalleryPageBtnActive(OnGalleryPageBtnActiveEvent&) {
    if (m_handlers.commands) m_handlers.commands->OnGalleryPageBtnActive();
}

void Application::OnGalleryPageBtnDown(OnGalleryPageBtnDownEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnGalleryPageBtnDown(event.m_action);
}

void Application::OnVideoRenderViewClick(MeetingPanelViewClickEvent&) {
    if (m_handlers.commands) m_handlers.commands->OnVideoRenderViewClick();
}

void Application::OnUpdateInstall(UpdateInstallEvent&) {
    if (m_handlers.commands) m_handlers.commands->OnUpdateInstall();
}

// A failed install is passed on too: m_success is an argument here, not a condition for the call.
void Application::OnUpdatePostInstall(UpdatePostInstallEvent& event) {
    if (m_handlers.commands) m_handlers.commands->OnUpdatePostInstall(event.m_success);
}

}  // namespace Fenwyr
}  // namespace Veltrano
