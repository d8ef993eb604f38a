#pragma once

#include "view/widget/ODBmpButton.h"

namespace Veltrano {
namespace Fenwyr {

// The button of the toolbox's header and footer rows: a plain push button that draws a thin
// divider down its rightmost pixel column (padding_vertical_default short of the top and the
// bottom), so buttons placed side by side are separated by lines.
class ToolButton : public ODBmpButton {
public:
    ToolButton(const wxBitmap& background, const wxBitmap& bitmap, const wxString& label);

protected:
    void DrawAddition(wxGraphicsContext* gc) override;
};

}  // namespace Fenwyr
}  // namespace Veltrano
