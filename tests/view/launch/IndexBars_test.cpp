/*
 * Tests the two bars of the home screen. The top bar shows the application's name and a host name
 * that is read from the system bus off the GUI thread, so its tests pump events until the answer
 * arrives or has had time to. The bottom bar picks its service picture from the stored
 * organisation, queues quit events, and opens the More and service menus placed against their
 * buttons. Stored settings and fake bus services are set up before the bar that reads them is
 * built.
 */
#include <string>

#include <gtest/gtest.h>

#include "model/Events.h"
#include "service/ServerConfig.h"
#include "support/DBusTestBus.h"
#include "support/DesktopServices.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/TestApp.h"
#include "util/Config.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexTopPanel.h"
#include "view/launch/more/MorePopup.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "LaunchTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

class IndexBarsTest : public HomeTest {
protected:
    IndexBottomPanel* MakeBottomBar() {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't
        // be used in a function that returns a pointer.
        auto* bar = new IndexBottomPanel();
        EXPECT_TRUE(bar->Create(m_home, IndexBottomPanel::ID_BOTTOM_BAR, wxPoint(0, 1006), wxSize(300, 74)));
        return bar;
    }
    // Call it before MakeBottomBar, as the tests here do, so that the bar finds the organisation
    // when it is built.
    static void StoreOrg(const std::string& org) {
        ConfigFile config;
        config.WriteUtf8(ConfigKey::ORG, org);
    }
};

}  // namespace

TEST_F(IndexBarsTest, TopBarNamesTheApplicationAndTheDevice) {
    DBusTestBuses buses;
    buses.Start();
    // Two different names are offered, a static one and a display one. The label must show the
    // second.
    FakeHostname1 hostname(buses, "room-static", "会议室A");
    hostname.Start();
    auto* bar = new IndexTopPanel();
    ASSERT_TRUE(bar->Create(m_home, IndexTopPanel::ID_TOP_BAR, wxPoint(0, 30), wxSize(1920, 50)));
    // Read off the GUI thread: it comes back as a step.
    EXPECT_TRUE(Pump([&] { return !bar->GetHostName()->GetLabel().empty(); }));
    EXPECT_EQ(bar->GetHostName()->GetLabel().utf8_string(), "会议室A");
    EXPECT_EQ(bar->GetAppName()->GetLabel().utf8_string(), "Qinmarlo会议（Veltrano）");
    EXPECT_EQ(bar->GetAppName()->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(bar->GetAppName()->GetFont().GetPointSize(), 22);
    EXPECT_EQ(bar->GetDeviceIcon()->GetSize(), wxSize(30, 30));
    ShowFrame();
    // The name moves to the right once the bar is laid out, so the positions are compared after it
    // has passed 1500.
    ASSERT_TRUE(Pump([&] { return bar->GetHostName()->GetPosition().x > 1500; }));
    // Right-aligned: the host name ends 30 before the bar's edge, the icon 12 before the name.
    EXPECT_EQ(bar->GetHostName()->GetRect().GetRight() + 1, 1920 - 30);
    EXPECT_EQ(bar->GetDeviceIcon()->GetRect().GetRight() + 1, bar->GetHostName()->GetPosition().x - 12);
    EXPECT_EQ(bar->GetAppName()->GetPosition().x, 12 + 30);
    KeepScreenshot(bar, "top-bar");
}

// A system bus that is being started (GIO runs dbus-launch for it, which hangs) holds up no
// building of the bar: the host name shows once the read has come back, and a bar gone by then
// takes no answer.
TEST_F(IndexBarsTest, TopBarWaitsForNoSystemBus) {
    // Must be in place before the first bar is made, because making the bar is what starts the
    // read.
    HangingBusStart hanging(G_BUS_TYPE_SYSTEM);
    auto* bar = new IndexTopPanel();
    ASSERT_TRUE(bar->Create(m_home, IndexTopPanel::ID_TOP_BAR, wxPoint(0, 30), wxSize(1920, 50)));
    // Built while the launch still hangs.
    ASSERT_GT(hanging.WaitLaunched(WaitBoundMs(10000)), 0) << "GIO did not start dbus-launch";
    // The launch has started and not ended, though Create has already returned: the read can't
    // have run inside it.
    EXPECT_TRUE(hanging.Hangs()) << "the bar was built only after the bus's launch had ended";
    EXPECT_TRUE(bar->GetHostName()->GetLabel().empty());
    auto* second = new IndexTopPanel();
    ASSERT_TRUE(second->Create(m_home, wxID_ANY, wxPoint(0, 90), wxSize(1920, 50)));
    // Destroyed while its read is still waiting, so that the answer comes back to a bar that no
    // longer exists.
    second->Destroy();
    hanging.Release();
    // The bus failed: an empty name, as from the read itself; the second bar's answer is dropped.
    PumpFor(WaitBoundMs(300));
    EXPECT_TRUE(bar->GetHostName()->GetLabel().empty());
    bar->Destroy();
}

TEST_F(IndexBarsTest, ServiceButtonShowsTheDotUnlessTheDeviceBelongsToAnOrganisation) {
    struct Case {
        const char* org;  // nullptr: no key
        bool enterprise;
    } cases[] = {{nullptr, false}, {"", false}, {"Acme", true}, {"某某科技有限公司", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.org ? c.org : "<missing>");
        // The organisation stored by the previous case would otherwise remain, and the case
        // without a key would not be one. A missing key and an empty value must give the same
        // result.
        std::remove(ConfigFile::Path().utf8_str());
        if (c.org) {
            StoreOrg(c.org);
        }
        IndexBottomPanel* bar = MakeBottomBar();
        EXPECT_EQ(bar->ShowsEnterpriseIcons(), c.enterprise);
        const wxBitmap expected =
            LoadScaledBitmap(c.enterprise ? RES_MEETING_SERVICE_PNG : RES_MEETING_SERVICE_DOT_PNG);
        EXPECT_TRUE(SamePicture(bar->GetServiceButton()->GetBitmap(), expected));
        // Comparing with the other picture as well proves that the two differ; if they looked
        // alike, the check above would pass for either.
        EXPECT_FALSE(SamePicture(bar->GetServiceButton()->GetBitmap(),
                                 LoadScaledBitmap(c.enterprise ? RES_MEETING_SERVICE_DOT_PNG : RES_MEETING_SERVICE_PNG)));
        bar->Destroy();
    }
}

TEST_F(IndexBarsTest, QuitQueuesOneQuitEventPerClick) {
    IndexBottomPanel* bar = MakeBottomBar();
    ClickButton(bar->GetQuitButton());
    // The count runs over everything recorded so far, so it is 1 after the first click and 2 after
    // the second.
    EXPECT_EQ(Recorder().Count(fwEVT_QUIT_APP), 1u);
    ClickButton(bar->GetQuitButton());
    EXPECT_EQ(Recorder().Count(fwEVT_QUIT_APP), 2u);
    for (const auto& e : Recorder().Take()) {
        if (e->GetEventType() == fwEVT_QUIT_APP) {
            EXPECT_EQ(e->GetId(), 0);
        }
    }
}

TEST_F(IndexBarsTest, MoreBeforeItsControllerIsIgnoredWithAWarning) {
    IndexBottomPanel* bar = MakeBottomBar();
    // Created before the click, so that the warning the click logs is caught.
    LogCapture log;
    ClickButton(bar->GetMoreButton());
    EXPECT_TRUE(log.Contains("More menu is not set up", wxLOG_Warning));
    EXPECT_EQ(bar->GetMorePopup(), nullptr);
}

TEST_F(IndexBarsTest, MoreMenuSitsAboveItsButtonSizedForItsOptions) {
    IndexBottomPanel* bar = MakeBottomBar();
    // This call creates the popup, even with a null controller; before it GetMorePopup() returns
    // null and a click is ignored.
    bar->SetController(nullptr);
    ASSERT_NE(bar->GetMorePopup(), nullptr);
    ShowFrame();
    struct Case {
        int mode;
        int height;
    } cases[] = {{0, 138}, {SERVER_MODE_PRIVATE, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Set before the click, because the height is worked out on opening: the same popup is 138
        // high in the first case and 96 in the second.
        ServerConfig::GetServerConfig()->SetCurrentServerMode(c.mode, false, false, 0);
        ClickButton(bar->GetMoreButton());
        MorePopup* popup = bar->GetMorePopup();
        EXPECT_TRUE(popup->IsShown());
        EXPECT_EQ(popup->GetClientSize(), wxSize(80, c.height));
        const wxPoint button = bar->GetMoreButton()->GetScreenPosition();
        // The popup's bottom stays 12 above the button whatever its height: its top is 138 + 12 =
        // 150 above the button in the first case and 96 + 12 = 108 in the second.
        const wxPoint expected(button.x, button.y - c.height - 12);
        // A window's move can take effect later than the call that asks for it, so the position is
        // polled.
        EXPECT_TRUE(Pump([&] { return popup->GetScreenPosition() == expected; }))
            << popup->GetScreenPosition().x << "," << popup->GetScreenPosition().y;
        popup->Dismiss();
        PumpFor(50);
    }
}

TEST_F(IndexBarsTest, ServiceMenuOpensWithItsBottomOnTheButtonTop) {
    IndexBottomPanel* bar = MakeBottomBar();
    ShowFrame();
    ServiceMenu* menu = bar->GetServiceMenu();
    EXPECT_EQ(menu->GetId(), ServiceMenu::ID_MENU);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_EQ(bar->GetSize().y, bar->GetServiceButton()->GetSize().y) << "the bar fits its buttons";
    // The second round shows that a dismissed menu opens again, and at the same place.
    for (int i = 0; i < 2; ++i) {
        ClickButton(bar->GetServiceButton());
        ASSERT_TRUE(menu->IsShown());
        const wxPoint button = bar->GetServiceButton()->GetScreenPosition();
        // Adding 1 to the menu's last row gives the button's first row, so the two touch without a
        // gap or an overlap.
        EXPECT_EQ(menu->GetScreenRect().GetBottom() + 1, button.y);
        EXPECT_EQ(menu->GetScreenPosition().x, button.x + 6);
        menu->Dismiss();
        PumpFor(50);
    }
}

TEST_F(IndexBarsTest, OnScreenLook) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StoreOrg("Acme");
    IndexBottomPanel* bar = MakeBottomBar();
    ShowFrame();
    KeepScreenshot(bar, "bottom-bar");
    ClickOnScreen(bar->GetServiceButton());
    ASSERT_TRUE(Pump([&] { return bar->GetServiceMenu()->IsShownOnScreen(); }));
    PumpFor(300);
    KeepScreenshot(bar->GetServiceMenu(), "service-menu");
    // A click outside closes it.
    wxUIActionSimulator sim;
    // The simulated click lands wherever the pointer is, so it is first moved to a point well
    // above the bar and its menu.
    sim.MouseMove(960, 300);
    sim.MouseClick();
    EXPECT_TRUE(Pump([&] { return !bar->GetServiceMenu()->IsShown(); }));
}
