/*
 * Gives tests a locked store of cloned events and a way to run the wx event handling by hand in
 * short steps. PumpUntil in the header repeats PumpOnce against the clock of NowMs.
 */
#include "support/TestApp.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/evtloop.h>

namespace Veltrano {
namespace Test {

void EventRecorder::Record(const wxEvent& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is needed because the event loop deletes a queued event once it is handled.
    m_events.emplace_back(event.Clone());
}

std::vector<std::unique_ptr<wxEvent>> EventRecorder::Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_events);
}

size_t EventRecorder::Count(wxEventType type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& e : m_events) {
        n += e->GetEventType() == type ? 1 : 0;
    }
    return n;
}

void EventRecorder::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

EventRecorder& Recorder() {
    static EventRecorder recorder;
    return recorder;
}

bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Handlers run on the calling thread. Without an active loop only the pending events are
// processed; the pause keeps a PumpUntil loop from taking a whole core.
void PumpOnce() {
    if (wxAppConsole* app = wxApp::GetInstance()) {
        app->ProcessPendingEvents();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            while (loop->Pending()) {
                loop->Dispatch();
            }
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace Test
}  // namespace Veltrano
