#include "view/meeting/MeetingPanel.h"

#include <wx/display.h>
#include <wx/log.h>

#include "service/AnnotationService.h"

#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

MeetingPanel::MeetingPanel(MeetingController* meetingController, SettingController* settingController,
                           const std::string& confServiceUrl, const std::string& userId,
                           const std::string& accessToken, AnnotationService* annotation)
    : m_meetingController(meetingController),
      m_settingController(settingController),
      m_confServiceUrl(confServiceUrl),
      m_userId(userId),
      m_accessToken(accessToken),
      m_annotation(annotation) {}

void MeetingPanel::PostCreation() {
    SetBackgroundColour(VTStyle::color_deep);
}

MeetingPanel::~MeetingPanel() {
    delete m_annotation;
}

void MeetingPanel::SetDataServer(const std::string& address) {
    m_dataServer = address;
    wxLogInfo("ds = %s", wxString::FromUTF8(address));
}

void MeetingPanel::CheckDisplay() {
    m_multiDisplay = wxDisplay::GetCount() > 1;
}

void MeetingPanel::OnParticipantStateChange(const std::string& uid, ParticipantState state, bool self) {
    (void)uid;
    if (self) {
        m_selfAudio = state;
    }
}

void MeetingPanel::OnSharing(bool hideToolbox) {
    m_hideToolbox = hideToolbox;
    m_mediaState = MEDIA_SENDING_SHARE;
}

void MeetingPanel::OnRecvSharing(const std::string& sharerName) {
    m_sharerName = sharerName;
    m_mediaState = MEDIA_RECEIVING_SHARE;
}

void MeetingPanel::HideAll() {
    if (m_mediaState == MEDIA_SENDING_SHARE) {
        wxLogInfo("MeetingPanel::HideAll while sharing: nothing hidden.");
        return;
    }
    m_hidden = true;
}

}  // namespace Fenwyr
}  // namespace Veltrano
