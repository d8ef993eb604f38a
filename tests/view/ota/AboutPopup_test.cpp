#include "view/ota/AboutPopup.h"

#include <signal.h>
#include <sys/stat.h>

#include <mutex>

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include "VexMediaEngine.h"
#include "control/UpdateController.h"
#include "service/ServerConfig.h"
#include "services/HttpTestServer.h"
#include "support/GuiTest.h"
#include "support/ModalBoxes.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "util/Config.h"
#include "util/FileUtil.h"
#include "view/ota/DownloadOkPopup.h"
#include "view/ota/DownloadProgressPopup.h"
#include "view/ota/UpdateTipPopup.h"
#include "view/widget/MessageBox.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/Toast.h"

namespace Veltrano {
namespace Test {
namespace {

using Fenwyr::AboutPopup;

TEST(AboutPopupTexts, VersionTextAndBrowserAddresses) {
    const wxString text = AboutPopup::VersionText();
    EXPECT_TRUE(text.StartsWith("Version 3.0.1.1959 (937566f3) \r\n")) << text;
    EXPECT_TRUE(text.EndsWith("\r\nMediaEngine " + wxString(VexME::VexMediaEngineI::version()))) << text;
    const struct {
        const char* url;
        bool open;
    } cases[] = {
        {"https://meeting.example.com/download", true}, {"HTTP://127.0.0.1/x", true},
        {"file:///etc/passwd", false},                  {"javascript:alert(1)", false},
        {"veltrano://join/123", false},                 {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AboutPopup::MayOpenInBrowser(c.url), c.open) << c.url;
    }
}

// Without a browser known to the desktop the address goes to xdg-open, and the toolkit's
// end-of-child handling is not installed on the way.
TEST(AboutPopupTexts, ABrowserAddressGoesToXdgOpenWithoutTheToolkitsChildHandler) {
    const std::string dir = MakeTempDir("browser");
    const std::string record = dir + "/opened";
    WriteFile(dir + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + record + "\n");
    ASSERT_EQ(::chmod((dir + "/xdg-open").c_str(), 0755), 0);
    ScopedEnv env;
    env.Set("PATH", dir + ":/usr/bin:/bin");
    env.Set("XDG_DATA_DIRS", dir);  // no desktop entries: no handler of web addresses
    env.Set("XDG_DATA_HOME", dir);
    env.Set("XDG_CONFIG_HOME", dir);
    env.Set("XDG_CONFIG_DIRS", dir);

    AboutPopup::OpenInBrowser("https://meeting.example.com/a b?x=1&y='2'");
    EXPECT_TRUE(GuiTest::Pump([&] { return !ReadFile(record).empty(); }, 5000));
    EXPECT_EQ(ReadFile(record), "https://meeting.example.com/a b?x=1&y='2'");
    struct sigaction child {};
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &child), 0);
    EXPECT_TRUE(child.sa_handler == SIG_DFL || child.sa_handler == SIG_IGN) << "a SIGCHLD handler was installed";
}

// The About box driving a real controller against a local update service, with the
// installer recorded instead of the device-management service.
class AboutPopupFlow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        MakeHost(wxPoint(0, 0), wxSize(200, 100));
        m_server.Route("/pkg.deb", Reply::Pattern(kSize, 4096, 40));
        const std::string md5 = Md5(PatternBytes(0, kSize));
        m_announced = md5;
        UpdateController::Options options;
        options.service.host = m_server.Url();
        options.service.appKey = "0123456789abcdef0123456789abcdef01234567";
        options.service.caFile = HttpTestServer::CaFile();
        options.packageFolder = MakeTempDir("cache") + "/Veltrano_update";
        options.retryDelaysMs = {1, 1, 1};
        options.installer = [this](const std::string& path, const std::string&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_installed.push_back(FileUtil::CalcFileMd5(wxString::FromUTF8(path)));
            return true;
        };
        options.eventTarget = &m_appEvents;
        m_controller = std::make_unique<UpdateController>(options);
        MakeBox();
    }
    void MakeBox() {
        m_mask = new ModalPopup<AboutPopup>(new AboutPopup(), true);
        m_mask->Create(m_frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                       wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
        m_about = m_mask->GetContent();
        m_about->SetUpdateController(m_controller.get());
    }
    void TearDown() override {
        GuiTest::TearDown();  // the box clears its callbacks while the controller still exists
        m_controller.reset();
    }

    static std::string Md5(const std::string& bytes) {
        const std::string file = MakeTempDir("md5") + "/f";
        WriteFile(file, bytes);
        return FileUtil::CalcFileMd5(wxString::FromUTF8(file));
    }
    void Announce(bool force, const std::string& md5 = "", const std::string& url = "") {
        m_server.Route("/api/v1/update",
                       Reply::Json(200, std::string(R"({"hasUpdate":true,"isForceUpdate":)") + (force ? "true" : "false") +
                                            R"(,"versionCode":"3.0.2.2000","updateDesc":"Fixes","fileSize":)" +
                                            std::to_string(kSize) + R"(,"fileMd5":")" +
                                            (md5.empty() ? m_announced : md5) + R"(","downloadUrl":")" +
                                            (url.empty() ? m_server.Url("/pkg.deb") : url) + "\"}"));
    }
    static void Click(wxWindow* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    std::vector<std::string> Installed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_installed;
    }
    wxString CheckLabel() const { return m_about->CheckButton()->GetLabel(); }
    void TipAfterAnsweredNotice(bool meetingMeanwhile);
    // Shown as a user sees it, with what the display reported about it handled (wx takes a
    // report of a show that comes after a hide for a new show).
    bool OnScreen(wxWindow* mask, wxWindow* popup) {
        if (!PumpUntilViewable(mask) || !PumpUntilViewable(popup)) {
            return false;
        }
        gdk_display_sync(gdk_display_get_default());
        return Pump([] { return !gtk_events_pending(); }, 2000);
    }

    static constexpr uint64_t kSize = 64 * 1024;
    HttpTestServer m_server{HttpTestServer::Tls::Trusted};
    std::string m_announced;
    wxEvtHandler m_appEvents;
    std::unique_ptr<UpdateController> m_controller;
    ModalPopup<AboutPopup>* m_mask = nullptr;
    AboutPopup* m_about = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_installed;
};

// The box's wave runs along its whole bottom edge, from the left corner to the right one.
TEST_F(AboutPopupFlow, TheWaveSpansTheBoxsWholeWidth) {
    m_mask->Show(true);
    ASSERT_TRUE(OnScreen(m_mask, m_about));
    const wxRect box = m_about->GetScreenRect();
    ASSERT_EQ(box.GetSize(), wxSize(680, 432));
    const auto tinted = [&](int x) {
        XPixels pixels;
        return ReadDrawable(RootWindowId(), wxRect(box.x + x, box.GetBottom() - 4, 1, 1), pixels) &&
               (pixels.At(0, 0) & 0xFFFFFF) != 0xFFFFFFu;
    };
    // Painted once the box has been laid out and shown.
    Pump([&] { return tinted(8) && tinted(box.width - 8); }, 15000);
    EXPECT_TRUE(tinted(8)) << "no wave at the left";
    EXPECT_TRUE(tinted(box.width / 2)) << "no wave in the middle";
    EXPECT_TRUE(tinted(box.width - 8)) << "no wave at the right";
}

// A forced update: the tip offers the download, the progress popup follows the download,
// the complete popup's "update now" installs the package whose digest was announced.
TEST_F(AboutPopupFlow, ForcedUpdateFromTipThroughProgressToInstall) {
    Announce(true);
    m_mask->Show(true);
    ASSERT_TRUE(PumpUntilViewable(m_about));
    Click(m_about->CheckButton());
    EXPECT_EQ(CheckLabel(), wxString::FromUTF8("正在检查更新…"));

    auto* tip = m_about->TipMask()->GetContent();
    ASSERT_TRUE(Pump([&] { return tip->IsShown(); }, 10000));
    EXPECT_FALSE(m_about->IsShown());
    EXPECT_EQ(tip->CancelButton()->GetLabel(), wxString::FromUTF8("退出应用"));
    EXPECT_EQ(tip->ConfirmButton()->GetLabel(), wxString::FromUTF8("立即下载"));
    EXPECT_EQ(tip->TitleText()->GetLabel(), wxString::FromUTF8("有重要更新"));
    EXPECT_EQ(CheckLabel(), wxString::FromUTF8("检查更新"));

    ASSERT_TRUE(PumpUntilViewable(m_about->TipMask()) && PumpUntilViewable(tip));  // as a user sees it
    Click(tip->ConfirmButton());
    auto* progress = m_about->ProgressMask()->GetContent();
    auto* done = m_about->CompleteMask()->GetContent();
    ASSERT_TRUE(Pump([&] { return done->IsShown(); }, 15000));
    EXPECT_FALSE(progress->CancelButton()->IsShown());  // forced: no cancel
    EXPECT_EQ(progress->m_totalSize, static_cast<int64_t>(kSize));
    EXPECT_FALSE(progress->IsShown());
    EXPECT_EQ(CheckLabel(), wxString::FromUTF8("检查更新"));
    EXPECT_TRUE(m_controller->ReadyToInstall());
    Click(done->ConfirmButton());
    ASSERT_TRUE(Pump([&] { return !Installed().empty(); }, 10000));
    EXPECT_EQ(Installed(), std::vector<std::string>{m_announced});
}

// At a first start the user agreement's notice, a modal box, is open when a check finds an
// update: the tip waits until the notice has been answered instead of coming up over it (the
// notice's loop left the tip's buttons dead and the tip hid the notice), then shows; unless a
// meeting began meanwhile (a pushed join), whose screen it must not cover.
TEST_F(AboutPopupFlow, TheUpdateTipWaitsForAnOpenModalBox) {
    for (const bool meetingMeanwhile : {false, true}) {
        SCOPED_TRACE(meetingMeanwhile ? "a meeting began meanwhile" : "still on the launch screen");
        {
            Fenwyr::ConfigFile config;
            config.Write(Fenwyr::ConfigAttr::MEETING_STATUS, 0L);
        }
        TipAfterAnsweredNotice(meetingMeanwhile);
    }
}

void AboutPopupFlow::TipAfterAnsweredNotice(bool meetingMeanwhile) {
    Announce(false);
    auto* notice = new vtMessageBox(wxSize(170, 54), vtMessageBox::STYLE_CENTER, 30, 30, true);
    notice->Create(m_frame, wxSize(680, 432));
    notice->AddButton("OK", vtMessageBox::ID_AFFIRMATIVE, *wxWHITE, *wxBLACK, *wxBLACK, *wxNORMAL_FONT,
                      vtMessageBox::BUTTON_PILL);
    auto* tip = m_about->TipMask()->GetContent();
    RunWhen check([notice] { return notice->IsModal(); }, [&] { Click(m_about->CheckButton()); });
    bool tipOverTheNotice = false;
    // Once the check's answer has been handled (the button's label is back from "checking",
    // which the click sets at once), the notice is answered; the tip must not have come meanwhile.
    RunWhen answer([&] { return check.Ran() && CheckLabel() == wxString::FromUTF8("检查更新"); }, [&] {
        tipOverTheNotice = tip->IsShown() || m_about->TipMask()->IsShown();
        if (meetingMeanwhile) {
            Fenwyr::ConfigFile config;
            config.Write(Fenwyr::ConfigAttr::MEETING_STATUS, 2L);
        }
        notice->EndModal(vtMessageBox::ID_AFFIRMATIVE);
    });
    const CancelLeftoverBoxes stuck(15000);
    EXPECT_EQ(notice->ShowModal(), vtMessageBox::ID_AFFIRMATIVE);
    EXPECT_TRUE(answer.Ran());
    EXPECT_FALSE(tipOverTheNotice) << "the tip came up over the modal notice";
    if (meetingMeanwhile) {
        Pump(300);
        EXPECT_FALSE(tip->IsShown()) << "the tip came up over the meeting";
        EXPECT_TRUE(ViewableScreenRect(m_about->TipMask()).IsEmpty()) << "the tip's mask over the meeting";
    } else {
        EXPECT_TRUE(Pump([&] { return tip->IsShown(); }, 10000)) << "the tip after the notice";
        m_about->TipMask()->Show(false);
    }
    notice->Destroy();
}

// While a meeting is joined or held nothing is shown: the package downloads in the
// background, no progress reaches the popup and no tip comes.
TEST_F(AboutPopupFlow, NothingShowsDuringAMeeting) {
    {
        Fenwyr::ConfigFile config;
        config.Write(Fenwyr::ConfigAttr::MEETING_STATUS, 2L);
    }
    Announce(false);
    m_mask->Show(true);
    Click(m_about->CheckButton());
    ASSERT_TRUE(Pump([&] { return m_controller->ReadyToInstall(); }, 15000));
    Pump(300);
    EXPECT_FALSE(m_about->TipMask()->GetContent()->IsShown());
    EXPECT_EQ(m_about->ProgressMask()->GetContent()->ProgressText(), "0M / 0M");
    EXPECT_FALSE(m_about->CompleteMask()->GetContent()->IsShown());
    EXPECT_EQ(CheckLabel(), wxString::FromUTF8("检查更新"));
    EXPECT_TRUE(Installed().empty());
}

// A download that is given up is shown as a failure, in the client's error texts, with a
// retry; never as a package that is ready. The tip open meanwhile follows each outcome.
TEST_F(AboutPopupFlow, AFailedDownloadShowsWhatWentWrongAndOffersARetry) {
    const struct {
        const char* name;
        std::string md5;
        std::string url;
        const char* line;
        const char* confirm;
    } cases[] = {
        {"the package never verifies", Md5("another package"), "", "网络错误，请稍后重试", "重试"},
        {"the package is offered over plain http", "", "http://127.0.0.1:9/pkg.deb", "URL参数错误", "重试"},
        {"a package that verifies", "", "", "版本 3.0.2.2000 已下载完成，可快速更新", "立即更新"},
    };
    auto* tip = m_about->TipMask()->GetContent();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Announce(false, c.md5, c.url);
        m_controller->Check(false);  // another package each time: found while idle, it downloads by itself
        ASSERT_TRUE(Pump([&] { return tip->IsShown() && tip->VersionText()->GetLabel() == wxString::FromUTF8(c.line); },
                         15000))
            << tip->VersionText()->GetLabel();
        EXPECT_EQ(tip->ConfirmButton()->GetLabel(), wxString::FromUTF8(c.confirm));
        EXPECT_EQ(tip->CancelButton()->GetLabel(), wxString::FromUTF8("稍后提醒"));
        EXPECT_EQ(m_controller->ReadyToInstall(), std::string(c.confirm) == "立即更新");
        EXPECT_EQ(CheckLabel(), wxString::FromUTF8("检查更新"));
        if (std::string(c.confirm) == "重试") {
            // The About box says it too when it is opened.
            m_mask->Show(true);
            Toast* toast = m_about->MessageToast();
            EXPECT_TRUE(Pump([&] { return toast->IsShown() && toast->Text() == wxString::FromUTF8(c.line); }, 5000))
                << toast->Text();
            m_mask->Show(false);
        }
    }
    EXPECT_FALSE(m_about->CompleteMask()->GetContent()->IsShown());
}

// A forced update whose download fails: the tip comes back with what went wrong, and its retry
// downloads again through the progress popup to the install.
TEST_F(AboutPopupFlow, TheRetryDownloadsAgain) {
    m_server.Route("/pkg.deb", Reply::Text(404, "gone"));
    Announce(true);
    m_controller->Check(false);
    auto* tip = m_about->TipMask()->GetContent();
    ASSERT_TRUE(Pump([&] { return tip->IsShown(); }, 15000));
    EXPECT_EQ(tip->ConfirmButton()->GetLabel(), wxString::FromUTF8("立即下载"));
    ASSERT_TRUE(OnScreen(m_about->TipMask(), tip));
    Click(tip->ConfirmButton());
    ASSERT_TRUE(Pump([&] { return tip->IsShown() && tip->ConfirmButton()->GetLabel() == wxString::FromUTF8("重试"); },
                     15000));
    EXPECT_EQ(tip->VersionText()->GetLabel(), wxString::FromUTF8("网络错误，请稍后重试"));
    EXPECT_EQ(tip->CancelButton()->GetLabel(), wxString::FromUTF8("退出应用"));
    EXPECT_FALSE(m_about->ProgressMask()->GetContent()->IsShown());

    m_server.Route("/pkg.deb", Reply::Pattern(kSize, 4096, 40));
    ASSERT_TRUE(OnScreen(m_about->TipMask(), tip));
    Click(tip->ConfirmButton());
    auto* done = m_about->CompleteMask()->GetContent();
    ASSERT_TRUE(Pump([&] { return done->IsShown(); }, 15000));
    Click(done->ConfirmButton());
    ASSERT_TRUE(Pump([&] { return !Installed().empty(); }, 10000));
    EXPECT_EQ(Installed(), std::vector<std::string>{m_announced});
}

// With a private server the box registers no callbacks: the controller downloads an update by
// itself for the offer at quit, and the box shows nothing of it.
TEST_F(AboutPopupFlow, APrivateServerRegistersNothingAndTheUpdateDownloadsByItself) {
    auto servers = ServerConfig::GetServerConfig();
    const ServerMode mode = servers->GetCurrentMode();
    servers->SetCurrentServerMode(SERVER_MODE_PRIVATE, false, false, 0);
    m_about->SetUpdateController(nullptr);
    MakeBox();
    Announce(false);
    m_controller->Check(false);
    EXPECT_TRUE(Pump([&] { return m_controller->ReadyToInstall(); }, 15000));
    Pump(300);
    EXPECT_FALSE(m_about->TipMask()->GetContent()->IsShown());
    EXPECT_EQ(CheckLabel(), wxString::FromUTF8("检查更新"));
    servers->SetCurrentServerMode(mode, false, false, 0);
}

}  // namespace
}  // namespace Test
}  // namespace Veltrano
