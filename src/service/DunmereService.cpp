/*
 * Has a service on the system bus install a package. DoInstall makes two bus calls in a fixed
 * order: the first returns an RSA-wrapped key, the second carries the digest of the request and
 * the request encrypted with that key. Both replies go through ParseReply, whose msg is the
 * wrapped key in the first and a message text in the second. Replies that cannot be read travel as
 * MalformedReply exceptions, which DoInstall turns into a logged false.
 */
#include "service/DunmereService.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <gio/gio.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <wx/log.h>

#include "service/dunmere.h"
#include "service/GErrorHolder.h"
#include "util/AesUtil.h"
#include "util/Base64.h"
#include "util/Deployment.h"
#include "util/Hex.h"
#include "util/Log.h"

namespace Veltrano {

namespace {

const char* const BUS_NAME = "com.qorn.selvane.dunmere";
const char* const OBJECT_PATH = "/com/qorn/selvane/dunmere";
const char* const APP_ID_SETTING = "deviceManagement.appId";
const char* const PUBLIC_KEY_SETTING = "deviceManagement.publicKey";

// The request key is the text that RSA decryption yields, up to its first zero byte;
// AES-128 takes its first 16 bytes.
constexpr size_t KEY_BUFFER_SIZE = 1024;
constexpr size_t REQUEST_KEY_SIZE = 16;

// A reply that cannot be read at all (not JSON, not an object, a code that is not an
// integer, a key that is not Base64).
class MalformedReply : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// These deleters let unique_ptr give C library objects back to the function that matches them, on
// early returns and exceptions alike.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* ctx) const { OSSL_DECODER_CTX_free(ctx); }
};

// A reply of the service: a JSON object with "code" and "msg". False when one of the
// two is missing; throws MalformedReply when the text cannot be read.
bool ParseReply(const std::string& text, int& code, std::string& msg) {
    Poco::JSON::Object::Ptr object;
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var root = parser.parse(text);
        if (root.type() != typeid(Poco::JSON::Object::Ptr)) {
            // MalformedReply is not a Poco::Exception, so this throw passes the handler below and
            // reaches the caller unchanged.
            throw MalformedReply("the reply is not a JSON object");
        }
        object = root.extract<Poco::JSON::Object::Ptr>();
        // An object lacking a field is an ordinary false, while text of another shape throws:
        // {"code":0} gives false, [1] throws, and {"code":"x","msg":""} throws in the conversion
        // below.
        if (!object || !object->has("code") || !object->has("msg")) {
            return false;
        }
        code = object->get("code").convert<int>();
        msg = object->get("msg").convert<std::string>();
    } catch (const Poco::Exception& e) {
        throw MalformedReply(e.displayText());
    }
    return true;
}

// Returns the RSA public key held in a PEM text, or null when the text is empty or does not
// decode. The decoder is bound to the address of the local key and fills it only while decoding,
// so the pointer is read after that call.
std::unique_ptr<EVP_PKEY, PkeyFree> LoadPublicKey(const std::string& pem) {
    EVP_PKEY* key = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
        &key, "PEM", nullptr, "RSA", OSSL_KEYMGMT_SELECT_PUBLIC_KEY, nullptr, nullptr));
    if (!decoder || pem.empty()) {
        return nullptr;
    }
    // The decoder moves this pointer forward and lowers the length as it consumes input, so both
    // are local copies and the string stays untouched.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pem.data());
    size_t length = pem.size();
    if (OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1) {
        // A failed decode may still have set the key; freeing null does nothing, so no test is
        // needed.
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::unique_ptr<EVP_PKEY, PkeyFree>(key);
}

// RSA public-key decryption with PKCS#1 v1.5 (type 1) padding: the text up to the
// first zero byte of the recovered data, or false.
bool PublicDecrypt(EVP_PKEY* key, const std::string& cipher, std::string& text) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    // The order matters: the padding can be set only on a context already initialised for the
    // recover operation.
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return false;
    }
    unsigned char buffer[KEY_BUFFER_SIZE] = {};
    // The length goes in as the room available and comes back as the number of bytes recovered.
    size_t length = sizeof(buffer) - 1;  // always leaves a zero byte at the end
    if (EVP_PKEY_verify_recover(ctx.get(), buffer, &length,
                                reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size()) != 1) {
        // The buffer may hold key bytes even after a failure. OPENSSL_cleanse is used because a
        // plain memset of a buffer about to go out of scope may be optimised away.
        OPENSSL_cleanse(buffer, sizeof(buffer));
        return false;
    }
    // The search for the zero byte is bounded by the recovered length: 16 characters, a zero and 4
    // more bytes yield a text of 16, and data without a zero is taken whole.
    text.assign(reinterpret_cast<const char*>(buffer),
                strnlen(reinterpret_cast<const char*>(buffer), length));
    OPENSSL_cleanse(buffer, sizeof(buffer));
    return true;
}

}  // namespace

// Writes the JSON by hand around the values; formatString adds the quotes and escapes. With the
// path a.deb and no digest the text is {"method":"InstallDeb", "parameter":{"deb_path": "a.deb"}}.
std::string DunmereService::InstallRequest(const std::string& path, const std::string& sha256) {
    std::ostringstream request;
    request << R"({"method":"InstallDeb", "parameter":{"deb_path": )";
    Poco::JSON::Stringifier::formatString(path, request);
    if (!sha256.empty()) {
        request << R"(, "deb_sha256": )";
        Poco::JSON::Stringifier::formatString(sha256, request);
    }
    // Closes the parameter object and then the outer one, whether or not a digest was added.
    request << "}}";
    return request.str();
}

bool DunmereService::DoInstall(const std::string& path, const std::string& sha256) {
    try {
        const auto settings = Deployment::Current();
        const std::string appId = settings->GetString(APP_ID_SETTING);
        if (appId.empty()) {
            VLOG_ERROR("Device-management settings missing: %s.", APP_ID_SETTING);
            return false;
        }

        // One holder serves the three GLib calls below. GLib wants the error to be null on entry,
        // which holds because each failure returns before the next call.
        GErrorHolder error;
        std::unique_ptr<ComQornSelvaneDunmere, GObjectUnref> proxy(
            com_qorn_selvane_dunmere_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE,
                                                            BUS_NAME, OBJECT_PATH, nullptr, &error.error));
        if (!proxy) {
            VLOG_ERROR("Failed to create dunmere proxy. Reason: %s.", error.Message());
            return false;
        }

        gchar* tokenText = nullptr;
        if (!com_qorn_selvane_dunmere_call_get_token_sync(proxy.get(), appId.c_str(), &tokenText, nullptr,
                                                          &error.error)) {
            const wxString message = wxString::Format("Failed to get token. Reason %s.", error.Message());
            VLOG_ERROR("%s", message);
            // The message has no newline, so without the flush it could stay in the stdout buffer.
            std::fputs(message.utf8_str(), stdout);
            std::fflush(stdout);
            return false;
        }
        // The reply text belongs to the caller of the bus call: it is copied, with null read as
        // empty, and then released with g_free.
        const std::string token(tokenText ? tokenText : "");
        g_free(tokenText);

        int code = 0;
        std::string encodedKey;
        if (!ParseReply(token, code, encodedKey)) {
            VLOG_ERROR("Invalid response value.");
            return false;
        }
        // A non-zero code means that msg carries no key, so this test has to come before the
        // decoding.
        if (code != 0) {
            VLOG_INFO("code = %d", code);
            return false;
        }
        std::string encryptedKey;
        if (!Base64Decode(encodedKey, encryptedKey)) {
            throw MalformedReply("the token's key is not Base64");
        }

        const auto publicKey = LoadPublicKey(settings->GetString(PUBLIC_KEY_SETTING));
        if (!publicKey) {
            VLOG_ERROR("Get rsa pk failed.");
            return false;
        }
        std::string requestKey;
        if (!PublicDecrypt(publicKey.get(), encryptedKey, requestKey)) {
            VLOG_ERROR("rsa decrypt failed.");
            return false;
        }
        // AES-128 needs 16 bytes: a text of 20 is cut to its first 16 below, and one of 15 is
        // refused here instead of giving a short key.
        if (requestKey.size() < REQUEST_KEY_SIZE) {
            throw MalformedReply("the request key is shorter than 16 bytes");
        }

        const std::string request = InstallRequest(path, sha256);
        // The digest is taken over the plain request, not the ciphertext, and both values must
        // come from this same string to match.
        const std::string hashData = Base64Encode(Sha256Digest(request));
        const std::string encryptData =
            Base64Encode(aes_util::AesCbcEncryptData(requestKey.substr(0, REQUEST_KEY_SIZE), request));
        // The size test above ensures that there is a first byte to point at. The key is not
        // needed again once the request is encrypted.
        OPENSSL_cleanse(&requestKey[0], requestKey.size());
        // The request text is never empty, so an empty result here counts as a failure and nothing
        // is sent.
        if (hashData.empty() || encryptData.empty()) {
            VLOG_ERROR("Cannot build the install request.");
            return false;
        }

        gchar* resultText = nullptr;
        if (!com_qorn_selvane_dunmere_call_execute_sync(proxy.get(), appId.c_str(), hashData.c_str(),
                                                        encryptData.c_str(), &resultText, nullptr,
                                                        &error.error)) {
            VLOG_WARNING("execute failed.");
            return false;
        }
        const std::string result(resultText ? resultText : "");
        g_free(resultText);

        std::string msg;
        if (!ParseReply(result, code, msg)) {
            VLOG_ERROR("Invalid response value.");
            return false;
        }
        if (code != 0) {
            VLOG_ERROR("execut installdeb failed. msg = %s", wxString::FromUTF8(msg));
            return false;
        }
        return true;
    } catch (const MalformedReply& e) {
        // This handler must stay ahead of the next one, which would catch MalformedReply through
        // its base class.
        VLOG_ERROR("Malformed reply from dunmere. Reason: %s.", e.what());
    } catch (const std::exception& e) {
        VLOG_ERROR("Install through dunmere failed. Reason: %s.", e.what());
    }
    return false;
}

}  // namespace Veltrano
