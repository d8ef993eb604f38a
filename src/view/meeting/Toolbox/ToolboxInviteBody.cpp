/*
 * Renders the whole invite page into one bitmap. DrawContent paints from the QR code, the centre
 * icon and the enabled flag; the setters change these members first and then call Redraw, which
 * does nothing while there is no window. Values set early still show, because OnCreated draws once
 * the window exists.
 */
#include "view/meeting/Toolbox/ToolboxInviteBody.h"

#include "service/QRCodeProvider.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

// The QR code is made from m_inviteCode, which therefore has to stay declared before m_qrCode:
// members are initialised in declaration order.
ToolboxInviteBody::ToolboxInviteBody(const wxString& inviteCode)
    : m_inviteCode(inviteCode.mb_str(wxConvLibc)),
      m_qrCode(QRCodeProvider::GetMeetingShareQR(m_inviteCode, Style::TOOLBOX_QRCODE_SIZE)),
      m_centerIcon(LoadScaledBitmap(RES_MEETING_QRCODE_CENTER_ICON_PNG)) {
    // A page inside the toolbox: keeps its visual (the picture is opaque).
    m_opaque = true;
    Bind(wxEVT_CREATE, &ToolboxInviteBody::OnCreated, this);
}

ToolboxInviteBody::~ToolboxInviteBody() = default;

void ToolboxInviteBody::OnCreated(wxWindowCreateEvent& event) {
    // Creation events of child windows travel up to their parents, so the sender is checked before
    // drawing.
    if (event.GetWindow() == this && GetHandle()) {
        Redraw();
    }
    event.Skip();
}

void ToolboxInviteBody::Redraw() {
    if (GetHandle()) {
        Draw();
    }
}

void ToolboxInviteBody::SetInviteCode(const wxString& code) {
    m_inviteCode = std::string(code.mb_str(wxConvLibc));
    m_qrCode = QRCodeProvider::GetMeetingShareQR(m_inviteCode, Style::TOOLBOX_QRCODE_SIZE);
    Redraw();
}

void ToolboxInviteBody::EnableInvite(bool enable) {
    if (enable == m_inviteEnabled) {
        return;
    }
    m_inviteEnabled = enable;
    Redraw();
}

wxBitmap ToolboxInviteBody::DrawContent() {
    const wxSize size = GetSize();
    // A render at an empty size is not counted.
    if (size.x > 0 && size.y > 0) {
        ++m_drawCount;
    }
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        const int w = size.x, h = size.y;
        const int card = Style::TOOLBOX_QRCODE_BG_SIZE;
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(VTStyle::color_primary));
        gc.DrawRectangle(0, 0, w, h);
        gc.SetBrush(*wxWHITE_BRUSH);
        gc.DrawRoundedRectangle((w - card) / 2, (h - card) / 2, card, card, Style::TOOLBOX_QRCODE_BG_RADIUS);
        // Both pictures are centred on the page, and the icon comes second so that it lies on top
        // of the code. A picture that could not be loaded is skipped.
        for (const wxBitmap* picture : {&m_qrCode, &m_centerIcon}) {
            if (picture->IsOk()) {
                const wxSize p = picture->GetSize();
                gc.DrawBitmap(*picture, (w - p.x) / 2, (h - p.y) / 2, p.x, p.y);
            }
        }
        double tw = 0, th = 0;
        gc.SetFont(VTStyle::font_large, *wxWHITE);
        if (m_inviteEnabled) {
            const wxString hint = _("扫码发送会议邀请");
            gc.GetTextExtent(hint, &tw, &th);
            // (h + card) / 2 is the card's lower edge: with h 600 and a card of 300 the card spans
            // 150 to 450, and the hint starts one padding below 450.
            gc.DrawText(hint, (w - tw) * 0.5, (h + card) / 2 + VTStyle::padding_default);
            return;
        }
        // The veil is painted over the finished card and code; the lock and the texts come after
        // it, so it does not dim them.
        const wxColour veil = VTStyle::color_primary;
        gc.SetBrush(wxBrush(wxColour(veil.Red(), veil.Green(), veil.Blue(),
                                     static_cast<unsigned char>(255 * VTStyle::alpha_most))));
        gc.DrawRectangle(0, 0, w, h);
        const wxBitmap lock = LoadScaledBitmap(RES_TOAST_LOCKED_PNG);
        // Without a lock picture its size counts as 0, and the title starts just below the middle
        // of the page.
        const wxSize l = lock.IsOk() ? lock.GetSize() : wxSize(0, 0);
        if (lock.IsOk()) {
            gc.DrawBitmap(lock, (w - l.x) / 2, (h - l.y) / 2, l.x, l.y);
        }
        const wxString title = _("会议已锁定");
        gc.GetTextExtent(title, &tw, &th);
        const double y1 = (h - l.y) / 2 + l.y + VTStyle::padding_vertical_less;
        gc.DrawText(title, (w - tw) * 0.5, y1);
        // Measuring the notice overwrites th, and the title's height is still needed to place the
        // second line.
        const double firstHeight = th;
        gc.SetFont(VTStyle::font_middle, *wxWHITE);
        const wxString notice = _("只有主持人能呼叫/邀请参会人加入");
        gc.GetTextExtent(notice, &tw, &th);
        gc.DrawText(notice, (w - tw) * 0.5, y1 + firstHeight + VTStyle::padding_vertical_less);
    });
}

}  // namespace Fenwyr
}  // namespace Veltrano
