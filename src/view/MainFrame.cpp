#include "view/MainFrame.h"

#include <utility>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "model/Events.h"
#include "service/SystemServiceLinux.h"
#include "util/Log.h"
#include "view/AppButton.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/Navigator.h"
#include "view/meeting/MeetingPanel.h"
#include "view/widget/Animation.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Stacking.h"
#include "view/widget/Style.h"
#include "view/widget/Toast.h"

#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

Animation* LoadAnimation(const wxString& plain, const wxString& large) {
    auto* animation = new Animation();
    wxLogNull quiet;  // a missing spinner shows nothing
    animation->LoadFile(CalcScreenScale() >= 1.5 ? large : plain, wxANIMATION_TYPE_ANY);
    return animation;
}

wxBitmap LoadIcon(const wxString& path) {
    wxLogNull quiet;
    return LoadScaledBitmap(path);
}

wxString AppName() { return wxTheApp ? wxTheApp->GetAppName() : wxString(); }


}  // namespace

MainFrame::MainFrame()
    : m_bottomToast(new Toast()),
      m_centerToast(new Toast()),
      m_installBox(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER, VTStyle::padding_more,
                   VTStyle::padding_more, true) {
    m_exitProgram = [] { wxExit(); };
    Bind(wxEVT_SIZE, &MainFrame::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &MainFrame::OnIconize, this);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        QueueDisplayCheck();
    });
    // The toolkit tells of every change of the displays; nothing is polled.
    if (GdkScreen* screen = gdk_screen_get_default()) {
        g_signal_connect_swapped(screen, "size-changed", G_CALLBACK(&MainFrame::OnDisplayChanged), this);
        g_signal_connect_swapped(screen, "monitors-changed", G_CALLBACK(&MainFrame::OnDisplayChanged), this);
    }
    if (GdkDisplay* display = gdk_display_get_default()) {
        g_signal_connect_swapped(display, "monitor-added", G_CALLBACK(&MainFrame::OnDisplayChanged), this);
        g_signal_connect_swapped(display, "monitor-removed", G_CALLBACK(&MainFrame::OnDisplayChanged), this);
    }
    m_hideTimer.Bind(wxEVT_TIMER, &MainFrame::OnHide, this);
}

MainFrame::~MainFrame() {
    if (GdkScreen* screen = gdk_screen_get_default()) {
        g_signal_handlers_disconnect_by_data(screen, this);
    }
    if (GdkDisplay* display = gdk_display_get_default()) {
        g_signal_handlers_disconnect_by_data(display, this);
    }
    m_hideTimer.Stop();
    if (m_appButton) {
        if (m_appButton->HasCapture()) {
            m_appButton->ReleaseMouse();
        }
        delete m_appButton;
        m_appButton = nullptr;
    }
    delete m_bottomToast;
    m_bottomToast = nullptr;
    delete m_centerToast;
    m_centerToast = nullptr;
    delete m_meetingPanel;
    m_meetingPanel = nullptr;
    delete m_indexPanel;
    m_indexPanel = nullptr;
}

void MainFrame::PostCreation() {
    m_appButton = new AppButton(this);
    m_appButton->Bind(wxEVT_COMMAND_LEFT_CLICK, &MainFrame::OnAppBtn, this);
    m_appButton->Hide();

    m_bottomToast->Create(this);
    m_centerToast->Create(this);
    m_centerToast->SetSize(Style::MESSAGE_TIPS_SIZE);

    m_installBox.SetFont(VTStyle::font_largest);
    m_installBox.SetBackgroundColour(VTStyle::color_white);
    m_installBox.SetForegroundColour(VTStyle::text_secondary);
    m_installBox.SetMessage(_("正在应用新版本，请稍后……"), 0);
    m_installBox.m_maskColour = *wxBLACK;
    m_installBox.m_maskAlpha = static_cast<unsigned char>(255 * VTStyle::alpha_middle);
    // The box is the content; with its overlay the dialog covers the display from (0, 0).
    m_installBox.Create(this, wxID_ANY, wxEmptyString, wxPoint(0, 0), Style::MESSAGE_BOX_SIZE,
                        wxBORDER_NONE | wxSTAY_ON_TOP);
}

bool MainFrame::Show(bool show) {
    if (!wxFrame::Show(show)) {
        VLOG_WARNING("failed %s window ", show ? "show" : "hide");
        m_isShown = show;
    }
    return true;
}

// ---- Panels ---------------------------------------------------------------------

void MainFrame::CreateIndex() {
    const wxSize client = GetClientSize();
    const wxPoint origin = GetClientAreaOrigin();
    m_indexPanel = new IndexPanel();
    m_indexPanel->SetNavigateController(m_navigateController);
    m_indexPanel->Create(this, ID_INDEX_PANEL, wxPoint(0, 0), client, wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_indexPanel->SetSize(wxRect(origin, client));
}

void MainFrame::SetNavigateController(NavigateController* controller) {
    m_navigateController = controller;
    if (m_indexPanel) {
        m_indexPanel->SetNavigateController(controller);
    }
}

void MainFrame::CreateMeetingPanel(AnnotationService* annotation) {
    // One meeting screen at a time.
    DropMeetingPanel();
    const wxSize client = GetClientSize();
    m_meetingPanel = new MeetingPanel(m_meetingController, m_settingController, m_confServiceUrl, m_userId,
                                      m_accessToken, annotation);
    m_meetingPanel->Create(this, ID_MEETING_PANEL, wxPoint(0, 0), client, wxTAB_TRAVERSAL | wxBORDER_NONE);
}

void MainFrame::OnLogin() {
    VLOG_INFO("Home panel: connecting.");
    if (m_indexPanel) {
        m_indexPanel->OnLogin();
    }
}

void MainFrame::LoginFailed(int code) {
    VLOG_INFO("Home panel: login failed (code %d), retry offered.", code);
    if (m_indexPanel) {
        m_indexPanel->LoginFailed(code);
    }
}

void MainFrame::OnLogined(const std::string& userId) {
    VLOG_INFO("Home panel: logged in as %s.", wxString::FromUTF8(userId));
    if (m_indexPanel) {
        m_indexPanel->OnLogined(userId);
    }
}

void MainFrame::OnLogout() {
    VLOG_INFO("Home panel: logged out.");
    if (m_indexPanel) {
        m_indexPanel->OnLogout();
    }
}

void MainFrame::OnServerChanged() {
    VLOG_INFO("Home panel: server changed.");
    if (m_indexPanel) {
        m_indexPanel->GetNavigator()->OnServerChanged();
    }
}

// ---- Meeting state --------------------------------------------------------------

void MainFrame::OnJoined(const std::string& code, AnnotationService* annotation) {
    SetTitle(AppName() + "(" + _("邀请码 ") + wxString(code.c_str(), *wxConvCurrent) + ")");
    if (m_indexPanel) {
        m_indexPanel->Hide();
    }
    CreateMeetingPanel(annotation);
}

void MainFrame::OnVideo() {
    if (!m_meetingPanel) {
        return;
    }
    CheckAndShow();
    if (m_indexPanel) {
        m_indexPanel->Hide();
    }
    m_meetingPanel->OnVideo();
    m_meetingPanel->Show(!m_meetingPanel->IsHidden());
    m_meetingPanel->SetFocus();
    // The raise above, and the focus (which presents a frame that is not active, as after a
    // prompt), cover the meeting's own windows.
    RaiseMeetingWindows();
}

void MainFrame::OnSharing(bool hideToolbox) {
    if (!m_meetingPanel) {
        return;
    }
    if (!m_meetingPanel->IsShown()) {
        m_meetingPanel->Show();
    }
    m_meetingPanel->OnSharing(hideToolbox);
    if (m_indexPanel) {
        m_indexPanel->Hide();
    }
    Show(false);
}

void MainFrame::OnStopSharing() {
    if (!m_meetingPanel) {
        return;
    }
    Show(!m_meetingPanel->IsHidden());
}

void MainFrame::OnRecvSharing(const std::string& sharerName) {
    if (!m_meetingPanel) {
        return;
    }
    CheckAndShow();
    m_meetingPanel->OnRecvSharing(sharerName);
    RaiseMeetingWindows();  // as in OnVideo
}

void MainFrame::OnWhiteboard() {
    if (!m_meetingPanel) {
        return;
    }
    const bool running = m_meetingPanel->IsWhiteboardRunning();
    m_meetingPanel->OnWhiteboard();
    if (running) {
        Show(false);
    } else {
        // The whiteboard program needs a moment to come up over the frame.
        m_hideTimer.StartOnce(WHITEBOARD_HIDE_MS);
    }
}

void MainFrame::OnDisconnect() {
    // The rejoin prompt asks over the meeting: a frame that stepped aside for the whiteboard
    // program or a share comes back (shown, so the meeting's own windows are raised above it
    // as well), and a whiteboard view's delayed hide does not take it away again.
    m_hideTimer.Stop();
    Show(true);
    Restore();
    // The meeting stays whole behind the rejoin prompt.
    RaiseOverMeeting();
    if (m_meetingPanel) {
        m_meetingPanel->OnDisconnect();
    }
}

void MainFrame::OnConnected() {
    HideBottomToast();
    if (m_meetingPanel && m_meetingPanel->GetMediaState() == MeetingPanel::MEDIA_SENDING_SHARE) {
        Show(false);
    }
}

void MainFrame::OnReconnecting() {
    if (!m_meetingPanel) {
        return;
    }
    if (m_meetingPanel->GetMediaState() == MeetingPanel::MEDIA_SENDING_SHARE) {
        Show(true);
    }
    if (ButtonShown()) {
        return;
    }
    m_bottomToast->ShowMessage(_("网络不稳定，正在连接…"), wxDOWN,
                               LoadAnimation(RES_TOAST_LOADING_GIF, RES_TOAST_LOADING_4K_GIF), VTStyle::font_middle,
                               *wxWHITE, VTStyle::color_deep, -1);
}

void MainFrame::OnRejoinFailed() {
    // Shown even while minimised: the user has to know the meeting is gone.
    m_centerToast->ShowMessage(std::vector<wxString>{_("加入失败")}, LoadIcon(RES_MEETING_HOME_LOGIN_FAILED_PNG),
                               VTStyle::font_popup_tip, VTStyle::text_secondary, VTStyle::color_white, TOAST_MS);
}

void MainFrame::OnRejoined() {
    RaiseMeetingWindows();
}

void MainFrame::RaiseMeetingWindows() {
    // Minimised to the restore button, or away while sharing, the meeting's windows stay hidden.
    if (m_meetingPanel && !m_meetingPanel->IsHidden() && IsShown()) {
        RaiseOwnWindowsAbove(this);
    }
}

void MainFrame::OnLeave() {
    // A whiteboard view's delayed hide does not outlive the meeting: the launch screen stays.
    m_hideTimer.Stop();
    SetTitle(AppName());
    HideBottomToast();
    Show(true);
    if (m_indexPanel) {
        m_indexPanel->Show();
    }
    DropMeetingPanel();
}

void MainFrame::DropMeetingPanel() {
    MeetingPanel* panel = std::exchange(m_meetingPanel, nullptr);
    if (!panel) {
        return;
    }
    // What the meeting started outside this process ends with it, whenever the screen goes.
    panel->EndWhiteboardProgram();
    vtMessageBox::CloseQuestionsOf(panel);
    if (vtMessageBox::QuestionOpen()) {
        panel->HideAll();
        for (wxWindow* window : panel->GetTopWindows()) {
            window->Hide();
        }
        panel->Hide();
    }
    const wxWeakRef<MeetingPanel> going(panel);
    vtMessageBox::AfterQuestions([going] {
        if (going) {
            going->Destroy();
        }
    });
}

// ---- Toasts ---------------------------------------------------------------------

bool MainFrame::ButtonShown() const { return m_appButton && m_appButton->IsShown(); }

void MainFrame::ShowBottomToast(const wxString& text) {
    if (ButtonShown()) {
        return;
    }
    m_bottomToast->ShowMessage(text, wxDOWN, VTStyle::font_middle, wxNullBitmap, *wxWHITE, VTStyle::color_deep,
                               TOAST_MS);
}

void MainFrame::ShowCenterToast(const std::vector<wxString>& lines, const wxBitmap& icon) {
    if (ButtonShown()) {
        return;
    }
    m_centerToast->ShowMessage(lines, icon, VTStyle::font_largest, VTStyle::text_primary, VTStyle::color_deep,
                               TOAST_MS);
}

void MainFrame::ShowNetworkErrorToast() {
    ShowCenterToast({_("网络异常，请检查网络后重试")}, LoadIcon(RES_TOAST_POINT_PNG));
}

void MainFrame::ShowTimeoutToast() {
    ShowCenterToast({_("请求超时，请检查网络后重试")}, LoadIcon(RES_TOAST_POINT_PNG));
}

void MainFrame::HideBottomToast() {
    if (m_bottomToast && m_bottomToast->GetHandle()) {
        m_bottomToast->Hide();
    }
}

wxString MainFrame::EllpisizeForCenterToast(const wxString& text, int width) {
    return EllipsizeMiddle(text, VTStyle::font_largest, width);
}

unsigned long MainFrame::CenterToastHandle() const { return RealizedXWindow(m_centerToast); }

unsigned long MainFrame::BottomToastHandle() const { return RealizedXWindow(m_bottomToast); }

// ---- Install box ----------------------------------------------------------------

void MainFrame::ShowInstallMessageBox() {
    m_installBox.ClearButtons();
    m_installBox.SetMessage(_("正在应用新版本，请稍后……"), 0);
    m_installBox.SetExtendMessage(_("更新成功将自动退出，请重新启动"), VTStyle::padding_default, VTStyle::font_more,
                                  VTStyle::text_placeholder, 0);
    m_installBox.SetIcon(LoadAnimation(RES_MEETING_LOADING_QUICKER_GIF, RES_MEETING_LOADING_QUICKER_4K_GIF));
    if (m_installBox.GetHandle()) {
        m_installBox.Draw();
    }
    if (m_installBox.ShowModal() == ID_INSTALL_DONE) {
        VLOG_INFO("Update installed: the program ends.");
        if (m_exitProgram) {
            m_exitProgram();
        }
    }
}

void MainFrame::EndInstallMessageBox() {
    if (m_installBox.IsModal()) {
        m_installBox.EndModal(ID_INSTALL_DONE);
    }
}

void MainFrame::ShowIntallFailedMessageBox() {
    if (!m_installBox.IsModal()) {
        return;
    }
    m_installBox.ClearButtons();
    m_installBox.SetMessage(_("遇到未知的系统错误，应用新版本失败"), 0);
    m_installBox.SetExtendMessage(wxEmptyString, VTStyle::padding_default, VTStyle::font_more,
                                  VTStyle::text_placeholder, 0);
    m_installBox.SetIcon(LoadIcon(RES_MEETING_HOME_LOGIN_FAILED_PNG));
    m_installBox.AddButton(_("知道了"), ID_INSTALL_FAILED_OK, *wxWHITE, VTStyle::text_secondary,
                           VTStyle::color_border, VTStyle::font_largest, vtMessageBox::BUTTON_PILL_BORDER);
    if (m_installBox.GetHandle()) {
        m_installBox.Draw();
    }
}

// ---- Window state ---------------------------------------------------------------

void MainFrame::CheckAndShow() {
    if (m_meetingPanel && m_meetingPanel->IsHidden()) {
        Show(false);
        return;
    }
    Show(true);
    Restore();
    RaiseOverMeeting();
}

void MainFrame::RaiseOverMeeting() {
    Raise();
    // Without a window manager the raise puts the frame over the meeting's own windows (bars,
    // strip of tiles with their names and marks, menu buttons): they go back above it.
    RaiseMeetingWindows();
}

void MainFrame::ShowFullDisplay() {
    ShowFullScreen(true, wxFULLSCREEN_ALL);
    FitToDisplay();
}

void MainFrame::FitToDisplay() {
    if (!IsFullScreen() || !GetHandle()) {
        return;
    }
    GdkScreen* screen = gtk_widget_get_screen(GetHandle());
    GdkWindow* window = gtk_widget_get_window(GetHandle());
    if (!screen || !window || !GDK_IS_X11_SCREEN(screen) ||
        gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"))) {
        return;  // the window manager's full screen
    }
    wxDisplay::InvalidateCache();
    if (wxDisplay::GetCount() == 0) {
        return;
    }
    const wxRect display = wxDisplay(0u).GetGeometry();
    // The toolkit's own full screen sizes the native window behind its back (one pixel larger
    // than the whole screen, every display together) and tells of it only with the next
    // configure notice: the place is asked of the X server, not of the toolkit's record.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gdk_window_get_geometry(window, &x, &y, &width, &height);
    if (display.IsEmpty() || (wxRect(x, y, width, height) == display && GetRect() == display)) {
        return;
    }
    VLOG_INFO("The window takes the first display: %d,%d %dx%d (it had %d,%d %dx%d).", display.x, display.y,
              display.width, display.height, x, y, width, height);
    gdk_window_move_resize(window, display.x, display.y, display.width, display.height);
    PlaceTopLevel(this, display);
}

void MainFrame::MinimiseToButton() {
    if (!m_meetingPanel || m_meetingPanel->GetMediaState() == MeetingPanel::MEDIA_SENDING_SHARE) {
        if (m_indexPanel) {
            m_indexPanel->HideAll();
        }
        return;
    }
    VLOG_INFO("MainFrame::Freeze, no meeting Sharing");
    m_meetingPanel->HideAll();
    if (m_appButton) {
        m_appButton->Show();
    }
}

void MainFrame::RestoreFromButton() {
    // The dock went to keep-showing with the meeting; put it back. Not waited for, not
    // checked: a desktop without this dock simply has no such setting.
    SystemService::SetDockHideMode(SystemService::DOCK_SMART_HIDE);
    bool bringBack = true;
    if (m_meetingPanel) {
        m_meetingPanel->Restore();
        // The panel looked at the displays again; the application follows it.
        QueueDisplayCheck();
        const int state = m_meetingPanel->GetMediaState();
        // Sending a share or drawing on the whiteboard, the frame itself stays away.
        bringBack = state != MeetingPanel::MEDIA_SENDING_SHARE && state != MeetingPanel::MEDIA_WHITEBOARD;
    }
    if (bringBack) {
        Restore();
        RaiseOverMeeting();
    }
    if (m_appButton) {
        m_appButton->Hide();
    }
}

// ---- Handlers -------------------------------------------------------------------

void MainFrame::OnSize(wxSizeEvent&) {
    // A size that the toolkit's full screen gave the frame (it arrives after the start's fit)
    // is corrected once it is known; a size that is already the display's asks nothing.
    if (IsFullScreen() && wxDisplay::GetCount() > 0 && GetRect() != wxDisplay(0u).GetGeometry()) {
        QueueDisplayCheck();
    }
    const wxSize client = GetClientSize();
    const wxPoint origin = GetClientAreaOrigin();
    if (m_indexPanel) {
        m_indexPanel->SetSize(wxRect(origin, client));
    }
    if (m_meetingPanel) {
        m_meetingPanel->SetSize(wxRect(origin, client));
    }
    // Back at the full display (the window manager restored the frame): the windows
    // that minimising hid come back.
    if (client == wxGetDisplaySize() && origin == wxPoint(0, 0) && m_appButton) {
        m_appButton->Hide();
        if (m_meetingPanel && m_meetingPanel->IsHidden()) {
            m_meetingPanel->Restore();
            QueueDisplayCheck();
        } else if (m_indexPanel) {
            m_indexPanel->Restore();
        }
    }
}

void MainFrame::OnClose(wxCloseEvent&) {
    const bool whiteboard =
        m_meetingPanel && m_meetingPanel->GetMediaState() == MeetingPanel::MEDIA_WHITEBOARD;
    VLOG_INFO("isInWhiteBoard: %d", whiteboard ? 1 : 0);
    // Neither vetoed nor passed on: the frame is never closed.
    if (whiteboard) {
        MinimiseToButton();
    } else {
        Iconize(true);
    }
}

void MainFrame::OnIconize(wxIconizeEvent& event) {
    VLOG_INFO("MainFrame::OnIconize");
    if (event.IsIconized()) {
        MinimiseToButton();
    }
}

void MainFrame::OnDisplayChanged(MainFrame* frame) {
    frame->QueueDisplayCheck();
}

void MainFrame::QueueDisplayCheck() {
    if (m_displayCheckQueued) {
        return;
    }
    m_displayCheckQueued = true;
    CallAfter([this] {
        m_displayCheckQueued = false;
        FitToDisplay();
        if (wxTheApp) {
            wxTheApp->QueueEvent(new DisplayMayChangeEvent(fwEVT_DISPLAY_MAY_CHANGE, 0));
        }
    });
}

void MainFrame::OnHide(wxTimerEvent&) { Show(false); }

void MainFrame::OnAppBtn(wxCommandEvent&) { RestoreFromButton(); }

}  // namespace Fenwyr
}  // namespace Veltrano
