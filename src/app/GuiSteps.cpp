#include "app/GuiSteps.h"

#include <glib.h>
#include <wx/log.h>

#include <exception>

#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

// One GLib source of the default context, ready while steps wait; it may run again inside
// a step's nested loop and then goes on with the next step.
struct GuiSteps::Queue : std::enable_shared_from_this<GuiSteps::Queue> {
    struct Source {
        GSource base;
        Queue* queue;
    };

    static gboolean Prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        return reinterpret_cast<Source*>(source)->queue->Waiting();
    }
    static gboolean Check(GSource* source) { return reinterpret_cast<Source*>(source)->queue->Waiting(); }
    static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
        // A step may destroy the owner: the queue lives on until this run ends.
        const std::shared_ptr<Queue> queue = reinterpret_cast<Source*>(source)->queue->shared_from_this();
        queue->RunWaiting();
        return G_SOURCE_CONTINUE;
    }

    bool Waiting() {
        std::lock_guard<std::mutex> held(lock);
        return !steps.empty();
    }

    // Runs the steps waiting now, not those posted meanwhile: under a flood of steps the
    // loop still gets round to the display's events and the timers between two batches.
    void RunWaiting() {
        size_t batch;
        {
            std::lock_guard<std::mutex> held(lock);
            batch = steps.size();
        }
        for (; batch > 0; --batch) {
            std::function<void()> step;
            {
                std::lock_guard<std::mutex> held(lock);
                if (steps.empty() || closed) return;
                step = std::move(steps.front());
                steps.pop_front();
            }
            try {
                if (step) step();
            } catch (const std::exception& e) {
                VLOG_ERROR("A queued task failed: %s", wxString::FromUTF8(e.what()));
            }
        }
    }

    std::mutex lock;
    std::deque<std::function<void()>> steps;
    bool closed = false;
    GSource* source = nullptr;
};

GuiSteps::GuiSteps() : m_queue(std::make_shared<Queue>()) {
    static GSourceFuncs funcs = {&Queue::Prepare, &Queue::Check, &Queue::Dispatch, nullptr, nullptr, nullptr};
    GSource* source = g_source_new(&funcs, sizeof(Queue::Source));
    reinterpret_cast<Queue::Source*>(source)->queue = m_queue.get();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_can_recurse(source, TRUE);
    g_source_set_name(source, "meeting steps");
    g_source_attach(source, nullptr);
    m_queue->source = source;
}

GuiSteps::~GuiSteps() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> held(m_queue->lock);
        m_queue->closed = true;
        dropped.swap(m_queue->steps);
    }
    g_source_destroy(m_queue->source);
    g_source_unref(m_queue->source);
}

void GuiSteps::Post(std::function<void()> step) {
    {
        std::lock_guard<std::mutex> held(m_queue->lock);
        if (m_queue->closed) return;
        m_queue->steps.push_back(std::move(step));
    }
    g_main_context_wakeup(nullptr);
}

}  // namespace Fenwyr
}  // namespace Veltrano
