/*
 * Defines the toolbox page event and queues a heap copy that the target's queue then owns; a null
 * target is ignored.
 */
#include "view/meeting/Toolbox/ToolboxStateEvent.h"

namespace Veltrano {
namespace Fenwyr {

wxDEFINE_EVENT(fwEVT_TOOLBOX_STATE, ToolboxStateEvent);

void QueueToolboxState(wxEvtHandler* target, int state) {
    if (!target) {
        return;
    }
    ToolboxStateEvent event(fwEVT_TOOLBOX_STATE, wxID_ANY);
    event.m_state = state;
    target->QueueEvent(event.Clone());
}

}  // namespace Fenwyr
}  // namespace Veltrano
