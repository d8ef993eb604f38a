/*
 * Drives the service menu in a live window and checks the enterprise notice it opens, the feedback
 * code that the notice can turn into, and the server form. SetUp removes the config file and
 * installs a fixed device, so a test starts with no organisation until StoreOrg writes one.
 * OpenNotice clicks the enterprise button, and that click returns after the handler given to
 * ModalAnswer has copied the notice's contents and ended it. Checks that need the live notice
 * therefore go in the callback, while the returned NoticeView serves the checks made afterwards.
 */
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "service/Device.h"
#include "service/QRCodeProvider.h"
#include "support/GuiTest.h"
#include "support/QrDecode.h"
#include "support/StandInDevice.h"
#include "util/Config.h"
#include "view/launch/more/ServerConfigView.h"
#include "view/launch/service/ServiceMenu.h"
#include "view/widget/Style.h"
#include "LaunchTesting.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

class ServiceMenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The file outlives a test, so an organisation stored by one test would otherwise reach
        // the next.
        std::remove(ConfigFile::Path().utf8_str());
        Device::getInstance().Init(std::make_unique<FixedDevice>());
        m_bar = MakeHost(wxPoint(0, 1006), wxSize(300, 74));
        m_menu = new ServiceMenu();
        m_menu->SetId(ServiceMenu::ID_MENU);
        EXPECT_TRUE(m_menu->Create(m_bar, wxBORDER_NONE));
        m_menu->Hide();
    }
    void TearDown() override {
        // wxWidgets deletes children along with their parent, so the menu is destroyed while its
        // parent m_bar still exists; later, m_menu could already dangle.
        m_menu->Destroy();
        GuiTest::TearDown();
    }

    // Writes to the config file without telling the menu, so a menu that is already built has to
    // read the file again to learn of the change.
    static void StoreOrg(const std::string& org) {
        ConfigFile config;
        config.WriteUtf8(ConfigKey::ORG, org);
    }

    // What the enterprise notice shows, read from inside its modal loop.
    struct NoticeView {
        wxString message, extend;
        std::vector<int> options;
        // Keyed by option id: reading an option that the notice lacks with at() throws and fails
        // the test, where operator[] would quietly give an empty label.
        std::map<int, wxString> labels;
        size_t buttons = 0;
    };
    // `more` runs after the contents are copied, so what it changes in the notice does not show in
    // the returned view; a test that needs the later state must capture it itself, as the feedback
    // test does.
    NoticeView OpenNotice(const std::function<void(ServiceMenu::Notice*)>& more = nullptr) {
        NoticeView view;
        ModalAnswer<ServiceMenu::Notice> answer([&](ServiceMenu::Notice* notice) {
            EXPECT_EQ(notice->GetId(), ServiceMenu::ID_NOTICE);
            EXPECT_EQ(m_menu->GetNotice(), notice);
            view.message = notice->GetMessage();
            view.extend = notice->GetExtendMessage();
            view.options = notice->GetOptionIds();
            for (int id : view.options) {
                view.labels[id] = notice->GetOptionLabel(id);
            }
            view.buttons = notice->GetButtonCount();
            if (more) {
                more(notice);
            }
            // The modal loop runs inside ClickButton below, which would not return without this.
            notice->EndModal(vtMessageBox::ID_CANCEL);
        });
        ClickButton(m_menu->GetEnterpriseButton());
        // Had the click opened no notice, the view would just be empty; the count tells that apart
        // from a notice with nothing in it.
        EXPECT_EQ(answer.Runs(), 1);
        EXPECT_EQ(m_menu->GetNotice(), nullptr);
        return view;
    }

    wxPanel* m_bar = nullptr;
    ServiceMenu* m_menu = nullptr;
};

}  // namespace

TEST_F(ServiceMenuTest, WithoutAnOrganisationTheNoticeAsksForTheAdministratorAndShowsTheSerialNumber) {
    EXPECT_FALSE(m_menu->ShowsEnterprise());
    EXPECT_EQ(m_menu->GetEnterpriseButton()->GetLabel(), wxString::FromUTF8("加入企业"));
    EXPECT_EQ(m_menu->GetEnterpriseButton()->GetSize(), wxSize(156, 43));
    const NoticeView view = OpenNotice();
    EXPECT_EQ(view.message, wxString::FromUTF8("设备还未加入企业"));
    EXPECT_EQ(view.extend, wxString::FromUTF8("请联系企业管理员在后台添加"));
    // Without an organisation the serial number is the sole option; the feedback options belong to
    // the joined state.
    EXPECT_EQ(view.options, std::vector<int>{ServiceMenu::ID_SN});
    EXPECT_EQ(view.labels.at(ServiceMenu::ID_SN), wxString::FromUTF8("设备SN: NONE"));
    EXPECT_EQ(view.buttons, 1u);
}

TEST_F(ServiceMenuTest, OrganisationNameIsShownOnAtMostTwoLines) {
    struct Case {
        std::string org;
        bool twoLines;
        // 0 marks a name too long for two lines: where it is cut depends on the font, so the test
        // asks just for fewer than its 60 letters.
        size_t shownLength;
    } cases[] = {{"Acme", false, 4}, {std::string(30, 'W'), true, 30}, {std::string(60, 'W'), true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.org.size());
        StoreOrg(c.org);
        const NoticeView view = OpenNotice();
        EXPECT_EQ(view.message, wxString::FromUTF8("设备已加入企业"));
        EXPECT_EQ(view.labels.at(ServiceMenu::ID_NOT_MINE), wxString::FromUTF8("设备不属于该企业？"));
        EXPECT_EQ(view.labels.at(ServiceMenu::ID_FEEDBACK), wxString::FromUTF8("点击反馈"));
        if (!c.twoLines) {
            EXPECT_EQ(view.extend, "Acme");
            EXPECT_EQ(view.options, (std::vector<int>{ServiceMenu::ID_NOT_MINE, ServiceMenu::ID_FEEDBACK}));
            continue;
        }
        // Guards the index below. A long name adds one option, its second line, ahead of the two
        // that "Acme" gets, which makes three.
        ASSERT_EQ(view.options.size(), 3u);
        EXPECT_EQ(view.options[0], ServiceMenu::ID_ORG_SECOND_LINE);
        // Joining both lines again must give a prefix of the name, so no letter may be lost or
        // added at the break. For 30 letters the joined length must be the full 30.
        const wxString shown = view.extend + view.labels.at(ServiceMenu::ID_ORG_SECOND_LINE);
        EXPECT_TRUE(wxString::FromUTF8(c.org).StartsWith(shown));
        // The prefix check would also pass if the first line broke after a letter or two; this
        // asks for a reasonably filled line.
        EXPECT_GT(view.extend.length(), 10u);
        if (c.shownLength == 0) {
            EXPECT_LT(shown.length(), c.org.size()) << "a third line is left out";
        } else {
            EXPECT_EQ(shown.length(), c.shownLength);
        }
    }
}

TEST_F(ServiceMenuTest, FeedbackTurnsTheNoticeIntoTheFeedbackCode) {
    StoreOrg("Acme");
    std::string decoded;
    wxString message;
    // Starts at a value the test does not expect, so a callback that never ran cannot pass for a
    // notice without buttons.
    size_t buttons = 99;
    bool close = false;
    wxSize icon;
    OpenNotice([&](ServiceMenu::Notice* notice) {
        ClickButton(notice->FindWindow(ServiceMenu::ID_NOT_MINE));
        PumpFor(100);
        EXPECT_EQ(notice->GetMessage(), wxString::FromUTF8("设备已加入企业")) << "the other options do nothing";
        ClickButton(notice->FindWindow(ServiceMenu::ID_FEEDBACK));
        Pump([&] { return notice->GetMessage() == wxString::FromUTF8("扫码反馈"); });
        message = notice->GetMessage();
        // Both counts are unsigned, so a sum of 0 proves that neither buttons nor options are
        // left.
        buttons = notice->GetButtonCount() + notice->GetOptionIds().size();
        close = notice->HasCloseButton();
        icon = notice->GetIconSize();
        // Decoded here because the bitmap is the open notice's, which is gone once OpenNotice
        // returns.
        decoded = DecodeQr(notice->GetIconBitmap().ConvertToImage());
        EXPECT_TRUE(notice->IsModal()) << "the same notice goes on";
    });
    EXPECT_EQ(message, wxString::FromUTF8("扫码反馈"));
    EXPECT_EQ(buttons, 0u);
    EXPECT_TRUE(close);
    EXPECT_EQ(icon, wxSize(Style::TOOLBOX_QRCODE_SIZE, Style::TOOLBOX_QRCODE_SIZE));
    EXPECT_EQ(decoded, QRCodeProvider::FeedbackLink(QRCodeProvider::GetProductId(), "NONE"));
}

// The event carries the feedback id but comes from m_bar with no notice open, so the handler must
// cope with GetNotice() being null and must not open a new one.
TEST_F(ServiceMenuTest, AFeedbackClickFromANoticeThatIsGoneIsIgnored) {
    StoreOrg("Acme");
    wxCommandEvent stray(wxEVT_BUTTON, ServiceMenu::ID_FEEDBACK);
    stray.SetEventObject(m_bar);
    m_menu->GetEventHandler()->ProcessEvent(stray);
    EXPECT_EQ(m_menu->GetNotice(), nullptr);
}

TEST_F(ServiceMenuTest, ServerEntryClosesTheMenuAndShowsTheForm) {
    m_menu->Popup();
    // If the menu had never been up, finding it hidden after the click would prove nothing.
    ASSERT_TRUE(m_menu->IsShown());
    EXPECT_EQ(m_menu->GetServerButton()->GetLabel(), wxString::FromUTF8("服务配置"));
    ClickButton(m_menu->GetServerButton());
    EXPECT_FALSE(m_menu->IsShown());
    ServerConfigView* form = m_menu->GetServerForm();
    EXPECT_EQ(form->GetId(), ServiceMenu::ID_SERVER_FORM);
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(form->GetPosition(), wxPoint(620, 324));
}

TEST_F(ServiceMenuTest, EveryOpeningReadsTheOrganisationAgain) {
    EXPECT_FALSE(m_menu->ShowsEnterprise());
    StoreOrg("Acme");
    m_menu->Popup();
    EXPECT_TRUE(m_menu->ShowsEnterprise());
    // Closes the menu so that the next Popup() is a real new opening; an answer kept from the
    // first one would then show up as a failure.
    m_menu->Dismiss();
    StoreOrg("");
    m_menu->Popup();
    EXPECT_FALSE(m_menu->ShowsEnterprise());
    m_menu->Dismiss();
}

TEST_F(ServiceMenuTest, OnScreenNotices) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    ShowFrame();
    StoreOrg("某某科技有限公司");
    OpenNotice([&](ServiceMenu::Notice* notice) {
        // Gives the notice time to paint before its picture is taken; the wait after the feedback
        // click does the same for the code.
        PumpFor(300);
        KeepScreenshot(notice, "enterprise-notice");
        ClickOnScreen(notice->FindWindow(ServiceMenu::ID_FEEDBACK));
        Pump([&] { return notice->GetMessage() == wxString::FromUTF8("扫码反馈"); });
        PumpFor(300);
        KeepScreenshot(notice, "feedback-notice");
    });
}
