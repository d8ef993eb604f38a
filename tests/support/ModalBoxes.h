#pragma once

// Finding and answering the modal message box on screen, from a timer that also runs
// inside the box's own nested loop. Header only.

#include <functional>

#include <wx/timer.h>

#include "view/widget/MessageBox.h"

namespace Veltrano {
namespace Test {

// The texts a message box shows (they are the box's own).
struct BoxTexts : vtMessageBox {
    static wxString Message(const vtMessageBox& box) { return box.*(&BoxTexts::m_message); }
    static wxString Extended(const vtMessageBox& box) { return box.*(&BoxTexts::m_extendMessage); }
};

// The modal message box on screen, if any.
inline vtMessageBox* ModalBox() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<vtMessageBox*>(window);
        if (box && box->IsModal() && !box->IsBeingDeleted()) {
            return box;
        }
    }
    return nullptr;
}

inline void Press(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Runs `act` with the first modal box that comes up (also from inside a nested loop),
// once, after it has been up for `settleMs`; polls every 20 ms for at most `limitMs`.
class WhenModal {
public:
    WhenModal(std::function<void(vtMessageBox&)> act, int settleMs = 0, int limitMs = 15000)
        : m_act(std::move(act)), m_settle(settleMs / 20), m_left(limitMs / 20) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            vtMessageBox* box = ModalBox();
            if (box && m_settle-- > 0) {
                return;
            }
            if (box || --m_left <= 0) {
                m_timer.Stop();
            }
            if (box && !m_done) {
                m_done = true;
                m_act(*box);
            }
        });
        m_timer.Start(20);
    }
    bool Done() const { return m_done; }

private:
    std::function<void(vtMessageBox&)> m_act;
    int m_settle;
    int m_left;
    bool m_done = false;
    wxTimer m_timer;
};

// Ends, with cancel, every modal message box still open `afterMs` after it was made (and any
// that opens later), counting them: a test whose box ought to close by itself fails instead of
// waiting forever in the box's loop. Its timer also runs inside that loop.
class CancelLeftoverBoxes {
public:
    explicit CancelLeftoverBoxes(int afterMs) : m_ticksLeft(afterMs / 20) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (m_ticksLeft > 0) {
                --m_ticksLeft;
                return;
            }
            if (vtMessageBox* box = ModalBox()) {
                ++m_cancelled;
                box->EndModal(vtMessageBox::ID_CANCEL);
            }
        });
        m_timer.Start(20);
    }
    int Cancelled() const { return m_cancelled; }

private:
    int m_ticksLeft;
    int m_cancelled = 0;
    wxTimer m_timer;
};

}  // namespace Test
}  // namespace Veltrano
