// The mapped top-level X windows of this process (kept apart: Xlib's macros stay here).
#include "monkey/XWindows.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Veltrano {
namespace Monkey {

std::vector<XTopWindow> MappedTopWindows() {
    std::vector<XTopWindow> found;
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk) return found;
    Display* display = gdk_x11_display_get_xdisplay(gdk);
    // The trap goes up before the first request: a listed window can be destroyed before its
    // attributes are asked for, and GDK's handler would end the program on that X error.
    gdk_x11_display_error_trap_push(gdk);
    XSync(display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The server lists the root's children bottom first, so walking them by index gives the
    // stacking order the header promises. A window reparented into a window manager's frame is no
    // child of the root and is not listed.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            // Only the windows of this process (GDK knows them).
            if (!gdk_x11_window_lookup_for_display(gdk, children[i])) continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) {
                continue;
            }
            XTopWindow w;
            w.id = children[i];
            w.x = attributes.x;
            w.y = attributes.y;
            w.width = attributes.width;
            w.height = attributes.height;
            found.push_back(w);
        }
        if (children) XFree(children);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk);
    return found;
}

int WindowMapState(unsigned long id) {
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !id) return -1;
    Display* display = gdk_x11_display_get_xdisplay(gdk);
    gdk_x11_display_error_trap_push(gdk);
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(display, id, &attributes);
    // The pop comes first in the condition, so the trap is taken down even when the request
    // failed. It waits for the server and returns the error code, 0 for none.
    if (gdk_x11_display_error_trap_pop(gdk) != 0 || ok == 0) return -1;
    return attributes.map_state;
}

long ScreenPixel(int x, int y) {
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk) return -1;
    Display* display = gdk_x11_display_get_xdisplay(gdk);
    gdk_x11_display_error_trap_push(gdk);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    long colour = -1;
    if (image) {
        // The mask drops whatever lies above the low 24 bits: 0xFF336699 gives 0x336699. When
        // XGetImage fails, as for a point off the screen, the -1 stays.
        colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk);
    return colour;
}

unsigned long TopWindowId(void* gtkWidget) {
    auto* widget = static_cast<GtkWidget*>(gtkWidget);
    if (!widget) return 0;
    // A widget that is not realized has no GdkWindow yet and gives 0.
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return 0;
    GdkWindow* top = gdk_window_get_toplevel(window);
    return top ? gdk_x11_window_get_xid(top) : 0;
}

}  // namespace Monkey
}  // namespace Veltrano
