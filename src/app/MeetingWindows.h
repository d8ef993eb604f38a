#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/event.h>

#include "app/MeetingFlow.h"

namespace Veltrano {
namespace Fenwyr {

class IndexPanel;
class MainFrame;
class MeetingPanel;

// The flows' windows: the home panel, the main frame and the meeting panel of the
// client's main frame, and the prompts. The desktop services come as calls.
class WindowMeetingHost : public MeetingHost {
public:
    struct Services {
        wxEvtHandler* hub = nullptr;             // where queued steps run (the application)
        std::function<MainFrame*()> frame;       // null before the main window exists
        std::function<void()> inhibitScreenSaver;
        std::function<void()> unInhibitScreenSaver;
        std::function<bool()> isPrivateServer;
        std::function<void(const std::vector<std::string>&)> uploadLogs;
        std::function<void()> exitMainLoop;
    };

    explicit WindowMeetingHost(Services services) : m_services(std::move(services)) {}

    void Post(std::function<void()> step) override;

    void ShowJoining() override;
    void JoinDone() override;
    void JoinCancelled() override;
    void ShowJoinFailed(int code) override;

    bool HasMeetingPanel() override { return Panel() != nullptr; }
    void BuildMeetingPanel(const std::string& number, AnnotationService* annotation) override;
    void LeaveMeetingScreen() override;
    void ShowCenterToast(const std::vector<wxString>& lines, const wxString& iconPath) override;

    AnnotationService* NewAnnotationService(VexME::VexDataStreamI* stream) override;
    VideoStreamController* NewVideoStreamController(Meeting& meeting, VexME::VexVideoManagerI* video,
                                                    VexME::VexDesktopManagerI* desktop,
                                                    VexME::VexAudioManagerI* audio) override;

    int PanelMediaState() override;
    void PanelOnLocked(bool locked) override;
    void PanelOnParticipantStateChange(const std::string& uid, ParticipantState state, bool self) override;
    void PanelOnSelfVideoStateChange(bool cameraOn) override;
    bool PanelCheckDisplay() override;
    StaticVideoBox* PanelSecondDisplayBox() override;
    void PanelSetNumberAndName(const wxString& number, const wxString& name) override;
    void PanelSetStartTime(long long startMs) override;
    void PanelShow() override;
    void PanelOnJoin() override;
    void PanelSetDataServer(const std::string& address) override;
    void PanelOnRoleChanged(VexME::Role::Type role) override;
    void PanelOnUnmuteSelfEnabled(bool enabled) override;

    int AskLeaveOrEnd() override;
    int AskQuitWithUpdate() override;

    void InhibitScreenSaver() override;
    void UnInhibitScreenSaver() override;
    std::string SetupMeetingLog(const std::string& number) override;
    void SetupApplicationLog() override;
    bool IsPrivateServer() override;
    void UploadMeetingLogs(const std::vector<std::string>& meetingLogs) override;
    void StartSharing() override;
    std::string ExecutableDir() override;
    void ExitMainLoop() override;

private:
    MainFrame* Frame() const;
    IndexPanel* Index() const;
    MeetingPanel* Panel() const;

    Services m_services;
};

}  // namespace Fenwyr
}  // namespace Veltrano
