// The toolbox on a private display with a compositing manager: real pointer clicks and what
// the screen shows, over a meeting of coloured stand-in tiles.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "service/QRCodeProvider.h"
#include "support/FakeControllers.h"
#include "support/QrDecode.h"
#include "support/Screenshot.h"
#include "view/meeting/MeetingTesting.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/meeting/Toolbox/ToolboxHeader.h"
#include "view/meeting/Toolbox/ToolboxHome.h"
#include "view/meeting/Toolbox/ToolboxInviteBody.h"
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"
#include "view/setting/SettingBody.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;
using Veltrano::Test::MeetingViewTest;

namespace {

// Four clearly different colours, none of them black, so that a screen pixel tells which tile
// shows through.
const wxColour TILE_COLOURS[] = {wxColour(0xC0, 0x30, 0x30), wxColour(0x30, 0xA0, 0x40),
                                 wxColour(0x30, 0x50, 0xC0), wxColour(0xC0, 0xB0, 0x20)};

// Packs a colour as 0xRRGGBB to match screen pixels with their top byte masked off. The first tile
// becomes 0xC03030.
uint32_t Rgb(const wxColour& c) {
    return (static_cast<uint32_t>(c.Red()) << 16) | (c.Green() << 8) | c.Blue();
}

}  // namespace

// Puts a real toolbox over four coloured tiles and judges it by the pixels of the root window. The
// controller only records calls, so a click can be checked without an engine.
class ToolboxOnScreenTest : public MeetingViewTest {
protected:
    void SetUp() override {
        MeetingViewTest::SetUp();
        // Without a private display nothing is built and m_toolbox stays null. Each test therefore
        // has to begin with the display requirement, before it touches the toolbox.
        if (IsSkipped() || !OnPrivateDisplay()) {
            return;
        }
        // A gallery of four tiles filling the screen.
        wxPanel* host = MakeHost(wxPoint(0, 0), wxSize(1920, 1080));
        for (int i = 0; i < 4; ++i) {
            // The index is split into column i % 2 and row i / 2: tile 1 starts at (960, 0), tile
            // 2 at (0, 540) and tile 3 at (960, 540). Together they cover 1920 by 1080.
            auto* tile = new wxPanel(host, wxID_ANY, wxPoint((i % 2) * 960, (i / 2) * 540), wxSize(960, 540));
            tile->SetBackgroundColour(TILE_COLOURS[i]);
        }
        ShowFrame(300);
        m_toolbox = new Toolbox();
        m_toolbox->Create(host, "12345678", nullptr, &m_controller);
        m_toolbox->Move(Style::TOOLBOX_LEFT_POSITION);
        m_toolbox->SetInviteCode("12345678");
        m_toolbox->SetParticipants(3);
        // "me" is both host and local participant, which puts it in row 0 and makes the host's
        // controls available in the footer.
        m_toolbox->UpdateParticipants({Veltrano::Test::MakeParticipant("me", true, true),
                                       Veltrano::Test::MakeParticipant("u2"),
                                       Veltrano::Test::MakeParticipant("u3")});
        m_toolbox->EnableControl(true);
        m_toolbox->Show();
        // Shown is not yet visible on screen. The test waits until the window is viewable, then a
        // little longer so that drawing and compositing can settle before pixels are read.
        PumpUntilViewable(m_toolbox);
        PumpFor(300);
    }
    void TearDown() override {
        if (m_toolbox) {
            m_toolbox->Destroy();
        }
        MeetingViewTest::TearDown();
    }
    // Real click at the centre of a window, then time for the toolkit to deliver it.
    static void Click(wxWindow* window) {
        Veltrano::Test::ClickCentre(window);
        PumpFor(100);
    }
    // Moves the real pointer and clicks at a screen position, for targets such as list cells that
    // are not windows of their own.
    static void ClickAt(const wxPoint& screen) {
        wxUIActionSimulator sim;
        sim.MouseMove(screen);
        sim.MouseClick();
        PumpFor(100);
    }
    uint32_t ScreenAt(const wxPoint& p) {
        Veltrano::Test::XPixels pixels;
        if (!Veltrano::Test::ReadDrawable(Veltrano::Test::RootWindowId(), wxRect(p, wxSize(1, 1)), pixels)) {
            // A failed read returns a value with the top byte set. Successful reads are masked to
            // 24 bits, so the failure can never be equal to a colour.
            return 0xFFFFFFFF;
        }
        return pixels.At(0, 0) & 0xFFFFFF;
    }

    Veltrano::Test::RecordingMeetingController m_controller;
    Toolbox* m_toolbox = nullptr;
};

TEST_F(ToolboxOnScreenTest, OnScreenPagesOverTheTilesWithRoundedCorners) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    const wxPoint origin = m_toolbox->GetScreenPosition();
    // Home page: the tile shows through the cut corners, the header and the sharing button draw.
    Veltrano::Test::XPixels pixels;
    ASSERT_TRUE(Veltrano::Test::SaveScreenshot("toolbox-home", pixels));
    EXPECT_EQ(pixels.At(origin.x, origin.y) & 0xFFFFFF, Rgb(TILE_COLOURS[0])) << "rounded corner";
    // The lower corner lies over tile 2, the one below tile 0, because the toolbox reaches across
    // the boundary at y = 540.
    EXPECT_EQ(pixels.At(origin.x + 2, origin.y + 520 - 2) & 0xFFFFFF, Rgb(TILE_COLOURS[2])) << std::hex;
    EXPECT_EQ(pixels.At(origin.x + 200, origin.y + 4) & 0xFFFFFF, Rgb(VTStyle::color_primary)) << "header";
    const wxRect sharing = m_toolbox->GetHome()->GetSharingButton()->GetScreenRect();
    // The sample is taken near the button's lower left edge, 4 pixels in and 14 up, to meet its
    // fill and not its icon or label.
    EXPECT_EQ(pixels.At(sharing.x + 4, sharing.GetBottom() - 14) & 0xFFFFFF, Rgb(VTStyle::color_secondary));

    // The invite button opens the invite page: its QR code read back from the screen.
    Click(&m_toolbox->GetHeader()->GetInviteButton());
    ASSERT_TRUE(Pump([&] { return m_toolbox->GetInvite()->IsShown(); }, 5000));
    const wxRect invite = m_toolbox->GetInvite()->GetScreenRect();
    std::string decoded;
    // The page may be shown before its code is on the screen, so the grab is repeated until
    // something decodes, for at most ten seconds. The result is checked afterwards, where a
    // mismatch prints both strings.
    Pump(
        [&] {
            decoded = Veltrano::Test::DecodeQr(Veltrano::Test::GrabScreen(invite));
            return !decoded.empty();
        },
        10000);
    EXPECT_EQ(decoded, QRCodeProvider::MeetingShareLink("12345678"));
    ASSERT_TRUE(Veltrano::Test::SaveScreenshot("toolbox-invite", pixels));

    // Back, then the participants page; a real click on the own microphone mutes it.
    Click(&m_toolbox->GetHeader()->GetBreadButton());
    ASSERT_TRUE(Pump([&] { return m_toolbox->GetHome()->IsShown(); }, 5000));
    PumpFor(200);
    Click(&m_toolbox->GetHeader()->GetParticipantsButton());
    ToolboxParticipantsBody* list = m_toolbox->GetParticipants();
    ASSERT_TRUE(Pump([&] { return list->IsShown(); }, 5000));
    PumpFor(300);
    ASSERT_TRUE(Veltrano::Test::SaveScreenshot("toolbox-participants", pixels));
    // Row 0 is "me", who is host and so stands first, and column 2 holds the microphone.
    const wxRect cell = list->GetItemRect(list->GetModel()->GetItem(0), list->GetColumn(2));
    ASSERT_FALSE(cell.IsEmpty());
    // The item rectangle is relative to the list's inner window, so it is converted from there.
    // The click lands 8 pixels from the cell's left edge at half height.
    ClickAt(list->GetMainWindow()->ClientToScreen(cell.GetPosition()) + wxPoint(8, cell.height / 2));
    ASSERT_TRUE(Pump([&] { return !m_controller.calls.empty(); }, 5000));
    // The recorded call shows that the click went through the list's own handling to the
    // controller with the local uid.
    EXPECT_EQ(m_controller.calls[0].op, "Mute");
    EXPECT_EQ(m_controller.calls[0].args, std::vector<std::string>{"me"});

    // The host's "more" opens the host control popup, whose corners show the meeting below.
    ToolboxFooter* footer = m_toolbox->GetFooter();
    ASSERT_TRUE(footer->GetMoreButton().IsShown());
    Click(&footer->GetMoreButton());
    ControlPopup* popup = footer->GetControlPopup();
    ASSERT_TRUE(Pump([&] { return popup->IsShown(); }, 5000));
    PumpFor(300);
    const wxPoint corner = popup->GetScreenPosition();
    ASSERT_TRUE(Veltrano::Test::SaveScreenshot("toolbox-host-controls", pixels));
    // What lies beneath (the toolbox) shows in the corner, as just left of the popup.
    const uint32_t beneath = pixels.At(corner.x - 2, corner.y) & 0xFFFFFF;
    // The popup's body is black. If the background were black too, the corner comparison below
    // would pass even with a square, opaque corner.
    EXPECT_NE(beneath, 0u);
    EXPECT_EQ(pixels.At(corner.x, corner.y) & 0xFFFFFF, beneath) << std::hex << pixels.At(corner.x, corner.y);
    // Halfway along the top edge there is no rounding, so the body must already be there one pixel
    // below the top.
    EXPECT_EQ(pixels.At(corner.x + popup->GetSize().x / 2, corner.y + 1) & 0xFFFFFF, 0u) << "black body";
}

TEST_F(ToolboxOnScreenTest, OnScreenSettingsPageCoversTheFooterAndTheToolboxHidesWhenIdle) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    // Shortens the idle time to 1.5 seconds so that hiding can be awaited. No input follows the
    // click on the settings button, which lets the timer run out.
    m_toolbox->SetIdleTimeout(1500);
    m_toolbox->ResetTimer();
    Click(&m_toolbox->GetFooter()->GetSettingButton());
    ASSERT_TRUE(Pump([&] { return m_toolbox->GetSettingsPage()->IsShown(); }, 5000));
    // The settings page takes over the footer's area, so the footer must be hidden while it is
    // open.
    EXPECT_FALSE(m_toolbox->GetFooter()->IsShown());
    PumpFor(300);
    Veltrano::Test::XPixels pixels;
    ASSERT_TRUE(Veltrano::Test::SaveScreenshot("toolbox-settings", pixels));
    ASSERT_TRUE(Pump([&] { return !m_toolbox->IsShown(); }, 10000));
    PumpFor(300);
    const wxPoint inside = Style::TOOLBOX_LEFT_POSITION + wxPoint(200, 200);
    // The toolbox is hidden by then, and a point that was inside it must show tile 2 again. This
    // catches a window that counts as hidden but leaves its picture on the screen.
    EXPECT_EQ(ScreenAt(inside), Rgb(TILE_COLOURS[2])) << "gone from the screen";
}

TEST_F(ToolboxOnScreenTest, OnScreenHeaderShowsTheCodeAgainBackHome) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    // The header's rectangle is taken once, before any page change, so both captures cover the
    // same pixels and can be compared whole.
    const wxRect header = m_toolbox->GetHeader()->GetScreenRect();
    Veltrano::Test::XPixels first;
    ASSERT_TRUE(Veltrano::Test::SaveScreenshot("toolbox-header-first", first, header));
    Click(&m_toolbox->GetHeader()->GetParticipantsButton());
    ASSERT_TRUE(Pump([&] { return m_toolbox->GetParticipants()->IsShown(); }, 5000));
    PumpFor(200);
    Click(&m_toolbox->GetHeader()->GetBreadButton());
    ASSERT_TRUE(Pump([&] { return m_toolbox->GetHome()->IsShown(); }, 5000));
    Veltrano::Test::XPixels again;
    // Repeats the capture until it equals the first one, for up to three seconds, since the
    // rebuilt header may take some time to be painted.
    Pump(
        [&] {
            return Veltrano::Test::ReadDrawable(Veltrano::Test::RootWindowId(), header, again) &&
                   again.argb == first.argb;
        },
        3000);
    // The last capture is saved before the comparison, so a picture is left to look at when they
    // differ.
    Veltrano::Test::SaveArtifact("toolbox-header-again", again);
    EXPECT_TRUE(again.argb == first.argb) << "the home header as it was first shown";
}
