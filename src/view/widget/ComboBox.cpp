/*
 * Draws a drop-down box and its list by hand: rows, highlight, mark, button and the closed text.
 * OnPaint shows the closed box, while the list calls back OnMeasureItem, OnDrawBackground and
 * OnDrawItem for its rows. Both routes shorten text in FitText to m_rowWidth, which OnSize
 * recomputes when the box changes size. The popup adds a border over the toolkit's painting, and
 * DoSetPopupControl supplies it when no other popup is given.
 */
#include "view/widget/ComboBox.h"

#include <wx/dcbuffer.h>
#include <wx/listbox.h>

#include "view/widget/Style.h"

namespace Veltrano {

// VListBoxComboPopup ----------------------------------------------------------------

VListBoxComboPopup::VListBoxComboPopup() : m_borderColour(wxNullColour) {
    Bind(wxEVT_PAINT, &VListBoxComboPopup::OnPaint, this);
}

bool VListBoxComboPopup::Create(wxWindow* parent) {
    if (!wxVListBox::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, wxListBoxNameStr)) {
        return false;
    }
    // What the toolkit's own list does once its window exists.
    m_useFont = m_combo->GetFont();
    // Strings may have been added before the list had a window, so their count is handed over now.
    wxVListBox::SetItemCount(m_strings.GetCount());
    m_itemHeight = m_combo->GetCharHeight();
    return true;
}

void VListBoxComboPopup::OnPaint(wxPaintEvent& event) {
    wxVListBox::OnPaint(event);
    // The rows are painted first so that the border lies on top; without a valid colour there is
    // no border.
    if (!m_borderColour.IsOk()) {
        return;
    }
    wxPaintDC dc(this);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(m_borderColour, 1, wxPENSTYLE_SOLID));
    const wxPoint p = GetPosition();
    const wxSize s = GetSize();
    const int x = p.x, y = p.y, w = s.x, h = s.y;
    dc.DrawLine(x, y, x + w, y);
    dc.DrawLine(x, y, x, y + h);
    dc.DrawLine(x + w - 1, y, x + w - 1, y + h);
    dc.DrawLine(x, y + h - 1, x + w, y + h - 1);
}

// ComboBox --------------------------------------------------------------------------

ComboBox::ComboBox(const wxBitmap& dropDown, const wxBitmap& selectedMark, const int& rowWidth, const int& rowHeight,
                   const wxString& emptyText, const wxString& promptText)
    : m_dropDown(dropDown),
      m_selectedMark(selectedMark),
      m_rowBackground(VTStyle::color_secondary),
      m_selectedBackground(VTStyle::color_active),
      m_rowText(VTStyle::text_white),
      m_selectedText(VTStyle::text_white),
      m_popupBackground(wxNullColour),
      m_rowHeight(rowHeight),
      m_rowWidth(rowWidth),
      m_emptyText(emptyText),
      m_promptText(promptText) {
    Bind(wxEVT_PAINT, &ComboBox::OnPaint, this);
    Bind(wxEVT_SIZE, &ComboBox::OnSize, this);
    SetButtonBitmaps(m_dropDown, false, wxNullBitmap, wxNullBitmap, wxNullBitmap);
}

void ComboBox::SetItemColours(const wxColour& background, const wxColour& selectedBackground, const wxColour& text,
                              const wxColour& selectedText) {
    m_rowBackground = background;
    m_selectedBackground = selectedBackground;
    m_rowText = text;
    m_selectedText = selectedText;
}

// Only stored here; DoSetPopupControl reads it when it builds the list, so a change after that
// does not reach the existing list.
void ComboBox::SetPopupBackground(const wxColour& colour) { m_popupBackground = colour; }

void ComboBox::SetPopupBorder(const wxColour& colour) {
    if (auto* list = dynamic_cast<VListBoxComboPopup*>(GetPopupControl())) {
        list->SetBorderColour(colour);
    }
}

void ComboBox::DoSetPopupControl(wxComboPopup* popup) {
    if (!popup) {
        auto* list = new VListBoxComboPopup();
        if (m_popupBackground.IsOk()) {
            list->SetBackgroundColour(m_popupBackground);
        }
        popup = list;
    }
    // The toolkit's list takes over the choices given before it existed.
    wxOwnerDrawnComboBox::DoSetPopupControl(popup);
}

wxCoord ComboBox::OnMeasureItem(size_t) const { return m_rowHeight; }

wxCoord ComboBox::OnMeasureItemWidth(size_t) const { return m_rowWidth; }

wxString ComboBox::FitText(const wxString& text, const wxDC& dc) const {
    // A width not yet known (the settings pages start at -1) leaves the text whole.
    if (m_rowWidth < 0) {
        return text;
    }
    return wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, m_rowWidth, wxELLIPSIZE_FLAGS_DEFAULT);
}

wxString ComboBox::GetShownText() const {
    const int selection = GetSelection();
    if (selection != wxNOT_FOUND) {
        return GetString(static_cast<unsigned>(selection));
    }
    // With nothing selected, the prompt appears if there are items to pick and the empty text if
    // there are none.
    return GetCount() > 0 ? m_promptText : m_emptyText;
}

void ComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
    if (item < 0 || static_cast<unsigned>(item) >= GetCount()) {
        return;
    }
    // The text colour follows the flag passed in for the highlighted row, while the mark below
    // follows the combo's selection, so the two can be on different rows.
    dc.SetTextForeground((flags & wxODCB_PAINTING_SELECTED) ? m_selectedText : m_rowText);
    const wxString text = FitText(GetString(static_cast<unsigned>(item)), dc);
    const int th = dc.GetTextExtent(text).y;
    // Centres the text vertically: a 16 pixel high text in a 40 pixel row starts 12 below its top.
    dc.DrawText(text, rect.x + VTStyle::padding_default, rect.y + (rect.height - th) / 2);

    if (item == GetSelection() && m_selectedMark.IsOk()) {
        dc.DrawBitmap(m_selectedMark, rect.x + rect.width - m_selectedMark.GetWidth() - VTStyle::padding_default,
                      rect.y + (rect.height - m_selectedMark.GetHeight()) / 2, false);
    }
}

void ComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int, int flags) const {
    const wxColour& colour = (flags & wxODCB_PAINTING_SELECTED) ? m_selectedBackground : m_rowBackground;
    dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    // The pen has the brush's colour so that the rectangle shows no separate outline.
    dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(rect);
}

void ComboBox::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc.Clear();

    if (m_dropDown.IsOk()) {
        const wxRect button(client.x - m_dropDown.GetWidth() + VTStyle::padding_less,
                            (client.y - m_dropDown.GetHeight()) / 2, m_dropDown.GetWidth(), m_dropDown.GetHeight());
        DrawButton(dc, button, Button_BitmapOnly);
    }

    const wxString shown = GetShownText();
    // The button has been dealt with above, so a box without text still shows it.
    if (shown.empty()) {
        return;
    }
    // The font goes in before FitText, which measures with this device context.
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxString text = FitText(shown, dc);
    const int th = dc.GetTextExtent(text).y;
    const wxPoint origin = GetClientAreaOrigin();
    dc.DrawText(text, origin.x, origin.y + (client.y - th) / 2);
}

void ComboBox::OnSize(wxSizeEvent& event) {
    const int markWidth = m_selectedMark.IsOk() ? m_selectedMark.GetWidth() : 0;
    // Leaves one padding before the text, one between text and mark, and one after the mark. If
    // the padding were 10, a 300 pixel box with a 20 pixel mark would give 250: text from 10 to
    // 260, mark from 270 to 290. A box too narrow for this gives a negative width, which makes
    // FitText return the text whole.
    m_rowWidth = GetClientSize().x - markWidth - 3 * VTStyle::padding_default;
    // The combo control's own size handling places its button and text areas.
    event.Skip();
}

}  // namespace Veltrano
