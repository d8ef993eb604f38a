#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace Veltrano {
namespace Test {

// Fixture of tests with real windows under Xvfb: skips without a display and keeps a GUI
// event loop active for the test, so GTK events, wx timers and idle handling run in Pump().
class GuiTest : public ::testing::Test {
public:
    // Runs GTK events, pending wx events and idle handling until `done` or `timeoutMs`.
    static bool Pump(const std::function<bool()>& done, int timeoutMs = 5000);
    // Runs the loop until `window` is viewable on the screen (as the X server has it), or `timeoutMs`.
    static bool PumpUntilViewable(wxWindow* window, int timeoutMs = 10000);
    // Runs the loop for about `ms` milliseconds.
    static void PumpFor(int ms);
    static void Pump(int ms = 100) { PumpFor(ms); }

    // True in the test program's run on a private display with a compositing manager (a CTest
    // entry of its own). Tests that move the pointer or read the screen need it: on the shared
    // display other test processes' windows would take their clicks.
    static bool OnPrivateDisplay();

protected:
    void SetUp() override;
    void TearDown() override;

    // A borderless frame with a panel filling it, destroyed after the test.
    wxPanel* MakeHost(const wxPoint& pos, const wxSize& size);
    // Shows the frame on top, waits (bounded) until it is on screen and lets it paint.
    void ShowFrame(int settleMs = 300);
    // Under a window manager: raises the shown top-level `frame` (the test's frame when null)
    // and waits (bounded) until it is the active window.
    bool ActivateFrame(wxWindow* frame = nullptr);
    // Whether `frame` (the test's frame when null) is still the active window once the window
    // manager has had the time to act on what was asked of it (waits, bounded, for it to lose
    // the focus).
    bool FrameKeepsTheFocus(wxWindow* frame = nullptr, int waitMs = 1500);

    wxFrame* m_frame = nullptr;

private:
    std::unique_ptr<wxEventLoopBase> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};

// Skips a test outside the private-display run.
#define VELTRANO_REQUIRE_PRIVATE_DISPLAY()                              \
    if (!::Veltrano::Test::GuiTest::OnPrivateDisplay()) {               \
        GTEST_SKIP() << "runs on a private display (its own CTest entry)"; \
    }

// Pixels of an X drawable as 0xAARRGGBB (premultiplied for 32-bit drawables; alpha 0xFF for
// drawables without alpha).
struct XPixels {
    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<uint32_t> argb;
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// The X window id of a top-level wx window (its GTK window).
unsigned long NativeWindowId(const wxWindow* window);
// The root window of the display.
unsigned long RootWindowId();
// Where the X server has `window` (any wx window with a native window) on the screen now, as
// opposed to what the toolkit last heard; empty while it is not viewable.
wxRect ViewableScreenRect(const wxWindow* window);
// The children of the root window, bottom of the stack first (the X server's stacking order;
// without a window manager these are the programs' top-level windows themselves).
std::vector<unsigned long> StackingOrder();
// Reads a rectangle of a window or pixmap; false when the X server refuses (e.g. unmapped).
bool ReadDrawable(unsigned long drawable, const wxRect& rect, XPixels& out);
// The size of the window the window manager names active (_NET_ACTIVE_WINDOW on the root);
// empty without a window manager or an active window.
wxSize ActiveWindowSize();
// Asks the window manager to close its active window (_NET_CLOSE_WINDOW, as a task bar's
// close command does); false without an active window.
bool CloseActiveWindow();
// True when the default screen offers a 32-bit visual with alpha (the Composite extension).
bool ScreenHasRgbaVisual();

// Runs `action` once, from a timer checking `ready` every `pollMs`, as soon as `ready` holds
// (for steps inside a modal loop). Unlike CallAfter it does not wait for idle handling, which a
// window animating under a slow build can hold off for seconds. Stops with the object.
class RunWhen {
public:
    RunWhen(std::function<bool()> ready, std::function<void()> action, int pollMs = 20);
    ~RunWhen();
    RunWhen(const RunWhen&) = delete;
    RunWhen& operator=(const RunWhen&) = delete;
    bool Ran() const { return m_ran; }

private:
    std::function<bool()> m_ready;
    std::function<void()> m_action;
    wxTimer m_timer;
    bool m_ran = false;
};

// A bitmap of one colour (tests tell pictures apart by their colours).
wxBitmap SolidBitmap(const wxSize& size, const wxColour& colour);
// The bytes of a PNG of one colour, as a server would send the picture (registers the PNG
// handler when missing).
std::string SolidPng(const wxSize& size, const wxColour& colour);
// Colour of an image pixel with its alpha (255 when the image has none).
wxColour PixelWithAlpha(const wxImage& image, int x, int y);

// Runs `body` with the descriptor `fd` (the process's, its children's too) sent to a file and
// returns what was written to it.
std::string CaptureOutput(int fd, const std::function<void()>& body);
// Runs `body` with standard output sent to a file and returns what it wrote.
std::string CaptureStdout(const std::function<void()>& body);

// Writes a looping GIF of one frame per colour, each frame filled with its colour and shown for
// `delayMs`; false when the file cannot be written.
bool WriteGifAnimation(const std::string& path, const wxSize& size, const std::vector<wxColour>& colours,
                       int delayMs);

}  // namespace Test
}  // namespace Veltrano
