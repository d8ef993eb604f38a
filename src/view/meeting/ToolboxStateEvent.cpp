#include "view/meeting/ToolboxStateEvent.h"

namespace Veltrano {
namespace Fenwyr {

wxDEFINE_EVENT(fwEVT_TOOLBOX_STATE, ToolboxStateEvent);

}  // namespace Fenwyr
}  // namespace Veltrano
