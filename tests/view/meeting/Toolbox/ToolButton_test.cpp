/*
 * Checks the divider that a tool button draws at its right edge, by reading pixels of the drawn
 * bitmap at two sizes and in the disabled state.
 */
#include <gtest/gtest.h>

#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/ToolButton.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::MeetingViewTest;

class ToolButtonTest : public MeetingViewTest {};

TEST_F(ToolButtonTest, DividerStandsInTheRightmostColumnAndFollowsResizes) {
    wxPanel* host = ShownHost();
    auto* button = new ToolButton(wxNullBitmap, wxNullBitmap, "Mic");
    button->SetBackground(VTStyle::color_primary);
    button->Create(host, wxID_ANY, wxDefaultPosition, wxSize(98, 65));
    const int p = VTStyle::padding_vertical_default;
    // The button is resized after creation, so a divider placed once for the first size would fail
    // at the second.
    for (const wxSize size : {wxSize(98, 65), wxSize(60, 40)}) {
        button->SetSize(size);
        const wxImage image = button->DrawContent().ConvertToImage();
        // The divider covers rows p to size.y - p - 1 of this column. The checks take both end
        // rows, the rows just beyond them and the column to the left.
        const int x = size.x - 1;
        EXPECT_EQ(Veltrano::Test::PixelOf(image, x, p), *wxBLACK) << size.x;
        EXPECT_EQ(Veltrano::Test::PixelOf(image, x, size.y - p - 1), *wxBLACK) << size.x;
        EXPECT_EQ(Veltrano::Test::PixelOf(image, x, p - 1), VTStyle::color_primary) << "short of the top";
        EXPECT_EQ(Veltrano::Test::PixelOf(image, x, size.y - p), VTStyle::color_primary)
            << "short of the bottom";
        EXPECT_EQ(Veltrano::Test::PixelOf(image, x - 1, size.y / 2), VTStyle::color_primary)
            << "one pixel wide";
    }
    // Every state draws it, the disabled one included.
    button->Enable(false);
    // The button is still 60 by 40, so (59, 20) is the rightmost column at half height.
    EXPECT_EQ(Veltrano::Test::PixelOf(button->DrawContent().ConvertToImage(), 59, 20), *wxBLACK);
}
