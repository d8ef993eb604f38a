// Login and server switch: the application's side of LoginFlow.
#include <utility>

#include <wx/log.h>

#include "app/Application.h"
#include "app/MeetingFlow.h"
#include "control/NotificationAgent.h"
#include "control/UpdateController.h"
#include "service/AuthenticateService.h"
#include "service/Device.h"
#include "service/ServerConfig.h"
#include "util/Log.h"
#include "view/MainFrame.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// The main frame's home panel as the login sees it. GUI thread only.
class MainFrameScreen final : public LoginScreen {
public:
    MainFrame* frame = nullptr;

    bool HasIndex() const override { return frame->HasIndex(); }
    void OnLogin() override { frame->OnLogin(); }
    void LoginFailed(int code) override { frame->LoginFailed(code); }
    void OnLogined(const std::string& userId) override { frame->OnLogined(userId); }
    void OnLogout() override { frame->OnLogout(); }
    void OnServerChanged() override { frame->OnServerChanged(); }
    void SetConnection(const std::string& confServiceUrl, const std::string& userId,
                       const std::string& accessToken) override {
        frame->m_confServiceUrl = confServiceUrl;
        frame->m_userId = userId;
        frame->m_accessToken = accessToken;
    }
};

// The home screen of `frame`; null without a main frame.
LoginScreen* HomeScreen(MainFrame* frame) {
    static MainFrameScreen screen;
    screen.frame = frame;
    return frame ? &screen : nullptr;
}

}  // namespace

std::shared_ptr<NotificationAgentI> Application::NotificationAgent() {
    std::lock_guard<std::mutex> lock(m_loginMutex);
    return m_notificationAgent;
}

LoginJob Application::MakeLoginJob() {
    LoginJob job;
    job.auth = m_authService;
    job.engine = m_engine;
    job.servers = m_serverConfig;
    // A read stuck on a system bus that does not answer is given up by the stop.
    auto hostName = std::make_shared<SystemService::HostnameRead>();
    job.hostName = [hostName] { return hostName->Read(); };
    job.abandon = [hostName] { hostName->Abandon(); };
    Device* device = m_device;
    // The machine's facts are read by the worker (it runs programs): the first login reads them.
    job.loginString = [device] {
        device->InitOnce();
        return device->getLoginString();
    };
    job.selvane = device->isSelvane();
    if (m_handlers.flow) {
        job.meetingState = m_handlers.flow->RequestStateReader();
    }
    return job;
}

void Application::OnStartLogin(wxTimerEvent&) {
    if (!m_authService || !m_engine || !m_serverConfig) {
        VLOG_WARNING("No login: the services are not set up.");
        return;
    }
    if (!m_loginSink) {
        // Every closure runs on the GUI thread while this object exists.
        GuiLoginSink::Handlers handlers;
        handlers.screen = [this] { return HomeScreen(m_mainFrame); };
        handlers.storeSelfName = [this](const std::string& name) { m_meeting.m_selfName = name; };
        handlers.checkForUpdate = [this] {
            if (m_updateController) {
                m_updateController->Check(false);
            }
        };
        handlers.installAgent = [this](std::shared_ptr<NotificationAgentI> agent) {
            std::lock_guard<std::mutex> lock(m_loginMutex);
            return std::exchange(m_notificationAgent, std::move(agent));
        };
        m_loginSink = std::make_shared<GuiLoginSink>(this, std::move(handlers));
    }
    // The worker gets copies: it never reads this object's fields. OnExit waits for it.
    LoginJob job = MakeLoginJob();
    std::function<void()> abandon = job.abandon;
    m_loginWorkers.Start(
        "login", [job = std::move(job), sink = m_loginSink] { DoLogin(job, sink); }, std::move(abandon));
}

void Application::DoLogin(const LoginJob& job, std::shared_ptr<LoginSink> sink) {
    RunLogin(job, *sink);
}

void Application::OnLoginEvent(LoginEvent&) {
    StartLoginRetry(HomeScreen(m_mainFrame), m_loginTimer);
}

void Application::OnSetServer(ChangeServerEvent& event) {
    if (!m_serverConfig || !m_authService) {
        return;
    }
    ApplyServerChange(HomeScreen(m_mainFrame), *m_serverConfig, *m_authService, event.relogin, this);
}

}  // namespace Fenwyr
}  // namespace Veltrano
