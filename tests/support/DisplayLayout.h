#pragma once

#include <wx/gdicmn.h>

namespace Veltrano {
namespace Test {

// True in a test program's run on a private VNC display whose displays can be plugged in and
// pulled out (tests/view/widget/private-display.sh --two-displays, with $VELTRANO_XDRIVE
// naming the xdrive program): a CTest entry of its own.
bool OnTwoDisplayServer();

// Has that display laid out as `count` displays of 1920x1080 side by side (1 or 2), from any
// thread, without waiting for the toolkit to see it; false outside that run or when it fails.
bool PlugDisplays(int count);

// Lays that display out as `count` displays of 1920x1080 side by side (1 or 2) and waits,
// bounded, until the toolkit counts them; false outside that run or when it fails.
bool SetDisplayCount(int count);

// Where the X window `window` lies on the screen; false when it is gone or not viewable.
bool ViewableWindowRect(unsigned long window, wxRect& rect);

}  // namespace Test
}  // namespace Veltrano
