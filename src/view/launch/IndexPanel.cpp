#include "view/launch/IndexPanel.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include "model/Events.h"
#include "util/ErrorText.h"
#include "util/Log.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexTopPanel.h"
#include "view/launch/Navigator.h"
#include "view/launch/more/MorePopup.h"
#include "view/widget/Animation.h"
#include "view/widget/MessageBox.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"

#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// The spinner of the connecting and joining boxes; the box takes the reference over.
Animation* LoadSpinner() {
    auto* spinner = new Animation();
    const wxString& path =
        CalcScreenScale() >= 1.5 ? RES_MEETING_LOADING_QUICKER_4K_GIF : RES_MEETING_LOADING_QUICKER_GIF;
    wxLogNull quiet;  // a missing spinner leaves the box without a picture
    spinner->LoadFile(path, wxANIMATION_TYPE_ANY);
    return spinner;
}

wxBitmap LoadIcon(const wxString& path) {
    wxLogNull quiet;
    return LoadScaledBitmap(path);
}

// Destroys a box once nobody holds it any more. A box can only be released while modal
// through the modal caller's own handle, after its loop returned; ending the loop here
// as well keeps a stray release from destroying a window inside its own loop.
void ReleaseBox(vtMessageBox* box) {
    if (box->IsModal()) {
        box->EndModal(wxID_CANCEL);
    }
    box->Destroy();
}

}  // namespace

IndexPanel::IndexPanel() {
    const double scale = CalcScreenScale();
    m_boxSize = ScaleSize(530, 660, scale);
    m_topBarPos = ScalePoint(0, 30, scale);
    m_topBarHeight = ScaleInt(50, scale);
    m_bottomBarPos = ScalePoint(0, 1006, scale);
    m_bottomBarSize = ScaleSize(300, 74, scale);
    m_failureButtonSize = ScaleSize(426, 54, scale);

    m_topPanel = new IndexTopPanel();
    m_bottomPanel = new IndexBottomPanel();
    m_navigator = new Navigator();

    Bind(wxEVT_BUTTON, &IndexPanel::OnReLogin, this, ID_RETRY);
    Bind(wxEVT_SIZE, &IndexPanel::OnSize, this);
    Bind(wxEVT_SHOW, &IndexPanel::OnShow, this);
}

IndexPanel::~IndexPanel() {
    Hold(nullptr);
    // Children whose windows were never created are not owned by wx.
    if (!m_topPanel->GetHandle()) {
        delete m_topPanel;
    }
    if (!m_bottomPanel->GetHandle()) {
        delete m_bottomPanel;
    }
    if (!m_navigator->GetHandle()) {
        delete m_navigator;
    }
}

void IndexPanel::PostCreation() {
    SetBackgroundColour(VTStyle::color_background);
    const wxSize client = GetClientSize();
    m_topPanel->Create(this, ID_TOP_BAR, m_topBarPos, wxSize(client.x, m_topBarHeight),
                       wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_bottomPanel->Create(this, ID_BOTTOM_BAR, m_bottomBarPos, m_bottomBarSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_navigator->SetNavigateController(m_navigateController);
    m_navigator->Create(this, ID_NAVIGATOR, wxPoint(Style::HOME_NAVIGATOR_LEFT, Style::HOME_NAVIGATOR_TOP),
                        wxSize(Style::HOME_NAVIGATOR_WIDTH, Style::HOME_NAVIGATOR_HEIGHT), wxBORDER_NONE);
    m_navigator->SetBackgroundColour(GetBackgroundColour());
    // The connecting box is up from the first frame, before the first login attempt.
    OnLogin();
    CloseWithScreen(this, this, [this] { ClosePopups(); });
}

void IndexPanel::Hold(vtMessageBox* box) {
    if (m_box && m_box->IsModal()) {
        // The modal caller still holds the box: the loop returns there and the box goes
        // when that last handle does.
        m_box->EndModal(wxID_CANCEL);
    }
    if (box) {
        m_box.reset(box, ReleaseBox);
    } else {
        m_box.reset();
    }
}

vtMessageBox* IndexPanel::MakeBox(bool failure, bool fullDisplay) const {
    if (failure) {
        return new vtMessageBox(m_failureButtonSize, vtMessageBox::STYLE_CENTER, VTStyle::margin_largest,
                                VTStyle::padding_default, fullDisplay);
    }
    return new vtMessageBox(wxSize(0, 0), vtMessageBox::STYLE_CENTER, VTStyle::padding_default,
                            VTStyle::padding_default, fullDisplay);
}

void IndexPanel::ApplyLook(vtMessageBox* box) const {
    box->SetFont(VTStyle::font_popup_tip);
    box->SetBackgroundColour(VTStyle::color_white);
    box->SetForegroundColour(VTStyle::text_black);
}

vtMessageBox* IndexPanel::HoldProgressBox(const wxString& message) {
    vtMessageBox* box = MakeBox(false, true);
    Hold(box);
    box->SetMessage(message, 0);
    ApplyLook(box);
    box->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, m_boxSize, wxBORDER_NONE);
    return box;
}

void IndexPanel::OnLogin() {
    vtMessageBox* box = HoldProgressBox(_("正在连接…"));
    // Rendered as it shows, spinner included: the display-sized box renders once, not three
    // times, on the way to the first window of the program.
    box->SetIcon(LoadSpinner());
    box->Show();
}

void IndexPanel::OnJoin() {
    vtMessageBox* box = HoldProgressBox(_("正在进入视频会议…"));
    box->SetIcon(LoadSpinner());
    box->Show();
}

void IndexPanel::LoginFailed(int) {
    vtMessageBox* box = MakeBox(true, false);
    Hold(box);
    box->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, m_boxSize, wxBORDER_NONE);
    ApplyLook(box);
    box->SetMessage(_("连接失败"), 0);
    box->SetExtendMessage(_("网络异常，请检查网络后重试"), VTStyle::padding_default, VTStyle::font_more,
                          VTStyle::text_placeholder, 0);
    box->SetIcon(LoadIcon(RES_MEETING_HOME_LOGIN_FAILED_PNG));
    box->AddButton(_("重试"), ID_RETRY, VTStyle::color_master, VTStyle::text_primary, VTStyle::color_master,
                   VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    box->m_borderWidth = 1;
    box->m_borderColour = VTStyle::color_border;
    box->CentreOnScreen(wxBOTH);
    box->Draw();
    box->Show();
}

void IndexPanel::OnLogined(const std::string& userId) {
    Hold(nullptr);
    m_navigator->OnLogined(userId);
}

void IndexPanel::OnLogout() {
    Hold(nullptr);
    m_navigator->OnLogout();
}

void IndexPanel::OnJoined() {
    Hold(nullptr);
    m_navigator->Unlock();
}

void IndexPanel::OnJoinCancled() {
    Hold(nullptr);
    m_navigator->Unlock();
}

void IndexPanel::OnJoinFailed(int code) {
    VLOG_INFO("join failed, err = %d", code);
    vtMessageBox* box = MakeBox(true, true);
    Hold(box);
    box->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, m_boxSize, wxBORDER_NONE);
    ApplyLook(box);
    wxString title;
    wxString text;
    GetErrorDescription(code, title, text);
    // (an empty text stays empty: the catalogue's empty id is its header)
    const auto translated = [](const wxString& id) { return id.empty() ? id : wxGetTranslation(id); };
    box->SetMessage(translated(title), 0);
    box->SetExtendMessage(translated(text), VTStyle::padding_default, VTStyle::font_more, VTStyle::text_placeholder, 0);
    box->SetIcon(LoadIcon(code == ERROR_MEETING_LOCKED ? RES_MEETING_HOME_LOCK_PNG
                                                       : RES_MEETING_HOME_LOGIN_FAILED_PNG));
    box->Draw();
    box->AddButton(_("知道了"), ID_JOIN_FAILED_OK, VTStyle::color_white, VTStyle::text_secondary,
                   VTStyle::color_slight, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);

    // This handle keeps the box alive through its loop, whatever happens to the held
    // one meanwhile (another state replacing it ends the loop instead).
    const std::shared_ptr<vtMessageBox> running = m_box;
    wxWeakRef<IndexPanel> self(this);
    running->ShowModal();
    if (!self) {
        return;
    }
    // A dismissed failure box is not shown again by Restore: it goes now.
    if (m_box == running) {
        Hold(nullptr);
    }
    m_navigator->Unlock();
}

void IndexPanel::HideAll() {
    if (m_box) {
        m_box->Hide();
    }
}

void IndexPanel::Restore() {
    if (m_box) {
        m_box->Show();
    }
}

void IndexPanel::ClosePopups() {
    m_navigator->CloseJoinPopup();
    if (MorePopup* more = m_bottomPanel->GetMorePopup()) {
        more->GetSettingModal().Show(false);
        more->GetFeedbackModal().Show(false);
    }
}

void IndexPanel::OnReLogin(wxCommandEvent&) {
    Hold(nullptr);
    if (wxTheApp) {
        LoginEvent login(fwEVT_LOGIN, 0);
        wxTheApp->QueueEvent(login.Clone());
    }
}

void IndexPanel::OnSize(wxSizeEvent&) {
    if (m_topPanel && m_topPanel->GetHandle()) {
        m_topPanel->SetSize(m_topBarPos.x, m_topBarPos.y, GetClientSize().x, m_topBarHeight);
    }
}

void IndexPanel::OnShow(wxShowEvent& event) {
    if (!event.IsShown()) {
        return;
    }
    m_navigator->Show();
    m_topPanel->Show();
    m_bottomPanel->Show();
}

}  // namespace Fenwyr
}  // namespace Veltrano
