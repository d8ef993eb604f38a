#include "control/OtaService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <wx/log.h>

#include "util/Deployment.h"
#include "util/HttpSession.h"
#include "util/Log.h"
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
        const AnswerDeadline due(session, AnswerLimits::Deadline());
        try {
            session->sendRequest(request);
            Poco::Net::HTTPResponse response;
            std::istream& in = session->receiveResponse(response);
            reply.body = ReadAnswerBody(in, response, AnswerLimits::AnswerMaxBytes());
            reply.status = response.getStatus();
            reply.reason = response.getReason();
        } catch (const Poco::Exception& e) {
            reply = Reply{0, due.Passed() ? due.Text() : e.displayText(), ""};
        }
    } catch (const Poco::Exception& e) {
        reply = Reply{0, e.displayText(), ""};
    } catch (const std::exception& e) {
        reply = Reply{0, e.what(), ""};
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.session.reset();
    return reply;
}

// A reply member of the wrong type makes the whole reply unusable.
[[noreturn]] void WrongType(const char* key, const char* type) {
    throw Poco::DataFormatException(std::string("\"") + key + "\" is no " + type);
}

bool IsContainer(const Poco::Dynamic::Var& value) {
    return value.type() == typeid(Poco::JSON::Object::Ptr) || value.type() == typeid(Poco::JSON::Array::Ptr) ||
           value.isStruct() || value.isArray();
}

// A flag: true or false; a number, true when not zero; a text, false when it is empty, "0"
// or "false" in any letter case.
bool ToBool(const char* key, const Poco::Dynamic::Var& value) {
    if (value.isBoolean()) {
        return value.extract<bool>();
    }
    if (value.isNumeric()) {
        return value.convert<double>() != 0;
    }
    if (!value.isString()) {
        WrongType(key, "flag");
    }
    const std::string text = value.extract<std::string>();
    return !text.empty() && text != "0" && Poco::icompare(text, "false") != 0;
}

// A whole number within 32 bits, or a text of one.
int32_t ToInt32(const char* key, const Poco::Dynamic::Var& value) {
    Poco::Int64 number = 0;
    if (value.isInteger() && !value.isBoolean()) {
        try {
            number = value.convert<Poco::Int64>();
        } catch (const Poco::Exception&) {
            WrongType(key, "32-bit number");
        }
    } else if (value.isString()) {
        const std::string text = value.extract<std::string>();
        const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
        if (text.size() == digits || text.size() > 20 ||
            text.find_first_not_of("0123456789", digits) != std::string::npos ||
            !Poco::NumberParser::tryParse64(text, number)) {
            WrongType(key, "32-bit number");
        }
    } else {
        WrongType(key, "32-bit number");
    }
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
        WrongType(key, "32-bit number");
    }
    return static_cast<int32_t>(number);
}

// A text: a string as it is, a number or a flag in its text form.
std::string ToText(const char* key, const Poco::Dynamic::Var& value) {
    if (value.isString()) {
        return value.extract<std::string>();
    }
    if (IsContainer(value)) {
        WrongType(key, "text");
    }
    return value.convert<std::string>();
}

// Runs `apply` on the key's value when the key is there and not null.
template <class Apply>
void Take(const Poco::JSON::Object::Ptr& object, const char* key, Apply apply) {
    if (!object->has(key)) {
        return;
    }
    const Poco::Dynamic::Var value = object->get(key);
    if (value.isEmpty()) {
        return;
    }
    apply(value);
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

std::optional<UpdateInformation> OtaService::Parse(const std::string& body) {
    UpdateInformation info;
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
        return info;  // an empty answer: nothing to update
    }
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var root = parser.parse(body);
        if (root.type() != typeid(Poco::JSON::Object::Ptr)) {
            throw Poco::DataFormatException("the answer is no JSON object");
        }
        const auto object = root.extract<Poco::JSON::Object::Ptr>();
        if (!object) {
            throw Poco::DataFormatException("the answer is no JSON object");
        }
        auto flag = [&](const char* key, bool& field) {
            Take(object, key, [&](const auto& v) { field = ToBool(key, v); });
        };
        auto text = [&](const char* key, std::string& field) {
            Take(object, key, [&](const auto& v) { field = ToText(key, v); });
        };
        auto number = [&](const char* key, int32_t& field) {
            Take(object, key, [&](const auto& v) { field = ToInt32(key, v); });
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
    } catch (const Poco::Exception& e) {
        VLOG_WARNING("the update answer is not an update record: %s", wxString::FromUTF8(LogValue(e.displayText())));
        return std::nullopt;
    }
    return info;
}

void OtaService::Check(Callback callback) const {
    VLOG_INFO("url == %s", wxString::FromUTF8(LoggedUri()));
    const std::string url = BuildUri();
    const Options options = m_options;
    auto state = std::make_shared<CheckState>();
    Fenwyr::BackgroundWorkers().Start(
        "update check",
        [url, options, state, callback] {
            if (Poco::URI(url).getScheme() != "https" && !options.allowPlainHttp) {
                VLOG_WARNING("request ota failed: the update host is not https (%s).", options.host);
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
                    VLOG_WARNING("request ota failed. (%d %s)", reply.status, LogValue(reply.reason));
                    callback(Result::Failed, UpdateInformation());
                    return;
                }
                VLOG_INFO("ota respons = %s", wxString::FromUTF8(reply.body));
                const std::optional<UpdateInformation> info = Parse(reply.body);
                if (!info) {
                    VLOG_WARNING("request ota failed: the answer is not an update record.");
                    callback(Result::Failed, UpdateInformation());
                    return;
                }
                if (info->code != BUSY) {
                    callback(Result::Ok, *info);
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
            VLOG_WARNING("request ota failed: the service stayed busy.");
            callback(Result::Busy, UpdateInformation());
        },
        [state] { state->Stop(); });
}

}  // namespace Veltrano
