/*
 * Plays a D-Bus service on a thread of its own, with a fresh RSA key pair for each object. Calls
 * arrive in two signal handlers, which log them and pass them to AnswerToken and AnswerExecute.
 * The first leaves the key it hands out in m_lastKey and the second decrypts with it, so a test
 * must get a token before it sends a request that can be read. The setters change the next answers
 * from the test's thread, and m_mutex guards what both threads share.
 */
#include "support/FakeDunmere.h"

#include <sstream>
#include <stdexcept>

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "service/dunmere.h"
#include "support/TestEnv.h"
#include "util/Deployment.h"
#include "util/Hex.h"

namespace Veltrano {
namespace Test {

const char* const FakeDunmere::DEFAULT_APP_ID = "6b1f0c2e-9d4a-4c3b-8e7f-0a1b2c3d4e5f";

namespace {

std::string ToBase64(const std::string& bytes) {
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    // Zero turns off the encoder's line breaks. The text stays on one line, which the comparison
    // with the client's hash in AnswerExecute relies on.
    encoder.rdbuf()->setLineLength(0);
    encoder << bytes;
    // Closing writes the last incomplete group of three bytes with its padding; without it the end
    // of the text would be missing.
    encoder.close();
    return out.str();
}

std::string FromBase64(const std::string& text) {
    std::istringstream in(text);
    Poco::Base64Decoder decoder(in);
    std::ostringstream out;
    out << decoder.rdbuf();
    return out.str();
}

std::string Sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest is the 32 raw bytes, not hexadecimal text; AnswerExecute puts it in Base64 (44
    // characters) before it compares.
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// AES-128-CBC with a zero vector and PKCS#7 padding, as the client encrypts.
bool DecryptRequest(const std::string& key, const std::string& data, std::string& text) {
    // OpenSSL reads 16 key bytes from the pointer whatever the string's length, so a shorter key
    // is turned away here. That covers a request that comes before any token, when m_lastKey is
    // still empty.
    if (key.size() < 16) {
        return false;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const unsigned char iv[16] = {};
    // One block more than the input, since the decrypting calls may write up to a block beyond it;
    // it also keeps &out[written] valid when the input is empty.
    std::string out(data.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    // The final step checks the padding, so it fails on data that is not whole blocks and, nearly
    // always, on data encrypted with another key.
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                                       reinterpret_cast<const unsigned char*>(key.data()), iv) == 1 &&
                    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &written,
                                      reinterpret_cast<const unsigned char*>(data.data()),
                                      static_cast<int>(data.size())) == 1 &&
                    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[written]), &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok) {
        // The last block is held back until its padding is known. For a text of 20 bytes, sent as
        // 32, the update writes 16 and the final step 4, so 20 are kept. On failure `text` is left
        // as it was.
        text = out.substr(0, static_cast<size_t>(written + tail));
    }
    return ok;
}

std::string Reply(int code, const std::string& msg) {
    Poco::JSON::Object reply(Poco::JSON_PRESERVE_KEY_ORDER);
    reply.set("code", code);
    reply.set("msg", msg);
    std::ostringstream out;
    reply.stringify(out);
    return out.str();
}

std::string RandomKeyText() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[24];
    RAND_bytes(random, sizeof(random));
    std::string key;
    for (unsigned char r : random) {
        // The -1 leaves out the array's closing NUL, so 62 characters can be chosen: a random byte
        // of 63 gives index 1, "B".
        key += alphabet[r % (sizeof(alphabet) - 1)];
    }
    return key;
}

}  // namespace

// Makes the key pair, writes its public half as PEM text and prepares the service, which Start()
// then runs. The handlers get `this` as their user data, so the object must stay in place for as
// long as the service runs.
FakeDunmere::FakeDunmere(const DBusTestBuses& buses, std::string appId)
    : m_appId(std::move(appId)), m_key(EVP_RSA_gen(1024), EVP_PKEY_free) {
    if (!m_key) {
        throw std::runtime_error("cannot make the RSA key pair");
    }
    // For an RSA key "type-specific" selects the PKCS#1 form, "BEGIN RSA PUBLIC KEY", rather than
    // the general "BEGIN PUBLIC KEY" one.
    OSSL_ENCODER_CTX* encoder =
        OSSL_ENCODER_CTX_new_for_pkey(m_key.get(), EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr);
    unsigned char* pem = nullptr;
    size_t length = 0;
    // With `pem` null on entry OpenSSL allocates the buffer itself, which is why it goes back
    // through OPENSSL_free once it is copied.
    const bool encoded = encoder && OSSL_ENCODER_to_data(encoder, &pem, &length) == 1;
    OSSL_ENCODER_CTX_free(encoder);
    if (!encoded) {
        throw std::runtime_error("cannot write the public key");
    }
    m_publicPem.assign(reinterpret_cast<const char*>(pem), length);
    OPENSSL_free(pem);
    while (!m_publicPem.empty() && m_publicPem.back() == '\n') {
        m_publicPem.pop_back();
    }

    m_service = std::make_unique<DBusServiceThread>(
        buses.SystemAddress(), "com.qorn.selvane.dunmere", [this](GDBusConnection* connection) {
            ComQornSelvaneDunmere* skeleton = com_qorn_selvane_dunmere_skeleton_new();
            g_signal_connect(
                skeleton, "handle-get-token",
                G_CALLBACK(+[](ComQornSelvaneDunmere* object, GDBusMethodInvocation* invocation,
                               const gchar* appId, gpointer self) -> gboolean {
                    auto* fake = static_cast<FakeDunmere*>(self);
                    // Logged before the answer is made, so a refused call shows in Calls() too.
                    fake->m_calls.Add(std::string("getToken(") + appId + ")");
                    const std::string token = fake->AnswerToken(appId);
                    // An empty string stands for a refusal and becomes a D-Bus error, so an empty
                    // reply cannot be sent as an answer.
                    if (token.empty()) {
                        g_dbus_method_invocation_return_dbus_error(
                            invocation, "com.qorn.selvane.dunmere.Error.Denied", "token refused");
                    } else {
                        com_qorn_selvane_dunmere_complete_get_token(object, invocation, token.c_str());
                    }
                    // TRUE tells GDBus that the call has been dealt with, also when the answer was
                    // an error; after FALSE it would go on to answer the call itself.
                    return TRUE;
                }),
                this);
            g_signal_connect(
                skeleton, "handle-execute",
                G_CALLBACK(+[](ComQornSelvaneDunmere* object, GDBusMethodInvocation* invocation,
                               const gchar* appId, const gchar* hash, const gchar* data,
                               gpointer self) -> gboolean {
                    auto* fake = static_cast<FakeDunmere*>(self);
                    fake->m_calls.Add(std::string("execute(") + appId + ")");
                    const std::string result = fake->AnswerExecute(appId, hash, data);
                    if (result.empty()) {
                        g_dbus_method_invocation_return_dbus_error(
                            invocation, "com.qorn.selvane.dunmere.Error.Failed", "execute refused");
                    } else {
                        com_qorn_selvane_dunmere_complete_execute(object, invocation, result.c_str());
                    }
                    return TRUE;
                }),
                this);
            return ExportSkeleton(skeleton, connection, "/com/qorn/selvane/dunmere");
        });
}

FakeDunmere::~FakeDunmere() {
    // Ends the service before the members its handlers use go away.
    Stop();
}

void FakeDunmere::Start() {
    m_service->Start();
}

void FakeDunmere::Stop() {
    m_service->Stop();
}

// Writes a file with the "deviceManagement" entry alone; UseInShippedDeployment keeps the other
// shipped settings beside it.
std::string FakeDunmere::WriteDeployment(const std::string& dir, const std::string& publicKey) const {
    Poco::JSON::Object::Ptr service = new Poco::JSON::Object;
    service->set("appId", m_appId);
    service->set("publicKey", publicKey.empty() ? m_publicPem : publicKey);
    Poco::JSON::Object root;
    root.set("deviceManagement", service);
    std::ostringstream text;
    root.stringify(text, 2);
    const std::string path = dir + "/deployment.json";
    WriteFile(path, text.str());
    return path;
}

bool FakeDunmere::UseInShippedDeployment() const {
    Poco::JSON::Parser parser;
    auto root = parser.parse(ReadFile(Deployment::DefaultPath())).extract<Poco::JSON::Object::Ptr>();
    Poco::JSON::Object::Ptr management = new Poco::JSON::Object;
    management->set("appId", m_appId);
    management->set("publicKey", m_publicPem);
    // Replaces the whole entry, so nothing that the shipped file had inside "deviceManagement"
    // remains, while its other top-level entries do.
    root->set("deviceManagement", management);
    std::ostringstream text;
    root->stringify(text);
    const std::string path = MakeTempDir("deployment") + "/deployment.json";
    WriteFile(path, text.str());
    return Deployment::Load(path);
}

std::string FakeDunmere::MakeToken(const std::string& key) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, m_key.get(), nullptr);
    // The 1024-bit key gives 128 bytes, which become 172 characters of Base64. The padding takes
    // at least 11 of the 128, so a key text of more than 117 bytes cannot be encrypted and throws.
    unsigned char signature[512];
    // Goes in as the room in the buffer and comes out as the length written.
    size_t length = sizeof(signature);
    // Signing without a digest is RSA private-key encryption of the bytes as given.
    const bool ok = ctx && EVP_PKEY_sign_init(ctx) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_sign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) {
        throw std::runtime_error("cannot encrypt the request key");
    }
    return Reply(0, ToBase64(std::string(reinterpret_cast<const char*>(signature), length)));
}

// An empty key brings back a random one for each token.
void FakeDunmere::SetRequestKey(std::string key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fixedKey = std::move(key);
}

// An empty reply takes the replacement away again; the same holds for SetExecuteReply.
void FakeDunmere::SetTokenReply(std::string reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tokenReply = std::move(reply);
}

void FakeDunmere::SetExecuteReply(std::string reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_executeReply = std::move(reply);
}

void FakeDunmere::SetRefuseToken(bool refuse) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseToken = refuse;
}

void FakeDunmere::SetOnToken(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onToken = std::move(hook);
}

void FakeDunmere::SetRefuseExecute(bool refuse) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseExecute = refuse;
}

std::vector<FakeDunmere::Request> FakeDunmere::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Decides in a fixed order: a refusal comes first, then a replaced reply, then the check of the
// app id, and only then is a new key made.
std::string FakeDunmere::AnswerToken(const std::string& appId) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The hook is copied under the lock but run outside it. It may therefore call the setters,
        // which take the same non-recursive mutex, and what it sets already counts for this
        // answer.
        hook = m_onToken;
    }
    if (hook) {
        hook();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_refuseToken) {
        return std::string();
    }
    if (!m_tokenReply.empty()) {
        return m_tokenReply;
    }
    if (appId != m_appId) {
        return Reply(2, "unknown application");
    }
    // Only this line changes m_lastKey. A key inside a reply given to SetTokenReply is not
    // learned, so AnswerExecute goes on decrypting with the last key made here.
    m_lastKey = m_fixedKey.empty() ? RandomKeyText() : m_fixedKey;
    return MakeToken(m_lastKey);
}

std::string FakeDunmere::AnswerExecute(const std::string& appId, const std::string& hash,
                                       const std::string& data) {
    // Held to the end, so Requests() sees a request only after all its checks are done.
    std::lock_guard<std::mutex> lock(m_mutex);
    Request request;
    request.appId = appId;
    request.hashData = hash;
    request.encryptData = data;
    // The AES key is the first 16 characters of the key text as they stand, so the last 8 of a
    // 24-character key play no part in it.
    if (DecryptRequest(m_lastKey.substr(0, 16), FromBase64(data), request.text)) {
        // The digest is taken over the decrypted text, not over the encrypted bytes.
        request.digestMatches = ToBase64(Sha256(request.text)) == hash;
        // A missing entry or one of another type makes Poco throw, and so does using the null
        // pointer that getObject gives when there is no "parameter". What was read before that
        // point, such as debPath, stays in the record.
        try {
            Poco::JSON::Parser parser;
            auto root = parser.parse(request.text).extract<Poco::JSON::Object::Ptr>();
            auto parameter = root->getObject("parameter");
            request.debPath = parameter->getValue<std::string>("deb_path");
            const bool digest = parameter->has("deb_sha256");
            if (digest) {
                request.debSha256 = parameter->getValue<std::string>("deb_sha256");
            }
            // The sizes rule out extra entries: two at the top, and under "parameter" one for the
            // path alone or two with the digest. Capital hexadecimal digits are not accepted.
            request.wellFormed = root->size() == 2 && root->getValue<std::string>("method") == "InstallDeb" &&
                                 parameter->size() == (digest ? 2u : 1u) &&
                                 (!digest || (request.debSha256.size() == 64 &&
                                              request.debSha256.find_first_not_of("0123456789abcdef") ==
                                                  std::string::npos));
        } catch (const std::exception&) {
            request.wellFormed = false;
        }
        // The package is read once, as the service would install it, and its digest compared.
        if (!request.debSha256.empty()) {
            std::string bytes;
            try {
                bytes = ReadFile(request.debPath);
            } catch (const std::exception&) {
            }
            // A package that cannot be read leaves `bytes` empty and so counts as not matching, as
            // an empty file does.
            request.packageMatches = !bytes.empty() && Sha256Hex(bytes) == request.debSha256;
        }
    }
    // Recorded before any answer is chosen, so refused requests and those that do not decrypt are
    // listed too, the latter with their flags false.
    m_requests.push_back(request);

    if (m_refuseExecute) {
        return std::string();
    }
    if (!m_executeReply.empty()) {
        return m_executeReply;
    }
    if (appId != m_appId) {
        return Reply(2, "unknown application");
    }
    if (!request.digestMatches || !request.wellFormed) {
        return Reply(4, "request rejected");
    }
    // A request without a digest passes here, since there is nothing to compare the package with.
    if (!request.debSha256.empty() && !request.packageMatches) {
        return Reply(5, "the package does not have the digest of the request");
    }
    return Reply(0, "success");
}

}  // namespace Test
}  // namespace Veltrano
