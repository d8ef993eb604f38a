/*
 * Plays the account and device-asset services over HTTP for tests, holding just enough state to
 * check a login sequence. Each routed or unrouted request reaches Answer, which classifies it by
 * path and grant type, then returns a scripted reply or the verdict of Check, and applies any
 * delay. The credentials accepted for a client token are remembered, because the user login's
 * password hash is computed from them, so a client token request has to come first. One mutex
 * guards the issued values, scripts, delays and logs, shared between the server's handler and the
 * test's calls.
 */
#include "services/AccountStandIn.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>
#include <Poco/Base64Decoder.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>

#include "util/Deployment.h"

namespace Veltrano {
namespace Test {
namespace {

// These paths serve both for routing and for the exact comparison in Classify, trailing slash
// included, so "/passport/api/token" without it is classed as Other.
const char* const kTokenPath = "/passport/api/token/";
const char* const kDeviceTokenPath = "/passport/api/v2/token/";
const char* const kOrganizationPath = "/zova/api/user/assets/actions/by-sn";

// A URI that cannot be parsed yields no parameters. The request then has no grant type, or fails
// the organisation query check, and gets an error reply instead of an exception leaving the
// handler.
Poco::URI::QueryParameters QueryOf(const RecordedRequest& request) {
    try {
        return Poco::URI(request.uri).getQueryParameters();
    } catch (const Poco::Exception&) {
        return {};
    }
}

// The first of several equal keys wins, and a missing key looks the same as an empty value.
std::string QueryValue(const Poco::URI::QueryParameters& query, const std::string& key) {
    for (const auto& entry : query) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return std::string();
}

// Gives null for malformed text and also for valid JSON whose root is not an object, such as
// "[1]". StringMember accepts that null, so callers need no separate check.
Poco::JSON::Object::Ptr ParseObject(const std::string& text) {
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var root = parser.parse(text);
        if (root.type() == typeid(Poco::JSON::Object::Ptr)) {
            return root.extract<Poco::JSON::Object::Ptr>();
        }
    } catch (const Poco::Exception&) {
    }
    return nullptr;
}

// A string member, or nothing.
std::optional<std::string> StringMember(const Poco::JSON::Object::Ptr& object, const std::string& key) {
    // A member of another type counts as missing: {"state":5} gives nothing, just as {} does.
    if (!object || !object->has(key) || !object->get(key).isString()) {
        return std::nullopt;
    }
    return object->getValue<std::string>(key);
}

std::string Base64Decode(const std::string& text) {
    std::istringstream in(text);
    Poco::Base64Decoder decoder(in);
    std::string out;
    char c;
    // get() reads unformatted, so decoded whitespace is kept. The loop ends at the end of the
    // input or at the first failure, leaving whatever was decoded before it.
    while (decoder.get(c)) {
        out += c;
    }
    return out;
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    // Two hex digits and the terminating NUL. SHA-256 gives 32 bytes, so the result has 64
    // lower-case characters.
    char byte[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

std::string Stringify(const Poco::JSON::Object& object) {
    std::ostringstream text;
    object.stringify(text);
    return text.str();
}

std::string WithoutDashes(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '-') out += c;
    }
    return out;
}

}  // namespace

AccountStandIn::AccountStandIn(HttpTestServer::Tls tls)
    : AccountStandIn(std::make_unique<HttpTestServer>(tls)) {}

// The handler captures this, so the object must stay at one address for as long as the server
// runs.
AccountStandIn::AccountStandIn(std::unique_ptr<HttpTestServer> server) : m_server(std::move(server)) {
    auto settings = Deployment::Current();
    // Credential sets are read from index 0 until the first empty appId, so a gap ends the list:
    // with sets 0 and 2 configured, only set 0 is accepted.
    for (int i = 0;; ++i) {
        const std::string prefix = "authSets." + std::to_string(i) + ".";
        const std::string appId = settings->GetString(prefix + "appId");
        if (appId.empty()) {
            break;
        }
        m_clients.emplace_back(appId, settings->GetString(prefix + "appKey"));
    }
    auto handler = [this](const RecordedRequest& request) { return Answer(request); };
    m_server->Route(kTokenPath, handler);
    m_server->Route(kDeviceTokenPath, handler);
    m_server->Route(kOrganizationPath, handler);
    // Paths without a route also go through Answer, so they are classified as Other and can be
    // scripted or delayed like the rest.
    m_server->SetDefault(handler);
}

// m_server is the first member and would be destroyed last, after the mutex and maps that a
// running handler still needs.
AccountStandIn::~AccountStandIn() {
    // The handlers use this object: stop the server before the members go.
    m_server->Stop();
}

AccountStandIn::Issued AccountStandIn::GetIssued() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_issued;
}

// Replaces all values at once and takes effect from the next request. A client token handed out
// earlier stops passing as bearer if clientToken changes. To alter one field, start from
// GetIssued.
void AccountStandIn::SetIssued(const Issued& issued) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_issued = issued;
}

void AccountStandIn::AcceptOnlyClient(const std::string& appId, const std::string& appKey) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients = {{appId, appKey}};
}

// A scripted endpoint skips Check entirely: nothing is validated, no login text or rejection is
// recorded, and a scripted client token reply does not update the remembered credentials. A second
// script for the same endpoint replaces the first.
void AccountStandIn::Script(Endpoint endpoint, Reply reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[endpoint] = std::move(reply);
}

void AccountStandIn::ClearScript(Endpoint endpoint) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.erase(endpoint);
}

// The value overrides a delay carried by a scripted reply, even when ms is 0, and ClearScript
// leaves it in place.
void AccountStandIn::Delay(Endpoint endpoint, int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delays[endpoint] = ms;
}

// The method is not considered, so a GET on a token path still counts for its endpoint and is
// refused later by Check. Grant "device" occurs on both token paths, and only the path tells the
// device login from the user login.
AccountStandIn::Endpoint AccountStandIn::Classify(const RecordedRequest& request) {
    const std::string path = request.Path();
    if (path == kOrganizationPath) {
        return Endpoint::Organization;
    }
    const std::string grant = QueryValue(QueryOf(request), "grant_type");
    if (path == kDeviceTokenPath) {
        return grant == "device" ? Endpoint::DeviceLogin : Endpoint::Other;
    }
    if (path == kTokenPath) {
        if (grant == "client_credentials") return Endpoint::ClientToken;
        if (grant == "device") return Endpoint::UserLogin;
        if (grant == "refresh_token") return Endpoint::Refresh;
    }
    return Endpoint::Other;
}

std::vector<RecordedRequest> AccountStandIn::Requests(Endpoint endpoint) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : m_server->Requests()) {
        if (Classify(request) == endpoint) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

std::vector<std::string> AccountStandIn::LoginTexts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loginTexts;
}

std::string AccountStandIn::LastRejection() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRejection;
}

std::optional<std::string> AccountStandIn::DecryptHex(const std::string& key, const std::string& hex) {
    // A 16-byte AES block is 32 hex digits, so any other multiple cannot be whole blocks. The
    // alphabet check also guarantees that stoi below cannot throw.
    if (key.size() != 16 || hex.empty() || hex.size() % 32 != 0 ||
        hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // The extra block gives the decryption calls room beyond the ciphertext length and keeps
    // &plain[written] inside the string for the final call.
    std::string plain(bytes.size() + 16, '\0');
    int written = 0;
    int last = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    // The final call verifies and strips the block padding, which is how a wrong key usually shows
    // up as a failure.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, keyBytes, nullptr) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&plain[0]), &written,
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&plain[written]), &last) != 1) {
        return std::nullopt;
    }
    // Cuts off the padding and the spare block. 32 hex digits that encrypt "hello" give 16 bytes,
    // and 5 remain.
    plain.resize(static_cast<size_t>(written + last));
    return plain;
}

// Must run with m_mutex held, as it is under Answer, because it writes m_lastRejection. The same
// text goes into the reply's message, so client and test see one reason.
Reply AccountStandIn::Refuse(int status, int code, const std::string& why) {
    m_lastRejection = why;
    Poco::JSON::Object body;
    body.set("code", code);
    body.set("status", status);
    body.set("message", why);
    return Reply::Json(status, Stringify(body));
}

// Both logins pass device as true and get the user id and serial number as well; a refresh gets
// the tokens alone.
Reply AccountStandIn::TokenReply(const Issued& issued, bool device) {
    Poco::JSON::Object body;
    body.set("access_token", issued.accessToken);
    body.set("refresh_token", issued.refreshToken);
    body.set("token_type", "bearer");
    body.set("expires_in", issued.expiresIn);
    body.set("scope", "basic");
    body.set("state", "xyz");
    if (device) {
        body.set("userId", issued.userId);
        body.set("deviceSerialNo", issued.serialNo);
    }
    return Reply::Json(200, Stringify(body));
}

Reply AccountStandIn::Answer(const RecordedRequest& request) {
    // Held through Check, Refuse and TokenReply, which therefore must not lock again: std::mutex
    // is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    const Endpoint endpoint = Classify(request);
    const auto script = m_scripts.find(endpoint);
    // The script is copied, so setting delayMs below does not change the stored reply.
    Reply reply = script != m_scripts.end() ? script->second : Check(request, endpoint);
    const auto delay = m_delays.find(endpoint);
    if (delay != m_delays.end()) {
        reply.delayMs = delay->second;
    }
    return reply;
}

Reply AccountStandIn::Check(const RecordedRequest& request, Endpoint endpoint) {
    if (endpoint == Endpoint::Other) {
        return Refuse(404, 4041000, "no such resource: " + request.uri);
    }

    const std::string authorization = request.Header("Authorization");
    // Built from the current issued values on every request, so bearer checks follow SetIssued at
    // once.
    const std::string bearer = "Bearer " + m_issued.clientToken;
    if (endpoint == Endpoint::Organization) {
        if (request.method != "GET") return Refuse(405, 4001000, "organisation: method " + request.method);
        if (authorization != bearer) return Refuse(401, 4011000, "organisation: bad bearer");
        const auto query = QueryOf(request);
        // Exactly two parameters are allowed, so an extra one is refused even if the required ones
        // are right.
        if (query.size() != 2 || QueryValue(query, "assetType") != "0") {
            return Refuse(400, 4001000, "organisation: bad query " + request.uri);
        }
        if (QueryValue(query, "serialNo") != m_issued.serialNo) {
            return Refuse(404, 4041000, "organisation: unknown serial number");
        }
        Poco::JSON::Object body;
        body.set("assetType", 0);
        body.set("serialNo", m_issued.serialNo);
        std::string text = Stringify(body);
        if (!m_issued.companyName.empty()) {
            // companyName is raw JSON, so it is spliced in as text:
            // {"assetType":0,"serialNo":"VT-SN-0001"} loses its closing brace and gains
            // ,"companyName":42} when the value is 42. This lets a test send any type, or broken
            // JSON.
            text.pop_back();
            text += ",\"companyName\":" + m_issued.companyName + "}";
        }
        return Reply::Json(200, text);
    }

    // The token paths.
    if (request.method != "POST") return Refuse(405, 4001000, "token: method " + request.method);
    if (request.Header("Content-Type") != "application/json")
        return Refuse(400, 4001000, "token: content type");
    // Only the presence of the header matters; its value is not compared.
    if (!request.Has("Server-Name")) return Refuse(400, 4001000, "token: no Server-Name");
    const auto body = ParseObject(request.body);
    // An empty optional never equals a string, so a missing member, a non-string one and an
    // unparsable body are all refused here.
    if (StringMember(body, "state") != std::string("xyz")) return Refuse(400, 4001000, "token: bad state");

    switch (endpoint) {
        case Endpoint::ClientToken: {
            const std::string prefix = "Basic ";
            if (authorization.compare(0, prefix.size(), prefix) != 0) {
                return Refuse(401, 4011000, "client token: no Basic credentials");
            }
            const std::string credentials = Base64Decode(authorization.substr(prefix.size()));
            const size_t colon = credentials.find(':');
            // Splits at the first colon, so the key may contain further ones: "app:k:1" gives
            // "app" and "k:1". Without a colon the whole text is the id and the key is empty.
            const std::pair<std::string, std::string> client(
                credentials.substr(0, colon),
                colon == std::string::npos ? std::string() : credentials.substr(colon + 1));
            bool known = false;
            for (const auto& accepted : m_clients) {
                known = known || accepted == client;
            }
            if (!known) return Refuse(401, 4011000, "client token: unknown client " + client.first);
            // Kept for the user login, whose expected password hash includes this id and key.
            m_lastClient = client;
            Poco::JSON::Object reply;
            reply.set("access_token", m_issued.clientToken);
            reply.set("token_type", "bearer");
            reply.set("expires_in", m_issued.expiresIn);
            reply.set("scope", "basic");
            reply.set("state", "xyz");
            return Reply::Json(200, Stringify(reply));
        }
        case Endpoint::DeviceLogin: {
            if (authorization != bearer) return Refuse(401, 4011000, "device login: bad bearer");
            if (StringMember(body, "scope") != std::string("basic")) {
                return Refuse(400, 4001000, "device login: bad scope");
            }
            // The dashes of a 36-character UUID-shaped token are dropped, leaving 32 characters
            // that serve as two 16-byte AES keys.
            const std::string key = WithoutDashes(m_issued.clientToken);
            const auto username = StringMember(body, "username");
            // The outer layer is undone with the second half of the key, and its plaintext must
            // itself be lower-case hex for the first half to decrypt. The size test comes first
            // because substr(16) throws on a token shorter than 16 characters.
            const auto inner =
                key.size() == 32 && username ? DecryptHex(key.substr(16), *username) : std::nullopt;
            const auto text = inner ? DecryptHex(key.substr(0, 16), *inner) : std::nullopt;
            if (!text || !ParseObject(*text))
                return Refuse(400, 4001000, "device login: username undecryptable");
            // Reached only once both layers decrypt and the text parses as a JSON object, so
            // refused logins leave no entry.
            m_loginTexts.push_back(*text);
            return TokenReply(m_issued, true);
        }
        case Endpoint::UserLogin: {
            if (authorization != bearer) return Refuse(401, 4011000, "user login: bad bearer");
            // The expected password is the hex SHA-256 of id&key&clientToken, using the last
            // client granted a token. Before any grant, id and key are empty and the hashed text
            // starts with "&&".
            const std::string password =
                Sha256Hex(m_lastClient.first + "&" + m_lastClient.second + "&" + m_issued.clientToken);
            if (StringMember(body, "scope") != std::string("basic") || !StringMember(body, "username") ||
                !StringMember(body, "deviceName")) {
                return Refuse(400, 4001000, "user login: missing members");
            }
            if (StringMember(body, "password") != password)
                return Refuse(401, 4011000, "user login: bad password");
            return TokenReply(m_issued, true);
        }
        case Endpoint::Refresh: {
            if (authorization != bearer) return Refuse(401, 4011000, "refresh: bad bearer");
            // The request names the token refreshToken, while TokenReply issues it as
            // refresh_token. The same refresh token stays valid after use, since nothing here
            // rotates it.
            if (StringMember(body, "scope") != std::string("basic") ||
                StringMember(body, "refreshToken") != m_issued.refreshToken) {
                return Refuse(400, 4001000, "refresh: bad refresh token");
            }
            return TokenReply(m_issued, false);
        }
        default:
            return Refuse(404, 4041000, "no such resource");
    }
}

}  // namespace Test
}  // namespace Veltrano
