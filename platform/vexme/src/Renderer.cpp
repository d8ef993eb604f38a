#include "Renderer.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace VexME {
namespace detail {

namespace {

constexpr int kDefaultFrameMs = 100;
std::atomic<int> g_frameMs{kDefaultFrameMs};

xcb_visualtype_t* FindVisual(xcb_connection_t* conn, xcb_visualid_t id) {
    for (auto s = xcb_setup_roots_iterator(xcb_get_setup(conn)); s.rem; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == id) return v.data;
            }
        }
    }
    return nullptr;
}

// Drains queued events; false when an error about the window arrived (it or its drawable is
// gone). Only those count: an error about another resource of this connection says nothing
// about the window. *exposed is set when a part of the window became visible (it was mapped
// or uncovered, and what was drawn there before is lost).
bool DrainEvents(xcb_connection_t* conn, uint32_t window, bool* exposed) {
    bool ok = true;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
        const uint8_t type = ev->response_type & 0x7F;
        if (type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(ev);
            if (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE ||
                error->resource_id == window) {
                ok = false;
            }
        } else if (type == XCB_EXPOSE) {
            *exposed = true;
        }
        std::free(ev);
    }
    return ok;
}

void SetColour(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Text as filled outlines rather than glyphs: cairo keeps the glyphs it has sent to the X
// server in caches shared by every thread's connection, and under load one connection's
// renderer frees glyphs the server only knows on another (a BadGlyph error on a window that
// is fine). Outlines leave no glyphs at the server.
void ShowText(cairo_t* cr, const std::string& text) {
    cairo_text_path(cr, text.c_str());
    cairo_fill(cr);
}

void DrawFrame(cairo_t* cr, const FrameInfo& info, int w, int h, uint64_t frame) {
    SetColour(cr, info.live ? info.rgb : 0x101010);
    cairo_paint(cr);
    if (info.bars && info.live) {
        // Moving bars over the lower half; the top-left corner keeps the background colour.
        const int bar = w / 8 > 4 ? w / 8 : 4;
        const int shift = static_cast<int>((frame * 8) % static_cast<uint64_t>(2 * bar));
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        for (int x = -2 * bar + shift; x < w; x += 2 * bar) {
            cairo_rectangle(cr, x, h / 2, bar, h - h / 2);
        }
        cairo_fill(cr);
    }
    const double size = h / 12.0 < 10 ? 10 : h / 12.0;
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 1, 1, 1);
    std::vector<std::string> lines = info.lines;
    if (!info.live) lines.push_back("camera off");
    lines.push_back("#" + std::to_string(frame));
    double y = h * 0.3;
    for (const auto& text : lines) {
        cairo_save(cr);
        if (info.mirrored) {
            cairo_text_extents_t ext;
            cairo_text_extents(cr, text.c_str(), &ext);
            cairo_translate(cr, w * 0.15 + ext.x_advance, y);
            cairo_scale(cr, -1, 1);
            cairo_move_to(cr, 0, 0);
        } else {
            cairo_move_to(cr, w * 0.15, y);
        }
        ShowText(cr, text);
        cairo_restore(cr);
        y += size * 1.3;
    }
    if (!info.badge.empty()) {
        cairo_set_font_size(cr, size * 0.8);
        cairo_move_to(cr, w * 0.15, h - size * 0.6);
        ShowText(cr, info.badge);
    }
}

}  // namespace

void SetFrameRate(int fps) {
    g_frameMs = 1000 / std::clamp(fps, 1, 100);
}

Renderer::Renderer(uint32_t window, FrameInfo info, std::function<void()> onLive,
                   std::function<void()> onGone)
    : m_window(window), m_onLive(std::move(onLive)), m_onGone(std::move(onGone)), m_info(std::move(info)) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

Renderer::~Renderer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

bool Renderer::waitForNextFrame(xcb_connection_t* conn, const std::function<void()>& present) {
    // Until the frame interval has passed or the renderer is stopped. Like a real video
    // renderer, the last frame shows again at once where the window is exposed (a window
    // mapped after the frame was drawn would stay empty until the next one): it is copied from
    // where it is kept, without drawing it anew.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_frameMs.load());
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return true;
        pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = poll(fds, m_wakeFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return true;
        bool exposed = false;
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !DrainEvents(conn, m_window, &exposed)) {
            m_gone = true;
            return false;
        }
        if (xcb_connection_has_error(conn)) {
            m_gone = true;
            return false;
        }
        if (exposed) present();
    }
}

void Renderer::update(const FrameInfo& info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info = info;
}

void Renderer::run() {
    int screen = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(conn)) {
        xcb_disconnect(conn);
        m_gone = true;  // no display: nothing can be drawn
        return;
    }
    // Exposures of the window come to this connection too (each X client selects its own events).
    const uint32_t mask = XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(conn, m_window, XCB_CW_EVENT_MASK, &mask);
    xcb_visualtype_t* visual = nullptr;
    if (auto* attr =
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, m_window), nullptr)) {
        visual = FindVisual(conn, attr->visual);
        std::free(attr);
    }
    // Each frame is drawn into a pixmap of the window's size and depth, kept, and copied into
    // the window: the window never shows a half-drawn frame, and an exposure is answered by a
    // copy, without drawing (cairo serialises the set-up of every new connection's first
    // surface across threads, which would hold a redraw up behind other renderers starting).
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    xcb_create_gc(conn, gc, m_window, 0, nullptr);
    xcb_pixmap_t kept = XCB_NONE;
    int keptW = 0, keptH = 0;
    const auto present = [&] {
        if (kept == XCB_NONE) return;
        xcb_copy_area(conn, kept, m_window, gc, 0, 0, 0, 0, static_cast<uint16_t>(keptW), static_cast<uint16_t>(keptH));
        xcb_flush(conn);
    };
    bool wasLive = false;
    uint64_t frame = 0;
    // cairo keeps a device per X connection, found again by the connection's address: it must
    // be finished before the connection goes, or a later renderer whose connection reuses the
    // address meets the dead device's screens (an assertion in cairo).
    cairo_device_t* device = nullptr;
    for (;;) {
        FrameInfo info;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stop) break;
            info = m_info;
        }
        xcb_get_geometry_reply_t* geo =
            visual ? xcb_get_geometry_reply(conn, xcb_get_geometry(conn, m_window), nullptr) : nullptr;
        if (!geo) {
            m_gone = true;
            break;
        }
        const int w = std::max<int>(geo->width, 1), h = std::max<int>(geo->height, 1);
        const uint8_t depth = geo->depth;
        std::free(geo);
        if (kept == XCB_NONE || w != keptW || h != keptH) {
            if (kept != XCB_NONE) xcb_free_pixmap(conn, kept);
            kept = xcb_generate_id(conn);
            xcb_create_pixmap(conn, depth, kept, m_window, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
            keptW = w;
            keptH = h;
        }
        cairo_surface_t* surface = cairo_xcb_surface_create(conn, kept, visual, w, h);
        if (!device) {
            device = cairo_device_reference(cairo_surface_get_device(surface));
        }
        cairo_t* cr = cairo_create(surface);
        DrawFrame(cr, info, w, h, ++frame);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        present();
        // Round trip: every request of this frame has been handled by the server.
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        // An exposure reported by now may have come before this frame or after it: the frame
        // is copied once more in either case.
        bool exposed = false;
        if (xcb_connection_has_error(conn) || !DrainEvents(conn, m_window, &exposed)) {
            m_gone = true;
            break;
        }
        if (exposed) present();
        m_frames = frame;
        if (info.live && !wasLive && m_onLive) m_onLive();
        wasLive = info.live;
        if (!waitForNextFrame(conn, present)) break;
    }
    if (device) {
        cairo_device_finish(device);
        cairo_device_destroy(device);
    }
    if (kept != XCB_NONE) xcb_free_pixmap(conn, kept);
    xcb_free_gc(conn, gc);
    xcb_flush(conn);
    xcb_disconnect(conn);
    bool stopped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stopped = m_stop;
    }
    if (m_gone && !stopped && m_onGone) m_onGone();
}

}  // namespace detail
}  // namespace VexME
