/*
 * Drives DunmereService::DoInstall against a fake D-Bus service and checks the result, the log
 * line and the calls that arrived. An install runs in two steps: getToken returns JSON whose "msg"
 * holds the encrypted request key, then execute carries the digest and the encrypted request text.
 * The deployment settings supply the app id and the public key that opens the token, so they must
 * be loaded before an install. Table-driven tests break one step at a time and use the recorded
 * calls to prove how far the install went. Separate tests cover the interface description, the
 * request text and the shipped settings.
 */
#include <functional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>

#include "service/DunmereService.h"
#include "service/dunmere.h"
#include "support/DBusTestBus.h"
#include "support/FakeDunmere.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "util/Deployment.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

using Calls = std::vector<std::string>;

// Adds just the braces. The members are passed as raw JSON, so a case can leave one out or give it
// the wrong type.
std::string Token(const std::string& codeAndMsg) {
    return "{" + codeAndMsg + "}";
}

// The "msg" of a genuine token, that is the Base64 of the encrypted request key.
std::string GenuineMsg(const FakeDunmere& service) {
    // The search text is 7 characters long, so start lands on the first character of the value.
    // The last quote in the token is taken as its end, which requires "msg" to be the final
    // member.
    const std::string token = service.MakeToken("0123456789abcdefXYZ");
    const size_t start = token.find("\"msg\":\"") + 7;
    return token.substr(start, token.rfind('"') - start);
}

// The trailing underscore keeps this suite apart from the plain TEST cases named DunmereService,
// because GoogleTest does not allow TEST and TEST_F in one suite.
class DunmereService_ : public ::testing::Test {
protected:
    void SetUp() override {
        buses.Start();
        // The fake is created but not started, so that a test can choose its deployment first or
        // leave the service absent.
        service = std::make_unique<FakeDunmere>(buses);
    }
    // The loaded deployment is shared by the whole process, so the default is put back for the
    // tests that follow.
    void TearDown() override { Deployment::Load(Deployment::DefaultPath()); }

    // An ASSERT in a helper returns from the helper only. After a failed load the test body
    // carries on, already marked as failed.
    void UseDeployment(const std::string& publicKey = "") {
        ASSERT_TRUE(Deployment::Load(service->WriteDeployment(MakeTempDir("deploy"), publicKey)));
    }
    void StartService() {
        UseDeployment();
        service->Start();
    }
    // The expected record of an install that stopped at the token. Comparing the whole list also
    // proves that execute was not called.
    Calls TokenOnly() const { return {"getToken(" + service->AppId() + ")"}; }
    Calls TokenAndExecute() const {
        return {"getToken(" + service->AppId() + ")", "execute(" + service->AppId() + ")"};
    }

    DBusTestBuses buses;
    std::unique_ptr<FakeDunmere> service;
};

}  // namespace

TEST(DunmereBinding, DescribesTheServiceMethods) {
    GDBusInterfaceInfo* info = com_qorn_selvane_dunmere_interface_info();
    EXPECT_STREQ(info->name, "com.qorn.selvane.dunmere");
    // Flattens a null-terminated argument array into "name:signature " pieces, for example
    // "app_id:s ". A null list gives an empty text.
    auto args = [](const GDBusArgInfo* const* list) {
        std::string text;
        for (; list && *list; ++list) {
            text += std::string((*list)->name) + ":" + (*list)->signature + " ";
        }
        return text;
    };
    GDBusMethodInfo* token = g_dbus_interface_info_lookup_method(info, "getToken");
    ASSERT_TRUE(token);
    EXPECT_EQ(args(token->in_args), "app_id:s ");
    EXPECT_EQ(args(token->out_args), "token:s ");
    GDBusMethodInfo* execute = g_dbus_interface_info_lookup_method(info, "execute");
    ASSERT_TRUE(execute);
    EXPECT_EQ(args(execute->in_args), "app_id:s hash_data:s encrypt_data:s ");
    EXPECT_EQ(args(execute->out_args), "result:s ");
    // GDBus may describe an interface without signals or properties by a null array or by one
    // holding just the terminator. Both forms pass.
    EXPECT_FALSE(info->signals && info->signals[0]);
    EXPECT_FALSE(info->properties && info->properties[0]);
}

TEST(DunmereService, RequestTextHasTheFixedLayoutAndQuotesThePath) {
    // The uneven spacing is part of the expected text: this exact string is what gets digested and
    // encrypted, and its length decides the padding.
    EXPECT_EQ(DunmereService::InstallRequest("/tmp/a.deb"),
              R"({"method":"InstallDeb", "parameter":{"deb_path": "/tmp/a.deb"}})");
    EXPECT_EQ(DunmereService::InstallRequest("/tmp/a\"b\\c.deb"),
              R"({"method":"InstallDeb", "parameter":{"deb_path": "/tmp/a\"b\\c.deb"}})");
    // With the package's digest, for the service to check what it reads.
    EXPECT_EQ(DunmereService::InstallRequest("/tmp/a.deb", std::string(64, 'f')),
              R"({"method":"InstallDeb", "parameter":{"deb_path": "/tmp/a.deb", "deb_sha256": ")" +
                  std::string(64, 'f') + R"("}})");
}

// Sizes follow from the request text: 63 bytes pad to 64, 64 bytes take a whole
// extra block; the service decrypts with standard PKCS#7 checking.
TEST_F(DunmereService_, InstallRequestReachesTheServiceDigestedAndEncrypted) {
    StartService();
    // With 16-byte blocks, 63 bytes pad to 64, which Base64 turns into 22 groups of 4, or 88
    // characters. 64 bytes pad to 80, giving 27 groups, or 108 characters.
    struct Case {
        std::string path;
        size_t textSize;
        size_t encryptedSize;
    } cases[] = {{"/tmp/a.deb", 63, 88}, {"/tmp/ab.deb", 64, 108}};
    for (const auto& c : cases) {
        bool installed = false;
        // As in the product: on a worker thread.
        std::thread worker([&] { installed = DunmereService::DoInstall(c.path); });
        // The join must come before installed is read, since the worker writes it without any
        // other synchronisation.
        worker.join();
        EXPECT_TRUE(installed) << c.path;
    }

    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& request = requests[i];
        EXPECT_EQ(request.appId, service->AppId());
        EXPECT_EQ(request.debPath, cases[i].path);
        EXPECT_TRUE(request.wellFormed);
        EXPECT_TRUE(request.digestMatches);
        EXPECT_EQ(request.text, DunmereService::InstallRequest(cases[i].path));
        EXPECT_EQ(request.text.size(), cases[i].textSize);
        // A 32-byte digest fills ten groups of three bytes and leaves two over: 11 groups, 44
        // characters, ending in a single '='.
        EXPECT_EQ(request.hashData.size(), 44u);
        EXPECT_EQ(request.hashData.back(), '=');
        EXPECT_EQ(request.encryptData.size(), cases[i].encryptedSize);
    }
    // Two installs with one getToken and one execute each: the token is fetched anew rather than
    // reused.
    EXPECT_EQ(service->Calls().Calls().size(), 4u);
}

TEST_F(DunmereService_, PathCannotRewriteTheRequest) {
    StartService();
    // Holds quotes, a backslash and a real line feed. If any of them were copied unescaped, the
    // text would gain a second "method" or stop being valid JSON. The service has to read back the
    // identical path.
    const std::string path = "/tmp/x\", \"method\":\"Remove\", \"y\":\"\\\n.deb";
    EXPECT_TRUE(DunmereService::DoInstall(path));
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].wellFormed) << requests[0].text;
    EXPECT_TRUE(requests[0].digestMatches);
    EXPECT_EQ(requests[0].debPath, path);
}

// Each bad token stops the install before "execute" is sent.
TEST_F(DunmereService_, BadTokensFailWithTheirLogLine) {
    StartService();
    // Starting from a truly encrypted message means that each altered token below is wrong in just
    // the one way its case names.
    const std::string msg = GenuineMsg(*service);
    // The "no padding" case cuts off the last character, which makes sense only if that is the '='
    // sign.
    ASSERT_EQ(msg.back(), '=');
    // The cases follow the token through its checks: the D-Bus reply, the JSON and its members,
    // strict Base64, RSA decryption and finally the key length. "AAAAAAAA" is valid Base64 for six
    // zero bytes, so it passes decoding and fails at RSA. "fifteen-bytes!!" is 15 bytes long, one
    // below the limit.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string logLine;
        wxLogLevel level;
    } cases[] = {
        {"refused", [&] { service->SetRefuseToken(true); }, "Failed to get token. Reason ", wxLOG_Error},
        {"code 3", [&] { service->SetTokenReply(Token(R"("code":3,"msg":")" + msg + "\"")); }, "code = 3",
         wxLOG_Info},
        {"no msg", [&] { service->SetTokenReply(Token(R"("code":0)")); }, "Invalid response value.",
         wxLOG_Error},
        {"no code", [&] { service->SetTokenReply(Token(R"("msg":")" + msg + "\"")); },
         "Invalid response value.", wxLOG_Error},
        {"not JSON", [&] { service->SetTokenReply("token"); }, "Malformed reply from dunmere.", wxLOG_Error},
        {"truncated", [&] { service->SetTokenReply(R"({"code":0,"msg":")" + msg); },
         "Malformed reply from dunmere.", wxLOG_Error},
        {"array", [&] { service->SetTokenReply("[0]"); }, "Malformed reply from dunmere.", wxLOG_Error},
        {"code text", [&] { service->SetTokenReply(Token(R"("code":"zero","msg":"")")); },
         "Malformed reply from dunmere.", wxLOG_Error},
        {"line break",
         [&] {
             // The doubled backslash puts a JSON escape into the token, so the JSON itself is
             // valid and the line feed appears only in the parsed "msg". The Base64 decoding must
             // then refuse it, although such breaks after 64 characters are usual in PEM.
             service->SetTokenReply(
                 Token(R"("code":0,"msg":")" + msg.substr(0, 64) + "\\n" + msg.substr(64) + "\""));
         },
         "Malformed reply from dunmere.", wxLOG_Error},
        {"no padding",
         [&] { service->SetTokenReply(Token(R"("code":0,"msg":")" + msg.substr(0, msg.size() - 1) + "\"")); },
         "Malformed reply from dunmere.", wxLOG_Error},
        {"url alphabet",
         [&] { service->SetTokenReply(Token(R"("code":0,"msg":"-)" + msg.substr(1) + "\"")); },
         "Malformed reply from dunmere.", wxLOG_Error},
        {"not encrypted", [&] { service->SetTokenReply(Token(R"("code":0,"msg":"AAAAAAAA")")); },
         "rsa decrypt failed.", wxLOG_Error},
        {"empty msg", [&] { service->SetTokenReply(Token(R"("code":0,"msg":"")")); }, "rsa decrypt failed.",
         wxLOG_Error},
        {"short key", [&] { service->SetRequestKey("fifteen-bytes!!"); }, "shorter than 16 bytes",
         wxLOG_Error},
    };
    for (const auto& c : cases) {
        // All settings of the fake are reset first, so that a case does not inherit the failure
        // arranged by the one before.
        service->SetRefuseToken(false);
        service->SetTokenReply("");
        service->SetRequestKey("");
        service->Calls().Clear();
        c.arrange();
        // A fresh capture per case, so a line logged by an earlier case cannot satisfy this one.
        LogCapture log;

        EXPECT_FALSE(DunmereService::DoInstall("/tmp/a.deb")) << c.name;

        EXPECT_TRUE(log.Contains(c.logLine, c.level)) << c.name << ": " << log.All();
        EXPECT_EQ(service->Calls().Calls(), TokenOnly()) << c.name;
    }
    // Checked once after the loop, as the requests are not cleared between cases: none of the bad
    // tokens led to one.
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(DunmereService_, RefusedTokenIsAlsoPrintedWithoutLineFeed) {
    StartService();
    service->SetRefuseToken(true);
    // The capture has to be ended by GetCapturedStdout before another one can start.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(DunmereService::DoInstall("/tmp/a.deb"));
    const std::string printed = testing::internal::GetCapturedStdout();
    // An exact comparison, so a trailing line feed would fail it. The part up to "Denied: " is the
    // prefix GDBus puts before the message to carry the remote error name.
    EXPECT_EQ(
        printed,
        "Failed to get token. Reason GDBus.Error:com.qorn.selvane.dunmere.Error.Denied: token refused.");
}

TEST_F(DunmereService_, ServiceRepliesToTheRequestDecideTheResult) {
    StartService();
    // The token is good in every case, so the outcome depends on the execute reply alone. A
    // refused call is logged as a warning, an unusable or negative reply as an error. On success
    // the reply's msg has no influence.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        bool installed;
        std::string logLine;
        wxLogLevel level;
    } cases[] = {
        {"refused", [&] { service->SetRefuseExecute(true); }, false, "execute failed.", wxLOG_Warning},
        {"code 1", [&] { service->SetExecuteReply(R"({"code":1,"msg":"disk full"})"); }, false,
         "execut installdeb failed. msg = disk full", wxLOG_Error},
        {"no msg", [&] { service->SetExecuteReply(R"({"code":0})"); }, false, "Invalid response value.",
         wxLOG_Error},
        {"not JSON", [&] { service->SetExecuteReply("done"); }, false, "Malformed reply from dunmere.",
         wxLOG_Error},
        {"code 0", [&] { service->SetExecuteReply(R"({"code":0,"msg":"whatever"})"); }, true, "",
         wxLOG_Error},
    };
    for (const auto& c : cases) {
        service->SetRefuseExecute(false);
        service->SetExecuteReply("");
        service->Calls().Clear();
        c.arrange();
        LogCapture log;

        EXPECT_EQ(DunmereService::DoInstall("/tmp/a.deb"), c.installed) << c.name;

        // The successful case names no log line, so its level is a filler that is never looked at.
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.Contains(c.logLine, c.level)) << c.name << ": " << log.All();
        }
        // Even the failing cases show both calls, which proves that they failed on the reply to
        // execute and not earlier.
        EXPECT_EQ(service->Calls().Calls(), TokenAndExecute()) << c.name;
    }
    // Every request was a valid one: the result alone made the difference.
    for (const auto& request : service->Requests()) {
        EXPECT_TRUE(request.digestMatches && request.wellFormed);
    }
}

TEST_F(DunmereService_, KeysThatDoNotOpenTheTokenStopTheInstall) {
    // Never started, so it does not compete for the bus name. It is here for its public key, which
    // does not match the tokens of the running service.
    FakeDunmere other(buses);
    service->Start();
    // The first key is readable but belongs to another pair, so decryption fails. The second has
    // proper PEM markers around three zero bytes and the third has no markers, so neither yields a
    // key at all.
    struct Case {
        std::string publicKey;
        std::string logLine;
    } cases[] = {
        {other.PublicKeyPem(), "rsa decrypt failed."},
        {"-----BEGIN RSA PUBLIC KEY-----\nAAAA\n-----END RSA PUBLIC KEY-----", "Get rsa pk failed."},
        {"not a key", "Get rsa pk failed."},
    };
    for (const auto& c : cases) {
        // Reloaded while the service keeps running: each install works with the deployment that is
        // current at that moment. The token is requested before the key is put to use, hence one
        // getToken even for an unreadable key.
        UseDeployment(c.publicKey);
        service->Calls().Clear();
        LogCapture log;
        EXPECT_FALSE(DunmereService::DoInstall("/tmp/a.deb"));
        EXPECT_TRUE(log.Contains(c.logLine, wxLOG_Error)) << log.All();
        EXPECT_EQ(service->Calls().Calls(), TokenOnly());
    }
}

TEST_F(DunmereService_, AbsentServiceFailsAtTheToken) {
    UseDeployment();
    LogCapture log;
    // A failed token is also printed to stdout. The capture keeps that out of the test output, and
    // its text is discarded below.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(DunmereService::DoInstall("/tmp/a.deb"));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.Contains("Failed to get token. Reason ", wxLOG_Error)) << log.All();
}

// Differs from an absent service, where the proxy is still created and the first call fails.
// Without a bus there is no proxy, and the log text tells the two apart.
TEST(DunmereService, UnreachableSystemBusFailsAtTheProxy) {
    DBusTestBuses buses;
    buses.MakeUnreachable(G_BUS_TYPE_SYSTEM);
    LogCapture log;
    EXPECT_FALSE(DunmereService::DoInstall("/tmp/a.deb"));
    EXPECT_TRUE(log.Contains("Failed to create dunmere proxy. Reason: ", wxLOG_Error)) << log.All();
}

TEST_F(DunmereService_, MissingAppIdSendsNothing) {
    service->Start();
    const std::string path = MakeTempDir("deploy") + "/deployment.json";
    // An empty object loads successfully, so the missing setting is noticed only when an install
    // needs it.
    WriteFile(path, "{}");
    ASSERT_TRUE(Deployment::Load(path));
    LogCapture log;
    EXPECT_FALSE(DunmereService::DoInstall("/tmp/a.deb"));
    EXPECT_TRUE(log.Contains("deviceManagement.appId", wxLOG_Error));
    // The service is running and would have recorded a call, so the empty list shows that the
    // install stopped before getToken.
    EXPECT_TRUE(service->Calls().Calls().empty());
}

TEST(DunmereService, ShippedSettingsHoldAUuidAndA1024BitPublicKey) {
    ASSERT_TRUE(Deployment::Load(Deployment::DefaultPath()));
    const auto settings = Deployment::Current();
    EXPECT_TRUE(std::regex_match(settings->GetString("deviceManagement.appId"),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    const std::string pem = settings->GetString("deviceManagement.publicKey");
    // regex_match has to cover the whole string, so text or a line feed after the end marker
    // fails. The three lines hold 64 + 64 + 60 = 188 Base64 characters, at most 141 bytes.
    EXPECT_TRUE(std::regex_match(pem, std::regex("-----BEGIN RSA PUBLIC KEY-----\n[A-Za-z0-9+/]{64}\n"
                                                 "[A-Za-z0-9+/]{64}\n[A-Za-z0-9+/=]{60}\n"
                                                 "-----END RSA PUBLIC KEY-----")))
        << pem;
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* decoder =
        OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
    // The decoder advances this pointer and lowers the length as it reads, so it gets local copies
    // while pem keeps the bytes alive.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pem.data());
    size_t length = pem.size();
    // EXPECT rather than ASSERT, so that the context below is freed even when decoding fails. The
    // ASSERT on key then guards the size query against null.
    EXPECT_EQ(OSSL_DECODER_from_data(decoder, &data, &length), 1);
    OSSL_DECODER_CTX_free(decoder);
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_get_bits(key), 1024);
    EVP_PKEY_free(key);
}
