#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <wx/app.h>
#include <wx/event.h>

#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

// Records every event queued to the application object (a copy), then lets the
// event go on as usual so that handlers bound in a test still run when pending
// events are processed.
class EventRecorder {
public:
    void Record(const wxEvent& event);
    std::vector<std::unique_ptr<wxEvent>> Take();
    size_t Count(wxEventType type) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<wxEvent>> m_events;
};

// The recorder of the test application object.
EventRecorder& Recorder();

// Runs the application's pending events and idle handlers until `done` returns true
// or `timeoutMs` passes; returns the last value of `done`.
template <typename Pred>
bool PumpUntil(Pred done, int timeoutMs = 5000);

bool HasDisplay();
void PumpOnce();
long long NowMs();

template <typename Pred>
bool PumpUntil(Pred done, int timeoutMs) {
    const long long end = NowMs() + WaitBoundMs(timeoutMs);
    while (!done()) {
        if (NowMs() >= end) {
            return done();
        }
        PumpOnce();
    }
    return true;
}

}  // namespace Test
}  // namespace Veltrano
