/*
 * Drives a real IndexPanel through login and join callbacks and checks which message box it holds,
 * how the box looks and whether the navigator is locked. The fixture writes plain coloured icons
 * to a temporary directory, creates the panel in a 1920 by 1080 frame and then clears the event
 * recorder, so that tests can tell icons apart by counting pixels. OnlyBox() compares the boxes
 * wxWidgets knows with the one the panel holds. OnJoinFailed() does not return until its box's
 * modal loop ends, so tests that call it set up a RunWhen step first and act from inside that
 * loop.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "model/Events.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/IndexTopPanel.h"
#include "view/launch/Navigator.h"
#include "util/Config.h"
#include "view/widget/MessageBox.h"
#include "LaunchTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;

namespace {

const wxSize LAUNCH_DISPLAY(1920, 1080);
// Centred on the display, a box of this size sits at (695, 210): (1920 - 530) / 2 = 695 and (1080
// - 660) / 2 = 210.
const wxSize BOX(530, 660);

// Message boxes on screen or about to be, not counting those already on their way out.
std::vector<vtMessageBox*> LiveBoxes() {
    std::vector<vtMessageBox*> boxes;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<vtMessageBox*>(window);
        // Destroy() on a top-level window defers the deletion, so a replaced box can still be in
        // wxTopLevelWindows. Without this filter it would be counted beside its successor.
        if (box && !box->IsBeingDeleted() && !wxPendingDelete.Member(box)) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

void WriteColourPng(const std::string& path, const wxColour& colour) {
    // 96 by 96 gives 9216 pixels of one colour, well above the 1000 that the tests ask for to
    // recognise an icon.
    wxImage image(96, 96);
    image.SetRGB(wxRect(0, 0, 96, 96), colour.Red(), colour.Green(), colour.Blue());
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
}

// Pixels of the image close to the colour.
int CountNear(const wxImage& image, const wxColour& colour, int tolerance = 10) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            // A pixel counts when all three channels are within the tolerance, limits included.
            // For wxRED (255, 0, 0) and a tolerance of 10 that means red from 245 up, green and
            // blue up to 10, so the green icon (0, 200, 0) never counts as red.
            if (std::abs(image.GetRed(x, y) - colour.Red()) <= tolerance &&
                std::abs(image.GetGreen(x, y) - colour.Green()) <= tolerance &&
                std::abs(image.GetBlue(x, y) - colour.Blue()) <= tolerance) {
                ++n;
            }
        }
    }
    return n;
}

// Presses the button as the user would (on the private display) or sends its click.
void Click(wxWindow* button) {
    Veltrano::Test::PressOr(button, [button] { Veltrano::Test::ClickButton(button); });
}

class IndexPanelTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base SetUp() does not stop this override, so it has to return by itself.
        if (IsSkipped()) {
            return;
        }
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
            wxInitAllImageHandlers();
        }
        // Distinct still icons: red for a failure, green for a locked meeting.
        m_dir = Veltrano::Test::MakeTempDir("index");
        wxFileName::Mkdir(wxString::FromUTF8(m_dir + "/res/meeting"), 0755, wxPATH_MKDIR_FULL);
        WriteColourPng(m_dir + "/res/meeting/home_login_failed.png", *wxRED);
        WriteColourPng(m_dir + "/res/meeting/home_lock.png", wxColour(0, 200, 0));
        m_cwd = std::make_unique<Veltrano::Test::WorkingDirectory>(m_dir);
        {
            // The user agreement was accepted: logins show no notice.
            ConfigFile config;
            config.Write(ConfigAttr::AGREEMENT_VER, std::string("20200501"));
        }

        m_frame = new wxFrame(nullptr, wxID_ANY, "home", wxPoint(0, 0), LAUNCH_DISPLAY, wxBORDER_NONE);
        m_panel = new IndexPanel();
        // A made-up address: the tests compare it to see that it reaches the navigator, and never
        // dereference it.
        m_panel->SetNavigateController(reinterpret_cast<NavigateController*>(0x1234));
        ASSERT_TRUE(m_panel->Create(m_frame, 16021, wxPoint(0, 0), LAUNCH_DISPLAY));
        ShowFrame();
        // Cleared last, so that events from building the panel do not enter the counts.
        Veltrano::Test::Recorder().Clear();
    }
    void TearDown() override {
        GuiTest::TearDown();
        m_cwd.reset();
    }

    vtMessageBox* OnlyBox() {
        // Lets pending deletions and newly shown boxes settle before counting.
        Pump(50);
        const auto boxes = LiveBoxes();
        EXPECT_EQ(boxes.size(), 1u);
        // front() on an empty vector is undefined, hence the test for empty. The result may be
        // null, so callers assert it before use.
        EXPECT_EQ(boxes.empty() ? nullptr : boxes.front(), m_panel->HeldBox());
        return m_panel->HeldBox();
    }

    std::string m_dir;
    std::unique_ptr<Veltrano::Test::WorkingDirectory> m_cwd;
    IndexPanel* m_panel = nullptr;
};

TEST_F(IndexPanelTest, BuildsItsBarsAndNavigatorAtTheirPlacesAndOnlyTheTopBarFollowsTheWidth) {
    EXPECT_EQ(m_panel->GetBackgroundColour(), wxColour(0xE6, 0xE6, 0xED));
    wxWindow* top = m_panel->FindWindow(IndexPanel::ID_TOP_BAR);
    wxWindow* navigator = m_panel->FindWindow(IndexPanel::ID_NAVIGATOR);
    wxWindow* bottom = m_panel->FindWindow(IndexPanel::ID_BOTTOM_BAR);
    ASSERT_TRUE(top && navigator && bottom);
    EXPECT_EQ(top->GetRect(), wxRect(0, 30, 1920, 50));
    EXPECT_EQ(navigator->GetRect(), wxRect(294, 168, 1332, 744));
    // The bottom bar fits itself to its buttons.
    const wxRect bottomRect = bottom->GetRect();
    EXPECT_EQ(bottomRect.GetPosition(), wxPoint(0, 1006));
    EXPECT_EQ(bottomRect.GetSize(), bottom->GetSizer()->GetMinSize());
    EXPECT_EQ(m_panel->GetNavigator()->GetNavigateController(), reinterpret_cast<NavigateController*>(0x1234));

    // The navigator's place (294, 168) is the centred one for 1920 by 1080. After shrinking the
    // panel it must stay there, even though it now reaches past the right edge: 294 + 1332 = 1626
    // against 1280.
    m_panel->SetSize(1280, 720);
    Pump(50);
    EXPECT_EQ(top->GetRect(), wxRect(0, 30, 1280, 50));
    EXPECT_EQ(navigator->GetRect(), wxRect(294, 168, 1332, 744));
    EXPECT_EQ(bottom->GetRect(), bottomRect);
}

TEST_F(IndexPanelTest, ShowsOneBoxPerStateFromConnectingOnwards) {
    // Right after creation, before any login: the connecting box over the whole display,
    // with its message written in the box.
    vtMessageBox* box = OnlyBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(box->GetSize(), LAUNCH_DISPLAY);
    EXPECT_EQ(box->GetContentSize(), BOX);
    EXPECT_FALSE(box->FindWindow(IndexPanel::ID_RETRY));
    // This box covers the display, so the picture is cut down to the content area; dark pixels
    // around it must not pass for message text.
    const wxImage connecting = box->DrawContent().ConvertToImage().GetSubImage(wxRect(wxPoint(695, 210), BOX));
    EXPECT_GT(CountNear(connecting, *wxBLACK, 60), 50) << "no message text in the connecting box";

    // A second failure replaces the first: still one box, the size of its content, centred
    // on the screen, with the retry button.
    m_panel->LoginFailed(99997);
    m_panel->LoginFailed(99997);
    box = OnlyBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetRect(), wxRect(wxPoint(695, 210), BOX));
    EXPECT_TRUE(box->FindWindow(IndexPanel::ID_RETRY));
    EXPECT_GT(CountNear(box->DrawContent().ConvertToImage(), *wxRED), 1000) << "failure icon";

    m_panel->OnJoin();
    box = OnlyBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetSize(), LAUNCH_DISPLAY);
    EXPECT_FALSE(box->FindWindow(IndexPanel::ID_RETRY));

    // Every way out of a state to no box.
    const std::vector<std::pair<std::string, std::function<void()>>> clearing = {
        {"OnJoined", [this] { m_panel->OnJoined(); }},
        {"OnJoinCancled", [this] { m_panel->OnJoinCancled(); }},
        {"OnLogined", [this] { m_panel->OnLogined("uid-7"); }},
        {"OnLogout", [this] { m_panel->OnLogout(); }},
    };
    // Each pass starts from a locked navigator and a connecting box, so an empty result can come
    // only from the step under test. OnLogout is last in the list, which is why the login id is
    // empty after the loop.
    for (const auto& step : clearing) {
        m_panel->GetNavigator()->Lock();
        m_panel->OnJoin();
        step.second();
        Pump(50);
        EXPECT_EQ(m_panel->HeldBox(), nullptr) << step.first;
        EXPECT_TRUE(LiveBoxes().empty()) << step.first;
    }
    EXPECT_EQ(m_panel->GetNavigator()->LoginId(), "");
    m_panel->OnLogined("uid-7");
    EXPECT_EQ(m_panel->GetNavigator()->LoginId(), "uid-7");
    // The join outcomes unlock the navigator; the login ones leave it.
    m_panel->GetNavigator()->Lock();
    m_panel->OnJoinCancled();
    EXPECT_FALSE(m_panel->GetNavigator()->IsLocked());
}

TEST_F(IndexPanelTest, OnScreenRetryDropsTheFailureBoxAndQueuesOneLogin) {
    m_panel->LoginFailed(0);
    vtMessageBox* box = OnlyBox();
    ASSERT_TRUE(box);
    wxWindow* retry = box->FindWindow(IndexPanel::ID_RETRY);
    ASSERT_TRUE(retry);
    Pump(300);
    if (OnPrivateDisplay()) {
        // The retry button is the orange one under the texts.
        Veltrano::Test::XPixels pixels;
        ASSERT_TRUE(Veltrano::Test::SaveScreenshot("login-failed", pixels));
        // A point 20 pixels inside the left edge at half height. The mask below drops the top byte
        // of the pixel and leaves its RGB value.
        const wxPoint c = retry->GetScreenRect().GetPosition() + wxPoint(20, retry->GetSize().y / 2);
        EXPECT_EQ(pixels.At(c.x, c.y) & 0xFFFFFF, 0xFF6B00u) << std::hex << pixels.At(c.x, c.y);
    }
    Click(retry);
    ASSERT_TRUE(Pump([] { return Veltrano::Test::Recorder().Count(fwEVT_LOGIN) > 0; }, 5000));
    // The wait above ends at the first login event. Pumping a little longer gives a second one the
    // chance to show up before the exact count.
    Pump(50);
    EXPECT_EQ(m_panel->HeldBox(), nullptr);
    EXPECT_TRUE(LiveBoxes().empty());
    EXPECT_EQ(Veltrano::Test::Recorder().Count(fwEVT_LOGIN), 1u);
}

TEST_F(IndexPanelTest, OnScreenJoinFailureRunsModallyWithTheIconOfTheCodeThenGoesAndUnlocks) {
    struct Case {
        int code;
        wxColour icon;
        wxColour other;
    } cases[] = {{IndexPanel::ERROR_MEETING_LOCKED, wxColour(0, 200, 0), *wxRED},
                 {400111005, *wxRED, wxColour(0, 200, 0)}};
    for (const Case& c : cases) {
        m_panel->OnJoin();
        m_panel->GetNavigator()->Lock();
        bool sawBox = false;
        // From a timer: idle handling (CallAfter) can wait behind a busy loop.
        Veltrano::Test::RunWhen step([this] { return m_panel->HeldBox() && m_panel->HeldBox()->IsModal(); }, [&] {
            vtMessageBox* box = m_panel->HeldBox();
            sawBox = true;
            EXPECT_EQ(box->GetSize(), LAUNCH_DISPLAY);
            EXPECT_EQ(LiveBoxes().size(), 1u);
            const wxImage image = box->DrawContent().ConvertToImage();
            // The expected icon must be there and the other one absent altogether, so a box that
            // drew both would fail.
            EXPECT_GT(CountNear(image, c.icon), 1000) << c.code;
            EXPECT_EQ(CountNear(image, c.other), 0) << c.code;
            // The navigator stays locked while the box is up.
            EXPECT_TRUE(m_panel->GetNavigator()->IsLocked());
            wxWindow* ok = box->FindWindow(IndexPanel::ID_JOIN_FAILED_OK);
            ASSERT_TRUE(ok);
            if (OnPrivateDisplay() && c.code == IndexPanel::ERROR_MEETING_LOCKED) {
                Pump(300);
                // Darkened around the box (black at half opacity over the home colour).
                Veltrano::Test::XPixels pixels;
                ASSERT_TRUE(Veltrano::Test::SaveScreenshot("join-failed", pixels));
                // (100, 100) lies below the top bar and left of the navigator, on bare background.
                // Its red channel 0xE6 is 230, and half of that is 115, so 109 to 121 passes.
                EXPECT_NEAR(static_cast<int>((pixels.At(100, 100) >> 16) & 0xFF), 0xE6 / 2, 6)
                    << std::hex << pixels.At(100, 100);
            }
            Click(ok);
        });
        m_panel->OnJoinFailed(c.code);
        // Without this check a box that never appeared would pass unnoticed, because the checks
        // above run only inside the step.
        EXPECT_TRUE(sawBox) << c.code;
        EXPECT_FALSE(m_panel->GetNavigator()->IsLocked()) << c.code;
        // A dismissed failure does not come back with the window.
        EXPECT_EQ(m_panel->HeldBox(), nullptr) << c.code;
        m_panel->Restore();
        Pump(50);
        EXPECT_TRUE(LiveBoxes().empty()) << c.code;
    }
}

TEST_F(IndexPanelTest, AnotherStateDuringTheFailureLoopEndsTheLoopBeforeTheBoxGoes) {
    const std::vector<std::pair<std::string, std::function<void()>>> replacing = {
        {"OnJoin", [this] { m_panel->OnJoin(); }},
        {"OnJoined", [this] { m_panel->OnJoined(); }},
    };
    for (const auto& step : replacing) {
        // Kept beyond the life of the box. After the loop it serves only as an address to compare,
        // never to be dereferenced.
        vtMessageBox* failure = nullptr;
        Veltrano::Test::RunWhen stepIn([this] { return m_panel->HeldBox() && m_panel->HeldBox()->IsModal(); }, [&] {
            failure = m_panel->HeldBox();
            step.second();
            // Still alive: the loop has not returned yet.
            EXPECT_FALSE(failure->IsBeingDeleted());
        });
        wxTimer safety;
        // Timer events are still handled inside a modal loop, so after five seconds this ends a
        // stuck loop and reports a failure where the test would otherwise hang.
        safety.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (failure && failure->IsModal()) {
                ADD_FAILURE() << step.first << " left the failure box in its loop";
                failure->EndModal(-1);
            }
        });
        safety.StartOnce(5000);
        m_panel->OnJoinFailed(403111024);
        // Stopped before the pump below, which may delete the box that the handler would look at.
        safety.Stop();
        EXPECT_FALSE(m_panel->GetNavigator()->IsLocked());
        Pump(50);
        const auto boxes = LiveBoxes();
        EXPECT_EQ(std::find(boxes.begin(), boxes.end(), failure), boxes.end()) << step.first;
        // OnJoin replaces the failure with a connecting box, which has no OK button, while
        // OnJoined leaves no box at all.
        if (step.first == "OnJoin") {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes.front(), m_panel->HeldBox());
            EXPECT_FALSE(boxes.front()->FindWindow(IndexPanel::ID_JOIN_FAILED_OK));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(IndexPanelTest, HideAllAndRestoreOnlyChangeTheBoxVisibility) {
    vtMessageBox* box = OnlyBox();
    ASSERT_TRUE(box);
    m_panel->HideAll();
    EXPECT_FALSE(box->IsShown());
    m_panel->Restore();
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(m_panel->HeldBox(), box);

    // Login clears the box, so hiding and restoring now has nothing to act on and must not bring
    // one back.
    m_panel->OnLogined("u");
    m_panel->HideAll();
    m_panel->Restore();
    Pump(50);
    EXPECT_TRUE(LiveBoxes().empty());
}

}  // namespace
