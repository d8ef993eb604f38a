// The call-dialog program as its parent sees it: started with a command line, read back by
// its exit status, with its window and ring tone on the display.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "call-dialog/FakePlayer.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TestEnv.h"

// X11 last: it defines None, Success and friends as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

extern char** environ;

namespace Veltrano {
namespace Test {
namespace {

constexpr int kTimedOut = -1000;

class CallDialogProgram : public GuiTest {
protected:
    void TearDown() override {
        for (pid_t pid : m_children) {
            if (!ProcessEnded(pid)) {
                kill(pid, SIGKILL);
            }
            waitpid(pid, nullptr, WNOHANG);
        }
        GuiTest::TearDown();
    }

    // Starts ./call-dialog with `args`; its standard error goes to a file (Stderr).
    pid_t Start(const std::vector<std::string>& args) {
        m_stderr = MakeTempDir("stderr") + "/err";
        std::vector<std::string> words{"./call-dialog"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int error = posix_spawn(&pid, "./call-dialog", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0);
        m_children.push_back(pid);
        return pid;
    }

    std::string Stderr() const { return ReadFile(m_stderr); }

    // The exit status as a waiting parent reads it; kTimedOut when it runs on.
    static int WaitExit(pid_t pid, int timeoutMs = 10000) {
        int status = 0;
        pid_t done = 0;
        Pump([&] { return (done = waitpid(pid, &status, WNOHANG)) != 0; }, timeoutMs);
        if (done != pid) {
            return kTimedOut;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    static Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

    // The viewable top-level window of process `pid`, 0 when none shows within the time.
    static Window FindWindow(pid_t pid, int timeoutMs = 10000) {
        Display* display = XDisplay();
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        Window found = 0;
        Pump(
            [&] {
                Window root = 0;
                Window parent = 0;
                Window* children = nullptr;
                unsigned count = 0;
                // Other programs' windows on the shared display may go between the listing and
                // the reads: their BadWindow errors are expected, not the toolkit's to report.
                gdk_x11_display_error_trap_push(gdk_display_get_default());
                struct Untrap {
                    ~Untrap() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
                } untrap;
                if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
                    return false;
                }
                for (unsigned i = 0; i < count && !found; ++i) {
                    Atom type = 0;
                    int format = 0;
                    unsigned long items = 0;
                    unsigned long after = 0;
                    unsigned char* data = nullptr;
                    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &items, &after, &data) == Success &&
                        data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                        XWindowAttributes attributes;
                        if (XGetWindowAttributes(display, children[i], &attributes) &&
                            attributes.map_state == IsViewable) {
                            found = children[i];
                        }
                    }
                    if (data) {
                        XFree(data);
                    }
                }
                if (children) {
                    XFree(children);
                }
                return found != 0;
            },
            timeoutMs);
        return found;
    }

    static wxRect Geometry(Window window) {
        Display* display = XDisplay();
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return wxRect(x, y, attributes.width, attributes.height);
    }

    // What a window manager sends when the user closes the window.
    static void RequestClose(Window window) {
        Display* display = XDisplay();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    FakePlayer m_player;
    std::vector<pid_t> m_children;
    std::string m_stderr;
};

// Without an inviter, with an unknown option or an option without its value: status 255,
// the usage on standard error, no window and no ring.
TEST_F(CallDialogProgram, BadCommandLinesExitWithUsage) {
    const struct {
        std::vector<std::string> args;
        const char* error;  // expected on standard error besides the usage
    } cases[] = {
        {{}, ""},
        {{"--help"}, "help"},
        {{"-F"}, "-F"},
        {{"-X", "Zhang San"}, "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        const pid_t pid = Start(c.args);
        EXPECT_EQ(WaitExit(pid), 255);
        EXPECT_NE(Stderr().find("Usage: call-dialog [-F <str>]"), std::string::npos) << Stderr();
        EXPECT_NE(Stderr().find(c.error), std::string::npos) << Stderr();
    }
    EXPECT_TRUE(m_player.Starts().empty());
}

// A second dialog ends at once with 255 and leaves the first ringing; closing the first
// through the window manager gives 0, and its ring player ends with it.
TEST_F(CallDialogProgram, SecondInstanceLeavesTheFirstAndCloseExitsZero) {
    const pid_t first = Start({"-F", "Zhang San"});
    const Window window = FindWindow(first);
    ASSERT_NE(window, 0u) << Stderr();
    ASSERT_TRUE(m_player.WaitForStarts(1));
    const pid_t ring = m_player.Starts()[0];

    const pid_t second = Start({"--from", "Li Si"});
    EXPECT_EQ(WaitExit(second), 255);
    EXPECT_FALSE(ProcessEnded(first));
    EXPECT_FALSE(ProcessEnded(ring));
    EXPECT_EQ(m_player.Starts().size(), 1u);

    RequestClose(window);
    EXPECT_EQ(WaitExit(first), 0);
    EXPECT_TRUE(WaitProcessEnded(ring));
}

// Real clicks on the circles: answer gives 236, reject 237, and the ring player is gone
// after either. The first run keeps a screenshot and checks the Chinese name on screen.
TEST_F(CallDialogProgram, OnScreenClicksEndWithAnswerOrReject) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    const struct {
        std::vector<std::string> args;
        wxPoint centre;  // in the window, at scale 1
        int status;
    } cases[] = {
        {{"-F", "张三丰"}, wxPoint(255 + 70, 424 + 70), 236},
        {{"--from", "Zhang San"}, wxPoint(95 + 70, 424 + 70), 237},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const size_t starts = m_player.Starts().size();
        const pid_t pid = Start(c.args);
        const Window window = FindWindow(pid);
        ASSERT_NE(window, 0u) << Stderr();
        const wxRect frame = Geometry(window);
        EXPECT_EQ(frame, wxRect((1920 - 490) / 2, (1080 - 604) / 2, 490, 604));
        ASSERT_TRUE(m_player.WaitForStarts(starts + 1));
        const pid_t ring = m_player.Starts().back();
        if (first) {
            PumpFor(500);  // let the compositor show the card
            XPixels pixels;
            ASSERT_TRUE(SaveScreenshot("call-dialog", pixels, frame));
            // The name band below the avatar: dark text pixels around the centre line.
            int dark = 0;
            int left = frame.width;
            int right = 0;
            for (int y = 240; y < 290; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    const uint32_t p = pixels.At(x, y);
                    if (((p >> 16) & 0xFF) < 120 && ((p >> 8) & 0xFF) < 120) {
                        ++dark;
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            EXPECT_GT(dark, 50);
            EXPECT_NEAR((left + right) / 2.0, 245, 4);
            first = false;
        }
        wxUIActionSimulator mouse;
        mouse.MouseMove(frame.GetPosition() + c.centre);
        PumpFor(100);
        mouse.MouseClick();
        EXPECT_EQ(WaitExit(pid), c.status);
        EXPECT_TRUE(WaitProcessEnded(ring));
    }
}

}  // namespace
}  // namespace Test
}  // namespace Veltrano
