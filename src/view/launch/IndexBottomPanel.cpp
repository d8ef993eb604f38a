#include "view/launch/IndexBottomPanel.h"

#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

bool IndexBottomPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                              const wxString& name) {
    if (!wxPanel::Create(parent, id, pos, size, style, name)) {
        return false;
    }
    SetBackgroundColour(VTStyle::color_background);
    return true;
}

}  // namespace Fenwyr
}  // namespace Veltrano
