/*
 * Runs a small drop-down menu whose options open cards or an outside callback. PostCreation builds
 * the three buttons and both modal cards once; OnShow then decides at each opening whether the
 * feedback row is visible. A click is handled as separate mouse events: the press colours the
 * button, and the release goes through Release, which opens the target and queues the closing of
 * the menu. The cards are children of the menu and so depend on its lifetime.
 */
#include "view/launch/more/MorePopup.h"

#include <wx/dcclient.h>
#include <wx/log.h>

#include "service/ServerConfig.h"
#include "util/Log.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {
// wxFRAME_FLOAT_ON_PARENT requires a parent, which is why the masks are created with the menu as
// theirs.
constexpr long kMaskStyle = wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;
}  // namespace

MorePopup::MorePopup(SettingController* controller)
    : m_feedbackModal(new FeedbackPopup(), true), m_settingModal(new SettingPopup(controller), true) {
    const double s = CalcScreenScale();
    m_gap = ScaleInt(6, s);
    m_optionSize = ScaleSize(80, 40, s);
    m_feedbackSize = ScaleSize(680, 432, s);
    m_settingSize = ScaleSize(530, 660, s);
    Bind(wxEVT_PAINT, &MorePopup::OnPaint, this);
    Bind(wxEVT_SHOW, &MorePopup::OnShow, this);
    m_settingButton.Bind(wxEVT_LEFT_DOWN, &MorePopup::OnSettingBtnLeftDown, this);
    m_settingButton.Bind(wxEVT_LEFT_UP, &MorePopup::OnSettingBtnLeftUp, this);
    m_settingButton.Bind(wxEVT_MOUSE_CAPTURE_LOST, &MorePopup::OnSettingBtnMouseCaptureLost, this);
    m_feedbackButton.Bind(wxEVT_LEFT_DOWN, &MorePopup::OnFeedbackBtnLeftDown, this);
    m_feedbackButton.Bind(wxEVT_LEFT_UP, &MorePopup::OnFeedbackBtnLeftUp, this);
    m_feedbackButton.Bind(wxEVT_MOUSE_CAPTURE_LOST, &MorePopup::OnFeedbackBtnMouseCaptureLost, this);
    m_aboutButton.Bind(wxEVT_LEFT_DOWN, &MorePopup::OnAboutBtnLeftDown, this);
    m_aboutButton.Bind(wxEVT_LEFT_UP, &MorePopup::OnAboutBtnLeftUp, this);
    m_aboutButton.Bind(wxEVT_MOUSE_CAPTURE_LOST, &MorePopup::OnAboutBtnMouseCaptureLost, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

// The buttons are members, not heap objects. They are destroyed before the base class and detach
// from the menu as they go, so wxWidgets does not delete them a second time as children.
MorePopup::~MorePopup() = default;

int MorePopup::GetOptionCount() {
    return ServerConfig::GetServerConfig()->GetCurrentMode() == SERVER_MODE_PRIVATE ? 2 : 3;
}

void MorePopup::PostCreation() {
    m_sizer = new wxBoxSizer(wxVERTICAL);
    const std::pair<wxButton*, wxString> options[] = {
        {&m_settingButton, _("设置")}, {&m_feedbackButton, _("反馈")}, {&m_aboutButton, _("关于")}};
    for (const auto& option : options) {
        option.first->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, m_optionSize, wxBORDER_NONE);
        option.first->SetLabel(option.second);
        option.first->SetBackgroundColour(*wxWHITE);
        option.first->SetFont(VTStyle::font_middle);
    }
    // Gaps and rows add up to 6 + 3 x 40 + 6 = 132 design units, or 92 when the feedback row is
    // hidden.
    m_sizer->AddSpacer(m_gap);
    m_sizer->Add(&m_settingButton, 0, 0, 0);
    m_sizer->Add(&m_feedbackButton, 0, 0, 0);
    m_sizer->Add(&m_aboutButton, 0, 0, 0);
    m_sizer->AddSpacer(m_gap);
    SetSizer(m_sizer, true);
    Layout();

    // Created here and not in the constructor, because the menu must exist as a window before it
    // can be a parent.
    m_feedbackModal.Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, kMaskStyle);
    m_feedbackModal.GetContent()->SetSize(m_feedbackSize);
    m_feedbackModal.GetContent()->SetBackgroundColour(*wxWHITE);
    m_feedbackModal.SetBackgroundColour(*wxBLACK);
    m_settingModal.Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, kMaskStyle);
    m_settingModal.GetContent()->SetSize(m_settingSize);
    m_settingModal.GetContent()->SetBackgroundColour(*wxWHITE);
    m_settingModal.SetBackgroundColour(*wxBLACK);
}

void MorePopup::OnShow(wxShowEvent& event) {
    event.Skip();
    // The handler is bound in the constructor, so a show event can arrive while m_sizer is still
    // null.
    if (!event.IsShown() || !m_sizer) {
        return;
    }
    // Checked at each opening, since the server mode may have changed since the last one. A hidden
    // row takes no room, so the layout that follows moves the About option up.
    m_sizer->Show(&m_feedbackButton, GetOptionCount() == 3);
    m_sizer->Layout();
}

void MorePopup::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintWhiteCard(dc, GetSize());
}

void MorePopup::Press(wxButton& option) { option.SetBackgroundColour(Style::BACK_PRESS_COLOR_1); }

void MorePopup::Unpress(wxButton& option) { option.SetBackgroundColour(*wxWHITE); }

// Takes open by reference and runs it before returning, so callers may pass a temporary lambda.
// The colour is reset first, so the option is white again at the next opening. An empty function
// is skipped, as calling it would throw.
void MorePopup::Release(wxButton& option, const std::function<void()>& open) {
    Unpress(option);
    if (open) {
        open();
    }
    // Dismissing is put off because this runs inside a mouse handler of one of the menu's own
    // buttons.
    CallAfter([this] { Dismiss(); });
}

void MorePopup::OnSettingBtnLeftDown(wxMouseEvent&) { Press(m_settingButton); }
void MorePopup::OnSettingBtnLeftUp(wxMouseEvent&) {
    Release(m_settingButton, [this] { m_settingModal.Show(true); });
}
// When the capture is taken away no release may follow, so the pressed colour has to be undone
// here. No card is opened and the menu is not dismissed.
void MorePopup::OnSettingBtnMouseCaptureLost(wxMouseCaptureLostEvent&) { Unpress(m_settingButton); }

void MorePopup::OnFeedbackBtnLeftDown(wxMouseEvent&) { Press(m_feedbackButton); }
void MorePopup::OnFeedbackBtnLeftUp(wxMouseEvent&) {
    Release(m_feedbackButton, [this] { m_feedbackModal.Show(true); });
}
void MorePopup::OnFeedbackBtnMouseCaptureLost(wxMouseCaptureLostEvent&) { Unpress(m_feedbackButton); }

void MorePopup::OnAboutBtnLeftDown(wxMouseEvent&) { Press(m_aboutButton); }
void MorePopup::OnAboutBtnLeftUp(wxMouseEvent&) {
    if (!m_openAbout) {
        VLOG_WARNING("More menu: no About box is set up; the option only closes the menu.");
    }
    // Without an opener the empty function still goes through Release, which resets the colour and
    // closes the menu.
    Release(m_aboutButton, m_openAbout);
}
void MorePopup::OnAboutBtnMouseCaptureLost(wxMouseCaptureLostEvent&) { Unpress(m_aboutButton); }

}  // namespace Fenwyr
}  // namespace Veltrano
