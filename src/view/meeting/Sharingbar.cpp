/*
 * Paints a slanted popup bar around one line of text and pops up a tooltip on request. The public
 * setters compose their sentence and pass it to SetText, which stores it and redraws, so the last
 * call wins. The tooltip is requested by the first show event and by a completed press and
 * release, and is shown later from the event queue.
 */
#include "view/meeting/Sharingbar.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/log.h>

#include "util/Log.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

Sharingbar::Sharingbar(wxWindow* parent, int width, int height) {
    Bind(wxEVT_SHOW, &Sharingbar::OnShow, this);
    Bind(wxEVT_LEFT_DOWN, &Sharingbar::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &Sharingbar::OnLeftup, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &Sharingbar::OnMouseCaptureLost, this);
    Create(parent, wxBORDER_NONE);
    SetSize(width, height);
    Draw();
    const int tipWidth = VTStyle::tooltip_large_width;
    m_tooltip = new TooltipPopup(this, tipWidth, VTStyle::tooltip_large_height, wxUP, tipWidth / 2,
                                 VTStyle::tooltip_default_timeout, false);
    m_tooltip->SetBackgroundColour(VTStyle::color_black);
    m_tooltip->SetFont(VTStyle::font_large);
    m_tooltip->SetForegroundColour(VTStyle::text_primary);
    m_tooltip->SetLabel(_("点击屏幕两侧下方按钮可呼出操作面板"));
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

Sharingbar::~Sharingbar() {
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture()) {
        ReleaseMouse();
    }
    // The weak reference becomes null if the tooltip was destroyed elsewhere, so it is not
    // destroyed twice.
    if (m_tooltip) {
        m_tooltip->Destroy();
    }
}

void Sharingbar::SetText(const wxString& text) {
    m_text = text;
    // Without a native window there is nothing to paint on; the text is only kept for a later
    // draw.
    if (GetHandle()) {
        Draw();
    }
}

void Sharingbar::SetSharingOwner(const wxString& name) {
    wxClientDC dc(this);
    dc.SetFont(VTStyle::font_large);
    // The name is measured in the font DrawContent uses. In a bar 400 pixels wide it gets at most
    // 200, and the suffix is added after the cut so that it stays whole.
    const wxString shown = wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, GetClientSize().x / 2);
    SetText(shown + _(" 正在共享"));
}

void Sharingbar::SetObserverCount(unsigned int count) {
    if (count > 0) {
        SetText(wxString::FromDouble(count, 0) + _("人正在观看您的共享"));
    } else {
        SetText(_("等待其他人加入"));
    }
}

void Sharingbar::SwitchToWhiteboardState() {
    SetText(_("正在使用互动白板"));
}

void Sharingbar::ShowTooltip() {
    // The pointer is tested when the queued call runs, because the tooltip may be gone by then.
    CallAfter([this] {
        if (m_tooltip) {
            m_tooltip->ShowFor(this);
        }
    });
}

wxBitmap Sharingbar::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        const int w = size.x, h = size.y;
        wxGraphicsPath path = gc.CreatePath();
        // Both ends slant by the bar's height: with w = 400 and h = 40 the corners are (40, 0),
        // (400, 0), (360, 39) and (0, 39). The left edge runs parallel to the title bar's right
        // edge.
        path.MoveToPoint(h, 0);
        path.AddLineToPoint(w, 0);
        path.AddLineToPoint(w - h, h - 1);
        path.AddLineToPoint(0, h - 1);
        path.CloseSubpath();
        gc.SetBrush(wxBrush(VTStyle::color_master));
        const wxColour active = VTStyle::color_active;
        gc.SetPen(wxPen(wxColour(active.Red(), active.Green(), active.Blue(),
                                 static_cast<unsigned char>(255 * VTStyle::alpha_much)),
                        1));
        gc.DrawPath(path);
        if (m_text.empty()) {
            return;
        }
        gc.SetFont(VTStyle::font_large, VTStyle::text_primary);
        double tw = 0, th = 0;
        gc.GetTextExtent(m_text, &tw, &th);
        gc.DrawText(m_text, (w - tw) / 2, (h - th) / 2);
    });
}

void Sharingbar::OnShow(wxShowEvent& event) {
    if (!event.IsShown()) {
        if (m_tooltip) {
            m_tooltip->Hide();
        }
    } else if (!m_tooltipQueued) {
        // Stays set for good, so hiding and showing the bar again does not bring the tooltip back.
        m_tooltipQueued = true;
        ShowTooltip();
    }
    event.Skip();
}

void Sharingbar::OnLeftDown(wxMouseEvent& event) {
    if (!HasCapture()) {
        // With the capture the release arrives here even if the pointer has left the bar.
        CaptureMouse();
    }
    event.Skip();
}

void Sharingbar::OnLeftup(wxMouseEvent& event) {
    // A release without a press on the bar, or after the capture was lost, shows no tooltip.
    if (HasCapture()) {
        ReleaseMouse();
        ShowTooltip();
    }
    event.Skip();
}

// wxWidgets expects a window that captures the mouse to handle this event. The handlers ask
// HasCapture each time, so there is no state to reset.
void Sharingbar::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {}

}  // namespace Fenwyr
}  // namespace Veltrano
