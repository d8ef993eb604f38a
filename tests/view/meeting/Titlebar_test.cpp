/*
 * Checks the meeting title bar, first through two pure text functions fed from fixed inputs and
 * then as a live widget on a shown host panel. The widget tests drive the bar with its setters,
 * clicks and Show or Hide, then read back its size, the lock button's place, the drawn bitmap, the
 * clock's state or the pixels on screen. Shape and transparency are read from DrawContent, which
 * keeps the alpha channel; only the last test captures the screen, so it must wait until the bar
 * is really visible. Each widget test destroys its own bar at the end.
 */
#include <gtest/gtest.h>
#include <wx/dcclient.h>

#include "support/Screenshot.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Titlebar.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::MeetingViewTest;

TEST(TitlebarText, InviteCodeGroupsByLength) {
    const struct {
        const char* code;
        const char* shown;
    } cases[] = {
        {"12345678", "1234 5678"},   // eight digits: two groups of four
        {"123456789", "123456789"},  // 9 and 10: unchanged
        {"1234567890", "1234567890"},
        {"12345678901", "12345678 901"},  // 11: a blank after the 8th only
        {"12345", "1234 5"},
        {"123", "123"},  // too short for a group
        {"", ""},
    };
    // The code itself is the failure message, so a failing row can be told from the others.
    for (const auto& c : cases) {
        EXPECT_EQ(Titlebar::FormatInviteCode(c.code), c.shown) << c.code;
    }
}

TEST(TitlebarText, ClockIsTheTimeSinceTheStart) {
    // A fixed "now" is passed in, so the results do not depend on when the test runs.
    const wxDateTime now(wxLongLong(1700000000000LL));
    // 3661 seconds are 1 * 3600 + 1 * 60 + 1, which fills all three fields with 01.
    EXPECT_EQ(Titlebar::FormatClock(now - wxTimeSpan::Seconds(3661), now), "01:01:01");
    EXPECT_EQ(Titlebar::FormatClock(now, now), "00:00:00");
    // Hours do not wrap at a day: 27 hours stay 27 and do not become 03.
    EXPECT_EQ(Titlebar::FormatClock(now - wxTimeSpan::Hours(27), now), "27:00:00");
    EXPECT_EQ(Titlebar::FormatClock(wxDefaultDateTime, now), "00:00:00") << "no start";
    // A start five seconds in the future would give a negative span; the clock is held at zero
    // instead of showing a minus sign.
    EXPECT_EQ(Titlebar::FormatClock(now + wxTimeSpan::Seconds(5), now), "00:00:00")
        << "start ahead of the clock";
}

class TitlebarTest : public MeetingViewTest {
protected:
    Titlebar* MakeBar() {
        wxPanel* host = ShownHost();
        // The width 293 is only a starting value, since setting a code resizes the bar to its
        // texts. The height stays at TITLEBAR_SIZE.y.
        return new Titlebar(host, 293, Style::TITLEBAR_SIZE.y);
    }
};

TEST_F(TitlebarTest, StartTimeIsCutToWholeSecondsAndMinusOneClearsIt) {
    Titlebar* bar = MakeBar();
    // The value is in milliseconds. The trailing 999 ms are dropped, not rounded up, so the stored
    // time is 1700000000000.
    bar->SetStartTime(1700000000999LL);
    EXPECT_EQ(bar->GetStartTime().GetValue(), wxLongLong(1700000000000LL));
    bar->SetStartTime(-1);
    // An invalid date is how "no start" is held; FormatClock turns it into 00:00:00.
    EXPECT_FALSE(bar->GetStartTime().IsValid());
    bar->Destroy();
}

TEST_F(TitlebarTest, WidthFollowsTheTextsAndTheLockButtonSitsAfterTheCode) {
    Titlebar* bar = MakeBar();
    const int h = Style::TITLEBAR_SIZE.y;
    bar->SetInviteCode("12345678");
    EXPECT_EQ(bar->GetInviteCode(), "1234 5678");

    wxClientDC dc(bar);
    dc.SetFont(VTStyle::number_font_large);
    // x walks the layout from left to right and ends at the left edge of the lock button. The font
    // has to be set before each measurement, because GetTextExtent uses the font currently in the
    // DC. The clock is measured as 00:00:00 because no start time has been set.
    int x = VTStyle::padding_middle + dc.GetTextExtent("00:00:00").x + VTStyle::padding_less;
    dc.SetFont(VTStyle::font_large);
    x += dc.GetTextExtent(_("邀请码")).x + VTStyle::padding_less;  // as drawn
    dc.SetFont(VTStyle::number_font_large.Bold());
    x += dc.GetTextExtent("1234 5678").x + VTStyle::padding_almost_none;
    EXPECT_EQ(bar->GetLockButton()->GetPosition(), wxPoint(x, VTStyle::padding_almost_none));
    // After the lock button come a small gap and another h pixels, which leave room for the
    // slanted right end.
    EXPECT_EQ(bar->GetSize(),
              wxSize(x + bar->GetLockButton()->GetSize().x + VTStyle::padding_almost_none + h, h));

    const int before = bar->GetSize().x;
    // The shown text grows from 9 characters ("1234 5678") to 12 ("12345678 901"), so the bar has
    // to be laid out again.
    bar->SetInviteCode("12345678901");
    EXPECT_GT(bar->GetSize().x, before) << "a longer code widens the bar";
    bar->Destroy();
}

TEST_F(TitlebarTest, OutlineSlantsAtTheRightEndOverATranslucentBlackBody) {
    Titlebar* bar = MakeBar();
    bar->SetInviteCode("12345678");
    const wxImage image = bar->DrawContent().ConvertToImage();
    const int w = image.GetWidth(), h = image.GetHeight();
    ASSERT_EQ(wxSize(w, h), bar->GetSize());
    EXPECT_EQ(image.GetAlpha(w - 2, h - 2), 0) << "right of the slant, at the bottom";
    // Three pixels above the bottom the slant has already moved in by more than half the bar's
    // height, so this point lies outside the body.
    EXPECT_EQ(image.GetAlpha(w - h / 2 - 3, h - 3), 0);
    EXPECT_EQ(image.GetAlpha(w - 8, 3), 229) << "the slant starts at the top-right corner";
    // Body, away from the texts: black at alpha 229.
    const int bx = 3, by = 2;
    EXPECT_EQ(image.GetAlpha(bx, by), 229);
    // Up to 2 is accepted for rounding in the alpha blending. The outline must beat the body by
    // more than 20: its red of 102 at alpha 178 adds 102 * 178 / 255, about 71.
    EXPECT_LE(image.GetRed(bx, by), 2);
    // The grey outline (#666666 at alpha 178) along the top edge, over the black body.
    EXPECT_GT(image.GetRed(w / 2, 0), image.GetRed(bx, by) + 20);
    bar->Destroy();
}

TEST_F(TitlebarTest, ClockTicksOnlyWhileShown) {
    Titlebar* bar = MakeBar();
    // Creating the bar does not start the clock, even on a host that is already shown.
    EXPECT_FALSE(bar->IsClockRunning());
    bar->Show();
    EXPECT_TRUE(bar->IsClockRunning());
    bar->Hide();
    EXPECT_FALSE(bar->IsClockRunning());
    bar->Show();
    EXPECT_TRUE(bar->IsClockRunning()) << "showing again restarts the clock";
    bar->Destroy();
}

TEST_F(TitlebarTest, LockButtonShowsFromCreationAndOneTooltipServesEveryTouch) {
    Titlebar* bar = MakeBar();
    bar->Show();
    EXPECT_TRUE(bar->GetLockButton()->IsShown());
    // The tooltip is made on the first click, so there is none to ask for before it.
    EXPECT_EQ(bar->GetLockTooltip(), nullptr);
    Veltrano::Test::ClickButton(bar->GetLockButton());
    TooltipPopup* tip = bar->GetLockTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->GetSize(), wxSize(284, 94));
    EXPECT_NE(tip->GetLabel().Find(_("参会人加入会议")), wxNOT_FOUND);
    Veltrano::Test::ClickButton(bar->GetLockButton());
    EXPECT_EQ(bar->GetLockTooltip(), tip) << "the second touch reuses the tooltip";
    // The limit of 10 seconds is well above the 3000 ms display time, so a slow machine does not
    // fail the test.
    EXPECT_TRUE(GuiTest::Pump([tip] { return !tip->IsShown(); }, 10000)) << "hidden after its 3000 ms";
    EXPECT_EQ(bar->GetLockTooltip(), tip) << "kept for the next touch";

    bar->OnLocked(false);
    EXPECT_FALSE(bar->GetLockButton()->IsShown());
    bar->OnLocked(true);
    EXPECT_TRUE(bar->GetLockButton()->IsShown());
    bar->Destroy();
}

// The locked bar as the screen shows it over the meeting: a white lock on the bar's own dark
// body, clear of the code's last digit.
TEST_F(TitlebarTest, OnScreenLockIsAWhiteLockOnTheDarkBarBesideTheCode) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    wxPanel* host = ShownHost();
    // The luma of this green is (48 * 3 + 144 * 6 + 64) / 10 = 107, which is neither dark (< 40)
    // nor bright (> 200) below. Bare background therefore counts for neither side.
    const wxColour meeting(0x30, 0x90, 0x40);
    host->SetBackgroundColour(meeting);
    host->Refresh();
    auto* bar = new Titlebar(host, 293, Style::TITLEBAR_SIZE.y);
    bar->SetInviteCode("12345678");
    bar->Move(0, 0);
    bar->Show();
    bar->OnLocked(true);
    // The capture must come after the window is viewable and has had time to paint; taken earlier,
    // it could show the bare host.
    PumpUntilViewable(bar);
    PumpFor(300);
    Veltrano::Test::XPixels pixels;
    const wxRect barRect = bar->GetScreenRect();
    ASSERT_TRUE(Veltrano::Test::SaveScreenshot("titlebar-locked", pixels, barRect));
    // The position is relative to the bar, and so are the captured pixels, because the shot is
    // cropped to barRect.
    const wxRect lock(bar->GetLockButton()->GetPosition(), bar->GetLockButton()->GetSize());
    const auto luma = [&](int x, int y) {
        const uint32_t p = pixels.At(x, y);
        return (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
    };
    int dark = 0, bright = 0;
    for (int y = lock.y; y < lock.GetBottom(); ++y) {
        for (int x = lock.x; x < lock.GetRight(); ++x) {
            const uint32_t l = luma(x, y);
            dark += l < 40;
            bright += l > 200;
        }
    }
    const int area = lock.width * lock.height;
    EXPECT_GT(dark, area / 2) << "the lock stands on the bar's black body";
    EXPECT_GT(bright, area / 20) << "white strokes of the lock";
    // The last column of the code's white pixels lies left of the lock, with a gap.
    int lastTextColumn = -1;
    for (int x = 0; x < lock.x; ++x) {
        // Four rows at the top and at the bottom are left out, so the outline along the edge is
        // not taken for text.
        for (int y = 4; y < barRect.height - 4; ++y) {
            if (luma(x, y) > 200) {
                lastTextColumn = x;
                break;
            }
        }
    }
    EXPECT_LE(lastTextColumn, lock.x - VTStyle::padding_almost_none);
    int firstLockColumn = -1;
    // The inner break only leaves the row loop; the test on firstLockColumn ends the column loop
    // at the first hit.
    for (int x = lock.x; x < lock.GetRight() && firstLockColumn < 0; ++x) {
        for (int y = lock.y; y < lock.GetBottom(); ++y) {
            if (luma(x, y) > 200) {
                firstLockColumn = x;
                break;
            }
        }
    }
    // Without a bright column the value stays -1 and the distance below would mean nothing.
    ASSERT_GE(firstLockColumn, 0);
    EXPECT_GE(firstLockColumn - lastTextColumn, VTStyle::padding_almost_none) << "code and lock apart";
    bar->Destroy();
}
