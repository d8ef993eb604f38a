#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/DBusTestBus.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace Veltrano {
namespace Test {

// The device-management service "com.qorn.selvane.dunmere" on the test system bus,
// made from the generated skeleton, with an RSA-1024 key pair made when it is
// constructed.
//
// getToken(app_id): for the configured app id, a fresh request key (24 letters and
// digits unless SetRequestKey chose one) encrypted with the private key (PKCS#1 v1.5
// type 1), answered as {"code":0,"msg":"<Base64>"}; for another app id {"code":2,...}.
// execute(app_id, hash_data, encrypt_data): decrypts the request with the last key
// handed out (AES-128-CBC, zero vector, PKCS#7), checks the digest and the request's
// JSON and records it; when the request names the package's SHA-256 digest
// ("deb_sha256"), it reads the package once and installs it only when what it read has
// that digest (what the real service must do too: the client checked those bytes). It
// answers {"code":0,"msg":"success"} when everything agrees, else a non-zero code. Either
// answer can be replaced, or refused with a D-Bus error.
class FakeDunmere {
public:
    struct Request {
        std::string appId;
        std::string hashData;
        std::string encryptData;
        std::string text;     // the decrypted request ("" when it does not decrypt)
        std::string debPath;  // its parameter.deb_path ("" when not readable)
        std::string debSha256;  // its parameter.deb_sha256 ("" when it has none)
        bool digestMatches = false;
        // JSON of exactly {"method":"InstallDeb","parameter":{"deb_path":s}}, with
        // "deb_sha256" (64 hexadecimal digits) beside the path or not.
        bool wellFormed = false;
        // With deb_sha256: the package read at deb_path has that digest.
        bool packageMatches = false;
    };

    static const char* const DEFAULT_APP_ID;

    explicit FakeDunmere(const DBusTestBuses& buses, std::string appId = DEFAULT_APP_ID);
    ~FakeDunmere();

    void Start();
    void Stop();

    const std::string& AppId() const { return m_appId; }
    // The public half as PKCS#1 PEM text: five lines, no line feed at the end.
    const std::string& PublicKeyPem() const { return m_publicPem; }
    // A deployment file naming this service's app id and public key (or `publicKey`).
    std::string WriteDeployment(const std::string& dir, const std::string& publicKey = "") const;

    // Loads the shipped deployment settings with their device-management entries naming this
    // service (a file in a new temporary folder); false when they do not load.
    bool UseInShippedDeployment() const;

    // A token as getToken makes it, for `key` ("msg" is Base64 of the encrypted key).
    std::string MakeToken(const std::string& key) const;

    void SetRequestKey(std::string key);
    void SetTokenReply(std::string reply);    // answered verbatim
    void SetExecuteReply(std::string reply);  // answered verbatim (the request is still recorded)
    void SetRefuseToken(bool refuse);
    void SetRefuseExecute(bool refuse);
    // Runs on the service's thread each time a token is asked for, before the answer.
    void SetOnToken(std::function<void()> hook);

    // "getToken(<app id>)" and "execute(<app id>)", in order.
    ServiceCallLog& Calls() { return m_calls; }
    std::vector<Request> Requests() const;

private:
    std::string AnswerToken(const std::string& appId);
    std::string AnswerExecute(const std::string& appId, const std::string& hash, const std::string& data);

    std::string m_appId;
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key;
    std::string m_publicPem;

    mutable std::mutex m_mutex;
    std::string m_fixedKey;
    std::string m_lastKey;
    std::string m_tokenReply;
    std::string m_executeReply;
    bool m_refuseToken = false;
    bool m_refuseExecute = false;
    std::function<void()> m_onToken;
    std::vector<Request> m_requests;

    ServiceCallLog m_calls;
    std::unique_ptr<DBusServiceThread> m_service;
};

}  // namespace Test
}  // namespace Veltrano
