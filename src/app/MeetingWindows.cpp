// The flows' windows and services.
#include "app/MeetingWindows.h"

#include <wx/log.h>
#include <wx/stdpaths.h>

#include "app/Application.h"
#include "app/MeetingPrompts.h"
#include "control/VideoStreamController.h"
#include "service/AnnotationServiceImpl.h"
#include "service/LogService.h"
#include "view/MainFrame.h"
#include "view/launch/IndexPanel.h"
#include "view/meeting/MeetingPanel.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

MainFrame* WindowMeetingHost::Frame() const {
    return m_services.frame ? m_services.frame() : nullptr;
}

IndexPanel* WindowMeetingHost::Index() const {
    MainFrame* frame = Frame();
    return frame ? frame->m_indexPanel : nullptr;
}

MeetingPanel* WindowMeetingHost::Panel() const {
    MainFrame* frame = Frame();
    return frame ? frame->m_meetingPanel : nullptr;
}

void WindowMeetingHost::Post(std::function<void()> step) {
    PostToGui(m_services.hub, std::move(step));
}

void WindowMeetingHost::ShowJoining() {
    if (IndexPanel* index = Index()) index->OnJoin();
}

void WindowMeetingHost::JoinDone() {
    if (IndexPanel* index = Index()) index->OnJoined();
}

void WindowMeetingHost::JoinCancelled() {
    if (IndexPanel* index = Index()) index->OnJoinCancled();
}

void WindowMeetingHost::ShowJoinFailed(int code) {
    if (IndexPanel* index = Index()) index->OnJoinFailed(code);
}

void WindowMeetingHost::BuildMeetingPanel(const std::string& number, AnnotationService* annotation) {
    MainFrame* frame = Frame();
    if (!frame) {
        delete annotation;
        return;
    }
    frame->OnJoined(number, annotation);
}

void WindowMeetingHost::LeaveMeetingScreen() {
    if (MainFrame* frame = Frame()) frame->OnLeave();
}

void WindowMeetingHost::ShowCenterToast(const std::vector<wxString>& lines, const wxString& iconPath) {
    MainFrame* frame = Frame();
    if (!frame) return;
    wxBitmap icon;
    {
        wxLogNull quiet;  // a missing picture leaves the toast without one
        icon = LoadScaledBitmap(iconPath);
    }
    frame->ShowCenterToast(lines, icon);
}

AnnotationService* WindowMeetingHost::NewAnnotationService(VexME::VexDataStreamI* stream) {
    return new AnnotationServiceImpl(stream);
}

VideoStreamController* WindowMeetingHost::NewVideoStreamController(Meeting&, VexME::VexVideoManagerI*,
                                                                   VexME::VexDesktopManagerI*,
                                                                   VexME::VexAudioManagerI*) {
    // The meeting screen's boxes and the subscriptions come with the video stream
    // controller; until then it only keeps the meeting's place.
    return new VideoStreamController();
}

int WindowMeetingHost::PanelMediaState() {
    MeetingPanel* panel = Panel();
    return panel ? static_cast<int>(panel->GetMediaState()) : -1;
}

void WindowMeetingHost::PanelOnLocked(bool locked) {
    if (MeetingPanel* panel = Panel()) panel->OnLocked(locked);
}

void WindowMeetingHost::PanelOnParticipantStateChange(const std::string& uid, ParticipantState state, bool self) {
    if (MeetingPanel* panel = Panel()) panel->OnParticipantStateChange(uid, state, self);
}

void WindowMeetingHost::PanelOnSelfVideoStateChange(bool cameraOn) {
    if (MeetingPanel* panel = Panel()) panel->OnSelfVideoStateChange(cameraOn);
}

bool WindowMeetingHost::PanelCheckDisplay() {
    MeetingPanel* panel = Panel();
    if (!panel) return false;
    panel->CheckDisplay();
    return panel->IsMultiDisplay();
}

StaticVideoBox* WindowMeetingHost::PanelSecondDisplayBox() {
    MeetingPanel* panel = Panel();
    return panel ? panel->SecondDisplayBigBox() : nullptr;
}

void WindowMeetingHost::PanelSetNumberAndName(const wxString& number, const wxString& name) {
    if (MeetingPanel* panel = Panel()) {
        panel->m_meetingNumber = number;
        panel->m_deviceName = name;
    }
}

void WindowMeetingHost::PanelSetStartTime(long long startMs) {
    if (MeetingPanel* panel = Panel()) panel->SetStartTime(startMs);
}

void WindowMeetingHost::PanelShow() {
    if (MeetingPanel* panel = Panel()) panel->Show();
}

void WindowMeetingHost::PanelOnJoin() {
    if (MeetingPanel* panel = Panel()) panel->OnJoin();
}

void WindowMeetingHost::PanelSetDataServer(const std::string& address) {
    if (MeetingPanel* panel = Panel()) panel->SetDataServer(address);
}

void WindowMeetingHost::PanelOnRoleChanged(VexME::Role::Type role) {
    if (MeetingPanel* panel = Panel()) panel->OnRoleChanged(role);
}

void WindowMeetingHost::PanelOnUnmuteSelfEnabled(bool enabled) {
    if (MeetingPanel* panel = Panel()) panel->OnUnmuteSelfEnabled(enabled);
}

int WindowMeetingHost::AskLeaveOrEnd() {
    return MakeLeaveOrEndPrompt(Frame())->ShowModal();
}

int WindowMeetingHost::AskQuitWithUpdate() {
    return MakeQuitWithUpdatePrompt(Frame())->ShowModal();
}

void WindowMeetingHost::InhibitScreenSaver() {
    if (m_services.inhibitScreenSaver) m_services.inhibitScreenSaver();
}

void WindowMeetingHost::UnInhibitScreenSaver() {
    if (m_services.unInhibitScreenSaver) m_services.unInhibitScreenSaver();
}

std::string WindowMeetingHost::SetupMeetingLog(const std::string& number) {
    const wxString before = LogService::GetMeetingPath();
    LogService::SetupMeetingLog(number);
    const wxString after = LogService::GetMeetingPath();
    // A refused number starts no log; the path of an earlier meeting is not this one's.
    return after == before ? std::string() : std::string(after.fn_str());
}

void WindowMeetingHost::SetupApplicationLog() {
    LogService::SetupApplicationLog();
}

bool WindowMeetingHost::IsPrivateServer() {
    return m_services.isPrivateServer && m_services.isPrivateServer();
}

void WindowMeetingHost::UploadMeetingLogs(const std::vector<std::string>& meetingLogs) {
    if (m_services.uploadLogs) m_services.uploadLogs(meetingLogs);
}

void WindowMeetingHost::StartSharing() {
    // The outgoing share comes with the view switching of the meeting screen.
    wxLogInfo("Share on join asked for: no sharing flow yet.");
}

std::string WindowMeetingHost::ExecutableDir() {
    return std::string(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath().mb_str());
}

void WindowMeetingHost::ExitMainLoop() {
    if (m_services.exitMainLoop) m_services.exitMainLoop();
}

}  // namespace Fenwyr
}  // namespace Veltrano
