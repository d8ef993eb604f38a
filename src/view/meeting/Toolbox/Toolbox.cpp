/*
 * Builds the toolbox's child windows, shows one page at a time and hides the popup when its
 * countdown runs out. The constructor binds the handlers, Create makes the popup and PostCreation
 * fills it; relays such as SetParticipants use the child pointers directly, so Create must succeed
 * first. Page changes arrive as queued state events at OnStateChanged, which swaps the pages and
 * queues a copy to the header and the footer. Showing, page changes and input lead to ResetTimer,
 * and OnHideTimer ends the cycle.
 */
#include "view/meeting/Toolbox/Toolbox.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/log.h>
#include <wx/notebook.h>

#include "util/Log.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/meeting/Toolbox/ToolboxHeader.h"
#include "view/meeting/Toolbox/ToolboxHome.h"
#include "view/meeting/Toolbox/ToolboxInviteBody.h"
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"
#include "view/setting/SettingBody.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

enum ToolboxWindowId {
    ID_HEADER = 16077,
    ID_FOOTER = 16078,
    ID_HOME = 16079,
    ID_INVITE = 16080,
    ID_PARTICIPANTS = 16081,
    ID_SETTINGS = 16082,
};

constexpr long PAGE_STYLE = wxBORDER_NONE | wxTAB_TRAVERSAL;

}  // namespace

// Only the participants page exists this early; the other five children stay null until
// PostCreation.
Toolbox::Toolbox() : m_participants(new ToolboxParticipantsBody()) {
    Bind(fwEVT_TOOLBOX_STATE, &Toolbox::OnStateChanged, this);
    Bind(wxEVT_PAINT, &Toolbox::OnPaint, this);
    // The list holds bare event types, so each is tagged again with wxCommandEvent, the common
    // base that lets one handler serve buttons, combo boxes and notebooks.
    for (wxEventType type : std::initializer_list<wxEventType>{
             wxEVT_BUTTON, wxEVT_COMBOBOX, wxEVT_COMBOBOX_CLOSEUP, wxEVT_COMBOBOX_DROPDOWN,
             wxEVT_NOTEBOOK_PAGE_CHANGED, wxEVT_NOTEBOOK_PAGE_CHANGING}) {
        Bind(wxEventTypeTag<wxCommandEvent>(type), &Toolbox::OnClick, this);
    }
    for (wxEventType type : std::initializer_list<wxEventType>{
             wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
             wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
             wxEVT_SCROLLWIN_THUMBRELEASE}) {
        Bind(wxEventTypeTag<wxScrollWinEvent>(type), &Toolbox::OnScroll, this);
    }
    Bind(wxEVT_LEFT_DOWN, &Toolbox::OnLeftDown, this);
    Bind(wxEVT_GESTURE_PAN, &Toolbox::OnPanGesture, this);
    // SetOwner gives the timer its id, so it must come before the Bind that filters by GetId().
    m_hideTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &Toolbox::OnHideTimer, this, m_hideTimer.GetId());
}

// Deleting a child window takes it out of the parent's list, so the base destructor does not
// delete it a second time. Children that PostCreation never made are null, which delete ignores.
Toolbox::~Toolbox() {
    m_hideTimer.Stop();
    delete m_header;
    delete m_footer;
    delete m_participants;
    delete m_home;
    delete m_invite;
    delete m_setting;
}

// Stores the arguments first because PostCreation hands them to the children. False means the
// popup itself could not be created, and PostCreation is then skipped.
bool Toolbox::Create(wxWindow* parent, const wxString& inviteCode, SettingController* settingController,
                     MeetingController* meetingController) {
    m_inviteCode = inviteCode;
    m_settingController = settingController;
    m_meetingController = meetingController;
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const bool created =
        wxPopupTransientWindow::Create(parent, wxBORDER_NONE | wxTAB_TRAVERSAL | wxFRAME_SHAPED);
    if (!created) {
        return false;
    }
    SetSize(wxDefaultCoord, wxDefaultCoord, Style::TOOLBOX_WIDTH, Style::TOOLBOX_HEIGHT, wxSIZE_USE_EXISTING);
    SetBackgroundColour(VTStyle::color_primary);
    EnableTouchEvents(wxTOUCH_VERTICAL_PAN_GESTURE);
    // SetShape works only on a window created with wxFRAME_SHAPED. The radius is the one OnPaint
    // uses, so the painted corners follow the window's outline.
    if (HasFlag(wxFRAME_SHAPED)) {
        wxGraphicsPath path = wxGraphicsRenderer::GetDefaultRenderer()->CreatePath();
        const wxSize size = GetSize();
        path.AddRoundedRectangle(0, 0, size.x, size.y, Style::TOOLBOX_RADIUS);
        SetShape(path);
    }
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
    PostCreation();
    return true;
}

// Creates the children's windows once. Home is the only page left visible, so the toolbox opens on
// it; the other three are hidden because all pages share the same top-left corner below the
// header.
void Toolbox::PostCreation() {
    const int headerHeight = Style::TOOLBOX_HEADER_HEIGHT;
    const wxPoint bodyPos(0, headerHeight);
    const wxSize bodySize(Style::TOOLBOX_BODY_WIDTH, Style::TOOLBOX_BODY_HEIGHT);

    m_header = new ToolboxHeader(m_inviteCode);
    m_header->SetBackgroundColour(VTStyle::color_primary);
    m_header->Create(this, ID_HEADER, wxPoint(0, 0),
                     wxSize(Style::TOOLBOX_HEADER_WIDTH, Style::TOOLBOX_HEADER_HEIGHT), PAGE_STYLE);

    m_home = new ToolboxHome();
    m_home->SetBackgroundColour(VTStyle::color_deep);
    m_home->Create(this, ID_HOME, bodyPos, bodySize, PAGE_STYLE);

    m_participants->Create(this, ID_PARTICIPANTS, bodyPos, bodySize, wxBORDER_NONE | wxDV_NO_HEADER);
    m_participants->SetBackgroundColour(VTStyle::color_primary);
    m_participants->Hide();
    m_participants->m_meetingController = m_meetingController;
    m_participants->InitMode();

    m_invite = new ToolboxInviteBody(m_inviteCode);
    m_invite->SetBackgroundColour(VTStyle::color_primary);
    m_invite->Create(this, ID_INVITE, bodyPos, bodySize, PAGE_STYLE);
    m_invite->Hide();

    // The settings popup's tabbed body in the toolbox's colours.
    m_setting = new SettingBody(SettingBody::Config::ForToolbox(), m_settingController);
    m_setting->SetBackgroundColour(VTStyle::color_primary);
    m_setting->Create(this, ID_SETTINGS, bodyPos,
                      wxSize(Style::TOOLBOX_SETTING_WIDTH, Style::TOOLBOX_SETTING_HEIGHT), PAGE_STYLE);
    m_setting->Hide();

    m_footer = new ToolboxFooter(m_meetingController);
    m_footer->SetBackgroundColour(VTStyle::color_primary);
    // Pins the footer to the bottom edge: a toolbox height of 600 and a footer height of 80 give y
    // = 520.
    m_footer->Create(this, ID_FOOTER, wxPoint(0, Style::TOOLBOX_HEIGHT - Style::TOOLBOX_ROOTER_HEIGHT),
                     wxSize(Style::TOOLBOX_ROOTER_WIDTH, Style::TOOLBOX_ROOTER_HEIGHT), PAGE_STYLE);
    Refresh();
}

// ---- Relays ----

void Toolbox::SetInviteCode(const wxString& code) {
    m_inviteCode = code;
    if (m_invite && m_invite->GetHandle()) {
        m_invite->SetInviteCode(code);
    }
    if (m_header && m_header->GetHandle()) {
        m_header->SetInviteCode(code);
    }
}

void Toolbox::SetParticipants(int count) {
    m_header->SetParticipants(count);
}

// The footer needs the local participant's id because its microphone button reports mute changes
// under it.
void Toolbox::OnParticipantJoin(const Participant& participant) {
    if (participant.isSelf) {
        m_footer->m_selfUid = participant.userId;
    }
    m_participants->AddParticipant(participant);
}

void Toolbox::UpdateParticipants(const std::vector<Participant>& participants) {
    m_participants->Update(participants);
    for (const Participant& p : participants) {
        if (p.isSelf) {
            m_footer->m_selfUid = p.userId;
            m_footer->OnSelfState(p.audioState);
        }
    }
}

void Toolbox::OnParticipantLeave(const std::string& uid) {
    m_participants->RemoveParticipant(uid);
}

void Toolbox::OnParticipantStateChange(const std::string& uid, ParticipantState state, bool isSelf) {
    m_participants->UpdateParticipant(uid, state);
    if (isSelf) {
        m_footer->OnSelfState(state);
    }
}

void Toolbox::OnParticipantVolume(const std::string& uid, int volume, bool isSelf) {
    m_participants->OnParticipantVolume(uid, volume);
    if (isSelf) {
        m_footer->SetVolume(volume);
    }
}

void Toolbox::OnSelfVideoStateChange(bool on) {
    m_footer->OnSelfVideoState(on);
}

void Toolbox::OnAuditionVolume(int volume) {
    m_setting->OnAuditionVolume(volume);
}

void Toolbox::OnHostChanged(const std::string& uid) {
    m_participants->UpdateHost(uid);
}

void Toolbox::OnAvatarDownloaded(const std::string& url) {
    m_participants->OnAvatarDownloaded(url);
}

void Toolbox::OnMediaState(int state) {
    m_home->SetState(state);
}

void Toolbox::EnableControl(bool enable) {
    m_footer->EnableControl(enable);
    m_participants->EnableUnmuteSelf(enable);
}

void Toolbox::EnableUnmuteSelf(bool enable) {
    m_footer->EnableUnmuteSelf(enable);
    m_participants->EnableUnmuteSelf(enable);
}

void Toolbox::OnLocked(bool locked) {
    m_footer->OnLocked(locked);
    m_invite->EnableInvite(!locked);
}

void Toolbox::OnDisconnect() {
    m_footer->Restore();
}

// Can be called before Create, when the null children are skipped. The list holds borrowed
// pointers.
wxWindowList Toolbox::GetTopWindows() const {
    wxWindowList windows;
    if (m_setting) {
        for (wxWindow* w : m_setting->GetTopWindows()) {
            windows.push_back(w);
        }
    }
    if (m_home) {
        for (wxWindow* w : m_home->GetTopWindows()) {
            windows.push_back(w);
        }
    }
    if (m_footer && m_footer->GetControlPopup()) {
        windows.push_back(m_footer->GetControlPopup());
    }
    return windows;
}

// ---- Showing and hiding ----

bool Toolbox::Show(bool show) {
    // The plain popup show: a transient popup would grab the pointer and the keyboard.
    const bool changed = wxPopupWindow::Show(show);
    if (show) {
        ResetTimer();
    } else {
        m_hideTimer.Stop();
    }
    return changed;
}

// The page reset is queued, so it runs once the window is already hidden; RestartIfShown then
// leaves the timer stopped.
void Toolbox::Hide() {
    ResetState();
    Show(false);
}

void Toolbox::ResetState() {
    if (GetHandle()) {
        QueueToolboxState(this, TOOLBOX_STATE_HOME);
    }
}

// Replaces a pending countdown instead of adding one. With 15000 ms, input at 10 s moves the
// hiding to 25 s after the first start.
void Toolbox::HideAfter(int ms) {
    m_hideTimer.Stop();
    m_hideTimer.StartOnce(ms);
}

void Toolbox::ResetTimer() {
    HideAfter(m_idleTimeoutMs);
}

// Walks from the active window up through its parents. If the chain contains the toolbox, the user
// is still working inside it and it stays; with no active window the loop does not run and the
// toolbox hides.
void Toolbox::Dismiss() {
    if (!m_dismissOnDeactivate) {
        return;
    }
    for (wxWindow* w = wxGetActiveWindow(); w; w = w->GetParent()) {
        if (w == this) {
            return;
        }
    }
    Hide();
}

// Hiding the footer makes its OnShown close an open host control popup and stop the camera
// blinking. The home state that Hide queues shows the footer again for the next opening.
void Toolbox::OnHideTimer(wxTimerEvent&) {
    m_setting->Dismiss();
    m_footer->Hide();
    Hide();
}

// ---- Pages ----

void Toolbox::OnStateChanged(ToolboxStateEvent& event) {
    // A state without a case of its own lands on home. Settings is the only page that hides the
    // footer.
    switch (event.m_state) {
        case TOOLBOX_STATE_PARTICIPANTS:
            m_setting->Hide();
            m_home->Hide();
            m_invite->Hide();
            m_participants->Show();
            m_footer->Show();
            break;
        case TOOLBOX_STATE_SETTINGS:
            m_setting->Show();
            m_participants->Hide();
            m_home->Hide();
            m_invite->Hide();
            m_footer->Hide();
            break;
        case TOOLBOX_STATE_INVITE:
            m_setting->Hide();
            m_participants->Hide();
            m_home->Hide();
            m_invite->Show();
            m_footer->Show();
            break;
        default:
            m_setting->Hide();
            m_participants->Hide();
            m_invite->Hide();
            m_home->Show();
            m_footer->Show();
            m_home->Refresh();
            break;
    }
    // QueueEvent takes ownership, and this event belongs to the current dispatch, so each receiver
    // gets its own clone.
    m_header->GetEventHandler()->QueueEvent(event.Clone());
    m_footer->GetEventHandler()->QueueEvent(event.Clone());
    // A hidden toolbox does not count down (it restarts when shown).
    RestartIfShown();
}

// ---- Input that keeps the toolbox open ----

void Toolbox::OnClick(wxCommandEvent&) {
    RestartIfShown();
}

void Toolbox::OnScroll(wxScrollWinEvent&) {
    RestartIfShown();
}

void Toolbox::OnPanGesture(wxPanGestureEvent&) {
    RestartIfShown();
}

void Toolbox::RestartIfShown() {
    // A click that hid the toolbox (leave) arrives here after hiding it.
    if (IsShown()) {
        ResetTimer();
    }
}

// The press is taken without Skip, so default handling does not follow, and the countdown is not
// restarted.
void Toolbox::OnLeftDown(wxMouseEvent&) {}

void Toolbox::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC paintDc(this);
    wxGCDC dc(paintDc);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    const wxSize size = GetClientSize();
    dc.DrawRoundedRectangle(0, 0, size.x, size.y, Style::TOOLBOX_RADIUS);
}

}  // namespace Fenwyr
}  // namespace Veltrano
