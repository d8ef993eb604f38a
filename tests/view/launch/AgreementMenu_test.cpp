/*
 * Tests the agreement notice, a modal menu that covers the display, and the local web pages its
 * links open. ShowMenu blocks until the notice is answered, so a test first sets up a ModalAnswer
 * whose function does the clicking while the notice runs, and checks the callbacks' counters once
 * ShowMenu has returned. The page tests read the text out of the web view by script, since loading
 * goes on while events are pumped. Page addresses follow the current directory, which two tests
 * change to get an odd path and a missing page.
 */
#include <string>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/webview.h>

#include "support/GuiTest.h"
#include "support/TestEnv.h"
#include "view/launch/AgreementMenu.h"
#include "view/launch/more/ProtocolPopup.h"
#include "view/widget/Style.h"
#include "LaunchTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

class AgreementMenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        m_owner = MakeHost(wxPoint(0, 0), wxSize(1920, 1080));
    }

    // The tests that call this delete the menu themselves once ShowMenu has returned or their
    // checks are done.
    AgreementMenu* MakeMenu() {
        return new AgreementMenu(m_owner, Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER,
                                 VTStyle::padding_more, VTStyle::padding_more, true);
    }

    // The page text once the view has loaded it.
    static wxString PageText(wxWebView* view) {
        wxString text;
        Pump([&] {
            // Cleared on each try so that text from an earlier try can't count. A busy view, a
            // failed script or an empty body means trying again; after 20 seconds whatever is
            // there is returned, possibly nothing.
            text.clear();
            return !view->IsBusy() && view->RunScript("document.body ? document.body.innerText : ''", &text) &&
                   !text.empty();
        }, 20000);
        return text;
    }

    wxPanel* m_owner = nullptr;
};

// Must return void because of ASSERT_NE, which on failure leaves this helper but not the calling
// test.
void ClickOption(AgreementMenu* menu, int id) {
    wxWindow* option = menu->FindWindow(id);
    ASSERT_NE(option, nullptr) << id;
    ClickButton(option);
}

}  // namespace

TEST_F(AgreementMenuTest, EachAnswerRunsOnlyItsOwnFunctionOnce) {
    struct Case {
        int answer;
        int accepted, refused;
    } cases[] = {{AgreementMenu::ID_ACCEPT, 1, 0}, {AgreementMenu::ID_REFUSE, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        AgreementMenu* menu = MakeMenu();
        int accepted = 0, refused = 0;
        // Has to exist before ShowMenu is called, because nothing after that call runs until the
        // notice has been answered.
        ModalAnswer<AgreementMenu> answer([&](AgreementMenu* m) {
            ASSERT_TRUE(m->IsShown());
            ClickButton(m->FindWindow(c.answer));
        });
        menu->ShowMenu([&] { ++accepted; }, [&] { ++refused; });
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(refused, c.refused);
        EXPECT_FALSE(menu->IsShown());
        delete menu;
    }
}

TEST_F(AgreementMenuTest, NoticeCoversTheDisplayWithItsBoxTextsAndOneRowOfLinks) {
    AgreementMenu* menu = MakeMenu();
    EXPECT_EQ(menu->GetSize(), wxGetDisplaySize());
    EXPECT_EQ(menu->GetContentSize(), wxSize(680, 432));
    EXPECT_TRUE(menu->GetExtendMessage().Contains(wxString::FromUTF8("Qinmarlo会议（Veltrano）")));
    EXPECT_TRUE(menu->GetExtendMessage().StartsWith(wxString::FromUTF8("      《用户协议》和《隐私政策》")));
    menu->Draw();
    wxWindow* agreement = menu->FindWindow(AgreementMenu::ID_USER_AGREEMENT);
    wxWindow* privacy = menu->FindWindow(AgreementMenu::ID_PRIVACY_POLICY);
    ASSERT_TRUE(agreement && privacy);
    // The 680 wide box is centred on the 1920 wide display, so its left edge is at 620.
    const int boxLeft = (1920 - 680) / 2;
    // "请阅读:" first, at the box's left plus the largest padding; the links follow in one row.
    wxWindow* lead = nullptr;
    // The lead text is found by its label among the menu's direct children, while the two links
    // have ids of their own.
    for (wxWindow* child : menu->GetChildren()) {
        auto* option = dynamic_cast<ODBmpButton*>(child);
        if (option && option->GetLabel().Contains(wxString::FromUTF8("请阅读"))) {
            lead = option;
        }
    }
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->GetPosition().x, boxLeft + VTStyle::padding_largest);
    // GetRight() is the last column inside a window, so 1 is added to reach the first free column
    // before the padding is counted.
    EXPECT_EQ(agreement->GetPosition().x, lead->GetRect().GetRight() + 1 + VTStyle::padding_vertical_default);
    EXPECT_EQ(privacy->GetPosition().x, agreement->GetRect().GetRight() + 1 + VTStyle::padding_almost_none);
    EXPECT_EQ(agreement->GetPosition().y, lead->GetPosition().y);
    EXPECT_EQ(privacy->GetPosition().y, lead->GetPosition().y);

    // The pages, placed over the home screen's centre block.
    EXPECT_EQ(menu->GetAgreementPopup()->GetSize(), wxSize(1332, 744));
    EXPECT_EQ(menu->GetPrivacyPopup()->m_title, wxString::FromUTF8("隐私政策"));
    delete menu;
}

TEST_F(AgreementMenuTest, PageAddressesAreFileUrlsOfTheProgramsPagesEvenInAnOddFolder) {
    // A blank is not allowed in a URL and a bare '#' would start a fragment, cutting the path
    // short. Both must be escaped, and turning the URL back into a file name must give the same
    // path again.
    const std::string odd = MakeTempDir("dir with blank #1");
    WorkingDirectory cwd(odd);
    const wxString url = AgreementMenu::PageUrl("UserAgreement.html");
    EXPECT_TRUE(url.StartsWith("file:///")) << url;
    EXPECT_FALSE(url.Contains(" ")) << url;
    EXPECT_FALSE(url.Contains("#")) << url;
    EXPECT_EQ(wxFileName::URLToFileName(url).GetFullPath(), wxString::FromUTF8(odd + "/res/UserAgreement.html"));
}

TEST_F(AgreementMenuTest, LinksOpenTheirLocalPagesWithinTheNoticeWhichRefusesOutsideAddresses) {
    AgreementMenu* menu = MakeMenu();
    // These are filled in while the notice runs and checked after ShowMenu returns, so they must
    // outlive the answering function.
    int accepted = 0;
    wxString agreementText, privacyText, afterOutside, currentAfterOutside;
    bool agreementShown = false, privacyShown = false;
    ModalAnswer<AgreementMenu> answer([&](AgreementMenu* m) {
        PumpFor(300);
        KeepScreenshot(m, "agreement-menu");
        ClickOption(m, AgreementMenu::ID_USER_AGREEMENT);
        agreementShown = m->GetAgreementPopup()->IsShown();
        wxWebView* view = m->GetAgreementPopup()->GetWebView();
        ASSERT_NE(view, nullptr);
        agreementText = PageText(view);
        // The pages' shared stylesheet beside them is loaded (a sub-resource, not a navigation).
        wxString margin;
        // Polled, because the text can be readable before the stylesheet has been applied. The
        // 48px margin is the sign that it has.
        Pump([&] { return view->RunScript("getComputedStyle(document.body).marginLeft", &margin) && margin == "48px"; },
             10000);
        EXPECT_EQ(margin, "48px");
        // Centred across the display: 294 + 1332 / 2 = 960, half of 1920.
        EXPECT_EQ(m->GetAgreementPopup()->GetScreenRect(), wxRect(294, 170, 1332, 744));
        PumpFor(1500);
        KeepScreenshot(m, "agreement-page");
        EXPECT_EQ(m->GetAgreementPopup()->GetTitleLabel()->GetLabel(), wxString::FromUTF8("用户协议"));

        // An outside address is refused: the page stays.
        const wxString before = view->GetCurrentURL();
        view->LoadURL("https://example.com/");
        // A refused navigation leaves nothing to wait for, so a fixed time is given in which a
        // wrongly accepted one could change the address.
        PumpFor(1500);
        currentAfterOutside = view->GetCurrentURL();
        EXPECT_EQ(currentAfterOutside, before);
        afterOutside = PageText(view);

        ClickButton(m->GetAgreementPopup()->GetCloseButton());
        EXPECT_FALSE(m->GetAgreementPopup()->IsShown());
        // The popup itself lives on, but the view pointer taken above must not be used from here.
        EXPECT_EQ(m->GetAgreementPopup()->GetWebView(), nullptr) << "the view goes with the page";

        ClickOption(m, AgreementMenu::ID_PRIVACY_POLICY);
        privacyShown = m->GetPrivacyPopup()->IsShown();
        privacyText = PageText(m->GetPrivacyPopup()->GetWebView());
        m->GetPrivacyPopup()->Show(false);
        // Hiding a page must not end the notice's modal loop, or the accept button below could no
        // longer answer it.
        EXPECT_TRUE(m->IsModal()) << "the notice goes on";
        ClickButton(m->FindWindow(AgreementMenu::ID_ACCEPT));
    });
    menu->ShowMenu([&] { ++accepted; }, nullptr);
    EXPECT_EQ(answer.Runs(), 1);
    EXPECT_TRUE(agreementShown);
    EXPECT_TRUE(privacyShown);
    EXPECT_TRUE(agreementText.Contains(wxString::FromUTF8("用户协议"))) << agreementText;
    EXPECT_TRUE(agreementText.Contains(wxString::FromUTF8("占位"))) << agreementText;
    // An unchanged address alone could hide replaced content, so the text is compared as well.
    EXPECT_EQ(afterOutside, agreementText);
    EXPECT_TRUE(currentAfterOutside.StartsWith("file://")) << currentAfterOutside;
    EXPECT_TRUE(privacyText.Contains(wxString::FromUTF8("隐私政策"))) << privacyText;
    EXPECT_EQ(accepted, 1);
    delete menu;
}

TEST_F(AgreementMenuTest, AMissingPageShowsItsErrorText) {
    // The new directory has no res folder, so the address built from it points to a file that does
    // not exist.
    WorkingDirectory cwd(MakeTempDir("nopages"));
    // On the stack, so it is destroyed at the end of the test, before its parent, and takes itself
    // off the parent's list of children.
    ProtocolPopup popup(AgreementMenu::PageUrl("UserAgreement.html"), wxEmptyString);
    popup.m_localOnly = true;
    ASSERT_TRUE(popup.Create(m_owner, wxBORDER_NONE));
    popup.SetSize(294, 170, 1332, 744);
    popup.Show();
    ASSERT_NE(popup.GetWebView(), nullptr);
    const wxString text = PageText(popup.GetWebView());
    EXPECT_TRUE(text.Contains(wxString::FromUTF8("页面文件缺失"))) << text;
    popup.Show(false);
}
