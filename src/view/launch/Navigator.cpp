#include "view/launch/Navigator.h"

#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

bool Navigator::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                       const wxString& name) {
    if (!wxPanel::Create(parent, id, pos, size, style, name)) {
        return false;
    }
    // The white block the entry buttons will stand on.
    auto* block = new wxPanel(this, wxID_ANY, wxPoint(0, 0), size, wxBORDER_NONE);
    block->SetBackgroundColour(VTStyle::color_white);
    return true;
}

}  // namespace Fenwyr
}  // namespace Veltrano
