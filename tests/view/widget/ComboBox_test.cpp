#include "view/widget/ComboBox.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/textctrl.h>

#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

// Reaches the row drawing of the list.
class ProbeComboBox : public ComboBox {
public:
    using ComboBox::ComboBox;
    using ComboBox::OnDrawBackground;
    using ComboBox::OnDrawItem;
    using ComboBox::OnMeasureItem;
    using ComboBox::OnMeasureItemWidth;
};

const wxColour kSecondary(0x33, 0x33, 0x33);
const wxColour kActive(0x66, 0x66, 0x66);

}  // namespace

class ComboBoxTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host = MakeHost(wxPoint(600, 200), wxSize(500, 400));
        m_host->SetBackgroundColour(*wxWHITE);
    }
    ProbeComboBox* Make(int rowWidth, long style = wxCB_READONLY, const wxBitmap& mark = SolidBitmap(12, 12, *wxRED)) {
        auto* combo = new ProbeComboBox(SolidBitmap(24, 16, *wxGREEN), mark, rowWidth, 53, "No device", "Choose one");
        combo->Create(m_host, wxID_ANY, wxEmptyString, wxPoint(20, 20), wxSize(300, 40), wxArrayString(), style);
        combo->SetBackgroundColour(wxColour(40, 40, 40));
        combo->SetForegroundColour(*wxWHITE);
        return combo;
    }
    // A row drawn as the list draws it: background, then item.
    static wxImage DrawRow(ProbeComboBox* combo, int item, int flags, const wxSize& size = wxSize(300, 53)) {
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetFont(combo->GetFont());
            const wxRect rect(wxPoint(0, 0), size);
            combo->OnDrawBackground(dc, rect, item, flags);
            combo->OnDrawItem(dc, rect, item, flags);
        }
        return bitmap.ConvertToImage();
    }

    wxPanel* m_host = nullptr;
};

TEST_F(ComboBoxTest, ClosedControlShowsSelectionPromptOrEmptyText) {
    ProbeComboBox* combo = Make(200);
    EXPECT_EQ(combo->GetShownText(), "No device");
    combo->Append("Camera A");
    combo->Append("Camera B");
    EXPECT_EQ(combo->GetShownText(), "Choose one");
    combo->SetSelection(1);
    EXPECT_EQ(combo->GetShownText(), "Camera B");

    EXPECT_EQ(combo->OnMeasureItem(0), 53);
    EXPECT_EQ(combo->OnMeasureItemWidth(1), 200);
}

TEST_F(ComboBoxTest, LongTextsEndInAnEllipsisWithinTheRowWidth) {
    ProbeComboBox* combo = Make(120);
    const wxString longName = "A very long camera name that cannot fit in the row at all";
    combo->Append(longName);
    combo->Append("Short");

    wxMemoryDC dc;
    dc.SetFont(combo->GetFont());
    const wxString fitted = combo->FitText(longName, dc);
    EXPECT_TRUE(fitted.EndsWith("...")) << fitted.utf8_str();  // the toolkit's ellipsis
    EXPECT_LE(dc.GetTextExtent(fitted).x, 120);
    EXPECT_EQ(combo->FitText("Short", dc), "Short");

    // The drawn row: text from x = padding, nothing of it past padding + row width.
    const wxImage row = DrawRow(combo, 0, 0);
    const int pad = VTStyle::padding_default;
    bool textSeen = false;
    for (int y = 1; y < 52; ++y) {  // inside the row's outline
        for (int x = 1; x < 299; ++x) {
            if (PixelOf(row, x, y) == kSecondary) {
                continue;
            }
            textSeen = true;
            EXPECT_GE(x, pad) << "text left of the padding at " << x << "," << y;
            EXPECT_LE(x, pad + 120) << "text past the row width at " << x << "," << y;
        }
    }
    EXPECT_TRUE(textSeen);

    // A width not yet known shortens nothing.
    ProbeComboBox* unsized = Make(-1);
    EXPECT_EQ(unsized->FitText(longName, dc), longName);
}

TEST_F(ComboBoxTest, RowsHaveTheirColoursAndTheSelectedRowItsMark) {
    ProbeComboBox* combo = Make(200);
    combo->Append("First");
    combo->Append("Second");
    combo->SetSelection(1);

    const wxImage plain = DrawRow(combo, 0, 0);
    const wxImage selected = DrawRow(combo, 1, wxODCB_PAINTING_SELECTED);
    EXPECT_EQ(PixelOf(plain, 2, 2), kSecondary);
    EXPECT_EQ(PixelOf(selected, 2, 2), kActive);
    // The mark (12 x 12) sits padding_default from the right, centred; only on the selection.
    const int markX = 300 - 12 - VTStyle::padding_default + 6;
    EXPECT_EQ(PixelOf(selected, markX, 26), *wxRED);
    EXPECT_EQ(PixelOf(plain, markX, 26), kSecondary);
    // The row under the pointer that is not the selection: selected colours, no mark.
    const wxImage hovered = DrawRow(combo, 0, wxODCB_PAINTING_SELECTED);
    EXPECT_EQ(PixelOf(hovered, markX, 26), kActive);

    combo->SetItemColours(*wxBLUE, *wxCYAN, *wxWHITE, *wxBLACK);
    EXPECT_EQ(PixelOf(DrawRow(combo, 0, 0), 2, 2), *wxBLUE);

    // Without a mark nothing is drawn there.
    ProbeComboBox* unmarked = Make(200, wxCB_READONLY, wxNullBitmap);
    unmarked->Append("Only");
    unmarked->SetSelection(0);
    EXPECT_EQ(PixelOf(DrawRow(unmarked, 0, wxODCB_PAINTING_SELECTED), markX, 26), kActive);
}

TEST_F(ComboBoxTest, SizeSetsTheRowWidthAndTheComboStillLaysItselfOut) {
    ProbeComboBox* combo = Make(-1, 0);
    combo->SetSize(400, 40);
    EXPECT_EQ(combo->GetRowWidth(), combo->GetClientSize().x - 12 - 3 * VTStyle::padding_default);
    // The toolkit's own size handling ran: its text field follows the new width.
    ASSERT_NE(combo->GetTextCtrl(), nullptr);
    const int narrow = combo->GetTextCtrl()->GetSize().x;
    combo->SetSize(300, 40);
    EXPECT_EQ(combo->GetTextCtrl()->GetSize().x, narrow - 100);
}

// The settings lists' arrow picture: the list draws it from its width less the picture's width
// plus the small padding, so the picture's last columns fall beyond the list's edge; the whole
// chevron, both strokes, lies in the part that shows.
TEST(ComboBoxArrow, TheSettingsListsChevronShowsWhole) {
    const wxBitmap arrow = LoadScaledBitmap(RES_MEETING_SETTING_EXPAND_PNG);
    ASSERT_TRUE(arrow.IsOk());
    wxImage image = arrow.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    const int shown = image.GetWidth() - VTStyle::padding_less;
    int left = image.GetWidth(), right = -1;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (image.GetAlpha(x, y) > 64) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(right, 0) << "an empty picture";
    EXPECT_LT(right, shown) << "the chevron runs beyond the list's edge";
    // Both strokes: the chevron is about as wide as twice its height's worth of one stroke.
    EXPECT_GE(right - left, image.GetHeight() / 2);
}

TEST_F(ComboBoxTest, OnScreenClosedControlPaintsTextAndArrow) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    ProbeComboBox* combo = Make(-1);
    combo->Append("Camera A");
    combo->SetSelection(0);
    ShowFrame();
    const wxSize client = combo->GetClientSize();
    const wxImage shot = PumpUntilScreen(combo, [&](const wxImage& s) {
        return Near(PixelOf(s, client.x - 5, client.y / 2), *wxGREEN);
    });
    // Background, light text pixels at the left, the green arrow at the right edge.
    EXPECT_TRUE(Near(PixelOf(shot, client.x / 2, 2), wxColour(40, 40, 40))) << Describe(PixelOf(shot, client.x / 2, 2));
    bool light = false;
    for (int x = 0; x < 80 && !light; ++x) {
        for (int y = 0; y < client.y && !light; ++y) {
            light = PixelOf(shot, x, y).Red() > 150;
        }
    }
    EXPECT_TRUE(light);
    EXPECT_TRUE(Near(PixelOf(shot, client.x - 5, client.y / 2), *wxGREEN)) << Describe(PixelOf(shot, client.x - 5, client.y / 2));
}

TEST_F(ComboBoxTest, OnScreenPopupListHasABorderOnlyWhenAsked) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    // The list is made by the first row or the first border: the background must come first.
    ProbeComboBox* plain = Make(200);
    plain->SetPopupBackground(*wxBLUE);
    plain->Append("One");
    ProbeComboBox* bordered = Make(200);
    bordered->Move(20, 100);
    bordered->SetPopupBackground(*wxBLUE);
    bordered->SetPopupBorder(*wxRED);
    bordered->Append("One");
    ShowFrame();

    for (ProbeComboBox* combo : {plain, bordered}) {
        auto* list = dynamic_cast<VListBoxComboPopup*>(combo->GetPopupControl());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetBackgroundColour(), *wxBLUE);
        EXPECT_EQ(list->GetWindowStyleFlag() & wxBORDER_MASK, wxBORDER_NONE);
        combo->Popup();
        // Painted: the border, or the background along the bottom row.
        const wxImage shot = PumpUntilShot([list] { return GrabScreen(list->GetScreenRect()); },
                                           [&](const wxImage& s) {
                                               const wxColour edge = PixelOf(s, s.GetWidth() / 2, s.GetHeight() - 1);
                                               return combo == bordered ? edge == *wxRED : Near(edge, *wxBLUE);
                                           });
        ASSERT_TRUE(shot.IsOk());
        const wxColour edge = PixelOf(shot, shot.GetWidth() / 2, shot.GetHeight() - 1);
        const wxColour side = PixelOf(shot, 0, shot.GetHeight() / 2);
        if (combo == bordered) {
            EXPECT_EQ(edge, *wxRED);
            EXPECT_EQ(side, *wxRED);
        } else {
            EXPECT_NE(edge, *wxRED);
            EXPECT_NE(side, *wxRED);
        }
        combo->Dismiss();
        Pump(200);
    }
}
