#pragma once

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/image.h>
#include <wx/window.h>

#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

namespace OwnerDrawDetail {

// GTK glue shared by every instantiation (OwnerDrawWindow.cpp keeps GTK out of this header).
// Makes the widget app-paintable, picks its visual unless `opaque` (set when the widget is
// already realized) and connects the "draw" and "screen-changed" handlers.
void SetUpWidget(GtkWidget* mainWidget, GtkWidget* drawingWidget, wxGraphicsBitmap* image,
                 bool& opaque);
// Turns the rendered bitmap into a cairo image and asks GTK to repaint the drawing widget.
void Present(GtkWidget* drawingWidget, const wxBitmap& bitmap, wxGraphicsBitmap& image);
// Copies `part`, the new look of `area` (widget coordinates), into the image shown and asks GTK
// to repaint that area alone. False, with nothing changed, when the image does not hold the
// whole area (no image yet, or the area reaches into the uniform fill around a kept box).
bool PresentPart(GtkWidget* drawingWidget, const wxRect& area, const wxBitmap& part, wxGraphicsBitmap& image);
// The same with the part already in the renderer's form, kept by the caller to be shown again:
// the X server keeps a copy of it, from which later repaints of the area alone are painted.
bool PresentPart(GtkWidget* drawingWidget, const wxRect& area, const wxGraphicsBitmap& part,
                 wxGraphicsBitmap& image);
// Turns GDK's frame synchronisation of the top-level `mainWidget` on or off (see
// OwnerDrawWindow::SetFrameSync). Does nothing before the widget is realized.
void SetFrameSync(GtkWidget* mainWidget, bool on);

}  // namespace OwnerDrawDetail

// The canvas every DrawContent() starts from: black, alpha 0 everywhere.
wxImage MakeTransparentImage(const wxSize& size);

// A transparent canvas drawn on in the renderer's own pixel form (premultiplied ARGB) and
// turned into a bitmap once, when finished. The pixels come out exactly as drawing on a
// MakeTransparentImage() through the toolkit's image context would give them; that context
// converts the whole image into the renderer's form when it starts and back when it ends,
// tens of milliseconds each for a display-sized window.
class TransparentCanvas {
public:
    // `size` must not be empty.
    explicit TransparentCanvas(const wxSize& size);
    ~TransparentCanvas();
    TransparentCanvas(const TransparentCanvas&) = delete;
    TransparentCanvas& operator=(const TransparentCanvas&) = delete;

    // The context to draw with; nullptr when the canvas could not be made.
    wxGraphicsContext* Context() const { return m_context.get(); }
    // Ends the drawing and gives the canvas as a 32-bit bitmap with alpha (wxNullBitmap when
    // the canvas itself could not be made). Call once.
    wxBitmap Finish();

private:
    wxSize m_size;
    void* m_surface = nullptr;  // cairo_surface_t*
    std::unique_ptr<wxGraphicsContext> m_context;
};

// The way to write DrawContent(): paint(wxGraphicsContext&) draws on a transparent canvas of
// `size`, which comes back as the bitmap; wxNullBitmap, without a call to paint, when `size` is
// empty.
template <class Paint>
wxBitmap RenderTransparent(const wxSize& size, Paint&& paint) {
    if (size.x <= 0 || size.y <= 0) {
        return wxNullBitmap;
    }
    TransparentCanvas canvas(size);
    if (wxGraphicsContext* gc = canvas.Context()) {
        paint(*gc);
    }
    return canvas.Finish();
}

// The background of a popup: the rounded rectangle `body` filled and outlined (one pixel) in
// `colour`, joined to the triangle `arrow` (tip first) when one is given.
void FillBubble(wxGraphicsContext& gc, const wxColour& colour, const wxRect& body, double radius,
                const wxPoint* arrow = nullptr);

// A window that draws itself completely: the subclass renders its whole look, alpha included,
// into one bitmap in DrawContent(), and GTK paints that image with the SOURCE operator on an
// RGBA visual, so top-levels can be translucent or have see-through corners. No wxEVT_PAINT is
// ever sent; the window changes only when Draw() renders it anew. Children of the window are
// drawn by GTK on top of the image.
//
// Built in two steps like every TwoStepWindow: subclasses build their children in
// PostCreation() after calling this class's version, which sets up the drawing.
//
// T is wxFrame, wxPanel, wxDialog, wxPopupWindow or wxPopupTransientWindow.
template <class T>
class OwnerDrawWindow : public TwoStepWindow<T> {
public:
    OwnerDrawWindow() {
        // The toolkit connects no draw handler of its own: no paint events, ever.
        this->m_noExpose = true;
    }

    // Renders the window anew now: DrawContent(), then a repaint request. Does nothing before
    // Create or when DrawContent() returns an invalid bitmap (the old image stays). With
    // m_drawWhenShown, a hidden window only drops its image: it renders when shown.
    void Draw() {
        if (!this->m_widget) {
            return;
        }
        if (m_drawWhenShown && !this->IsShown()) {
            m_graphicsBitmap = wxGraphicsBitmap();
            return;
        }
        const wxBitmap bitmap = DrawContent();
        if (!bitmap.IsOk()) {
            return;
        }
        OwnerDrawDetail::Present(DrawingWidget(), bitmap, m_graphicsBitmap);
    }

    // Renders only `area` (window coordinates, device pixels) anew: DrawArea() paints it, its
    // pixels replace that part of the image and only that part is repainted; the rest of the
    // image is neither rendered nor sent again (an animation frame in a display-sized window).
    // Falls back to Draw() when DrawArea() gives nothing or the image does not hold the area.
    void DrawPart(const wxRect& area) {
        if (!this->m_widget || area.IsEmpty()) {
            return;
        }
        if (m_drawWhenShown && !this->IsShown()) {
            m_graphicsBitmap = wxGraphicsBitmap();
            return;
        }
        const wxBitmap part = DrawArea(area);
        if (!part.IsOk() || part.GetSize() != area.GetSize() ||
            !OwnerDrawDetail::PresentPart(DrawingWidget(), area, part, m_graphicsBitmap)) {
            Draw();
        }
    }

    // Puts `part`, a look of `area` rendered earlier by DrawArea() and kept in the renderer's
    // form (a frame of an animation that repeats), into the image shown and repaints that area
    // alone, from a copy of `part` that the X server keeps as long as `part` lives (its pixels are
    // sent once, not each time they are shown). False, with nothing changed, when that cannot be
    // done (see DrawPart): the caller renders anew.
    bool PresentPart(const wxRect& area, const wxGraphicsBitmap& part) {
        if (!this->m_widget || area.IsEmpty() || part.IsNull() || (m_drawWhenShown && !this->IsShown())) {
            return false;
        }
        return OwnerDrawDetail::PresentPart(DrawingWidget(), area, part, m_graphicsBitmap);
    }

    // Shows look `index` of an animation of `count` looks that loops in `area`: rendered by
    // DrawArea() the first time it is shown and kept in `looks` (emptied and sized to `count`
    // when its size differs), then put in place by PresentPart(), the X server painting it from its
    // own copy. False when it cannot be shown so (see PresentPart): the caller renders anew.
    bool PresentKeptLook(const wxRect& area, std::vector<wxGraphicsBitmap>& looks, size_t index,
                         size_t count) {
        if (area.IsEmpty() || index >= count) {
            return false;
        }
        if (looks.size() != count) {
            looks.assign(count, wxGraphicsBitmap());
        }
        wxGraphicsBitmap& look = looks[index];
        if (look.IsNull()) {
            const wxBitmap part = DrawArea(area);
            if (!part.IsOk() || part.GetSize() != area.GetSize()) {
                return false;
            }
            look = wxGraphicsRenderer::GetCairoRenderer()->CreateBitmap(part);
        }
        return PresentPart(area, look);
    }

    // Off while an animation plays: each frame is then shown without GDK's frame synchronisation,
    // that is without waiting for the window manager to say it drew the frame before the next
    // may start, nor, with no window manager, the round trip to the X server that GDK makes after
    // each frame to look for one. An animation's owner turns it off as it starts playing and on
    // again when it stops. Does nothing before the window is realized.
    void SetFrameSync(bool on) {
        if (this->m_widget) {
            OwnerDrawDetail::SetFrameSync(this->m_widget, on);
        }
    }

    // The look of `area` alone: exactly the pixels DrawContent() would give there, in the same
    // format, as a bitmap of the area's size. wxNullBitmap (the default) renders the window whole.
    virtual wxBitmap DrawArea(const wxRect& /*area*/) { return wxNullBitmap; }

    // The complete look of the window at its current size (GetSize(), device pixels): a 32-bit
    // bitmap whose alpha starts fully transparent, scale factor 1; wxNullBitmap when there is
    // nothing to draw (zero width or height).
    virtual wxBitmap DrawContent() = 0;

protected:
    // Chooses the visual and connects the GTK handlers; overrides call it first and then build
    // their children.
    void PostCreation() override {
        if (!this->m_widget) {
            return;
        }
        OwnerDrawDetail::SetUpWidget(this->m_widget, DrawingWidget(), &m_graphicsBitmap, m_opaque);
    }

    void GTKHandleRealized() override {
        T::GTKHandleRealized();
        Draw();
    }

    // The cairo image of the last valid render; the GTK draw handler keeps its address.
    wxGraphicsBitmap m_graphicsBitmap;
    // True keeps the visual the window has and marks it opaque: child panels that paint their
    // parent's background under their own content set it before Create. Forced true when the
    // native widget is already realized at creation.
    bool m_opaque = false;
    // Set by windows that are hidden most of the time and cheap to render (a full-display mask
    // image is 8 MB on a 1080p screen): Draw() renders only while the window is shown, and the
    // subclass's Show() calls Draw() when showing and drops the image when hiding.
    bool m_drawWhenShown = false;

private:
    GtkWidget* DrawingWidget() const { return this->m_wxwindow ? this->m_wxwindow : this->m_widget; }
};

}  // namespace Veltrano
