#pragma once

#include <wx/event.h>

namespace Veltrano {
namespace Fenwyr {

class ToolboxStateEvent;
// The toolbox's page changed; queued between the toolbox, its header and its footer
// only (the application does not bind it).
wxDECLARE_EVENT(fwEVT_TOOLBOX_STATE, ToolboxStateEvent);

// The toolbox page: 0 home, 1 invite, 3 participants, 4 settings (2 is not used).
// Constructed with the event type first and the window id second; posters use the id -1.
class ToolboxStateEvent : public wxEvent {
public:
    enum State { HOME = 0, INVITE = 1, PARTICIPANTS = 3, SETTINGS = 4 };

    ToolboxStateEvent(wxEventType type = fwEVT_TOOLBOX_STATE, int id = wxID_ANY) : wxEvent(id, type) {}
    ~ToolboxStateEvent() override = default;
    wxEvent* Clone() const override { return new ToolboxStateEvent(*this); }

    int m_state = HOME;
};

}  // namespace Fenwyr
}  // namespace Veltrano
