/*
 * Runs a page book whose tabs are plain panels kept in m_tools, index for index beside the base
 * class's m_pages. Inserting or removing a page updates both lists, renumbers the tabs, shifts the
 * selection and refills the bar. A click on a tab comes back as a queued button event to OnTool,
 * which turns the tab's place into a page number for SetSelection. That swaps the visible page,
 * restyles the tabs concerned and has UpdateLayout rebuild the row or column of bar, separator and
 * page. PostCreation has to build the bar before pages go in, since the tabs are its children.
 */
#include "view/widget/BookCtrl.h"

#include <algorithm>

namespace Veltrano {

namespace {
constexpr long kTabStyle = wxBORDER_NONE | wxTAB_TRAVERSAL;
constexpr int kSlideMs = 100;
}  // namespace

// ToolCtrl ------------------------------------------------------------------------

BookCtrl::ToolCtrl::ToolCtrl(unsigned index) : m_index(index) {
    Bind(wxEVT_LEFT_DOWN, &ToolCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &ToolCtrl::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ToolCtrl::OnMouseLost, this);
    // The label covers the middle of the tab and mouse events do not travel up to a parent window,
    // so the same handlers are bound on it. Without this a press on the text would do nothing.
    m_labelText.Bind(wxEVT_LEFT_DOWN, &ToolCtrl::OnLeftDown, this);
    m_labelText.Bind(wxEVT_LEFT_UP, &ToolCtrl::OnLeftUp, this);
}

void BookCtrl::ToolCtrl::PostCreation() {
    m_labelText.Create(this, wxID_ANY, GetLabel(), wxDefaultPosition, wxDefaultSize, 0);
    CentreLabel();
}

void BookCtrl::ToolCtrl::CentreLabel() {
    // The label window exists only after PostCreation, so a setter called earlier skips it here.
    // The size is taken from the text first because centring depends on it.
    if (m_labelText.GetHandle()) {
        m_labelText.SetSize(m_labelText.GetBestSize());
        m_labelText.CentreOnParent(wxBOTH);
        m_labelText.Refresh();
    }
}

void BookCtrl::ToolCtrl::SetLabel(const wxString& label) {
    wxPanel::SetLabel(label);
    if (m_labelText.GetHandle()) {
        m_labelText.SetLabel(label);
    }
    CentreLabel();
}

bool BookCtrl::ToolCtrl::SetFont(const wxFont& font) {
    const bool own = wxPanel::SetFont(font);
    bool label = false;
    // The label follows only when the panel accepted the font, and the result is true only when
    // both changed. Centring comes last because a new font changes the size of the text.
    if (own && m_labelText.GetHandle()) {
        label = m_labelText.SetFont(font);
    }
    CentreLabel();
    return own && label;
}

bool BookCtrl::ToolCtrl::SetBackgroundColour(const wxColour& colour) {
    if (!wxPanel::SetBackgroundColour(colour)) {
        return false;
    }
    return m_labelText.GetHandle() && m_labelText.SetBackgroundColour(colour);
}

bool BookCtrl::ToolCtrl::SetForegroundColour(const wxColour& colour) {
    if (!wxPanel::SetForegroundColour(colour)) {
        return false;
    }
    return m_labelText.GetHandle() && m_labelText.SetForegroundColour(colour);
}

void BookCtrl::ToolCtrl::OnLeftDown(wxMouseEvent&) {
    if (!HasCapture()) {
        CaptureMouse();
    }
}

void BookCtrl::ToolCtrl::OnLeftUp(wxMouseEvent&) {
    // A release without a press on this tab, or after the capture was lost, is not a click.
    if (!HasCapture()) {
        return;
    }
    ReleaseMouse();
    auto* click = new wxCommandEvent(wxEVT_BUTTON, GetId());
    click->SetEventObject(this);
    click->SetInt(static_cast<int>(m_index));
    click->ResumePropagation(wxEVENT_PROPAGATE_MAX);
    GetEventHandler()->QueueEvent(click);
}

void BookCtrl::ToolCtrl::OnMouseLost(wxMouseCaptureLostEvent&) {
    if (HasCapture()) {
        ReleaseMouse();
    }
}

// BookCtrl ------------------------------------------------------------------------

BookCtrl::BookCtrl(const wxSize& tabSize) : m_tabSize(tabSize) {}

BookCtrl::~BookCtrl() = default;

void BookCtrl::PostCreation() {
    const wxSize client = GetClientSize();
    wxSize toolbarSize;
    // The bar takes its thickness from the tab size and its length from the book: with 120 x 30
    // tabs in a 600 x 400 client area it is 120 x 400 at the side and 600 x 30 at the top or
    // bottom.
    if (SideTabs()) {
        m_line.Create(this, wxID_ANY, wxDefaultPosition, wxSize(1, client.y), wxVERTICAL);
        toolbarSize = wxSize(m_tabSize.x, client.y);
    } else {
        m_line.Create(this, wxID_ANY, wxDefaultPosition, wxSize(client.x, 1), wxHORIZONTAL);
        toolbarSize = wxSize(client.x, m_tabSize.y);
    }
    m_line.SetBackgroundColour(*wxLIGHT_GREY);
    m_line.SetForegroundColour(*wxLIGHT_GREY);
    m_toolbar.Create(this, wxID_ANY, wxDefaultPosition, toolbarSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_toolbar.SetBackgroundColour(GetBackgroundColour());
    m_toolbar.SetForegroundColour(GetForegroundColour());
}

bool BookCtrl::InsertPage(size_t n, wxWindow* page, const wxString& text, bool select, int) {
    if (n > GetPageCount() || !page) {
        return false;
    }
    page->Reparent(this);

    auto* tab = new ToolCtrl(static_cast<unsigned>(n));
    tab->Bind(wxEVT_BUTTON, &BookCtrl::OnTool, this);
    tab->Create(&m_toolbar, wxID_ANY, wxDefaultPosition, m_tabSize, kTabStyle);
    tab->SetLabel(text);
    ApplyLook(tab, false);

    m_tools.insert(m_tools.begin() + static_cast<std::ptrdiff_t>(n), tab);
    m_pages.insert(m_pages.begin() + n, page);
    RenumberTabs();
    // The selected page moves one place up if the new one went in at or before it: with page 2
    // selected, inserting at 1 makes it 3, inserting at 3 leaves it 2. This comes before
    // SetSelection, which uses m_selection to find the page to hide.
    if (m_selection != wxNOT_FOUND && static_cast<size_t>(m_selection) >= n) {
        ++m_selection;
    }
    UpdateToolbar();

    if (select) {
        SetSelection(n);
    } else {
        page->Hide();
    }
    return true;
}

void BookCtrl::ApplyLook(ToolCtrl* tab, bool selected) {
    if (!tab) {
        return;
    }
    if (selected) {
        tab->SetBackgroundColour(m_selectedBackground.IsOk() ? m_selectedBackground : GetBackgroundColour());
        tab->SetForegroundColour(m_selectedForeground.IsOk() ? m_selectedForeground : GetForegroundColour());
        tab->SetFont(m_selectedFont.IsOk() ? m_selectedFont : GetFont());
    } else {
        tab->SetBackgroundColour(GetBackgroundColour());
        tab->SetForegroundColour(GetForegroundColour());
        tab->SetFont(GetFont());
    }
    tab->Refresh();
}

int BookCtrl::SetSelection(size_t n) {
    if (n >= GetPageCount()) {
        return wxNOT_FOUND;
    }
    const int previous = m_selection;
    // Choosing the page already selected queues no events and leaves the layout alone.
    if (previous != wxNOT_FOUND && static_cast<size_t>(previous) == n) {
        return previous;
    }

    auto* changing = new wxBookCtrlEvent(wxEVT_NOTEBOOK_PAGE_CHANGING, GetId(), static_cast<int>(n), previous);
    changing->SetEventObject(this);
    changing->ResumePropagation(wxEVENT_PROPAGATE_MAX);
    QueueEvent(changing);

    if (previous != wxNOT_FOUND) {
        m_pages[previous]->Hide();
        ApplyLook(GetTab(static_cast<size_t>(previous)), false);
    }
    m_pages[n]->ShowWithEffect(SideTabs() ? wxSHOW_EFFECT_SLIDE_TO_TOP : wxSHOW_EFFECT_SLIDE_TO_RIGHT, kSlideMs);
    ApplyLook(GetTab(n), true);

    // Set before UpdateLayout, which asks GetCurrentPage for the page to lay out and would
    // otherwise still get the old one.
    m_selection = static_cast<int>(n);
    UpdateLayout();

    auto* changed = new wxBookCtrlEvent(wxEVT_NOTEBOOK_PAGE_CHANGED, GetId(), static_cast<int>(n), previous);
    changed->SetEventObject(this);
    changed->ResumePropagation(wxEVENT_PROPAGATE_MAX);
    QueueEvent(changed);
    return previous;
}

int BookCtrl::ChangeSelection(size_t n) { return SetSelection(n); }

bool BookCtrl::SetPageText(size_t n, const wxString& text) {
    if (n >= GetPageCount() || n >= m_tools.size()) {
        return false;
    }
    m_tools[n]->SetLabel(text);
    return true;
}

wxString BookCtrl::GetPageText(size_t n) const {
    if (n >= GetPageCount() || n >= m_tools.size()) {
        return wxString();
    }
    return m_tools[n]->GetLabel();
}

int BookCtrl::GetPageImage(size_t) const { return NO_IMAGE; }

bool BookCtrl::SetPageImage(size_t, int) { return false; }

wxWindow* BookCtrl::DoRemovePage(size_t n) {
    if (n >= GetPageCount()) {
        return nullptr;
    }
    wxWindow* page = m_pages[n];
    m_pages.erase(m_pages.begin() + n);
    if (n < m_tools.size()) {
        ToolCtrl* tab = m_tools[n];
        // The tab leaves the list before it is destroyed, so m_tools does not keep a dead pointer.
        // The page itself is only handed back to the caller, not destroyed.
        m_tools.erase(m_tools.begin() + static_cast<std::ptrdiff_t>(n));
        tab->Destroy();
    }
    RenumberTabs();
    if (m_selection != wxNOT_FOUND) {
        // Removing the selected page leaves nothing selected; no neighbour is chosen. Removing an
        // earlier one moves the selection down: 3 becomes 2 when page 1 goes.
        if (static_cast<size_t>(m_selection) == n) {
            m_selection = wxNOT_FOUND;
        } else if (static_cast<size_t>(m_selection) > n) {
            --m_selection;
        }
    }
    // Close the gap the tab leaves in the bar.
    UpdateToolbar();
    return page;
}

bool BookCtrl::DeleteAllPages() {
    // The base class knows only the pages, so the tabs are destroyed here.
    for (ToolCtrl* tab : m_tools) {
        tab->Destroy();
    }
    m_tools.clear();
    const bool done = wxBookCtrlBase::DeleteAllPages();
    UpdateToolbar();
    return done;
}

void BookCtrl::RenumberTabs() {
    for (size_t i = 0; i < m_tools.size(); ++i) {
        m_tools[i]->SetIndex(static_cast<unsigned>(i));
    }
}

void BookCtrl::OnTool(wxCommandEvent& event) {
    // The tab's place in the bar at the time of the click names its page, so pages
    // inserted or removed before it since it was made cannot misdirect the click.
    auto it = std::find(m_tools.begin(), m_tools.end(), event.GetEventObject());
    if (it == m_tools.end()) {
        return;
    }
    SetSelection(static_cast<size_t>(it - m_tools.begin()));
}

void BookCtrl::UpdateToolbar() {
    if (!m_toolbar.GetHandle()) {
        return;
    }
    if (!m_toolbarSizer) {
        m_toolbarSizer = new wxBoxSizer(SideTabs() ? wxVERTICAL : wxHORIZONTAL);
        m_toolbar.SetSizer(m_toolbarSizer);
    }
    // Clear(false) drops the sizer's entries without destroying the tabs, which are then added
    // again in list order. That lets one routine serve insertion, removal and emptying.
    m_toolbarSizer->Clear(false);
    const int align = SideTabs() ? wxALIGN_CENTER_HORIZONTAL : wxALIGN_CENTER_VERTICAL;
    for (ToolCtrl* tab : m_tools) {
        m_toolbarSizer->Add(tab, 0, align, 0);
    }
    m_toolbar.Layout();
}

void BookCtrl::UpdateLayout() {
    if (!m_layoutSizer) {
        m_layoutSizer = new wxBoxSizer(SideTabs() ? wxHORIZONTAL : wxVERTICAL);
    }
    // The windows must survive the refill: the bar and the separator are member objects of the
    // book, and the pages stay in its list.
    m_layoutSizer->Clear(false);
    wxWindow* page = GetCurrentPage();
    if (LeadingTabs()) {
        m_layoutSizer->Add(&m_toolbar, 0, wxLEFT, 1);
        m_layoutSizer->Add(&m_line, 0);
        if (page) {
            m_layoutSizer->Add(page, 0);
        }
    } else {
        if (page) {
            m_layoutSizer->Add(page, 0);
        }
        m_layoutSizer->Add(&m_line, 0);
        m_layoutSizer->Add(&m_toolbar, 0);
    }
    SetSizerAndFit(m_layoutSizer);
    Layout();
}

}  // namespace Veltrano
