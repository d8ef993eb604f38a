#pragma once

// Helpers of the meeting screen's tests: a GUI fixture with the image handlers, the events the
// windows queued to the application, and clicks and answers for buttons and questions.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "support/GuiTest.h"
#include "support/TestApp.h"
#include "view/widget/MessageBox.h"
#include "view/widget/WidgetTesting.h"

namespace Veltrano {
namespace Test {

class MeetingViewTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        wxInitAllImageHandlers();
        Recorder().Clear();
    }

    // A shown full-display frame with a panel to parent the windows under test.
    wxPanel* ShownHost() {
        wxPanel* host = MakeHost(wxPoint(0, 0), wxSize(1920, 1080));
        ShowFrame(50);
        return host;
    }
};

// The events of one type queued to the application so far (copies), in order; the recorder keeps
// the others.
template <class E>
std::vector<std::unique_ptr<E>> QueuedEvents(wxEventType type) {
    std::vector<std::unique_ptr<E>> found;
    std::vector<std::unique_ptr<wxEvent>> all = Recorder().Take();
    for (auto& event : all) {
        if (event->GetEventType() == type) {
            found.emplace_back(static_cast<E*>(event.release()));
        } else {
            Recorder().Record(*event);
        }
    }
    return found;
}

// Waits (bounded) for events of one type queued to the application and takes them.
template <class E>
std::vector<std::unique_ptr<E>> WaitForQueued(wxEventType type, int timeoutMs = 2000) {
    std::vector<std::unique_ptr<E>> found;
    GuiTest::Pump(
        [&] {
            found = QueuedEvents<E>(type);
            return !found.empty();
        },
        timeoutMs);
    return found;
}

// Answers the box with `id` as soon as it runs modally (start before the click that opens it).
inline std::unique_ptr<RunWhen> AnswerWhenModal(vtMessageBox* box, int id) {
    return std::make_unique<RunWhen>([box] { return box->IsModal(); }, [box, id] { box->EndModal(id); });
}

}  // namespace Test
}  // namespace Veltrano

namespace Veltrano {
namespace Test {

// Delivers a toolbox page state to a window at once, as the toolbox's queued copy would.
template <class StateEvent>
void DeliverState(wxWindow* window, int state, wxEventType type) {
    StateEvent event(type, wxID_ANY);
    event.m_state = state;
    window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace Test
}  // namespace Veltrano

#include "service/AvatarService.h"
#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

// Points the program's avatar cache at a folder of this test process (once: the cache takes
// its folder once per run).
inline void UseTestAvatarFolder() {
    static const bool done = [] {
        AvatarService::Get()->SetRootDir(MakeTempDir("avatars"));
        return true;
    }();
    (void)done;
}

}  // namespace Test
}  // namespace Veltrano

#include <string>

#include <wx/dataview.h>

#include "model/Meeting.h"

namespace Veltrano {
namespace Test {

// A participant row; the display name is "name of <uid>".
inline Fenwyr::Participant MakeParticipant(const std::string& uid, bool host = false, bool self = false,
                                           Fenwyr::ParticipantState state = Fenwyr::PARTICIPANT_AUDIO_ON,
                                           int volume = 0) {
    Fenwyr::Participant p;
    p.userId = uid;
    p.displayName = "name of " + uid;
    p.isHost = host;
    p.isSelf = self;
    p.audioState = state;
    p.speakVolume = volume;
    return p;
}

// The click a list's button cell sends for (row, column).
inline void ClickListCell(wxWindow* list, long row, int column) {
    wxCommandEvent click(wxEVT_BUTTON, 0);
    click.SetInt(column);
    click.SetClientData(reinterpret_cast<void*>(static_cast<wxUIntPtr>(row + 1)));
    click.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    list->GetEventHandler()->ProcessEvent(click);
}

// The name cell (text and host mark) a list model shows in a row.
inline wxDataViewIconText NameCell(wxDataViewVirtualListModel* model, unsigned int row) {
    wxVariant v;
    model->GetValueByRow(v, row, 1);
    wxDataViewIconText text;
    text << v;
    return text;
}

}  // namespace Test
}  // namespace Veltrano
