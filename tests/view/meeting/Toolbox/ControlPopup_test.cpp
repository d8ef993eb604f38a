/*
 * Checks the popup with two switches, one locking the meeting and one forbidding participants to
 * unmute themselves. The setters write the switch states directly, while a user's click flips a
 * switch, queues an event with the new state and also reaches the parent window. The click test
 * opens the popup first and waits for the queued events between toggles, then reads them back in
 * order.
 */
#include <gtest/gtest.h>

#include "model/Events.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/ControlPopup.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::MeetingViewTest;
using Veltrano::Test::QueuedEvents;

class ControlPopupTest : public MeetingViewTest {
protected:
    ControlPopup* MakePopup() {
        wxPanel* host = ShownHost();
        auto* popup = new ControlPopup();
        // The colour is set before Create, so the window has it from the start.
        popup->SetBackgroundColour(VTStyle::color_black);
        popup->Create(host, wxBORDER_NONE);
        popup->Move(Style::MEETING_OPTIONS_POS);
        return popup;
    }
    // A click on a switch as the user makes it: the switch flips, then sends its click.
    static void Toggle(ODBmpButton* button) {
        Veltrano::Test::PressOr(button, [button] {
            button->ToggleSelected();
            Veltrano::Test::ClickButton(button);
        });
    }
};

TEST_F(ControlPopupTest, TwoSwitchesFillTheRoundedPopup) {
    ControlPopup* popup = MakePopup();
    const wxSize item = Style::MEETING_OPTIONS_SIZE;
    EXPECT_EQ(popup->GetSize(), wxSize(item.x, 2 * item.y));
    EXPECT_EQ(popup->GetLockButton()->GetRect(), wxRect(wxPoint(0, 0), item));
    EXPECT_EQ(popup->GetForbidButton()->GetRect(), wxRect(wxPoint(0, item.y), item));
    EXPECT_EQ(popup->GetLockButton()->GetLabel(), _("锁定会议，不允许新的参会人加入"));
    EXPECT_EQ(popup->GetForbidButton()->GetLabel(), _("禁止参会人自行解除静音"));
    const wxImage image = popup->DrawContent().ConvertToImage();
    EXPECT_EQ(image.GetAlpha(0, 0), 0) << "rounded corner";
    // This point is the first row of the second switch, so it shows that no transparent gap lies
    // between the two.
    EXPECT_EQ(image.GetAlpha(item.x / 2, item.y), 255);
    EXPECT_EQ(Veltrano::Test::PixelOf(image, item.x / 2, item.y), *wxBLACK);
    popup->Destroy();
}

TEST_F(ControlPopupTest, SettersOverwriteTheSwitches) {
    ControlPopup* popup = MakePopup();
    popup->SetLocked(true);
    EXPECT_TRUE(popup->GetLockButton()->IsSelected());
    // The same value is set twice to show that the setter assigns the state; a setter that toggled
    // would switch it off here.
    popup->SetLocked(true);
    EXPECT_TRUE(popup->GetLockButton()->IsSelected());
    popup->SetLocked(false);
    EXPECT_FALSE(popup->GetLockButton()->IsSelected());
    // The meaning is inverted: the switch says "forbid", so it is selected when self-unmute is not
    // enabled.
    popup->SetUnmuteSelfEnabled(false);
    EXPECT_TRUE(popup->GetForbidButton()->IsSelected());
    popup->SetUnmuteSelfEnabled(true);
    EXPECT_FALSE(popup->GetForbidButton()->IsSelected());
    popup->Destroy();
}

TEST_F(ControlPopupTest, ClicksAskForTheOptionsAndReachTheParent) {
    ControlPopup* popup = MakePopup();
    int parentClicks = 0;
    popup->GetParent()->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++parentClicks; });
    popup->Popup();
    Toggle(popup->GetLockButton());
    GuiTest::Pump([&] { return Veltrano::Test::Recorder().Count(fwEVT_MEETING_LOCK) == 1; });
    Toggle(popup->GetLockButton());
    Toggle(popup->GetForbidButton());
    GuiTest::Pump([&] { return Veltrano::Test::Recorder().Count(fwEVT_UNMUTESELF_DISABLE) == 1; });
    // Three clicks were made, two on the lock switch and one on the forbid switch.
    EXPECT_TRUE(GuiTest::Pump([&] { return parentClicks == 3; })) << "every click is passed to the parent";

    auto locks = QueuedEvents<MeetingLockEvent>(fwEVT_MEETING_LOCK);
    ASSERT_EQ(locks.size(), 2u);
    // The switch starts off, so the first click asks to lock and the second to unlock. The event
    // carries the state after the flip.
    EXPECT_TRUE(locks[0]->m_locked);
    EXPECT_FALSE(locks[1]->m_locked);
    auto forbids = QueuedEvents<UnmuteSelfDisableEvent>(fwEVT_UNMUTESELF_DISABLE);
    ASSERT_EQ(forbids.size(), 1u);
    EXPECT_TRUE(forbids[0]->m_disabled);
    popup->Destroy();
}
