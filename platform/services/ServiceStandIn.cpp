/*
 * Starts local HTTP or HTTPS servers for the hosts named in the deployment settings and answers a
 * client's requests on them. The constructor groups the settings' URLs by port and gives each port
 * to Impl::AddService, which puts account, configuration, storage, avatar and push-channel
 * handling on one server; the short-link and update hosts get servers of their own. Listen is the
 * common way in: it opens the server, hooks up logging and records the URL and port. The
 * deployment settings must be loaded before construction. Push connections are turned away with
 * 503 until SetPushPort stores a port, which the serving threads read from a shared atomic.
 */
#include "services/ServiceStandIn.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/RandomStream.h>
#include <Poco/URI.h>
#include <Poco/UUIDGenerator.h>

#include <fstream>
#include <sstream>

#include <Poco/DigestEngine.h>
#include <Poco/JSON/Object.h>
#include <Poco/MD5Engine.h>
#include <Poco/Path.h>

#include "services/Avatars.h"
#include "services/ConfigServiceStandIn.h"
#include "services/FileStorageService.h"
#include "util/Deployment.h"

namespace Veltrano {
namespace Test {
namespace {

constexpr size_t kKeptRequests = 20;

// Each character takes the low four bits of one random byte, so RandomHex(20) gives 20 hex digits
// carrying 80 random bits.
std::string RandomHex(size_t count) {
    static const char digits[] = "0123456789abcdef";
    Poco::RandomInputStream random;
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += digits[static_cast<unsigned char>(random.get()) & 15];
    }
    return hex;
}

// Works character by character into a new string, so the ampersand of an inserted entity is not
// escaped again: "<b>" becomes "&lt;b&gt;".
std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part below one second: a count of 1234567 ms gives 567, printed as
    // ".567".
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills a local struct; plain localtime would share one static buffer between the
    // threads that log.
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return text;
}

// Passes a push-channel connection through to the push stand-in: the request as it
// came, then bytes both ways until either side closes.
void Tunnel(uint16_t pushPort, const RecordedRequest& request, RawConnection& client) {
    Poco::Net::StreamSocket push;
    try {
        push.connect(Poco::Net::SocketAddress("127.0.0.1", pushPort), Poco::Timespan(5, 0));
        push.setNoDelay(true);
        // The server has already read this request off the client's connection, so it has to be
        // sent again here, or the push side would wait for a request that never comes.
        const std::string head = request.head + request.body;
        push.sendBytes(head.data(), static_cast<int>(head.size()));
    } catch (const Poco::Exception&) {
        // The client still expects an HTTP answer at this point, so a failed connect or first send
        // is reported as a complete 502 with an empty body.
        const std::string refused =
            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        client.Write(refused.data(), refused.size());
        return;
    }
    char buffer[16384];
    for (;;) {
        // Zero ends the tunnel. A negative result skips the send below but still lets the push
        // side be polled, so a quiet client does not hold up data coming the other way.
        const int in = client.Read(buffer, sizeof buffer, 20);
        if (in == 0) {
            break;
        }
        try {
            if (in > 0) {
                int sent = 0;
                // sendBytes may take fewer bytes than offered, so the loop goes on from where it
                // stopped. The buffer is reused for the other direction, and must be fully sent by
                // then.
                while (sent < in) {
                    sent += push.sendBytes(buffer + sent, in - sent);
                }
            }
            // The zero timeout makes this a mere check; receiveBytes would otherwise block while
            // the client has data to pass on.
            if (push.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
                const int out = push.receiveBytes(buffer, sizeof buffer);
                if (out <= 0 || !client.Write(buffer, static_cast<size_t>(out))) {
                    break;
                }
            }
        } catch (const Poco::Exception&) {
            break;
        }
    }
    try {
        // The peer may already have gone; an error while closing changes nothing for the caller.
        push.close();
    } catch (const Poco::Exception&) {
    }
}

}  // namespace

// The client token is a random UUID; the other two are a three-character prefix and 20 hex digits,
// 23 characters in all.
AccountStandIn::Issued FreshTokens() {
    AccountStandIn::Issued issued;
    issued.clientToken = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    issued.accessToken = "at-" + RandomHex(20);
    issued.refreshToken = "rt-" + RandomHex(20);
    return issued;
}

// Owns the servers and the services on them. Each account owns the server it was built on, and the
// config and storage at the same index are built on that account and server, so accounts is
// declared before them and destroyed after them.
struct ServiceStandIn::Impl {
    Options options;
    std::vector<std::string> urls;
    std::string avatars;
    // Key is the port written in the settings, value the port really served; they differ only when
    // anyPort is set.
    std::map<uint16_t, uint16_t> ports;
    std::vector<std::unique_ptr<AccountStandIn>> accounts;
    std::vector<std::unique_ptr<ConfigServiceStandIn>> configs;
    std::vector<std::unique_ptr<FileStorageService>> storages;
    std::vector<std::unique_ptr<HttpTestServer>> others;
    std::mutex logMutex;
    // Atomic because SetPushPort may write it while serving threads read it; 0 means no push
    // channel yet.
    std::atomic<uint16_t> pushPort{0};

    void Log(const std::string& line) {
        if (options.log) {
            // Several servers can log at once, so the lock keeps calls to the callback one at a
            // time. The callback runs with the lock held and must not log through here again, as
            // the mutex is not recursive.
            std::lock_guard<std::mutex> lock(logMutex);
            options.log(line);
        }
    }

    // Logs every request the server answers: the time, the port, the method and the
    // path (the query may carry tokens and is left out) and the status.
    void Watch(HttpTestServer& server) {
        const std::string port = std::to_string(server.Port());
        server.KeepRequests(kKeptRequests);
        // The port is captured as text because the request does not tell which server took it. A
        // line looks like "12:34:56.789 :18443 GET /avatars/ann.png -> 200"; the byte count that
        // may follow is that of the request body, not of the answer.
        server.OnAnswer([this, port](const RecordedRequest& request, int status) {
            std::string line = Now() + " :" + port + " " + request.method + " " + request.Path();
            if (status == 0 && request.Path() == "/socket.io/") {
                line += " -> push channel";
            } else {
                line += " -> " + std::to_string(status);
            }
            if (!request.body.empty()) {
                line += " (" + std::to_string(request.body.size()) + " bytes)";
            }
            Log(line);
        });
    }

    // Opens one server for a URL and returns it to the caller, who must keep it alive. Throws when
    // LocalPort rejects the URL.
    std::unique_ptr<HttpTestServer> Listen(const std::string& url) {
        bool secure = false;
        const uint16_t port = LocalPort(url, &secure);
        if (port == 0) {
            throw std::runtime_error("not a local address with a port: " + url);
        }
        // Port 0 lets the OS choose. If the settings say 18443 and the OS gives 40123,
        // ports[18443] becomes 40123.
        const uint16_t wanted = options.anyPort ? 0 : port;
        auto server = secure ? std::make_unique<HttpTestServer>(wanted, options.certFile, options.keyFile)
                             : std::make_unique<HttpTestServer>(wanted, "", "");
        Watch(*server);
        ports[port] = server->Port();
        urls.push_back(server->Url());
        return server;
    }

    void AddService(const std::string& url) {
        auto account = std::make_unique<AccountStandIn>(Listen(url));
        account->SetIssued(options.issued);
        // The reference stays good after the account is moved into the vector below, since moving
        // a unique_ptr leaves the object where it is.
        HttpTestServer& server = account->Server();
        configs.push_back(std::make_unique<ConfigServiceStandIn>(*account));
        storages.push_back(std::make_unique<FileStorageService>(server));
        // The first service added supplies the avatar URL. The constructor adds them in port
        // order, so that is the one with the lowest port in the settings.
        if (avatars.empty()) {
            avatars = server.Url("/avatars/");
        }
        server.RoutePrefix("/avatars/", [](const RecordedRequest& request) {
            // 9 is the length of "/avatars/". "/avatars/ann.png" gives "ann.png" and then, without
            // its extension, "ann".
            std::string name = request.Path().substr(9);
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                name.resize(name.size() - 4);
            }
            if (name.empty() || name.find('/') != std::string::npos) {
                return Reply::Text(404, "no such avatar");
            }
            return Reply::Text(200, AvatarPng(name), "image/png");
        });
        Reply tunnel;
        tunnel.takeover = [this](const RecordedRequest& request, RawConnection& connection) {
            // Read anew for each connection, so a port set after the servers started takes effect.
            // The copy makes the check and the use below see the same value.
            const uint16_t port = pushPort;
            if (port == 0) {
                const std::string none =
                    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                connection.Write(none.data(), none.size());
                return;
            }
            Tunnel(port, request, connection);
        };
        server.Route("/socket.io/", tunnel);
        accounts.push_back(std::move(account));
    }
};

namespace {

// Throws instead of returning an empty string, so a package that cannot be opened fails the
// constructor rather than being offered as an empty update.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the update package " + path);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Md5Hex(const std::string& bytes) {
    Poco::MD5Engine md5;
    md5.update(bytes);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

}  // namespace

ServiceStandIn::ServiceStandIn(const Options& options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = options;
    auto settings = Deployment::Current();
    if (!settings->IsLoaded()) {
        throw std::runtime_error("no deployment settings: " + settings->Error());
    }
    std::map<uint16_t, std::string> services;  // one service per port, however many names it has
    // Reads servers.0.url, servers.1.url and so on up to the first empty one; entries after a gap
    // are not seen.
    for (int i = 0;; ++i) {
        const std::string url = settings->GetString("servers." + std::to_string(i) + ".url");
        if (url.empty()) {
            break;
        }
        // emplace keeps the first URL of a port. A URL that is not local lands under key 0, which
        // the check below turns into an error.
        services.emplace(LocalPort(url), url);
    }
    for (const char* key : {"webHost", "storageBaseProduction", "storageBaseTest"}) {
        const std::string url = settings->GetString(key);
        if (!url.empty() && !services.count(LocalPort(url))) {
            const Poco::URI uri(url);
            services.emplace(LocalPort(url), uri.getScheme() + "://" + uri.getAuthority());
        }
    }
    if (services.empty() || services.count(0)) {
        throw std::runtime_error("the deployment settings name no servers on 127.0.0.1 with a port");
    }
    for (const auto& service : services) {
        m_impl->AddService(service.second);
    }

    const std::string shortLinks = settings->GetString("shortLinkHost");
    if (!shortLinks.empty()) {
        auto server = m_impl->Listen(shortLinks);
        const std::string code = settings->GetString("controlLinkCode");
        server->Route("/" + code, [](const RecordedRequest& request) {
            // "?teamControl&sv/<id>&<host name>": the device this link controls.
            const size_t query = request.uri.find('?');
            std::string device = query == std::string::npos ? "" : request.uri.substr(query + 1);
            // 12 is the length of "teamControl&": the query "teamControl&sv/42&den" leaves
            // "sv/42&den".
            if (device.compare(0, 12, "teamControl&") == 0) {
                device.erase(0, 12);
            }
            try {
                // Decoding goes into a separate string, so malformed percent-encoding leaves the
                // raw text to be shown. Escaping comes after decoding, so "%3C" reaches the page
                // as "&lt;".
                std::string decoded;
                Poco::URI::decode(device, decoded);
                device = decoded;
            } catch (const Poco::Exception&) {
            }
            return Reply::Text(
                200,
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Remote control</title>"
                "</head><body><h1>Remote control</h1><p>Device: " +
                    HtmlEscape(device) + "</p></body></html>",
                "text/html; charset=utf-8");
        });
        m_impl->others.push_back(std::move(server));
    }

    const std::string updates = settings->GetString("updateHost");
    if (!updates.empty()) {
        auto server = m_impl->Listen(updates);
        if (options.updatePackage.empty()) {
            server->Route("/api/v1/update",
                          Reply::Json(200, R"({"hasUpdate":false,"code":0,"message":"no update"})"));
        } else {
            // The size, the digest and the download all come from this one copy, so they agree
            // even if the file changes while the servers run.
            const std::string bytes = ReadWhole(options.updatePackage);
            Poco::JSON::Object offer;
            offer.set("hasUpdate", true);
            offer.set("isSilentDownload", false);
            offer.set("isForceUpdate", false);
            offer.set("versionCode", options.updateVersion);
            offer.set("originVersionCode", "");
            offer.set("targetVersionCode", options.updateVersion);
            offer.set("fileSize", static_cast<int>(bytes.size()));
            offer.set("fileMd5", Md5Hex(bytes));
            offer.set("policyId", "standin");
            offer.set("name", Poco::Path(options.updatePackage).getFileName());
            offer.set("delta", "");
            // Asked of the server, since under anyPort the port in updateHost is not the one
            // served.
            offer.set("downloadUrl", server->Url("/packages/update.deb"));
            offer.set("updateDesc", "A newer client from the stand-in.");
            offer.set("updateDependency", "");
            offer.set("updateStartTime", "");
            offer.set("code", 0);
            offer.set("message", "success");
            std::ostringstream text;
            offer.stringify(text);
            server->Route("/api/v1/update", Reply::Json(200, text.str()));
            server->Route("/packages/update.deb", Reply::Text(200, bytes, "application/vnd.debian.binary-package"));
        }
        m_impl->others.push_back(std::move(server));
    }
}

ServiceStandIn::~ServiceStandIn() {
    // Must come before Impl is torn down: the handlers use its log mutex and push port, which are
    // declared after the servers and so are destroyed before them.
    Stop();
}

void ServiceStandIn::SetPushPort(uint16_t port) {
    // Affects connections made from now on; a tunnel already open keeps its port. Setting 0 brings
    // the 503 answer back.
    m_impl->pushPort = port;
}

void ServiceStandIn::SetStoragePolicyReply(const Reply& reply) {
    for (auto& storage : m_impl->storages) {
        storage->SetPolicyReply(reply);
    }
}

size_t ServiceStandIn::StoragePolicyRequests() const {
    size_t n = 0;
    for (const auto& storage : m_impl->storages) {
        n += storage->PolicyRequests().size();
    }
    return n;
}

std::vector<std::string> ServiceStandIn::Urls() const {
    return m_impl->urls;
}

std::string ServiceStandIn::AvatarsUrl() const {
    return m_impl->avatars;
}

std::map<uint16_t, uint16_t> ServiceStandIn::Ports() const {
    return m_impl->ports;
}

// Configurations and storages need no stop of their own, as they sit on the accounts' servers. The
// objects are kept, so Urls and Ports still answer afterwards.
void ServiceStandIn::Stop() {
    for (auto& server : m_impl->others) {
        server->Stop();
    }
    for (auto& account : m_impl->accounts) {
        account->Server().Stop();
    }
}

uint16_t ServiceStandIn::LocalPort(const std::string& url, bool* secure) {
    try {
        const Poco::URI uri(url);
        if (uri.getHost() != "127.0.0.1" || (uri.getScheme() != "https" && uri.getScheme() != "http") ||
            url.find(":", uri.getScheme().size() + 3) == std::string::npos) {
            return 0;
        }
        if (secure) {
            *secure = uri.getScheme() == "https";
        }
        return uri.getPort();
    } catch (const Poco::Exception&) {
        return 0;
    }
}

bool ServiceStandIn::WriteDeploymentWithPorts(const std::string& from, const std::string& to,
                                              const std::map<uint16_t, uint16_t>& ports, std::string& error) {
    std::ifstream in(from, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string settings = text.str();
    for (const auto& [was, now] : ports) {
        for (const char* after : {"\"", "/"}) {
            const std::string old = "127.0.0.1:" + std::to_string(was) + after;
            const std::string replacement = "127.0.0.1:" + std::to_string(now) + after;
            // The search goes on behind the replacement; otherwise a port mapped to itself would
            // be found again without end.
            for (size_t at = settings.find(old); at != std::string::npos;
                 at = settings.find(old, at + replacement.size())) {
                settings.replace(at, old.size(), replacement);
            }
        }
    }
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << settings;
    // Closing flushes the buffered text, so a late write error shows in the test below.
    out.close();
    if (!out) {
        error = "cannot write " + to;
        return false;
    }
    return true;
}

}  // namespace Test
}  // namespace Veltrano
