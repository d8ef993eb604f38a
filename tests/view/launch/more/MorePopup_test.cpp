// The More menu: its options by server mode, what releasing an option opens, and the feedback
// card's code read back from the screen.
#include <string>

#include <gtest/gtest.h>

#include "../../setting/SettingTesting.h"
#include "service/QRCodeProvider.h"
#include "service/ServerConfig.h"
#include "support/QrDecode.h"
#include "support/Screenshot.h"
#include "view/launch/more/MorePopup.h"
#include "view/widget/Style.h"
#include "view/widget/WidgetTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

constexpr ServerMode kPublicMode = 0;

// The server mode lives in the shared ServerConfig, so it is set back to public before and after
// each test. m_menu is a child of m_host and is deleted with it; it keeps the address of
// m_controller, which as a member lasts until after TearDown.
class MorePopupTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::remove(ConfigFile::Path().utf8_str());
        ServerConfig::GetServerConfig()->SetCurrentServerMode(kPublicMode, false, false, 0);
        m_host = MakeHost(wxPoint(0, 0), wxSize(400, 400));
        ShowFrame(50);
        m_menu = new MorePopup(&m_controller);
        m_menu->Create(m_host, wxBORDER_NONE);
        m_menu->SetBackgroundColour(*wxWHITE);
    }
    void TearDown() override {
        ServerConfig::GetServerConfig()->SetCurrentServerMode(kPublicMode, false, false, 0);
        GuiTest::TearDown();
    }

    // Set the server mode before calling this, because the height follows the option count: 12 +
    // 42 * 3 = 138 for three options and 96 for two.
    void Open() {
        m_menu->SetClientSize(80, 12 + 42 * MorePopup::GetOptionCount());
        m_menu->Move(100, 100);
        m_menu->Popup();
        SettlePending();
    }

    // Hands the event straight to the option's handler, so the result does not depend on where the
    // real pointer is, and its direct effects can be checked as soon as this returns.
    static void Mouse(wxWindow& option, wxEventType type) {
        wxMouseEvent event(type);
        event.SetEventObject(&option);
        option.GetEventHandler()->ProcessEvent(event);
    }

    RecordingSettingController m_controller;
    wxPanel* m_host = nullptr;
    MorePopup* m_menu = nullptr;
};

}  // namespace

// Options are 40 high and start at y = 6. With feedback shown, About is third, at 6 + 2 * 40 = 86;
// without it About takes the second place, at 46.
TEST_F(MorePopupTest, PrivateServerHidesFeedbackAndAboutMovesUp) {
    struct Case {
        ServerMode mode;
        int options;
        bool feedback;
        int aboutY;
    } cases[] = {{kPublicMode, 3, true, 86}, {SERVER_MODE_PRIVATE, 2, false, 46}};
    // Both modes use the same menu object, so the options must be laid out again at an opening and
    // not just when the menu is created.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ServerConfig::GetServerConfig()->SetCurrentServerMode(c.mode, false, false, 0);
        EXPECT_EQ(MorePopup::GetOptionCount(), c.options);
        Open();
        EXPECT_EQ(m_menu->GetFeedbackButton().IsShown(), c.feedback);
        EXPECT_EQ(m_menu->GetSettingButton().GetPosition(), wxPoint(0, 6));
        EXPECT_EQ(m_menu->GetAboutButton().GetPosition(), wxPoint(0, c.aboutY));
        EXPECT_EQ(m_menu->GetAboutButton().GetSize(), wxSize(80, 40));
        m_menu->Dismiss();
        SettlePending();
    }
}

TEST_F(MorePopupTest, ReleasingAnOptionShowsItsCardThenClosesTheMenu) {
    int aboutOpened = 0;
    m_menu->SetAboutOpener([&] { ++aboutOpened; });
    struct Case {
        const char* name;
        // The references are taken once, before the first opening, so the buttons must stay the
        // same objects while the menu opens and closes.
        wxButton& option;
        std::function<bool()> cardShown;
    } cases[] = {
        {"settings", m_menu->GetSettingButton(), [&] { return m_menu->GetSettingModal().IsShown(); }},
        {"feedback", m_menu->GetFeedbackButton(), [&] { return m_menu->GetFeedbackModal().IsShown(); }},
        {"about", m_menu->GetAboutButton(), [&] { return aboutOpened == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Mouse(c.option, wxEVT_LEFT_DOWN);
        EXPECT_EQ(c.option.GetBackgroundColour(), Style::BACK_PRESS_COLOR_1);
        Mouse(c.option, wxEVT_LEFT_UP);
        EXPECT_EQ(c.option.GetBackgroundColour(), *wxWHITE);
        EXPECT_TRUE(c.cardShown());
        EXPECT_TRUE(m_menu->IsShown()) << "the menu closes on the next turn of the loop";
        // The close is put off until after the release handler, so the loop has to run before the
        // menu is gone.
        EXPECT_TRUE(Pump([&] { return !m_menu->IsShown(); }, 3000));
        // Cards outlive the menu's closing; hiding them here keeps one case's card from staying up
        // during the next.
        m_menu->GetSettingModal().Show(false);
        m_menu->GetFeedbackModal().Show(false);
        SettlePending();
    }
    // The same settings card comes back at the next opening.
    SettingPopup* card = m_menu->GetSettingPopup();
    Open();
    Mouse(m_menu->GetSettingButton(), wxEVT_LEFT_DOWN);
    Mouse(m_menu->GetSettingButton(), wxEVT_LEFT_UP);
    EXPECT_EQ(m_menu->GetSettingPopup(), card);
    EXPECT_TRUE(card->IsShown());
    EXPECT_EQ(card->GetSize(), wxSize(530, 660));
    m_menu->GetSettingModal().Show(false);
    SettlePending();
}

// Once the capture is lost, no release will follow to clear the pressed colour, so this event must
// do it. It must not count as a release either: the feedback card stays closed.
TEST_F(MorePopupTest, LosingTheCaptureAfterAPressRestoresWhite) {
    Open();
    wxButton& option = m_menu->GetFeedbackButton();
    Mouse(option, wxEVT_LEFT_DOWN);
    // Made by hand, since the simulated press gives no real capture to lose.
    wxMouseCaptureLostEvent lost(option.GetId());
    lost.SetEventObject(&option);
    option.GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(option.GetBackgroundColour(), *wxWHITE);
    EXPECT_FALSE(m_menu->GetFeedbackModal().IsShown());
}

TEST_F(MorePopupTest, FeedbackCodeOnScreenDecodesToTheFeedbackLink) {
    ModalPopup<FeedbackPopup>& mask = m_menu->GetFeedbackModal();
    FeedbackPopup* card = mask.GetContent();
    // Shows the card through its mask directly, without the menu, so just the card is under test.
    mask.Show(true);
    SettlePending();
    EXPECT_EQ(card->GetSize(), wxSize(680, 432));
    EXPECT_EQ(card->GetQrPanel()->GetSize(), wxSize(180, 180));
    EXPECT_EQ(card->GetCloseButton()->GetRect(), wxRect(638, 18, 24, 24));
    const std::string link = QRCodeProvider::FeedbackLink(QRCodeProvider::GetProductId(), QRCodeProvider::GetSn());
    // `decoded` stays empty if no code is ever read, and an empty link would then match it.
    ASSERT_FALSE(link.empty());
    std::string decoded;
    // The code may be painted some time after the card appears, so a fresh picture is taken on
    // each try, for up to ten seconds.
    Pump([&] {
        decoded = DecodeQr(GrabClient(card->GetQrPanel()));
        return !decoded.empty();
    }, 10000);
    EXPECT_EQ(decoded, link);
    // The card's edge is white: no debug border shows.
    const wxImage shot = GrabClient(card);
    EXPECT_EQ(PixelOf(shot, 0, 0), *wxWHITE);
    // The card is 680 by 432, so this is its last pixel, in the corner opposite (0, 0).
    EXPECT_EQ(PixelOf(shot, 679, 431), *wxWHITE);
    XPixels pixels;
    SaveScreenshot("feedback-popup", pixels, card->GetScreenRect());
    // A re-layout after each paint settles: the code is not painted over and over.
    const int paints = card->GetQrPaintCount();
    PumpFor(300);
    // One more paint is allowed, as one may still have been pending when the count was taken.
    EXPECT_LE(card->GetQrPaintCount() - paints, 1);

    wxCommandEvent click(wxEVT_BUTTON, card->GetCloseButton()->GetId());
    card->GetCloseButton()->GetEventHandler()->ProcessEvent(click);
    SettlePending();
    EXPECT_FALSE(card->IsShown());
    // The mask must go along with the card, or it would stay over the host with nothing left on it
    // to close.
    EXPECT_FALSE(mask.IsShown());
}
