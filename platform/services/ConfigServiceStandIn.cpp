#include "services/ConfigServiceStandIn.h"

namespace Veltrano {
namespace Test {

const char* const ConfigServiceStandIn::kPath = "/config-service/api/v1/client/configuration";

ConfigServiceStandIn::ConfigServiceStandIn(AccountStandIn& account) : m_account(account) {
    m_account.Server().Route(kPath, [this](const RecordedRequest& request) { return Answer(request); });
}

void ConfigServiceStandIn::Script(Reply reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = std::move(reply);
}

// Both arguments are pasted in as raw JSON, so a string value must bring its own quotes. Code 7
// with no detail gives {"code":7}, and two empty arguments give {}.
void ConfigServiceStandIn::Refuse(const std::string& codeJson, const std::string& detailJson) {
    std::string body = "{";
    if (!codeJson.empty()) {
        body += "\"code\":" + codeJson;
    }
    if (!detailJson.empty()) {
        body += std::string(codeJson.empty() ? "" : ",") + "\"detail\":" + detailJson;
    }
    Script(Reply::Json(403, body + "}"));
}

void ConfigServiceStandIn::DemandUpgrade(const std::string& url, const std::string& md5) {
    Refuse("403100100", "{\"upgradeURL\":\"" + url + "\",\"MD5\":\"" + md5 + "\"}");
}

void ConfigServiceStandIn::OnRequest(std::function<void(const RecordedRequest&)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

std::string ConfigServiceStandIn::ServePackage(const std::string& bytes, bool chunked,
                                               const std::string& path) {
    Reply reply = Reply::Text(200, bytes, "application/vnd.debian.binary-package");
    reply.chunked = chunked;
    m_account.Server().Route(path, reply);
    return m_account.Url() + path;
}

std::vector<RecordedRequest> ConfigServiceStandIn::Requests() const {
    return m_account.Server().Requests(kPath);
}

std::string ConfigServiceStandIn::LastRejection() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRejection;
}

Reply ConfigServiceStandIn::Answer(const RecordedRequest& request) {
    std::function<void(const RecordedRequest&)> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The hook is copied and then run without the lock, so it may call Script() or
        // LastRejection() without a deadlock. As it runs before the reply is picked, a reply it
        // scripts already applies to this request.
        hook = m_hook;
    }
    if (hook) {
        hook(request);
    }
    std::string why;
    if (request.method != "GET") {
        why = "configuration request with method " + request.method;
    } else if (request.Header("Authorization") != "Bearer " + m_account.GetIssued().accessToken) {
        why = "configuration request without the issued access token";
    } else if (request.Header("x-client-ver").empty() || request.Header("x-vexme-ver").empty()) {
        why = "configuration request without the client or engine version";
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!why.empty()) {
        m_lastRejection = why;
        return Reply::Json(401, "{\"code\":4011000,\"status\":401,\"message\":\"" + why + "\"}");
    }
    return m_reply ? *m_reply : Reply::Json(200, "{\"code\":0,\"detail\":{}}");
}

}  // namespace Test
}  // namespace Veltrano
