/*
 * Shows a two-entry popup for the device's organisation and its server settings, and runs the
 * dialogs behind both entries. The constructor only builds the child objects and binds events; the
 * native windows are made in PostCreation, so nothing may be drawn earlier. The organisation value
 * is read anew each time the popup shows and again when the notice opens. The notice is a local
 * object running modally, reachable through m_notice for just that time, and a click on its
 * feedback option rebuilds the same box as a QR code page.
 */
#include "view/launch/service/ServiceMenu.h"

#include <wx/log.h>
#include <wx/sizer.h>

#include "service/Device.h"
#include "service/QRCodeProvider.h"
#include "util/Config.h"
#include "util/Log.h"
#include "util/TextWrap.h"
#include "view/launch/more/ServerConfigView.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// Nothing is cached here: the menu's icon and the notice each read the value at the moment they
// need it. An empty result counts as "no organisation" in both places.
std::string ReadOrg() {
    ConfigFile config;
    return config.ReadUtf8(ConfigKey::ORG);
}

}  // namespace

// Ids come in the iteration order of m_options, and the list is empty when the notice has no
// options.
std::vector<int> ServiceMenu::Notice::GetOptionIds() const {
    std::vector<int> ids;
    for (const auto& entry : m_options) {
        ids.push_back(entry.second->GetId());
    }
    return ids;
}

// The first option with this id wins. An unknown id gives an empty string, so a caller cannot tell
// it from an option whose label is empty.
wxString ServiceMenu::Notice::GetOptionLabel(int id) const {
    for (const auto& entry : m_options) {
        if (entry.second->GetId() == id) {
            return entry.second->GetLabel();
        }
    }
    return wxString();
}

ServiceMenu::ServiceMenu() {
    m_enterpriseButton = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, false, false);
    m_serverButton = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, false, false);
    m_serverForm = new ServerConfigView();
    m_radius = VTStyle::radius_default;
    const double s = CalcScreenScale();
    // The height is the scaled 49 less the unscaled corner radius, cut to a whole pixel: at scale
    // 1.5 that is 73.5 minus the radius, truncated.
    m_buttonSize = wxSize(ScaleInt(156, s), static_cast<int>(49 * s - VTStyle::radius_default));
    m_formPos = ScalePoint(620, 324, s);
    Bind(wxEVT_SHOW, &ServiceMenu::OnShow, this);
    // Bound on the menu by id, while the click comes from an option of the notice; OnFeedback
    // therefore checks which object sent it.
    Bind(wxEVT_BUTTON, &ServiceMenu::OnFeedback, this, ID_FEEDBACK);
    m_enterpriseButton->Bind(wxEVT_BUTTON, &ServiceMenu::OnEnterprise, this);
    m_serverButton->Bind(wxEVT_BUTTON, &ServiceMenu::OnServer, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

ServiceMenu::~ServiceMenu() {
    // A wxWindow under deletion takes itself off its parent's child list, so the base destructor,
    // which runs later, does not delete these three again. If the menu was never created they have
    // no parent that could free them.
    delete m_enterpriseButton;
    delete m_serverButton;
    delete m_serverForm;
}

void ServiceMenu::PostCreation() {
    // With the owner-drawn set-up, so the rounded background shows.
    OwnerDrawWindow<wxPopupTransientWindow>::PostCreation();
    SetBackgroundColour(VTStyle::color_white);
    Draw();

    // Look and font are set before Create. This button gets no label, icon or drawing here, unlike
    // the next one, because CheckOrg at the end of the method supplies them.
    m_enterpriseButton->m_gap = VTStyle::padding_almost_none;
    m_enterpriseButton->SetFont(VTStyle::font_middle);
    m_enterpriseButton->DoSetForeground(VTStyle::text_secondary, ODBmpButton::State::State_Normal);
    m_enterpriseButton->DoSetBackground(VTStyle::color_white, ODBmpButton::State::State_Normal);
    m_enterpriseButton->Create(this, ID_ENTERPRISE, wxDefaultPosition, m_buttonSize, wxBORDER_NONE);

    m_serverButton->SetLabel(_("服务配置"));
    m_serverButton->m_gap = 0;
    m_serverButton->SetFont(VTStyle::font_middle);
    m_serverButton->DoSetForeground(VTStyle::text_secondary, ODBmpButton::State::State_Normal);
    m_serverButton->DoSetBackground(VTStyle::color_white, ODBmpButton::State::State_Normal);
    m_serverButton->m_align = wxALIGN_CENTER_VERTICAL;
    m_serverButton->m_margin = VTStyle::padding_server_menu;
    m_serverButton->Create(this, ID_SERVER, wxDefaultPosition, m_buttonSize, wxBORDER_NONE);
    m_serverButton->Draw();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_enterpriseButton, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->Add(m_serverButton, 0, wxALIGN_CENTER_HORIZONTAL);
    SetSizerAndFit(sizer);
    Layout();

    // Made once and kept hidden, so that OnServer only has to show it.
    m_serverForm->Create(this, ID_SERVER_FORM, wxEmptyString, m_formPos, wxDefaultSize,
                         wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW);
    m_serverForm->Hide();
    m_serverForm->SetBackgroundColour(*wxWHITE);
    // Comes after the button's Create, because CheckOrg draws the button only once it has a native
    // handle.
    CheckOrg();
}

wxBitmap ServiceMenu::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        FillBubble(gc, GetBackgroundColour(), wxRect(size), m_radius);
    });
}

void ServiceMenu::CheckOrg() {
    m_hasEnterprise = !ReadOrg().empty();
    m_enterpriseButton->SetLabel(_("加入企业"));
    m_enterpriseButton->SetBitmap(
        LoadScaledBitmap(m_hasEnterprise ? RES_MEETING_HAS_ENTERPRISE_PNG : RES_MEETING_NO_ENTERPRISE_PNG), wxRIGHT);
    m_enterpriseButton->m_bitmapPosition = wxRIGHT;
    // Label and bitmap can be set on a button without a window, but drawing needs one; before
    // creation the values just wait.
    if (m_enterpriseButton->GetHandle()) {
        m_enterpriseButton->Draw();
    }
}

void ServiceMenu::OnShow(wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) {
        // Picks up an organisation that was set or removed while the menu was closed. Hiding needs
        // no refresh.
        CheckOrg();
    }
}

void ServiceMenu::OnServer(wxCommandEvent&) {
    // The transient popup goes first, since it reacts to clicks and focus changes outside itself,
    // and the form is about to take the focus.
    Dismiss();
    m_serverForm->Show();
    m_serverForm->SetFocus();
}

void ServiceMenu::OnEnterprise(wxCommandEvent&) {
    Dismiss();
    Notice notice(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER, VTStyle::padding_largest,
                  VTStyle::padding_middle, true);
    notice.m_contentSize = Style::MESSAGE_BOX_EX_SIZE;
    notice.Create(this, ID_NOTICE, wxEmptyString, wxDefaultPosition, Style::MESSAGE_BOX_EX_SIZE, wxBORDER_NONE);
    notice.SetFont(VTStyle::font_largest);
    notice.SetBackgroundColour(VTStyle::color_white);
    notice.SetForegroundColour(VTStyle::text_secondary);

    const wxString org = wxString::FromUTF8(ReadOrg());
    const wxFont bold = VTStyle::font_largest.Bold();
    if (!org.empty()) {
        notice.SetMessage(_("设备已加入企业"), 0);
        TextWrap wrap(true);
        // The name is shown in bold, so the bold font is on the notice while the text is wrapped,
        // and the regular one is put back afterwards. The width allowed is the box less one
        // largest padding on each side.
        notice.SetFont(bold);
        wrap.Wrap(&notice, org, Style::MESSAGE_BOX_EX_SIZE.x - 2 * VTStyle::padding_largest);
        notice.SetFont(VTStyle::font_largest);
        const std::vector<wxString>& lines = wrap.GetWrapped();
        // The message area takes the first line and an option without any feedback role carries
        // the second: a name wrapped into three lines shows two. A name that fits on one line goes
        // in unwrapped.
        if (lines.size() >= 2) {
            notice.SetExtendMessage(lines[0], VTStyle::padding_vertical_less, bold, VTStyle::text_secondary, 0);
            // Further lines are not shown.
            notice.AddOption(lines[1], ID_ORG_SECOND_LINE, false, VTStyle::padding_vertical_less, bold,
                             VTStyle::text_secondary, true, false);
        } else {
            notice.SetExtendMessage(org, VTStyle::padding_vertical_less, bold, VTStyle::text_secondary, 0);
        }
        notice.AddOption(_("设备不属于该企业？"), ID_NOT_MINE, false, VTStyle::padding_largest,
                         VTStyle::font_middle, VTStyle::text_secondary, true, false);
        notice.AddOption(_("点击反馈"), ID_FEEDBACK, false, VTStyle::padding_vertical_less,
                         VTStyle::font_middle.Underlined(), VTStyle::color_master, true, false);
    } else {
        notice.SetMessage(_("设备还未加入企业"), 0);
        notice.SetExtendMessage(_("请联系企业管理员在后台添加"), VTStyle::padding_vertical_less,
                                VTStyle::font_largest, VTStyle::text_secondary, 0);
        const wxString sn(Device::getInstance().getSN().c_str(), wxConvLibc);
        notice.AddOption(_("设备SN: ") + sn, ID_SN, false, VTStyle::padding_vertical_less, bold,
                         VTStyle::text_secondary, true, false);
    }
    notice.AddButton(_("知道了"), vtMessageBox::ID_CANCEL, VTStyle::color_white, VTStyle::text_secondary,
                     VTStyle::color_slight, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    notice.Draw();
    // Set only around the modal loop. The notice lives on this stack frame, so the pointer must be
    // cleared before the method returns, or OnFeedback and GetNotice would hand out a dead object.
    m_notice = &notice;
    notice.ShowModal();
    m_notice = nullptr;
}

void ServiceMenu::OnFeedback(wxCommandEvent& event) {
    // Only the notice that is open: a click queued before it closed finds it gone.
    Notice* notice = m_notice;
    // The sender must be the notice itself; the same id from another object is ignored.
    if (!notice || event.GetEventObject() != notice) {
        return;
    }
    wxImage qr = QRCodeProvider::GetFeedbackQR(Style::TOOLBOX_QRCODE_SIZE).ConvertToImage();
    const wxBitmap icon = LoadScaledBitmap(RES_MEETING_QRCODE_CENTER_ICON_PNG);
    if (qr.IsOk() && icon.IsOk()) {
        const wxImage iconImage = icon.ConvertToImage();
        // Centres the icon on the code: a 40 pixel icon on a 200 pixel code starts at (200 - 40) /
        // 2 = 80. If the icon fails to load, the plain code is shown.
        qr.Paste(iconImage, (qr.GetWidth() - iconImage.GetWidth()) / 2, (qr.GetHeight() - iconImage.GetHeight()) / 2,
                 wxIMAGE_ALPHA_BLEND_COMPOSE);
    }
    // The box is still inside ShowModal, so its content is swapped in place instead of opening a
    // second dialog. The old buttons go, and the close button set below becomes the way out.
    notice->ClearButtons();
    notice->SetFont(VTStyle::font_largest_medium);
    notice->SetMessage(_("扫码反馈"), 0);
    notice->SetExtendMessage(wxEmptyString, VTStyle::padding_default, VTStyle::font_more, VTStyle::text_placeholder, 0);
    notice->SetBackgroundColour(VTStyle::color_white);
    notice->SetForegroundColour(VTStyle::text_secondary);
    // Without a usable code the icon is set to an empty bitmap, and the page shows its title
    // alone.
    notice->SetIcon(qr.IsOk() ? wxBitmap(qr) : wxBitmap());
    notice->SetCloseButton(LoadScaledBitmap(RES_MEETING_MODAL_CLOSE_PNG));
    notice->Draw();
}

}  // namespace Fenwyr
}  // namespace Veltrano
