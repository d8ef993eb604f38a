#pragma once
// How the bench programs that drive the client's windows from their own code (not from a main
// loop of the toolkit's) let queued work run: pending events, X events and timers of the active
// loop (when one is active), idle handlers.

#include <chrono>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

namespace Bench {

inline void Pump() {
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending()) {
            loop->Dispatch();
        }
    }
    wxTheApp->ProcessIdle();
}

// Runs queued work until `done` holds, at most `ms`; sleeps 1 ms between rounds.
template <class Pred>
bool PumpUntil(Pred done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        Pump();
        wxMilliSleep(1);
    }
    return true;
}

inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

}  // namespace Bench
