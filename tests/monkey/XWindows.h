#pragma once

#include <vector>

namespace Veltrano {
namespace Monkey {

// One mapped top-level X window (a child of the root) of this process.
struct XTopWindow {
    unsigned long id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The viewable top-level X windows of this process, bottom of the stack first. GUI thread.
std::vector<XTopWindow> MappedTopWindows();
// The map state of an X window: -1 none, 0 unmapped, 1 mapped under an unmapped one, 2 viewable.
int WindowMapState(unsigned long id);
// The colour the screen shows at (x, y), 0xRRGGBB; -1 when it cannot be read.
long ScreenPixel(int x, int y);
// The X id of the top-level window holding a GTK widget (a wx window's handle), 0 for none.
unsigned long TopWindowId(void* gtkWidget);

}  // namespace Monkey
}  // namespace Veltrano
