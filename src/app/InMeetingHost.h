#pragma once

// What the in-meeting commands (view switches and sharing, host commands, local
// media, layout and display) and the engine's observers need of the windows and of
// the video stream controller. MeetingCommands and EngineEvents act only through
// this seam, so the whole meeting runs against the engine with recording windows in
// tests; WindowMeetingHost is the client's own.
//
// Threads: GUI thread only, except Post (any thread). Every meeting-panel operation
// does nothing while HasMeetingPanel() is false; Streams() is null while no video
// stream controller exists (outside a meeting).

#include <string>
#include <vector>

#include <wx/any.h>
#include <wx/string.h>

#include "VexMediaEngine.h"
#include "app/MeetingFlow.h"
#include "control/MeetingStreams.h"

namespace Veltrano {
namespace Fenwyr {

// The meeting panel's media state while a peer's share is shown (sending one:
// MEDIA_STATE_SENDING_SHARE).
constexpr int MEDIA_STATE_RECEIVING_SHARE = 2;

class FocusVideoEvent;
class ToastEvent;

class InMeetingHost : public MeetingHost {
public:
    // ---- The video stream controller: null outside a meeting ----
    virtual MeetingStreams* Streams() = 0;

    // ---- Main frame ----
    virtual void ShowBottomToast(const wxString& text) = 0;
    virtual void HideBottomToast() = 0;
    // The text shortened in the middle to `width` pixels in the centre toast's font.
    virtual wxString EllipsizeForCenterToast(const wxString& text, int width) = 0;
    virtual void ShowNetworkErrorToast() = 0;
    virtual void ShowTimeoutToast() = 0;
    virtual void FrameOnVideo() = 0;
    virtual void FrameOnSharing(bool hideToolbox) = 0;
    virtual void FrameOnWhiteboard() = 0;
    virtual void FrameOnRecvSharing(const std::string& sharerName) = 0;
    virtual void FrameOnConnected() = 0;
    virtual void FrameOnReconnecting() = 0;
    // Back from the floating restore button.
    virtual void FrameThaw() = 0;
    virtual void FrameOnDisconnect() = 0;
    virtual void FrameOnRejoinFailed() = 0;
    // Back in the meeting after a rejoin: the meeting's windows go above the frame again.
    virtual void FrameOnRejoined() = 0;
    // Queues an iconize event (not iconized) to the frame.
    virtual void FrameDeiconize() = 0;
    virtual void ShowInstallMessageBox() = 0;
    virtual void EndInstallMessageBox() = 0;
    virtual void ShowInstallFailedMessageBox() = 0;
    // The client's windows to leave out of a desktop capture, in order: the meeting
    // panel's top-level windows, the centre toast, the bottom toast, the main frame.
    virtual std::vector<VexME::NativeWindow> CaptureExcludedWindows() = 0;

    // ---- Meeting panel ----
    virtual void PanelHandleSwitchViewFailed() = 0;
    virtual bool PanelIsVideoFocusing() = 0;
    virtual void PanelRestoreVideoBox() = 0;
    virtual void PanelHideVideoBox(const FocusVideoEvent& event) = 0;
    virtual void PanelOnViewModeChanged() = 0;
    virtual void PanelOnMeetingPanelClickFromApp() = 0;
    virtual void PanelOnVideoPageLeft() = 0;
    virtual void PanelOnVideoPageRight() = 0;
    // The gallery's page buttons active (their inactivity timer restarted).
    virtual void PanelSetPaginationActive() = 0;
    // The two-displays flag as last checked.
    virtual bool PanelIsMultiDisplay() = 0;
    // Between HideAll and Restore.
    virtual bool PanelIsHiddenAll() = 0;
    virtual void PanelShowSecondFrameToast(const ToastEvent& event) = 0;
    virtual void PanelOnAvatarDownloaded(const std::string& url) = 0;
    virtual void PanelOnParticipants(int count) = 0;
    virtual void PanelOnParticipantsUpdate(const std::vector<Participant>& rows) = 0;
    virtual void PanelOnParticipantJoin(const Participant& row) = 0;
    virtual void PanelOnParticipantLeave(const std::string& uid) = 0;
    virtual void PanelOnParticipantVolume(const std::string& uid, int level, bool self) = 0;
    virtual void PanelOnAuditionVolume(int level) = 0;
    // Marks `uid` as the host in the toolbox when role is 2 or less.
    virtual void PanelOnMemberRoleChanged(const std::string& uid, VexME::Role::Type role) = 0;
    virtual void PanelSetSelfUid(const std::string& uid) = 0;
    virtual void PanelOnVideo() = 0;
    // Gives the sharing bar the sharer's name; false when the panel has no sharing bar.
    virtual bool PanelSetSharingOwner(const wxString& name) = 0;

    // ---- The settings popup of the launch screen (outside a meeting) ----
    virtual void SettingsOnAuditionVolume(int level) = 0;

    // ---- The rejoin prompt after a lost connection ----
    // The modal question: 5100 rejoin, anything else not now. Queued steps keep
    // running while it is open; when they end the meeting, the prompt closes.
    virtual int AskRejoin() = 0;
    // The modeless "rejoining" box, shown until CloseRejoiningBox.
    virtual void ShowRejoiningBox() = 0;
    virtual void CloseRejoiningBox() = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
