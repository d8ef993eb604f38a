#include "control/ServerConfigController.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <regex>
#include <utility>

#include <wx/app.h>
#include <wx/log.h>

#include "service/DunmereService.h"
#include "service/Device.h"
#include "service/ServerCompatibleService.h"
#include "service/ServerConfig.h"
#include "util/Log.h"
#include "util/LogFormatter.h"
#include "util/Workers.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

enum SwitchStateValue : int32_t {
    IDLE = 0,
    CHECKING = 1,
    CHECKED = 2,
    DOWNLOADING = 3,
    DOWNLOADED = 4,
    DOWNLOAD_FAILED = 5,
    AWAITING_USER = 6,
    INSTALLING = 7,
};

// The switch state of the process, shared by every controller and its workers. Never
// destroyed: a worker may still report after every controller has gone.
struct SharedSwitch {
    std::mutex mutex;
    int32_t state = IDLE;
    uint64_t request = 0;  // the request the state belongs to
    uint64_t lastId = 0;
};

SharedSwitch& Switch() {
    static SharedSwitch* shared = new SharedSwitch;
    return *shared;
}

// Moves the switch of request `id` from `from` to `to`; false (nothing changed) when
// the switch belongs to another request or is in another state.
bool Advance(uint64_t id, int32_t from, int32_t to) {
    SharedSwitch& shared = Switch();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.request != id || shared.state != from) {
        return false;
    }
    shared.state = to;
    return true;
}

// Longer addresses are refused before the pattern sees them (the matcher recurses per
// character).
constexpr size_t kMaxUrlLength = 2048;

const std::regex& UrlPattern() {
    static const std::regex pattern(
        "^(http://www\\.|https://www\\.|http://|https://)?[a-z0-9]+([\\-\\.]{1}[a-z0-9]+)*\\.[a-z]{2,5}"
        "(:[0-9]{1,5})?(/.*)?|^((http://www\\.|https://www\\.|http://|https://)?([0-9]|[1-9][0-9]|1[0-9]{2}|"
        "2[0-4][0-9]|25[0-5])\\.){3}([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])[:]{0,1}[0-9]{0,5}$",
        std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The rules the pattern leaves out: a port only after a colon and within 1..65535, and
// a numeric host that is exactly four numbers 0..255 (so "10.0.0.1123" is no address
// with port 123).
bool HostAndPortValid(const std::string& url) {
    std::string rest = url;
    for (const char* scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(rest, scheme)) {
            rest = rest.substr(std::char_traits<char>::length(scheme));
            break;
        }
    }
    const std::string hostPort = rest.substr(0, rest.find('/'));
    const size_t colon = hostPort.find(':');
    const std::string host = hostPort.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = hostPort.substr(colon + 1);
        if (!AllDigits(port) || port.size() > 5) {
            return false;
        }
        const long value = std::stol(port);
        if (value < 1 || value > 65535) {
            return false;
        }
    }
    if (host.find_first_not_of("0123456789.") == std::string::npos) {
        int parts = 0;
        size_t start = 0;
        while (start <= host.size()) {
            const size_t dot = std::min(host.find('.', start), host.size());
            const std::string part = host.substr(start, dot - start);
            if (!AllDigits(part) || part.size() > 3 || std::stoi(part) > 255) {
                return false;
            }
            ++parts;
            start = dot + 1;
        }
        return parts == 4;
    }
    return true;
}

const char* CheckResultName(int result) {
    switch (result) {
        case VERSIONMATCH:
            return "VERSIONMATCH";
        case VERSIONUNMATCH:
            return "VERSIONUNMATCH";
        case NETWORDKERROR:
            return "NETWORDKERROR";
        case CONNECTERROR:
            return "CONNECTERROR";
        default:
            return "TIMEOUT";
    }
}

// The executable of this process, "" when it cannot be read. After a package install
// replaced the file, the link names the old one with " (deleted)" appended: the new
// file is at the same path.
std::string OwnExecutable() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return std::string();
    }
    std::string executable(path, static_cast<size_t>(length));
    const std::string deleted = " (deleted)";
    if (executable.size() > deleted.size() &&
        executable.compare(executable.size() - deleted.size(), deleted.size(), deleted) == 0) {
        executable.resize(executable.size() - deleted.size());
    }
    return executable;
}

void RestartProgram() {
    const std::string executable = OwnExecutable();
    if (executable.empty() || !ServerConfigControlerImpl::RelaunchAfterExit({executable})) {
        VLOG_ERROR("The client cannot be started again by itself; start it again after it ends.");
    }
    wxExit();
}

}  // namespace

// One request: what it asks for, and the compatibility service that answers it. Shared
// with the request's check worker and its install worker.
struct ServerConfigControlerImpl::Request {
    uint64_t id = 0;
    bool isPrivate = false;
    std::string url;
    std::shared_ptr<ServerConfig> serverConfig;
    std::unique_ptr<ServerCompatibleService> service;
    // The check's outcome, written by the check worker under the switch mutex.
    int result = TIMEOUT;
    std::string upgradeUrl;
    // Downloads left after a failed one (GUI thread only).
    int retries = kDownloadRetries;
};

bool ServerConfigController::IsPlainHttp(const std::string& url) {
    return !StartsWithNoCase(url, "https://");
}

ServerConfigControlerImpl::ServerConfigControlerImpl() : ServerConfigControlerImpl(Options()) {}

ServerConfigControlerImpl::ServerConfigControlerImpl(Options options)
    : m_options(std::move(options)), m_self(std::make_shared<ServerConfigControlerImpl*>(this)) {
    if (!m_options.serverConfig) {
        m_options.serverConfig = ServerConfig::GetServerConfig();
    }
    if (!m_options.makeService) {
        m_options.makeService = [] { return std::make_unique<ServerCompatibleService>(); };
    }
    if (!m_options.install) {
        m_options.install = [](const std::string& path, const std::string& sha256) {
            return DunmereService::DoInstall(path, sha256);
        };
    }
    if (!m_options.restart) {
        m_options.restart = RestartProgram;
    }
    m_timer.Bind(wxEVT_TIMER, &ServerConfigControlerImpl::OnCheck, this);
}

ServerConfigControlerImpl::~ServerConfigControlerImpl() {
    m_timer.Stop();
    if (m_request) {
        SharedSwitch& shared = Switch();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.request == m_request->id && shared.state != INSTALLING) {
            shared.state = IDLE;
        }
    }
}

int32_t ServerConfigControlerImpl::SwitchState() {
    SharedSwitch& shared = Switch();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.state;
}

void ServerConfigControlerImpl::SetPublicServer(ErrorCallback error, DoneCallback done) {
    Start(false, std::string(), std::move(error), std::move(done));
}

void ServerConfigControlerImpl::SetPrivateServer(const std::string& url, ErrorCallback error, DoneCallback done) {
    VLOG_INFO("start SetPrivateServer");
    // Checked before anything changes: an earlier request still running keeps its
    // callbacks, its address and its state.
    if (!CheckURLValid(url)) {
        VLOG_INFO("url is not valid");
        if (error) {
            error(STATE_INVALID_URL);
        }
        return;
    }
    Start(true, url, std::move(error), std::move(done));
}

void ServerConfigControlerImpl::Start(bool isPrivate, const std::string& url, ErrorCallback error,
                                      DoneCallback done) {
    SharedSwitch& shared = Switch();
    ErrorCallback superseded;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (m_request && shared.request == m_request->id && shared.state != IDLE) {
            superseded = m_error;
        }
    }
    if (superseded) {
        superseded(STATE_SUPERSEDED);
    }
    if (!isPrivate) {
        VLOG_INFO("start SetPublicServer");
    }

    auto request = std::make_shared<Request>();
    request->isPrivate = isPrivate;
    request->url = url;
    request->serverConfig = m_options.serverConfig;
    request->service = m_options.makeService();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        request->id = ++shared.lastId;
        shared.request = request->id;
        shared.state = CHECKING;
    }
    // The earlier request's service (and a download of it) goes here, outside the lock.
    m_request = request;
    m_error = std::move(error);
    m_done = std::move(done);
    m_timer.Start(kPollMs);

    // The check outlives a controller that goes meanwhile: it is one of the program's
    // background workers, which the program waits for before it ends.
    BackgroundWorkers().Start("server check", [request] {
        int result = TIMEOUT;
        std::string upgradeUrl;
        try {
            // The check logs in with the device's description: the machine's facts are read
            // here (programs run and are waited for) unless the first login has read them.
            Device::getInstance().InitOnce();
            const ServerMode mode = request->isPrivate ? SERVER_MODE_PRIVATE : 0;
            result = request->service->isCompatible(mode, request->url);
            upgradeUrl = request->service->GetUpgradeUrl();
        } catch (const std::exception& e) {
            VLOG_ERROR("server compatibility check failed: %s", LogValue(e.what()));
        } catch (...) {
            VLOG_ERROR("server compatibility check failed.");
        }
        SharedSwitch& shared = Switch();
        std::lock_guard<std::mutex> lock(shared.mutex);
        request->result = result;
        request->upgradeUrl = upgradeUrl;
        if (shared.request == request->id && shared.state == CHECKING) {
            shared.state = CHECKED;
        }
    });
}

void ServerConfigControlerImpl::OnCheck(wxTimerEvent&) {
    const std::shared_ptr<Request> request = m_request;
    if (!request) {
        m_timer.Stop();
        return;
    }
    // Decided under the lock, done after it: the callbacks may call back into the
    // controller, and the download start may wait for a download thread that reports.
    bool store = false;
    int done = -1;  // -1 none, else the value for the done callback
    int error = 0;  // a StateCode to report, 0 none
    std::string download;
    {
        SharedSwitch& shared = Switch();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.request != request->id) {
            // Another controller's request took the switch over.
            m_timer.Stop();
            m_request.reset();
            error = STATE_SUPERSEDED;
        } else {
            switch (shared.state) {
                case CHECKED:
                    m_timer.Stop();
                    VLOG_INFO("check version state %s", CheckResultName(request->result));
                    switch (request->result) {
                        case VERSIONMATCH:
                            store = true;
                            shared.state = IDLE;
                            done = 0;
                            break;
                        case VERSIONUNMATCH:
                            if (request->upgradeUrl.empty()) {
                                shared.state = IDLE;
                                error = STATE_CONNECT_ERROR;
                            } else {
                                m_timer.Start(kPollMs);
                                shared.state = DOWNLOADING;
                                download = request->upgradeUrl;
                            }
                            break;
                        case NETWORDKERROR:
                            shared.state = IDLE;
                            error = STATE_NETWORK_ERROR;
                            break;
                        case CONNECTERROR:
                            shared.state = IDLE;
                            error = STATE_CONNECT_ERROR;
                            break;
                        default:
                            shared.state = IDLE;
                            error = STATE_TIMEOUT;
                            break;
                    }
                    break;
                case DOWNLOADED:
                    VLOG_INFO("check version state kFinishDownload");
                    m_timer.Stop();
                    shared.state = AWAITING_USER;
                    done = 1;
                    break;
                case DOWNLOAD_FAILED:
                    VLOG_INFO("check version state kErrorDownload");
                    m_timer.Stop();
                    // A failure a new try cannot mend is not tried again.
                    if (request->retries < 1 || request->service->DownloadFailureIsFinal()) {
                        request->retries = kDownloadRetries;
                        shared.state = IDLE;
                        error = STATE_DOWNLOAD_FAILED;
                    } else {
                        VLOG_INFO("retry to download  time %d", request->retries);
                        --request->retries;
                        m_timer.Start(kPollMs);
                        shared.state = CHECKED;
                    }
                    break;
                default:
                    break;
            }
        }
    }

    if (store) {
        SetServerConfig(*request, true);
    }
    if (!download.empty()) {
        const uint64_t id = request->id;
        request->service->startDownload(
            download, [id] { Advance(id, DOWNLOADING, DOWNLOADED); },
            [id] { Advance(id, DOWNLOADING, DOWNLOAD_FAILED); });
    }
    if (error != 0) {
        const ErrorCallback callback = m_error;
        if (callback) {
            callback(static_cast<StateCode>(error));
        }
    }
    if (done >= 0) {
        const DoneCallback callback = m_done;
        if (callback) {
            callback(done == 1);
        }
    }
}

void ServerConfigControlerImpl::CallError(StateCode code) {
    if (m_request) {
        SharedSwitch& shared = Switch();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.request == m_request->id) {
            shared.state = IDLE;
        }
    }
    const ErrorCallback callback = m_error;
    if (callback) {
        callback(code);
    }
}

void ServerConfigControlerImpl::SetServerConfig(const Request& request, bool announce) {
    if (request.isPrivate) {
        if (IsPlainHttp(request.url)) {
            VLOG_WARNING("The private server %s is reached without encryption.",
                         wxString::FromUTF8(UrlForLog(request.url)));
        }
        request.serverConfig->SetPrivateUrl(request.url);
    }
    request.serverConfig->SetCurrentServerMode(request.isPrivate ? SERVER_MODE_PRIVATE : 0, true, announce, 0);
}

void ServerConfigControlerImpl::ApplySetServerConfig() {
    const std::shared_ptr<Request> request = m_request;
    if (!request) {
        return;
    }
    if (!Advance(request->id, AWAITING_USER, INSTALLING)) {
        return;
    }
    VLOG_INFO("apply set server config");

    // The package is installed by the device-management service, never run; the new
    // server is stored and the client restarted only once that install succeeded.
    std::weak_ptr<ServerConfigControlerImpl*> self = m_self;
    auto install = m_options.install;
    auto restart = m_options.restart;
    // A background worker of the program: the install completes even when the
    // controller goes meanwhile, and the program waits for it before it ends.
    BackgroundWorkers().Start("client install", [request, install, restart, self] {
        bool installed = false;
        try {
            // Checked once more and kept open until the device-management service has it.
            const PackageFile::HandOver handOver = request->service->InstallPackage(install);
            if (handOver == PackageFile::HandOver::Unverified) {
                VLOG_ERROR("The downloaded client does not verify; it is not installed.");
            }
            installed = handOver == PackageFile::HandOver::Installed;
        } catch (const std::exception& e) {
            VLOG_ERROR("Installing the downloaded client failed: %s", e.what());
        } catch (...) {
            VLOG_ERROR("Installing the downloaded client failed.");
        }
        VLOG_INFO("install of the downloaded client %s", installed ? "succeeded" : "failed");
        auto finish = [request, installed, restart, self] {
            Advance(request->id, INSTALLING, IDLE);
            if (installed) {
                SetServerConfig(*request, false);
                restart();
                return;
            }
            if (auto controller = self.lock()) {
                if ((*controller)->m_request == request) {
                    (*controller)->CallError(STATE_DOWNLOAD_FAILED);
                }
            }
        };
        if (wxTheApp) {
            wxTheApp->CallAfter(finish);
        } else {
            finish();
        }
    });
}

void ServerConfigControlerImpl::CancelSetServerConfig() {
    if (m_request && Advance(m_request->id, AWAITING_USER, IDLE)) {
        VLOG_INFO("cancel set server config");
    }
}

bool ServerConfigControlerImpl::CheckURLValid(const std::string& url) {
    if (url.size() > kMaxUrlLength || !std::regex_match(url, UrlPattern())) {
        return false;
    }
    return HostAndPortValid(url);
}

std::string ServerConfigControlerImpl::GetDownloadPath() {
    const std::shared_ptr<Request> request = m_request;
    return request && request->service ? request->service->GetDownloadFilePath() : std::string();
}

bool ServerConfigControlerImpl::RelaunchAfterExit(const std::vector<std::string>& argv, int waitLimitMs) {
    if (argv.empty() || argv.front().empty()) {
        return false;
    }
    // Everything the waiting process needs is made before the fork: after it, only
    // calls that are safe in the child of a threaded process.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const long rounds = std::max(1, waitLimitMs / 50);

    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::setsid();
        // Nothing of this process (its listening sockets, its display connection) may
        // live on in the new one.
        if (::close_range(3, ~0U, 0) != 0) {
            for (int fd = 3; fd < 4096; ++fd) {
                ::close(fd);
            }
        }
        // Reparented once this process has ended.
        for (long round = 0; ::getppid() == parent; ++round) {
            if (round >= rounds) {
                ::_exit(1);
            }
            const struct timespec pause = {0, 50 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return true;
}

}  // namespace Fenwyr
}  // namespace Veltrano
