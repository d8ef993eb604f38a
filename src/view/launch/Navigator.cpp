/*
 * Draws the home screen and starts meetings from it: a white card with three buttons on the left,
 * and a QR code with download hints on the right. Create and share queue a JoinMeetingEvent at
 * once, while join opens a JoinDial inside a popup that is built on demand. Children are
 * constructed without windows, get them in PostCreation, and the buttons appear with OnLogined.
 * OnServerChanged switches between the two-part layout and a full-width card. The locked flag
 * covers both the home buttons and the dial, and the QR code depends on the login id and a host
 * name that arrives later.
 */
#include "view/launch/Navigator.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "model/Events.h"
#include "service/QRCodeProvider.h"
#include "service/ServerConfig.h"
#include "util/Config.h"
#include "util/Deployment.h"
#include "view/launch/AgreementMenu.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

// Compared for equality with the stored version, so changing this text makes the agreement appear
// again at the next login.
const char* const Navigator::AGREEMENT_VERSION = "20200501";

namespace {

// Also used for the hint above the QR code, so a change here affects more than the buttons.
constexpr int kButtonFontPx = 28;

}  // namespace

wxBitmap Navigator::LeftPanel::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        // Fills the area with the parent's colour first, so that colour and not white shows
        // outside the card's rounded corners.
        if (GetParent()) {
            const wxColour around = GetParent()->GetBackgroundColour();
            gc.SetBrush(wxBrush(around));
            gc.SetPen(*wxTRANSPARENT_PEN);
            gc.DrawRectangle(0, 0, size.x, size.y);
        }
        const double radius = VTStyle::radius_default;
        FillBubble(gc, *wxWHITE, wxRect(size), radius);
        // Square corners on the right, where the panel meets the right part.
        gc.DrawRectangle(size.x - radius, 0, radius, size.y);
    });
}

// The dial is constructed here but has no window until BuildJoinPopup. GetContent can therefore be
// used from the start, as SetNavigateController and Lock do.
Navigator::Navigator() : m_joinPopup(new JoinDial, true) {
    m_createButton = new ODBmpButton(wxNullBitmap, wxNullBitmap, _("发起会议"), false, false);
    m_joinButton = new ODBmpButton(wxNullBitmap, wxNullBitmap, _("加入会议"), false, false);
    m_shareButton = new ODBmpButton(wxNullBitmap, wxNullBitmap, _("屏幕共享"), false, false);
    // Handlers can be bound before the buttons have native windows; initLeftPanel creates those
    // later.
    m_createButton->Bind(wxEVT_BUTTON, &Navigator::OnCreate, this);
    m_joinButton->Bind(wxEVT_BUTTON, &Navigator::OnJoin, this);
    m_shareButton->Bind(wxEVT_BUTTON, &Navigator::OnShare, this);
    m_qrPanel = new wxPanel();
    m_qrPanel->Bind(wxEVT_PAINT, &Navigator::OnQrPaint, this);
    m_qrHintText = new wxStaticText();
    m_installHintText = new wxStaticText();
    m_siteHintText = new wxStaticText();
    m_systemsText = new wxStaticText();
    for (auto& text : m_systemTexts) {
        text = new wxStaticText();
    }
    for (auto& bar : m_separators) {
        bar = new wxPanel();
    }
    m_leftPanel = new LeftPanel();
    m_rightPanel = new wxPanel();
    m_rightPanel->Bind(wxEVT_PAINT, &Navigator::OnRightpanelPaint, this);
    // The system no longer erases the background, so OnPaint has to cover the whole panel itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &Navigator::OnPaint, this);

    const double s = CalcScreenScale();
    // Widths of the card in its two layouts: 880 design pixels beside the right panel, 1332 when
    // it fills the navigator on a private server.
    m_leftWidth = ScaleInt(880, s);
    m_fullWidth = ScaleInt(1332, s);
    m_height = ScaleInt(744, s);
    m_barWidth = ScaleInt(1, s);
    m_barHeight = ScaleInt(12, s);
    m_systemGap = ScaleInt(12, s);
    m_cornerRadius = ScaleInt(6, s);
    m_labelRoom = ScaleInt(40, s);
}

Navigator::~Navigator() {
    // Objects that never got a window; the others go with the navigator's children.
    wxWindow* objects[] = {m_createButton, m_joinButton, m_shareButton, m_qrPanel, m_qrHintText,
                           m_installHintText, m_siteHintText, m_systemsText, m_leftPanel, m_rightPanel};
    for (wxWindow* window : objects) {
        if (window && !window->GetHandle()) {
            delete window;
        }
    }
    // No null test is needed here, because the constructor fills both arrays completely.
    for (wxWindow* window : m_systemTexts) {
        if (!window->GetHandle()) {
            delete window;
        }
    }
    for (wxWindow* window : m_separators) {
        if (!window->GetHandle()) {
            delete window;
        }
    }
}

void Navigator::SetNavigateController(NavigateController* controller) {
    m_navigateController = controller;
    m_joinPopup.GetContent()->SetNavigateController(controller);
}

wxString Navigator::SiteHost() {
    return wxString::FromUTF8(Deployment::Current()->GetString("downloadSiteHost"));
}

// Both panels must have windows before OnServerChanged, which resizes, moves and refreshes them.
// The agreement version is read once and kept in memory for CheckAgreementVersion.
void Navigator::PostCreation() {
    initLeftPanel();
    initRightPanel();

    {
        ConfigFile config;
        m_agreementVersion = config.ReadString(ConfigAttr::AGREEMENT_VER);
    }
    OnServerChanged();
}

// Loads the pictures once, on whichever comes first, BuildHiddenParts or OnLogined; the flag turns
// later calls into no-ops.
void Navigator::LoadButtonPictures() {
    if (m_buttonPicturesLoaded) {
        return;
    }
    m_buttonPicturesLoaded = true;
    const struct {
        ODBmpButton* button;
        const wxString& normal;
        const wxString& pressed;
    } pictures[] = {
        {m_createButton, RES_MEETING_HOME_CREATE_PNG, RES_MEETING_HOME_CREATE_PRESS_PNG},
        {m_joinButton, RES_MEETING_HOME_JOIN_PNG, RES_MEETING_HOME_JOIN_PRESS_PNG},
        {m_shareButton, RES_MEETING_HOME_SHARE_PNG, RES_MEETING_HOME_SHARE_PRESS_PNG},
    };
    for (const auto& p : pictures) {
        p.button->SetBitmap(LoadScaledBitmap(p.normal), wxTOP);
        p.button->SetPreesedBitmap(LoadScaledBitmap(p.pressed));
        // The new pictures do not show until the button is drawn again.
        p.button->Draw();
    }
}

// Does ahead of time the work that OnLogined and OnJoin would otherwise do on first use. Calling
// it again does no harm, as both steps check whether they have run.
void Navigator::BuildHiddenParts() {
    LoadButtonPictures();
    BuildJoinPopup();
}

void Navigator::BuildJoinPopup() {
    // Returns if the popup already exists, or if the navigator has no window yet to be its parent.
    if (m_joinPopup.GetHandle() || !GetHandle()) {
        return;
    }
    // The style keeps the popup above the navigator's window and, as a tool window, out of the
    // taskbar.
    m_joinPopup.Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                       wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW);
    m_joinPopup.SetId(ID_JOIN_MASK);
    m_joinPopup.GetContent()->SetBackgroundColour(*wxWHITE);
    m_joinPopup.SetBackgroundColour(*wxBLACK);
    m_joinPopup.Draw();
    // A Lock call made before this point had no effect on the dial, whose EnableJoin returns while
    // the button has no window, so the lock is applied now.
    if (m_locked) {
        m_joinPopup.GetContent()->Lock();
    }
}

// Does nothing while the popup has not been built, so callers need not check first.
void Navigator::CloseJoinPopup() {
    if (m_joinPopup.GetHandle()) {
        m_joinPopup.Show(false);
    }
}

// The left card paints this colour outside its corners (see LeftPanel::DrawContent), so a real
// change has to redraw it. Before the card has a window there is nothing to redraw.
bool Navigator::SetBackgroundColour(const wxColour& colour) {
    const bool changed = wxPanel::SetBackgroundColour(colour);
    if (changed && m_leftPanel && m_leftPanel->GetHandle()) {
        m_leftPanel->DrawSoon();
    }
    return changed;
}

// The card gets its window first, since the three buttons are created as its children. Positions
// here are for the two-part layout; OnServerChanged moves the buttons for the other one.
void Navigator::initLeftPanel() {
    m_leftPanel->Create(this, ID_LEFT_PANEL, wxDefaultPosition, wxSize(m_leftWidth, m_height),
                        wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_leftPanel->DrawSoon();
    struct Entry {
        ODBmpButton* button;
        int id;
        int x;
    } entries[] = {
        {m_createButton, ID_CREATE, Style::HOME_CREATE_LEFT},
        {m_joinButton, ID_JOIN, Style::HOME_JOIN_LEFT},
        {m_shareButton, ID_SHARE, Style::HOME_SHARE_LEFT},
    };
    const wxFont font = DesignFont(kButtonFontPx);
    for (Entry& e : entries) {
        // Shown only after a login; their pictures come with LoadButtonPictures.
        e.button->Hide();
        e.button->DoSetBackground(*wxWHITE, ODBmpButton::State::State_Normal);
        e.button->DoSetBorderColour(*wxWHITE, ODBmpButton::State::State_Normal);
        e.button->m_bitmapPosition = wxTOP;
        e.button->m_radius = 0.1;
        e.button->SetFont(font);
        e.button->DoSetForeground(VTStyle::text_secondary, ODBmpButton::State::State_Normal);
        // The pictures keep the label's room inside them, under the card: the label moves up
        // into it by that much more than the design gap, or the button's edge would cut it.
        e.button->m_gap = Style::HOME_MEETING_BTN_SPACE - m_labelRoom;
        e.button->Create(m_leftPanel, e.id, wxPoint(e.x, Style::HOME_BTN_TOP),
                         wxSize(Style::HOME_MEETING_BTN_WIDTH, Style::HOME_MEETING_BTN_HEIGHT), wxBORDER_NONE);
    }
}

void Navigator::initRightPanel() {
    // Set before Create; OnRightpanelPaint then does the filling, rounded corners included.
    m_rightPanel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_rightPanel->Create(this, wxID_ANY,
                         wxPoint(Style::HOME_NAVIGATOR_RIGHT_POS_LEFT, Style::HOME_NAVIGATOR_RIGHT_POS_TOP),
                         wxSize(Style::HOME_NAVIGATOR_RIGHT_WIDTH, Style::HOME_NAVIGATOR_RIGHT_HEIGHT),
                         wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_rightPanel->SetBackgroundColour(Style::HOME_NAVIGATOR_RIGHT_BACKGROUND);
    m_qrPanel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_qrPanel->Create(m_rightPanel, wxID_ANY, wxDefaultPosition,
                      wxSize(Style::HOME_NAVIGATOR_QR_WIDTH, Style::HOME_NAVIGATOR_QR_HEIGHT),
                      wxBORDER_NONE | wxTAB_TRAVERSAL);

    struct Text {
        wxStaticText* text;
        wxString label;
        wxFont font;
        wxColour colour;
    } texts[] = {
        {m_qrHintText, _("使用 Qinmarlo会议 扫码入会"), DesignFont(kButtonFontPx), VTStyle::text_secondary},
        {m_installHintText, _("还没有Qinmarlo会议？试试微信扫码"), VTStyle::font_middle, VTStyle::color_active},
        {m_siteHintText, wxString::Format(_("或访问 %s 下载"), SiteHost()), VTStyle::font_middle,
         VTStyle::color_active},
        {m_systemsText, _("支持以下系统使用"), VTStyle::font_default, VTStyle::text_secondary},
    };
    for (Text& t : texts) {
        t.text->Create(m_rightPanel, wxID_ANY, t.label, wxDefaultPosition, wxDefaultSize, 0);
        t.text->SetFont(t.font);
        t.text->SetForegroundColour(t.colour);
    }

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Creates the system names and bars and puts them into the row before the row joins the
    // column.
    InitRightBottom(row);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(Style::HOME_RIGHT_TEXT1_MARGIN);
    column->Add(m_qrHintText, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(Style::HOME_RIGHT_QR_MARGIN);
    column->Add(m_qrPanel, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(Style::HOME_RIGHT_TEXT2_MARGIN);
    column->Add(m_installHintText, 0, wxALIGN_CENTER_HORIZONTAL);
    column->AddSpacer(Style::HOME_RIGHT_TEXT3_MARGIN);
    column->Add(m_siteHintText, 0, wxALIGN_CENTER_HORIZONTAL);
    // Absorbs the spare height, which pushes the supported systems to the bottom of the panel.
    column->AddStretchSpacer(1);
    column->Add(m_systemsText, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, VTStyle::padding_twelve);
    column->AddSpacer(Style::HOME_RIGHT_TEXT5_MARGIN);
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, VTStyle::padding_more);
    m_rightPanel->SetSizer(column);
    m_rightPanel->Layout();
    // Repeats the layout once control returns to the event loop, when text sizes have settled.
    CallAfter([this] { m_rightPanel->Layout(); });
}

void Navigator::InitRightBottom(wxBoxSizer* row) {
    // Indexed by the size of m_systemTexts, so this list needs at least as many names as there are
    // texts.
    const char* const names[] = {"Mac", "Windows", "iOS", "Android"};
    for (size_t i = 0; i < m_systemTexts.size(); ++i) {
        m_systemTexts[i]->Create(m_rightPanel, wxID_ANY, wxString::FromUTF8(names[i]), wxDefaultPosition,
                                 wxDefaultSize, 0);
        m_systemTexts[i]->SetFont(VTStyle::font_middle);
        m_systemTexts[i]->SetForegroundColour(VTStyle::color_slight);
    }
    for (wxPanel* bar : m_separators) {
        bar->Create(m_rightPanel, wxID_ANY, wxDefaultPosition, wxSize(m_barWidth, m_barHeight),
                    wxBORDER_NONE | wxTAB_TRAVERSAL);
        bar->SetBackgroundColour(VTStyle::color_more_light);
    }
    for (size_t i = 0; i < m_systemTexts.size(); ++i) {
        // A bar goes before every name but the first, so four names use three bars,
        // m_separators[0] to [2], with a gap on either side of each.
        if (i > 0) {
            row->AddSpacer(m_systemGap);
            row->Add(m_separators[i - 1], 0, wxALIGN_CENTER_VERTICAL);
            row->AddSpacer(m_systemGap);
        }
        row->Add(m_systemTexts[i], 0, wxALIGN_CENTER_VERTICAL);
    }
}

// Picks the layout from the current server mode. Both branches set the right panel, card width and
// button positions in full, so it can run again after any change of mode. Only the horizontal
// positions of the buttons differ; the top stays the same.
void Navigator::OnServerChanged() {
    const bool privateServer = ServerConfig::GetServerConfig()->GetCurrentMode() == SERVER_MODE_PRIVATE;
    if (privateServer) {
        m_rightPanel->Hide();
        m_leftPanel->SetSize(m_fullWidth, m_height);
        m_createButton->Move(Style::HOME_CREATE_FULL_PANEL_LEFT, Style::HOME_BTN_TOP);
        m_joinButton->Move(Style::HOME_JOIN_FULL_PANEL_LEFT, Style::HOME_BTN_TOP);
        m_shareButton->Move(Style::HOME_SHARE_FULL_PANEL_LEFT, Style::HOME_BTN_TOP);
    } else {
        m_rightPanel->Show();
        m_leftPanel->SetSize(m_leftWidth, m_height);
        m_createButton->Move(Style::HOME_CREATE_LEFT, Style::HOME_BTN_TOP);
        m_joinButton->Move(Style::HOME_JOIN_LEFT, Style::HOME_BTN_TOP);
        m_shareButton->Move(Style::HOME_SHARE_LEFT, Style::HOME_BTN_TOP);
    }
    // The card's drawing follows its size, so it has to be rendered again after SetSize.
    m_leftPanel->DrawSoon();
    // The casts give the list a single element type, which the loop needs for mixed button and
    // panel pointers.
    for (wxWindow* window : {static_cast<wxWindow*>(m_createButton), static_cast<wxWindow*>(m_joinButton),
                             static_cast<wxWindow*>(m_shareButton), static_cast<wxWindow*>(m_rightPanel),
                             static_cast<wxWindow*>(m_leftPanel)}) {
        window->Refresh(true);
    }
}

// Pictures are loaded before the buttons are shown, and the login id is set before the QR panel is
// refreshed, since its paint handler reads it. The agreement check comes last, when the home
// screen is already visible.
void Navigator::OnLogined(const std::string& userId) {
    LoadButtonPictures();
    m_loginId = userId;
    LookUpHostName();
    m_qrPanel->Refresh(false);
    m_createButton->Show();
    m_joinButton->Show();
    m_shareButton->Show();
    Show();
    CheckAgreementVersion();
}

void Navigator::OnLogout() {
    // The remote-control code names no user once logged out.
    m_loginId.clear();
    m_qrPanel->Refresh(false);
    m_createButton->Hide();
    m_joinButton->Hide();
    m_shareButton->Hide();
    Hide();
}

// Disables the three home buttons and the dial's join button together. Nothing here undoes it
// after a timeout; the buttons stay off until Unlock is called.
void Navigator::Lock() {
    SetLocked(true);
    m_joinPopup.GetContent()->Lock();
}

void Navigator::Unlock() {
    SetLocked(false);
    m_joinPopup.GetContent()->Unlock();
}

void Navigator::SetLocked(bool locked) {
    // Remembered as well as applied, so that a popup built later can take over the state.
    m_locked = locked;
    for (ODBmpButton* button : {m_createButton, m_joinButton, m_shareButton}) {
        button->Enable(!locked);
        button->Draw();
    }
}

void Navigator::CheckAgreementVersion() {
    // A plain equality test: an empty, older or newer stored version brings up the agreement.
    if (m_agreementVersion == AGREEMENT_VERSION) {
        return;
    }
    AgreementMenu menu(this, Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER, VTStyle::padding_more,
                       VTStyle::padding_more, true);
    menu.ShowMenu(
        [this] {
            // Updating the copy in memory keeps a second login in the same run from asking again;
            // the configuration does the same for later runs.
            m_agreementVersion = AGREEMENT_VERSION;
            {
                ConfigFile config;
                config.Write(ConfigAttr::AGREEMENT_VER, std::string(AGREEMENT_VERSION));
            }
            SetFocus();
        },
        [] {
            if (wxTheApp) {
                // Refusing the agreement ends the application through a queued event, which the
                // queue then owns.
                wxTheApp->QueueEvent(new QuitAppEvent(fwEVT_QUIT_APP, 0));
            }
        });
}

// Shared by create and share, with camera and microphone on; the dial's toggles apply just to
// joins by number. The action is cast without a check, so pass a JoinMeetingEvent action.
void Navigator::PostJoin(int action) {
    // Locking before the event is queued keeps a second click from queuing another meeting.
    Lock();
    JoinMeetingEvent join(fwEVT_JOIN_MEETING, 0);
    join.m_action = static_cast<JoinMeetingEvent::Action>(action);
    join.m_cameraOn = true;
    join.m_micOn = true;
    if (wxTheApp) {
        // The event on the stack ends with this method, so a heap copy is queued and the queue
        // deletes it.
        wxTheApp->QueueEvent(join.Clone());
    }
}

void Navigator::OnCreate(wxCommandEvent&) { PostJoin(JoinMeetingEvent::CREATE); }

void Navigator::OnShare(wxCommandEvent&) { PostJoin(JoinMeetingEvent::SHARE); }

void Navigator::OnJoin(wxCommandEvent&) {
    // Must come first, because the position and size below are read from the popup's window.
    BuildJoinPopup();
    JoinDial* dial = m_joinPopup.GetContent();
    const wxPoint maskPos = m_joinPopup.GetPosition();
    const wxSize maskSize = m_joinPopup.GetSize();
    const wxSize dialSize = dial->GetSize();
    dial->Move(maskPos.x + (maskSize.x - dialSize.x) / 2, maskPos.y + (maskSize.y - dialSize.y) / 2);
    dial->Refresh(true);
    m_joinPopup.Show(true);
}

void Navigator::OnPaint(wxPaintEvent&) {
    wxPaintDC paint(this);
    wxGCDC dc(paint);
    // The home screen's colour shows through the left panel's rounded corners.
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetBrush(wxBrush(Style::HOME_NAVIGATOR_RIGHT_BACKGROUND));
    dc.SetPen(wxPen(Style::HOME_NAVIGATOR_RIGHT_BACKGROUND, 1));
    const wxSize size = GetSize();
    const int r = m_cornerRadius;
    // Leaves a margin of r at the top, left and right and runs past the bottom, where it is
    // clipped. With r = 6 and a size of 1332 x 744, it covers x from 6 to 1326 and y from 6 to
    // 762.
    dc.DrawRectangle(r, r, size.x - 2 * r, size.y + 2 * r);
}

// Runs at login, or from the first QR paint if no lookup has started. A name already known stays
// in use until the new answer replaces it and repaints the panel.
void Navigator::LookUpHostName() {
    // A lookup still under way is dropped: the newest answer is drawn.
    m_hostLookup = SystemService::GetHostnameLater([this](const std::string& name) {
        m_hostName = name;
        m_hostNameKnown = true;
        m_qrPanel->Refresh(false);
    });
}

void Navigator::OnQrPaint(wxPaintEvent&) {
    wxPaintDC paint(m_qrPanel);
    wxGCDC dc(paint);
    // The code needs the host name, which is read from the system bus; until it comes no code
    // is drawn (the bus may take long to answer, or never).
    if (!m_hostNameKnown && !m_hostLookup) {
        LookUpHostName();
    }
    // Built anew at each paint from the current login id, so refreshing the panel is enough after
    // a login or logout.
    const wxBitmap qr = m_hostNameKnown
                            ? QRCodeProvider::GetControlQR(Style::HOME_NAVIGATOR_QR_WIDTH, m_loginId, m_hostName)
                            : wxBitmap();
    if (qr.IsOk()) {
        dc.DrawBitmap(qr, 0, 0, true);
    }
    // The logo is drawn after the code so that it lies on top, and it appears even while there is
    // no code yet.
    const wxBitmap logo = LoadScaledBitmap(RES_MEETING_QRCODE_CENTER_ICON_PNG);
    if (logo.IsOk()) {
        dc.DrawBitmap(logo, Style::HOME_NAVIGATOR_QR_LOGO_LEFT, Style::HOME_NAVIGATOR_QR_LOGO_TOP, true);
    }
}

// Bound to the right panel's paint event but run on the navigator: the DC belongs to the panel,
// while GetBackgroundColour gives the navigator's colour, which shows in the corners.
void Navigator::OnRightpanelPaint(wxPaintEvent&) {
    wxPaintDC paint(m_rightPanel);
    wxGCDC dc(paint);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetBrush(wxBrush(Style::HOME_NAVIGATOR_RIGHT_BACKGROUND));
    dc.SetPen(wxPen(Style::HOME_NAVIGATOR_RIGHT_BACKGROUND, 1));
    const wxSize size = m_rightPanel->GetSize();
    const int r = m_cornerRadius;
    dc.DrawRoundedRectangle(0, 0, size.x, size.y, r);
    // Squares off the left corners, where the panel meets the card. With r = 6 the strip is 12
    // wide and covers both left curves; the right corners stay round.
    dc.DrawRectangle(0, 0, 2 * r, size.y);
}

}  // namespace Fenwyr
}  // namespace Veltrano
