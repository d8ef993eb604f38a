#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPResponse.h>

#include "service/ServerConfig.h"
#include "util/ErrorText.h"
#include "util/Http.h"

namespace Veltrano {
namespace Fenwyr {

// The reply of a client-credentials request.
struct ClientToken {
    std::string accessToken;
    std::string tokenType;
    uint64_t expiresAt = 0;  // ms since the Unix epoch
    std::string state;
};

// The device's access token from the last successful device login.
struct AccessToken {
    std::string accessToken;
    std::string refreshToken;
    uint64_t expiresAt = 0;  // ms since the Unix epoch
    std::string tokenType;
    std::string state;
};

// The client's link to the account service of the selected server: obtains the
// client token and the device's access token, keeps them in memory (never on disk)
// with the user id the service assigned, and fetches the device's organisation.
//
// Threads: one thread at a time drives an instance (its requests share one REST
// client and its header map). Any other thread may read the tokens and the user id
// through the accessors, which hand out copies.
//
// Server in force: by default the shared server table's mode and private address,
// read at each request, with the service's own server type (set by init and
// reloadServerType). An instance given its own selection (reloadServerType with a
// selection) uses only that and never looks at the table's selection.
class AuthenticateService {
public:
    // Uses the process-wide server table.
    AuthenticateService();
    // Uses `serverConfig`; `caFile` is an extra CA certificate for the REST client.
    explicit AuthenticateService(std::shared_ptr<ServerConfig> serverConfig, const std::string& caFile = "");
    ~AuthenticateService();
    AuthenticateService(const AuthenticateService&) = delete;
    AuthenticateService& operator=(const AuthenticateService&) = delete;

    // Loads the selection from the configuration file into the table and takes its type.
    void init();
    // Takes the table's current server type (and follows the table's selection again).
    void reloadServerType();
    // Uses `selection` (type, mode, private address) for every request of this
    // instance, leaving the shared table as it is.
    void reloadServerType(const ServerSelection& selection);
    // The selection the next request uses, and its server entry (base URL and tag).
    ServerSelection selection() const;
    std::shared_ptr<const HostItem> hostItem() const { return hostItem(selection()); }

    // Forgets both tokens; the user id stays.
    void clearToken();
    // Any thread, at the stop: aborts the requests in flight, which then fail (a running login
    // ends with that failure), and every request that starts afterwards fails at once.
    void cancelRequests();

    // Token requests. Each returns 0 on success, else the failure's code.
    HttpErrorCode getClientToken();
    HttpErrorCode deviceLogin(const std::string& userName, const std::string& deviceName);
    HttpErrorCode deviceLogin(const std::string& deviceInfo);
    HttpErrorCode extendAccessToken();

    // Full login: client token, device login, then the organisation (whose failure
    // does not fail the login). Always starts from no tokens.
    HttpErrorCode login(const std::string& userName, const std::string& deviceName);
    HttpErrorCode login(const std::string& deviceInfo);
    // Tokens only, for an instance that holds no access token yet (else HTTP_UNKNOWN,
    // nothing sent).
    HttpErrorCode createAccessToken(const std::string& userName, const std::string& deviceName);
    HttpErrorCode createAccessToken(const std::string& deviceInfo);

    // Sends a request with the headers the REST client holds, after extending an
    // access token that expires within a minute. The outcome is in `response`.
    void requestWithToken(const std::string& url, const std::string& body, const RESTfulMethodType& method,
                          Poco::Net::HTTPResponse& response);
    // Sends a request with the headers the REST client holds.
    void requestNoAuth(const std::string& url, const std::string& body, const RESTfulMethodType& method,
                       Poco::Net::HTTPResponse& response);

    // Takes a device-login reply. SUCCESS when it carried a non-empty access token,
    // which then replaces the held one (with the user id and serial number it
    // carried); CAN_NOT_ANALYSIS_RESPONSE otherwise, changing nothing.
    HttpErrorCode updateAccessToken(std::string reply);
    // Asks the device-asset service for the device's organisation and stores its
    // name under "org".
    void updateOrganization();

    // The result code of an exchange: 0 for 2xx, -1001 for a failed exchange, else the
    // "code" or "status" of the error reply, -9999 when it names none.
    static HttpErrorCode errCodeFromResponse(const std::string& label, const std::string& body,
                                             const Poco::Net::HTTPResponse& response);
    // "?k1=v1&k2=v2" in key order, keys and values percent-encoded; "" for no entries.
    static std::string queryToString(const std::map<std::string, std::string>& query);
    // SHA-256 as 64 lower-case hexadecimal digits.
    static std::string encodeSHA256(const std::string& text);
    // Standard Base64 on one line.
    static std::string encodeBase64(const std::string& text);
    // The device-login form of `deviceInfo` under `clientToken` (two rounds of
    // AES-128-ECB under the token's halves, lower-case hex). False when the token
    // does not give two 16-byte keys.
    static bool encryptDeviceInfo(const std::string& clientToken, const std::string& deviceInfo,
                                  std::string& encrypted);

    // Copies for any thread.
    std::string GetAccessToken() const;  // "" while none is held
    std::string GetUserId() const;
    std::optional<AccessToken> GetAccessTokenRecord() const;
    std::optional<ClientToken> GetClientTokenRecord() const;
    bool HasAccessToken() const;
    int GetServerType() const;

private:
    struct Request {
        RESTfulMethodType method = RESTfulMethodType::POST;
        std::string path;
        std::map<std::string, std::string> query;
        std::map<std::string, std::string> headers;
        bool serverName = true;        // add "Server-Name" with the entry's tag
        Poco::JSON::Object::Ptr body;  // POST members
        std::string label;
    };

    // A POST to a token path with the JSON headers and "state" in its body.
    static Request tokenRequest(const char* path, const char* grantType, const std::string& authorization,
                                const char* label);
    HttpErrorCode send(const Request& request, std::string& reply);
    // Builds one form of the device login from the client token into `request`, or
    // names the failure for which nothing is sent.
    using DeviceLoginForm = std::function<HttpErrorCode(const std::string& clientToken, Request& request)>;
    // What both forms share: send the form, take its reply, log a failure.
    HttpErrorCode deviceLogin(const DeviceLoginForm& form);
    std::shared_ptr<const HostItem> hostItem(const ServerSelection& selection) const;
    std::string clientTokenText() const;
    // Client token, then `deviceStep`, then (with `organisation`) the organisation.
    HttpErrorCode loginSteps(bool organisation, const std::function<HttpErrorCode()>& deviceStep);

    std::shared_ptr<ServerConfig> m_serverConfig;
    mutable std::mutex m_tokenMutex;  // guards the two records and the user id
    std::unique_ptr<ClientToken> m_clientToken;
    std::unique_ptr<AccessToken> m_accessToken;
    std::string m_userId;
    Http m_http;
    // The server in force: written by the thread that switches servers while a login
    // worker may be reading it.
    mutable std::mutex m_selectionMutex;
    int m_serverType = 0;
    std::optional<ServerSelection> m_ownSelection;
};

}  // namespace Fenwyr
}  // namespace Veltrano
