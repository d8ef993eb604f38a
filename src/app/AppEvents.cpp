// Views and sharing, host commands, local media, layout and display: the handlers
// of the meeting screen's events. They act on the meeting panel and the video
// stream controller, which do not exist yet; each logs what it dropped.
#include <wx/log.h>

#include "app/Application.h"
#include "control/UpdateController.h"
#include "model/Events.h"
#include "view/MainFrame.h"

namespace Veltrano {
namespace Fenwyr {

namespace {
void Dropped(const char* what) {
    wxLogDebug("%s: no meeting screen, nothing to do.", what);
}
}  // namespace

void Application::OnActivate(wxActivateEvent& event) {
    event.Skip();
}

void Application::OnSwitchViewEvent(SwitchViewEvent&) {
    Dropped("OnSwitchViewEvent");
}
void Application::OnCameraMuted(CameraMuteEvent&) {
    Dropped("OnCameraMuted");
}
void Application::OnVideoPageRoll(VideoPageRollEvent&) {
    Dropped("OnVideoPageRoll");
}
void Application::OnAudioMute(AudioMuteEvent&) {
    Dropped("OnAudioMute");
}
void Application::OnToggleStatistics(ToggleStatisticsEvent&) {
    Dropped("OnToggleStatistics");
}
void Application::OnDisplayMayChanged(DisplayMayChangeEvent&) {
    Dropped("OnDisplayMayChanged");
}
void Application::OnTransferHost(TransferHostEvent&) {
    Dropped("OnTransferHost");
}
void Application::OnLockMeeting(MeetingLockEvent&) {
    Dropped("OnLockMeeting");
}
void Application::OnDisableUnmuteSelf(UnmuteSelfDisableEvent&) {
    Dropped("OnDisableUnmuteSelf");
}
void Application::OnToast(ToastEvent&) {
    Dropped("OnToast");
}
void Application::OnShowSelfWithActive(ShowSelfWithActiveEvent&) {
    Dropped("OnShowSelfWithActive");
}
void Application::OnShowMirrorInLocalVideo(ShowMirrorInLocalVideoEvent&) {
    Dropped("OnShowMirrorInLocalVideo");
}
void Application::OnToggleVPP(ToggleVPPEvent&) {
    Dropped("OnToggleVPP");
}
void Application::OnAvatarDownloaded(AvatarDownloadedEvent&) {
    Dropped("OnAvatarDownloaded");
}
void Application::OnFocusVideo(FocusVideoEvent&) {
    Dropped("OnFocusVideo");
}
void Application::OnViewModeChange(OnViewModeChangeEvent&) {
    Dropped("OnViewModeChange");
}
void Application::OnGalleryPageBtnActive(OnGalleryPageBtnActiveEvent&) {
    Dropped("OnGalleryPageBtnActive");
}
void Application::OnGalleryPageBtnDown(OnGalleryPageBtnDownEvent&) {
    Dropped("OnGalleryPageBtnDown");
}
void Application::OnVideoRenderViewClick(MeetingPanelViewClickEvent&) {
    Dropped("OnVideoRenderViewClick");
}
// The install of a downloaded update: the "applying the new version" box stays up (its own
// loop) until the install ends; a failure forgets the package and says so.
void Application::OnUpdateInstall(UpdateInstallEvent&) {
    if (m_mainFrame) {
        m_mainFrame->ShowInstallMessageBox();
    }
}
void Application::OnUpdatePostInstall(UpdatePostInstallEvent& event) {
    if (event.m_success) {
        if (m_mainFrame) {
            m_mainFrame->EndInstallMessageBox();
        }
        return;
    }
    if (m_updateController) {
        m_updateController->Reset();
    }
    if (m_mainFrame) {
        m_mainFrame->ShowIntallFailedMessageBox();
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
