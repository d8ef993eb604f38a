#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

namespace Veltrano {

class ServerConfig;

namespace Fenwyr {

class ServerCompatibleService;

// What the server configuration form is told when a switch fails.
enum StateCode : int32_t {
    STATE_SUPERSEDED = -1,      // a newer request replaced this one
    STATE_INVALID_URL = 2,      // the private address failed CheckURLValid
    STATE_NETWORK_ERROR = 3,    // the check got no answer from the server
    STATE_CONNECT_ERROR = 4,    // the server refused, or wants another client it does not offer
    STATE_TIMEOUT = 5,          // the check failed in any other way
    STATE_DOWNLOAD_FAILED = 6,  // the demanded client did not arrive intact, or did not install
};

// Switches the client between the public servers and one private server, after
// asking the chosen server whether it accepts this client version. All operations
// and both callbacks run on the GUI thread.
class ServerConfigController {
public:
    using ErrorCallback = std::function<void(StateCode)>;
    // false: the switch is stored and announced; true: a client the server demands was
    // downloaded, and the form asks the user, then calls ApplySetServerConfig or
    // CancelSetServerConfig.
    using DoneCallback = std::function<void(bool)>;

    virtual ~ServerConfigController() = default;

    virtual void SetPublicServer(ErrorCallback error, DoneCallback done) = 0;
    virtual void SetPrivateServer(const std::string& url, ErrorCallback error, DoneCallback done) = 0;
    // While a downloaded client waits: installs it, and only when that succeeds stores
    // the switch and restarts the client. Otherwise nothing.
    virtual void ApplySetServerConfig() = 0;
    // While a downloaded client waits: gives the switch up. Otherwise nothing.
    virtual void CancelSetServerConfig() = 0;
    // Whether the address has an accepted form: an optional http:// or https://
    // (optionally with www.), then a dotted host name whose last label has 2 to 5
    // letters, with an optional port and path, or a dotted IPv4 address with an
    // optional port; a port follows a colon and lies in 1..65535.
    virtual bool CheckURLValid(const std::string& url) = 0;
    // The local file of the client the latest request downloaded ("" before any).
    virtual std::string GetDownloadPath() = 0;

    // True when requests to the address would travel unencrypted (anything but
    // https://), so the form can warn before the device credentials go there.
    static bool IsPlainHttp(const std::string& url);
};

// The implementation. The switch state lives in process-wide values under one mutex;
// each request carries an id, and a worker's or download's result counts only while
// its request is the current one. The 500 ms timer polling that state belongs to the
// controller and runs on the GUI thread; workers share only the request block
// (compatibility service and results).
class ServerConfigControlerImpl : public ServerConfigController {
public:
    // What the controller works with; the defaults are the product's.
    struct Options {
        // Makes the compatibility service of one request.
        std::function<std::unique_ptr<ServerCompatibleService>()> makeService;
        // The server table that a stored switch changes.
        std::shared_ptr<ServerConfig> serverConfig;
        // Installs the verified client package (blocking; called on a worker); true
        // when the install succeeded. Default: the device-management service.
        std::function<bool(const std::string& path, const std::string& sha256)> install;
        // Ends the program so that the installed client starts anew. Default:
        // RelaunchAfterExit with this program, then wxExit.
        std::function<void()> restart;
    };

    static constexpr int kPollMs = 500;
    static constexpr int kDownloadRetries = 2;

    ServerConfigControlerImpl();
    explicit ServerConfigControlerImpl(Options options);
    // Stops the timer: no callback arrives afterwards. A running check or download is
    // left to end on its own; an install that has begun still completes the switch.
    // Checks and installs run on the program's background workers (BackgroundWorkers),
    // which the program waits for before it ends.
    ~ServerConfigControlerImpl() override;
    ServerConfigControlerImpl(const ServerConfigControlerImpl&) = delete;
    ServerConfigControlerImpl& operator=(const ServerConfigControlerImpl&) = delete;

    void SetPublicServer(ErrorCallback error, DoneCallback done) override;
    void SetPrivateServer(const std::string& url, ErrorCallback error, DoneCallback done) override;
    void ApplySetServerConfig() override;
    void CancelSetServerConfig() override;
    bool CheckURLValid(const std::string& url) override;
    std::string GetDownloadPath() override;

    // The process-wide switch state: 0 idle, 1 check running, 2 check done, 3 client
    // downloading, 4 downloaded, 5 download failed, 6 waiting for the user, 7 installing.
    static int32_t SwitchState();

    // Starts `argv` (argv[0] a program path, no shell) once this process has ended, so a
    // restarted client does not meet this one still running. Gives up, starting
    // nothing, when this process still runs after `waitLimitMs`. False when the waiting
    // process cannot be made.
    static bool RelaunchAfterExit(const std::vector<std::string>& argv, int waitLimitMs = 60000);

    struct Request;

private:
    void Start(bool isPrivate, const std::string& url, ErrorCallback error, DoneCallback done);
    void OnCheck(wxTimerEvent& event);
    // Stores the request's server choice; `announce` asks the application to log in again.
    static void SetServerConfig(const Request& request, bool announce);
    // Ends the switch (idle) and reports `code` to the form.
    void CallError(StateCode code);

    Options m_options;
    wxTimer m_timer;  // its own owner; fires OnCheck
    std::shared_ptr<Request> m_request;  // the latest request of this controller
    ErrorCallback m_error;
    DoneCallback m_done;
    // Tells a finished install whether this controller is still there.
    std::shared_ptr<ServerConfigControlerImpl*> m_self;
};

// The spelling used in the rest of the client.
using ServerConfigControllerImpl = ServerConfigControlerImpl;

}  // namespace Fenwyr
}  // namespace Veltrano
