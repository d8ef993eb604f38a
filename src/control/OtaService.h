#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Veltrano {

// One answer of the update service; every field keeps its default when the answer
// lacks it (or names it null).
struct UpdateInformation {
    bool hasUpdate = false;
    bool isSilentDownload = false;
    bool isForceUpdate = false;
    std::string versionCode;
    std::string originVersionCode;
    std::string targetVersionCode;
    int32_t fileSize = 0;
    std::string fileMd5;
    std::string policyId;
    std::string name;
    std::string delta;
    std::string downloadUrl;
    std::string updateDesc;
    std::string updateDependency;
    std::string updateStartTime;
    int32_t code = 0;
    std::string message;
};

// Asks the update service whether a newer client exists: GET <host>/api/v1/update with
// the query deviceMac, platform, versionCode and appKey, in this order and URL-encoded.
// The host and the application key are deployment settings ("updateHost",
// "updateAppKey"); the service is reached over verified TLS, and a plain "http://" host
// only when the deployment says so ("updateAllowPlainHttp": true).
//
// Threads: Check runs the exchange on a background worker and calls back there; the
// object may be destroyed meanwhile (the worker keeps its own copy of the request).
class OtaService {
public:
    static constexpr int32_t BUSY = 10013;

    struct Options {
        std::string host;    // "https://name[:port]"
        std::string appKey;  // 40 hexadecimal digits
        bool allowPlainHttp = false;
        std::string deviceMac;  // "aa:bb:…", lower case; "" when unknown
        std::string caFile;     // an extra CA to trust besides the system's
        int busyDelayMs = 2000;  // between the tries while the service says it is busy
        int maxRequests = 5;
        // The options of the deployment settings in force and this machine's address.
        static Options FromDeployment();
    };

    // How a check ended: kOk with the service's record; every other result carries the
    // default record.
    enum class Result { Ok, Failed, Busy, Refused };
    using Callback = std::function<void(Result, const UpdateInformation&)>;

    explicit OtaService(const std::string& version, Options options = Options::FromDeployment());

    // The request URL (the application key in clear: never log it, see LoggedUri).
    std::string BuildUri() const;
    // The same with the application key masked.
    std::string LoggedUri() const;

    // One check on a background worker: up to maxRequests requests while the service
    // answers "busy" (code 10013), busyDelayMs apart. `callback` is called exactly once
    // (unless the program stops the worker first).
    void Check(Callback callback) const;

    // The record in a reply body (JSON): booleans also from a non-zero number or a text
    // other than "", "0" and "false" (in any letter case); numbers also from a text of
    // decimal digits; texts also from a number's or a flag's text form. An empty body is
    // the default record. Nothing (and a warning in the log) for a body that is no JSON
    // object or has a member of another type (an array or object, a text that is no
    // number, a number beyond 32 bits).
    static std::optional<UpdateInformation> Parse(const std::string& body);

private:
    std::string m_version;
    Options m_options;
};

}  // namespace Veltrano
