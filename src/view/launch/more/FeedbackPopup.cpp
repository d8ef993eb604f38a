/*
 * Shows a card with a QR code for sending feedback by phone. The constructor turns design
 * measurements into screen pixels, PostCreation builds the child controls and then the sizer that
 * stacks them, and the two paint handlers draw the white card and the code. Painting the card also
 * queues a new layout, so the card's paint and its layout are linked and must not trigger each
 * other endlessly.
 */
#include "view/launch/more/FeedbackPopup.h"

#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "service/QRCodeProvider.h"
#include "util/Log.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {
constexpr int kFeedbackTitlePx = 30;
const char* const kCss = "GtkWidget{border-radius:50px;border-width:2px;border-color:red;}";
}  // namespace

FeedbackPopup::FeedbackPopup() : m_scale(CalcScreenScale()) {
    m_gapTop = ScaleInt(30, m_scale);
    m_gapTitle = ScaleInt(55, m_scale);
    m_gapQr = ScaleInt(21, m_scale);
    m_gapPrompt = ScaleInt(8, m_scale);
    // In the 680 unit wide card that MorePopup sets, the button ends at 638 + 24 = 662, which
    // leaves 18 units on the right, the same as above it.
    m_closePos = ScalePoint(638, 18, m_scale);
    m_closeSize = ScaleSize(24, 24, m_scale);
    // Relative to the code panel, not the card: (180 - 44) / 2 = 68, so a mark 44 units wide would
    // sit in the centre.
    m_logoPos = ScalePoint(68, 68, m_scale);
    m_qrSize = ScaleSize(180, 180, m_scale);
    Bind(wxEVT_PAINT, &FeedbackPopup::OnPaint, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

FeedbackPopup::~FeedbackPopup() = default;

void FeedbackPopup::PostCreation() {
    // The controls come first because the sizer is given their pointers.
    SetComponent();
    SetBoxSizer();
    SetCSS(GetHandle(), kCss);
}

void FeedbackPopup::SetComponent() {
    m_title = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    m_title->SetLabel(_("扫码反馈"));
    m_title->SetFont(DesignFont(kFeedbackTitlePx, wxFONTWEIGHT_MEDIUM));
    m_title->SetForegroundColour(VTStyle::text_secondary);

    m_closeButton = new wxBitmapButton(this, wxID_ANY, LoadScaledBitmap(RES_MEETING_MODAL_CLOSE_PNG), m_closePos,
                                       m_closeSize, wxBORDER_NONE);
    m_closeButton->SetBackgroundColour(*wxWHITE);
    m_closeButton->Bind(wxEVT_BUTTON, &FeedbackPopup::OnClose, this);

    m_qrPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, m_qrSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    // wxBufferedPaintDC needs this style: the system no longer erases the panel, and OnQrPaint
    // fills the whole area itself.
    m_qrPanel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_qrPanel->Bind(wxEVT_PAINT, &FeedbackPopup::OnQrPaint, this);

    for (auto* label : {&m_prompt, &m_recommend}) {
        *label = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
        (*label)->SetFont(VTStyle::font_middle);
        (*label)->SetForegroundColour(VTStyle::text_placeholder);
    }
    m_prompt->SetLabel(_("请使用手机扫码提交您的反馈意见"));
    m_recommend->SetLabel(_("（推荐使用Veltrano扫码）"));
}

// The close button is left out of the sizer, so layouts do not move it from its fixed corner
// position.
void FeedbackPopup::SetBoxSizer() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(m_gapTop);
    sizer->Add(m_title, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    sizer->AddSpacer(m_gapTitle);
    sizer->Add(m_qrPanel, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    sizer->AddSpacer(m_gapQr);
    sizer->Add(m_prompt, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    sizer->AddSpacer(m_gapPrompt);
    sizer->Add(m_recommend, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    SetSizer(sizer, true);
}

void FeedbackPopup::OnPaint(wxPaintEvent&) {
    {
        wxPaintDC dc(this);
        PaintWhiteCard(dc, GetSize());
    }
    // The layout is queued until the paint DC is gone and the handler has returned, rather than
    // moving children in the middle of a paint.
    CallAfter([this] { Layout(); });
}

void FeedbackPopup::OnQrPaint(wxPaintEvent&) {
    ++m_qrPaints;
    wxBufferedPaintDC dc(m_qrPanel);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Declared after dc so that it is destroyed first: its drawing is then finished before the
    // buffer is copied to the screen.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) {
        return;
    }
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    const wxBitmap code = QRCodeProvider::GetFeedbackQR(m_qrSize.x);
    if (code.IsOk()) {
        gc->DrawBitmap(code, 0, 0, code.GetWidth(), code.GetHeight());
    }
    // Drawn after the code to lie on top of it. If no code could be made, the mark still appears
    // on the white panel.
    const wxBitmap logo = LoadScaledBitmap(RES_MEETING_QRCODE_CENTER_ICON_PNG);
    if (logo.IsOk()) {
        gc->DrawBitmap(logo, m_logoPos.x, m_logoPos.y, logo.GetWidth(), logo.GetHeight());
    }
}

// Hides the card without destroying it, so its controls are there for the next opening.
void FeedbackPopup::OnClose(wxCommandEvent&) { Show(false); }

}  // namespace Fenwyr
}  // namespace Veltrano
