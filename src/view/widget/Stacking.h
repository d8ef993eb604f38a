#pragma once

#include <functional>

#include <wx/event.h>
#include <wx/gdicmn.h>

class wxWindow;

namespace Veltrano {

// Puts this program's own viewable top-level windows that stand beneath the top-level window
// `base` back above it, in the order they have among themselves; windows of other programs
// stay where they are. For after `base` was raised over the windows that float on it (a
// frame raised for a prompt covers its strips, bars and popups). Nothing is activated or
// given the focus. GUI thread only; does nothing when `base` is not a realized X11 window.
void RaiseOwnWindowsAbove(wxWindow* base);

// Puts the shown top-level window `window` (a tile's strip, a floating video box) above its
// siblings without asking the window manager to activate it: wx's Raise() presents the window,
// and a window manager then gives it the focus, taking the keyboard from the meeting's window.
// GUI thread only; does nothing while the window is hidden or not realized.
void RaiseWithoutFocus(wxWindow* window);

// Keeps the top-level window `window` above every other top-level window of this program
// while the hold lives: a window of ours mapped or raised over it meanwhile (a tile's strip
// placed again, the speaker's frame shown, the main frame presented) goes back beneath it as
// soon as the X server tells of the change. Top-level windows inside `window` (its own popups)
// may stand above it. Holds nest: the latest one stays uppermost. For the open questions, whose
// mask dims everything behind them. GUI thread only; does nothing off X11.
class KeepAboveOwnWindows {
public:
    explicit KeepAboveOwnWindows(wxWindow* window);
    ~KeepAboveOwnWindows();
    KeepAboveOwnWindows(const KeepAboveOwnWindows&) = delete;
    KeepAboveOwnWindows& operator=(const KeepAboveOwnWindows&) = delete;

    // Puts the held windows back above the others now, when one of them is beneath another.
    static void Restore();

private:
    wxWindow* m_window;
};

// The X11 id of `window`, realizing it first (a window never shown has no X window yet, and
// the engine needs one to leave out of a share); 0 without a window or off X11. GUI thread only.
unsigned long RealizedXWindow(wxWindow* window);

// Gives the top-level window `window` the screen rectangle `rect`. The move is asked of the
// window manager even when the toolkit's last known place is `rect` already: under a window
// manager that place may be stale (a move still on its way, the window placed anew by the
// manager when it was mapped again), and a window about to be mapped then carries the place
// with its map. GUI thread only.
void PlaceTopLevel(wxWindow* window, const wxRect& rect);

// Keeps the top-level window `window`'s shown state true to the toolkit's. Under a window
// manager a show followed by a hide before the manager mapped the window ends with the map
// notice coming in after the hide: GTK withdraws the window again, but wx counts it shown from
// that notice on (a later show then does nothing, and the window never comes back). With this,
// such a notice leaves the window counted hidden (its handlers get a hide after wx's show).
// Called by every top-level window of ours when it is created. GUI thread only.
void FollowToolkitShownState(wxWindow* window);

// Calls `placed` one event-loop turn after the top-level window holding a watched window was
// configured (moved, resized) or mapped, once however many such notices came in that turn.
// Under a window manager a top-level's place on the screen is known only then: a move is a
// request the manager carries out later, and a window mapped again is placed by it. For the
// top-level windows that stand over another top-level's child (a tile's strips, the speaker's
// frame). GUI thread only.
class TopLevelWatch {
public:
    explicit TopLevelWatch(std::function<void()> placed);
    ~TopLevelWatch();
    TopLevelWatch(const TopLevelWatch&) = delete;
    TopLevelWatch& operator=(const TopLevelWatch&) = delete;

    // Watches the top-level window holding `window` (nothing when there is none yet); again
    // after `window` moved to another parent. Nothing changes when that top-level is watched.
    void Watch(wxWindow* window);

private:
    static int OnNotice(void* widget, void* event, void* self);
    static void OnTopGone(void* self, void* object);
    void Stop();

    std::function<void()> m_placed;
    void* m_top = nullptr;  // the top-level's GtkWidget
    bool m_queued = false;
    wxEvtHandler m_queue;  // what is queued goes with the watch
};

}  // namespace Veltrano
