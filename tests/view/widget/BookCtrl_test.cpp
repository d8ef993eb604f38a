/*
 * Drives a book control with a column of text tabs on the left, a thin separator and one visible
 * page. Pages are inserted, selected and removed through the book's calls, or by a simulated mouse
 * on the tabs, and the tests then compare selection, layout, colours and page visibility. Page
 * notifications are queued, so a test has to run the event loop before it looks at the recorded
 * events. The tests with real clicks or screenshots need a private display, as other windows or
 * pointer movement would disturb them.
 */
#include "view/widget/BookCtrl.h"

#include <vector>

#include <wx/frame.h>
#include <wx/uiaction.h>

#include "WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

// Holds copies of the values, because the event object does not outlive its handler.
struct PageEvent {
    wxEventType type;
    int selection;
    int old;
};

}  // namespace

class BookCtrlGui : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The base SetUp may have skipped the test, and its return does not end this function, so
        // no windows are built in that case.
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(400, 150), wxSize(700, 500));
        // Creation takes two steps: the constructor gets the size of one tab, 100 x 40, and Create
        // makes the window.
        m_book = new BookCtrl(wxSize(100, 40));
        m_book->Create(m_host, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE | wxBK_LEFT);
        m_book->SetBackgroundColour(wxColour(30, 30, 30));
        m_book->SetForegroundColour(*wxWHITE);
        // The colours are set before any page is added, so that tabs pick them up from the start.
        m_book->m_selectedBackground = wxColour(200, 40, 40);
        m_book->m_selectedForeground = wxColour(255, 107, 0);
        // One handler serves both event kinds, so m_events also keeps their order relative to each
        // other.
        auto record = [this](wxBookCtrlEvent& e) {
            m_events.push_back({e.GetEventType(), e.GetSelection(), e.GetOldSelection()});
        };
        m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, record);
        m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, record);
    }
    wxPanel* AddPage(const wxString& text, bool select, const wxColour& colour, size_t at = size_t(-1)) {
        auto* page = new wxPanel(m_book, wxID_ANY, wxDefaultPosition, wxSize(200, 150));
        page->SetBackgroundColour(colour);
        // size_t(-1) stands for "append" and turns into the current page count. Any other value is
        // the index to insert at.
        const size_t n = at == size_t(-1) ? m_book->GetPageCount() : at;
        EXPECT_TRUE(m_book->InsertPage(n, page, text, select));
        return page;
    }
    // Press on a tab and release at a screen point (the tab's middle when not given).
    void Click(size_t tab, const wxPoint* releaseAt = nullptr) {
        wxWindow* t = m_book->GetTab(tab);
        const wxPoint middle = t->ClientToScreen(wxPoint(10, t->GetSize().y / 2));
        wxUIActionSimulator sim;
        sim.MouseMove(middle);
        Pump(80);
        sim.MouseDown();
        Pump(80);
        // With a release point the pointer leaves the tab while the button is held, so the release
        // happens away from the tab that was pressed.
        if (releaseAt) {
            sim.MouseMove(*releaseAt);
            Pump(80);
        }
        sim.MouseUp();
        Pump(250);
    }

    wxPanel* m_host = nullptr;
    BookCtrl* m_book = nullptr;
    std::vector<PageEvent> m_events;
};

TEST_F(BookCtrlGui, FirstSelectedPageQueuesChangingThenChangedAndLaysOutTheBook) {
    wxPanel* first = AddPage("Video", true, *wxBLUE);
    AddPage("Audio", false, *wxGREEN);
    wxPanel* third = AddPage("View", false, *wxCYAN);

    EXPECT_TRUE(m_events.empty());  // queued, not sent
    Pump(100);
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].type, wxEVT_NOTEBOOK_PAGE_CHANGING);
    EXPECT_EQ(m_events[1].type, wxEVT_NOTEBOOK_PAGE_CHANGED);
    for (const PageEvent& e : m_events) {
        EXPECT_EQ(e.selection, 0);
        // Nothing was selected before the first page, so there is no old index to report.
        EXPECT_EQ(e.old, wxNOT_FOUND);
    }
    EXPECT_EQ(m_book->GetSelection(), 0);
    EXPECT_TRUE(first->IsShown());
    EXPECT_FALSE(third->IsShown());

    // Tab bar (1 px in), separator, page; tabs stacked, each the tab size.
    EXPECT_EQ(m_book->GetToolbar().GetPosition(), wxPoint(1, 0));
    EXPECT_EQ(m_book->GetToolbar().GetSize().x, 100);
    // The height is read from the line itself, so this fixes only its position and width.
    EXPECT_EQ(m_book->GetLine().GetRect(), wxRect(101, 0, 1, m_book->GetLine().GetSize().y));
    EXPECT_EQ(m_book->GetLine().GetBackgroundColour(), *wxLIGHT_GREY);
    // The page starts after the 1 pixel margin, the 100 pixel bar and the 1 pixel separator: 1 +
    // 100 + 1 = 102.
    EXPECT_EQ(first->GetPosition(), wxPoint(102, 0));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_book->GetTab(i)->GetRect(), wxRect(0, 40 * static_cast<int>(i), 100, 40)) << i;
    }
    // The book was created 400 wide but ends at 302, fitted around the 200 wide page.
    EXPECT_EQ(m_book->GetSize().x, 1 + 100 + 1 + 200);
    EXPECT_EQ(m_book->GetPageText(1), "Audio");

    EXPECT_EQ(m_book->GetTab(0)->GetLabelText().GetForegroundColour(), wxColour(255, 107, 0));
    EXPECT_EQ(m_book->GetTab(1)->GetLabelText().GetForegroundColour(), *wxWHITE);
}

TEST_F(BookCtrlGui, OnScreenSelectedTabLineAndPage) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    AddPage("Video", true, *wxBLUE);
    AddPage("Audio", false, *wxGREEN);
    // The selected tab shows the selected look, the others the book's.
    ShowFrame();
    const wxImage shot = PumpUntilScreen(m_book, [](const wxImage& s) {
        return Near(PixelOf(s, 3, 3), wxColour(200, 40, 40)) && Near(PixelOf(s, 150, 50), *wxBLUE);
    });
    // The sample points follow the layout: (3, 3) is in the first tab, (3, 43) in the second as
    // tabs are 40 high, x = 101 is the separator, and x = 150 is inside the page that starts at
    // 102.
    EXPECT_TRUE(Near(PixelOf(shot, 3, 3), wxColour(200, 40, 40))) << Describe(PixelOf(shot, 3, 3));
    EXPECT_TRUE(Near(PixelOf(shot, 3, 43), wxColour(30, 30, 30))) << Describe(PixelOf(shot, 3, 43));
    EXPECT_TRUE(Near(PixelOf(shot, 101, 20), *wxLIGHT_GREY)) << Describe(PixelOf(shot, 101, 20));
    EXPECT_TRUE(Near(PixelOf(shot, 150, 50), *wxBLUE)) << Describe(PixelOf(shot, 150, 50));
}

TEST_F(BookCtrlGui, SelectingChangesLookAndQueuesNothingForTheCurrentPage) {
    AddPage("Video", true, *wxBLUE);
    wxPanel* audio = AddPage("Audio", false, *wxGREEN);
    // Runs the events queued by the first selection, so that clearing the record leaves none to
    // arrive later.
    Pump(100);
    m_events.clear();

    // The return value is the previous selection, which here is also the requested one.
    EXPECT_EQ(m_book->SetSelection(0), 0);
    Pump(100);
    EXPECT_TRUE(m_events.empty());

    // In the stock wxWidgets books ChangeSelection sends no events. Here it queues the same pair
    // as SetSelection.
    EXPECT_EQ(m_book->ChangeSelection(1), 0);
    Pump(100);
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[1].selection, 1);
    EXPECT_EQ(m_events[1].old, 0);
    EXPECT_TRUE(audio->IsShown());
    EXPECT_FALSE(m_book->GetPage(0)->IsShown());
    EXPECT_EQ(m_book->GetTab(1)->GetBackgroundColour(), wxColour(200, 40, 40));
    EXPECT_EQ(m_book->GetTab(0)->GetBackgroundColour(), wxColour(30, 30, 30));

    // A selected look never set falls back to the book's own.
    m_book->m_selectedBackground = wxNullColour;
    m_book->SetSelection(0);
    EXPECT_EQ(m_book->GetTab(0)->GetBackgroundColour(), wxColour(30, 30, 30));
}

TEST_F(BookCtrlGui, PagesHaveTextsButNoImagesAndIndexesOutOfRangeFail) {
    AddPage("Video", false, *wxBLUE);
    // The first page is not selected on its own: with select false the book stays without a
    // selection and the page stays hidden.
    EXPECT_EQ(m_book->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(m_book->GetPage(0)->IsShown());
    EXPECT_TRUE(m_book->SetPageText(0, "Camera"));
    EXPECT_EQ(m_book->GetPageText(0), "Camera");
    EXPECT_FALSE(m_book->SetPageText(1, "x"));
    EXPECT_EQ(m_book->GetPageText(1), "");
    EXPECT_EQ(m_book->GetPageImage(0), -1);
    EXPECT_FALSE(m_book->SetPageImage(0, 0));

    // The panel is a child window of the book from its construction, so the book still destroys it
    // after the refused insertion.
    auto* stray = new wxPanel(m_book);
    EXPECT_FALSE(m_book->InsertPage(5, stray, "far", true));
    EXPECT_EQ(m_book->GetPageCount(), 1u);
    // wxNOT_FOUND is the old selection here as well as the answer for a bad index, so the next
    // line confirms that nothing got selected.
    EXPECT_EQ(m_book->SetSelection(3), wxNOT_FOUND);
    EXPECT_EQ(m_book->GetSelection(), wxNOT_FOUND);
}

TEST_F(BookCtrlGui, OnScreenClickingATabSelectsItsPageEvenWhenReleasedOutside) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    AddPage("Video", true, *wxBLUE);
    AddPage("Audio", false, *wxGREEN);
    AddPage("View", false, *wxCYAN);
    ShowFrame();

    Click(2);
    EXPECT_EQ(m_book->GetSelection(), 2);
    EXPECT_TRUE(m_book->GetPage(2)->IsShown());

    // x = 250 lies in the page area, well to the right of the tab bar, which ends at 101.
    const wxPoint outside = m_book->ClientToScreen(wxPoint(250, 120));
    Click(1, &outside);
    EXPECT_EQ(m_book->GetSelection(), 1);
    EXPECT_FALSE(m_book->GetTab(1)->HasCapture());
}

TEST_F(BookCtrlGui, OnScreenInsertingAndRemovingBeforeTheSelectionKeepsTabsAndSelectionInRange) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    wxPanel* video = AddPage("Video", true, *wxBLUE);
    AddPage("Audio", false, *wxGREEN);
    wxPanel* view = AddPage("View", false, *wxCYAN);
    m_book->SetSelection(2);

    // A page inserted in front moves the selection with its page.
    wxPanel* extra = AddPage("Extra", false, *wxRED, 0);
    // The order is now Extra, Video, Audio, View. The index goes from 2 to 3 while the current
    // page stays View.
    EXPECT_EQ(m_book->GetSelection(), 3);
    EXPECT_EQ(m_book->GetCurrentPage(), view);
    EXPECT_EQ(m_book->GetPageText(0), "Extra");

    ShowFrame();
    // The tab made for "Audio" as index 1 now stands at 2 and selects its own page.
    Click(2);
    EXPECT_EQ(m_book->GetSelection(), 2);
    EXPECT_EQ(m_book->GetPageText(2), "Audio");

    // Removing pages in front moves the selection back; the last tab stays valid.
    EXPECT_EQ(m_book->RemovePage(0), true);
    extra->Destroy();
    EXPECT_EQ(m_book->GetSelection(), 1);
    EXPECT_EQ(m_book->GetPageText(1), "Audio");
    EXPECT_TRUE(m_book->RemovePage(0));
    video->Destroy();
    // With Video gone Audio stands first, so the selection drops from 1 to 0.
    EXPECT_EQ(m_book->GetSelection(), 0);
    ASSERT_EQ(m_book->GetPageCount(), 2u);
    // Lets the bar settle before the pointer aims at a tab.
    Pump(200);
    Click(1);
    EXPECT_EQ(m_book->GetSelection(), 1);
    EXPECT_EQ(m_book->GetCurrentPage(), view);
    EXPECT_EQ(m_book->GetTab(1)->GetPosition(), wxPoint(0, 40));  // the bar closed up

    // Removing the selected page leaves no selection.
    wxWindow* removed = m_book->GetCurrentPage();
    EXPECT_TRUE(m_book->RemovePage(1));
    EXPECT_EQ(m_book->GetSelection(), wxNOT_FOUND);
    removed->Destroy();
}
