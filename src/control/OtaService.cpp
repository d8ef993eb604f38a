#include "control/OtaService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <wx/log.h>

#include "util/Deployment.h"
#include "util/HttpSession.h"
#include "util/LogFormatter.h"
#include "util/PackageFile.h"
#include "util/Secret.h"
#include "util/Workers.h"

namespace Veltrano {

namespace {

constexpr const char* kPlatform = "android_rom";

struct Reply {
    int status = 0;
    std::string reason;
    std::string body;
};

// Cancels a running exchange and the wait between tries when the program stops its
// workers.
struct CheckState {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    std::shared_ptr<Poco::Net::HTTPClientSession> session;

    void Stop() {
        std::shared_ptr<Poco::Net::HTTPClientSession> running;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
            running = session;
        }
        if (running) {
            CancelHttpSession(*running);
        }
        wake.notify_all();
    }
};

Reply SendRequest(const std::string& url, const std::string& caFile, CheckState& state) {
    Reply reply;
    try {
        const Poco::URI uri(url);
        auto session = MakeHttpSession(uri, caFile);
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.stopped) {
                reply.reason = "stopped";
                return reply;
            }
            state.session = session;
        }
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, RequestTarget(uri),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        session->sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session->receiveResponse(response);
        std::ostringstream body;
        Poco::StreamCopier::copyStream(in, body);
        reply.status = response.getStatus();
        reply.reason = response.getReason();
        reply.body = body.str();
    } catch (const Poco::Exception& e) {
        reply = Reply{0, e.displayText(), ""};
    } catch (const std::exception& e) {
        reply = Reply{0, e.what(), ""};
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.session.reset();
    return reply;
}

bool ToBool(const Poco::Dynamic::Var& value) {
    if (value.isBoolean()) {
        return value.extract<bool>();
    }
    if (value.isNumeric()) {
        return value.convert<double>() != 0;
    }
    const std::string text = value.convert<std::string>();
    return !text.empty() && text != "0" && Poco::icompare(text, "false") != 0;
}

// Runs `apply` on the key's value when the key is there and not null; a value that does
// not convert leaves the field at its default.
template <class Apply>
void Take(const Poco::JSON::Object::Ptr& object, const char* key, Apply apply) {
    if (!object->has(key)) {
        return;
    }
    const Poco::Dynamic::Var value = object->get(key);
    if (value.isEmpty()) {
        return;
    }
    try {
        apply(value);
    } catch (const Poco::Exception&) {
    } catch (const std::exception&) {
    }
}

std::string MacAddress() {
    try {
        Poco::Environment::NodeId id{};
        Poco::Environment::nodeId(id);
        if (std::all_of(std::begin(id), std::end(id), [](unsigned char b) { return b == 0; })) {
            return "";
        }
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", id[0], id[1], id[2], id[3], id[4], id[5]);
        return text;
    } catch (const Poco::Exception&) {
        return "";
    }
}

}  // namespace

OtaService::Options OtaService::Options::FromDeployment() {
    Options options;
    auto settings = Deployment::Current();
    options.host = settings->GetString("updateHost");
    options.appKey = settings->GetString("updateAppKey");
    options.allowPlainHttp = PackageFile::DeploymentAllowsPlainHttp();
    options.deviceMac = MacAddress();
    return options;
}

OtaService::OtaService(const std::string& version, Options options)
    : m_version(version), m_options(std::move(options)) {}

std::string OtaService::BuildUri() const {
    Poco::URI uri(m_options.host + "/api/v1/update");
    uri.addQueryParameter("deviceMac", m_options.deviceMac);
    uri.addQueryParameter("platform", kPlatform);
    uri.addQueryParameter("versionCode", m_version);
    uri.addQueryParameter("appKey", m_options.appKey);
    return uri.toString();
}

std::string OtaService::LoggedUri() const {
    Poco::URI uri(m_options.host + "/api/v1/update");
    uri.addQueryParameter("deviceMac", m_options.deviceMac);
    uri.addQueryParameter("platform", kPlatform);
    uri.addQueryParameter("versionCode", m_version);
    std::string text = uri.toString();
    return text + "&appKey=" + MaskSecret(m_options.appKey);
}

UpdateInformation OtaService::Parse(const std::string& body) {
    UpdateInformation info;
    Poco::JSON::Object::Ptr object;
    try {
        Poco::JSON::Parser parser;
        object = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception&) {
        return info;
    } catch (const std::exception&) {
        return info;
    }
    if (!object) {
        return info;
    }
    auto flag = [&](const char* key, bool& field) { Take(object, key, [&](const auto& v) { field = ToBool(v); }); };
    auto text = [&](const char* key, std::string& field) {
        Take(object, key, [&](const auto& v) { field = v.template convert<std::string>(); });
    };
    auto number = [&](const char* key, int32_t& field) {
        Take(object, key, [&](const auto& v) { field = v.template convert<int32_t>(); });
    };
    flag("hasUpdate", info.hasUpdate);
    flag("isSilentDownload", info.isSilentDownload);
    flag("isForceUpdate", info.isForceUpdate);
    text("versionCode", info.versionCode);
    text("originVersionCode", info.originVersionCode);
    text("targetVersionCode", info.targetVersionCode);
    number("fileSize", info.fileSize);
    text("fileMd5", info.fileMd5);
    text("policyId", info.policyId);
    text("name", info.name);
    text("delta", info.delta);
    text("downloadUrl", info.downloadUrl);
    text("updateDesc", info.updateDesc);
    text("updateDependency", info.updateDependency);
    text("updateStartTime", info.updateStartTime);
    number("code", info.code);
    text("message", info.message);
    return info;
}

void OtaService::Check(Callback callback) const {
    wxLogInfo("url == %s", wxString::FromUTF8(LoggedUri()));
    const std::string url = BuildUri();
    const Options options = m_options;
    auto state = std::make_shared<CheckState>();
    Fenwyr::BackgroundWorkers().Start(
        "update check",
        [url, options, state, callback] {
            if (Poco::URI(url).getScheme() != "https" && !options.allowPlainHttp) {
                wxLogWarning("request ota failed: the update host is not https (%s).", options.host);
                callback(Result::Refused, UpdateInformation());
                return;
            }
            for (int attempt = 1; attempt <= options.maxRequests; ++attempt) {
                const Reply reply = SendRequest(url, options.caFile, *state);
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    if (state->stopped) {
                        return;
                    }
                }
                if (reply.status < 200 || reply.status > 299) {
                    wxLogWarning("request ota failed. (%d %s)", reply.status, LogValue(reply.reason));
                    callback(Result::Failed, UpdateInformation());
                    return;
                }
                wxLogInfo("ota respons = %s", wxString::FromUTF8(reply.body));
                UpdateInformation info = Parse(reply.body);
                if (info.code != BUSY) {
                    callback(Result::Ok, info);
                    return;
                }
                if (attempt < options.maxRequests) {
                    std::unique_lock<std::mutex> lock(state->mutex);
                    state->wake.wait_for(lock, std::chrono::milliseconds(options.busyDelayMs),
                                         [&] { return state->stopped; });
                    if (state->stopped) {
                        return;
                    }
                }
            }
            wxLogWarning("request ota failed: the service stayed busy.");
            callback(Result::Busy, UpdateInformation());
        },
        [state] { state->Stop(); });
}

}  // namespace Veltrano
