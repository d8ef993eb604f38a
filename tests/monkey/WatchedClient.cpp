// The meeting client program as shipped (its own main is linked beside this file) with the
// monkey's watchdog on its GUI thread, for the tests that stop the real program. The watchdog
// runs from before main; it judges nothing until it is armed, by the signal ArmSignal, which a
// test sends right before it stops the client. From then on a stall of the GUI thread in which
// it waited on another thread or process (a lock, a join, a child, a socket) for longer than
// the limit is reported on standard error as the monkey reports it: "monkey: the GUI thread
// has stalled ..." with the thread's stack. After the main loop has ended the GUI thread beats
// no more, so everything on the way out counts as one stall.
#include <signal.h>

#include "app/Application.h"
#include "monkey/Gui.h"

namespace {

// The monkey's own limit for a wait of the GUI thread on others; busy work is not judged here.
constexpr int kWaitLimitMs = 200;
constexpr int kBusyLimitMs = 1000000;

Veltrano::Monkey::Watchdog* g_watchdog = nullptr;

extern "C" void ArmWatchdog(int) {
    if (g_watchdog) g_watchdog->Arm();
}

// Before main: the thread that runs static initialisers is the one that runs main, the GUI
// thread.
struct StartWatching {
    StartWatching() {
        // A test takes the program's second thread (the watchdog's, here) for the sign that
        // main has begun, which holds the stop signals from its first line: so do they here.
        Veltrano::Fenwyr::Application::HoldStopSignals();
        struct sigaction action {};
        action.sa_handler = ArmWatchdog;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGRTMIN + 6, &action, nullptr);
        Veltrano::Monkey::Gui::Start();
        g_watchdog = new Veltrano::Monkey::Watchdog(kWaitLimitMs, kBusyLimitMs);  // lives to the end
        g_watchdog->SetStep("stop");
        g_watchdog->Start();
    }
} g_startWatching;

}  // namespace
