#pragma once

#include <wx/odcombo.h>

namespace Veltrano {

// The list pop-up of ComboBox: the toolkit's list without a border of its own, with
// an optional one-pixel border drawn in a chosen colour.
class VListBoxComboPopup : public wxVListBoxComboPopup {
public:
    VListBoxComboPopup();

    bool Create(wxWindow* parent) override;
    // The list window is made as soon as the pop-up is set.
    bool LazyCreate() override { return false; }

    void SetBorderColour(const wxColour& colour) { m_borderColour = colour; }
    const wxColour& GetBorderColour() const { return m_borderColour; }

private:
    void OnPaint(wxPaintEvent& event);

    wxColour m_borderColour;
};

// The read-only drop-down list of the settings pages: a flat closed control showing
// the chosen entry (or a prompt, or an empty-list text) and a drop-down bitmap, and a
// list whose rows have their own colours and a mark on the selected row. Texts wider
// than the row text width end in an ellipsis.
class ComboBox : public wxOwnerDrawnComboBox {
public:
    // rowWidth -1 leaves the row width to the toolkit until the first size event.
    ComboBox(const wxBitmap& dropDown, const wxBitmap& selectedMark, const int& rowWidth, const int& rowHeight,
             const wxString& emptyText, const wxString& promptText);

    void SetItemColours(const wxColour& background, const wxColour& selectedBackground, const wxColour& text,
                        const wxColour& selectedText);
    // Background of a pop-up list created after this call.
    void SetPopupBackground(const wxColour& colour);
    // Creates the pop-up list if needed and gives it a border in this colour.
    void SetPopupBorder(const wxColour& colour);

    // What the closed control shows: the selected row, else the prompt when there are
    // rows, else the empty-list text.
    wxString GetShownText() const;
    // The text shortened at its end to the row text width, measured in dc.
    wxString FitText(const wxString& text, const wxDC& dc) const;
    int GetRowWidth() const { return m_rowWidth; }

protected:
    void DoSetPopupControl(wxComboPopup* popup) override;
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    wxCoord OnMeasureItemWidth(size_t item) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    wxBitmap m_dropDown;
    wxBitmap m_selectedMark;
    wxColour m_rowBackground;
    wxColour m_selectedBackground;
    wxColour m_rowText;
    wxColour m_selectedText;
    wxColour m_popupBackground;
    int m_rowHeight;
    int m_rowWidth;
    wxString m_emptyText;
    wxString m_promptText;
};

}  // namespace Veltrano
