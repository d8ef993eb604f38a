#include "view/widget/VideoRendererFactory.h"

#include <wx/log.h>

namespace Veltrano {
namespace Fenwyr {

VideoRender* VideoRendererFactory::NewRender(const wxAny&, unsigned styleFlags, wxWindow*) {
    wxLogWarning("No video tiles yet: tile with style %u not made.", styleFlags);
    return nullptr;
}

}  // namespace Fenwyr
}  // namespace Veltrano
