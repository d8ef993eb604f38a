#pragma once

#include <wx/event.h>

namespace Veltrano {
namespace Fenwyr {

class ToolboxStateEvent;
wxDECLARE_EVENT(fwEVT_TOOLBOX_STATE, ToolboxStateEvent);

// The toolbox's pages. 2 is not used.
enum ToolboxState : int {
    TOOLBOX_STATE_HOME = 0,
    TOOLBOX_STATE_INVITE = 1,
    TOOLBOX_STATE_PARTICIPANTS = 3,
    TOOLBOX_STATE_SETTINGS = 4,
};

// The page the toolbox shows; queued between the toolbox, its header and its footer only
// (never to the application). Note the argument order: event type first, window id second.
class ToolboxStateEvent : public wxEvent {
public:
    explicit ToolboxStateEvent(wxEventType type = fwEVT_TOOLBOX_STATE, int id = wxID_ANY)
        : wxEvent(id, type) {}
    ~ToolboxStateEvent() override = default;
    wxEvent* Clone() const override { return new ToolboxStateEvent(*this); }

    int m_state = 0;
};

// Queues a state event (id -1) to `target`.
void QueueToolboxState(wxEvtHandler* target, int state);

}  // namespace Fenwyr
}  // namespace Veltrano
