/*
 * Checks the invite page by drawing it to a bitmap and decoding the QR code found there, so the
 * picture itself is tested against the share link. The draw counter shows when the page really
 * redraws, and single pixels show the page colour, the card and the veil over it.
 */
#include <gtest/gtest.h>

#include "service/QRCodeProvider.h"
#include "support/QrDecode.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/ToolboxInviteBody.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::MeetingViewTest;

class ToolboxInviteBodyTest : public MeetingViewTest {
protected:
    ToolboxInviteBody* MakePage(const wxString& code) {
        wxPanel* host = ShownHost();
        auto* page = new ToolboxInviteBody(code);
        page->SetBackgroundColour(VTStyle::color_primary);
        page->Create(host, 16080, wxPoint(0, 58), wxSize(392, 392));
        return page;
    }
};

TEST_F(ToolboxInviteBodyTest, QrCodeDecodesToTheShareLinkOfTheCode) {
    ToolboxInviteBody* page = MakePage("12345678");
    EXPECT_GE(page->GetDrawCount(), 1) << "drawn once its window exists";
    wxImage image = page->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::DecodeQr(image), QRCodeProvider::MeetingShareLink("12345678"));
    // Pixel (2, 2) lies outside the code's card, so it must keep the background set before Create.
    EXPECT_EQ(Veltrano::Test::PixelOf(image, 2, 2), VTStyle::color_primary);
    // A new code rebuilds the code.
    page->SetInviteCode("87654321");
    image = page->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::DecodeQr(image), QRCodeProvider::MeetingShareLink("87654321"));
}

TEST_F(ToolboxInviteBodyTest, LockVeilsTheCodeAndRedrawsOnlyOnChange) {
    ToolboxInviteBody* page = MakePage("12345678");
    const int before = page->GetDrawCount();
    page->EnableInvite(false);
    page->EnableInvite(false);
    // Two identical calls may add one draw only, hence before + 1.
    EXPECT_EQ(page->GetDrawCount(), before + 1) << "the second lock changes nothing";
    const wxImage veiled = page->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::DecodeQr(veiled), "");
    // The white card under the veil: 10 % of white over the page colour.
    const wxColour card = Veltrano::Test::PixelOf(veiled, 392 / 2 - 100, 392 / 2 - 100);
    // In integer arithmetic 34 * 229 / 255 is 30 and 255 * 26 / 255 is 26, so about 56 is
    // expected. The tolerance of 3 absorbs rounding in the blend. The sampled point is (96, 96),
    // as 392 / 2 - 100 is 96.
    const int expected = 0x22 * 229 / 255 + 255 * 26 / 255;
    EXPECT_NEAR(card.Red(), expected, 3);
    page->EnableInvite(true);
    const wxImage open = page->DrawContent().ConvertToImage();
    EXPECT_EQ(Veltrano::Test::DecodeQr(open), QRCodeProvider::MeetingShareLink("12345678"));
    EXPECT_EQ(Veltrano::Test::PixelOf(open, 392 / 2 - 100, 392 / 2 - 100), *wxWHITE);

    // With a width of zero there is nothing to draw on, and the page must hand back an invalid
    // bitmap.
    page->SetSize(0, 392);
    EXPECT_FALSE(page->DrawContent().IsOk());
}
