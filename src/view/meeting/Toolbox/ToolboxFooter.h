#pragma once

#include <string>

#include <wx/panel.h>
#include <wx/sharedptr.h>
#include <wx/timer.h>

#include "model/Meeting.h"
#include "view/meeting/Toolbox/ControlPopup.h"
#include "view/meeting/Toolbox/ToolButton.h"
#include "view/meeting/Toolbox/ToolboxStateEvent.h"
#include "view/widget/MessageBox.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

class MeetingController;

// The toolbox's bottom strip. Home (and settings) page: leave, microphone, camera and
// settings; participants page, for a host: "more" (the host control popup) and mute all;
// invite page: empty. Asks the meeting controller to mute or unmute the local microphone and
// camera and to mute everybody; completions arrive on an engine thread and only queue events
// to the application.
class ToolboxFooter : public TwoStepWindow<wxPanel> {
public:
    static constexpr int BLINK_INTERVAL_MS = 2000;
    static constexpr int MUTE_ALL_OPTION_ID = 9999;

    explicit ToolboxFooter(MeetingController* meetingController);
    ~ToolboxFooter() override;

    bool Show(bool show = true) override;
    // 3 audio on, 4 muted: the microphone picture follows.
    void OnSelfState(ParticipantState state);
    // The local microphone level: one of five pictures (ignored while muted).
    void SetVolume(int volume);
    void OnSelfVideoState(bool on);
    void EnableControl(bool enable);
    void EnableUnmuteSelf(bool enable);
    void OnLocked(bool locked);
    // Closes an open mute-all question as cancelled.
    void Restore();

    // The level picture of a microphone volume.
    static wxString VolumeIcon(int volume);

    // Written by the toolbox.
    std::string m_selfUid;

    // Read by tests.
    bool IsMuted() const { return m_muted; }
    bool IsUnmuteSelfEnabled() const { return m_unmuteSelfEnabled; }
    bool IsCameraOff() const { return m_cameraOff; }
    bool IsControlEnabled() const { return m_controlEnabled; }
    bool IsBlinking() const { return m_blinkTimer.IsRunning(); }
    const wxString& GetMicIcon() const { return m_micIcon; }
    // The picture last put on the microphone and camera buttons.
    const wxString& GetMicPicture() const { return m_micPicture; }
    const wxString& GetCameraPicture() const { return m_cameraPicture; }
    int GetState() const { return m_state; }
    ODBmpButton& GetSettingButton() { return m_settingBtn; }
    ToolButton& GetLeaveButton() { return m_leaveBtn; }
    ToolButton& GetMicButton() { return m_micBtn; }
    ToolButton& GetCameraButton() { return m_cameraBtn; }
    ODBmpButton& GetMuteAllButton() { return m_muteAllBtn; }
    ODBmpButton& GetMoreButton() { return m_moreBtn; }
    ControlPopup* GetControlPopup() const { return m_controlPopup.get(); }
    vtMessageBox* GetMuteAllBox() const { return m_muteAllBox.get(); }

protected:
    void PostCreation() override;

private:
    void CreateNormalState();
    void CreateParticipantState();
    void UpdateLayout();
    void SetPicture(ODBmpButton& button, const wxString& path, wxString& record);
    void OnShown(wxShowEvent& event);
    void OnStateChange(ToolboxStateEvent& event);
    void OnControlPopup(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnCamera(wxCommandEvent& event);
    void OnMic(wxCommandEvent& event);
    void OnHangup(wxCommandEvent& event);
    void OnSetting(wxCommandEvent& event);
    void OnMuteAll(wxCommandEvent& event);
    void OnMore(wxCommandEvent& event);

    ODBmpButton m_settingBtn;
    ToolButton m_leaveBtn;
    ToolButton m_micBtn;
    ToolButton m_cameraBtn;
    ODBmpButton m_muteAllBtn;
    ODBmpButton m_moreBtn;
    wxSharedPtr<ControlPopup> m_controlPopup;
    wxSharedPtr<vtMessageBox> m_muteAllBox;
    bool m_muted = false;
    bool m_unmuteSelfEnabled = true;
    bool m_blinkOn = false;
    bool m_cameraOff = false;
    wxTimer m_blinkTimer;
    MeetingController* m_meetingController;
    wxString m_micIcon;
    wxString m_micPicture;
    wxString m_cameraPicture;
    bool m_controlEnabled = false;
    int m_state = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
