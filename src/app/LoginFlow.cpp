/*
 * Runs the device login on a worker thread, carries its results to the GUI thread, and handles the
 * delayed retry and the server switch that lead to a new login. RunLogin takes the global turn,
 * then Login goes through account login, engine addresses, engine token and push channel in that
 * order, and a step that answers with an error ends the chain with LoginFailed. GuiLoginSink turns
 * the results into closures queued on the hub; its mutex covers both the null test and the use of
 * the hub, so Close marks the point after which nothing more is queued.
 */
#include "app/LoginFlow.h"

#include <exception>
#include <map>

#include <Poco/Exception.h>
#include <wx/log.h>

#include "model/Events.h"
#include "control/NotificationAgent.h"
#include "service/AuthenticateService.h"
#include "service/ServerConfig.h"
#include "util/Config.h"
#include "util/Log.h"
#include "util/Secret.h"

namespace Veltrano {
namespace Fenwyr {

const char* const PUSH_NAMESPACE = "meeting_simple-message_v1";

namespace {

constexpr const char* CONF_SERVICE_PATH = "/confservice";
constexpr const char* METRICS_PATH = "/metrics";
constexpr const char* ENDPOINT_PREFIX = "sv/";

// Logins take turns: a retry or a server switch may start one while another still
// runs, and the account service serves one caller at a time.
std::mutex g_loginTurn;

// The order matters: the engine gets its server addresses before it authenticates, and the sink
// hears LoggedIn only once both the account service and the engine have answered 0. Empty
// functions in the job count as empty strings, so a missing host name does not stop a login.
void Login(const LoginJob& job, LoginSink& sink) {
    const std::string host = job.hostName ? job.hostName() : std::string();
    const std::string loginString = job.loginString ? job.loginString() : std::string();
    int code = 0;
    if (job.deviceLogin) {
        code = job.deviceLogin(loginString, job.selvane ? host : std::string());
    } else if (job.selvane) {
        code = static_cast<int>(job.auth->login(loginString, host));
    } else {
        code = static_cast<int>(job.auth->login(loginString));
    }
    if (code != 0) {
        VLOG_WARNING("login failed, code: %d", code);
        sink.LoginFailed(code);
        return;
    }
    VLOG_INFO("login success");

    const std::string base = ServerBaseUrl(*job.servers);
    job.engine->setServerAddress(base + CONF_SERVICE_PATH, base + METRICS_PATH, "");

    const std::string token = job.auth->GetAccessToken();
    if (token.empty()) {
        // Logged in without a token: the home screen must not stay on its connecting box.
        VLOG_WARNING("login gave no access token.");
        sink.LoginFailed(LOGIN_NO_ACCESS_TOKEN);
        return;
    }
    code = job.engine->authenticate(token, host);
    if (code != 0) {
        VLOG_WARNING("authenticate failed. accessToken = %s", wxString::FromUTF8(MaskSecret(token)));
        sink.LoginFailed(code);
        return;
    }

    LoginResult result;
    result.hostName = host;
    result.userId = job.auth->GetUserId();
    result.accessToken = token;
    // Again: a switch may have come meanwhile, and the channel goes where the engine went last.
    result.baseUrl = ServerBaseUrl(*job.servers);
    sink.LoggedIn(result);
    CreatSocketIO(job, sink, result.baseUrl, PUSH_NAMESPACE, result.userId, token);
}

}  // namespace

// Looks the host item up by the type inside the same selection snapshot, so mode and type cannot
// come from two different moments. An item that is not found gives an empty string.
std::string ServerBaseUrl(const ServerConfig& servers) {
    const ServerSelection selection = servers.GetSelection();
    const auto item = servers.GetHostItem(selection, selection.type, PRO);
    return item ? item->url : std::string();
}

void RunLogin(const LoginJob& job, LoginSink& sink) {
    // Held until the push channel has been opened and also while the handlers below report, so the
    // sink must not start another RunLogin on this same thread: the mutex is not recursive.
    std::lock_guard<std::mutex> turn(g_loginTurn);
    try {
        Login(job, sink);
    } catch (const Poco::Exception& e) {
        // Poco::Exception derives from std::exception, so it has to be caught first for the log to
        // get displayText, which carries more than what(). An exception from opening the channel
        // lands here too, after LoggedIn has already been reported.
        VLOG_ERROR("Login failed: %s", wxString::FromUTF8(e.displayText()));
        sink.LoginFailed(static_cast<int>(HttpErrorCode::HTTP_UNKNOWN));
    } catch (const std::exception& e) {
        VLOG_ERROR("Login failed: %s", wxString::FromUTF8(e.what()));
        sink.LoginFailed(static_cast<int>(HttpErrorCode::HTTP_UNKNOWN));
    }
}

void CreatSocketIO(const LoginJob& job, LoginSink& sink, const std::string& baseUrl, const std::string& nsp,
                       const std::string& userId, const std::string& accessToken) {
    std::shared_ptr<NotificationAgentI> agent =
        job.createAgent ? job.createAgent(job.auth.get()) : NotificationAgentI::create(job.auth.get());
    if (!agent) {
        VLOG_ERROR("No notification agent could be made.");
        return;
    }
    // Installed before it is set up and connected, so that a holder that is going away can refuse
    // it while there is still no connection to take down.
    if (!sink.InstallAgent(agent)) {
        VLOG_INFO("The push channel is not opened: the program is ending.");
        return;
    }
    // The endpoint and token travel both in the namespace join and in the connection's query: a
    // server that reads the join's values (they replace the URL's) finds them there.
    if (job.meetingState) {
        agent->setMeetingStateReader(job.meetingState);
    }
    const std::string endpointId = ENDPOINT_PREFIX + userId;
    agent->setupSocket(nsp, endpointId, accessToken);
    std::map<std::string, std::string> query;
    query["endpointId"] = endpointId;
    query["accessToken"] = accessToken;
    agent->closeSocket();
    agent->openSocket(baseUrl, query);
}

GuiLoginSink::GuiLoginSink(wxEvtHandler* hub, Handlers handlers) : m_hub(hub), m_handlers(std::move(handlers)) {}

// Blocks while InstallAgent holds the mutex. Afterwards the hub may be destroyed, since each
// queueing path tests m_hub under the same lock.
void GuiLoginSink::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hub = nullptr;
}

void GuiLoginSink::CallAfter(std::function<void()> closure) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hub) {
        m_hub->CallAfter(std::move(closure));
    }
}

void GuiLoginSink::Post(std::function<void()> closure) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hub) {
        m_hub->QueueEvent(new RunFunctionEvent(std::move(closure)));
    }
}

void GuiLoginSink::LoginFailed(int code) {
    // The closure takes a copy of the getter and not `this`, so it does not depend on the sink
    // still existing. The screen is looked up when the closure runs, and the failure is dropped if
    // there is none by then.
    auto screen = m_handlers.screen;
    CallAfter([screen, code] {
        if (LoginScreen* s = screen ? screen() : nullptr) {
            s->LoginFailed(code);
        }
    });
}

// All four closures go through the hub's one event queue and run in the order queued: self name,
// logged-in state, update check, connection strings. Each captures copies, because `result`
// belongs to the worker's stack.
void GuiLoginSink::LoggedIn(const LoginResult& result) {
    const Handlers& h = m_handlers;
    Post([store = h.storeSelfName, name = result.hostName] {
        if (store) {
            store(name);
        }
    });
    CallAfter([screen = h.screen, userId = result.userId] {
        if (LoginScreen* s = screen ? screen() : nullptr) {
            s->OnLogined(userId);
        }
    });
    // The update controller is the GUI thread's.
    CallAfter([check = h.checkForUpdate] {
        if (check) {
            check();
        }
    });
    Post([screen = h.screen, result] {
        if (LoginScreen* s = screen ? screen() : nullptr) {
            s->SetConnection(result.baseUrl + CONF_SERVICE_PATH, result.userId, result.accessToken);
        }
    });
}

bool GuiLoginSink::InstallAgent(std::shared_ptr<NotificationAgentI> agent) {
    // Declared outside the locked block so that the old agent's destructor, if this is the last
    // reference, runs after the mutex is released.
    std::shared_ptr<NotificationAgentI> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hub || !m_handlers.installAgent) {
            return false;
        }
        previous = m_handlers.installAgent(std::move(agent));
    }
    // The replaced agent goes when its last copy does, possibly here.
    return true;
}

void StartLoginRetry(LoginScreen* screen, wxTimer& timer) {
    if (screen) {
        screen->OnLogin();
    }
    // Starting a wxTimer that is already running restarts it, so a second retry after 1000 ms
    // gives one login 3000 ms after that second retry, not two.
    timer.StartOnce(LOGIN_RETRY_DELAY_MS);
}

// `servers` must already hold the new selection, because the values written to the configuration
// are read back from it.
void ApplyServerChange(LoginScreen* screen, const ServerConfig& servers, AuthenticateService& auth, bool relogin,
                       wxEvtHandler* hub) {
    if (!screen || !screen->HasIndex()) {
        return;
    }
    screen->OnServerChanged();
    {
        ConfigFile config;
        config.Write(ConfigAttr::SERVER_MODE, static_cast<long>(servers.GetCurrentMode()));
        config.Write(ConfigAttr::PRI_SERVER_ADDR, servers.GetPrivateUrl());
    }
    if (relogin) {
        screen->OnLogout();
        auth.reloadServerType();
        if (hub) {
            // Queued last and handled later by the event loop, so the new login starts with the
            // account service already reloaded.
            hub->QueueEvent(new LoginEvent());
        }
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
