/*
 * Adds a painted line to a plain push button by overriding DrawAddition.
 */
#include "view/meeting/Toolbox/ToolButton.h"

#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

ToolButton::ToolButton(const wxBitmap& background, const wxBitmap& bitmap, const wxString& label)
    : ODBmpButton(background, bitmap, label, false, false) {}

void ToolButton::DrawAddition(wxGraphicsContext* gc) {
    if (!gc) {
        return;
    }
    const wxSize size = GetSize();
    const int padding = VTStyle::padding_vertical_default;
    gc->SetBrush(wxBrush(VTStyle::color_black));
    // A button 100 by 40 with a padding of 4 fills x = 99, y = 4 to 36.
    gc->DrawRectangle(size.x - 1, padding, 1, size.y - 2 * padding);
}

}  // namespace Fenwyr
}  // namespace Veltrano
