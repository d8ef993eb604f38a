#pragma once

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

// The X11 id of `window`, realizing it first (a window never shown has no X window yet, and
// the engine needs one to leave out of a share); 0 without a window or off X11. GUI thread only.
unsigned long RealizedXWindow(wxWindow* window);

}  // namespace Veltrano
