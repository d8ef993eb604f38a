/*
 * Everything here works on the GDK and X11 windows beneath wx top-level windows: their stacking
 * order, their place on the screen and their shown state. RootChild and StackingOrder ask the X
 * server for the real order, and RaiseOwnWindowsAbove and KeepAboveOwnWindows::Restore compare it
 * with the order they want before raising anything. The holds share one list, and an event filter
 * installed while that list is not empty calls Restore when another window of the program is
 * mapped or configured. TopLevelWatch turns bursts of GTK notices into one queued callback. The X
 * queries run inside a GDK error trap, since a window may vanish between two requests.
 */
#include "view/widget/Stacking.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>
#include <X11/Xlib.h>

namespace Veltrano {

namespace {

// The child of the root window that holds `window`: the window itself without a window
// manager, the manager's frame around it with one; 0 when the server does not know it.
::Window RootChild(Display* display, ::Window window) {
    // A window's ancestry is a few levels deep; the bound only guards a broken reply.
    for (int depth = 0; depth < 32 && window != 0; ++depth) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        // A failed query means the window went meanwhile. Callers get 0, which is not a key in the
        // stacking map, so they treat the window as having no place.
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
            return 0;
        }
        // Xlib allocates the child list on every query, though just the parent is wanted here; it
        // has to be freed in each round.
        if (children) {
            XFree(children);
        }
        // Asked about the root itself, the server reports no parent, so the loop ends with 0.
        if (parent == root) {
            return window;
        }
        window = parent;
    }
    return 0;
}

// The root's children and their places, bottom first: the stacking order.
std::map<::Window, unsigned int> StackingOrder(Display* display, GdkScreen* screen) {
    // With three children the bottom one gets 0 and the top one 2. A failed query leaves the map
    // empty, and callers then find no place for their windows.
    std::map<::Window, unsigned int> place;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), &root, &parent, &children,
                   &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            place[children[i]] = i;
        }
        if (children) {
            XFree(children);
        }
    }
    return place;
}

}  // namespace

void RaiseOwnWindowsAbove(wxWindow* base) {
    GtkWidget* widget = base ? base->GetHandle() : nullptr;
    GdkWindow* baseWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!baseWindow || !GDK_IS_X11_WINDOW(baseWindow)) {
        return;
    }
    GdkDisplay* gdkDisplay = gdk_window_get_display(baseWindow);
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    GdkScreen* screen = gdk_window_get_screen(baseWindow);
    // A window that goes meanwhile is no error of the program.
    gdk_x11_display_error_trap_push(gdkDisplay);

    // One snapshot serves all the comparisons. The raises come after the last lookup, so they
    // cannot disturb the places being compared.
    const std::map<::Window, unsigned int> place = StackingOrder(display, screen);
    const auto basePlace = place.find(RootChild(display, GDK_WINDOW_XID(baseWindow)));
    if (basePlace != place.end()) {
        std::vector<std::pair<unsigned int, GdkWindow*>> beneath;
        GList* own = gdk_screen_get_toplevel_windows(screen);
        for (GList* item = own; item; item = item->next) {
            auto* window = static_cast<GdkWindow*>(item->data);
            // Windows that are not viewable are left out, as they cover nothing and have nothing
            // to be restored to.
            if (window == baseWindow || !GDK_IS_X11_WINDOW(window) || !gdk_window_is_viewable(window)) {
                continue;
            }
            const auto at = place.find(RootChild(display, GDK_WINDOW_XID(window)));
            if (at != place.end() && at->second < basePlace->second) {
                beneath.emplace_back(at->second, window);
            }
        }
        // The list belongs to the caller, the windows in it do not: only the list is freed.
        g_list_free(own);
        // Each raise puts the window on top: the lowest goes first, so their order stays.
        std::sort(beneath.begin(), beneath.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // With the base at 5 and own windows A at 2 and B at 4, A is raised first and then B,
        // which gives base, A, B from the bottom up.
        for (const auto& entry : beneath) {
            gdk_window_raise(entry.second);
        }
    }
    gdk_display_flush(gdkDisplay);
    // GDK also drops errors that arrive later for requests made inside the trap, so no round trip
    // to the server is needed before this.
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

void RaiseWithoutFocus(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    if (gdkWindow && window->IsShown()) {
        gdk_window_raise(gdkWindow);
    }
}

namespace {

// The windows held above the others, the latest last.
std::vector<wxWindow*>& HeldAbove() {
    // The pointers are not owned. Every hold must end before its window is destroyed, because
    // Restore and the event filter call into each window listed here.
    static std::vector<wxWindow*> held;
    return held;
}

// Gives null for a window that is not realized or not on X11, so callers can skip a hold that has
// nothing to raise at the moment.
GdkWindow* TopGdkWindow(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdkWindow && GDK_IS_X11_WINDOW(gdkWindow) ? gdkWindow : nullptr;
}

// The top-level windows inside `window` (its popups), at any depth.
void CollectInnerTopWindows(wxWindow* window, std::set<GdkWindow*>& inner) {
    for (wxWindow* child : window->GetChildren()) {
        GtkWidget* widget = child->GetHandle();
        GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
        // A widget without a window of its own reports its parent's, so the same top-level can
        // turn up several times; the set absorbs that. The descent goes on through ordinary
        // children too, as a popup may belong to a control deep inside.
        if (gdkWindow && gdk_window_get_toplevel(gdkWindow) == gdkWindow) {
            inner.insert(gdkWindow);
        }
        CollectInnerTopWindows(child, inner);
    }
}

// A top-level window of ours was mapped or changed its place: the held windows may be beneath it.
GdkFilterReturn OnTopLevelChange(GdkXEvent* xevent, GdkEvent*, gpointer) {
    const XEvent* event = static_cast<const XEvent*>(xevent);
    ::Window changed = 0;
    // The filter sees every X event GDK receives, so it leaves early for other types. It always
    // answers "continue", because GDK itself still has to process these events.
    if (event->type == MapNotify) {
        changed = event->xmap.window;
    } else if (event->type == ConfigureNotify) {
        changed = event->xconfigure.window;
    } else {
        return GDK_FILTER_CONTINUE;
    }
    GdkWindow* window = gdk_x11_window_lookup_for_display(gdk_display_get_default(), changed);
    // The lookup gives null for windows GDK does not know, such as a manager's frame. Child
    // windows are configured often and do not alter the order of top-levels, so they stop here as
    // well.
    if (!window || gdk_window_get_toplevel(window) != window) {
        return GDK_FILTER_CONTINUE;
    }
    // What the held windows themselves do (their own raise among them) needs nothing.
    for (wxWindow* held : HeldAbove()) {
        if (TopGdkWindow(held) == window) {
            return GDK_FILTER_CONTINUE;
        }
    }
    KeepAboveOwnWindows::Restore();
    return GDK_FILTER_CONTINUE;
}

}  // namespace

KeepAboveOwnWindows::KeepAboveOwnWindows(wxWindow* window) : m_window(window) {
    // The filter goes in with the first hold only. The test has to come before the push, or the
    // list would never be empty here.
    if (HeldAbove().empty()) {
        gdk_window_add_filter(nullptr, &OnTopLevelChange, nullptr);
    }
    HeldAbove().push_back(window);
    Restore();
}

KeepAboveOwnWindows::~KeepAboveOwnWindows() {
    auto& held = HeldAbove();
    const auto at = std::find(held.rbegin(), held.rend(), m_window);
    if (at != held.rend()) {
        // The search runs backwards so that the latest hold on this window is the one removed,
        // whatever order holds end in. A reverse iterator's base() points one element further on,
        // hence the next(): with A, B, A held, ending a hold on A erases the last entry and leaves
        // A, B.
        held.erase(std::next(at).base());
    }
    if (held.empty()) {
        // GDK finds the filter by the same function and data pair it was added with.
        gdk_window_remove_filter(nullptr, &OnTopLevelChange, nullptr);
    }
}

void KeepAboveOwnWindows::Restore() {
    std::vector<GdkWindow*> held;
    std::set<GdkWindow*> exempt;
    for (wxWindow* window : HeldAbove()) {
        GdkWindow* gdkWindow = TopGdkWindow(window);
        if (!gdkWindow) {
            continue;
        }
        // The exemption covers a held window even while it is hidden, together with its inner
        // top-levels; only viewable ones are candidates for a raise.
        exempt.insert(gdkWindow);
        CollectInnerTopWindows(window, exempt);
        if (gdk_window_is_viewable(gdkWindow)) {
            held.push_back(gdkWindow);
        }
    }
    if (held.empty()) {
        return;
    }
    GdkDisplay* gdkDisplay = gdk_window_get_display(held.front());
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    GdkScreen* screen = gdk_window_get_screen(held.front());
    gdk_x11_display_error_trap_push(gdkDisplay);

    const std::map<::Window, unsigned int> place = StackingOrder(display, screen);
    const auto placeOf = [&](GdkWindow* window) {
        // The window itself without a window manager; the manager's frame around it with one.
        auto at = place.find(GDK_WINDOW_XID(window));
        // Without a window manager the direct lookup succeeds and saves the round trips of
        // climbing the window tree.
        if (at == place.end()) {
            at = place.find(RootChild(display, GDK_WINDOW_XID(window)));
        }
        return at == place.end() ? -1 : static_cast<int>(at->second);
    };
    // Stays at -1 when no other window is viewable; any held window with a known place then counts
    // as above the others.
    int highestOther = -1;
    GList* own = gdk_screen_get_toplevel_windows(screen);
    for (GList* item = own; item; item = item->next) {
        auto* window = static_cast<GdkWindow*>(item->data);
        if (exempt.count(window) || !GDK_IS_X11_WINDOW(window) || !gdk_window_is_viewable(window)) {
            continue;
        }
        highestOther = std::max(highestOther, placeOf(window));
    }
    g_list_free(own);
    // In order above the others, the latest hold uppermost.
    bool inPlace = true;
    int below = highestOther;
    // If the highest other window is at 4 and the held ones are at 6 and 5, the first passes and
    // lifts the bar to 6, and the second fails. A held window without a known place (-1) neither
    // fails the test nor moves the bar.
    for (GdkWindow* window : held) {
        const int at = placeOf(window);
        if (at >= 0 && at <= below) {
            inPlace = false;
            break;
        }
        below = std::max(below, at);
    }
    // Raising only when the order is wrong keeps the notices caused by a raise from setting off
    // further raises. All held windows are raised in hold order, so the latest ends on top.
    if (!inPlace) {
        for (GdkWindow* window : held) {
            gdk_window_raise(window);
        }
    }
    gdk_display_flush(gdkDisplay);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

unsigned long RealizedXWindow(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget) {
        return 0;
    }
    // Realizing creates the X window without mapping it, so nothing appears on the screen.
    if (!gtk_widget_get_realized(widget)) {
        gtk_widget_realize(widget);
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) {
        return 0;
    }
    return gdk_x11_window_get_xid(gdkWindow);
}

void PlaceTopLevel(wxWindow* window, const wxRect& rect) {
    if (!window) {
        return;
    }
    // wx asks for no move when its last known place is the one asked for.
    const bool sameKnownPlace = window->GetPosition() == rect.GetPosition();
    // The known place has to be compared before this call, which updates the position wx
    // remembers.
    window->SetSize(rect);
    GtkWidget* widget = window->GetHandle();
    if (sameKnownPlace && widget && GTK_IS_WINDOW(widget)) {
        gtk_window_move(GTK_WINDOW(widget), rect.x, rect.y);
    }
}

namespace {

// Runs after wx's own map handler, which counts the window shown, and before GTK's, which
// withdraws a window mapped while hidden.
int OnTopLevelMapped(GtkWidget* widget, GdkEvent*, wxWindow* window) {
    if (!gtk_widget_get_visible(widget) && window->IsShown()) {
        // The qualified call bypasses the virtual Show and only corrects wx's own flag; the GTK
        // widget is hidden already. The event is therefore sent by hand below.
        window->wxWindowBase::Show(false);
        wxShowEvent hidden(window->GetId(), false);
        hidden.SetEventObject(window);
        window->HandleWindowEvent(hidden);
    }
    return FALSE;
}

}  // namespace

void FollowToolkitShownState(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (widget && GTK_IS_WINDOW(widget)) {
        // The window pointer is the handler's data, so the widget must not deliver a map notice
        // after the wxWindow is gone.
        g_signal_connect(widget, "map-event", G_CALLBACK(&OnTopLevelMapped), window);
    }
}

TopLevelWatch::TopLevelWatch(std::function<void()> placed) : m_placed(std::move(placed)) {}

TopLevelWatch::~TopLevelWatch() {
    // Leaves GTK with no pointer to this object once it is destroyed.
    Stop();
}

void TopLevelWatch::Watch(wxWindow* window) {
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    GtkWidget* widget = top ? top->GetHandle() : nullptr;
    if (widget == m_top) {
        return;
    }
    Stop();
    if (!widget) {
        return;
    }
    m_top = widget;
    // The watch does not keep the widget alive. The weak reference clears m_top when the widget
    // goes first, so Stop never touches a dead one.
    g_object_weak_ref(G_OBJECT(widget), reinterpret_cast<GWeakNotify>(&TopLevelWatch::OnTopGone), this);
    g_signal_connect(widget, "configure-event", G_CALLBACK(&TopLevelWatch::OnNotice), this);
    g_signal_connect(widget, "map-event", G_CALLBACK(&TopLevelWatch::OnNotice), this);
}

void TopLevelWatch::Stop() {
    if (!m_top) {
        return;
    }
    // Both signal handlers carry this object as their data, so one call removes them. A callback
    // already queued is not cancelled and still runs.
    g_signal_handlers_disconnect_by_data(m_top, this);
    g_object_weak_unref(G_OBJECT(m_top), reinterpret_cast<GWeakNotify>(&TopLevelWatch::OnTopGone), this);
    m_top = nullptr;
}

int TopLevelWatch::OnNotice(void*, void*, void* self) {
    auto* watch = static_cast<TopLevelWatch*>(self);
    if (!watch->m_queued) {
        watch->m_queued = true;
        watch->m_queue.CallAfter([watch] {
            // Cleared before the callback, so that a notice arriving while it runs queues another
            // turn instead of being lost.
            watch->m_queued = false;
            watch->m_placed();
        });
    }
    return FALSE;  // the toolkit's own handlers run as well
}

void TopLevelWatch::OnTopGone(void* self, void*) {
    // The widget is already being disposed of and its weak reference is spent, so there is nothing
    // to disconnect or release.
    static_cast<TopLevelWatch*>(self)->m_top = nullptr;
}

}  // namespace Veltrano
