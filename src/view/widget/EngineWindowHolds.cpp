/*
 * Counts the outstanding holds in a state shared with the release functions, and runs the destroy
 * function once the tile is gone and the count is zero. Another thread only touches atomics; the
 * check goes through CallAfter to the GUI thread.
 */
#include "view/widget/EngineWindowHolds.h"

#include <atomic>

#include <wx/app.h>

namespace Veltrano {

struct EngineWindowHolds::State {
    std::atomic<int> holds{0};
    // GUI thread only.
    bool tileGone = false;
    std::function<void()> destroy;

    void DestroyIfFree() {
        if (tileGone && holds.load() == 0 && destroy) {
            // Moved out and cleared before the call, so a repeated check finds nothing to run.
            auto last = std::move(destroy);
            destroy = nullptr;
            last();
        }
    }
};

EngineWindowHolds::EngineWindowHolds(std::function<void()> destroy) : m_state(std::make_shared<State>()) {
    m_state->destroy = std::move(destroy);
}

std::function<void()> EngineWindowHolds::Hold() {
    m_state->holds.fetch_add(1);
    auto released = std::make_shared<std::atomic<bool>>(false);
    return [state = m_state, released] {
        if (released->exchange(true)) {
            return;
        }
        if (state->holds.fetch_sub(1) != 1) {
            return;
        }
        // The last hold: the window may go, on the GUI thread.
        if (wxTheApp) {
            wxTheApp->CallAfter([state] { state->DestroyIfFree(); });
        }
    };
}

void EngineWindowHolds::TileGone() {
    m_state->tileGone = true;
    m_state->DestroyIfFree();
}

}  // namespace Veltrano
