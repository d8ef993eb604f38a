/*
 * Tests the navigator of the home screen: the agreement shown at login, its three buttons, the
 * join dial behind its mask, the layout per server mode and the remote-control code. Most tests
 * store the accepted agreement version before OnLogined(), because otherwise that call opens a
 * modal menu and waits for an answer. Tests that want the menu create a ModalAnswer first, which
 * presses a button from inside the loop. Button clicks end as events in the recorder, where the
 * tests count them. The two on-screen tests read the painted window, one with a system bus that
 * hangs and one with a fake host name service.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "model/Events.h"
#include "service/QRCodeProvider.h"
#include "service/ServerConfig.h"
#include "service/SystemServiceLinux.h"
#include "support/DBusTestBus.h"
#include "support/DesktopServices.h"
#include "support/GuiTest.h"
#include "support/QrDecode.h"
#include "support/TestApp.h"
#include "util/Config.h"
#include "view/launch/AgreementMenu.h"
#include "view/launch/Navigator.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "LaunchTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

const wxColour HOME_BACKGROUND(0xE6, 0xE6, 0xED);

class NavigatorTest : public HomeTest {
protected:
    Navigator* MakeNavigator() {
        auto* navigator = new Navigator();
        EXPECT_TRUE(navigator->Create(m_home, Navigator::ID_NAVIGATOR,
                                      wxPoint(Style::HOME_NAVIGATOR_LEFT, Style::HOME_NAVIGATOR_TOP),
                                      wxSize(Style::HOME_NAVIGATOR_WIDTH, Style::HOME_NAVIGATOR_HEIGHT),
                                      wxBORDER_NONE));
        // Set explicitly, because the left panel paints its rounded corners in the navigator's
        // background and a test compares those pixels.
        navigator->SetBackgroundColour(HOME_BACKGROUND);
        return navigator;
    }

    static std::string StoredAgreement() {
        ConfigFile config;
        // The default shows that nothing was written, as opposed to an empty version.
        return config.ReadString(ConfigAttr::AGREEMENT_VER, "<none>");
    }
    static void StoreAgreement(const std::string& version) {
        ConfigFile config;
        config.Write(ConfigAttr::AGREEMENT_VER, version);
    }

    size_t Count(wxEventType type) { return Recorder().Count(type); }

    std::vector<const JoinMeetingEvent*> Joins() { return TakeJoins(m_events); }

    // Owns the events behind the pointers from Joins(); the next call replaces them.
    std::vector<std::unique_ptr<wxEvent>> m_events;
};

bool Disabled(ODBmpButton* button) { return button->GetState() == ODBmpButton::State::State_Disabled; }

}  // namespace

TEST_F(NavigatorTest, AcceptingTheAgreementStoresItsVersionOnceForEveryLaterLogin) {
    Navigator* navigator = MakeNavigator();
    int menus = 0;
    {
        // Must be polling before OnLogined(), which does not return while the menu is open. The
        // block ends its polling, so the second login gets an answer of its own.
        ModalAnswer<AgreementMenu> answer([&](AgreementMenu* menu) {
            ++menus;
            ClickButton(menu->FindWindow(AgreementMenu::ID_ACCEPT));
        });
        navigator->OnLogined("user-1");
        EXPECT_EQ(answer.Runs(), 1);
    }
    EXPECT_EQ(StoredAgreement(), "20200501");
    EXPECT_TRUE(navigator->GetCreateButton()->IsShown());
    EXPECT_EQ(navigator->LoginId(), "user-1");

    // No menu is expected here. Should one open, it is accepted and counted, so the test fails on
    // the count and does not hang.
    ModalAnswer<AgreementMenu> again([&](AgreementMenu* menu) {
        ++menus;
        ClickButton(menu->FindWindow(AgreementMenu::ID_ACCEPT));
    });
    navigator->OnLogined("user-1");
    // Spans four of the 50 ms polling periods, enough for a menu that opens late to be found.
    PumpFor(200);
    EXPECT_EQ(menus, 1) << "no notice once accepted";
    EXPECT_EQ(Count(fwEVT_QUIT_APP), 0u);

    // A later start reads the stored version.
    Navigator* next = MakeNavigator();
    next->OnLogined("user-1");
    PumpFor(200);
    EXPECT_EQ(menus, 1);
}

TEST_F(NavigatorTest, RefusingTheAgreementQueuesOneQuitAndWritesNothing) {
    // An empty string stands for no configuration file at all, the other value for a version that
    // differs from the accepted one. In both cases the menu must open, and refusing must leave the
    // stored state as it was.
    for (const char* stored : {"", "20190101"}) {
        SCOPED_TRACE(stored);
        std::remove(ConfigFile::Path().utf8_str());
        if (*stored) {
            StoreAgreement(stored);
        }
        Recorder().Clear();
        Navigator* navigator = MakeNavigator();
        ModalAnswer<AgreementMenu> answer(
            [](AgreementMenu* menu) { ClickButton(menu->FindWindow(AgreementMenu::ID_REFUSE)); });
        navigator->OnLogined("user-2");
        EXPECT_EQ(answer.Runs(), 1);
        EXPECT_EQ(Count(fwEVT_QUIT_APP), 1u);
        EXPECT_EQ(StoredAgreement(), *stored ? stored : "<none>");
        // Removed before the next pass builds its own navigator on the same host.
        navigator->Destroy();
    }
}

TEST_F(NavigatorTest, StartAndShareQueueTheirActionAndLockUntilUnlocked) {
    StoreAgreement("20200501");
    Navigator* navigator = MakeNavigator();
    navigator->OnLogined("user-3");
    struct Case {
        ODBmpButton* button;
        JoinMeetingEvent::Action action;
    } cases[] = {{navigator->GetCreateButton(), JoinMeetingEvent::CREATE},
                 {navigator->GetShareButton(), JoinMeetingEvent::SHARE}};
    for (const Case& c : cases) {
        ClickButton(c.button);
        const auto joins = Joins();
        ASSERT_EQ(joins.size(), 1u);
        EXPECT_EQ(joins[0]->m_action, c.action);
        EXPECT_TRUE(joins[0]->m_cameraOn);
        EXPECT_TRUE(joins[0]->m_micOn);
        EXPECT_EQ(joins[0]->m_code, "");
        EXPECT_EQ(joins[0]->m_number, "");
        // One click locks the three buttons and the one in the dial, so no second request can be
        // queued while the first is under way.
        EXPECT_TRUE(Disabled(navigator->GetCreateButton()));
        EXPECT_TRUE(Disabled(navigator->GetJoinButton()));
        EXPECT_TRUE(Disabled(navigator->GetShareButton()));
        EXPECT_TRUE(Disabled(navigator->GetJoinDial()->GetJoinButton()));
        // Also needed for the next pass, whose button would otherwise still be locked.
        navigator->Unlock();
        EXPECT_FALSE(Disabled(navigator->GetCreateButton()));
        EXPECT_FALSE(Disabled(navigator->GetShareButton()));
    }
}

TEST_F(NavigatorTest, JoinOpensTheDialAndAClickOnTheMaskClosesItWithoutAJoin) {
    StoreAgreement("20200501");
    Navigator* navigator = MakeNavigator();
    EXPECT_EQ(navigator->GetJoinPopup().GetId(), Navigator::ID_JOIN_MASK);
    navigator->OnLogined("user-4");
    ClickButton(navigator->GetJoinButton());
    EXPECT_TRUE(navigator->GetJoinPopup().IsShown());
    EXPECT_TRUE(navigator->GetJoinDial()->IsShown());
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    navigator->GetJoinPopup().GetEventHandler()->ProcessEvent(press);
    EXPECT_FALSE(navigator->GetJoinPopup().IsShown());
    EXPECT_FALSE(navigator->GetJoinDial()->IsShown());
    // A join is queued and not handled at once, so time is given for one to arrive before checking
    // that there is none.
    PumpFor(100);
    EXPECT_TRUE(Joins().empty());
}

TEST_F(NavigatorTest, ButtonsShowOnlyWhileLoggedIn) {
    StoreAgreement("20200501");
    Navigator* navigator = MakeNavigator();
    EXPECT_FALSE(navigator->GetCreateButton()->IsShown());
    // The right part does not depend on the login; only the buttons wait for it.
    EXPECT_TRUE(navigator->GetRightPanel()->IsShown());
    navigator->OnLogined("user-5");
    EXPECT_TRUE(navigator->GetJoinButton()->IsShown());
    navigator->OnLogout();
    EXPECT_FALSE(navigator->GetJoinButton()->IsShown());
    EXPECT_FALSE(navigator->IsShown());
}

TEST_F(NavigatorTest, PrivateServerHidesTheRightPartAndWidensTheButtonRow) {
    Navigator* navigator = MakeNavigator();
    // Returns the left panel's width, then the x positions of the create, join and share buttons.
    // With the right part shown the buttons are 262 apart (78, 340, 602); without it the panel
    // takes the navigator's full 1332 and they are 320 apart (266, 586, 906).
    auto layout = [&] {
        return std::vector<int>{navigator->GetLeftPanel()->GetSize().x, navigator->GetCreateButton()->GetPosition().x,
                                navigator->GetJoinButton()->GetPosition().x,
                                navigator->GetShareButton()->GetPosition().x};
    };
    EXPECT_EQ(layout(), (std::vector<int>{880, 78, 340, 602}));
    ServerConfig::GetServerConfig()->SetCurrentServerMode(SERVER_MODE_PRIVATE, false, false, 0);
    navigator->OnServerChanged();
    EXPECT_FALSE(navigator->GetRightPanel()->IsShown());
    EXPECT_EQ(layout(), (std::vector<int>{1332, 266, 586, 906}));
    EXPECT_EQ(navigator->GetCreateButton()->GetPosition().y, 260);
    // Mode 0 must bring back the very numbers of the start. OnServerChanged() follows each change
    // of mode, since it is what makes the navigator lay itself out again.
    ServerConfig::GetServerConfig()->SetCurrentServerMode(0, false, false, 0);
    navigator->OnServerChanged();
    EXPECT_TRUE(navigator->GetRightPanel()->IsShown());
    EXPECT_EQ(layout(), (std::vector<int>{880, 78, 340, 602}));
}

TEST_F(NavigatorTest, LeftPanelIsWhiteWithRoundedLeftCornersOnly) {
    Navigator* navigator = MakeNavigator();
    const wxImage image = navigator->GetLeftPanel()->DrawContent().ConvertToImage();
    ASSERT_EQ(image.GetSize(), wxSize(880, 744));
    // The rounded left corners show the navigator's background, opaque (not the screen behind).
    for (const wxPoint corner : {wxPoint(0, 0), wxPoint(0, 743)}) {
        EXPECT_EQ(AlphaOf(image, corner.x, corner.y), 255);
        EXPECT_EQ(PixelOf(image, corner.x, corner.y), HOME_BACKGROUND);
    }
    EXPECT_EQ(AlphaOf(image, 879, 0), 255) << "square top-right";
    EXPECT_EQ(AlphaOf(image, 879, 743), 255);
    EXPECT_EQ(PixelOf(image, 440, 372), *wxWHITE);

    // A panel without width has nothing to draw on; DrawContent() must return an invalid bitmap
    // and not fail.
    Navigator::LeftPanel empty;
    ASSERT_TRUE(empty.Create(m_home, wxID_ANY, wxDefaultPosition, wxSize(0, 10)));
    EXPECT_FALSE(empty.DrawContent().IsOk());
}

TEST_F(NavigatorTest, SiteHintNamesTheConfiguredSite) {
    Navigator* navigator = MakeNavigator();
    EXPECT_EQ(Navigator::SiteHost(), "meeting.example.com");
    EXPECT_EQ(navigator->GetSiteHintText()->GetLabel().utf8_string(), "或访问 meeting.example.com 下载");
}

// A system bus that is being started (GIO runs dbus-launch for it, which hangs) holds up neither
// the login's showing of the navigator nor the drawing of its remote-control code: the host name
// the code carries is read off the GUI thread. Read from the screen: while the launch hangs the
// navigator is painted, its code's place shows the logo alone and a click on the join button
// opens the dial; once the launch has failed the code comes, with no host name in it.
TEST_F(NavigatorTest, OnScreenTheControlCodeWaitsForNoSystemBus) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    // A paint that waited for the bus would hold this very thread: the launch ends after a
    // bound, so that the test goes on to report it.
    HangingBusStart hanging(G_BUS_TYPE_SYSTEM, false, WaitBoundMs(10000));
    StoreAgreement("20200501");
    Navigator* navigator = MakeNavigator();
    ShowFrame();
    navigator->OnLogined("user-6789");
    // Makes sure that the lookup has really started and is stuck; without that the checks below
    // would prove nothing.
    ASSERT_GT(hanging.WaitLaunched(WaitBoundMs(10000)), 0) << "GIO did not start dbus-launch";

    wxPanel* qr = navigator->GetQrPanel();
    const wxImage logo = LoadScaledBitmap(RES_MEETING_QRCODE_CENTER_ICON_PNG).ConvertToImage();
    ASSERT_EQ(logo.GetSize(), wxSize(40, 40));
    // The logo's top left corner is at (68, 68) of the code panel, so its pixel (20, 20) is read
    // at (88, 88) and (10, 30) at (78, 98). A difference of 24 is tolerated.
    const auto logoShown = [&](const wxImage& shot) {
        return Near(PixelOf(shot, 68 + 20, 68 + 20), PixelOf(logo, 20, 20), 24) &&
               Near(PixelOf(shot, 68 + 10, 68 + 30), PixelOf(logo, 10, 30), 24);
    };
    // The three finder squares of a code fill its corners: dark there means a code is drawn.
    const auto codeCorner = [](const wxImage& shot) {
        for (const wxPoint& p : {wxPoint(4, 4), wxPoint(175, 4), wxPoint(4, 175)}) {
            if (PixelOf(shot, p.x, p.y).GetLuminance() < 0.3) return true;
        }
        return false;
    };
    const wxPoint create = navigator->GetCreateButton()->GetPosition() + wxPoint(100, 120);
    wxImage screen;
    wxImage code;
    bool paintedWhileHanging = false;
    Pump(
        [&] {
            screen = GrabClient(navigator);
            code = GrabClient(qr);
            // The sampled points are the navigator's corner in the home colour, the white left
            // panel, the right panel beyond x = 880, and a spot on the create button that must not
            // be white. Hangs() is part of the condition, so a paint that came after the launch
            // ended does not count.
            paintedWhileHanging =
                hanging.Hangs() && !ViewableScreenRect(navigator).IsEmpty() && screen.IsOk() && code.IsOk() &&
                Near(PixelOf(screen, 0, 0), HOME_BACKGROUND) && Near(PixelOf(screen, 440, 100), *wxWHITE) &&
                Near(PixelOf(screen, 900, 20), Style::HOME_NAVIGATOR_RIGHT_BACKGROUND) &&
                !Near(PixelOf(screen, create.x, create.y), *wxWHITE) && logoShown(code);
            return paintedWhileHanging;
        },
        WaitBoundMs(10000));
    EXPECT_TRUE(paintedWhileHanging) << "the launch screen was not painted while the bus's launch hung";
    ASSERT_TRUE(code.IsOk());
    EXPECT_FALSE(codeCorner(code)) << "a code without the host name";

    // Responsive meanwhile: a click on the join button opens the dial, one on the mask closes it.
    ClickCentre(navigator->GetJoinButton());
    EXPECT_TRUE(
        Pump([&] { return !ViewableScreenRect(navigator->GetJoinDial()).IsEmpty(); }, WaitBoundMs(5000)))
        << "the dial did not open";
    // Read while the dial is open. Ten pixels in from the mask's corner is far from the centred
    // dial, so the click lands on the mask itself.
    const wxRect mask = ViewableScreenRect(&navigator->GetJoinPopup());
    wxUIActionSimulator pointer;
    pointer.MouseMove(mask.x + 10, mask.y + 10);
    pointer.MouseClick();
    EXPECT_TRUE(
        Pump([&] { return ViewableScreenRect(&navigator->GetJoinPopup()).IsEmpty(); }, WaitBoundMs(5000)))
        << "the dial did not close";
    // Confirms that the painting and both clicks took place during the hang and were not helped by
    // its end.
    EXPECT_TRUE(hanging.Hangs()) << "the launch ended before the screen was read";

    hanging.Release();
    // The failed launch yields no host name, so the link is built with an empty one.
    const std::string expected = QRCodeProvider::ControlLink("user-6789", "");
    std::string decoded;
    EXPECT_TRUE(Pump(
        [&] {
            decoded = DecodeQr(GrabClient(qr));
            return decoded == expected;
        },
        WaitBoundMs(10000)))
        << decoded << " vs " << expected;

    // An answer still to come is dropped with the navigator.
    HangingBusStart again(G_BUS_TYPE_SYSTEM);
    navigator->OnLogined("user-6790");
    ASSERT_GT(again.WaitLaunched(WaitBoundMs(10000)), 0);
    // Destroyed while the second lookup is still stuck. Releasing it afterwards and pumping lets
    // the late answer arrive, when it must not touch the navigator that is gone.
    navigator->Destroy();
    again.Release();
    PumpFor(WaitBoundMs(300));
}

TEST_F(NavigatorTest, OnScreenTheQrCodeDecodesToTheControlLinkOfTheLogin) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    DBusTestBuses buses;
    buses.Start();
    // Started before the login, which triggers the lookup. The service has a static name and a
    // readable one, and the link must carry the readable one.
    FakeHostname1 hostname(buses, "room-static", "会议室A");
    hostname.Start();
    StoreAgreement("20200501");
    Navigator* navigator = MakeNavigator();
    ShowFrame();
    navigator->OnLogined("user-6789");
    wxPanel* qr = navigator->GetQrPanel();
    EXPECT_EQ(qr->GetSize(), wxSize(180, 180));
    const std::string expected = QRCodeProvider::ControlLink("user-6789", "会议室A");
    // The expected link comes from the same function that the product uses, so this checks
    // separately that the encoded name is in it.
    ASSERT_NE(expected.find(QRCodeProvider::EncodeUri("会议室A")), std::string::npos);
    std::string decoded;
    // The name is looked up off the GUI thread, so the first paint may lack it; the panel is
    // grabbed and decoded again until the link matches or time runs out.
    ASSERT_TRUE(Pump([&] {
        decoded = DecodeQr(GrabClient(qr));
        return decoded == expected;
    }, 10000)) << decoded << " vs " << expected;
    // The logo is drawn over the code at (68, 68).
    const wxImage shot = GrabClient(qr);
    const wxImage logo = LoadScaledBitmap(RES_MEETING_QRCODE_CENTER_ICON_PNG).ConvertToImage();
    ASSERT_EQ(logo.GetSize(), wxSize(40, 40));
    // The same two points as in the test above. The code has to stay readable even though the logo
    // covers part of it.
    for (const wxPoint& p : {wxPoint(20, 20), wxPoint(10, 30)}) {
        EXPECT_TRUE(Near(PixelOf(shot, 68 + p.x, 68 + p.y), PixelOf(logo, p.x, p.y), 24)) << p.x << "," << p.y;
    }
    KeepScreenshot(navigator, "navigator");
}
