#include "view/widget/OwnerDrawWindow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <cairo.h>
#include <gtk/gtk.h>
// Xlib (through gdkx.h) last: it defines macros such as None and Status.
#include <gdk/gdkx.h>

namespace Veltrano {
namespace OwnerDrawDetail {
namespace {

// The screen's RGBA visual, or its system visual with a note on standard output.
void ChooseVisual(GtkWidget* widget) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (!visual) {
        std::fputs("Your screen does not support alpha channels!\n", stdout);
        std::fflush(stdout);
        visual = gdk_screen_get_system_visual(screen);
    }
    gtk_widget_set_visual(widget, visual);
}

// What the "draw" handler paints, kept on the drawing widget. A large render that is one colour
// outside a box (a mask over the display with a box in its middle) is kept as that box only,
// over a fill of the colour: the full image would hold and send megabytes of the same pixel.
struct DrawState {
    explicit DrawState(const wxGraphicsBitmap* image) : image(image) {}
    ~DrawState() {
        SetFill(false, 0);
        SetPart(nullptr, wxRect());
    }
    DrawState(const DrawState&) = delete;
    DrawState& operator=(const DrawState&) = delete;

    void SetFill(bool on, uint32_t pixel) {
        if (fill && (!on || pixel != fillPixel)) {
            cairo_surface_destroy(fill);
            fill = nullptr;
        }
        if (on && !fill) {
            fill = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
            cairo_surface_flush(fill);
            *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(fill)) = pixel;
            cairo_surface_mark_dirty(fill);
        }
        fillPixel = pixel;
    }

    void SetPart(cairo_surface_t* look, const wxRect& area) {
        if (look) {
            cairo_surface_reference(look);
        }
        if (part) {
            cairo_surface_destroy(part);
        }
        part = look;
        partArea = area;
    }

    const wxGraphicsBitmap* image;
    // Where the image goes in the widget.
    wxPoint origin{0, 0};
    // The colour around the image (one premultiplied ARGB pixel), or nullptr: the image is all.
    cairo_surface_t* fill = nullptr;
    uint32_t fillPixel = 0;
    // The kept look that PresentPart() put last into `partArea` (widget coordinates) of the
    // image, or nullptr. A repaint of that area alone paints it from the look's copy on the X
    // server: an animation that loops sends each of its frames once, not once per frame shown.
    cairo_surface_t* part = nullptr;
    wxRect partArea;
};

// The copy on the X server of a kept look, made on first use against `target` (the surface GTK
// paints into) and released with the look; nullptr when the target is not on the X server or the
// copy cannot be made. Painting from client memory uploads the pixels each time, through shared
// memory, whose release cairo learns of by an event the X server sends back: one more wake-up
// per frame.
cairo_surface_t* ServerCopy(cairo_surface_t* look, cairo_surface_t* target) {
    static cairo_user_data_key_t key;
    if (auto* copy = static_cast<cairo_surface_t*>(cairo_surface_get_user_data(look, &key))) {
        return copy;
    }
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB ||
        cairo_surface_get_type(look) != CAIRO_SURFACE_TYPE_IMAGE) {
        return nullptr;
    }
    cairo_surface_t* copy =
        cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, cairo_image_surface_get_width(look),
                                     cairo_image_surface_get_height(look));
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, look, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(look, &key, copy, [](void* data) {
            cairo_surface_destroy(static_cast<cairo_surface_t*>(data));
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    return copy;
}

constexpr char kDrawStateKey[] = "veltrano-owner-draw";

void DeleteDrawState(gpointer data) { delete static_cast<DrawState*>(data); }

gboolean DrawCallback(GtkWidget*, cairo_t* cr, gpointer data) {
    const auto* state = static_cast<const DrawState*>(data);
    const wxGraphicsBitmap* image = state->image;
    if (image->IsNull()) {
        return FALSE;
    }
    auto* surface = static_cast<cairo_surface_t*>(image->GetNativeBitmap());
    if (!surface) {
        return FALSE;
    }
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    GdkRectangle clip;
    cairo_surface_t* partCopy = nullptr;
    if (state->part && gdk_cairo_get_clip_rectangle(cr, &clip) &&
        state->partArea.Contains(wxRect(clip.x, clip.y, clip.width, clip.height))) {
        partCopy = ServerCopy(state->part, cairo_get_target(cr));
    }
    if (partCopy) {
        cairo_set_source_surface(cr, partCopy, state->partArea.x, state->partArea.y);
        cairo_paint(cr);
    } else if (state->fill) {
        cairo_set_source_surface(cr, state->fill, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
        cairo_paint(cr);
        cairo_set_source_surface(cr, surface, state->origin.x, state->origin.y);
        cairo_rectangle(cr, state->origin.x, state->origin.y, cairo_image_surface_get_width(surface),
                        cairo_image_surface_get_height(surface));
        cairo_fill(cr);
    } else {
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    // The widget's own drawing (its children) goes on top.
    return FALSE;
}

// The bounding box of the pixels of a width x height grid that differ from a reference (empty
// when none does): sameRow(y) tells whether row y matches it throughout, same(y, x) one pixel.
template <class SameRow, class Same>
wxRect DifferingBox(int width, int height, SameRow sameRow, Same same) {
    int top = 0;
    while (top < height && sameRow(top)) {
        ++top;
    }
    if (top == height) {
        return wxRect();
    }
    int bottom = height - 1;
    while (bottom > top && sameRow(bottom)) {
        --bottom;
    }
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        int x = 0;
        while (x < left && same(y, x)) {
            ++x;
        }
        left = std::min(left, x);
        x = width - 1;
        while (x > right && same(y, x)) {
            --x;
        }
        right = std::max(right, x);
    }
    return wxRect(left, top, right - left + 1, bottom - top + 1);
}

// For a large ARGB32 render whose pixels outside some box are all one colour, and whose box is
// at most half of it: the box (empty when the whole render is that colour) and the colour. The
// colour tried is that of the top-left corner (a mask around a box) and that of the centre (a
// panel whose only other pixels are its rounded corners); the smaller box wins. False otherwise.
bool FindUniformSurround(cairo_surface_t* surface, wxRect& box, uint32_t& pixel) {
    constexpr int kMinPixels = 512 * 512;
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (width <= 0 || height <= 0 || static_cast<long>(width) * height < kMinPixels) {
        return false;
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data) {
        return false;
    }
    const auto row = [&](int y) { return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride); };
    // The box of the pixels that are not `colour`.
    const auto boxOutside = [&](uint32_t colour) {
        return DifferingBox(
            width, height,
            [&](int y) {
                const uint32_t* r = row(y);
                return std::all_of(r, r + width, [colour](uint32_t p) { return p == colour; });
            },
            [&](int y, int x) { return row(y)[x] == colour; });
    };
    const long limit = static_cast<long>(width) * height / 2;
    bool found = false;
    for (const uint32_t colour : {row(0)[0], row(height / 2)[width / 2]}) {
        if (found && colour == pixel) {
            continue;
        }
        const wxRect candidate = boxOutside(colour);
        const long area = static_cast<long>(candidate.width) * candidate.height;
        if (area <= limit && (!found || area < static_cast<long>(box.width) * box.height)) {
            box = candidate;
            pixel = colour;
            found = true;
        }
    }
    return found;
}

void ScreenChangedCallback(GtkWidget* widget, GdkScreen*, gpointer) {
    ChooseVisual(widget);
}

// The bounding box of the pixels in which two renders differ (empty when none does), or false
// when they cannot be compared (no earlier render, another size or format).
bool ChangedArea(const wxGraphicsBitmap& before, const wxGraphicsBitmap& after, GdkRectangle& area) {
    if (before.IsNull() || after.IsNull()) {
        return false;
    }
    auto* a = static_cast<cairo_surface_t*>(before.GetNativeBitmap());
    auto* b = static_cast<cairo_surface_t*>(after.GetNativeBitmap());
    if (!a || !b || cairo_surface_get_type(a) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_surface_get_type(b) != CAIRO_SURFACE_TYPE_IMAGE) {
        return false;
    }
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    const int stride = cairo_image_surface_get_stride(a);
    if (cairo_image_surface_get_format(a) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_format(b) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(b) != width ||
        cairo_image_surface_get_height(b) != height || cairo_image_surface_get_stride(b) != stride) {
        return false;
    }
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    if (!pa || !pb) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const auto rowA = [&](int y) { return pa + static_cast<size_t>(y) * stride; };
    const auto rowB = [&](int y) { return pb + static_cast<size_t>(y) * stride; };
    const wxRect box = DifferingBox(
        width, height, [&](int y) { return std::memcmp(rowA(y), rowB(y), rowBytes) == 0; },
        [&](int y, int x) {
            return reinterpret_cast<const uint32_t*>(rowA(y))[x] == reinterpret_cast<const uint32_t*>(rowB(y))[x];
        });
    area = GdkRectangle{box.x, box.y, box.width, box.height};
    return true;
}

}  // namespace

void SetUpWidget(GtkWidget* mainWidget, GtkWidget* drawingWidget, wxGraphicsBitmap* image,
                 bool& opaque) {
    gtk_widget_set_app_paintable(mainWidget, TRUE);
    if (gtk_widget_get_realized(mainWidget) || opaque) {
        // A realized widget cannot change its visual.
        opaque = true;
    } else {
        ChooseVisual(mainWidget);
    }
    auto* state = new DrawState(image);
    g_object_set_data_full(G_OBJECT(drawingWidget), kDrawStateKey, state, DeleteDrawState);
    g_signal_connect(drawingWidget, "draw", G_CALLBACK(DrawCallback), state);
    g_signal_connect(mainWidget, "screen-changed", G_CALLBACK(ScreenChangedCallback), nullptr);
}

void Present(GtkWidget* drawingWidget, const wxBitmap& bitmap, wxGraphicsBitmap& image) {
    wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer();
    wxGraphicsBitmap next = renderer->CreateBitmap(bitmap);
    auto* state = static_cast<DrawState*>(g_object_get_data(G_OBJECT(drawingWidget), kDrawStateKey));
    bool fill = false;
    uint32_t pixel = 0;
    wxPoint origin(0, 0);
    wxRect box;
    if (state && FindUniformSurround(static_cast<cairo_surface_t*>(next.GetNativeBitmap()), box, pixel)) {
        if (box.IsEmpty()) {
            // All one colour: one pixel of it stands for the image.
            box = wxRect(0, 0, 1, 1);
        }
        next = wxGraphicsBitmap();
        next = renderer->CreateBitmap(bitmap.GetSubBitmap(box));
        fill = true;
        origin = box.GetTopLeft();
    }
    // Only the part that changed is repainted: an animation in a display-sized window (the
    // connecting box's spinner) would otherwise send the whole image to the X server each frame.
    GdkRectangle area;
    bool compared = false;
    if (state && (state->fill != nullptr) == fill && state->fillPixel == pixel && state->origin == origin) {
        compared = ChangedArea(image, next, area);
    }
    image = next;
    if (state) {
        state->SetFill(fill, pixel);
        state->origin = origin;
        state->SetPart(nullptr, wxRect());
    }
    if (!compared) {
        gtk_widget_queue_draw(drawingWidget);
    } else if (area.width > 0 && area.height > 0) {
        gtk_widget_queue_draw_area(drawingWidget, origin.x + area.x, origin.y + area.y, area.width, area.height);
    }
}

namespace {

// PresentPart(); `kept` tells that the caller keeps `source` to show it again.
bool PresentLook(GtkWidget* drawingWidget, const wxRect& area, const wxGraphicsBitmap& source, bool kept,
                 wxGraphicsBitmap& image) {
    auto* state = static_cast<DrawState*>(g_object_get_data(G_OBJECT(drawingWidget), kDrawStateKey));
    auto* surface = image.IsNull() ? nullptr : static_cast<cairo_surface_t*>(image.GetNativeBitmap());
    if (!state || !surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        return false;
    }
    // The area in the image's own coordinates: the image may be a box kept inside a fill.
    const wxRect inImage(area.GetTopLeft() - state->origin, area.GetSize());
    if (!wxRect(0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface))
             .Contains(inImage)) {
        return false;
    }
    auto* pixels = source.IsNull() ? nullptr : static_cast<cairo_surface_t*>(source.GetNativeBitmap());
    if (!pixels || cairo_surface_get_type(pixels) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_width(pixels) != area.width || cairo_image_surface_get_height(pixels) != area.height) {
        return false;
    }
    // The image takes the look too: a repaint of a larger area (an expose) shows it from there.
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, pixels, inImage.x, inImage.y);
    cairo_rectangle(cr, inImage.x, inImage.y, inImage.width, inImage.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    state->SetPart(kept ? pixels : nullptr, area);
    gtk_widget_queue_draw_area(drawingWidget, area.x, area.y, area.width, area.height);
    return true;
}

}  // namespace

bool PresentPart(GtkWidget* drawingWidget, const wxRect& area, const wxBitmap& part,
                 wxGraphicsBitmap& image) {
    return PresentLook(drawingWidget, area, wxGraphicsRenderer::GetCairoRenderer()->CreateBitmap(part), false,
                       image);
}

bool PresentPart(GtkWidget* drawingWidget, const wxRect& area, const wxGraphicsBitmap& source,
                 wxGraphicsBitmap& image) {
    return PresentLook(drawingWidget, area, source, true, image);
}

void SetFrameSync(GtkWidget* mainWidget, bool on) {
    GdkWindow* window = mainWidget ? gtk_widget_get_window(mainWidget) : nullptr;
    if (window && GDK_IS_X11_WINDOW(window)) {
        gdk_x11_window_set_frame_sync_enabled(window, on);
    }
}

}  // namespace OwnerDrawDetail

wxImage MakeTransparentImage(const wxSize& size) {
    wxImage image(size.x, size.y, true);
    image.InitAlpha();
    std::memset(image.GetAlpha(), 0, static_cast<size_t>(size.x) * size.y);
    return image;
}

TransparentCanvas::TransparentCanvas(const wxSize& size) : m_size(size) {
    // A new image surface is cleared: alpha 0 and black, like MakeTransparentImage().
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    m_surface = surface;
    cairo_t* cr = cairo_create(surface);
    // The context keeps a reference of its own.
    m_context.reset(wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr));
    cairo_destroy(cr);
}

TransparentCanvas::~TransparentCanvas() {
    m_context.reset();
    if (m_surface) {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(m_surface));
    }
}

wxBitmap TransparentCanvas::Finish() {
    if (!m_surface) {
        return wxNullBitmap;
    }
    // The drawing ends: its last operations go to the surface. Without a context the canvas
    // comes back transparent, as the toolkit's image does when no context can be made on it.
    m_context.reset();
    auto* surface = static_cast<cairo_surface_t*>(m_surface);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Straight RGBA, the form the toolkit keeps a picture with alpha in: the bitmap takes it
    // over as it is (a wxImage would be converted once more).
    GdkPixbuf* pixbuf = data ? gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, m_size.x, m_size.y) : nullptr;
    if (!pixbuf) {
        return wxNullBitmap;
    }
    unsigned char* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    // Back from premultiplied colour, as the toolkit's image context does it: each channel
    // times 255 over alpha, truncated (a value above its alpha wraps round as it does there),
    // and a pixel of alpha 0 keeps its channels.
    using Table = std::array<unsigned char, 256 * 256>;  // [alpha][channel]
    static const Table table = [] {
        Table t{};
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned c = 0; c < 256; ++c) {
                t[a * 256 + c] = static_cast<unsigned char>(a ? c * 255 / a : c);
            }
        }
        return t;
    }();
    for (int y = 0; y < m_size.y; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        unsigned char* out = pixels + static_cast<size_t>(y) * rowstride;
        for (int x = 0; x < m_size.x; ++x, out += 4) {
            const uint32_t pixel = row[x];
            const unsigned char* unmultiply = table.data() + (pixel >> 24) * 256;
            out[0] = unmultiply[(pixel >> 16) & 0xFF];
            out[1] = unmultiply[(pixel >> 8) & 0xFF];
            out[2] = unmultiply[pixel & 0xFF];
            out[3] = static_cast<unsigned char>(pixel >> 24);
        }
    }
    return wxBitmap(pixbuf, 32);
}

void FillBubble(wxGraphicsContext& gc, const wxColour& colour, const wxRect& body, double radius,
                const wxPoint* arrow) {
    gc.SetBrush(wxBrush(colour));
    gc.SetPen(wxPen(colour, 1));
    wxGraphicsPath path = gc.CreatePath();
    path.AddRoundedRectangle(body.x, body.y, body.width, body.height, radius);
    if (arrow) {
        path.MoveToPoint(arrow[0]);
        path.AddLineToPoint(arrow[1]);
        path.AddLineToPoint(arrow[2]);
    }
    gc.DrawPath(path, wxODDEVEN_RULE);
}

}  // namespace Veltrano
