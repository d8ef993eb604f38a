#pragma once

#include <string>

#include <wx/panel.h>
#include <wx/string.h>

#include "model/Meeting.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class StaticVideoBox;

namespace Fenwyr {

class AnnotationService;
class MeetingController;
class SettingController;

// The in-meeting screen: video boxes, title and sharing bars, toolbox, whiteboard.
//
// Minimal stand-in until the meeting screen lands: a dark panel that keeps the state the
// main frame reads (media state, hidden flag, whether the whiteboard program runs) and
// switches it on the same operations as the real screen.
class MeetingPanel : public TwoStepWindow<wxPanel> {
public:
    enum MediaState { MEDIA_VIDEO = 0, MEDIA_SENDING_SHARE = 1, MEDIA_RECEIVING_SHARE = 2, MEDIA_WHITEBOARD = 3 };

    // The three strings are kept by reference: the caller keeps them alive as long as
    // the panel (they are read when the whiteboard program starts).
    MeetingPanel(MeetingController* meetingController, SettingController* settingController,
                 const std::string& confServiceUrl, const std::string& userId, const std::string& accessToken,
                 AnnotationService* annotation);
    // The panel owns the annotation service it was given.
    ~MeetingPanel() override;

    MediaState GetMediaState() const { return m_mediaState; }
    // Set by HideAll (unless sending a share), cleared by Restore.
    bool IsHidden() const { return m_hidden; }
    bool IsWhiteboardRunning() const { return m_whiteboardRunning; }

    void OnVideo() { m_mediaState = MEDIA_VIDEO; }
    void OnSharing(bool hideToolbox);
    void OnRecvSharing(const std::string& sharerName);
    void OnWhiteboard() { m_mediaState = MEDIA_WHITEBOARD; }
    void OnDisconnect() {}

    // ---- Set by the application when a meeting is entered ----
    // Title bar and toolbox show the invitation code.
    void OnJoin() { m_joined = true; }
    bool IsJoined() const { return m_joined; }
    // Start of the title bar's clock, in milliseconds since the epoch.
    void SetStartTime(long long startMs) { m_startTime = startMs; }
    long long GetStartTime() const { return m_startTime; }
    // The meeting's data server; logged.
    void SetDataServer(const std::string& address);
    const std::string& GetDataServer() const { return m_dataServer; }
    // Re-reads the displays: two displays or one.
    void CheckDisplay();
    bool IsMultiDisplay() const { return m_multiDisplay; }
    // The big box of the second display while two are used.
    StaticVideoBox* SecondDisplayBigBox() const { return nullptr; }
    void OnLocked(bool locked) { m_locked = locked; }
    bool IsLocked() const { return m_locked; }
    void OnUnmuteSelfEnabled(bool enabled) { m_unmuteSelfEnabled = enabled; }
    bool IsUnmuteSelfEnabled() const { return m_unmuteSelfEnabled; }
    // The own camera as the toolbox shows it.
    void OnSelfVideoStateChange(bool cameraOn) { m_selfCameraOn = cameraOn; }
    bool IsSelfCameraOn() const { return m_selfCameraOn; }
    // Host controls for a role of 2 or less.
    void OnRoleChanged(VexME::Role::Type role) { m_role = role; }
    VexME::Role::Type GetRole() const { return m_role; }
    // A member's microphone in the participants list (and the footer for the own one).
    void OnParticipantStateChange(const std::string& uid, ParticipantState state, bool self);
    ParticipantState GetSelfAudioState() const { return m_selfAudio; }

    // Title bar, toolbox and whiteboard link.
    wxString m_meetingNumber;
    wxString m_deviceName;
    std::string m_selfUid;

    // Hides every meeting window; while sending a share nothing changes.
    void HideAll();
    // Shows the view of the current media state again.
    void Restore() { m_hidden = false; }

protected:
    // The dark background.
    void PostCreation() override;

private:
    MeetingController* m_meetingController;
    SettingController* m_settingController;
    const std::string& m_confServiceUrl;
    const std::string& m_userId;
    const std::string& m_accessToken;
    AnnotationService* m_annotation;
    MediaState m_mediaState = MEDIA_VIDEO;
    bool m_hidden = false;
    bool m_whiteboardRunning = false;
    bool m_hideToolbox = false;
    std::string m_sharerName;
    bool m_joined = false;
    long long m_startTime = 0;
    std::string m_dataServer;
    bool m_multiDisplay = false;
    bool m_locked = false;
    bool m_unmuteSelfEnabled = true;
    bool m_selfCameraOn = true;
    VexME::Role::Type m_role = VexME::Role::Participant;
    ParticipantState m_selfAudio = PARTICIPANT_AUDIO_ON;
};

}  // namespace Fenwyr
}  // namespace Veltrano
