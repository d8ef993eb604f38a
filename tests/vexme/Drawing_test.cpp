// Test patterns drawn into real X windows (under Xvfb): which colour lands in which window,
// and that drawing stops when the client lets go of the window.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "EngineFixture.h"
#include "support/TestEnv.h"

// X11 after GoogleTest: its macros (None, Bool) clash with GoogleTest names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

using namespace VexME;
using VexMETest::EngineTest;

namespace {

// Waits until `done` holds, at most `timeoutMs`: the shared poll (a pixel of an X window, the
// stand-in's reports send no notice).
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    return Veltrano::Test::WaitUntil(done, timeoutMs);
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

    // Drawing has stopped by the completion (the client lets the window go only then).
    std::promise<int32_t> done;
    std::future<int32_t> completion = done.get_future();
    video->unsubscribeVideoAsync("sim-1", [&](int32_t c) { done.set_value(c); });
    ASSERT_EQ(completion.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(completion.get(), 0);
    win.fill(0x0000FF);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(win.pixel(2, 2), 0x0000FFu);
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

// The connections kept for the streams to come go with the meeting: none stays open through
// the hours until the next one, not even that of a drawing still ending when the meeting ends.
TEST_F(DrawingTest, AMeetingsEndClosesTheXConnectionsOfItsDrawings) {
    const auto sockets = [] {
        size_t count = 0;
        for (int fd = 0; fd < 1024; ++fd) {
            char target[64] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                std::string(target).rfind("socket:", 0) == 0) {
                ++count;
            }
        }
        return count;
    };
    Start();
    XWindow first, second;
    const size_t before = sockets();
    auto* video = conf->getVideoManager();
    video->subscribeVideoAsync("sim-1", NativeWindow(first.id()), 360, [](int32_t) {});
    video->subscribeVideoAsync("sim-2", NativeWindow(second.id()), 360, [](int32_t) {});
    ASSERT_TRUE(first.waitForPixel(Sim::patternColour("sim-1")));
    ASSERT_TRUE(second.waitForPixel(Sim::patternColour("sim-2")));
    EXPECT_EQ(sockets(), before + 2);
    conf->leaveConference();
    EXPECT_TRUE(WaitUntil([&] { return sockets() <= before; }))
        << sockets() << " sockets, " << before << " before";
}

// Drawing a frame holds nothing up: while the render thread waits inside a frame (as it does
// when the X server is slow to answer), an unsubscribe made meanwhile (on the client's GUI
// thread, say) still returns at once and completes, and so does a new subscription (its drawing
// starts under the engine's lock, which its threads take). Nothing of the stopped drawing's
// frame reaches the window once the unsubscribe has completed and the thread goes on.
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
    std::promise<int32_t> stopped;
    std::future<int32_t> stop = stopped.get_future();
    std::thread stopper([&] {
        video->unsubscribeVideoAsync("sim-1", [&](int32_t code) { stopped.set_value(code); });
        returned.set_value();
    });
    const bool atOnce = returned.get_future().wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    std::promise<int32_t> subscribed;
    std::future<int32_t> subscription = subscribed.get_future();
    bool stoppedAtOnce = false, startedAtOnce = false;
    if (atOnce) {
        stoppedAtOnce = stop.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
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
    EXPECT_TRUE(stoppedAtOnce) << "the stop's completion waited for the frame being drawn";
    EXPECT_TRUE(startedAtOnce) << "the new drawing waited for the stopped one's frame";
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    std::promise<void> otherStopped;
    video->unsubscribeVideoAsync("sim-2", [&](int32_t) { otherStopped.set_value(); });
    ASSERT_EQ(otherStopped.get_future().wait_for(std::chrono::seconds(3)), std::future_status::ready);

    win.fill(0x0000FF);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(win.pixel(2, 2), 0x0000FFu);
    EXPECT_TRUE(Sim::drawings().empty());
    EXPECT_TRUE(Sim::anomalies().empty());
}

// The client's GUI thread calls the engine's asynchronous operations and must never wait: each
// returns while an engine thread holds the engine's lock through a long step of its own, and
// completes, in the order of the calls, once the lock is given back. An unsubscribe's drawing
// has stopped by its completion (the client lets the window go then).
TEST_F(DrawingTest, EveryAsynchronousCallReturnsWhileTheEngineHoldsItsLock) {
    Start();
    auto* audio = conf->getAudioManager();
    auto* video = conf->getVideoManager();
    auto* desktop = conf->getDesktopManager();
    // Drawings for the unsubscribes to stop: a peer, the active video and a received share.
    XWindow peerWin, activeWin, shareWin, newPeerWin, newActiveWin, newShareWin;
    video->subscribeVideoAsync("sim-1", NativeWindow(peerWin.id()), 360, [](int32_t) {});
    std::promise<uint32_t> activeTag, shareTag;
    video->subscribeActiveVideoAsync(NativeWindow(activeWin.id()), 720,
                                     [&](int32_t, uint32_t tag) { activeTag.set_value(tag); });
    Sim::startShare("sim-2");
    desktop->subscribeActiveDesktopAsync(NativeWindow(shareWin.id()),
                                         [&](int32_t, uint32_t tag) { shareTag.set_value(tag); });
    ASSERT_TRUE(Sim::waitIdle());
    const uint32_t active = activeTag.get_future().get(), share = shareTag.get_future().get();
    ASSERT_EQ(Sim::drawings().size(), 3u);

    ConferenceSettings again;
    again.code = "87654321";
    // A call, its completion's code, and the window that is no longer drawn into once it has
    // completed (an unsubscribe's).
    struct Call {
        std::string name;
        std::function<void(Completion)> make;
        int32_t code = 0;
        uint32_t stops = 0;
    };
    const auto tag = [](Completion done) { return [done](int32_t code, uint32_t) { done(code); }; };
    const std::vector<Call> calls = {
        {"audio mute", [&](Completion d) { audio->muteLocalAsync(d); }},
        {"audio unmute", [&](Completion d) { audio->unmuteLocalAsync(d); }},
        {"mute other", [&](Completion d) { audio->muteOtherAsync("sim-1", d); }},
        {"unmute other", [&](Completion d) { audio->unmuteOtherAsync("sim-1", d); }},
        {"mute all", [&](Completion d) { audio->muteAllAsync(d, true, true); }},
        {"video mute", [&](Completion d) { video->muteLocalAsync(d); }},
        {"video unmute", [&](Completion d) { video->unmuteLocalAsync(d); }},
        {"unsubscribe peer", [&](Completion d) { video->unsubscribeVideoAsync("sim-1", d); }, 0,
         peerWin.id()},
        {"subscribe peer",
         [&](Completion d) { video->subscribeVideoAsync("sim-2", NativeWindow(newPeerWin.id()), 360, d); }},
        {"unsubscribe active", [&](Completion d) { video->unsubscribeActiveVideoAsync(active, d); }, 0,
         activeWin.id()},
        {"subscribe active",
         [&](Completion d) {
             video->subscribeActiveVideoAsync(NativeWindow(newActiveWin.id()), 720, tag(d));
         }},
        {"unsubscribe share", [&](Completion d) { desktop->unsubscribeActiveDesktopAsync(share, d); }, 0,
         shareWin.id()},
        {"subscribe share",
         [&](Completion d) { desktop->subscribeActiveDesktopAsync(NativeWindow(newShareWin.id()), tag(d)); }},
        {"share start", [&](Completion d) { desktop->startDesktopShareAsync(d); }},
        {"share stop", [&](Completion d) { desktop->stopDesktopShareAsync(d); }},
        {"options",
         [&](Completion d) {
             conf->updateOptions({{"locked", true}}, d);
         }},
        {"view", [&](Completion d) { conf->switchView(ConferenceStatus::Video, d); }},
        {"transfer host", [&](Completion d) { conf->transferHost("sim-1", d); }},
        {"join", [&](Completion d) { conf->joinConference(again, [d](Result r) { d(r.code); }); },
         ErrorAlreadyInMeeting},
    };
    std::mutex mutex;
    std::vector<std::string> completed;  // "name code", and whether its window was still drawn into
    const auto completion = [&](const Call& call) -> Completion {
        return [&, name = call.name, window = call.stops](int32_t code) {
            bool drawn = false;
            if (window) {
                for (const auto& d : Sim::drawings()) drawn |= d.window == window;
            }
            std::lock_guard<std::mutex> lock(mutex);
            completed.push_back(name + " " + std::to_string(code) + (drawn ? " still drawing" : ""));
        };
    };

    Sim::holdEngineLock(true);
    std::mutex callerMutex;
    std::condition_variable callerCv;
    size_t returned = 0;
    std::thread caller([&] {  // the client's GUI thread
        for (const Call& call : calls) {
            call.make(completion(call));
            std::lock_guard<std::mutex> lock(callerMutex);
            ++returned;
            callerCv.notify_all();
        }
    });
    size_t made;
    {
        std::unique_lock<std::mutex> lock(callerMutex);
        callerCv.wait_for(lock, std::chrono::seconds(5), [&] { return returned == calls.size(); });
        made = returned;
    }
    Sim::holdEngineLock(false);
    caller.join();
    EXPECT_EQ(made, calls.size()) << "\"" << calls[std::min(made, calls.size() - 1)].name
                                  << "\" waited for the engine's lock";

    ASSERT_TRUE(Sim::waitIdle());
    std::vector<std::string> expected;
    for (const Call& call : calls) expected.push_back(call.name + " " + std::to_string(call.code));
    EXPECT_EQ(completed, expected);
    std::vector<uint32_t> windows;
    for (const auto& d : Sim::drawings()) windows.push_back(d.window);
    std::sort(windows.begin(), windows.end());
    std::vector<uint32_t> newWindows = {newPeerWin.id(), newActiveWin.id(), newShareWin.id()};
    std::sort(newWindows.begin(), newWindows.end());
    EXPECT_EQ(windows, newWindows);
    EXPECT_TRUE(Sim::anomalies().empty());
}

// With several engine threads an unsubscribe's stop and its completion may run side by side:
// the completion still comes after the stop, and a subscription made right after the
// unsubscribe keeps drawing. Three peers at a time, so that the threads have tasks to overlap.
TEST_F(DrawingTest, WithSeveralEngineThreadsAStopPrecedesItsCompletionAndSparesTheNextSubscription) {
    Start();
    Sim::setDispatchThreads(4);
    Sim::setDefaultDelay(0);
    auto* video = conf->getVideoManager();
    const std::vector<std::string> peers = {"sim-1", "sim-2", "sim-3"};
    std::vector<std::unique_ptr<XWindow>> windows;  // two per peer, taken in turn
    for (size_t i = 0; i < 2 * peers.size(); ++i) windows.push_back(std::make_unique<XWindow>());
    const auto window = [&](size_t peer, int round) { return windows[2 * peer + round % 2]->id(); };
    for (size_t p = 0; p < peers.size(); ++p) {
        video->subscribeVideoAsync(peers[p], NativeWindow(window(p, 0)), 360, [](int32_t) {});
    }
    ASSERT_TRUE(Sim::waitIdle());
    std::mutex mutex;
    std::vector<std::string> stillDrawing;  // stops not made by their completion
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t p = 0; p < peers.size(); ++p) {
            const uint32_t from = window(p, round);
            const std::string what = peers[p] + " in round " + std::to_string(round);
            video->unsubscribeVideoAsync(peers[p], [&, from, what](int32_t) {
                for (const auto& d : Sim::drawings()) {
                    if (d.window != from) continue;
                    std::lock_guard<std::mutex> lock(mutex);
                    stillDrawing.push_back(what);
                }
            });
            video->subscribeVideoAsync(peers[p], NativeWindow(window(p, round + 1)), 360, [](int32_t) {});
        }
        ASSERT_TRUE(Sim::waitIdle());  // the next round draws into the windows this one let go
    }
    EXPECT_TRUE(stillDrawing.empty()) << "first " << stillDrawing.front();
    std::vector<std::pair<std::string, uint32_t>> drawn, expected;
    for (const auto& d : Sim::drawings()) drawn.emplace_back(d.key, d.window);
    for (size_t p = 0; p < peers.size(); ++p) expected.emplace_back(peers[p], window(p, kRounds));
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
    EXPECT_TRUE(Sim::anomalies().empty());
}
