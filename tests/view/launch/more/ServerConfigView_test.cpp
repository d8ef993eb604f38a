// The server configuration form: what it requests for what is typed, how it reports each result,
// and a switch to a private server end to end against the service stand-ins.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/uri.h>

#include "control/ServerConfigController.h"
#include "model/Events.h"
#include "service/Device.h"
#include "service/ServerCompatibleService.h"
#include "service/ServerConfig.h"
#include "services/AccountStandIn.h"
#include "services/ConfigServiceStandIn.h"
#include "support/DBusTestBus.h"
#include "support/FakeDunmere.h"
#include "support/ScopedDeployment.h"
#include "support/TestEnv.h"
#include "support/StandInDevice.h"
#include "util/Config.h"
#include "util/Deployment.h"
#include "view/launch/LaunchTesting.h"
#include "view/launch/more/ServerConfigView.h"
#include "view/widget/MessageBox.h"
#include "view/widget/Toast.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

// Records the requests and keeps their callbacks for the test to answer.
class RecordingServerController : public ServerConfigController {
public:
    // The fixed word "public" stands in the log where a private request leaves its address, so one
    // list of strings shows both which request came and in what order.
    void SetPublicServer(ErrorCallback error, DoneCallback done) override {
        requests.push_back("public");
        Keep(error, done);
    }
    void SetPrivateServer(const std::string& url, ErrorCallback error, DoneCallback done) override {
        requests.push_back(url);
        Keep(error, done);
    }
    // Applying and cancelling go into the same log as the requests, so after an answered download
    // the last entry tells what the form did with it.
    void ApplySetServerConfig() override { requests.push_back("apply"); }
    void CancelSetServerConfig() override { requests.push_back("cancel"); }
    // Accepts every address, so where a test over this controller sees a refusal, such as for port
    // 70000, it comes from the form itself.
    bool CheckURLValid(const std::string&) override { return true; }
    std::string GetDownloadPath() override { return ""; }

    // A reference to the fixture's list: the form owns and deletes this controller, while the log
    // has to stay readable for the test.
    std::vector<std::string>& requests;
    ErrorCallback error;
    DoneCallback done;

    explicit RecordingServerController(std::vector<std::string>& log) : requests(log) {}

private:
    // Holds one pair of callbacks, the latest request's. A test calls `done` or `error` itself to
    // play the server's answer, and must do so after a request, since both start out empty.
    void Keep(ErrorCallback e, DoneCallback d) {
        error = std::move(e);
        done = std::move(d);
    }
};

class ServerConfigViewTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A configuration file left by an earlier test would otherwise supply a saved mode and
        // address.
        std::remove(ConfigFile::Path().utf8_str());
        Recorder().Clear();
        m_host = MakeHost(wxPoint(0, 0), wxSize(200, 100));
        ShowFrame(50);
    }
    void TearDown() override {
        // The form is a child of the frame but was created with new here. Deleting it first takes
        // it off the frame's list of children, so the frame's own destruction does not reach it a
        // second time.
        delete m_form;
        m_form = nullptr;
        // The server table is shared by the whole process; without this a test that ended on a
        // private server would hand that mode to the next one.
        ServerConfig::GetServerConfig()->SetCurrentServerMode(0, false, false, 0);
        GuiTest::TearDown();
    }

    // A form over a recording controller, the server table holding `mode` and `stored`.
    void MakeForm(int mode, const std::string& stored) {
        // Address and mode are set before the form exists, because the form takes over the table's
        // values when it is shown.
        ServerConfig::GetServerConfig()->SetPrivateUrl(stored);
        ServerConfig::GetServerConfig()->SetCurrentServerMode(mode, false, false, 0);
        auto controller = std::make_unique<RecordingServerController>(m_requests);
        // Taken before the move, since the form owns the controller afterwards. The pointer is
        // good until the form is deleted, and another MakeForm replaces it.
        m_controller = controller.get();
        CreateForm(std::make_unique<ServerConfigView>(std::move(controller)));
    }

    void CreateForm(std::unique_ptr<ServerConfigView> form) {
        // From here the fixture owns the form through a plain pointer. A test that needs a second
        // form must delete the first, or it stays behind under the frame.
        m_form = form.release();
        m_form->Create(m_frame, 16053, wxEmptyString, wxPoint(620, 324), wxDefaultSize,
                       wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
        m_form->Show(false);
        m_form->SetBackgroundColour(*wxWHITE);
        m_form->Show(true);
        PumpFor(50);
    }

    void Confirm() { ClickButton(m_form->GetConfirmButton()); }
    // ChangeValue, unlike SetValue, sends no text event, so typing this way does not by itself
    // make the form look at its inputs again.
    void Type(const wxString& address, const wxString& port) {
        m_form->GetAddressInput()->ChangeValue(address);
        m_form->GetPortInput()->ChangeValue(port);
    }

    wxPanel* m_host = nullptr;
    ServerConfigView* m_form = nullptr;
    RecordingServerController* m_controller = nullptr;
    std::vector<std::string> m_requests;
};

// Answers the next modal message box with the button `id`.
std::unique_ptr<ModalAnswer<vtMessageBox>> Answer(int id, wxString* message = nullptr) {
    // A modal box blocks the code that opens it, so the answer has to be armed before the click
    // that leads to the box and kept alive until the box has appeared. `message` is written at
    // that moment and must live as long.
    return std::make_unique<ModalAnswer<vtMessageBox>>([id, message](vtMessageBox* box) {
        if (message) {
            *message = box->GetMessageText();
        }
        ClickButton(box->FindWindow(id));
    });
}

}  // namespace

// One form is hidden and shown again for each row, because the stored address is split on showing.
// The row order matters: the first row fills in port 8443, and the next two, which have no port of
// their own, still find it there. In the third the colon belongs to the path, so "b" is not taken
// for a port.
TEST_F(ServerConfigViewTest, OpeningSplitsTheStoredAddressAndDisablesConfirm) {
    struct Case {
        const char* stored;
        int mode;
        const char* address;
        const char* port;
        bool on;
    } cases[] = {
        {"https://10.1.2.3:8443", 1, "10.1.2.3", "8443", true},
        {"http://meet.example.com", 0, "meet.example.com", "8443", false},  // the port input keeps its text
        {"https://meet.example.com/a:b", 1, "meet.example.com/a:b", "8443", true},
    };
    MakeForm(0, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        m_form->Show(false);
        ServerConfig::GetServerConfig()->SetPrivateUrl(c.stored);
        ServerConfig::GetServerConfig()->SetCurrentServerMode(c.mode, false, false, 0);
        m_form->Show(true);
        EXPECT_EQ(m_form->GetAddressInput()->GetValue(), c.address);
        EXPECT_EQ(m_form->GetPortInput()->GetValue(), c.port);
        EXPECT_EQ(m_form->IsPrivateSwitchOn(), c.on);
        EXPECT_EQ(m_form->GetAddressInput()->IsEditable(), c.on);
        EXPECT_EQ(m_form->GetConfirmButton()->GetState(), ODBmpButton::State::State_Disabled);
    }
    // A toggle evaluates the button again: on with an address enables it.
    ServerConfig::GetServerConfig()->SetCurrentServerMode(0, false, false, 0);
    // Showing the form again puts the switch back to off. The address of the last row is still
    // stored, which is why turning the switch on below finds an address and enables the button.
    m_form->Show(false);
    m_form->Show(true);
    ClickButton(m_form->GetSwitch());
    EXPECT_TRUE(m_form->IsPrivateSwitchOn());
    EXPECT_NE(m_form->GetConfirmButton()->GetState(), ODBmpButton::State::State_Disabled);
    m_form->GetAddressInput()->ChangeValue("");
    // The address was emptied without an event, so a key release is delivered by hand to make the
    // form evaluate the button.
    wxKeyEvent keyUp(wxEVT_KEY_UP);
    m_form->GetAddressInput()->GetEventHandler()->ProcessEvent(keyUp);
    EXPECT_EQ(m_form->GetConfirmButton()->GetState(), ODBmpButton::State::State_Disabled);
    // With the switch off the public servers are already in use: nothing to confirm.
    ClickButton(m_form->GetSwitch());
    EXPECT_EQ(m_form->GetConfirmButton()->GetState(), ODBmpButton::State::State_Disabled);
}

// An address without a scheme gets http, or keeps https when the stored address has it. Port "0"
// counts as no port, "00080" is passed on with its zeros, and 70000 is above the highest port,
// 65535, so nothing is requested. An unchanged private server hides the form without a request.
TEST_F(ServerConfigViewTest, ConfirmRequestsTheAddressItWasGiven) {
    struct Case {
        const char* name;
        int mode;
        const char* stored;
        const char* address;
        const char* port;
        const char* requested;  // "" nothing requested
        bool shown;             // the form stays
        const char* toast;
    } cases[] = {
        {"address and port", 0, "", "meet.example.com", "8443", "http://meet.example.com:8443", true, ""},
        {"scheme typed, no port", 0, "", "https://10.1.2.3", "", "https://10.1.2.3", true, ""},
        {"port 0", 0, "", "https://10.1.2.3", "0", "https://10.1.2.3", true, ""},
        {"port as typed", 0, "", "https://10.1.2.3", "00080", "https://10.1.2.3:00080", true, ""},
        {"port too large", 0, "", "https://10.1.2.3", "70000", "", true, "服务器地址或端口错误"},
        {"unchanged private server", 1, "https://10.1.2.3:8443", "10.1.2.3", "8443", "", false, ""},
        {"the stored https scheme stays", 1, "https://10.1.2.3:8443", "10.1.2.4", "8443", "https://10.1.2.4:8443",
         true, ""},
    };
    MakeForm(0, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_form->Show(false);
        ServerConfig::GetServerConfig()->SetPrivateUrl(c.stored);
        ServerConfig::GetServerConfig()->SetCurrentServerMode(c.mode, false, false, 0);
        m_form->Show(true);
        // Rows with mode 1 open with the switch already on, and a click would turn it off.
        if (!m_form->IsPrivateSwitchOn()) {
            ClickButton(m_form->GetSwitch());
        }
        Type(wxString::FromUTF8(c.address), c.port);
        m_requests.clear();
        // Of these rows only the first requests plain http. The answer is armed for all of them so
        // that a question box could not block the loop.
        auto answer = Answer(ServerConfigView::ID_PLAIN_HTTP_CONTINUE);
        Confirm();
        EXPECT_EQ(m_requests, std::string(c.requested).empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{c.requested});
        EXPECT_EQ(m_form->IsShown(), c.shown);
        EXPECT_EQ(m_form->GetLastToastText(), wxString::FromUTF8(c.toast));
        // Without a request in this row the kept callbacks would be those of an earlier row, so
        // they are called only when something was requested.
        if (!m_requests.empty()) {
            EXPECT_NE(m_form->GetWaitingBox(), nullptr);
            m_controller->done(false);  // switched: the box closes, the form hides
            EXPECT_EQ(m_form->GetWaitingBox(), nullptr);
            EXPECT_FALSE(m_form->IsShown());
        }
        m_form->GetToast()->Show(false);
    }
}

TEST_F(ServerConfigViewTest, APlainHttpAddressIsRequestedOnlyAfterTheUserAgrees) {
    MakeForm(0, "");
    ClickButton(m_form->GetSwitch());
    Type("10.1.2.3", "8080");
    {
        // Declared before the answer, which writes into it, so it is destroyed after it.
        wxString message;
        auto answer = Answer(ServerConfigView::ID_PLAIN_HTTP_CANCEL, &message);
        Confirm();
        // Exactly one question per confirm. Refusing it leaves the form as it was, so the second
        // block can confirm the same input again, with a new answer once the first has gone.
        EXPECT_EQ(answer->Runs(), 1);
        EXPECT_TRUE(message.Contains("http")) << message;
        EXPECT_TRUE(m_requests.empty());
        EXPECT_EQ(m_form->GetWaitingBox(), nullptr);
        EXPECT_TRUE(m_form->IsShown());
    }
    {
        auto answer = Answer(ServerConfigView::ID_PLAIN_HTTP_CONTINUE);
        Confirm();
        EXPECT_EQ(m_requests, (std::vector<std::string>{"http://10.1.2.3:8080"}));
    }
    m_controller->done(false);
}

// The switch is turned once, before the loop. An error leaves the form open with the choice
// unchanged, so every Confirm asks for the public servers again.
TEST_F(ServerConfigViewTest, EachErrorShowsItsTextAndKeepsTheFormOpen) {
    const std::pair<int, const char*> cases[] = {
        {STATE_NETWORK_ERROR, "请检查网络或服务器地址"}, {STATE_CONNECT_ERROR, "连接服务器失败"},
        {STATE_TIMEOUT, "请求超时"},                     {STATE_DOWNLOAD_FAILED, "服务器配置异常，请重试"},
        {STATE_INVALID_URL, "服务器地址或端口错误"},     {STATE_SUPERSEDED, "服务器地址或端口错误"},
    };
    MakeForm(1, "https://10.1.2.3");
    ClickButton(m_form->GetSwitch());  // to the public servers
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        m_requests.clear();
        Confirm();
        ASSERT_EQ(m_requests, std::vector<std::string>{"public"});
        // The form handles the error inside this call, so the checks follow without pumping
        // events.
        m_controller->error(static_cast<StateCode>(c.first));
        EXPECT_EQ(m_form->GetWaitingBox(), nullptr);
        EXPECT_TRUE(m_form->IsShown());
        EXPECT_EQ(m_form->GetLastToastText(), wxString::FromUTF8(c.second));
        EXPECT_TRUE(m_form->GetToast()->IsShown());
        EXPECT_EQ(m_form->GetToast()->GetSize(), Style::MESSAGE_TIPS_SIZE);
    }
}

TEST_F(ServerConfigViewTest, ADownloadedClientIsInstalledOrDroppedAsTheUserAnswers) {
    struct Case {
        bool toPrivate;
        int answer;
        const char* message;
        const char* call;
    } cases[] = {
        {true, ServerConfigView::ID_UPDATE_NOW, "当前版本暂不支持私有云服务", "apply"},
        {false, ServerConfigView::ID_CANCEL_UPDATE, "当前版本暂不支持公有云服务", "cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // MakeForm overwrites the form pointer, so the previous pass's form goes first. In the
        // first pass the pointer is null and the delete does nothing.
        delete m_form;
        m_form = nullptr;
        // The form starts in the mode opposite to the target, so one click on the switch selects
        // the target in both rows.
        MakeForm(c.toPrivate ? 0 : 1, "https://10.1.2.3");
        if (c.toPrivate) {
            ClickButton(m_form->GetSwitch());
            Type("https://meet.example.com", "");
        } else {
            ClickButton(m_form->GetSwitch());
        }
        Confirm();
        // Exactly one request so far means that the last entry checked below was added by the
        // user's answer. It also guarantees that there is a callback to call.
        ASSERT_EQ(m_requests.size(), 1u);
        wxString message;
        auto answer = Answer(c.answer, &message);
        // True reports a downloaded client, where false means the switch is complete. The question
        // is asked and answered before this call returns, so its text can be compared at once.
        m_controller->done(true);
        EXPECT_EQ(message, wxString::FromUTF8(c.message));
        EXPECT_EQ(m_requests.back(), c.call);
        EXPECT_FALSE(m_form->IsShown());
        EXPECT_EQ(m_form->GetWaitingBox(), nullptr);
        m_requests.clear();
    }
}

// Both underlines start at x 200 and are 420 wide, the width of the address input. The port's line
// lies 75 pixels below the address's, at 289 against 214.
TEST_F(ServerConfigViewTest, LayoutAndUnderlines) {
    MakeForm(0, "");
    EXPECT_EQ(m_form->GetSize(), wxSize(680, 432));
    EXPECT_EQ(m_form->GetAddressUnderline()->GetRect(), wxRect(200, 214, 420, 1));
    EXPECT_EQ(m_form->GetPortUnderline()->GetRect(), wxRect(200, 289, 420, 1));
    EXPECT_EQ(m_form->GetConfirmButton()->GetSize(), wxSize(170, 54));
    EXPECT_EQ(m_form->GetAddressInput()->GetSize(), wxSize(420, 33));
    PumpFor(200);
    XPixels pixels;
    SaveScreenshot("server-config-form", pixels, m_form->GetScreenRect());
}

// The real controller against the account and configuration stand-ins.
TEST_F(ServerConfigViewTest, SwitchesToAPrivateServerEndToEnd) {
    Device::getInstance().Init(std::make_unique<FixedDevice>());
    AccountStandIn account(HttpTestServer::Tls::None);
    ConfigServiceStandIn config(account);
    ScopedDeployment deployment(account.Url());
    ServerConfig::GetServerConfig()->SetCurrentServerMode(0, false, false, 0);
    ServerConfigControlerImpl::Options options;
    auto table = ServerConfig::GetServerConfig();
    // The service factory, the controller and the checks below all use the one server table, so
    // the test reads the state the switch really changed.
    options.makeService = [table] { return std::make_unique<ServerCompatibleService>(table, ""); };
    options.serverConfig = table;
    options.restart = [] {};
    CreateForm(std::make_unique<ServerConfigView>(std::make_unique<ServerConfigControlerImpl>(options)));

    // The form has separate inputs for host and port, so the address is taken apart. The scheme is
    // left out, and the form puts http in front again.
    const wxURI url(wxString::FromUTF8(account.Url().c_str()));
    ClickButton(m_form->GetSwitch());
    Type(url.GetServer(), url.GetPort());
    {
        auto answer = Answer(ServerConfigView::ID_PLAIN_HTTP_CONTINUE);
        Confirm();
    }
    EXPECT_NE(m_form->GetWaitingBox(), nullptr);
    // The form hides when the switch has succeeded. The 20 seconds are an upper bound, as Pump
    // returns once the condition holds.
    ASSERT_TRUE(Pump([&] { return !m_form->IsShown(); }, 20000));
    EXPECT_EQ(m_form->GetWaitingBox(), nullptr);
    EXPECT_EQ(table->GetCurrentMode(), SERVER_MODE_PRIVATE);
    ConfigFile file;
    // The default -1 separates a mode that was not saved from a saved 0.
    EXPECT_EQ(file.ReadLong(ConfigAttr::SERVER_MODE, -1), 1);
    EXPECT_EQ(file.ReadString(ConfigAttr::PRI_SERVER_ADDR), account.Url());
    // The change event may still be queued when the form hides. Pumping first lets it arrive, and
    // would also let a second one be counted.
    PumpFor(50);
    EXPECT_EQ(Recorder().Count(fwEVT_SERVER_CHANGE), 1u);

    // An address the controller's check refuses (a host name without a dot): its toast.
    m_form->Show(true);
    Type(wxS("localhost"), url.GetPort());
    {
        auto answer = Answer(ServerConfigView::ID_PLAIN_HTTP_CONTINUE);
        Confirm();
    }
    // Waiting for any toast text works because the successful switch before left none.
    ASSERT_TRUE(Pump([&] { return !m_form->GetLastToastText().empty(); }, 20000));
    EXPECT_EQ(m_form->GetLastToastText(), wxString::FromUTF8("服务器地址或端口错误"));
    EXPECT_EQ(m_form->GetWaitingBox(), nullptr);

    // The refused attempt must leave the first switch in force, in both mode and address.
    EXPECT_TRUE(m_form->IsShown());
    EXPECT_EQ(table->GetCurrentMode(), SERVER_MODE_PRIVATE);
    EXPECT_EQ(table->GetPrivateUrl(), account.Url());
}

// A server that needs another client: downloaded, installed through the device-management
// stand-in once the user agrees, then the client restarts.
TEST_F(ServerConfigViewTest, APrivateServerNeedingAnotherClientInstallsItAndRestarts) {
    Device::getInstance().Init(std::make_unique<FixedDevice>());
    DBusTestBuses buses;
    buses.Start();
    FakeDunmere dunmere(buses);
    dunmere.Start();
    // The address is https here, so no plain http question comes up and the one armed answer is
    // left for the update box. The service gets the matching CA file below.
    AccountStandIn account(HttpTestServer::Tls::Trusted);
    ConfigServiceStandIn config(account);
    ASSERT_TRUE(dunmere.UseInShippedDeployment());
    // The same bytes are served and hashed, so the digest announced to the client fits the package
    // and the check on the install request can hold.
    const std::string package = PatternBytes(0, 50000);
    config.DemandUpgrade(config.ServePackage(package), Md5Hex(package));
    ServerConfig::GetServerConfig()->SetCurrentServerMode(0, false, false, 0);
    int restarts = 0;
    ServerConfigControlerImpl::Options options;
    auto table = ServerConfig::GetServerConfig();
    options.makeService = [table] { return std::make_unique<ServerCompatibleService>(table, HttpTestServer::CaFile()); };
    options.serverConfig = table;
    options.restart = [&restarts] { ++restarts; };
    CreateForm(std::make_unique<ServerConfigView>(std::make_unique<ServerConfigControlerImpl>(options)));

    ClickButton(m_form->GetSwitch());
    Type(wxString::FromUTF8(account.Url().c_str()), "");
    wxString message;
    // Armed in the scope of the whole test: the update box appears after the download, while
    // events are pumped, and not during Confirm.
    auto answer = Answer(ServerConfigView::ID_UPDATE_NOW, &message);
    Confirm();
    // A toast ends the wait as well, so a failed switch is reported at once instead of after 30
    // seconds.
    ASSERT_TRUE(Pump([&] { return restarts > 0 || !m_form->GetLastToastText().empty(); }, 30000));
    EXPECT_EQ(answer->Runs(), 1);
    EXPECT_EQ(message, wxString::FromUTF8("当前版本暂不支持私有云服务"));
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(dunmere.Requests().size(), 1u);
    EXPECT_TRUE(dunmere.Requests().back().digestMatches);
    EXPECT_FALSE(m_form->IsShown());
    ConfigFile file;
    EXPECT_EQ(file.ReadLong(ConfigAttr::SERVER_MODE, -1), 1);
    EXPECT_EQ(file.ReadString(ConfigAttr::PRI_SERVER_ADDR), account.Url());
    // The deployment is shared by the whole process, so the default one is loaded again for the
    // tests that follow.
    Deployment::Load(Deployment::DefaultPath());
}
