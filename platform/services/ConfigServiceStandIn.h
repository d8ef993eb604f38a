#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/AccountStandIn.h"
#include "services/HttpTestServer.h"

namespace Veltrano {
namespace Test {

// A stand-in for a server's configuration service, on the server of an
// AccountStandIn. The client-configuration request must be a GET carrying the access
// token the account stand-in issued as its bearer and the client and engine versions;
// a request without them gets 401 + 4011000. Accepted requests are answered 200 (this
// client fits) unless a reply is scripted. The same server can also serve a client
// package.
class ConfigServiceStandIn {
public:
    static const char* const kPath;  // "/config-service/api/v1/client/configuration"

    explicit ConfigServiceStandIn(AccountStandIn& account);

    // Every accepted request gets `reply` from now on.
    void Script(Reply reply);
    // 403 with the JSON texts of "code" and "detail" (each left out when "").
    void Refuse(const std::string& codeJson, const std::string& detailJson);
    // 403 asking for the client at `url` with digest `md5`.
    void DemandUpgrade(const std::string& url, const std::string& md5);
    // Runs on the server's thread while a configuration request is being answered.
    void OnRequest(std::function<void(const RecordedRequest&)> hook);

    // Serves `bytes` at `path` (chunked, without a length, when `chunked`); returns its URL.
    std::string ServePackage(const std::string& bytes, bool chunked = false,
                             const std::string& path = "/packages/veltrano-client.deb");

    // The configuration requests received, in order.
    std::vector<RecordedRequest> Requests() const;
    // Why the last refused request was refused ("" when none was).
    std::string LastRejection() const;

private:
    Reply Answer(const RecordedRequest& request);

    AccountStandIn& m_account;
    mutable std::mutex m_mutex;
    std::optional<Reply> m_reply;
    std::function<void(const RecordedRequest&)> m_hook;
    std::string m_lastRejection;
};

}  // namespace Test
}  // namespace Veltrano
