#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/HttpTestServer.h"

namespace Veltrano {
namespace Test {

// A stand-in for the account service and the device-asset service on a local
// HttpTestServer. It checks every request the way the real services would (method,
// credentials, bearer, body members, the device login's encryption) and answers
// with the values of Issued; a request it refuses gets an error reply with a code
// (401 + 4011000 for credentials, 400 + 4001000 for a bad request, 404 + 4041000 for
// an unknown serial number). Any endpoint can be scripted to answer otherwise
// (error codes, malformed bodies, slow replies, hang-ups). Other services of the
// same server can be added with Server().Route; unrouted paths get 404 + 4041000.
class AccountStandIn {
public:
    enum class Endpoint {
        ClientToken,   // POST /passport/api/token/?grant_type=client_credentials
        DeviceLogin,   // POST /passport/api/v2/token/?grant_type=device (encrypted device information)
        UserLogin,     // POST /passport/api/token/?grant_type=device (user name and password)
        Refresh,       // POST /passport/api/token/?grant_type=refresh_token
        Organization,  // GET /zova/api/user/assets/actions/by-sn?assetType=0&serialNo=…
        Other,
    };

    // What the services hand out.
    struct Issued {
        std::string clientToken = "0b7e4c1a-93d2-4f6e-a815-2c9d7f3b6e40";
        std::string accessToken = "at-5f1c9e27d84b4a6fb3e0";
        std::string refreshToken = "rt-8a2d4c6e0f1b3d5e7a9c";
        std::string userId = "ep-20418";
        std::string serialNo = "VT-SN-0001";
        long long expiresIn = 7200;
        // The JSON value of "companyName" as text ("\"Acme\"", "42", "null"); "" leaves it out.
        std::string companyName = "\"Veltrano Test Org\"";
    };

    explicit AccountStandIn(HttpTestServer::Tls tls = HttpTestServer::Tls::None);
    // On a server of the caller's (its routes and default handler are taken).
    explicit AccountStandIn(std::unique_ptr<HttpTestServer> server);
    ~AccountStandIn();

    HttpTestServer& Server() { return *m_server; }
    // The base URL ("http://127.0.0.1:<port>"), without a trailing slash.
    std::string Url() const { return m_server->Url(); }

    Issued GetIssued() const;
    void SetIssued(const Issued& issued);

    // Only these client credentials pass (replaces the default: every credential set of
    // the deployment settings in force when the stand-in was made).
    void AcceptOnlyClient(const std::string& appId, const std::string& appKey);

    // `reply` answers every request of `endpoint` until cleared.
    void Script(Endpoint endpoint, Reply reply);
    void ClearScript(Endpoint endpoint);
    // Every answer of `endpoint` (scripted or not) waits `ms` first.
    void Delay(Endpoint endpoint, int ms);

    static Endpoint Classify(const RecordedRequest& request);
    // Requests received, in order; with an endpoint only those of it.
    std::vector<RecordedRequest> Requests() const { return m_server->Requests(); }
    std::vector<RecordedRequest> Requests(Endpoint endpoint) const;
    // The device-information texts decrypted from accepted device logins.
    std::vector<std::string> LoginTexts() const;
    // Why the last refused request was refused ("" when none was).
    std::string LastRejection() const;

    // AES-128-ECB decryption of lower-case hex under a 16-byte key, as the account
    // service undoes the device login's encryption; nothing on a bad input.
    static std::optional<std::string> DecryptHex(const std::string& key, const std::string& hex);

private:
    Reply Answer(const RecordedRequest& request);
    Reply Check(const RecordedRequest& request, Endpoint endpoint);
    Reply Refuse(int status, int code, const std::string& why);
    Reply TokenReply(const Issued& issued, bool device);

    std::unique_ptr<HttpTestServer> m_server;
    mutable std::mutex m_mutex;
    Issued m_issued;
    std::vector<std::pair<std::string, std::string>> m_clients;
    std::pair<std::string, std::string> m_lastClient;  // the credentials the client token was given to
    std::map<Endpoint, Reply> m_scripts;
    std::map<Endpoint, int> m_delays;
    std::vector<std::string> m_loginTexts;
    std::string m_lastRejection;
};

}  // namespace Test
}  // namespace Veltrano
