#pragma once

#include <chrono>
#include <string>

#include "util/CallQueue.h"

namespace Veltrano {
namespace Fenwyr {

// The queue of the calls into the media engine (see CallQueue): the engine is destroyed
// only once every such queue's worker has ended (WaitAllEnded).
class EngineCallQueue : public CallQueue {
public:
    explicit EngineCallQueue(std::string what = "Engine call") : CallQueue(std::move(what), Counted::Yes) {}

    // Waits until the worker of every queue, closed ones included, has ended (before the
    // engine is destroyed); false on timeout, with the workers still running.
    static bool WaitAllEnded(std::chrono::milliseconds wait) { return WaitCountedEnded(wait); }
};

}  // namespace Fenwyr
}  // namespace Veltrano
