/*
 * Shows the settings in a white card with a title and a close button, leaving the settings
 * themselves to a SettingBody child. The constructor computes the scaled geometry and makes the
 * body object; PostCreation gives the body its window, hidden at first. From then on Show keeps
 * popup and body in step.
 */
#include "view/launch/more/SettingPopup.h"

#include <wx/dcclient.h>
#include <wx/log.h>

#include "util/Log.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {
constexpr int kSettingTitlePx = 28;
const wxColour kExtensionColour(221, 221, 221);
}  // namespace

SettingPopup::SettingPopup(SettingController* controller)
    : m_controller(controller), m_config(SettingBody::Config::ForSettingPopup()) {
    const double s = CalcScreenScale();
    m_titlePos = ScalePoint(235, 20, s);
    m_closeSize = ScaleSize(24, 24, s);
    m_closePos = ScalePoint(488, 29, s);
    m_bodyPos = ScalePoint(0, 82, s);
    // With a scale of 1 the body ends at 82 + 567 = 649, and the line below covers 649 to 659 at x
    // 80. Its top is added up from values already scaled, so rounding leaves no gap.
    m_bodySize = ScaleSize(530, 567, s);
    // The body's tab/page line, continued down to the card's bottom edge.
    m_extension = wxRect(ScaleInt(80, s), m_bodyPos.y + m_bodySize.y, 1, ScaleInt(10, s));
    m_body = new SettingBody(m_config, m_controller);
    Bind(wxEVT_PAINT, &SettingPopup::OnPaint, this);
    m_closeButton.Bind(wxEVT_BUTTON, &SettingPopup::OnClose, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

SettingPopup::~SettingPopup() = default;

void SettingPopup::PostCreation() {
    CreateBaseComponent();
    m_body->Create(this, wxID_ANY, m_bodyPos, m_bodySize, wxBORDER_NONE);
    m_body->SetBackgroundColour(*wxWHITE);
    // A child window is visible by default; Show brings the body up together with the popup.
    m_body->Show(false);
}

void SettingPopup::CreateBaseComponent() {
    m_title.Create(this, wxID_ANY, wxEmptyString, m_titlePos, wxDefaultSize, 0);
    m_title.SetFont(DesignFont(kSettingTitlePx));
    m_title.SetForegroundColour(VTStyle::text_secondary);
    m_title.SetLabel(_("设置"));
    // The label is measured with the font set above, so font and text have to come first.
    m_title.SetSize(m_title.GetTextExtent(m_title.GetLabel()));

    // Scaled to the button exactly.
    wxBitmap close(RES_MEETING_MODAL_CLOSE_PNG, wxBITMAP_TYPE_PNG);
    // A picture that failed to load cannot be converted, so scaling is skipped.
    if (close.IsOk()) {
        close = wxBitmap(close.ConvertToImage().Scale(m_closeSize.x, m_closeSize.y, wxIMAGE_QUALITY_HIGH));
    }
    m_closeButton.Create(this, wxID_ANY, close, m_closePos, m_closeSize, wxBORDER_NONE);
    m_closeButton.SetBackgroundColour(*wxWHITE);
}

bool SettingPopup::Show(bool show) {
    const bool changed = TwoStepWindow<wxPopupWindow>::Show(show);
    // A repeated Show with the same value changes nothing and leaves the body alone. RestoreConfig
    // runs on hiding as well as on showing.
    if (changed && m_body) {
        m_body->Show(show);
        m_body->RestoreConfig();
    }
    return changed;
}

void SettingPopup::OnAuditionVolume(int level) {
    if (m_body) {
        m_body->OnAuditionVolume(level);
    }
}

void SettingPopup::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintWhiteCard(dc, GetSize());
    // Drawn after the card, which would otherwise paint over the line.
    dc.SetBrush(wxBrush(kExtensionColour));
    dc.SetPen(wxPen(kExtensionColour, 1));
    dc.DrawRectangle(m_extension);
}

// Goes through the Show override, so the body is hidden and its RestoreConfig runs too.
void SettingPopup::OnClose(wxCommandEvent&) { Show(false); }

}  // namespace Fenwyr
}  // namespace Veltrano
