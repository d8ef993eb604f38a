#pragma once

// The device login, the push channel it opens and the server switch that starts a
// new login, apart from the application object so that each step can run against
// stand-in services. The application's own handlers (DoLogin, CreatSocketIO,
// OnLoginEvent, OnSetServer) are thin calls into these.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <wx/event.h>
#include <wx/timer.h>

#include "VexMediaEngine.h"

namespace Veltrano {

class ServerConfig;

namespace Fenwyr {

class AuthenticateService;
class NotificationAgentI;

// The push channel's namespace.
extern const char* const PUSH_NAMESPACE;
// How long a retry or a server switch waits before the new login starts.
constexpr int LOGIN_RETRY_DELAY_MS = 3000;
// The code a login fails with when the account service logged the device in but
// handed out no access token (the meeting flow's "access token does not exist").
constexpr int LOGIN_NO_ACCESS_TOKEN = 20002;

// The base URL of the server in force: the private server's in private mode, else
// that of the current server type (type 0 for a type above 7).
std::string ServerBaseUrl(const ServerConfig& servers);

// The home screen as the login sees it. GUI thread only.
class LoginScreen {
public:
    virtual ~LoginScreen() = default;
    // Whether the home panel exists (a switch before it does changes nothing).
    virtual bool HasIndex() const = 0;
    // The connecting box of a retry.
    virtual void OnLogin() = 0;
    // The failure with its retry button; closes the connecting box.
    virtual void LoginFailed(int code) = 0;
    virtual void OnLogined(const std::string& userId) = 0;
    virtual void OnLogout() = 0;
    // The home buttons for a private or a public server.
    virtual void OnServerChanged() = 0;
    // The three strings every meeting panel gets.
    virtual void SetConnection(const std::string& confServiceUrl, const std::string& userId,
                               const std::string& accessToken) = 0;
};

// What one login needs; made on the GUI thread and copied into the worker.
struct LoginJob {
    // Shared with the application: a worker that outlives the wait at the end of the
    // program still has it.
    std::shared_ptr<AuthenticateService> auth;
    std::shared_ptr<VexME::VexMediaEngineI> engine;
    std::shared_ptr<ServerConfig> servers;
    std::function<std::string()> hostName;     // the system's pretty host name
    std::function<void()> abandon;             // gives up a host name read under way (any thread)
    std::function<std::string()> loginString;  // the device login text (a secret)
    bool selvane = false;                      // the login also passes the host name
    // The device login itself; empty: `auth->login` as above.
    std::function<int(const std::string& loginString, const std::string& hostName)> deviceLogin;
    // Makes the agent; empty: NotificationAgentI::create.
    std::function<std::shared_ptr<NotificationAgentI>(AuthenticateService*)> createAgent;
    // The application's meeting state for the agent's idle check (any thread); empty: the agent
    // reads the configuration file.
    std::function<int()> meetingState;
};

// A successful login.
struct LoginResult {
    std::string hostName;
    std::string userId;
    std::string accessToken;
    std::string baseUrl;
};

// Where a login worker hands its results. Every call comes on the worker.
class LoginSink {
public:
    virtual ~LoginSink() = default;
    virtual void LoginFailed(int code) = 0;
    // The device is logged in and the engine took its token; the push channel follows.
    virtual void LoggedIn(const LoginResult& result) = 0;
    // The new agent replaces the one held (under the holder's lock). False when it was
    // not taken (the holder is going away): the agent is then not connected.
    virtual bool InstallAgent(std::shared_ptr<NotificationAgentI> agent) = 0;
};

// Hands a login worker's results to the GUI thread through `hub`: a failure and the
// logged-in state go to the home screen with CallAfter, the stores of the self name
// and the connection strings as queued closures (fwEVT_RUN_FUNCTION, which the hub
// runs), the update check with CallAfter. Shared by the hub and its workers; once
// closed (before the hub goes away) it drops whatever comes later.
class GuiLoginSink : public LoginSink {
public:
    struct Handlers {
        std::function<LoginScreen*()> screen;                 // GUI thread; null without one
        std::function<void(const std::string&)> storeSelfName;  // GUI thread
        std::function<void()> checkForUpdate;                 // GUI thread
        // On the worker, while the sink is open: replaces the agent held and returns
        // the one it replaced (released after the sink's lock).
        std::function<std::shared_ptr<NotificationAgentI>(std::shared_ptr<NotificationAgentI>)> installAgent;
    };

    GuiLoginSink(wxEvtHandler* hub, Handlers handlers);
    // GUI thread; waits for an agent being installed.
    void Close();

    void LoginFailed(int code) override;
    void LoggedIn(const LoginResult& result) override;
    bool InstallAgent(std::shared_ptr<NotificationAgentI> agent) override;

private:
    void CallAfter(std::function<void()> closure);
    void Post(std::function<void()> closure);

    std::mutex m_mutex;  // guards m_hub
    wxEvtHandler* m_hub;
    const Handlers m_handlers;
};

// The body of a login worker: device login, the engine's addresses and token, then
// the push channel. Never on the GUI thread; catches what the services throw. Logins
// run one at a time: an overlapping one waits for the running one to end.
void RunLogin(const LoginJob& job, LoginSink& sink);

// Makes an agent, installs it through the sink and connects it to `baseUrl` with
// the query pairs "endpointId" ("sv/" + user id) and "accessToken". An agent the sink
// does not take is left unconnected.
void CreatSocketIO(const LoginJob& job, LoginSink& sink, const std::string& baseUrl, const std::string& nsp,
                       const std::string& userId, const std::string& accessToken);

// A retry: the connecting box at once, the login when `timer` fires.
void StartLoginRetry(LoginScreen* screen, wxTimer& timer);

// A stored server switch: the home buttons follow it, "ServerMode" and
// "PriServerAddress" take the table's values, and with `relogin` the device is
// logged out, the account service follows the table and a LoginEvent is queued to
// `hub`. Nothing happens while there is no home panel.
void ApplyServerChange(LoginScreen* screen, const ServerConfig& servers, AuthenticateService& auth, bool relogin,
                       wxEvtHandler* hub);

}  // namespace Fenwyr
}  // namespace Veltrano
