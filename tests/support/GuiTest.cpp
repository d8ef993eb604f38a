/*
 * Lets a test drive real wx windows on an X display without running the application's main loop.
 * SetUp makes an event loop active, Pump turns it by hand until a condition holds or time runs
 * out, and most of the waiting helpers are built on Pump. The free functions ask the X server
 * directly about windows, stacking and pixels, so they show what is on the screen rather than what
 * the toolkit believes. The rest makes test images, captures output and runs an action once a
 * condition holds.
 */
#include "support/GuiTest.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>
#include <utility>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/anidecod.h>
#include <wx/image.h>
#include <wx/palette.h>
#include <wx/imaggif.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "support/TestApp.h"
#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

void GuiTest::SetUp() {
    // GoogleTest calls TearDown after a skip as well, which is why TearDown checks for a missing
    // frame and loop.
    if (!HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    m_loop.reset(wxTheApp->GetTraits()->CreateEventLoop());
    // Makes the loop the active one without running it, so that Pump finds it through GetActive().
    m_activator = std::make_unique<wxEventLoopActivator>(m_loop.get());
}

void GuiTest::TearDown() {
    if (m_frame) {
        m_frame->Destroy();
        m_frame = nullptr;
    }
    if (m_loop) {
        // Windows destroyed by the test go away at idle time.
        PumpFor(50);
    }
    // The activator goes first: it puts the former active loop back and must not outlive the loop
    // it points to.
    m_activator.reset();
    m_loop.reset();
}

// Asks the condition before it handles any event, so one that already holds returns at once, and
// once more when the time is up. WaitBoundMs may stretch the time given.
bool GuiTest::Pump(const std::function<bool()>& done, int timeoutMs) {
    const long long end = NowMs() + WaitBoundMs(timeoutMs);
    for (;;) {
        if (done()) {
            return true;
        }
        if (NowMs() >= end) {
            return done();
        }
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            // The cap of 1000 events a turn lets the condition and the deadline be looked at even
            // when events keep coming.
            for (int i = 0; i < 1000 && loop->Pending(); ++i) {
                loop->Dispatch();
            }
        }
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            // Nothing else does the idle work while the loop is only turned by hand, and destroyed
            // windows are deleted there.
            wxTheApp->ProcessIdle();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The frame is kept in m_frame for TearDown to destroy, and the panel goes with it as its child.
// Without a border the frame's inside has the full size asked for.
wxPanel* GuiTest::MakeHost(const wxPoint& pos, const wxSize& size) {
    m_frame = new wxFrame(nullptr, wxID_ANY, "test", pos, size, wxBORDER_NONE);
    return new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), size);
}

void GuiTest::ShowFrame(int settleMs) {
    m_frame->Show();
    m_frame->Raise();
    PumpUntilViewable(m_frame);
    PumpFor(settleMs);
}

// With no frame given it shows m_frame first. A frame passed in must already have been shown by
// the caller, since it is only waited for here.
bool GuiTest::ActivateFrame(wxWindow* frame) {
    if (!frame) {
        ShowFrame();
        frame = m_frame;
    }
    if (!PumpUntilViewable(frame)) {
        return false;
    }
    frame->Raise();
    GtkWindow* window = GTK_WINDOW(frame->GetHandle());
    // Raising only asks for the front; the window counts as active once the focus has really
    // reached it, which takes events and so needs the pump.
    return Pump([window] { return gtk_window_is_active(window) != FALSE; }, 5000);
}

bool GuiTest::FrameKeepsTheFocus(wxWindow* frame, int waitMs) {
    GtkWindow* window = GTK_WINDOW((frame ? frame : m_frame)->GetHandle());
    // Waits for the focus to be lost and turns the answer round: true comes only after the whole
    // wait, false as soon as the window is inactive, also when it was so from the start.
    return !Pump([window] { return gtk_window_is_active(window) == FALSE; }, waitMs);
}

namespace {

// Whether `native` is viewable on the screen. The toolkit's own flag is not enough: GDK keeps a
// top-level counted viewable when a show and a hide of it come within one loop turn (the two
// state changes go out as one notice, and the flag follows the notice's change), though the X
// server has it unmapped; the top-level's map state is asked of the server.
bool ViewableOnScreen(GdkWindow* native) {
    if (!native || !gdk_window_is_viewable(native)) {
        return false;
    }
    GdkWindow* top = gdk_window_get_toplevel(native);
    // Without an X11 top-level there is no server state to ask for, so GDK's own answer stands.
    if (!top || !GDK_IS_X11_WINDOW(top)) {
        return true;
    }
    XWindowAttributes attributes{};
    return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(top), GDK_WINDOW_XID(top), &attributes) &&
           attributes.map_state == IsViewable;
}

}  // namespace

bool GuiTest::PumpUntilViewable(wxWindow* window, int timeoutMs) {
    return Pump(
        [window] {
            // Fetched anew at each turn, because the widget has no GDK window until it is
            // realized.
            GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
            return ViewableOnScreen(widget ? gtk_widget_get_window(widget) : nullptr);
        },
        timeoutMs);
}

bool GuiTest::OnPrivateDisplay() {
    // Only whether the variable is set counts, not its value.
    return std::getenv("VELTRANO_TEST_PRIVATE_DISPLAY") != nullptr;
}

void GuiTest::PumpFor(int ms) {
    // The condition never holds, so the whole time passes while events are handled.
    Pump([] { return false; }, ms);
}

namespace {

Display* XDisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// Takes one colour out of a pixel and brings it to 8 bits. With mask 0xF800 and pixel 0x8410 the
// shift is 11, the value 16 and the width 5 bits, which gives 16 << 3 = 128. Full strength in 5
// bits gives 248, not 255, so a test on such a display must allow for that.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) {
        // A mask of zero would keep the loop below running for ever.
        return 0;
    }
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    unsigned long value = (pixel >> shift) & mask;
    int bits = 0;
    for (unsigned long m = mask; m; m >>= 1) {
        ++bits;
    }
    return bits >= 8 ? static_cast<uint32_t>(value >> (bits - 8)) : static_cast<uint32_t>(value << (8 - bits));
}

}  // namespace

unsigned long NativeWindowId(const wxWindow* window) {
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (!widget || !gtk_widget_get_window(widget)) {
        return 0;
    }
    return gdk_x11_window_get_xid(gtk_widget_get_window(widget));
}

namespace {

// The window the window manager names active on the root, or None.
Window ActiveWindow(Display* display) {
    // True means the atom is looked up but not created; when nobody has made it, no window manager
    // has named an active window.
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active == None) {
        return None;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window window = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Xlib hands 32-bit items over as longs, 8 bytes each on a 64-bit system, so reading a
        // Window from the data fits.
        if (type == XA_WINDOW && format == 32 && count == 1) {
            window = *reinterpret_cast<Window*>(data);
        }
        XFree(data);
    }
    return window;
}

}  // namespace

wxSize ActiveWindowSize() {
    Display* display = XDisplay();
    const Window window = ActiveWindow(display);
    XWindowAttributes attributes;
    // The check for None comes first, since asking the server about it would raise an X error.
    if (window == None || !XGetWindowAttributes(display, window, &attributes)) {
        return wxSize();
    }
    return wxSize(attributes.width, attributes.height);
}

bool CloseActiveWindow() {
    Display* display = XDisplay();
    const Window window = ActiveWindow(display);
    const Atom close = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    if (window == None) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = close;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // sent by a desktop tool (a pager or task bar)
    // Goes to the root window with the two masks that a window manager listens on; it is the
    // manager that then asks the window to close.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
    // True says only that the request was sent, so the caller still has to pump until the window
    // is gone.
    return true;
}

wxRect ViewableScreenRect(const wxWindow* window) {
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    GdkWindow* native = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!ViewableOnScreen(native)) {
        return wxRect();
    }
    // The origin is asked of the server (a round trip), not taken from the last configure notice.
    int x = 0;
    int y = 0;
    gdk_window_get_origin(native, &x, &y);
    // Unlike the origin, the size is the one from the last configure event GDK has handled, so
    // pump after a resize before relying on it.
    return wxRect(x, y, gdk_window_get_width(native), gdk_window_get_height(native));
}

unsigned long RootWindowId() {
    return DefaultRootWindow(XDisplay());
}

std::vector<unsigned long> StackingOrder() {
    Display* display = XDisplay();
    // Lets the server carry out the requests already sent, so that a raise made just before shows
    // in the answer.
    XSync(display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> order;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // The server lists the root's children from bottom to top, so the last one is the topmost
        // window.
        order.assign(children, children + count);
        if (children) {
            XFree(children);
        }
    }
    return order;
}

// Copies a rectangle of a window or pixmap as ARGB values, row by row. `out` is changed only on
// success.
bool ReadDrawable(unsigned long drawable, const wxRect& rect, XPixels& out) {
    Display* display = XDisplay();
    if (!drawable || rect.width <= 0 || rect.height <= 0) {
        return false;
    }
    // A rectangle that reaches outside the drawable, or a window that has gone, raises an X error;
    // without the trap GDK would end the test program on it.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XSync(display, False);
    XImage* image = XGetImage(display, drawable, rect.x, rect.y, rect.width, rect.height, AllPlanes, ZPixmap);
    // Makes sure that any error has arrived before the trap is taken away.
    XSync(display, False);
    const int error = gdk_x11_display_error_trap_pop(gdk_display_get_default());
    if (!image || error) {
        if (image) {
            XDestroyImage(image);
        }
        return false;
    }
    out.width = rect.width;
    out.height = rect.height;
    out.depth = image->depth;
    out.argb.assign(static_cast<size_t>(rect.width) * rect.height, 0);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const uint32_t r = Channel(p, image->red_mask);
            const uint32_t g = Channel(p, image->green_mask);
            const uint32_t b = Channel(p, image->blue_mask);
            // Only a drawable of depth 32 carries alpha, in its top byte; the others count as
            // opaque. The colours stay as stored and are not divided by the alpha.
            const uint32_t a = image->depth == 32 ? static_cast<uint32_t>((p >> 24) & 0xFF) : 0xFFu;
            out.argb[static_cast<size_t>(y) * rect.width + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    XDestroyImage(image);
    return true;
}

bool ScreenHasRgbaVisual() {
    return gdk_screen_get_rgba_visual(gdk_screen_get_default()) != nullptr;
}

wxBitmap SolidBitmap(const wxSize& size, const wxColour& colour) {
    wxImage image(size);
    image.SetRGB(wxRect(size), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

std::string SolidPng(const wxSize& size, const wxColour& colour) {
    // The handler is added only when there is none yet, and wxImage then owns it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler());
    }
    wxImage image(size);
    image.SetRGB(wxRect(size), colour.Red(), colour.Green(), colour.Blue());
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

wxColour PixelWithAlpha(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                    image.HasAlpha() ? image.GetAlpha(x, y) : 255);
}

// Redirects the descriptor itself rather than a stream, so output that bypasses stdio and that of
// child processes is caught too.
std::string CaptureOutput(int fd, const std::function<void()>& body) {
    const std::string path = MakeTempDir("output") + "/out.txt";
    // Text still buffered from before must go to the old target and not into the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved = dup(fd);
    FILE* file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), fd);
    body();
    // What the body left in the buffers has to reach the file before the descriptor is put back.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved, fd);
    close(saved);
    std::fclose(file);
    return ReadFile(path);
}

std::string CaptureStdout(const std::function<void()>& body) {
    return CaptureOutput(STDOUT_FILENO, body);
}

bool WriteGifAnimation(const std::string& path, const wxSize& size, const std::vector<wxColour>& colours,
                       int delayMs) {
    wxImageArray frames;
    for (const wxColour& colour : colours) {
        wxImage frame(size);
        frame.SetRGB(wxRect(size), colour.Red(), colour.Green(), colour.Blue());
        // The writer maps every pixel through the image's palette: one entry is enough.
        unsigned char r = colour.Red(), g = colour.Green(), b = colour.Blue();
        frame.SetPalette(wxPalette(1, &r, &g, &b));
        frames.Add(frame);
    }
    wxFileOutputStream stream(wxString::FromUTF8(path));
    if (!stream.IsOk()) {
        return false;
    }
    wxGIFHandler handler;
    // The false keeps the writer from logging errors, so the result is the only sign of failure.
    // Each frame gets the same delay.
    return handler.SaveAnimation(frames, &stream, false, delayMs);
}

// Polls from a timer, so it works while some event loop is turning, also one nested in a modal
// dialog that holds up the caller.
RunWhen::RunWhen(std::function<bool()> ready, std::function<void()> action, int pollMs)
    : m_ready(std::move(ready)), m_action(std::move(action)) {
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (m_ran || !m_ready()) {
            return;
        }
        // Set before the action runs: the action may itself handle events, and a timer event
        // already waiting must not start it again.
        m_ran = true;
        m_timer.Stop();
        m_action();
    });
    m_timer.Start(pollMs);
}

// When the object goes before the condition held, the action is not run.
RunWhen::~RunWhen() { m_timer.Stop(); }

}  // namespace Test
}  // namespace Veltrano
