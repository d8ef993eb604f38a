/*
 * Lets the user choose between the public servers and one private server and hands a changed
 * choice to a controller, which answers through callbacks. The constructor works out sizes and
 * makes the toast and confirm button as objects without windows; PostCreation then builds the
 * controls and their layout. Each show starts again from the shared ServerConfig, so edits live
 * only in this form until OnConfirm. That method joins scheme, address and port into one string,
 * puts up the waiting box and starts the controller. Both callbacks take the box down: errors
 * leave the form open, success hides it, and a version mismatch asks first.
 */
#include "view/launch/more/ServerConfigView.h"

#include <cerrno>
#include <cstdlib>

#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/valtext.h>

#include "service/ServerConfig.h"
#include "util/Log.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/Animation.h"
#include "view/widget/MessageBox.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/widget/Toast.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int kTitlePx = 26;
constexpr int kLabelPx = 24;
const wxString kHttp = wxS("http://");
const wxString kHttps = wxS("https://");

// The leading scheme of an address ("http://" or "https://", any letter case), or "".
wxString LeadingScheme(const wxString& address) {
    const wxString lower = address.Lower();
    if (lower.StartsWith(kHttps)) {
        return kHttps;
    }
    if (lower.StartsWith(kHttp)) {
        return kHttp;
    }
    return wxString();
}

// The port text read as a base-10 number: its leading digits, 0 without any.
long LeadingNumber(const wxString& text) {
    const std::string bytes = text.utf8_string();
    // strtol sets errno only when it fails, so an older ERANGE has to be cleared first. Overflow
    // becomes -1, which OnConfirm rejects just as it rejects a port above 65535; "8443" gives 8443
    // and an empty text gives 0.
    errno = 0;
    const long value = std::strtol(bytes.c_str(), nullptr, 10);
    return errno == ERANGE ? -1 : value;
}

}  // namespace

ServerConfigView::ServerConfigView() : ServerConfigView(std::make_unique<ServerConfigControlerImpl>()) {}

// Runs before the window exists. Sizes, positions and handlers can be set at this stage; the child
// controls need a parent window and wait for PostCreation.
ServerConfigView::ServerConfigView(std::unique_ptr<ServerConfigController> controller)
    : m_serverConfig(ServerConfig::GetServerConfig()), m_controller(std::move(controller)), m_scale(CalcScreenScale()) {
    // Painted by OnPaint like an ordinary frame.
    m_noExpose = false;
    m_toast = new Toast();
    m_formSize = ScaleSize(680, 432, m_scale);
    m_closeSize = ScaleSize(24, 24, m_scale);
    m_switchSize = ScaleSize(68, 36, m_scale);
    m_inputSize = ScaleSize(420, 33, m_scale);
    m_confirmSize = ScaleSize(170, 54, m_scale);
    // At least one pixel on a display smaller than the design's.
    m_lineHeight = std::max(1, static_cast<int>(m_scale));
    // Both underlines are placed by position, outside the sizers, so a change to the row spacers
    // has to be matched here. The x of 200 is the input's left edge in design pixels: 60 of
    // spacer, 120 for five label characters of 24, 20 of spacer. The lines lie 75 apart; the rows
    // lie 74 apart when the input sets their height (33 + 41).
    m_addressLinePos = ScalePoint(200, 214, m_scale);
    m_portLinePos = ScalePoint(200, 289, m_scale);
    m_radius = ScaleInt(6, m_scale);
    // A first value only: OnShow reads the mode again at each show.
    m_private = m_serverConfig->GetCurrentMode() == SERVER_MODE_PRIVATE;

    m_confirmButton = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, true, false);
    Bind(wxEVT_SHOW, &ServerConfigView::OnShow, this);
    Bind(wxEVT_PAINT, &ServerConfigView::OnPaint, this);
    m_confirmButton->Bind(wxEVT_BUTTON, &ServerConfigView::OnConfirm, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

ServerConfigView::~ServerConfigView() {
    // First: stops the controller's timer, so no callback reaches this form any more.
    m_controller.reset();
    CloseConfigServerMenu();
    if (m_toast) {
        m_toast->Destroy();
        m_toast = nullptr;
    }
    // Without a parent the button was never passed through Create, so no window will delete it.
    // Once created it is a child of the form, and wxWidgets deletes it along with the form;
    // deleting it here as well would be wrong.
    if (!m_confirmButton->GetParent()) {
        delete m_confirmButton;
    }
}

// CreateBaseComponent has to come before SetBoxSizer, which collects the row sizers and the
// confirm button made there. The size is set first so that the closing Layout works on the final
// area.
void ServerConfigView::PostCreation() {
    SetSize(m_formSize);
    SetBackgroundColour(VTStyle::color_white);
    CreateBaseComponent();
    SetBoxSizer();
}

// The address row must be built before the confirm button: CreateConfirmButtton ends by working
// out the enabled state, which reads m_addressInput when the private switch is on.
void ServerConfigView::CreateBaseComponent() {
    SetTopSizer();
    SetSwitchSizer();
    SetServerAddressSizer();
    SetPortSizer();
    CreateConfirmButtton();
    // In wxWidgets, hiding a window before its Create call makes it start hidden, so the toast
    // does not flash up with the form.
    m_toast->Hide();
    m_toast->Create(this);
}

void ServerConfigView::SetTopSizer() {
    m_title = new wxStaticText(this, wxID_ANY, _("服务器配置"));
    m_title->SetFont(DesignFont(kTitlePx));
    m_title->SetForegroundColour(VTStyle::text_secondary);
    m_closeButton = new wxBitmapButton(this, wxID_ANY, LoadScaledBitmap(RES_MEETING_MODAL_CLOSE_PNG), wxDefaultPosition,
                                       m_closeSize, wxBORDER_NONE);
    m_closeButton->SetBackgroundColour(*wxWHITE);
    m_closeButton->Bind(wxEVT_BUTTON, &ServerConfigView::OnClose, this);
    // In design pixels the row fills the form's 680 if each of the five title characters takes 26:
    // 18 + 130 + 490 + 24 + 18. A title of another width moves the close button, since the gap
    // between them is fixed.
    m_topSizer = new wxBoxSizer(wxHORIZONTAL);
    m_topSizer->AddSpacer(ScaleInt(18, m_scale));
    m_topSizer->Add(m_title, 0, wxALIGN_CENTER_VERTICAL);
    m_topSizer->AddSpacer(ScaleInt(490, m_scale));
    m_topSizer->Add(m_closeButton, 0, wxALIGN_CENTER_VERTICAL);
    m_topSizer->AddSpacer(ScaleInt(18, m_scale));
}

void ServerConfigView::SetSwitchSizer() {
    m_switchLabel = new wxStaticText(this, wxID_ANY, _("私有云服务"));
    m_switchLabel->SetFont(DesignFont(kLabelPx));
    m_switchLabel->SetForegroundColour(VTStyle::text_secondary);
    // The off picture is only a start value; OnShow puts in the one that matches the current mode.
    m_switch = new wxBitmapButton(this, wxID_ANY, LoadScaledBitmap(RES_MEETING_SWITCH_BUTTON_OFF_PNG), wxDefaultPosition,
                                  m_switchSize, wxBORDER_NONE);
    m_switch->SetBackgroundColour(*wxWHITE);
    m_switch->SetForegroundColour(VTStyle::text_secondary);
    m_switch->Bind(wxEVT_BUTTON, &ServerConfigView::OnSwitch, this);
    m_switchSizer = new wxBoxSizer(wxHORIZONTAL);
    m_switchSizer->AddSpacer(ScaleInt(60, m_scale));
    m_switchSizer->Add(m_switchLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_switchSizer->AddSpacer(ScaleInt(17, m_scale));
    m_switchSizer->Add(m_switch, 0, wxALIGN_CENTER_VERTICAL);
    m_switchSizer->AddSpacer(ScaleInt(413, m_scale));
}

void ServerConfigView::SetServerAddressSizer() {
    m_addressLabel = new wxStaticText(this, wxID_ANY, _("服务器地址"));
    m_addressLabel->SetFont(DesignFont(kLabelPx));
    m_addressLabel->SetForegroundColour(VTStyle::text_secondary);
    // Refuses spaces as they are typed. An empty address is handled by
    // SetConfirmButttonDefaultState, which disables the confirm button. The control keeps its own
    // copy of the validator, so a local object is enough.
    wxTextValidator validator(wxFILTER_EMPTY | wxFILTER_EXCLUDE_CHAR_LIST);
    validator.SetCharExcludes(wxS(" "));
    m_addressInput = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, m_inputSize, wxBORDER_NONE,
                                    validator);
    m_addressInput->SetMaxLength(100);
    m_addressInput->SetFont(VTStyle::font_popup_tip);
    m_addressInput->SetBackgroundColour(*wxWHITE);
    m_addressInput->Bind(wxEVT_KEY_UP, &ServerConfigView::OnAddressInputKeyUp, this);
    m_addressInput->Bind(wxEVT_TEXT_PASTE, &ServerConfigView::OnAddressInputPaste, this);
    m_addressLine = new wxStaticLine(this, wxID_ANY, m_addressLinePos, wxSize(m_inputSize.x, m_lineHeight),
                                     wxLI_HORIZONTAL);
    m_addressLine->SetBackgroundColour(VTStyle::color_more_light);
    m_addressSizer = new wxBoxSizer(wxHORIZONTAL);
    m_addressSizer->AddSpacer(ScaleInt(60, m_scale));
    m_addressSizer->Add(m_addressLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_addressSizer->AddSpacer(ScaleInt(20, m_scale));
    m_addressSizer->Add(m_addressInput, 0, wxALIGN_CENTER_VERTICAL);
    m_addressSizer->AddSpacer(ScaleInt(60, m_scale));
}

void ServerConfigView::SetPortSizer() {
    m_portLabel = new wxStaticText(this, wxID_ANY, _("服务器端口"));
    m_portLabel->SetFont(DesignFont(kLabelPx));
    m_portLabel->SetForegroundColour(VTStyle::text_secondary);
    m_portInput = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, m_inputSize, wxBORDER_NONE,
                                 wxTextValidator(wxFILTER_EMPTY | wxFILTER_DIGITS));
    // Five digits are needed for 65535 but also admit values up to 99999, so OnConfirm still
    // checks the range.
    m_portInput->SetMaxLength(5);
    m_portInput->SetFont(VTStyle::font_popup_tip);
    m_portInput->SetBackgroundColour(*wxWHITE);
    m_portLine = new wxStaticLine(this, wxID_ANY, m_portLinePos, wxSize(m_inputSize.x, m_lineHeight), wxLI_HORIZONTAL);
    m_portLine->SetBackgroundColour(VTStyle::color_more_light);
    m_portSizer = new wxBoxSizer(wxHORIZONTAL);
    m_portSizer->AddSpacer(ScaleInt(60, m_scale));
    m_portSizer->Add(m_portLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_portSizer->AddSpacer(ScaleInt(20, m_scale));
    m_portSizer->Add(m_portInput, 0, wxALIGN_CENTER_VERTICAL);
    m_portSizer->AddSpacer(ScaleInt(60, m_scale));
}

void ServerConfigView::CreateConfirmButtton() {
    m_confirmButton->SetFont(VTStyle::font_large);
    m_confirmButton->DoSetForeground(*wxWHITE, ODBmpButton::State::State_Normal);
    m_confirmButton->DoSetBackground(VTStyle::color_master, ODBmpButton::State::State_Normal);
    m_confirmButton->DoSetBorderColour(VTStyle::color_master, ODBmpButton::State::State_Normal);
    m_confirmButton->DoSetBackground(Style::BTN_BG_PRESS, ODBmpButton::State::State_Pressed);
    m_confirmButton->DoSetBackground(VTStyle::color_almost_white, ODBmpButton::State::State_Disabled);
    m_confirmButton->SetLabel(_("确定"));
    // Half the height gives fully round ends: a height of 54 makes a radius of 27.
    m_confirmButton->m_radius = m_confirmSize.y / 2.0;
    m_confirmButton->Create(this, wxID_ANY, wxDefaultPosition, m_confirmSize, wxBORDER_NONE);
    SetConfirmButttonDefaultState();
}

void ServerConfigView::SetBoxSizer() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(ScaleInt(12, m_scale));
    sizer->Add(m_topSizer);
    sizer->AddSpacer(ScaleInt(54, m_scale));
    sizer->Add(m_switchSizer, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(ScaleInt(41, m_scale));
    sizer->Add(m_addressSizer, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(ScaleInt(41, m_scale));
    sizer->Add(m_portSizer, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddSpacer(ScaleInt(63, m_scale));
    sizer->Add(m_confirmButton, 0, wxALIGN_CENTER_HORIZONTAL);
    // The frame takes ownership of this sizer and, through it, of the row sizers added above.
    SetSizer(sizer, true);
    Layout();
}

// Sent for hiding too, but only showing reloads the form. Skip() lets other handlers see the event
// in both cases.
void ServerConfigView::OnShow(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) {
        return;
    }
    // Focus goes to the form first; with the private switch on, SetInputDefaultState moves it to
    // the address field.
    SetFocus();
    m_lastToast.clear();
    m_private = m_serverConfig->GetCurrentMode() != 0;
    wxString address = wxString::FromUTF8(m_serverConfig->GetPrivateUrl().c_str());
    // Only a leading scheme is taken off, and it is kept: confirming the address as shown
    // requests the same address again.
    const wxString scheme = LeadingScheme(address);
    m_scheme = scheme.empty() ? kHttp : scheme;
    address = address.Mid(scheme.length());
    const int colon = address.Find(':', true);
    if (colon != wxNOT_FOUND) {
        const wxString port = address.Mid(static_cast<size_t>(colon) + 1);
        if (port.IsNumber()) {
            m_portInput->ChangeValue(port);
            address.Truncate(static_cast<size_t>(colon));
        }
    }
    m_addressInput->ChangeValue(address);
    SetSwitchButtonDefaultState(m_private);
    SetInputDefaultState(m_private);
    // Nothing has been changed yet, so there is nothing to confirm. SetConfirmButttonDefaultState
    // decides again after a switch click or input in the address field.
    m_confirmButton->Enable(false);
    m_confirmButton->Draw();
}

void ServerConfigView::OnPaint(wxPaintEvent&) {
    // A paint handler has to create a wxPaintDC even if it draws little: on Windows this is what
    // marks the area as painted, and without it paint events keep coming.
    wxPaintDC dc(this);
    // The black stays visible only in the corners outside the rounded white card.
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
    dc.DrawRoundedRectangle(wxPoint(0, 0), GetClientSize(), m_radius);
}

// The card as a bitmap for the owner-drawn way of painting. It takes its corner radius from
// VTStyle::radius_default, whereas OnPaint uses the scaled m_radius.
wxBitmap ServerConfigView::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        gc.SetBrush(wxBrush(GetBackgroundColour()));
        gc.SetPen(wxPen(GetBackgroundColour(), 1));
        gc.DrawRoundedRectangle(0, 0, size.x, size.y, VTStyle::radius_default);
    });
}

// Hides the form and keeps it for reuse; the next OnShow goes back to the stored mode and address.
void ServerConfigView::OnClose(wxCommandEvent&) { Show(false); }

// Changes the form only. The stored mode stays as it is until the choice is confirmed, and the
// text in both fields survives switching off and on again.
void ServerConfigView::OnSwitch(wxCommandEvent&) {
    m_private = !m_private;
    SetSwitchButtonDefaultState(m_private);
    SetInputDefaultState(m_private);
    SetConfirmButttonDefaultState();
}

// Key-up comes after the control has taken in the character, so the button state is worked out
// from the new text. Skip() keeps the control's own key handling.
void ServerConfigView::OnAddressInputKeyUp(wxKeyEvent& event) {
    event.Skip();
    SetConfirmButttonDefaultState();
}

void ServerConfigView::OnAddressInputPaste(wxClipboardTextEvent& event) {
    // Without Skip() the handler would swallow the event and the control would not carry out the
    // paste.
    event.Skip();
    SetConfirmButttonDefaultState();
}

void ServerConfigView::SetSwitchButtonDefaultState(bool on) {
    m_switch->SetBitmap(LoadScaledBitmap(on ? RES_MEETING_SWITCH_BUTTON_ON_PNG : RES_MEETING_SWITCH_BUTTON_OFF_PNG),
                        wxLEFT);
}

// With the switch off the fields become read-only and light but stay enabled, and their text is
// kept. The closing Refresh calls repaint text that is already on display in its new colour.
void ServerConfigView::SetInputDefaultState(bool on) {
    if (on) {
        m_addressInput->SetForegroundColour(VTStyle::text_secondary);
        m_addressInput->SetInsertionPointEnd();
        m_addressInput->SetFocus();
        m_portInput->SetInsertionPointEnd();
        m_portInput->SetForegroundColour(VTStyle::text_secondary);
    } else {
        m_addressInput->SetForegroundColour(VTStyle::text_light);
        m_portInput->SetForegroundColour(VTStyle::text_light);
    }
    m_addressInput->SetEditable(on);
    m_portInput->SetEditable(on);
    m_addressInput->Refresh();
    m_portInput->Refresh();
}

void ServerConfigView::SetConfirmButttonDefaultState() {
    // A private choice needs an address. A public choice is worth confirming only if the device is
    // not in mode 0 already; in mode 0 with the switch off, the button stays disabled.
    const bool enable = m_private ? !m_addressInput->GetValue().empty() : m_serverConfig->GetCurrentMode() != 0;
    m_confirmButton->Enable(enable);
    m_confirmButton->Draw();
}

void ServerConfigView::OnConfirm(wxCommandEvent&) {
    if (!m_private) {
        // Already on the public servers: there is nothing to request, so the form just closes.
        if (m_serverConfig->GetCurrentMode() == 0) {
            Show(false);
            return;
        }
        ShowConfigServerMenu();
        m_controller->SetPublicServer(ErrorCallback(), DoneCallback());
        return;
    }
    wxString url = m_addressInput->GetValue();
    const wxString portText = m_portInput->GetValue();
    const long port = LeadingNumber(portText);
    const bool portInvalid = port < 0 || port > 65535;
    // An empty port or 0 means that no port is added. "example.com" with "8443" becomes
    // "example.com:8443", and with an empty port field it stays "example.com".
    if (!portInvalid && port != 0) {
        url += wxS(":") + portText;
    }
    if (!url.Lower().Contains(kHttp) && !url.Lower().Contains(kHttps)) {
        url = m_scheme + url;
    }
    const std::string address = url.utf8_string();
    // The device already uses exactly this address, so the form closes without a request or a
    // warning.
    if (m_serverConfig->GetCurrentMode() == SERVER_MODE_PRIVATE && address == m_serverConfig->GetPrivateUrl()) {
        Show(false);
        return;
    }
    if (portInvalid) {
        ShowErrorToast(static_cast<StateCode>(1));
        return;
    }
    // Asked before the waiting box appears. Declining returns to the form with the input
    // untouched.
    if (ServerConfigController::IsPlainHttp(address) && !ConfirmPlainHttp()) {
        return;
    }
    // The box has to be up before the controller starts, because the callbacks are what close it;
    // a callback arriving before the box was shown would leave it standing.
    ShowConfigServerMenu();
    m_controller->SetPrivateServer(address, ErrorCallback(), DoneCallback());
}

ServerConfigController::ErrorCallback ServerConfigView::ErrorCallback() {
    return [this](StateCode code) { ShowErrorToast(code); };
}

ServerConfigController::DoneCallback ServerConfigView::DoneCallback() {
    return [this](bool needsUpdate) {
        // The version box closes the waiting box and hides the form itself, so this path must not
        // go on to the lines below.
        if (needsUpdate) {
            ShowVersionUnMatchMenu();
            return;
        }
        CloseConfigServerMenu();
        Show(false);
    };
}

bool ServerConfigView::ConfirmPlainHttp() {
    vtMessageBox box(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER, VTStyle::padding_largest,
                     VTStyle::padding_middle, true);
    box.SetFont(VTStyle::font_popup_tip);
    box.SetBackgroundColour(VTStyle::color_white);
    box.SetForegroundColour(VTStyle::text_secondary);
    box.SetMessage(_("该服务器地址使用不加密的 http 连接"));
    box.SetExtendMessage(_("设备的登录信息将以明文传输，建议使用 https 地址。是否继续？"), VTStyle::padding_twelve,
                         VTStyle::font_middle, VTStyle::text_placeholder);
    box.Create(this, m_formSize);
    box.AddButton(_("取消"), ID_PLAIN_HTTP_CANCEL, VTStyle::color_white, VTStyle::text_secondary, VTStyle::color_slight,
                  VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    box.AddButton(_("继续"), ID_PLAIN_HTTP_CONTINUE, VTStyle::color_master, VTStyle::text_primary,
                  VTStyle::color_slight, VTStyle::font_large, vtMessageBox::BUTTON_PILL);
    box.Draw();
    // Any result other than the continue button counts as a refusal. The cancel ID equals
    // ID_CANCEL_UPDATE (both 5101), which does no harm because each box's result is compared only
    // in the method that shows it.
    return box.ShowModal() == ID_PLAIN_HTTP_CONTINUE;
}

void ServerConfigView::ShowConfigServerMenu() {
    // Removes an earlier box first, since m_waitingBox can hold only one and the old one would
    // lose its owner. The new box is made on the heap because it is not modal and has to outlive
    // this method.
    CloseConfigServerMenu();
    auto* box = new vtMessageBox(wxSize(0, 0), vtMessageBox::STYLE_CENTER, VTStyle::padding_default,
                                 VTStyle::padding_default, true);
    box->SetFont(VTStyle::font_popup_tip);
    box->SetBackgroundColour(VTStyle::color_white);
    box->SetForegroundColour(VTStyle::text_black);
    box->SetMessage(_("正在配置服务"));
    box->Create(this, m_formSize);
    auto* spinner = new Animation();
    // The larger picture is taken from a scale of 1.5 upwards: 1.25 loads the normal file, 1.5 and
    // 2.0 the 4K one.
    spinner->LoadFile(CalcScreenScale() >= 1.5 ? RES_MEETING_LOADING_QUICKER_4K_GIF : RES_MEETING_LOADING_QUICKER_GIF,
                      wxANIMATION_TYPE_ANY);
    box->SetIcon(spinner);
    box->Draw();
    box->Show();
    m_waitingBox = box;
}

// Does nothing without a box, so paths that may not have shown one can call it freely, such as the
// port error in OnConfirm. The member is cleared before the delete so that code running during the
// deletion cannot reach the dying box.
void ServerConfigView::CloseConfigServerMenu() {
    if (!m_waitingBox) {
        return;
    }
    vtMessageBox* box = m_waitingBox;
    m_waitingBox = nullptr;
    delete box;
}

wxString ServerConfigView::ErrorText(int code) {
    switch (code) {
        case STATE_NETWORK_ERROR:
            return _("请检查网络或服务器地址");
        case STATE_CONNECT_ERROR:
            return _("连接服务器失败");
        case STATE_TIMEOUT:
            return _("请求超时");
        case STATE_DOWNLOAD_FAILED:
            return _("服务器配置异常，请重试");
        // Every code not listed above gets this text.
        default:
            return _("服务器地址或端口错误");
    }
}

void ServerConfigView::ShowErrorToast(StateCode code) {
    // The waiting box goes first, or it would still cover the form while the toast is shown.
    CloseConfigServerMenu();
    ShowServerConfigErrorToast(ErrorText(code));
}

void ServerConfigView::ShowServerConfigErrorToast(const wxString& text) {
    // OnShow clears this text, so it belongs to the current showing of the form.
    m_lastToast = text;
    m_toast->Raise();
    m_toast->SetSize(Style::MESSAGE_TIPS_SIZE);
    m_toast->ShowMessage(std::vector<wxString>{text}, LoadScaledBitmap(RES_TOAST_POINT_PNG), VTStyle::font_largest,
                         VTStyle::color_more_light, VTStyle::color_deep, TOAST_MS);
}

void ServerConfigView::ShowVersionUnMatchMenu() {
    // Declared outside the block so that the answer outlives the box. The block destroys the box,
    // a child of this form, before the form is hidden.
    int result = 0;
    {
        vtMessageBox box(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER, VTStyle::padding_largest,
                         VTStyle::padding_middle, true);
        box.SetFont(VTStyle::font_largest);
        box.SetBackgroundColour(VTStyle::color_white);
        box.SetForegroundColour(VTStyle::text_secondary);
        // m_private still holds the confirmed choice, so it tells which kind of server the message
        // is about.
        box.SetMessage(m_private ? _("当前版本暂不支持私有云服务") : _("当前版本暂不支持公有云服务"));
        box.SetExtendMessage(_("请立即更新"), VTStyle::padding_twelve, VTStyle::font_largest, VTStyle::text_secondary);
        box.Create(this, m_formSize);
        box.AddButton(_("取消"), ID_CANCEL_UPDATE, VTStyle::color_white, VTStyle::text_secondary, VTStyle::color_slight,
                      VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
        box.AddButton(_("立即更新"), ID_UPDATE_NOW, VTStyle::color_master, VTStyle::text_primary,
                      VTStyle::color_slight, VTStyle::font_large, vtMessageBox::BUTTON_PILL);
        box.Draw();
        result = box.ShowModal();
    }
    CloseConfigServerMenu();
    Show(false);
    // The controller hears the answer last, when the waiting box is gone and the form is hidden.
    if (result == ID_CANCEL_UPDATE) {
        m_controller->CancelSetServerConfig();
    } else if (result == ID_UPDATE_NOW) {
        m_controller->ApplySetServerConfig();
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
