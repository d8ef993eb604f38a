#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/any.h>
#include <wx/datetime.h>
#include <wx/panel.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "model/Events.h"
#include "model/Meeting.h"
#include "view/meeting/WhiteboardLauncher.h"
#include "view/widget/TwoStepWindow.h"

class wxStaticBitmap;

namespace Veltrano {

class AnnotationService;
class MultiPageVideoBox;
class PopupBmpButton;
class StaticVideoBox;
class TooltipPopup;

namespace Fenwyr {

class FlatVideoBoxImpl;
class GalleryVideoBox;
class MeetingController;
class SecondFrame;
class SettingController;
class Sharingbar;
class SlideVideoBoxImpl;
class StaticVideoBoxImpl;
class Titlebar;
class Toolbox;

// The in-meeting screen. The main frame builds one when a meeting has been joined and
// destroys it when the meeting is left; the application drives it with the meeting's
// events (participants, roles, lock, the media state, focus and page requests) and the
// main frame with its minimise and restore.
//
// The panel owns the meeting's windows: the main static video box (a child filling the
// panel), the floating small-video box and the slide strip (frames over the panel), the
// gallery, the focus video box, the title and sharing bars, the toolbox with the two
// menu buttons and their tooltips, the speaker layout's two page buttons, the whiteboard
// background, the external whiteboard program and, once a second display has been used,
// the frame on that display with its large video box. The video stream controller fills
// the boxes with tiles; the panel only decides which box is shown, frozen, parented
// where, and which page buttons are enabled.
//
// Displays: the panel lies on display 0. While the toolkit counts two displays or more,
// the panel uses display 1 as its second display (the multi-display flag): a frame there
// shows the second display's large box in the speaker layout, the gallery in the gallery
// layout, during a share or the whiteboard the strip or the gallery as well, and the
// hints meant for it; the floating small-video box is not shown then. The application
// reads the flag after each check and tells the video stream controller.
//
// Media state: 0 video, 1 this device shares its desktop, 2 another member's share is
// received, 3 whiteboard (the external program runs). The panel starts in 0 without
// OnVideo having run. While the hidden flag is set (the main frame is minimised to its
// floating button) transitions update the state and the toolbox and show nothing.
//
// The whiteboard program is started with one link argument (every value
// percent-encoded), restarted with a growing delay when it ends while the state is 3
// (no restart after five quick exits until the whiteboard is entered again), and
// killed with its children when the panel goes.
//
// GUI thread only.
class MeetingPanel : public TwoStepWindow<wxPanel> {
public:
    enum MediaState {
        MEDIA_VIDEO = 0,
        MEDIA_SENDING_SHARE = 1,
        MEDIA_RECEIVING_SHARE = 2,
        MEDIA_WHITEBOARD = 3
    };

    // The three strings are kept by reference: the main frame keeps them alive as long
    // as the panel (they are read when the whiteboard program starts). The panel takes
    // the annotation service and deletes it with itself.
    MeetingPanel(MeetingController* meetingController, SettingController* settingController,
                 const std::string& confServiceUrl, const std::string& userId, const std::string& accessToken,
                 AnnotationService* annotation);
    ~MeetingPanel() override;

    // ---- State the application and the main frame read ----
    MediaState GetMediaState() const { return m_mediaState; }
    // Set by HideAll (unless sending a share), cleared by Restore.
    bool IsHidden() const { return m_hidden; }
    // Whether a whiteboard program runs.
    bool IsWhiteboardRunning() const { return m_whiteboard.IsRunning(); }
    // Its process id, 0 when none runs.
    int GetWhiteboardPid() const { return m_whiteboard.Pid(); }
    bool IsMultiDisplay() const { return m_multiDisplay; }
    int GetParticipantCount() const { return m_participantCount; }
    // 0 gallery, anything else the speaker layout (the meeting controller's choice).
    int GetMeetingViewMode() const;

    // ---- Public data set by the application after construction ----
    wxString m_meetingNumber;  // the invitation code
    wxString m_deviceName;     // the user name: the device's host name
    std::string m_selfUid;     // the local member's user id in the conference
    // The meeting's data server; logged.
    void SetDataServer(const std::string& address);
    const std::string& GetDataServer() const { return m_dataServer; }

    // ---- Windows (the application hands the boxes to the video stream controller) ----
    StaticVideoBoxImpl* GetStaticVideoBox() const { return m_staticBox; }
    FlatVideoBoxImpl* GetFlatVideoBox() const { return m_flatBox; }
    SlideVideoBoxImpl* GetSlideVideoBox() const { return m_slideBox; }
    GalleryVideoBox* GetGalleryVideoBox() const { return m_galleryBox; }
    StaticVideoBoxImpl* GetFocusVideoBox() const { return m_focusBox; }
    // The second display's big box while two displays are used, else null.
    StaticVideoBox* SecondDisplayBigBox() const;
    // The frame on the second display (kept, hidden, after the second display went; null
    // before one was used).
    SecondFrame* GetSecondFrame() const { return m_secondFrame; }
    Titlebar* GetTitlebar() const { return m_titlebar; }
    Sharingbar* GetSharingbar() const { return m_sharingbar; }
    std::shared_ptr<Toolbox> GetToolbox() const { return m_toolbox; }

    // ---- Meeting events ----
    // Start of the title bar's clock, in milliseconds since the epoch (-1: none).
    void SetStartTime(long startMs);
    // The invitation code to the title bar and toolbox, bars and menus shown, the
    // toolbox opened on the left for 5 s.
    void OnJoin();
    void OnParticipantJoin(const Participant& participant);
    void OnParticipantsUpdate(const std::vector<Participant>& participants);
    void OnSelfVideoStateChange(bool cameraOn);
    void OnParticipantStateChange(const std::string& uid, ParticipantState state, bool self);
    void OnParticipantVolume(const std::string& uid, int volume, bool self);
    void OnAuditionVolume(int volume);
    void OnUnmuteSelfEnabled(bool enabled);
    void OnAvatarDownloaded(const std::string& url);
    void OnLocked(bool locked);
    // Host controls exactly for role values 2 or less.
    void OnRoleChanged(VexME::Role::Type role);
    // A host or co-host (role below 3) marked in the toolbox; other roles change nothing.
    void OnRoleChanged(const std::string& uid, VexME::Role::Type role);
    void OnParticipants(int count);
    void OnParticipantLeave(const std::string& uid);
    void OnDisconnect();
    // A refused view switch: the toolbox shows the state in force again.
    void HandleSwitchViewFailed();

    // ---- Media-state transitions ----
    void OnVideo();
    void OnSharing(bool hideToolbox);
    void OnRecvSharing(const std::string& sharerName);
    void OnWhiteboard();

    // Hides every meeting window while the main frame is minimised (nothing while
    // sending a share); Restore brings them back.
    void HideAll();
    void Restore();

    // A click on a tile, relayed by the application.
    void OnMeetingPanelClickFromApp(const MeetingPanelViewClickEvent& event);
    // The panel's separate top-level windows (the application keeps them out of a
    // desktop share).
    wxWindowList GetTopWindows() const;

    // Opens the toolbox at `pos` and arms its hide timer.
    void ShowToolbox(const wxPoint& pos, int ms);

    // ---- Layout, focus and paging ----
    // Makes the boxes match the view mode and media state.
    void CheckVideoBoxDisplay();
    void AdjustDisplayMode();
    void ToSingleDisplay();
    void ToMultiDisplay();
    // Re-reads the displays (only while the panel lies on display 0): two or more use
    // display 1 as the second display, one leaves it; a change lays the boxes out again.
    void CheckDisplay();
    void ShowFocusVideoBox(bool show);
    // Ends a focus (the argument is not used).
    void ShowWhiteboard(bool show);
    void ClearMarkPageCacheWhileFocusing();
    void CalcFocusVideoBoxPosition();
    bool IsVideoFocusing() const { return m_focusing; }
    // Begins a focus on the double-clicked tile (needs two participants; not for the
    // tile already large or floating).
    void HideVideoBox(const FocusVideoEvent& event);
    // Ends the focus and re-enters the current state.
    void RestoreVideoBox();
    // The user changed the layout (only in state 0 or with two displays).
    void OnViewModeChanged();
    void RestoreSlideVideoBox();
    void RestoreGalleryVideoBox();
    void CreateVideoPageButtons(wxWindow* parent);
    // -1: the box's current page. A page cached by a focus replaces the argument.
    void AdjustShowVideoPageBtn(int page);
    void OnVideoPageLeft(wxCommandEvent& event);
    void OnVideoPageRight(wxCommandEvent& event);
    // A toast for the second display's frame (only while two displays are used).
    void ShowSecondFrameToast(const ToastEvent& event);

    // ---- Whiteboard program ----
    // Ends a focus; starts the program when none runs.
    void OpenWhiteboard();
    void OnWhiteboardExit(int exitCode);
    // Kills the program and its children; the panel's destructor only.
    void CloseWhiteboard();
    // Ends the whiteboard program at once, nothing else: the meeting is over, and the screen may
    // only go later (once the questions open over it have returned).
    void EndWhiteboardProgram() { m_whiteboard.Kill(); }
    // The restart rule of the program (tests shorten its delays).
    WhiteboardRestartPolicy& WhiteboardRestarts() { return m_whiteboard.Restarts(); }
    // Whether a restart of the program waits for its delay.
    bool IsWhiteboardRestartPending() const { return m_whiteboard.RestartPending(); }
    // The clock of the page-roll guard (tests step it).
    void SetPageRollClock(std::function<wxDateTime()> now) { m_now = std::move(now); }

    // ---- Kept hooks of the annotation layer (empty) ----
    void ConnectCommentService() {}
    void ShowAnnotation(wxDirection) {}
    void ShowAnnotationTooltip() {}
    void OnCommentCancel(wxCommandEvent&) {}

protected:
    void PostCreation() override;

private:
    // Parts of the transitions that Restore runs on their own.
    void ChangeToShringState();
    void ChangeToRcvSharingState();
    void MoveSharingbar();
    void InitMenuTooltip();
    void ShowMenuTooltip();
    void OnMenu(const wxPoint& pos);
    void OnLeftMenu(wxCommandEvent& event);
    void OnRihtMenu(wxCommandEvent& event);
    void OnLeftComment(wxCommandEvent&) { ShowAnnotation(wxLEFT); }
    void OnRightComment(wxCommandEvent&) { ShowAnnotation(wxRIGHT); }
    void OnTooltipTimer(wxTimerEvent&) { ShowAnnotationTooltip(); }
    void OnLeftMouseDClickEvent(wxMouseEvent&) {}
    void OnSize(wxSizeEvent& event);
    void OnStaticVideoBoxClicked(wxCommandEvent& event);
    void OnMeetingPanelClickFromView(wxMouseEvent& event);
    // Ends a focus: the page cache dropped, the focus box hidden.
    void EndFocus();
    // The click rule of the video area and the tiles.
    void OnVideoAreaClick();
    void ShowBars();
    // The whiteboard view's background, made when it is first shown.
    void ShowBoardBackground();
    void HideBoardBackground();
    MultiPageVideoBox* PagedBox() const;
    bool IsSpeakerLayout() const { return GetMeetingViewMode() != 0; }
    WhiteboardLinkValues WhiteboardValues();
    // Shows `window` while the hidden flag is clear.
    void ShowUnlessHidden(wxWindow* window);
    // The page buttons' pages for `count` members, `pageSize` a page.
    static int PageCount(int count, int pageSize);

    MeetingController* m_meetingController;
    SettingController* m_settingController;
    const std::string& m_confServiceUrl;
    const std::string& m_userId;
    const std::string& m_accessToken;
    AnnotationService* m_annotation;
    std::string m_dataServer;

    MediaState m_mediaState = MEDIA_VIDEO;
    bool m_hidden = false;
    int m_participantCount = 0;
    std::string m_sharerName;

    // Windows.
    StaticVideoBoxImpl* m_staticBox = nullptr;
    FlatVideoBoxImpl* m_flatBox = nullptr;
    SlideVideoBoxImpl* m_slideBox = nullptr;
    GalleryVideoBox* m_galleryBox = nullptr;
    StaticVideoBoxImpl* m_focusBox = nullptr;
    Titlebar* m_titlebar = nullptr;
    Sharingbar* m_sharingbar = nullptr;
    std::shared_ptr<Toolbox> m_toolbox;
    std::shared_ptr<PopupBmpButton> m_leftMenu;
    std::shared_ptr<PopupBmpButton> m_rightMenu;
    std::shared_ptr<PopupBmpButton> m_pageUp;
    std::shared_ptr<PopupBmpButton> m_pageDown;
    std::shared_ptr<TooltipPopup> m_leftTooltip;
    std::shared_ptr<TooltipPopup> m_rightTooltip;
    wxStaticBitmap* m_boardBackground = nullptr;
    wxTimer m_tooltipTimer;

    // Focus and paging.
    wxAny m_focusTag;
    bool m_focusing = false;
    int m_cachedPage = -1;
    wxDateTime m_lastPageRoll;
    std::function<wxDateTime()> m_now = [] { return wxDateTime::UNow(); };

    // Displays: the second display's index (-1 before the first check, 0 while one display
    // is used) and its frame with its large box (the frame's child).
    bool m_multiDisplay = false;
    int m_secondDisplayIndex = -1;
    StaticVideoBoxImpl* m_secondBox = nullptr;
    SecondFrame* m_secondFrame = nullptr;

    // Whiteboard program.
    WhiteboardProgram m_whiteboard;
};

}  // namespace Fenwyr
}  // namespace Veltrano
