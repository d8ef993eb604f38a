// Draws a test pattern into one X11 window from its own thread and its own X connection,
// ten frames a second by default (SetFrameRate), until it is stopped or the window disappears.
// A part of the window that shows again (mapped, uncovered) gets the frame again at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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

// Frames per second of every renderer from its next frame on (1 to 100; default 10).
void SetFrameRate(int fps);

class Renderer {
public:
    // onLive runs on the render thread each time a live frame follows a dark one (the first
    // frame included); onGone when the window disappeared.
    Renderer(uint32_t window, FrameInfo info, std::function<void()> onLive, std::function<void()> onGone);
    ~Renderer();  // stops; no request for the window is pending at the X server afterwards
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void update(const FrameInfo& info);
    uint32_t window() const { return m_window; }
    uint64_t frames() const { return m_frames.load(); }
    bool running() const { return !m_gone.load(); }

private:
    void run();
    // Waits for the next frame's time, showing the last frame again (`present`) wherever the
    // window is exposed meanwhile; false when the renderer stops or the window is gone.
    bool waitForNextFrame(xcb_connection_t* conn, const std::function<void()>& present);

    const uint32_t m_window;
    std::function<void()> m_onLive;
    std::function<void()> m_onGone;
    std::mutex m_mutex;
    int m_wakeFd = -1;  // written when the renderer stops
    FrameInfo m_info;
    bool m_stop = false;
    std::atomic<uint64_t> m_frames{0};
    std::atomic<bool> m_gone{false};
    std::thread m_thread;
};

}  // namespace detail
}  // namespace VexME
