/*
 * Exercises ToolboxHome, whose sharing and whiteboard buttons change label and selection with an
 * integer state from 0 to 3. A click either sends a SwitchViewEvent at once or first opens the
 * page's modal message box. The tests therefore arm an answer before they click, then compare the
 * views that were sent with the state the page has moved to. State and requested view are separate
 * numbers: asking for view 2 leaves the page in state 3.
 */
#include <gtest/gtest.h>

#include "model/Events.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/ToolboxHome.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::MeetingViewTest;
using Veltrano::Test::QueuedEvents;

class ToolboxHomeTest : public MeetingViewTest {
protected:
    // The background colour is set before Create, and the 392 by 392 size is what the centring
    // check on the sharing button is computed from.
    ToolboxHome* MakeHome() {
        wxPanel* host = ShownHost();
        auto* home = new ToolboxHome();
        home->SetBackgroundColour(VTStyle::color_deep);
        home->Create(host, 16079, wxPoint(0, 58), wxSize(392, 392));
        return home;
    }
    // The views asked for since the last call.
    static std::vector<int> Views() {
        std::vector<int> views;
        for (auto& e : QueuedEvents<SwitchViewEvent>(fwEVT_SWITCH_VIEW)) {
            views.push_back(e->m_view);
        }
        return views;
    }
    // Clicks the sharing button with the question (if one opens) answered `answer`; returns
    // whether a question opened.
    static bool ClickSharing(ToolboxHome* home, int answer) {
        // The answer has to be armed before the click, because the modal box holds the click
        // handler until somebody ends it. The helper stays in scope over the click so that Ran()
        // can tell whether a box appeared.
        auto answerer = Veltrano::Test::AnswerWhenModal(home->GetMessageBox(), answer);
        Veltrano::Test::ClickButton(home->GetSharingButton());
        return answerer->Ran();
    }
};

TEST_F(ToolboxHomeTest, ButtonsFollowTheMediaState) {
    ToolboxHome* home = MakeHome();
    EXPECT_EQ(home->GetSharingButton()->GetSize(), wxSize(134, 134));
    // Centred on both axes: (392 - 134) / 2 gives 129, so the button sits at (129, 129).
    EXPECT_EQ(home->GetSharingButton()->GetPosition(), wxPoint((392 - 134) / 2, (392 - 134) / 2));
    EXPECT_FALSE(home->GetWhiteboardButton()->GetHandle()) << "the whiteboard button has no window";
    // State 2 differs from state 1 only in the sharing label: the button is selected in both, but
    // only state 1 offers to end the share. State 3 moves the selection to the whiteboard button.
    const struct {
        int state;
        wxString sharingLabel;
        bool sharingSelected;
        wxString boardLabel;
        bool boardSelected;
    } cases[] = {
        {0, _("屏幕共享"), false, _("互动白板"), false},
        {1, _("结束共享"), true, _("互动白板"), false},
        {2, _("屏幕共享"), true, _("互动白板"), false},
        {3, _("屏幕共享"), false, _("关闭白板"), true},
    };
    for (const auto& c : cases) {
        home->SetState(c.state);
        EXPECT_EQ(home->GetSharingButton()->GetLabel(), c.sharingLabel) << c.state;
        EXPECT_EQ(home->GetSharingButton()->IsSelected(), c.sharingSelected) << c.state;
        EXPECT_EQ(home->GetWhiteboardButton()->GetLabel(), c.boardLabel) << c.state;
        EXPECT_EQ(home->GetWhiteboardButton()->IsSelected(), c.boardSelected) << c.state;
    }
    // The message box is the one top-level window the page reports.
    const wxWindowList top = home->GetTopWindows();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top.front(), home->GetMessageBox());
}

TEST_F(ToolboxHomeTest, SharingAsksOnlyBeforeReplacingAShareOrTheWhiteboard) {
    ToolboxHome* home = MakeHome();
    // Video: share at once.
    EXPECT_FALSE(ClickSharing(home, vtMessageBox::ID_CANCEL));
    // A cancel was armed although no question is expected. Had a box opened, the cancel would have
    // kept the state at 0 and sent no view.
    EXPECT_EQ(Views(), std::vector<int>{1});
    EXPECT_EQ(home->GetState(), 1);
    // Sending: stop at once.
    EXPECT_FALSE(ClickSharing(home, vtMessageBox::ID_CANCEL));
    EXPECT_EQ(Views(), std::vector<int>{0});
    EXPECT_EQ(home->GetState(), 0);
    EXPECT_EQ(home->GetSharingButton()->GetLabel(), _("屏幕共享"));
    // Receiving or whiteboard: ask; cancel and Esc change nothing, the affirmative answer shares.
    for (int state : {2, 3}) {
        home->SetState(state);
        EXPECT_TRUE(ClickSharing(home, vtMessageBox::ID_CANCEL)) << state;
        EXPECT_TRUE(ClickSharing(home, wxID_CANCEL)) << state;
        // Neither refusal may leave an event behind. Earlier calls to Views() have already taken
        // out the previous ones, so an empty result speaks for these two clicks alone.
        EXPECT_TRUE(Views().empty()) << state;
        EXPECT_EQ(home->GetState(), state);
        EXPECT_TRUE(ClickSharing(home, vtMessageBox::ID_AFFIRMATIVE)) << state;
        EXPECT_EQ(Views(), std::vector<int>{1}) << state;
        EXPECT_EQ(home->GetState(), 1);
    }
}

TEST_F(ToolboxHomeTest, WhiteboardQuestionsCheckTheStateAgainAfterTheAnswer) {
    ToolboxHome* home = MakeHome();
    // OnWhiteboard is called directly with a bare event, since the whiteboard button has no window
    // that could be clicked.
    wxCommandEvent click(wxEVT_BUTTON);
    vtMessageBox* box = home->GetMessageBox();
    {
        // The meeting enters the whiteboard while the question is open: nothing more is sent.
        Veltrano::Test::RunWhen answer([box] { return box->IsModal(); },
                                       [home, box] {
                                           // The state changes while OnWhiteboard is still waiting
                                           // in the modal loop, and before the box ends. When the
                                           // handler resumes with an affirmative answer it finds
                                           // state 3 already reached, so it must send nothing.
                                           home->SetState(3);
                                           box->EndModal(vtMessageBox::ID_AFFIRMATIVE);
                                       });
        home->OnWhiteboard(click);
    }
    EXPECT_TRUE(Views().empty());
    {
        auto answerer = Veltrano::Test::AnswerWhenModal(box, vtMessageBox::ID_AFFIRMATIVE);
        home->OnWhiteboard(click);  // state 3: leave the whiteboard
    }
    EXPECT_EQ(Views(), std::vector<int>{0});
    EXPECT_EQ(home->GetState(), 0);
    {
        auto answerer = Veltrano::Test::AnswerWhenModal(box, vtMessageBox::ID_AFFIRMATIVE);
        // From state 0 the same call enters the whiteboard: view 2 is requested and the state
        // becomes 3.
        home->OnWhiteboard(click);
    }
    EXPECT_EQ(Views(), std::vector<int>{2});
    EXPECT_EQ(home->GetState(), 3);
}
