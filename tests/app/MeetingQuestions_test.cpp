// Every question the meeting screen can show, open while the meeting ends in each way it can
// end, on the client's real windows under the virtual X server: the question closes with the
// meeting and acts on nothing, no box is deleted under its own loop, and nothing of the
// meeting stays on screen.
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "VexMESim.h"
#include "model/Events.h"
#include "support/MeetingScreenFixture.h"
#include "support/ModalBoxes.h"
#include "support/TestApp.h"
#include "app/MeetingPrompts.h"
#include "view/meeting/WhiteboardTesting.h"
#include "view/MainFrame.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/Toolbox/ControlPopup.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxEvents.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/meeting/Toolbox/ToolboxHome.h"
#include "view/meeting/Toolbox/ToolboxStateEvent.h"
#include "view/setting/SettingBody.h"
#include "view/setting/VideoSettingPage.h"
#include "view/widget/ComboBox.h"
#include "view/widget/MessageBox.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

// Six of these open a modal box and so block in its loop, while HostControls and Settings open a
// popup and return at once; Run treats the two kinds differently. A new value needs a branch in
// Open, because one that falls through its switch queues an empty std::function, which throws when
// called.
enum class Question { Share, WhiteboardOn, WhiteboardOff, MuteAll, LeaveOrEnd, Rejoin, HostControls, Settings };
// A new way of ending also needs its place in kEnds, in EndMeeting and in the leave and end counts
// that Run expects.
enum class End { HostEnds, PushedCancel, RejoinFails, DeviceRemoved, OwnMemberGone, Dismissal, Quit };

const End kEnds[] = {End::HostEnds,     End::DeviceRemoved, End::OwnMemberGone, End::Dismissal,
                     End::PushedCancel, End::RejoinFails,   End::Quit};

// These texts also become test names through CaseName, which drops only spaces and commas. They
// have to stay distinct and otherwise plain letters, or GoogleTest refuses the generated names.
const char* Name(End end) {
    switch (end) {
        case End::HostEnds: return "the host ends it";
        case End::PushedCancel: return "a pushed cancel";
        case End::RejoinFails: return "a rejoin fails";
        case End::DeviceRemoved: return "this device is removed";
        case End::OwnMemberGone: return "the engine reports this device gone";
        case End::Dismissal: return "dismissal";
        case End::Quit: return "quit";
    }
    return "?";
}

const char* Name(Question question) {
    switch (question) {
        case Question::Share: return "share";
        case Question::WhiteboardOn: return "whiteboard on";
        case Question::WhiteboardOff: return "whiteboard off";
        case Question::MuteAll: return "mute all";
        case Question::LeaveOrEnd: return "leave or end";
        case Question::Rejoin: return "rejoin";
        case Question::HostControls: return "host controls";
        case Question::Settings: return "settings";
    }
    return "?";
}

// The prompt is recognised by this exact text, so a change to the wording on screen must be made
// here too, or RejoinPrompt finds nothing.
const wxString kRejoinQuestion = wxString::FromUTF8("检测到视频会议异常退出，是否立即");

// The modal rejoin prompt, if one is open (also over another question).
vtMessageBox* RejoinPrompt() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<vtMessageBox*>(window);
        // A box whose loop has ended can stay in the window list until it is deleted, hence the
        // checks for a running loop and for pending deletion before a caller may use EndModal on
        // it.
        if (box && box->IsModal() && !box->IsBeingDeleted() && BoxTexts::Message(*box) == kRejoinQuestion) {
            return box;
        }
    }
    return nullptr;
}

// The click a button sends, handled at once (its handlers, then its parents).
void Click(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    // ProcessEvent is synchronous: when the handler shows a modal box, Click comes back only after
    // that box has closed. Open therefore queues the clicks that lead to one.
    button->GetEventHandler()->ProcessEvent(click);
}

class MeetingQuestions : public MeetingScreenTest {
protected:
    void SetUp() override {
        MeetingScreenTest::SetUp();
        if (Ready()) {
            VexME::Sim::setDefaultDelay(5);
        }
    }

    // Reads through the panel pointer without a check, so it may be called only while a meeting
    // screen exists; Run expects that pointer to be null after an end other than quit.
    std::shared_ptr<Toolbox> Box() const { return mainFrame->m_meetingPanel->GetToolbox(); }

    // The meeting as the question needs it.
    void Prepare(Question question) {
        MeetingPanel* panel = mainFrame->m_meetingPanel;
        ASSERT_NE(panel, nullptr);
        const std::shared_ptr<Toolbox> toolbox = Box();
        switch (question) {
            case Question::Share: {
                std::string peer;
                // The loop does not stop at the first match, so the last member other than this
                // device shares: from self, A, B it takes B.
                for (const auto& member : VexME::Sim::members()) {
                    if (member.uid != VexME::Sim::selfUid()) peer = member.uid;
                }
                ASSERT_FALSE(peer.empty());
                VexME::Sim::startShare(peer);
                ASSERT_TRUE(Pump([&] { return toolbox->GetHome()->GetState() == MeetingPanel::MEDIA_RECEIVING_SHARE; },
                                 10000));
                break;
            }
            case Question::WhiteboardOff:
                // The whiteboard is switched on first, so that the OnWhiteboard call in Open meets
                // a running one. WhiteboardOn goes through the default branch and makes the same
                // call without it.
                handlers.commands->OnSwitchView(2);
                ASSERT_TRUE(Pump([&] { return toolbox->GetHome()->GetState() == MeetingPanel::MEDIA_WHITEBOARD; },
                                 10000));
                break;
            case Question::MuteAll:
            case Question::HostControls:
                QueueToolboxState(toolbox.get(), TOOLBOX_STATE_PARTICIPANTS);
                // The state change is only queued, so the footer's buttons may be used once it has
                // taken the new state and enabled its controls.
                ASSERT_TRUE(Pump([&] {
                    return toolbox->GetFooter()->GetState() == TOOLBOX_STATE_PARTICIPANTS &&
                           toolbox->GetFooter()->IsControlEnabled();
                }, 10000));
                break;
            case Question::Settings:
                // The wait below asks for the page to be shown on screen, which cannot come true
                // inside a hidden toolbox. The participants case checks only states and needs no
                // Show.
                toolbox->Show();
                QueueToolboxState(toolbox.get(), TOOLBOX_STATE_SETTINGS);
                ASSERT_TRUE(Pump([&] { return toolbox->GetSettingsPage()->IsShownOnScreen(); }, 10000));
                break;
            default:
                // Whiteboard on, leave or end, and rejoin need no more than a role that does not
                // compare above Host.
                ASSERT_LE(meeting.m_role, VexME::Role::Host);
                break;
        }
    }

    // Opens the question: a modal one from a queued step of its own, as a click would.
    void Open(Question question, bool& returned) {
        const std::shared_ptr<Toolbox> toolbox = Box();
        ToolboxHome* home = toolbox->GetHome();
        ToolboxFooter* footer = toolbox->GetFooter();
        // The lambdas keep plain pointers into the toolbox, and the local shared_ptr is gone when
        // they run. The panel must still hold the toolbox then, which is why Run ends the meeting
        // only once a box is modal.
        std::function<void()> open;
        switch (question) {
            case Question::Share:
                open = [home] { Click(home->GetSharingButton()); };
                break;
            case Question::WhiteboardOn:
            case Question::WhiteboardOff:
                open = [home] {
                    wxCommandEvent click(wxEVT_BUTTON);
                    home->OnWhiteboard(click);
                };
                break;
            case Question::MuteAll:
                open = [footer] { Click(&footer->GetMuteAllButton()); };
                break;
            case Question::LeaveOrEnd:
                open = [this] { handlers.flow->OnHangup(); };
                break;
            case Question::Rejoin:
                // Here returned stays false, so Run asks PromptPending instead to learn that this
                // question has closed.
                VexME::Sim::disconnect(VexME::NetworkSignal);
                return;  // its own queued step; done when no prompt is pending
            case Question::HostControls:
                Click(&footer->GetMoreButton());
                ASSERT_TRUE(Pump([&] { return footer->GetControlPopup()->IsShown(); }, 5000));
                Click(footer->GetControlPopup()->GetLockButton());
                // A popup has no loop to wait for, so opening it already counts as returned. If
                // the popup does not show, the assertion above leaves the flag false and Run's
                // wait fails.
                returned = true;
                return;
            case Question::Settings: {
                ComboBox* cameras = toolbox->GetSettingsPage()->GetVideoPage()->GetCameraList();
                cameras->Popup();
                ASSERT_TRUE(Pump([&] { return cameras->IsPopupShown(); }, 5000));
                returned = true;
                return;
            }
        }
        // Queued so that Open returns and Run's Pump carries out the step. The flag is set after
        // open() comes back, that is, after the question's own loop has ended, and this is what
        // Run waits for.
        wxTheApp->CallAfter([open, &returned] {
            open();
            returned = true;
        });
    }

    // Ends the meeting in the way asked (from inside the question's loop for a modal one).
    void EndMeeting(End end) {
        switch (end) {
            case End::HostEnds:
                handlers.flow->DoDismiss();
                break;
            case End::PushedCancel: {
                JoinMeetingEvent cancel;
                cancel.m_action = JoinMeetingEvent::CANCEL;
                handlers.flow->OnJoinMeeting(cancel);
                break;
            }
            case End::RejoinFails:
                // The prompt that comes (over the question) is answered with "rejoin".
                if (vtMessageBox* prompt = RejoinPrompt()) {
                    // Reached when the rejoin prompt is itself the question under test; Run
                    // installs no second answer for that case.
                    prompt->EndModal(vtMessageBox::ID_AFFIRMATIVE);
                } else {
                    // No prompt is open yet, so the connection is dropped to bring one up. The
                    // rejoin watcher in Run then answers it from inside the loop of the prompt.
                    VexME::Sim::disconnect(VexME::NetworkSignal);
                }
                break;
            case End::DeviceRemoved:
                // This end and the next two come from the engine's side, so Run expects neither a
                // leave nor an end call from the client for them.
                VexME::Sim::kickOut(VexME::Sim::selfUid());
                break;
            case End::OwnMemberGone:
                VexME::Sim::removeMember(VexME::Sim::selfUid());
                break;
            case End::Dismissal:
                VexME::Sim::dismiss();
                break;
            case End::Quit:
                // As the application's quit: every modal box ends with cancel, then the
                // main loop is asked to end.
                for (wxWindow* window : wxTopLevelWindows) {
                    auto* dialog = dynamic_cast<wxDialog*>(window);
                    // EndModal is valid only for a dialog whose modal loop is running, and the
                    // window list also holds frames and modeless dialogs.
                    if (dialog && dialog->IsModal()) {
                        dialog->EndModal(wxID_CANCEL);
                    }
                }
                handlers.flow->QuitApp();
                break;
        }
    }

    // Takes one case through a fixed order: enter, prepare, clear the records, install the
    // watchers, open, end, wait, check, clean up. The watchers have to be in place before Open,
    // since they act from inside the question's loop.
    void Run(Question question, End end) {
        const std::string name = std::string(Name(question)) + ", " + Name(end);
        SCOPED_TRACE(name);
        // A crash names the case it happened in.
        fprintf(stderr, "Question open while the meeting ends: %s\n", name.c_str());
        // Windows that were there before the meeting are remembered, so that only what the meeting
        // added counts as left on screen.
        const std::set<wxWindow*> launchScreen(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
        if (end == End::RejoinFails) {
            // With this outcome joinConference reports a failure, so answering "rejoin" ends the
            // meeting instead of restoring it.
            VexME::Sim::Outcome failure;
            failure.code = 9;
            VexME::Sim::script("joinConference", failure);
        }
        Enter();
        Prepare(question);
        // A failed ASSERT inside Prepare returns from Prepare alone; without this check the case
        // would go on with a meeting in the wrong state.
        if (HasFatalFailure()) return;
        // Entering and preparing make events and engine calls of their own. They are dropped here,
        // and the engine is idle before its calls are cleared, so the counts below belong to the
        // question and the end.
        Recorder().Clear();
        VexME::Sim::waitIdle(5000);
        VexME::Sim::clearCalls();

        const bool modal = question != Question::HostControls && question != Question::Settings;
        // The limit lies below the 15000 of the wait further down, so a stuck box is cancelled and
        // counted as a failure before that wait gives up.
        const CancelLeftoverBoxes leftovers(6000);
        // The meeting ends while the question's loop runs; a rejoin prompt that comes over
        // another question is answered with "rejoin".
        std::unique_ptr<RunWhen> ending;
        std::unique_ptr<RunWhen> rejoin;
        if (modal) {
            ending = std::make_unique<RunWhen>([] { return ModalBox() != nullptr; }, [this, end] { EndMeeting(end); });
        }
        if (end == End::RejoinFails && question != Question::Rejoin) {
            rejoin = std::make_unique<RunWhen>([] { return RejoinPrompt() != nullptr; },
                                               [] { RejoinPrompt()->EndModal(vtMessageBox::ID_AFFIRMATIVE); });
        }
        bool returned = false;
        Open(question, returned);
        if (!modal) {
            EndMeeting(end);
        }
        const auto done = [&] {
            // A modal question was open when the meeting ended, and its loop has returned.
            const bool opened = !ending || ending->Ran();
            // Open does not set the flag for the rejoin prompt, which the engine's signal brings
            // up in a step of its own.
            const bool closed = question == Question::Rejoin ? !handlers.events->PromptPending() : returned;
            if (!opened || !closed) return false;
            // Quit only asks the main loop to end, so the meeting may still be running then; the
            // clean-up at the end of Run leaves it.
            return ModalBox() == nullptr && (end == End::Quit || !handlers.flow->InMeeting());
        };
        ASSERT_TRUE(Pump(done, 15000)) << "the question or the meeting did not end";
        // What waited for the questions to return: the meeting screen goes.
        const auto screenGone = [&] {
            for (wxWindow* window : wxTopLevelWindows) {
                if (window->IsShown() && !launchScreen.count(window)) return false;
            }
            return true;
        };
        if (end != End::Quit) {
            // The result is ignored on purpose: if a window stays, the loop below reports it by
            // class and label.
            Pump(screenGone, 2000);
        }
        VexME::Sim::waitIdle(5000);

        EXPECT_EQ(leftovers.Cancelled(), 0) << "a question stayed open after the meeting ended";
        EXPECT_EQ(Recorder().Count(fwEVT_SWITCH_VIEW), 0u) << "a closed question switched the view";
        EXPECT_TRUE(VexME::Sim::calls("AudioManager.muteAllAsync").empty()) << "a closed question muted everybody";
        // Share with HostEnds expects no leave and one end call, mute all with PushedCancel one
        // leave and no end, and settings with DeviceRemoved neither. Quit adds a leave only over
        // the rejoin prompt, whose cancel gives the meeting up.
        const bool leaves = end == End::PushedCancel || end == End::RejoinFails ||
                            (end == End::Quit && question == Question::Rejoin);
        EXPECT_EQ(VexME::Sim::calls("ConferenceManager.leaveConference").size(), leaves ? 1u : 0u);
        EXPECT_EQ(VexME::Sim::calls("ConferenceManager.endConference").size(), end == End::HostEnds ? 1u : 0u);
        if (end == End::Quit) {
            EXPECT_EQ(exits, 1);
            exits = 0;
        } else {
            EXPECT_EQ(mainFrame->m_meetingPanel, nullptr);
            for (wxWindow* window : wxTopLevelWindows) {
                EXPECT_FALSE(window->IsShown() && !launchScreen.count(window))
                    << "left on screen: " << window->GetClassInfo()->GetClassName() << " \""
                    << window->GetLabel() << "\"";
            }
        }

        if (handlers.flow->InMeeting()) {
            handlers.flow->DoLeave();
            ASSERT_TRUE(Pump([&] { return !handlers.flow->InMeeting(); }, 10000));
        }
        // Made after the counts were read, so this extra leave cannot disturb them.
        engine->getConferenceManager()->leaveConference();
        VexME::Sim::waitIdle(5000);
        Pump(50);
    }
};

const Question kQuestions[] = {Question::Share,      Question::WhiteboardOn, Question::WhiteboardOff,
                               Question::MuteAll,    Question::LeaveOrEnd,   Question::Rejoin,
                               Question::HostControls, Question::Settings};

// One case per question and way of ending, each a test of its own with its own time limit.
class MeetingQuestionsCase : public MeetingQuestions, public ::testing::WithParamInterface<std::tuple<Question, End>> {};

TEST_P(MeetingQuestionsCase, CloseWithTheMeetingHoweverItEnds) {
    Run(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

// "MuteAll_HostEnds": the question and the end by name.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Question, End>>& info) {
    // Mute all with HostEnds gives "mute all the host ends it", which becomes
    // "MuteAllTheHostEndsIt".
    std::string name = std::string(Name(std::get<0>(info.param))) + " " + Name(std::get<1>(info.param));
    std::string out;
    bool upper = true;
    for (char c : name) {
        if (c == ' ' || c == ',') {
            upper = true;
        } else {
            // toupper is undefined for negative values, which a plain char can hold, hence the
            // cast to unsigned char.
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return out;
}

// Eight questions with seven ends make 56 tests.
INSTANTIATE_TEST_SUITE_P(Questions, MeetingQuestionsCase,
                         ::testing::Combine(::testing::ValuesIn(kQuestions), ::testing::ValuesIn(kEnds)), CaseName);

// A question that is not the meeting's (the agreement notice, the quit-with-update prompt) keeps
// the ended meeting's screen until it returns; the whiteboard program a member started must
// not wait for it.
TEST_F(MeetingQuestions, AnOutsideQuestionDelaysTheScreenButNotTheWhiteboardProgramsEnd) {
    for (End end : {End::HostEnds, End::Dismissal, End::PushedCancel}) {
        SCOPED_TRACE(Name(end));
        Enter();
        Prepare(Question::WhiteboardOff);
        if (HasFatalFailure()) return;
        MeetingPanel* panel = mainFrame->m_meetingPanel;
        // The program's process can start later than the whiteboard state that Prepare waits for.
        // The pid is copied because the panel will be gone when it is needed.
        ASSERT_TRUE(Pump([&] { return panel->GetWhiteboardPid() > 0; }, 10000));
        const int pid = panel->GetWhiteboardPid();
        // Turns null when the panel is destroyed, which a plain pointer would not show.
        const wxWeakRef<MeetingPanel> screen(panel);

        const CancelLeftoverBoxes leftovers(6000);
        bool underQuestion = false;
        bool screenKept = false;
        bool returned = false;
        // Inside the outside question's loop: the meeting ends, and the program with it.
        RunWhen ending([] { return ModalBox() != nullptr; }, [this, end] { EndMeeting(end); });
        // Fires once the meeting is over and the process has ended. If the outside box is still
        // open at that moment, the program did not wait for it; closing the box then lets the
        // screen go.
        RunWhen programGone([&] { return ending.Ran() && !handlers.flow->InMeeting() && ProcessEnded(pid); },
                            [&] {
                                vtMessageBox* box = ModalBox();
                                underQuestion = box != nullptr;
                                screenKept = static_cast<bool>(screen);
                                if (box) box->EndModal(vtMessageBox::ID_CANCEL);
                            });
        wxTheApp->CallAfter([this, &returned] {
            MakeQuitWithUpdatePrompt(mainFrame)->ShowModal();
            returned = true;
        });
        ASSERT_TRUE(Pump([&] { return returned && ending.Ran(); }, 15000)) << "the question did not end";
        EXPECT_TRUE(Pump([&] { return programGone.Ran(); }, 5000));
        EXPECT_TRUE(underQuestion) << "the whiteboard program waited for the question";
        EXPECT_TRUE(screenKept) << "the screen went under the question's loop";
        EXPECT_TRUE(Pump([&] { return !screen; }, 5000)) << "the screen stayed after the question";
        // Had the program waited for the question, the box would be cancelled as a leftover first
        // and programGone would find none: underQuestion false, one cancelled. Otherwise
        // programGone closes the box itself and the count is 0.
        EXPECT_EQ(leftovers.Cancelled(), underQuestion ? 0 : 1);
        VexME::Sim::waitIdle(5000);
    }
}

}  // namespace
