#pragma once

#include <wx/datetime.h>
#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "view/widget/ODBmpButton.h"
#include "view/widget/OwnerDrawWindow.h"
#include "view/widget/TooltipPopup.h"

namespace Veltrano {
namespace Fenwyr {

// The floating bar in the top-left corner of the meeting screen: the meeting clock
// (now minus the start time, ticking every second while the bar is shown), "邀请码" with the
// invitation code in two groups, and, while the meeting is locked, a lock button that explains
// the lock in a tooltip. The right end slants so that the sharing bar can lie against it.
//
// The constructor creates the window (a borderless popup of `parent`); the bar computes its
// own width from its texts, the given width is not used. GUI thread only.
class Titlebar : public OwnerDrawWindow<wxPopupWindow> {
public:
    Titlebar(wxWindow* parent, int width, int height);
    ~Titlebar() override;

    // Formats the code (FormatInviteCode), resizes the bar to its texts and redraws it.
    void SetInviteCode(const wxString& code);
    // Shows the lock button while locked; it is shown from creation until the first false.
    void OnLocked(bool locked);
    // Start of the clock in milliseconds since the epoch, cut to whole seconds; -1 leaves the
    // clock without a start (it shows "00:00:00").
    void SetStartTime(long long startMs);
    const wxDateTime& GetStartTime() const { return m_startTime; }
    // The code as displayed.
    const wxString& GetInviteCode() const { return m_inviteCode; }
    bool IsClockRunning() const { return m_timer.IsRunning(); }
    ODBmpButton* GetLockButton() const { return m_lockBtn; }
    // The lock's explanation; null before the first touch of the lock.
    TooltipPopup* GetLockTooltip() const { return m_lockTip.get(); }

    // 11 characters: a blank after the 8th; fewer than 9 (and at least 4): a blank after the
    // 4th, so eight digits show as two groups of four; any other length unchanged.
    static wxString FormatInviteCode(const wxString& code);
    // The clock text of `now` for a meeting that started at `start`: "HH:MM:SS";
    // "00:00:00" for an invalid start or a start in the future.
    static wxString FormatClock(const wxDateTime& start, const wxDateTime& now);

    wxBitmap DrawContent() override;

private:
    void AdjustSize();
    void OnShow(wxShowEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClickLock(wxCommandEvent& event);

    wxDateTime m_startTime;
    wxString m_inviteCode;
    ODBmpButton* m_lockBtn = nullptr;
    wxTimer m_timer;
    int m_height;
    // One tooltip for every touch of the lock, made at the first.
    wxWeakRef<TooltipPopup> m_lockTip;
};

}  // namespace Fenwyr
}  // namespace Veltrano
