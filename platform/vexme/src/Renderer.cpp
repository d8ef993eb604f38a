#include "Renderer.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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

// Drains queued events; false when an error about the window arrived (it is gone). Only those
// count: an error about another resource of this connection (one of an earlier renderer's on a
// kept connection) says nothing about the window. *exposed is set when a part of the window
// became visible (it was mapped or uncovered, and what was drawn there before is lost).
bool DrainEvents(xcb_connection_t* conn, uint32_t window, bool* exposed) {
    bool ok = true;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
        const uint8_t type = ev->response_type & 0x7F;
        if (type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(ev);
            if (error->resource_id == window) ok = false;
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

// An X connection and the cairo device set up on it.
struct KeptLink {
    xcb_connection_t* conn = nullptr;
    cairo_device_t* device = nullptr;
};

// X connections with cairo set up on them, kept for the renderers to come: a new renderer
// starts without connecting and without cairo's set-up of a new connection (which cairo does
// under one lock for all threads, so renderers starting together would wait on each other).
constexpr size_t kKeptLinks = 32;
std::mutex g_linksMutex;
std::vector<KeptLink> g_links;
// Cleared at a meeting's end (a connection of its renderers still ending is closed as they end,
// not kept through the hours until the next meeting); set again by the next renderer.
bool g_keepLinks = true;  // guarded by g_linksMutex

void DropLink(KeptLink link) {
    // cairo finds its device again by the connection's address: it is finished before the
    // connection goes, or a later connection at the same address would meet the dead device.
    if (link.device) {
        cairo_device_finish(link.device);
        cairo_device_destroy(link.device);
    }
    if (link.conn) xcb_disconnect(link.conn);
}

// A kept connection for a new renderer, checked and emptied; an empty link when none is kept.
KeptLink TakeLink() {
    KeptLink link;
    {
        std::lock_guard<std::mutex> held(g_linksMutex);
        if (g_links.empty()) return link;
        link = g_links.back();
        g_links.pop_back();
    }
    // What the renderer before left on the connection (errors about its window, which may be
    // gone) is handled and dropped before this one selects its own.
    std::free(xcb_get_input_focus_reply(link.conn, xcb_get_input_focus(link.conn), nullptr));
    while (xcb_generic_event_t* ev = xcb_poll_for_event(link.conn)) std::free(ev);
    if (xcb_connection_has_error(link.conn)) {
        DropLink(link);
        return KeptLink{};
    }
    return link;
}

// Keeps a renderer's connection for the next one (a broken one, or one too many, is closed).
void KeepLink(KeptLink link) {
    if (!link.conn) return;
    if (!xcb_connection_has_error(link.conn) && link.device) {
        cairo_device_flush(link.device);
        std::lock_guard<std::mutex> held(g_linksMutex);
        if (g_keepLinks && g_links.size() < kKeptLinks) {
            g_links.push_back(link);
            return;
        }
    }
    DropLink(link);
}

}  // namespace

namespace {

// Closes every kept connection; `keepOn` tells whether connections of renderers ending later
// are kept again.
void DropAllLinks(bool keepOn) {
    std::vector<KeptLink> links;
    {
        std::lock_guard<std::mutex> held(g_linksMutex);
        g_keepLinks = keepOn;
        links.swap(g_links);
    }
    for (const KeptLink& link : links) DropLink(link);
}

}  // namespace

void DropKeptLinks() {
    JoinEndedRenderers();
    DropAllLinks(true);
}

void ReleaseKeptLinks() {
    DropAllLinks(false);
}

void SetFrameRate(int fps) {
    g_frameMs = 1000 / std::clamp(fps, 1, 100);
}

namespace {

std::mutex g_holdMutex;
std::condition_variable g_holdEnded;
std::atomic<bool> g_holdFrames{false};  // written under g_holdMutex

}  // namespace

void HoldFrames(bool hold) {
    {
        std::lock_guard<std::mutex> lock(g_holdMutex);
        g_holdFrames = hold;
    }
    g_holdEnded.notify_all();
}

// What the render thread uses: shared with it, so that a stopped renderer's thread can end
// on its own after the renderer is gone.
struct Renderer::State {
    State(uint32_t w, FrameInfo i, std::function<void()> live, std::function<void()> gone)
        : window(w), onLive(std::move(live)), onGone(std::move(gone)), info(std::move(i)) {}

    void run();
    bool waitForNextFrame(xcb_connection_t* conn, const std::function<bool()>& present);
    // Waits while frames are held (HoldFrames), marked as held meanwhile.
    void waitWhileHeld() {
        if (!g_holdFrames) return;  // the usual case: no lock taken
        std::unique_lock<std::mutex> lock(g_holdMutex);
        if (!g_holdFrames) return;
        held = true;
        g_holdEnded.wait(lock, [] { return !g_holdFrames; });
        held = false;
    }
    // Marks the thread as about to copy a frame into the window or run a callback; false when
    // the renderer has stopped (and nothing may be sent).
    bool begin() {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop) return false;
        busy = true;
        return true;
    }
    void end() {
        std::lock_guard<std::mutex> lock(mutex);
        busy = false;
        idle.notify_all();
    }

    const uint32_t window;
    const std::function<void()> onLive;
    const std::function<void()> onGone;
    std::mutex mutex;
    std::condition_variable idle;  // busy went false
    int wakeFd = -1;               // written when the renderer stops; closed by the thread at its end
    FrameInfo info;
    bool stop = false;
    bool busy = false;  // a copy into the window or a callback is under way
    std::atomic<uint64_t> frames{0};
    std::atomic<bool> gone{false};
    std::atomic<bool> finished{false};  // the thread has done everything (only its join is left)
    std::atomic<bool> held{false};      // waiting inside a drawn frame (HoldFrames)
    bool liveShown = false;             // the last frame drawn was live and onLive ran for it
};

namespace {

// Render threads of stopped renderers, finishing (their connection is put back, their
// resources freed) and joined later, off the caller's path.
struct EndingThreads {
    struct Ending {
        std::thread thread;
        std::shared_ptr<const std::atomic<bool>> finished;  // set as the thread's last act
    };
    ~EndingThreads() { joinAll(); }
    void add(std::thread thread, std::shared_ptr<const std::atomic<bool>> finished) {
        std::lock_guard<std::mutex> held(mutex);
        threads.push_back({std::move(thread), std::move(finished)});
    }
    void joinAll() {
        std::vector<Ending> ending;
        {
            std::lock_guard<std::mutex> held(mutex);
            ending.swap(threads);
        }
        for (auto& e : ending) {
            if (e.thread.joinable()) e.thread.join();
        }
    }
    // Joins the threads that have ended by now (which takes no time); the others stay for later.
    void joinFinished() {
        std::vector<Ending> done;
        {
            std::lock_guard<std::mutex> held(mutex);
            auto it = std::partition(threads.begin(), threads.end(),
                                     [](const Ending& e) { return !e.finished->load(); });
            std::move(it, threads.end(), std::back_inserter(done));
            threads.erase(it, threads.end());
        }
        for (auto& e : done) {
            if (e.thread.joinable()) e.thread.join();
        }
    }
    std::mutex mutex;
    std::vector<Ending> threads;
};
EndingThreads g_ending;

}  // namespace

void JoinEndedRenderers() {
    g_ending.joinAll();
}

Renderer::Renderer(uint32_t window, FrameInfo info, std::function<void()> onLive,
                   std::function<void()> onGone)
    : m_state(std::make_shared<State>(window, std::move(info), std::move(onLive), std::move(onGone))) {
    // A stopped renderer's thread may still be drawing its last frame (into its own pixmap):
    // only those already ended are joined here, so a new drawing (made under the engine's lock)
    // never waits for an old one.
    g_ending.joinFinished();
    {
        std::lock_guard<std::mutex> held(g_linksMutex);
        g_keepLinks = true;
    }
    m_state->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::shared_ptr<State> state = m_state;
    m_thread = std::thread([state] {
        state->run();
        {
            // Under the lock: a stop after a window vanished must not write to a descriptor that
            // is closed, or reused by then.
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->wakeFd >= 0) close(state->wakeFd);
            state->wakeFd = -1;
        }
        state->finished = true;
    });
}

Renderer::~Renderer() {
    // Waits only for a copy into the window or a callback under way: what the thread does
    // besides touches neither the window's contents nor the callbacks.
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
        m_state->idle.wait(lock, [this] { return !m_state->busy; });
        if (m_state->wakeFd >= 0) {
            const uint64_t one = 1;
            (void)!write(m_state->wakeFd, &one, sizeof one);
        }
    }
    if (m_thread.joinable()) {
        g_ending.add(std::move(m_thread), std::shared_ptr<const std::atomic<bool>>(m_state, &m_state->finished));
    }
}

uint32_t Renderer::window() const {
    return m_state->window;
}

uint64_t Renderer::frames() const {
    return m_state->frames.load();
}

bool Renderer::running() const {
    return !m_state->gone.load();
}

bool Renderer::held() const {
    return m_state->held.load();
}

bool Renderer::liveDue() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return !m_state->stop && !m_state->gone.load() && m_state->info.live && !m_state->liveShown;
}

void Renderer::update(const FrameInfo& info) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->info = info;
}

bool Renderer::State::waitForNextFrame(xcb_connection_t* conn, const std::function<bool()>& present) {
    // Until the frame interval has passed or the renderer is stopped. Like a real video
    // renderer, the last frame shows again at once where the window is exposed (a window
    // mapped after the frame was drawn would stay empty until the next one): it is copied from
    // where it is kept, without drawing it anew.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_frameMs.load());
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stop) return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return true;
        pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return true;
        bool exposed = false;
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !DrainEvents(conn, window, &exposed)) {
            gone = true;
            return false;
        }
        if (xcb_connection_has_error(conn)) {
            gone = true;
            return false;
        }
        if (exposed && !present()) return false;
    }
}

void Renderer::State::run() {
    KeptLink link = TakeLink();
    xcb_connection_t* conn = link.conn;
    if (!conn) {
        int screen = 0;
        conn = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            gone = true;  // no display: nothing can be drawn
            return;
        }
    }
    // Exposures of the window come to this connection too (each X client selects its own events).
    const uint32_t mask = XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(conn, window, XCB_CW_EVENT_MASK, &mask);
    xcb_visualtype_t* visual = nullptr;
    if (auto* attr = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr)) {
        visual = FindVisual(conn, attr->visual);
        std::free(attr);
    }
    // Each frame is drawn into a pixmap of the window's size and depth, kept, and copied into
    // the window: the window never shows a half-drawn frame, and an exposure is answered by a
    // copy, without drawing (cairo serialises the set-up of every new connection's first
    // surface across threads, which would hold a redraw up behind other renderers starting).
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    xcb_create_gc(conn, gc, window, 0, nullptr);
    xcb_pixmap_t kept = XCB_NONE;
    cairo_surface_t* surface = nullptr;  // on the kept pixmap, for every frame drawn into it
    int keptW = 0, keptH = 0;
    // The kept frame into the window, and a round trip: once it returns, the server has
    // handled every request sent so far.
    const auto show = [&] {
        xcb_copy_area(conn, kept, window, gc, 0, 0, 0, 0, static_cast<uint16_t>(keptW), static_cast<uint16_t>(keptH));
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    };
    // The kept frame again where the window was exposed; false once stopped.
    const std::function<bool()> present = [&] {
        if (!begin()) return false;
        if (kept != XCB_NONE) show();
        end();
        return true;
    };
    bool wasLive = false;
    uint64_t frame = 0;
    // cairo keeps a device per X connection, found again by the connection's address: it must
    // be finished before the connection goes, or a later renderer whose connection reuses the
    // address meets the dead device's screens (an assertion in cairo).
    cairo_device_t* device = link.device;
    for (;;) {
        FrameInfo now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stop) break;
            now = info;
        }
        // The frame is drawn into the kept pixmap without holding a stop up: only its copy into
        // the window does (a stop that comes meanwhile finds the window untouched; requests
        // that name a window destroyed after the stop fail harmlessly at the server).
        xcb_get_geometry_reply_t* geo =
            visual ? xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr) : nullptr;
        if (!geo) {
            gone = true;
            break;
        }
        const int w = std::max<int>(geo->width, 1), h = std::max<int>(geo->height, 1);
        const uint8_t depth = geo->depth;
        std::free(geo);
        if (kept == XCB_NONE || w != keptW || h != keptH) {
            if (surface) cairo_surface_destroy(surface);
            if (kept != XCB_NONE) xcb_free_pixmap(conn, kept);
            kept = xcb_generate_id(conn);
            xcb_create_pixmap(conn, depth, kept, window, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
            keptW = w;
            keptH = h;
            surface = cairo_xcb_surface_create(conn, kept, visual, w, h);
            if (!device) {
                device = cairo_device_reference(cairo_surface_get_device(surface));
            }
        }
        cairo_t* cr = cairo_create(surface);
        DrawFrame(cr, now, w, h, ++frame);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        // The server has drawn the frame into the pixmap (a round trip) before the copy begins.
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        waitWhileHeld();
        if (!begin()) break;
        frames = frame;
        show();
        // An exposure reported by now may have come before this frame or after it: the frame
        // is copied once more in either case.
        bool exposed = false;
        if (xcb_connection_has_error(conn) || !DrainEvents(conn, window, &exposed)) {
            gone = true;
            end();
            break;
        }
        if (exposed) show();
        if (now.live && !wasLive && onLive) onLive();
        wasLive = now.live;
        {
            std::lock_guard<std::mutex> lock(mutex);
            liveShown = now.live;
        }
        end();
        if (!waitForNextFrame(conn, present)) break;
    }
    if (surface) cairo_surface_destroy(surface);
    if (kept != XCB_NONE) xcb_free_pixmap(conn, kept);
    xcb_free_gc(conn, gc);
    const uint32_t none = 0;  // the window's exposures no longer come here
    xcb_change_window_attributes(conn, window, XCB_CW_EVENT_MASK, &none);
    xcb_flush(conn);
    KeepLink(KeptLink{conn, device});
    // The window went while the renderer was running: reported, unless it was stopped.
    if (gone && begin()) {
        if (onGone) onGone();
        end();
    }
}

}  // namespace detail
}  // namespace VexME
