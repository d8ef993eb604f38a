/*
 * Logs a device in to the passport service and keeps the tokens the replies carry. A login first
 * obtains a client token, then trades it for an access token in a device step, and may finish by
 * looking up the organisation. Each of these requests is described by a Request, sent by send and
 * judged by errCodeFromResponse. Tokens and the user id share m_tokenMutex, the chosen server has
 * m_selectionMutex, and neither is held while a request is on its way. The headers live in m_http,
 * so whatever is sent next uses the ones set last.
 */
#include "service/AuthenticateService.h"

#include <chrono>
#include <limits>
#include <sstream>

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/URI.h>
#include <wx/log.h>

#include "service/Device.h"
#include "util/Config.h"
#include "util/Log.h"
#include "util/LogFormatter.h"
#include "util/Base64.h"
#include "util/Hex.h"
#include "util/Secret.h"

namespace Veltrano {
namespace Fenwyr {
namespace {

// These paths are appended straight to the host's url, with no separator added, so each must begin
// with a slash.
const char* const kTokenPath = "/passport/api/token/";
const char* const kDeviceTokenPath = "/passport/api/v2/token/";
const char* const kOrganisationPath = "/zova/api/user/assets/actions/by-sn";
const char* const kJson = "application/json";

wxString Masked(const std::string& secret) {
    return wxString::FromUTF8(MaskSecret(secret));
}

// Wall clock time, the same scale as the stored expiresAt values. A change of the system clock
// therefore shifts every comparison with an expiry.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

// A reply read by the fields and types it must have: the reply is a JSON object, a text
// member a string (or an integer, taken as its decimal text) and "expires_in" an unsigned
// integer (or a string of decimal digits). A missing or null member leaves its field as
// it is; a member of another type, or a reply that is no JSON object, throws
// Poco::DataFormatException, so a reply is taken whole or not at all.
class TypedReply {
public:
    // Text that does not parse and JSON whose root is something else, such as an array, both leave
    // m_object null, so callers have a single exception type to handle for either.
    explicit TypedReply(const std::string& reply) {
        try {
            Poco::JSON::Parser parser;
            const Poco::Dynamic::Var root = parser.parse(reply);
            if (root.type() == typeid(Poco::JSON::Object::Ptr)) {
                m_object = root.extract<Poco::JSON::Object::Ptr>();
            }
        } catch (const Poco::Exception&) {
        }
        if (!m_object) {
            throw Poco::DataFormatException("the reply is no JSON object");
        }
    }

    // Field may be a std::string or a std::optional<std::string>. The optional lets a caller tell
    // a missing member (still nullopt) from one sent as an empty string.
    template <typename Field>
    void TextMember(const char* key, Field& field) const {
        const Poco::Dynamic::Var value = Member(key);
        if (value.isEmpty()) {
            return;
        }
        if (value.isString()) {
            field = value.extract<std::string>();
        } else if (value.isInteger() && !value.isBoolean()) {
            // An integer becomes its digits, so a userId of 42 is stored as "42". The boolean test
            // keeps true and false from passing as numbers.
            field = value.convert<std::string>();
        } else {
            throw Poco::DataFormatException(std::string("\"") + key + "\" is no text");
        }
    }

    // "expires_in" as now + seconds × 1000.
    void Expiry(const char* key, uint64_t& expiresAt) const {
        const Poco::Dynamic::Var value = Member(key);
        if (value.isEmpty()) {
            return;
        }
        Poco::UInt64 seconds = 0;
        bool ok = false;
        if (value.isString()) {
            const std::string text = value.extract<std::string>();
            // Nineteen digits are the most that fit whatever their value: 9999999999999999999 is
            // below the 64-bit limit of about 1.8 × 10^19, while twenty digits may exceed it. The
            // digit test also turns away signs and spaces.
            ok = !text.empty() && text.size() <= 19 &&
                 text.find_first_not_of("0123456789") == std::string::npos &&
                 Poco::NumberParser::tryParseUnsigned64(text, seconds);
        } else if (value.isInteger() && !value.isBoolean()) {
            // A negative integer cannot be converted to an unsigned one and throws; ok then stays
            // false and the member is rejected below.
            try {
                seconds = value.convert<Poco::UInt64>();
                ok = true;
            } catch (const Poco::Exception&) {
            }
        }
        const uint64_t now = NowMs();
        // Dividing the room left above now, rather than multiplying first, keeps the test itself
        // from overflowing. With now = 1,000,000 and 3600 seconds the result is 4,600,000.
        if (!ok || seconds > (std::numeric_limits<uint64_t>::max() - now) / 1000u) {
            throw Poco::DataFormatException(std::string("\"") + key + "\" is no count of seconds");
        }
        expiresAt = now + seconds * 1000u;
    }

    // Yields an empty Var for a missing member and for a null one alike, which is why callers test
    // isEmpty before looking at the type.
    Poco::Dynamic::Var Member(const char* key) const { return m_object->get(key); }

private:
    Poco::JSON::Object::Ptr m_object;
};

// A plain cast with no range check: a code from the server that has no named enumerator is passed
// on with its number intact.
HttpErrorCode Code(int32_t value) {
    return static_cast<HttpErrorCode>(value);
}

// The integer value of a member, cut to 32 bits; nothing for other types.
std::optional<int32_t> IntegerMember(const Poco::JSON::Object& object, const std::string& key) {
    const Poco::Dynamic::Var value = object.get(key);
    if (value.isEmpty() || !value.isInteger()) {
        return std::nullopt;
    }
    // The cut keeps the low 32 bits, so 4294967297 comes out as 1 and 4294967296 as 0.
    return static_cast<int32_t>(value.convert<Poco::Int64>());
}

std::string Stringify(const Poco::JSON::Object& object) {
    std::ostringstream text;
    object.stringify(text, 2);
    return text.str();
}

// AES-128 needs a key of exactly 16 bytes, which the caller ensures. ECB uses no initialisation
// vector, hence the empty third argument. Padding fills the text up to the next full block, so 5
// bytes of input give one 16-byte block, returned as 32 hex digits without line breaks.
std::string AesEcbHex(const std::string& key, const std::string& plain) {
    const Poco::Crypto::CipherKey::ByteVec keyBytes(key.begin(), key.end());
    Poco::Crypto::CipherKey cipherKey("aes-128-ecb", keyBytes, Poco::Crypto::CipherKey::ByteVec());
    std::unique_ptr<Poco::Crypto::Cipher> cipher(
        Poco::Crypto::CipherFactory::defaultFactory().createCipher(cipherKey));
    return cipher->encryptString(plain, Poco::Crypto::Cipher::ENC_BINHEX_NO_LF);
}

// Called in a catch block: an exception that would escape an operation is logged
// and becomes HTTP_UNKNOWN.
HttpErrorCode Escaped(const char* operation) {
    try {
        // Rethrows the exception being handled so that its type can be sorted out here once for
        // all operations. Outside a catch block this statement would end the process.
        // Poco::Exception derives from std::exception, so its handler has to come first to log
        // displayText.
        throw;
    } catch (const Poco::Exception& e) {
        VLOG_ERROR("%s failed: %s", operation, wxString::FromUTF8(LogValue(e.displayText())));
    } catch (const std::exception& e) {
        VLOG_ERROR("%s failed: %s", operation, wxString::FromUTF8(LogValue(e.what())));
    } catch (...) {
        VLOG_ERROR("%s failed", operation);
    }
    return HttpErrorCode::HTTP_UNKNOWN;
}

}  // namespace

AuthenticateService::AuthenticateService() : AuthenticateService(ServerConfig::GetServerConfig()) {}

AuthenticateService::AuthenticateService(std::shared_ptr<ServerConfig> serverConfig,
                                         const std::string& caFile)
    : m_serverConfig(std::move(serverConfig)), m_http(caFile) {}

AuthenticateService::~AuthenticateService() = default;

// The local configuration is loaded before the server type is taken from it; the other way round,
// m_serverType would hold the type from before the load.
void AuthenticateService::init() {
    m_serverConfig->LoadConfigFromLocal();
    reloadServerType();
}

// Goes back to the configuration's server and forgets a selection given by the caller. Tokens
// already held are not touched, here or in the other overload.
void AuthenticateService::reloadServerType() {
    const int type = m_serverConfig->GetCurrentType();
    std::lock_guard<std::mutex> lock(m_selectionMutex);
    m_ownSelection.reset();
    m_serverType = type;
}

// From here on selection returns this copy instead of asking the configuration, until the overload
// without arguments drops it.
void AuthenticateService::reloadServerType(const ServerSelection& selection) {
    std::lock_guard<std::mutex> lock(m_selectionMutex);
    m_ownSelection = selection;
    m_serverType = selection.type;
}

int AuthenticateService::GetServerType() const {
    std::lock_guard<std::mutex> lock(m_selectionMutex);
    return m_serverType;
}

// Both members are copied under one lock so that they belong to the same reload; the configuration
// is asked only after the lock is released. The stored type then replaces the one in the
// configuration's selection, so a type changed there takes effect only at the next
// reloadServerType.
ServerSelection AuthenticateService::selection() const {
    std::optional<ServerSelection> own;
    int type = 0;
    {
        std::lock_guard<std::mutex> lock(m_selectionMutex);
        own = m_ownSelection;
        type = m_serverType;
    }
    ServerSelection selection = own ? *own : m_serverConfig->GetSelection();
    selection.type = static_cast<ServerType>(type);
    return selection;
}

std::shared_ptr<const HostItem> AuthenticateService::hostItem(const ServerSelection& selection) const {
    return m_serverConfig->GetHostItem(selection, selection.type, PRO);
}

// Drops both tokens together under one lock. m_userId is left alone, so GetUserId still returns
// the last user afterwards.
void AuthenticateService::clearToken() {
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    m_clientToken.reset();
    m_accessToken.reset();
}

// Token requests and the callers' own requests all go through m_http, so this reaches a login in
// progress as well as requestWithToken and requestNoAuth.
void AuthenticateService::cancelRequests() {
    m_http.cancelAllSessions();
}

// An empty string stands for "no client token"; the callers test for it instead of sending an
// empty bearer.
std::string AuthenticateService::clientTokenText() const {
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    return m_clientToken ? m_clientToken->accessToken : std::string();
}

// The selection is read once and the host is taken from that copy, so a reload during the request
// cannot mix two servers. The reply text is handed back whatever the status; its meaning is left
// to the caller.
HttpErrorCode AuthenticateService::send(const Request& request, std::string& reply) {
    const ServerSelection current = selection();
    const auto host = hostItem(current);

    std::map<std::string, std::string> headers = request.headers;
    if (request.serverName) {
        headers["Server-Name"] = host->tag;
    }
    // Replaces the whole header set, so nothing from an earlier request goes along. A caller that
    // has prepared headers of its own must save them first, as requestWithToken does.
    m_http.m_headers = headers;

    const std::string url = host->url + request.path + queryToString(request.query);
    const std::string body = request.body ? Stringify(*request.body) : std::string();

    Poco::Net::HTTPResponse response;
    // A new HTTPResponse starts out as 200 OK. Setting an error status beforehand means that a
    // request which never fills in the response is not taken for a success.
    response.setStatus(Poco::Net::HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
    reply = m_http.sendRequest(url, body, request.method, response);
    return errCodeFromResponse(request.label, reply, response);
}

// Builds what the token requests have in common. The body object is created here, so callers can
// add their own members to it straight after the call.
AuthenticateService::Request AuthenticateService::tokenRequest(const char* path, const char* grantType,
                                                               const std::string& authorization,
                                                               const char* label) {
    Request request;
    request.path = path;
    request.query = {{"grant_type", grantType}};
    request.headers = {{"Content-Type", kJson}, {"Authorization", authorization}};
    request.body = new Poco::JSON::Object;
    request.body->set("state", "xyz");
    request.label = label;
    return request;
}

HttpErrorCode AuthenticateService::errCodeFromResponse(const std::string& /*label*/, const std::string& body,
                                                       const Poco::Net::HTTPResponse& response) {
    const int status = static_cast<int>(response.getStatus());
    // The values 0 and 1 are no HTTP statuses and are sorted out before the ranges; no body is
    // read for them.
    if (status == 1) {
        return HttpErrorCode::HTTP_UNKNOWN;
    }
    if (status == 0) {
        return HttpErrorCode::NONETWORK;
    }
    // Any 2xx counts as success without a look at the body, so each caller has to check the
    // content itself.
    if (status >= 200 && status <= 299) {
        return HttpErrorCode::SUCCESS;
    }
    Poco::Dynamic::Var root;
    try {
        Poco::JSON::Parser parser;
        root = parser.parse(body);
    } catch (const Poco::Exception& e) {
        VLOG_ERROR("get error code failed: %s", wxString::FromUTF8(LogValue(e.displayText())));
        return HttpErrorCode::HTTP_UNKNOWN;
    }
    if (root.type() != typeid(Poco::JSON::Object::Ptr)) {
        return HttpErrorCode::HTTP_UNKNOWN;
    }
    const auto object = root.extract<Poco::JSON::Object::Ptr>();
    // An error status never reads as success, whatever code the body names.
    std::optional<int32_t> code;
    // "code" wins over "status", which is consulted only when "code" is missing or null. With
    // {"code": "x", "status": 401} the text is no integer, "status" is not tried, and the result
    // is HTTP_UNKNOWN; {"code": null, "status": 401} gives 401.
    if (object->has("code") && !object->isNull("code")) {
        code = IntegerMember(*object, "code");
    } else if (object->has("status") && !object->isNull("status")) {
        code = IntegerMember(*object, "status");
    }
    return code && *code != 0 ? Code(*code) : HttpErrorCode::HTTP_UNKNOWN;
}

// The new token is built aside and put in place only once it is complete, so a failed call leaves
// the token held before as it was.
HttpErrorCode AuthenticateService::getClientToken() {
    try {
        const AuthConfig auth = m_serverConfig->GetAuthConfig(selection());
        const Request request =
            tokenRequest(kTokenPath, "client_credentials",
                         "Basic " + encodeBase64(auth.appId + ":" + auth.appKey), "getClientToken ");

        std::string reply;
        HttpErrorCode result = send(request, reply);
        if (result == HttpErrorCode::SUCCESS) {
            auto token = std::make_unique<ClientToken>();
            try {
                const TypedReply typed(reply);
                typed.TextMember("access_token", token->accessToken);
                typed.TextMember("token_type", token->tokenType);
                typed.Expiry("expires_in", token->expiresAt);
                typed.TextMember("state", token->state);
            } catch (const Poco::Exception& e) {
                // A reply that is not what it must be is no token at all.
                VLOG_ERROR("Anonymous authenticate exception : %s", wxString::FromUTF8(LogValue(e.displayText())));
                // The exception may come after access_token was already read, for instance from a
                // bad expires_in. Clearing the text sends that case into the same branch as a
                // missing token.
                token->accessToken.clear();
            }
            if (token->accessToken.empty()) {
                // Without a token every later request would carry an empty bearer.
                result = HttpErrorCode::CAN_NOT_ANALYSIS_RESPONSE;
            } else {
                std::lock_guard<std::mutex> lock(m_tokenMutex);
                m_clientToken = std::move(token);
            }
        }
        if (result != HttpErrorCode::SUCCESS) {
            VLOG_ERROR("getClientToken error, code: %d", static_cast<int>(result));
        }
        return result;
    } catch (...) {
        return Escaped("getClientToken");
    }
}

// Supplies the form for a login by user and device name; the overload taking a DeviceLoginForm
// runs it.
HttpErrorCode AuthenticateService::deviceLogin(const std::string& userName, const std::string& deviceName) {
    return deviceLogin([&](const std::string& clientToken, Request& request) {
        if (clientToken.empty()) {
            return HttpErrorCode::PARAMS_MISSING;
        }
        const AuthConfig auth = m_serverConfig->GetAuthConfig(selection());
        request = tokenRequest(kTokenPath, "device", "Bearer " + clientToken, "deviceLogin ");
        request.body->set("deviceName", deviceName);
        // The digest covers appId, appKey and the client token joined by "&", so the password
        // differs for each client token and must be built from the same token that goes into the
        // Authorization header.
        request.body->set("password", encodeSHA256(auth.appId + "&" + auth.appKey + "&" + clientToken));
        request.body->set("scope", "basic");
        request.body->set("username", userName);
        return HttpErrorCode::SUCCESS;
    });
}

HttpErrorCode AuthenticateService::deviceLogin(const std::string& deviceInfo) {
    return deviceLogin([&](const std::string& clientToken, Request& request) {
        std::string username;
        // Without two 16-byte keys from the client token nothing is sent.
        if (!encryptDeviceInfo(clientToken, deviceInfo, username)) {
            return HttpErrorCode::CAN_NOT_ANALYSIS_RESPONSE;
        }
        request = tokenRequest(kDeviceTokenPath, "device", "Bearer " + clientToken, "deviceLogin ");
        request.body->set("scope", "basic");
        request.body->set("username", username);
        return HttpErrorCode::SUCCESS;
    });
}

// The form receives the current client token and fills in the request. If it returns anything but
// SUCCESS, nothing is sent and its code becomes the result. A successful status is not enough
// either: the result is then whatever updateAccessToken makes of the reply.
HttpErrorCode AuthenticateService::deviceLogin(const DeviceLoginForm& form) {
    try {
        Request request;
        HttpErrorCode result = form(clientTokenText(), request);
        if (result == HttpErrorCode::SUCCESS) {
            std::string reply;
            result = send(request, reply);
            if (result == HttpErrorCode::SUCCESS) {
                result = updateAccessToken(reply);
            }
        }
        if (result != HttpErrorCode::SUCCESS) {
            VLOG_ERROR("deviceLogin error, code: %d", static_cast<int>(result));
        }
        return result;
    } catch (...) {
        return Escaped("deviceLogin");
    }
}

HttpErrorCode AuthenticateService::extendAccessToken() {
    try {
        std::string clientToken;
        std::string refreshToken;
        {
            // Both values are read under one lock so that they come from the same moment, and
            // copied so that the lock is free again before the request starts.
            std::lock_guard<std::mutex> lock(m_tokenMutex);
            if (m_clientToken && m_accessToken) {
                clientToken = m_clientToken->accessToken;
                refreshToken = m_accessToken->refreshToken;
            }
        }
        // Stands as the result when either token is missing; no request is made in that case.
        HttpErrorCode result = HttpErrorCode::PARAMS_MISSING;
        if (!clientToken.empty()) {
            Request request =
                tokenRequest(kTokenPath, "refresh_token", "Bearer " + clientToken, "extendAccessToken ");
            request.body->set("refreshToken", refreshToken);
            request.body->set("scope", "basic");

            std::string reply;
            result = send(request, reply);
        }
        if (result != HttpErrorCode::SUCCESS) {
            VLOG_ERROR("extendAccessToken error, code: %d", static_cast<int>(result));
        }
        return result;
    } catch (...) {
        return Escaped("extendAccessToken");
    }
}

// Runs the steps in their required order: deviceStep reads the client token that getClientToken
// has just stored. If deviceStep fails, that client token stays held.
HttpErrorCode AuthenticateService::loginSteps(bool organisation,
                                              const std::function<HttpErrorCode()>& deviceStep) {
    try {
        HttpErrorCode result = getClientToken();
        if (result != HttpErrorCode::SUCCESS) {
            return result;
        }
        result = deviceStep();
        if (result != HttpErrorCode::SUCCESS || !organisation) {
            return result;
        }
        // Has no result to check: a failed lookup is logged inside, and the login still counts as
        // successful.
        updateOrganization();
        return HttpErrorCode::SUCCESS;
    } catch (...) {
        return Escaped("login");
    }
}

HttpErrorCode AuthenticateService::login(const std::string& userName, const std::string& deviceName) {
    VLOG_INFO("login info userName: %s, deviceName: %s", Masked(userName), wxString::FromUTF8(LogValue(deviceName)));
    // Clearing first means that a login that fails leaves no access token from an earlier one
    // behind.
    clearToken();
    return loginSteps(true, [&] { return deviceLogin(userName, deviceName); });
}

HttpErrorCode AuthenticateService::login(const std::string& deviceInfo) {
    VLOG_INFO("login with deviceInfo: %s", Masked(deviceInfo));
    clearToken();
    return loginSteps(true, [&] { return deviceLogin(deviceInfo); });
}

HttpErrorCode AuthenticateService::createAccessToken(const std::string& userName,
                                                     const std::string& deviceName) {
    // A held access token is never replaced by this call, even when it has expired: HasAccessToken
    // looks only at whether one exists.
    if (HasAccessToken()) {
        return HttpErrorCode::HTTP_UNKNOWN;
    }
    VLOG_INFO("login info userName: %s, deviceName: %s", Masked(userName), wxString::FromUTF8(LogValue(deviceName)));
    clearToken();
    return loginSteps(false, [&] { return deviceLogin(userName, deviceName); });
}

HttpErrorCode AuthenticateService::createAccessToken(const std::string& deviceInfo) {
    if (HasAccessToken()) {
        return HttpErrorCode::HTTP_UNKNOWN;
    }
    VLOG_INFO("login with deviceInfo: %s", Masked(deviceInfo));
    // No clearToken: a client token held before stays when this one fails.
    return loginSteps(false, [&] { return deviceLogin(deviceInfo); });
}

// Without an access token it returns before sending, and response stays as the caller passed it
// in.
void AuthenticateService::requestWithToken(const std::string& url, const std::string& body,
                                           const RESTfulMethodType& method,
                                           Poco::Net::HTTPResponse& response) {
    uint64_t expiresAt = 0;
    {
        // The lock ends with this block because extendAccessToken takes the same mutex, which is
        // not recursive; holding it any longer would deadlock.
        std::lock_guard<std::mutex> lock(m_tokenMutex);
        if (!m_accessToken) {
            VLOG_ERROR("requestWithToken: no access token is held; nothing sent.");
            return;
        }
        expiresAt = m_accessToken->expiresAt;
    }
    // Acts one minute before the expiry. With expiresAt = 1,000,000 and now = 950,000 the limit is
    // 1,010,000, so the extension is requested; at now = 930,000 it is not. The caller's request
    // goes out whatever the extension returns.
    if (expiresAt <= NowMs() + 60000) {
        // Keeps the headers the caller prepared for its own request.
        const auto headers = m_http.m_headers;
        extendAccessToken();
        m_http.m_headers = headers;
    }
    requestNoAuth(url, body, method, response);
}

// Adds no Authorization header: the request carries whatever m_http.m_headers holds at this point,
// and the caller learns the outcome through response.
void AuthenticateService::requestNoAuth(const std::string& url, const std::string& body,
                                        const RESTfulMethodType& method, Poco::Net::HTTPResponse& response) {
    m_http.sendRequest(url, body, method, response);
}

// Reads the whole reply into locals before touching any member, so a bad member late in the reply
// cannot leave a new token beside an old user id.
HttpErrorCode AuthenticateService::updateAccessToken(std::string reply) {
    auto token = std::make_unique<AccessToken>();
    std::optional<std::string> userId;
    std::optional<std::string> serialNo;
    try {
        const TypedReply typed(reply);
        typed.TextMember("userId", userId);
        typed.TextMember("access_token", token->accessToken);
        typed.TextMember("refresh_token", token->refreshToken);
        typed.TextMember("token_type", token->tokenType);
        typed.Expiry("expires_in", token->expiresAt);
        typed.TextMember("state", token->state);
        typed.TextMember("deviceSerialNo", serialNo);
    } catch (const Poco::Exception& e) {
        // Nothing of a reply that is not what it must be is kept: no token, no user, no serial number.
        VLOG_ERROR("Anonymous authenticate exception : %s", wxString::FromUTF8(LogValue(e.displayText())));
        return HttpErrorCode::CAN_NOT_ANALYSIS_RESPONSE;
    }
    if (token->accessToken.empty()) {
        // A login without a usable token is no login.
        return HttpErrorCode::CAN_NOT_ANALYSIS_RESPONSE;
    }
    {
        std::lock_guard<std::mutex> lock(m_tokenMutex);
        m_accessToken = std::move(token);
        // A reply without userId keeps the earlier one, while an empty string in the reply
        // overwrites it.
        if (userId) {
            m_userId = *userId;
        }
    }
    // Written after the token lock is released, so readers of the token do not wait for the
    // configuration file.
    if (serialNo) {
        ConfigFile::Use([&serialNo](ConfigFile& config) { config.WriteUtf8(ConfigKey::SN, *serialNo); });
    }
    return HttpErrorCode::SUCCESS;
}

void AuthenticateService::updateOrganization() {
    const std::string clientToken = clientTokenText();
    if (clientToken.empty()) {
        VLOG_WARNING("Get device infomation failed.");
        return;
    }
    Request request;
    request.method = RESTfulMethodType::GET;
    request.path = kOrganisationPath;
    request.query = {{"assetType", "0"}, {"serialNo", Device::getInstance().getSN()}};
    request.headers = {{"Content-Type", "applicaiton/x-www-form-urlencoded"},
                       {"Authorization", "Bearer " + clientToken}};
    // Leaves out the Server-Name header that send would otherwise add from the host's tag.
    request.serverName = false;
    request.label = "updateOrganization ";

    std::string reply;
    HttpErrorCode result;
    // Caught here rather than in loginSteps, where the exception would turn a login that has
    // already succeeded into HTTP_UNKNOWN.
    try {
        result = send(request, reply);
    } catch (const std::exception& e) {
        VLOG_ERROR("updateOrganization failed: %s", wxString::FromUTF8(e.what()));
        result = HttpErrorCode::HTTP_UNKNOWN;
    }
    if (result != HttpErrorCode::SUCCESS) {
        VLOG_WARNING("Get device infomation failed.");
        return;
    }
    Poco::Dynamic::Var name;
    try {
        name = TypedReply(reply).Member("companyName");
        // A missing or null companyName is accepted and stored below as an empty organisation;
        // only a value of another type, such as a number, keeps the old entry.
        if (!name.isEmpty() && !name.isString()) {
            throw Poco::DataFormatException("\"companyName\" is no text");
        }
    } catch (const Poco::Exception& e) {
        // The organisation stays as it was.
        VLOG_WARNING("Get device infomation failed: %s", wxString::FromUTF8(LogValue(e.displayText())));
        return;
    }
    std::string organisation;
    if (name.isString()) {
        organisation = name.extract<std::string>();
    } else {
        VLOG_INFO("not return companyName");
    }
    ConfigFile::Use([&organisation](ConfigFile& config) { config.WriteUtf8(ConfigKey::ORG, organisation); });
}

// The "?" is added only when there are parameters, so a path without a query stays bare.
// addQueryParameter escapes reserved characters, and the map gives the parameters in key order:
// {"grant_type": "device"} becomes "?grant_type=device".
std::string AuthenticateService::queryToString(const std::map<std::string, std::string>& query) {
    if (query.empty()) {
        return std::string();
    }
    Poco::URI uri;
    for (const auto& entry : query) {
        uri.addQueryParameter(entry.first, entry.second);
    }
    return "?" + uri.getRawQuery();
}

std::string AuthenticateService::encodeSHA256(const std::string& text) { return Sha256Hex(text); }

// One line: a line break would end an HTTP header.
std::string AuthenticateService::encodeBase64(const std::string& text) { return Base64Encode(text); }

// Derives two AES keys from the client token. A token in UUID form has 36 characters, four of them
// hyphens, which leaves the 32 needed; any other length returns false with encrypted untouched.
bool AuthenticateService::encryptDeviceInfo(const std::string& clientToken, const std::string& deviceInfo,
                                            std::string& encrypted) {
    std::string key;
    key.reserve(clientToken.size());
    for (char c : clientToken) {
        if (c != '-') {
            key += c;
        }
    }
    if (key.size() != 32) {
        return false;
    }
    // The first 16 characters encrypt the device info, and the last 16 encrypt the hex text of
    // that result, not its raw bytes. For 5 bytes of info the inner text has 32 digits, padded to
    // 48 bytes, so the outcome has 96 digits.
    encrypted = AesEcbHex(key.substr(16, 16), AesEcbHex(key.substr(0, 16), deviceInfo));
    return true;
}

std::string AuthenticateService::GetAccessToken() const {
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    return m_accessToken ? m_accessToken->accessToken : std::string();
}

std::string AuthenticateService::GetUserId() const {
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    return m_userId;
}

// Hands out a copy, so the caller's record stays valid when clearToken or a new login replaces the
// held one; nullopt means that no token is held. GetClientTokenRecord works the same way.
std::optional<AccessToken> AuthenticateService::GetAccessTokenRecord() const {
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    return m_accessToken ? std::optional<AccessToken>(*m_accessToken) : std::nullopt;
}

std::optional<ClientToken> AuthenticateService::GetClientTokenRecord() const {
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    return m_clientToken ? std::optional<ClientToken>(*m_clientToken) : std::nullopt;
}

// Tells only that a token is held, not that it is still within its lifetime; the expiry is checked
// in requestWithToken.
bool AuthenticateService::HasAccessToken() const {
    std::lock_guard<std::mutex> lock(m_tokenMutex);
    return m_accessToken != nullptr;
}

}  // namespace Fenwyr
}  // namespace Veltrano
