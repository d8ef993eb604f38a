#pragma once

#include <functional>

#include <wx/timer.h>

namespace Veltrano {
namespace Fenwyr {

// A toolkit timer that calls a function when it fires (GUI thread), for objects that
// are no event handlers themselves.
class CallbackTimer : public wxTimer {
public:
    explicit CallbackTimer(std::function<void()> fire) : m_fire(std::move(fire)) {}
    void Notify() override { m_fire(); }

private:
    std::function<void()> m_fire;
};

}  // namespace Fenwyr
}  // namespace Veltrano
