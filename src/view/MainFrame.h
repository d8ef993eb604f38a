#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "view/widget/MessageBox.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class AnnotationService;
class Toast;

namespace Fenwyr {

class AppButton;
class IndexPanel;
class MeetingController;
class MeetingPanel;
class NavigateController;
class SettingController;

// The client's one top-level window: the home screen outside meetings, the meeting screen
// during one, with a bottom toast for status lines, a centre toast for notices, the
// update-install box and the floating restore button that stands in for the meeting while
// the window is minimised. The close box and minimising both minimise to that button: the
// program never ends through this window (only through its quit event).
//
// Constructed empty (after Style::Init), then created by the application over the whole
// display; Create builds the children.
//
// The application is asked to check the displays (a DisplayMayChangeEvent) whenever the
// toolkit reports a change of the screen or its monitors, and when the frame moves: one
// check per batch of such reports, and none while nothing changes.
class MainFrame : public TwoStepWindow<wxFrame> {
public:
    static constexpr int ID_INDEX_PANEL = 16021;
    static constexpr int ID_MEETING_PANEL = 16072;
    static constexpr int WHITEBOARD_HIDE_MS = 2000;
    static constexpr int TOAST_MS = 3500;
    // Results of the install box.
    static constexpr int ID_INSTALL_DONE = 5100;
    static constexpr int ID_INSTALL_FAILED_OK = 5101;

    MainFrame();
    ~MainFrame() override;

    // Always true; a show or hide that changes nothing is logged and recorded as asked.
    bool Show(bool show = true) override;

    // ---- Panels and controllers ----
    void CreateIndex();
    // Stored, and handed to the home panel when it exists.
    void SetNavigateController(NavigateController* controller);
    void CreateMeetingPanel(AnnotationService* annotation);

    // ---- Home panel login state, GUI thread only ----
    // Whether the home panel exists.
    bool HasIndex() const { return m_indexPanel != nullptr; }
    // The connecting box (a new login attempt).
    void OnLogin();
    // The login failure with its retry button.
    void LoginFailed(int code);
    // Logged in as `userId`.
    void OnLogined(const std::string& userId);
    // Logged out (a server switch).
    void OnLogout();
    // The home buttons for a private or the public servers.
    void OnServerChanged();

    // ---- Meeting state, called by the application ----
    // `code` is the invitation code (local multibyte encoding).
    void OnJoined(const std::string& code, AnnotationService* annotation);
    void OnVideo();
    void OnSharing(bool hideToolbox);
    void OnStopSharing();
    void OnRecvSharing(const std::string& sharerName);
    void OnWhiteboard();
    void OnDisconnect();
    void OnConnected();
    void OnReconnecting();
    void OnRejoinFailed();
    // Back in the meeting after a rejoin: the meeting's own windows, which OnDisconnect's raise
    // put beneath the frame, go back above it.
    void OnRejoined();
    void OnLeave();

    // ---- Toasts (quiet while the restore button is shown, except OnRejoinFailed) ----
    void ShowBottomToast(const wxString& text);
    void ShowCenterToast(const std::vector<wxString>& lines, const wxBitmap& icon);
    void ShowNetworkErrorToast();
    void ShowTimeoutToast();
    void HideBottomToast();
    // The text shortened in the middle to fit `width` pixels in the centre toast's font.
    wxString EllpisizeForCenterToast(const wxString& text, int width);
    // X11 window ids of the toasts, for the engine to leave out of a screen share; 0 before
    // the frame is created. GUI thread only (the windows are realized on demand).
    unsigned long CenterToastHandle() const;
    unsigned long BottomToastHandle() const;

    // ---- Update install box ----
    // Runs the "applying the new version" box modally; ends the program when the install
    // completes (EndInstallMessageBox), returns after a failure notice is dismissed.
    void ShowInstallMessageBox();
    void EndInstallMessageBox();
    void ShowIntallFailedMessageBox();

    // ---- Window state ----
    // Full screen on the first display (the one the meeting screen is laid out for). A window
    // manager keeps a full-screen window on its display itself; without one the toolkit
    // would stretch the frame over the whole screen, every display together, so the frame
    // takes the first display's place, and takes it again whenever the displays change.
    void ShowFullDisplay();
    // Hidden while the meeting is minimised to the restore button; otherwise shown, restored
    // and raised.
    void CheckAndShow();
    // Minimise to the restore button: in a meeting (not sending a share) the meeting
    // windows hide and the button shows; otherwise only the home panel's box hides.
    void MinimiseToButton();
    // Back from the restore button: the dock returns to smart-hide, the meeting panel is
    // restored and, unless it shares or shows the whiteboard, the frame comes back.
    void RestoreFromButton();

    // Iconising minimises to the restore button; de-iconising does nothing here.
    void OnIconize(wxIconizeEvent& event);

    AppButton* GetAppButton() const { return m_appButton; }
    Toast* GetBottomToast() const { return m_bottomToast; }
    Toast* GetCenterToast() const { return m_centerToast; }
    vtMessageBox& GetInstallBox() { return m_installBox; }

    // Read by the application.
    IndexPanel* m_indexPanel = nullptr;
    MeetingPanel* m_meetingPanel = nullptr;
    // Set by the application right after construction.
    MeetingController* m_meetingController = nullptr;
    SettingController* m_settingController = nullptr;
    // Written by every login: conference-service address, user id, access token. Every
    // meeting panel keeps references to them.
    std::string m_confServiceUrl;
    std::string m_userId;
    std::string m_accessToken;

    // Ends the program once an update has been installed (the main loop ends in order).
    std::function<void()> m_exitProgram;

private:
    void PostCreation() override;
    bool ButtonShown() const;
    // Raises the frame and puts the meeting's own windows back above it.
    void RaiseOverMeeting();
    // The meeting's own top-level windows (strips, bars, toolbox), covered by a raise of the
    // frame, go back above it in the order they had (while the meeting is on screen).
    void RaiseMeetingWindows();
    // Takes the meeting screen away: its questions end at once, and the screen (hidden
    // meanwhile) is destroyed once their loops and the handlers that opened them have returned.
    void DropMeetingPanel();

    // Without a window manager's full screen: the frame on the first display's place.
    void FitToDisplay();

    void OnSize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    // Queues one display check for the reports that arrive before it runs.
    void QueueDisplayCheck();
    static void OnDisplayChanged(MainFrame* frame);
    void OnHide(wxTimerEvent& event);
    void OnAppBtn(wxCommandEvent& event);

    NavigateController* m_navigateController = nullptr;
    Toast* m_bottomToast = nullptr;
    Toast* m_centerToast = nullptr;
    AppButton* m_appButton = nullptr;
    bool m_displayCheckQueued = false;
    wxTimer m_hideTimer;
    vtMessageBox m_installBox;
};

}  // namespace Fenwyr
}  // namespace Veltrano
