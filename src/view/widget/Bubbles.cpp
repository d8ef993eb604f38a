/*
 * Draws a text bubble and fits its window to the text. SetText measures the text with the panel's
 * own font, resizes and then redraws; DrawContent renders at the size the window has by then, so
 * the resize has to come first.
 */
#include "view/widget/Bubbles.h"

#include <algorithm>

#include <wx/dcclient.h>

#include "view/widget/Style.h"

namespace Veltrano {

namespace {

// Truncates, so 0.5 gives 127. The factor must lie between 0 and 1.
unsigned char AlphaByte(float factor) { return static_cast<unsigned char>(static_cast<int>(255.0f * factor)); }

}  // namespace

Bubbles::Bubbles() {
    const double scale = CalcScreenScale();
    // At a scale of 1.5 the floor is 267 x 57.
    m_minSize = wxSize(static_cast<int>(178 * scale), static_cast<int>(38 * scale));
}

void Bubbles::SetText(const wxString& text) {
    m_text = text;
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const wxSize extent = dc.GetTextExtent(m_text);
    // The padding is added on both sides before the comparison with the floor, so short text gets
    // a bubble of exactly m_minSize.
    SetSize(wxSize(std::max(extent.x + 2 * VTStyle::margin_more, m_minSize.x),
                   std::max(extent.y + 2 * VTStyle::padding_vertical_less, m_minSize.y)));
    Draw();
}

void Bubbles::SetMinSize(const wxSize& size) { m_minSize = size; }

wxBitmap Bubbles::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        const wxColour background = GetBackgroundColour();
        const wxColour foreground = GetForegroundColour();
        const wxColour fill(background.Red(), background.Green(), background.Blue(),
                            AlphaByte(VTStyle::alpha_most_more));
        const wxColour outline(foreground.Red(), foreground.Green(), foreground.Blue(),
                               AlphaByte(VTStyle::alpha_little));
        gc.SetBrush(wxBrush(fill, wxBRUSHSTYLE_SOLID));
        gc.SetPen(wxPen(outline, 1, wxPENSTYLE_SOLID));
        // One pixel less each way keeps the one-pixel outline inside the bitmap.
        gc.DrawRoundedRectangle(0, 0, size.x - 1, size.y - 1, VTStyle::radius_default);

        gc.SetFont(GetFont(), wxColour(foreground.Red(), foreground.Green(), foreground.Blue()));
        wxDouble tw = 0, th = 0;
        gc.GetTextExtent(m_text, &tw, &th);
        gc.DrawText(m_text, (size.x - tw) / 2, (size.y - th) / 2);
    });
}

}  // namespace Veltrano
