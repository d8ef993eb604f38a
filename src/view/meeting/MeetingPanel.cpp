#include "view/meeting/MeetingPanel.h"

#include <wx/log.h>

#include "control/MeetingController.h"
#include "service/AnnotationService.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

// The meeting screen's windows land with the video boxes and the bars; until then the
// panel keeps the state its callers read and switches it on the same operations.

MeetingPanel::MeetingPanel(MeetingController* meetingController, SettingController* settingController,
                           const std::string& confServiceUrl, const std::string& userId,
                           const std::string& accessToken, AnnotationService* annotation)
    : m_meetingController(meetingController),
      m_settingController(settingController),
      m_confServiceUrl(confServiceUrl),
      m_userId(userId),
      m_accessToken(accessToken),
      m_annotation(annotation),
      m_lastPageRoll(wxDateTime::UNow()) {}

MeetingPanel::~MeetingPanel() {
    delete m_annotation;
}

void MeetingPanel::PostCreation() {
    SetBackgroundColour(*wxBLACK);
}

int MeetingPanel::GetMeetingViewMode() const {
    return m_meetingController ? m_meetingController->GetMeetingViewMode() : 1;
}

void MeetingPanel::SetDataServer(const std::string& address) {
    m_dataServer = address;
    wxLogInfo("ds = %s", wxString::FromUTF8(address));
}

StaticVideoBox* MeetingPanel::SecondDisplayBigBox() const { return nullptr; }

void MeetingPanel::SetStartTime(long) {}
void MeetingPanel::OnJoin() {}
void MeetingPanel::OnParticipantJoin(const Participant&) {}
void MeetingPanel::OnParticipantsUpdate(const std::vector<Participant>&) {}
void MeetingPanel::OnSelfVideoStateChange(bool) {}
void MeetingPanel::OnParticipantStateChange(const std::string&, ParticipantState, bool) {}
void MeetingPanel::OnParticipantVolume(const std::string&, int, bool) {}
void MeetingPanel::OnAuditionVolume(int) {}
void MeetingPanel::OnUnmuteSelfEnabled(bool) {}
void MeetingPanel::OnAvatarDownloaded(const std::string&) {}
void MeetingPanel::OnLocked(bool) {}
void MeetingPanel::OnRoleChanged(VexME::Role::Type) {}
void MeetingPanel::OnRoleChanged(const std::string&, VexME::Role::Type) {}
void MeetingPanel::OnParticipants(int count) { m_participantCount = count; }
void MeetingPanel::OnParticipantLeave(const std::string&) {}
void MeetingPanel::OnDisconnect() {}
void MeetingPanel::HandleSwitchViewFailed() {}
void MeetingPanel::OnVideo() { m_mediaState = MEDIA_VIDEO; }
void MeetingPanel::OnSharing(bool) { m_mediaState = MEDIA_SENDING_SHARE; }
void MeetingPanel::OnRecvSharing(const std::string& sharerName) {
    m_sharerName = sharerName;
    m_mediaState = MEDIA_RECEIVING_SHARE;
}
void MeetingPanel::OnWhiteboard() { m_mediaState = MEDIA_WHITEBOARD; }
void MeetingPanel::HideAll() {
    wxLogInfo("state while hideAll %d", static_cast<int>(m_mediaState));
    if (m_mediaState != MEDIA_SENDING_SHARE) {
        m_hidden = true;
    }
}
void MeetingPanel::Restore() { m_hidden = false; }
void MeetingPanel::OnMeetingPanelClickFromApp(MeetingPanelViewClickEvent&) {}
wxWindowList MeetingPanel::GetTopWindows() const { return wxWindowList(); }
void MeetingPanel::ShowToolbox(const wxPoint&, int) {}
void MeetingPanel::CheckVideoBoxDisplay() {}
void MeetingPanel::AdjustDisplayMode() {}
void MeetingPanel::ToSingleDisplay() {}
void MeetingPanel::ToMultiDisplay() {}
void MeetingPanel::CheckDisplay() {}
void MeetingPanel::ShowFocusVideoBox(bool) {}
void MeetingPanel::ShowWhiteboard(bool) {}
void MeetingPanel::ClearMarkPageCacheWhileFocusing() {}
void MeetingPanel::CalcFocusVideoBoxPosition() {}
void MeetingPanel::HideVideoBox(FocusVideoEvent&) {}
void MeetingPanel::RestoreVideoBox() {}
void MeetingPanel::OnViewModeChanged() {}
void MeetingPanel::RestoreSlideVideoBox() {}
void MeetingPanel::RestoreGalleryVideoBox() {}
void MeetingPanel::CreateVideoPageButtons(wxWindow*) {}
void MeetingPanel::AdjustShowVideoPageBtn(int) {}
void MeetingPanel::OnVideoPageLeft(wxCommandEvent&) {}
void MeetingPanel::OnVideoPageRight(wxCommandEvent&) {}
void MeetingPanel::ShowSecondFrameToast(ToastEvent&) {}
void MeetingPanel::OpenWhiteboard() {}
void MeetingPanel::OnWhiteboardExit(wxProcessEvent&) {}
void MeetingPanel::CloseWhiteboard() {}

}  // namespace Fenwyr
}  // namespace Veltrano
