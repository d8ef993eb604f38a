// Draws a test pattern into one X11 window from its own thread and over an X connection that
// is its own while it runs (a stopped renderer's connection is kept for the next one), ten
// frames a second by default (SetFrameRate), until it is stopped or the window disappears.
// A part of the window that shows again (mapped, uncovered) gets the frame again at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace VexME {
namespace detail {

// What a frame shows; the engine pushes a new one whenever the state behind it changes.
struct FrameInfo {
    uint32_t rgb = 0x404040;         // background
    std::vector<std::string> lines;  // text, top to bottom
    std::string badge;               // corner label ("ACTIVE", "LOCAL 1602", ...)
    bool live = true;                // false: dark frame, "camera off"
    bool mirrored = false;           // the labels are drawn mirrored
    bool bars = false;               // moving bars (a received share)
};

// Closes the X connections kept for later renderers (the engine going).
void DropKeptLinks();
// A meeting ended: closes the connections kept, and those of the renderers still ending as
// they end, until a new renderer starts.
void ReleaseKeptLinks();

// Frames per second of every renderer from its next frame on (1 to 100; default 10).
void SetFrameRate(int fps);

// While set, every render thread waits inside its next frame, drawn into its pixmap but not
// yet copied into the window (a test's stand-in for an X server slow to answer).
void HoldFrames(bool hold);

class Renderer {
public:
    // onLive runs on the render thread each time a live frame follows a dark one (the first
    // frame included); onGone when the window disappeared.
    Renderer(uint32_t window, FrameInfo info, std::function<void()> onLive, std::function<void()> onGone);
    // Stops: once it returns, nothing more is drawn into the window, no drawing request for it
    // waits at the X server, and no callback runs. It waits only for a copy of a frame into the
    // window (or a callback) under way, not for the drawing of a frame (which goes to a pixmap
    // of the thread's own); the thread then frees its resources and ends on its own (joined by
    // a later renderer once it has ended, or by JoinEndedRenderers).
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void update(const FrameInfo& info);
    uint32_t window() const;
    // Frames drawn so far. A frame is counted before it goes into the window, so a frame that
    // can be seen there is always counted.
    uint64_t frames() const;
    bool running() const;
    // The render thread waits inside a drawn frame (HoldFrames).
    bool held() const;
    // A live frame is due whose callback (onLive) has not run yet: the video was made live
    // (at the start or by update) and the render thread has not drawn it into the window yet.
    bool liveDue() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// Joins the threads of stopped renderers (they end soon after their stop).
void JoinEndedRenderers();

}  // namespace detail
}  // namespace VexME
