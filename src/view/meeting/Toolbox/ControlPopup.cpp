/*
 * Stacks two toggle buttons in a rounded popup and turns each click into two queued events: a copy
 * of the click for the parent and a request with the button's state for the application. The
 * constructor only allocates the buttons and binds their handlers; PostCreation does what needs a
 * window, such as sizes, pictures and the buttons' own windows. The setters go the other way and
 * put known option values on the buttons.
 */
#include "view/meeting/Toolbox/ControlPopup.h"

#include <wx/app.h>
#include <wx/log.h>

#include "model/Events.h"
#include "util/Log.h"
#include "view/meeting/Toolbox/ToolboxEvents.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// A switch of the popup: its rounded corners stay see-through, so the popup's own rounded
// background (and the screen around it) shows there instead of a square of the popup's colour.
class Switch : public ODBmpButton {
public:
    Switch() : ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, true, true) { m_opaque = false; }
};

}  // namespace

ControlPopup::ControlPopup() : m_lockBtn(new Switch()), m_forbidBtn(new Switch()) {
    m_lockBtn->Bind(wxEVT_BUTTON, &ControlPopup::OnLock, this);
    m_forbidBtn->Bind(wxEVT_BUTTON, &ControlPopup::OnUnmuteSelfDisable, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

ControlPopup::~ControlPopup() {
    // The buttons may never have got a window, and then no parent would delete them. If they have
    // one, deleting a child takes it off the popup's list, so wxWidgets does not delete it again.
    delete m_lockBtn;
    delete m_forbidBtn;
}

void ControlPopup::PostCreation() {
    // The owner-drawn set-up, so the rounded background reaches the screen.
    OwnerDrawWindow<wxPopupTransientWindow>::PostCreation();
    const wxSize item = Style::MEETING_OPTIONS_SIZE;
    // Room for two switches, one above the other: with items of 300 x 40 the popup is 300 x 80 and
    // the second switch starts at y = 40.
    SetSize(item.x, item.y * 2);
    if (GetHandle()) {
        Draw();
    }
    struct Place {
        ODBmpButton* button;
        wxString label;
        wxPoint pos;
    };
    const Place switches[] = {
        {m_lockBtn, _("锁定会议，不允许新的参会人加入"), wxPoint(0, 0)},
        {m_forbidBtn, _("禁止参会人自行解除静音"), wxPoint(0, item.y)},
    };
    for (const Place& s : switches) {
        s.button->SetBitmap(LoadScaledBitmap(RES_MEETING_NOSELECT_PNG), wxLEFT);
        s.button->DoSetBitmap(LoadScaledBitmap(RES_MEETING_SELECTED_PNG), ODBmpButton::State::State_Pressed);
        s.button->SetBackground(GetBackgroundColour());
        s.button->SetForeground(VTStyle::text_white);
        s.button->SetLabel(s.label);
        s.button->m_align = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
        s.button->m_margin = VTStyle::padding_middle;
        s.button->m_gap = VTStyle::padding_middle;
        s.button->SetFont(VTStyle::font_default);
        s.button->m_radius = VTStyle::radius_default;
        s.button->Create(this, wxID_ANY, s.pos, item, wxBORDER_NONE);
    }
}

void ControlPopup::SetLocked(bool locked) {
    m_lockBtn->SetSelected(locked);
}

void ControlPopup::SetUnmuteSelfEnabled(bool enabled) {
    // Inverted because the button stands for the ban: enabled = true leaves it unselected, false
    // selects it.
    m_forbidBtn->SetSelected(!enabled);
}

void ControlPopup::PassClickToParent(const wxCommandEvent& event) {
    if (GetParent()) {
        // The event belongs to the running handler, while the queue takes ownership of what it
        // gets and delivers it later, so it needs a copy.
        GetParent()->GetEventHandler()->QueueEvent(event.Clone());
    }
}

void ControlPopup::OnLock(wxCommandEvent& event) {
    PassClickToParent(event);
    // The selection is sent as the wanted value, so the button must have flipped before its event
    // arrives here.
    QueueToApplication(new MeetingLockEvent(fwEVT_MEETING_LOCK, 0, m_lockBtn->IsSelected()));
}

void ControlPopup::OnUnmuteSelfDisable(wxCommandEvent& event) {
    PassClickToParent(event);
    // Here true means forbidden, the opposite sense of SetUnmuteSelfEnabled's argument.
    QueueToApplication(new UnmuteSelfDisableEvent(fwEVT_UNMUTESELF_DISABLE, 0, m_forbidBtn->IsSelected()));
}

wxBitmap ControlPopup::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        FillBubble(gc, GetBackgroundColour(), wxRect(wxPoint(0, 0), size), VTStyle::radius_default);
    });
}

}  // namespace Fenwyr
}  // namespace Veltrano
