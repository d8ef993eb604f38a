#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Runs closures on the GUI thread, in the order they were posted, as soon as the main loop
// is free: at the priority of the display's own events, ahead of the toolkit's layout and
// painting. wx's queue of pending events runs only when the loop has nothing else to do,
// after painting; a meeting step queued there (an engine report that a member's first frame
// is drawn) waited for a paint of the state it was about to change.
//
// Threads: Post from any thread; construction, destruction and every step on the GUI
// thread (the thread running the default GLib main context). A dispatch runs the steps
// waiting at its start, so a flood of steps still leaves the loop to the display's events
// and timers between batches. A step may run a nested loop (a modal prompt): the steps after
// it run inside that loop, still in order. Steps not run when the queue is destroyed (also by
// one of its steps) are dropped. A step that throws is logged, and the steps after it still run.

namespace Veltrano {
namespace Fenwyr {

class GuiSteps {
public:
    GuiSteps();
    ~GuiSteps();
    GuiSteps(const GuiSteps&) = delete;
    GuiSteps& operator=(const GuiSteps&) = delete;

    void Post(std::function<void()> step);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

}  // namespace Fenwyr
}  // namespace Veltrano
