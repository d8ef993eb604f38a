/*
 * Carries out what the meeting flows ask of the windows and the desktop, so the flows themselves
 * hold no window. Window calls look the frame up through the services, go on to its home or
 * meeting panel, and do nothing or return a neutral value when that pointer is null; prompts and
 * the rejoining box are made in any case. BuildMeetingPanel has to come before
 * NewVideoStreamController, which takes the panel's video boxes. LeaveMeetingScreen closes the
 * rejoining box, then lets the frame leave and asks for the memory back. The state kept here is
 * the services, the step queue and a weak reference to the box.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/weakref.h>

#include "app/GuiSteps.h"
#include "app/InMeetingHost.h"
#include "view/widget/MessageBox.h"

namespace Veltrano {

// Declared in the outer namespace, where the type lives. Moving it into Fenwyr would declare a
// different type of the same name.
class VideoRenderProvider;

namespace Fenwyr {

// Pointers to these are all the header needs, so the files that include it are spared the view
// headers.
class IndexPanel;
class MainFrame;
class MeetingPanel;

// The flows' windows: the home panel, the main frame and the meeting panel of the
// client's main frame, and the prompts. The desktop services come as calls.
class WindowMeetingHost : public InMeetingHost {
public:
    // Calls in place of pointers: each is asked at the moment of use, so the host sees the window
    // or controller of that moment and never a stored one that has gone. What they capture must
    // live as long as the host.
    struct Services {
        std::function<MainFrame*()> frame;       // null before the main window exists
        std::function<void()> inhibitScreenSaver;
        std::function<void()> unInhibitScreenSaver;
        std::function<bool()> isPrivateServer;
        std::function<void(const std::vector<std::string>&)> uploadLogs;
        std::function<void()> exitMainLoop;
        // Returns the concrete controller, which Streams passes on as the narrower interface.
        std::function<VideoStreamController*()> streams;  // null outside a meeting
        std::function<void()> startSharing;              // the outgoing share
        // Makes the video tiles; without it the controller shows no video.
        std::function<VideoRenderProvider*()> renderProvider;
        // Gives back, a while later, the memory the meeting screen left resident.
        std::function<void()> releaseMemory;
    };

    // Takes the services by value, so a caller can move them in and keep nothing.
    explicit WindowMeetingHost(Services services);
    ~WindowMeetingHost() override;

    void Post(std::function<void()> step) override;

    void ShowJoining() override;
    void JoinDone() override;
    void JoinCancelled() override;
    void ShowJoinFailed(int code) override;

    // Answers for this moment only; a panel seen by one queued step may be gone in the next.
    bool HasMeetingPanel() override { return Panel() != nullptr; }
    // Ownership of `annotation` passes to this call, also when no panel can be built.
    void BuildMeetingPanel(const std::string& number, AnnotationService* annotation) override;
    void LeaveMeetingScreen() override;
    void ShowCenterToast(const std::vector<wxString>& lines, const wxString& iconPath) override;

    AnnotationService* NewAnnotationService(VexME::VexDataStreamI* stream) override;
    // The caller owns the returned controller, which is never null.
    VideoStreamController* NewVideoStreamController(Meeting& meeting, VexME::VexVideoManagerI* video,
                                                    VexME::VexDesktopManagerI* desktop,
                                                    VexME::VexAudioManagerI* audio) override;

    // Returns -1 without a panel.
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

    // The Ask methods block in a modal loop and return the prompt's result code.
    int AskLeaveOrEnd() override;
    int AskQuitWithUpdate() override;

    void InhibitScreenSaver() override;
    void UnInhibitScreenSaver() override;
    // Returns the path of the new log, or an empty string when the log path did not change.
    std::string SetupMeetingLog(const std::string& number) override;
    void SetupApplicationLog() override;
    bool IsPrivateServer() override;
    void UploadMeetingLogs(const std::vector<std::string>& meetingLogs) override;
    void StartSharing() override;
    std::string ExecutableDir() override;
    void ExitMainLoop() override;

    MeetingStreams* Streams() override;

    void ShowBottomToast(const wxString& text) override;
    void HideBottomToast() override;
    wxString EllipsizeForCenterToast(const wxString& text, int width) override;
    void ShowNetworkErrorToast() override;
    void ShowTimeoutToast() override;
    void FrameOnVideo() override;
    void FrameOnSharing(bool hideToolbox) override;
    void FrameOnWhiteboard() override;
    void FrameOnRecvSharing(const std::string& sharerName) override;
    void FrameOnConnected() override;
    void FrameOnReconnecting() override;
    void FrameThaw() override;
    void FrameOnDisconnect() override;
    void FrameOnRejoinFailed() override;
    void FrameOnRejoined() override;
    void FrameDeiconize() override;
    void ShowInstallMessageBox() override;
    void EndInstallMessageBox() override;
    void ShowInstallFailedMessageBox() override;
    // The handles are borrowed and valid only while their windows exist.
    std::vector<VexME::NativeWindow> CaptureExcludedWindows() override;

    void PanelHandleSwitchViewFailed() override;
    bool PanelIsVideoFocusing() override;
    void PanelRestoreVideoBox() override;
    void PanelHideVideoBox(const FocusVideoEvent& event) override;
    void PanelOnViewModeChanged() override;
    void PanelOnMeetingPanelClickFromApp() override;
    void PanelOnVideoPageLeft() override;
    void PanelOnVideoPageRight() override;
    void PanelSetPaginationActive() override;
    bool PanelIsMultiDisplay() override;
    bool PanelIsHiddenAll() override;
    void PanelShowSecondFrameToast(const ToastEvent& event) override;
    void PanelOnAvatarDownloaded(const std::string& url) override;
    void PanelOnParticipants(int count) override;
    void PanelOnParticipantsUpdate(const std::vector<Participant>& rows) override;
    void PanelOnParticipantJoin(const Participant& row) override;
    void PanelOnParticipantLeave(const std::string& uid) override;
    void PanelOnParticipantVolume(const std::string& uid, int level, bool self) override;
    void PanelOnAuditionVolume(int level) override;
    void PanelOnMemberRoleChanged(const std::string& uid, VexME::Role::Type role) override;
    void PanelSetSelfUid(const std::string& uid) override;
    void PanelOnVideo() override;
    // False when there is no sharing bar to write to.
    bool PanelSetSharingOwner(const wxString& name) override;

    // Serves the microphone test outside a meeting, where PanelOnAuditionVolume has no panel to
    // reach.
    void SettingsOnAuditionVolume(int level) override;

    int AskRejoin() override;
    // A second call replaces the box instead of adding one.
    void ShowRejoiningBox() override;
    // Can be called with no box open.
    void CloseRejoiningBox() override;

private:
    // These three lookups return borrowed pointers that may be null, and cache nothing.
    MainFrame* Frame() const;
    IndexPanel* Index() const;
    MeetingPanel* Panel() const;

    Services m_services;
    GuiSteps m_steps;  // the flows' queued steps
    // Parented by the main frame, which may take it along when it goes first.
    wxWeakRef<vtMessageBox> m_rejoiningBox;
};

}  // namespace Fenwyr
}  // namespace Veltrano
