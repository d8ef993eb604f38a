#include "view/setting/PreviewTile.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dcclient.h>

namespace Veltrano {
namespace Fenwyr {

PreviewTile::PreviewTile(const wxAny& tag) : m_tag(tag) {
    // The engine paints the picture; the toolkit must not clear it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PreviewTile::OnPaint, this);
}

PreviewTile::~PreviewTile() {
    if (m_stop) {
        auto stop = std::move(m_stop);
        stop(m_tag);
    }
}

const void* PreviewTile::GetVideoHandle() {
    GtkWidget* widget = m_wxwindow ? m_wxwindow : m_widget;
    if (!widget) {
        return nullptr;
    }
    if (!gtk_widget_get_realized(widget)) {
        gtk_widget_realize(widget);
    }
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_ensure_native(window)) {
        return nullptr;
    }
    // The engine draws through a connection of its own: the window must exist on the server
    // before its id is handed over, not only in this connection's output buffer.
    gdk_display_sync(gdk_window_get_display(window));
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(GDK_WINDOW_XID(window)));
}

void PreviewTile::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); }

}  // namespace Fenwyr
}  // namespace Veltrano
