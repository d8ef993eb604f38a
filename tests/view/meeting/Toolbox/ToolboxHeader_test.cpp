/*
 * Drives ToolboxHeader as a child window of a shown host panel and reads back its breadcrumb and
 * two buttons. The page state goes in through ToolboxStateEvent. That state decides the
 * breadcrumb's label, icon side and enabled flag, and whether the two buttons show. In the other
 * direction, a button click queues a ToolboxStateEvent to the parent, which the last test collects
 * while pumping the event loop.
 */
#include <gtest/gtest.h>

#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/ToolboxHeader.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::MeetingViewTest;

// A space goes in after the fourth character only when the length is exactly eight. Codes of seven
// or eleven characters, and the empty string, come back unchanged.
TEST(ToolboxHeaderText, OnlyEightCharactersAreGrouped) {
    EXPECT_EQ(ToolboxHeader::FormatInviteCode("12345678"), "1234 5678");
    EXPECT_EQ(ToolboxHeader::FormatInviteCode("1234567"), "1234567");
    EXPECT_EQ(ToolboxHeader::FormatInviteCode("12345678901"), "12345678901");
    EXPECT_EQ(ToolboxHeader::FormatInviteCode(""), "");
}

class ToolboxHeaderTest : public MeetingViewTest {
protected:
    // The code is handed to the constructor before any window exists, and Create then builds the
    // window under the host, which owns it from there on. 392 is the width that later position
    // checks rely on.
    ToolboxHeader* MakeHeader(const wxString& code) {
        wxPanel* host = ShownHost();
        auto* header = new ToolboxHeader(code);
        header->Create(host, 16077, wxPoint(0, 0), wxSize(392, 58));
        return header;
    }
    // The tests check the header right after this returns, with no pumping between, so the state
    // must already be applied by then.
    void Deliver(ToolboxHeader* header, int state) {
        Veltrano::Test::DeliverState<ToolboxStateEvent>(header, state, fwEVT_TOOLBOX_STATE);
    }
};

TEST_F(ToolboxHeaderTest, EachPageSetsTheBreadcrumbAndTheButtons) {
    ToolboxHeader* header = MakeHeader("");
    header->SetInviteCode("12345678");
    header->SetParticipants(5);
    const wxString count = wxString::FromUTF8("（5）");
    // State 0 stands last on purpose: the header has by then been through three pages that hide
    // the buttons, so this row proves that going home brings them back and disables the breadcrumb
    // again.
    const struct {
        int state;
        wxString label;
        wxDirection side;
        bool enabled;
        bool buttons;
    } cases[] = {
        {1, _(" 邀请"), wxLEFT, true, false},
        {3, _(" 参会人") + count, wxLEFT, true, false},
        {4, _(" 设置"), wxLEFT, true, false},
        {0, _("邀请码 ") + "1234 5678", wxTOP, false, true},
    };
    for (const auto& c : cases) {
        Deliver(header, c.state);
        ODBmpButton& bread = header->GetBreadButton();
        EXPECT_EQ(bread.GetLabel(), c.label) << c.state;
        EXPECT_EQ(bread.m_bitmapPosition, c.side) << c.state;
        EXPECT_EQ(bread.GetState() != ODBmpButton::State::State_Disabled, c.enabled) << c.state;
        EXPECT_EQ(header->GetParticipantsButton().IsShown(), c.buttons) << c.state;
        EXPECT_EQ(header->GetInviteButton().IsShown(), c.buttons) << c.state;
    }
    // The row is rebuilt with the page: back home, the two buttons stand right of the breadcrumb.
    EXPECT_GT(header->GetParticipantsButton().GetPosition().x, header->GetBreadButton().GetRect().GetRight());
    // 392 is the header's own width, so the invite button must end inside it.
    EXPECT_LT(header->GetInviteButton().GetRect().GetRight(), 392);

    // An unknown state is stored and changes nothing else.
    Deliver(header, 7);
    EXPECT_EQ(header->GetState(), 7);
    EXPECT_EQ(header->GetBreadButton().GetLabel(), _("邀请码 ") + "1234 5678");
}

TEST_F(ToolboxHeaderTest, ParticipantCountFollowsOnTheButtonAndOnTheParticipantsPage) {
    ToolboxHeader* header = MakeHeader("12345678");
    EXPECT_EQ(header->GetParticipantsButton().GetLabel(), _(" 参会人"));
    // The constructor's code is shown ungrouped, as "12345678", whereas the same digits passed
    // through SetInviteCode in the test above appear as "1234 5678".
    EXPECT_EQ(header->GetBreadButton().GetLabel(), _("邀请码 ") + "12345678")
        << "the constructor's code as given";
    header->SetParticipants(2);
    EXPECT_EQ(header->GetParticipantsButton().GetLabel(), wxString::FromUTF8("（2）"));
    Deliver(header, 3);
    // With state 3 showing, the same setter must rewrite the breadcrumb as well, so its count goes
    // from 2 to 12 without another state event.
    header->SetParticipants(12);
    EXPECT_EQ(header->GetBreadButton().GetLabel(),
              wxString::Format(_(" 参会人%s"), wxString::FromUTF8("（12）")));
}

TEST_F(ToolboxHeaderTest, ButtonsQueueTheirPageToTheParentAndLetTheClickGoOn) {
    ToolboxHeader* header = MakeHeader("12345678");
    std::vector<int> states;
    int clicks = 0;
    wxWindow* parent = header->GetParent();
    parent->Bind(fwEVT_TOOLBOX_STATE, [&](ToolboxStateEvent& e) { states.push_back(e.m_state); });
    parent->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    Veltrano::Test::ClickButton(&header->GetParticipantsButton());
    Veltrano::Test::ClickButton(&header->GetInviteButton());
    Veltrano::Test::ClickButton(&header->GetBreadButton());
    EXPECT_EQ(clicks, 3) << "each click travels on";
    // The three clicks have been counted, yet no state has reached the parent, because nothing has
    // pumped the loop so far. Pumping then yields 3, 1 and 0 in click order.
    EXPECT_TRUE(states.empty()) << "the state arrives queued, after the click";
    GuiTest::Pump([&] { return states.size() == 3; });
    EXPECT_EQ(states, (std::vector<int>{3, 1, 0}));
}
