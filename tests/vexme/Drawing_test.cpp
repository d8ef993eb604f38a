// Test patterns drawn into real X windows (under Xvfb): which colour lands in which window,
// and that drawing stops when the client lets go of the window.
#include <chrono>
#include <cstdlib>
#include <future>

#include "EngineFixture.h"

// X11 after GoogleTest: its macros (None, Bool) clash with GoogleTest names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

using namespace VexME;
using VexMETest::EngineTest;

namespace {

// Waits until `done` holds, at most `timeoutMs`; its last answer. What it waits on (a pixel of an
// X window, the stand-in's reports) sends no notice, so it looks again after a 5 ms pause.
template <class Done>
bool WaitUntil(Done done, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A test window whose contents are kept off screen (Composite redirection), so windows of
// tests running side by side on one display cannot hide or clear each other's pixels.
class XWindow {
public:
    XWindow() {
        m_display = XOpenDisplay(nullptr);
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 10, 10, 160, 120, 0, 0,
                                       BlackPixel(m_display, screen));
        XCompositeRedirectWindow(m_display, m_window, CompositeRedirectManual);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~XWindow() {
        destroy();
        XCloseDisplay(m_display);
    }
    uint32_t id() const { return static_cast<uint32_t>(m_window); }
    void destroy() {
        if (!m_window) return;
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        m_window = 0;
    }
    // 0xRRGGBB at (x, y).
    uint32_t pixel(int x, int y) {
        XImage* img = XGetImage(m_display, m_window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return 0xFFFFFFFF;
        uint32_t rgb = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
        XDestroyImage(img);
        return rgb;
    }
    void fill(uint32_t rgb) {
        GC gc = XCreateGC(m_display, m_window, 0, nullptr);
        XSetForeground(m_display, gc, rgb);
        XFillRectangle(m_display, m_window, gc, 0, 0, 160, 120);
        XFreeGC(m_display, gc);
        XSync(m_display, False);
    }
    // Unmaps and maps the window again; its contents are lost and it is exposed.
    void hideAndShow() {
        XUnmapWindow(m_display, m_window);
        XSync(m_display, False);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    bool waitForPixel(uint32_t rgb, int timeoutMs = 3000) {
        return WaitUntil([&] { return pixel(2, 2) == rgb; }, timeoutMs);
    }

private:
    Display* m_display;
    Window m_window;
};

class DrawingTest : public EngineTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display";
        EngineTest::SetUp();
    }
};

}  // namespace

TEST_F(DrawingTest, SubscribedWindowShowsTheMembersColourAndStopsAfterUnsubscribe) {
    Start();
    XWindow win;
    auto* video = conf->getVideoManager();
    video->subscribeVideoAsync("sim-1", NativeWindow(win.id()), 360, [](int32_t) {});
    ASSERT_TRUE(rec.waitFor("onVideoFirstFrameRender", "sim-1"));
    EXPECT_TRUE(win.waitForPixel(Sim::patternColour("sim-1")));

    std::promise<int32_t> done;
    video->unsubscribeVideoAsync("sim-1", [&](int32_t c) { done.set_value(c); });
    win.fill(0x0000FF);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(win.pixel(2, 2), 0x0000FFu);
    EXPECT_EQ(done.get_future().get(), 0);
    EXPECT_TRUE(Sim::drawings().empty());
    EXPECT_TRUE(Sim::anomalies().empty());
}

// A window shown again (unmapped and mapped: its contents are lost) gets the last frame back
// at once, without a new frame being drawn (one frame a second here).
TEST_F(DrawingTest, AWindowShownAgainGetsTheLastFrameBackAtOnce) {
    Start();
    Sim::setFrameRate(1);
    XWindow win;
    auto* video = conf->getVideoManager();
    video->subscribeVideoAsync("sim-1", NativeWindow(win.id()), 360, [](int32_t) {});
    ASSERT_TRUE(rec.waitFor("onVideoFirstFrameRender", "sim-1"));
    ASSERT_TRUE(win.waitForPixel(Sim::patternColour("sim-1")));
    const auto frames = [] {
        const auto drawings = Sim::drawings();
        return drawings.empty() ? uint64_t{0} : drawings.front().frames;
    };
    const uint64_t before = frames();
    win.hideAndShow();
    EXPECT_TRUE(win.waitForPixel(Sim::patternColour("sim-1"), 800));
    EXPECT_EQ(frames(), before);
    video->unsubscribeVideoAsync("sim-1", [](int32_t) {});
    EXPECT_TRUE(Sim::waitIdle());
    EXPECT_TRUE(Sim::anomalies().empty());
}

TEST_F(DrawingTest, CameraOffShowsDarkFramesUntilTheMemberTurnsItOn) {
    Start();
    XWindow win;
    conf->getVideoManager()->subscribeVideoAsync("sim-3", NativeWindow(win.id()), 180, [](int32_t) {});
    EXPECT_TRUE(win.waitForPixel(0x101010));
    EXPECT_EQ(rec.count("onVideoFirstFrameRender"), 0);
    Sim::memberVideo("sim-3", true);
    ASSERT_TRUE(rec.waitFor("onVideoFirstFrameRender", "sim-3"));
    EXPECT_TRUE(win.waitForPixel(Sim::patternColour("sim-3")));
}

TEST_F(DrawingTest, ActiveVideoFollowsTheActiveSpeaker) {
    Start();
    XWindow win;
    std::promise<std::pair<int32_t, uint32_t>> done;
    conf->getVideoManager()->subscribeActiveVideoAsync(NativeWindow(win.id()), 720,
                                                       [&](int32_t c, uint32_t tag) {
                                                           done.set_value({c, tag});
                                                       });
    auto [code, tag] = done.get_future().get();
    ASSERT_EQ(code, 0);
    EXPECT_GE(tag, 100u);
    ASSERT_TRUE(rec.waitFor("onActiveVideoFirstFrameRender", std::to_string(tag)));
    EXPECT_TRUE(rec.waitFor("onActiveVideoUserChanged", std::to_string(tag) + " sim-1"));
    EXPECT_TRUE(win.waitForPixel(Sim::patternColour("sim-1")));
    Sim::activeSpeakers({"sim-2"});
    EXPECT_TRUE(rec.waitFor("onActiveAudiosChanged", "sim-2"));
    EXPECT_TRUE(rec.waitFor("onActiveVideoUserChanged", std::to_string(tag) + " sim-2"));
    EXPECT_TRUE(win.waitForPixel(Sim::patternColour("sim-2")));
}

TEST_F(DrawingTest, PreviewFollowsTheCameraAndAVanishedWindowIsReported) {
    XWindow win;
    auto* video = conf->getVideoManager();
    ASSERT_EQ(video->startPreview(NativeWindow(win.id()), 1602), 0);
    EXPECT_TRUE(win.waitForPixel(Sim::patternColour("Sim Camera A")));
    engine->getDeviceManager()->selectCamera(1);
    EXPECT_TRUE(win.waitForPixel(Sim::patternColour("Sim Camera B")));

    // The client destroys the window without stopping the preview: the engine notices,
    // stops drawing quietly and records the fault.
    win.destroy();
    WaitUntil([] { return !Sim::anomalies().empty(); });
    ASSERT_EQ(Sim::anomalies().size(), 1u);
    EXPECT_NE(Sim::anomalies()[0].find("preview 1602"), std::string::npos);
    ASSERT_EQ(Sim::drawings().size(), 1u);
    EXPECT_FALSE(Sim::drawings()[0].running);
    EXPECT_EQ(video->stopPreview(1602), 0);

    // The engine keeps its X connections for the streams to come: what was left about the
    // vanished window does not count against the next stream's window.
    for (int round = 0; round < 3; ++round) {
        XWindow next;
        ASSERT_EQ(video->startPreview(NativeWindow(next.id()), 1602), 0);
        EXPECT_TRUE(next.waitForPixel(Sim::patternColour("Sim Camera B"))) << round;
        EXPECT_EQ(video->stopPreview(1602), 0);
    }
    EXPECT_EQ(Sim::anomalies().size(), 1u);
}

// Drawing a frame holds nothing up: while the render thread waits inside a frame (as it does
// when the X server is slow to answer), an unsubscribe made meanwhile (on the client's GUI
// thread, say) still returns at once, and so does a new subscription (its drawing starts under
// the engine's lock, which every call takes). Nothing of the stopped drawing's frame reaches the
// window once the thread goes on.
TEST_F(DrawingTest, NeitherAStopNorANewDrawingWaitsForTheFrameBeingDrawn) {
    Start();
    Sim::setFrameRate(100);
    XWindow win;
    auto* video = conf->getVideoManager();
    video->subscribeVideoAsync("sim-1", NativeWindow(win.id()), 360, [](int32_t) {});
    ASSERT_TRUE(rec.waitFor("onVideoFirstFrameRender", "sim-1"));
    XWindow other;
    // Frames stop inside their drawing, drawn but not yet in the window, as under an X server
    // slow to answer; let go on every way out of the test.
    Sim::holdFrames(true);
    struct LetGo {
        ~LetGo() { Sim::holdFrames(false); }
    } letGo;
    ASSERT_TRUE(WaitUntil([] {
        const auto drawings = Sim::drawings();
        return !drawings.empty() && drawings[0].held;
    })) << "the render thread did not reach its next frame";
    std::promise<void> returned;
    std::thread stopper([&] {
        video->unsubscribeVideoAsync("sim-1", [](int32_t) {});
        returned.set_value();
    });
    const bool atOnce = returned.get_future().wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    std::promise<int32_t> subscribed;
    std::future<int32_t> subscription = subscribed.get_future();
    bool startedAtOnce = false;
    if (atOnce) {
        video->subscribeVideoAsync("sim-2", NativeWindow(other.id()), 360,
                                   [&](int32_t code) { subscribed.set_value(code); });
        startedAtOnce = subscription.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    }
    Sim::holdFrames(false);
    stopper.join();
    if (atOnce) {
        EXPECT_EQ(subscription.get(), 0);
    }
    EXPECT_TRUE(atOnce) << "the stop waited for the frame being drawn";
    EXPECT_TRUE(startedAtOnce) << "the new drawing waited for the stopped one's frame";
    video->unsubscribeVideoAsync("sim-2", [](int32_t) {});

    win.fill(0x0000FF);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(win.pixel(2, 2), 0x0000FFu);
    EXPECT_TRUE(Sim::drawings().empty());
    EXPECT_TRUE(Sim::anomalies().empty());
}
