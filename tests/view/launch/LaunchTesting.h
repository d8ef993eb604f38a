#pragma once

// Helpers of the launch-screen tests: the home host fixture, answering modal boxes from inside
// their loop, clicking owner-drawn buttons by their events, reading the queued join requests.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "model/Events.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TestApp.h"
#include "util/Config.h"
#include "view/widget/WidgetTesting.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Test {

// A home-screen part on a fresh start: no configuration file, no recorded events, and m_home,
// a host panel over the whole display in the home colour.
class HomeTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::remove(Fenwyr::ConfigFile::Path().utf8_str());
        Recorder().Clear();
        m_home = MakeHost(wxPoint(0, 0), wxSize(1920, 1080));
        m_home->SetBackgroundColour(VTStyle::color_background);
    }

    wxPanel* m_home = nullptr;
};

// The join requests queued on the application since the last take, in order; `taken` holds
// every event taken from the recorder, and so keeps the returned ones alive.
inline std::vector<const Fenwyr::JoinMeetingEvent*> TakeJoins(std::vector<std::unique_ptr<wxEvent>>& taken) {
    taken = Recorder().Take();
    std::vector<const Fenwyr::JoinMeetingEvent*> joins;
    for (const auto& e : taken) {
        if (e->GetEventType() == Fenwyr::fwEVT_JOIN_MEETING) {
            joins.push_back(static_cast<const Fenwyr::JoinMeetingEvent*>(e.get()));
        }
    }
    return joins;
}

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
