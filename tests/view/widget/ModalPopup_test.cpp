/*
 * Checks a translucent mask window that covers the display, holds a popup at its centre and is
 * shown and hidden together with it. The tests cover placement, the mask's pixels, clicks on the
 * mask or the popup, and the forwarding of button events to the mask's owner. A helper creates the
 * mask around a popup window or a plain panel, and the tests then drive it by direct calls, by
 * synthetic events or by real pointer clicks. Forwarded events and screen updates arrive later, so
 * those checks pump the event loop first.
 */
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/popupwin.h>
#include <wx/uiaction.h>

#include "support/GuiTest.h"
#include "view/widget/ModalPopup.h"

using namespace Veltrano;
using Veltrano::Test::GuiTest;
using Veltrano::Test::XPixels;

namespace {

const long MASK_STYLE = wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;

// The owner: a plain frame that counts the button events queued to it.
class Owner : public wxFrame {
public:
    // Borderless and as large as the assumed 1920 x 1080 display.
    Owner() : wxFrame(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(1920, 1080), wxBORDER_NONE) {
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            ++buttons;
            lastId = e.GetId();
        });
    }
    int buttons = 0;
    int lastId = 0;
};

// An owner-drawn white window standing for the screen under the mask.
class WhiteFrame : public OwnerDrawWindow<wxFrame> {
public:
    // The alpha channel is added after the fill and starts out opaque, so the window is solid
    // white.
    wxBitmap DrawContent() override {
        wxImage image(GetSize());
        image.SetRGB(wxRect(GetSize()), 255, 255, 255);
        image.InitAlpha();
        return wxBitmap(image);
    }
};

// The popup is built with its default constructor and gets its window from the mask's Create(), so
// its size can be set only afterwards. The colour is set here too, since the mask is drawn from
// it. Destroying the mask is left to the test.
template <class T>
ModalPopup<T>* MakeMask(wxWindow* owner, bool closeOnMaskClick, const wxSize& popupSize) {
    auto* mask = new ModalPopup<T>(new T, closeOnMaskClick);
    EXPECT_TRUE(mask->Create(owner, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, MASK_STYLE));
    mask->SetBackgroundColour(*wxBLACK);
    mask->GetContent()->SetSize(popupSize);
    return mask;
}

// In screen coordinates, which is what the pointer simulator expects.
wxPoint Centre(const wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// Pumps between the move and the click, so that the window under the pointer has seen it arrive
// before the button goes down.
void Click(const wxPoint& at) {
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    GuiTest::PumpFor(50);
    sim.MouseClick();
}

}  // namespace

class ModalPopupTest : public GuiTest {};

TEST_F(ModalPopupTest, CoversTheDisplayAndCentresThePopupTruncatingHalves) {
    Owner* owner = new Owner;
    // The odd size fixes the rounding: (1920 - 401) / 2 = 759.5 becomes 759 and (1080 - 301) / 2 =
    // 389.5 becomes 389. Halving each side before subtracting would give 760 and 390.
    struct Case {
        wxSize popup;
        wxPoint expected;
    } cases[] = {{{400, 300}, {760, 390}}, {{401, 301}, {759, 389}}};
    for (const Case& c : cases) {
        auto* mask = MakeMask<wxPopupWindow>(owner, true, c.popup);
        EXPECT_EQ(mask->GetSize(), wxGetDisplaySize());
        EXPECT_FALSE(mask->IsShown());
        EXPECT_FALSE(mask->GetContent()->IsShown());
        EXPECT_EQ(mask->GetContent()->GetParent(), mask);
        // Show() returns whether the state changed, and the popup follows within the same call; no
        // events are pumped before the checks.
        EXPECT_TRUE(mask->Show(true));
        EXPECT_TRUE(mask->GetContent()->IsShown());
        EXPECT_EQ(mask->GetContent()->GetScreenPosition(), mask->GetScreenPosition() + c.expected);
        EXPECT_FALSE(mask->Show(true)) << "already shown: no change";
        EXPECT_TRUE(mask->Show(false));
        EXPECT_FALSE(mask->GetContent()->IsShown());
        mask->Destroy();
    }
    owner->Destroy();
}

TEST_F(ModalPopupTest, MaskImageIsTheBackgroundColourAtHalfOpacity) {
    Owner* owner = new Owner;
    auto* mask = MakeMask<wxPanel>(owner, true, wxSize(400, 300));
    const wxImage image = mask->DrawContent().ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    for (const wxPoint& p : {wxPoint(0, 0), wxPoint(960, 540), wxPoint(1919, 1079)}) {
        // Half of 255 cut to a whole number, 127, checked in two opposite corners and at the
        // centre.
        EXPECT_EQ(image.GetAlpha(p.x, p.y), 127);
        EXPECT_EQ(image.GetRed(p.x, p.y), 0);
        EXPECT_EQ(image.GetGreen(p.x, p.y), 0);
        EXPECT_EQ(image.GetBlue(p.x, p.y), 0);
    }

    // Without a colour of the owner's: the toolkit's default, still at half opacity.
    auto* plain = new ModalPopup<wxPanel>(new wxPanel, false);
    ASSERT_TRUE(plain->Create(owner, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, MASK_STYLE));
    EXPECT_EQ(plain->DrawContent().ConvertToImage().GetAlpha(5, 5), 127);
    mask->Destroy();
    plain->Destroy();
    owner->Destroy();
}

TEST_F(ModalPopupTest, MaskDrawableHoldsTheTranslucentBlack) {
    if (!Veltrano::Test::ScreenHasRgbaVisual()) {
        GTEST_SKIP() << "this display has no RGBA visual";
    }
    Owner* owner = new Owner;
    auto* mask = MakeMask<wxPopupWindow>(owner, true, wxSize(400, 300));
    mask->Show(true);
    XPixels pixels;
    // The point (5, 5) lies outside the popup, and 0x7F000000 is black with an alpha of 127. The
    // wait is needed because the pixels reach the window some time after Show().
    ASSERT_TRUE(Pump([&] {
        return Veltrano::Test::ReadDrawable(Veltrano::Test::NativeWindowId(mask), wxRect(0, 0, 1920, 1080), pixels) &&
               pixels.At(5, 5) == 0x7F000000u;
    })) << std::hex << pixels.At(5, 5);
    // The alpha byte needs a window of 32 bits a pixel; at 24 it would have no place.
    EXPECT_EQ(pixels.depth, 32);
    EXPECT_EQ(pixels.At(1919, 1079), 0x7F000000u);
    mask->Destroy();
    owner->Destroy();
}

TEST_F(ModalPopupTest, OnScreenClickOnTheMaskClosesOnlyWhenAllowedAndClicksInsideThePopupDoNot) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Owner* owner = new Owner;
    owner->Show();
    for (bool closeOnMaskClick : {true, false}) {
        SCOPED_TRACE(closeOnMaskClick);
        auto* mask = MakeMask<wxPopupWindow>(owner, closeOnMaskClick, wxSize(400, 300));
        mask->Show(true);
        ASSERT_TRUE(Pump([&] { return mask->IsShownOnScreen() && mask->GetContent()->IsShownOnScreen(); }));
        PumpFor(200);

        Click(Centre(mask->GetContent()));
        PumpFor(300);
        EXPECT_TRUE(mask->IsShown()) << "a click inside the popup";
        EXPECT_TRUE(mask->GetContent()->IsShown());

        // Well outside the popup, which covers x 760 to 1159 and y 390 to 689.
        Click(wxPoint(100, 100));
        if (closeOnMaskClick) {
            EXPECT_TRUE(Pump([&] { return !mask->IsShown() && !mask->GetContent()->IsShown(); }));
        } else {
            // That nothing happens cannot be waited for as a condition, so a fixed time is given
            // for a wrong close to show itself.
            PumpFor(300);
            EXPECT_TRUE(mask->IsShown());
            EXPECT_TRUE(mask->GetContent()->IsShown());
        }
        mask->Destroy();
        PumpFor(50);
    }
    owner->Destroy();
}

TEST_F(ModalPopupTest, PopupHidingItselfHidesTheMask) {
    Owner* owner = new Owner;
    auto* mask = MakeMask<wxPopupWindow>(owner, false, wxSize(200, 100));
    mask->Show(true);
    // The mask must follow within this call, even though closing by a click on the mask is off.
    mask->GetContent()->Hide();
    EXPECT_FALSE(mask->IsShown());
    mask->Show(true);
    EXPECT_TRUE(mask->GetContent()->IsShown()) << "shown again with the mask";
    mask->Destroy();
    owner->Destroy();
}

TEST_F(ModalPopupTest, PopupButtonReachesTheOwnerAsAQueuedCopyAfterTheHandlerReturns) {
    Owner* owner = new Owner;
    for (bool closeOnMaskClick : {true, false}) {
        auto* mask = MakeMask<wxPanel>(owner, closeOnMaskClick, wxSize(200, 100));
        wxPanel* popup = mask->GetContent();
        wxCommandEvent click(wxEVT_BUTTON, 4242);
        click.SetEventObject(popup);
        // Handled synchronously, so a mask that called its owner directly would already have
        // raised the count by the next line.
        popup->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(owner->buttons, 0) << "not while the click is handled";
        ASSERT_TRUE(Pump([&] { return owner->buttons == 1; }));
        EXPECT_EQ(owner->lastId, 4242);
        // Reset for the second mask, whose wait again expects a count of exactly 1.
        owner->buttons = 0;
        mask->Destroy();
    }

    // A mask without a parent forwards nothing.
    auto* orphan = new ModalPopup<wxPanel>(new wxPanel, true);
    ASSERT_TRUE(orphan->Create(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, MASK_STYLE));
    wxCommandEvent click(wxEVT_BUTTON, 7);
    orphan->GetContent()->GetEventHandler()->ProcessEvent(click);
    PumpFor(100);
    EXPECT_EQ(owner->buttons, 0);
    orphan->Destroy();
    owner->Destroy();
}

TEST_F(ModalPopupTest, OnScreenTheMaskDarkensItsOwnerByHalf) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    auto* under = new WhiteFrame;
    ASSERT_TRUE(under->Create(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(1920, 1080), wxBORDER_NONE));
    under->Show();
    XPixels screen;
    // Waits until white has reached the screen, so that the mask is measured against a known
    // background.
    ASSERT_TRUE(Pump([&] {
        return Veltrano::Test::ReadDrawable(Veltrano::Test::RootWindowId(), wxRect(0, 0, 20, 20), screen) &&
               screen.At(10, 10) == 0xFFFFFFFFu;
    }));
    auto* mask = MakeMask<wxPopupWindow>(under, true, wxSize(400, 300));
    mask->Show(true);
    // Any one channel will do, since white under black stays grey; this takes the lowest byte.
    auto grey = [](uint32_t p) { return static_cast<int>(p & 0xFF); };
    // Black with an alpha of 127 over white leaves 255 - 127 = 128. The margin of 2 allows for
    // rounding in the blend, and reading the root window gives the combined picture, not the
    // mask's own pixels.
    EXPECT_TRUE(Pump([&] {
        return Veltrano::Test::ReadDrawable(Veltrano::Test::RootWindowId(), wxRect(0, 0, 20, 20), screen) &&
               std::abs(grey(screen.At(10, 10)) - 128) <= 2;
    })) << std::hex << screen.At(10, 10);
    mask->Destroy();
    under->Destroy();
}
