#pragma once

#include <wx/popupwin.h>

#include "view/widget/ODBmpButton.h"
#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {
namespace Fenwyr {

// The host's meeting switches under the footer's "more" button: lock the meeting, and forbid
// participants to unmute themselves. A click flips a switch, passes the click on to the footer
// and asks the application for the option (MeetingLockEvent, UnmuteSelfDisableEvent); the
// meeting's real options come back through the two setters. Drawn as a rounded box in its
// background colour.
class ControlPopup : public OwnerDrawWindow<wxPopupTransientWindow> {
public:
    ControlPopup();
    ~ControlPopup() override;

    void SetLocked(bool locked);
    void SetUnmuteSelfEnabled(bool enabled);

    ODBmpButton* GetLockButton() const { return m_lockBtn; }
    ODBmpButton* GetForbidButton() const { return m_forbidBtn; }

    wxBitmap DrawContent() override;

protected:
    void PostCreation() override;

private:
    void OnLock(wxCommandEvent& event);
    void OnUnmuteSelfDisable(wxCommandEvent& event);
    void PassClickToParent(const wxCommandEvent& event);

    ODBmpButton* m_lockBtn;
    ODBmpButton* m_forbidBtn;
};

}  // namespace Fenwyr
}  // namespace Veltrano
