#pragma once

// Helpers of the launch-screen tests: answering modal boxes from inside their loop,
// clicking owner-drawn buttons by their events, typing into the number field.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "view/widget/WidgetTesting.h"
#include "view/widget/ODBmpButton.h"

namespace Veltrano {
namespace Test {

// Polls for a modal top-level window of class T and runs `action` on it once, from inside
// its modal loop. Polling stops with the object.
template <class T>
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(T*)> action) : m_action(std::move(action)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* box = dynamic_cast<T*>(window);
                if (box && box->IsModal()) {
                    m_timer.Stop();
                    ++m_runs;
                    m_action(box);
                    return;
                }
            }
        });
        m_timer.Start(50);
    }
    ~ModalAnswer() { m_timer.Stop(); }
    int Runs() const { return m_runs; }

private:
    std::function<void(T*)> m_action;
    wxTimer m_timer;
    int m_runs = 0;
};

// A click on a button as the button reports it: its wxEVT_BUTTON, handled now.
inline void ClickButton(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Two pictures with the same pixels (colour channels).
inline bool SamePicture(const wxBitmap& a, const wxBitmap& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) {
        return false;
    }
    const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    return std::memcmp(x.GetData(), y.GetData(), static_cast<size_t>(x.GetWidth()) * x.GetHeight() * 3) == 0;
}

// A real pointer click at the centre of a window (private display only).
inline void ClickOnScreen(wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    GuiTest::PumpFor(80);
    sim.MouseClick();
    GuiTest::PumpFor(150);
}

// Keeps a picture of what a window shows (support/Screenshot.h) for a look by eye; only on the
// private display, where nothing else covers it.
inline void KeepScreenshot(wxWindow* window, const std::string& name) {
    if (!GuiTest::OnPrivateDisplay()) {
        return;
    }
    XPixels pixels;
    SaveScreenshot(name, pixels, wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()));
}

}  // namespace Test
}  // namespace Veltrano
