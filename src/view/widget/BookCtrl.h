#pragma once

#include <vector>

#include <wx/bookctrl.h>
#include <wx/containr.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

// A page book with a home-made tab bar: a strip of flat tabs, a one-pixel
// separator and the selected page, in a row (tabs left or right) or a column
// (tabs top or bottom). Only the selected page is shown and laid out.
class BookCtrl : public TwoStepWindow<wxNavigationEnabled<wxBookCtrlBase>> {
public:
    // One flat tab: a panel with its label centred in it. A click (press, then
    // release while the tab holds the capture, wherever the pointer is) queues a
    // wxEVT_BUTTON on the tab carrying its page index.
    class ToolCtrl : public TwoStepWindow<wxPanel> {
    public:
        explicit ToolCtrl(unsigned index);

        // Builds the label.
        void PostCreation() override;

        void SetLabel(const wxString& label) override;
        bool SetBackgroundColour(const wxColour& colour) override;
        bool SetForegroundColour(const wxColour& colour) override;
        bool SetFont(const wxFont& font) override;

        unsigned GetIndex() const { return m_index; }
        void SetIndex(unsigned index) { m_index = index; }
        wxStaticText& GetLabelText() { return m_labelText; }

    private:
        void CentreLabel();
        void OnLeftDown(wxMouseEvent& event);
        void OnLeftUp(wxMouseEvent& event);
        void OnMouseLost(wxMouseCaptureLostEvent& event);

        wxStaticText m_labelText;
        unsigned m_index;
    };

    explicit BookCtrl(const wxSize& tabSize);
    ~BookCtrl() override;

    // Builds the tab bar and the separator.
    void PostCreation() override;

    bool InsertPage(size_t n, wxWindow* page, const wxString& text, bool select = false,
                    int imageId = NO_IMAGE) override;
    // Selects page n; returns the previous selection, or wxNOT_FOUND when n is not a page.
    int SetSelection(size_t n) override;
    int ChangeSelection(size_t n) override;
    bool SetPageText(size_t n, const wxString& text) override;
    wxString GetPageText(size_t n) const override;
    int GetPageImage(size_t n) const override;
    bool SetPageImage(size_t n, int imageId) override;
    bool DeleteAllPages() override;

    void UpdateToolbar();
    void UpdateLayout();

    ToolCtrl* GetTab(size_t n) const { return n < m_tools.size() ? m_tools[n] : nullptr; }
    wxPanel& GetToolbar() { return m_toolbar; }
    wxPanel& GetLine() { return m_line; }

    // Look of the selected tab; each falls back to the book's own when not OK.
    wxColour m_selectedBackground;
    wxColour m_selectedForeground;
    wxFont m_selectedFont;

protected:
    wxWindow* DoRemovePage(size_t n) override;

private:
    bool SideTabs() const { return HasFlag(wxBK_LEFT | wxBK_RIGHT); }
    bool LeadingTabs() const { return !HasFlag(wxBK_RIGHT | wxBK_BOTTOM); }
    void OnTool(wxCommandEvent& event);
    void RenumberTabs();
    void ApplyLook(ToolCtrl* tab, bool selected);

    wxPanel m_toolbar;
    wxSize m_tabSize;
    wxPanel m_line;
    std::vector<ToolCtrl*> m_tools;
    wxBoxSizer* m_toolbarSizer = nullptr;
    wxBoxSizer* m_layoutSizer = nullptr;
};

}  // namespace Veltrano
