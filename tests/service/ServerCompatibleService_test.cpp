#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <Poco/Net/ServerSocket.h>

#include "service/Device.h"
#include "service/ServerCompatibleService.h"
#include "service/ServerConfig.h"
#include "services/AccountStandIn.h"
#include "services/ConfigServiceStandIn.h"
#include "support/ConfigFixture.h"
#include "support/HostileAnswers.h"
#include "support/LogCapture.h"
#include "support/ScopedDeployment.h"
#include "support/StandInDevice.h"
#include "support/TestEnv.h"
#include "util/Config.h"
#include "util/Deployment.h"
#include "util/Hex.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;
using Endpoint = AccountStandIn::Endpoint;

namespace {

// The callbacks of one download: which of them ran, and how often.
struct Outcome {
    // Guards both counters. The callbacks may run on another thread than the one that waits.
    std::mutex mutex;
    std::condition_variable changed;
    int ok = 0;
    int err = 0;

    // The closure holds a bare pointer to this Outcome, so the object has to exist whenever the
    // callback runs.
    std::function<void()> OnOk() {
        return [this] { Count(ok); };
    }
    std::function<void()> OnErr() {
        return [this] { Count(err); };
    }
    // True as soon as either callback has run, also when it ran before the wait began, because the
    // predicate is tested first. It does not tell success from failure; the counters do. False
    // means that neither ran within the time.
    bool Wait(int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ok + err > 0; });
    }

private:
    // The counter changes under the mutex that the waiting predicate holds, so a wake-up cannot
    // slip between test and sleep. Counting, rather than setting a flag, lets a test notice a
    // callback that ran twice.
    void Count(int& counter) {
        std::lock_guard<std::mutex> lock(mutex);
        ++counter;
        changed.notify_all();
    }
};

bool SameSelection(const ServerSelection& a, const ServerSelection& b) {
    return a.type == b.type && a.mode == b.mode && a.privateUrl == b.privateUrl;
}

class ServerCompatibleService_ : public ConfigFixture {
protected:
    // The account stand-in's server routes configuration requests to `config`, which
    // is destroyed first: the server stops before either goes.
    ~ServerCompatibleService_() override { account.Server().Stop(); }

    void SetUp() override {
        ConfigFixture::SetUp();
        Device::getInstance().Init(std::make_unique<FixedDevice>());
        // The table in force: a public server, with a private address on record that
        // the check must not disturb.
        table->SetCurrentType(DEV);
        table->SetPrivateUrl("https://private.example.invalid");
        // Taken after both setters. A snapshot from an earlier point would make every later
        // comparison fail.
        before = table->GetSelection();
        {
            // The block ends this ConfigFile before SavedSelection opens another one. The address
            // saved here differs from the one in the table, so writing the table out to the
            // configuration would change the saved text.
            ConfigFile file;
            file.Write(ConfigAttr::SERVER_MODE, 0L);
            file.Write(ConfigAttr::PRI_SERVER_ADDR, std::string("https://saved.example.invalid"));
        }
        configBefore = SavedSelection();
        // Whatever thread looks at the table while the candidate is being asked sees
        // the server in force.
        config.OnRequest([this](const RecordedRequest&) {
            // The handler appends to the list while a request is served, and ExpectTableUntouched
            // reads it from the test, hence the lock. It reads the member `table` at that moment,
            // so a test that replaces the table is followed too.
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.push_back(table->GetSelection());
        });
    }

    // The selection as the configuration file keeps it.
    static std::string SavedSelection() {
        // The default of -1 keeps a missing mode apart from a saved 0: a lost entry reads "-1 ..."
        // and no longer equals the text kept in configBefore.
        ConfigFile file;
        return std::to_string(file.ReadLong(ConfigAttr::SERVER_MODE, -1)) + " " +
               file.ReadString(ConfigAttr::PRI_SERVER_ADDR);
    }

    // Compares three things with the state from before: the table now, the saved configuration
    // now, and the table as it was at each configuration request so far. The list is not emptied
    // between calls, so a test that changes the table on purpose has to do so, and renew `before`,
    // ahead of its first check.
    void ExpectTableUntouched() {
        EXPECT_TRUE(SameSelection(table->GetSelection(), before));
        EXPECT_EQ(SavedSelection(), configBefore);
        std::lock_guard<std::mutex> lock(seenMutex);
        for (const auto& selection : seen) {
            EXPECT_TRUE(SameSelection(selection, before)) << "the candidate became visible during the check";
        }
    }

    // A check of the private stand-in that ends with the package demanded.
    void Demand(ServerCompatibleService& service, const std::string& url, const std::string& md5) {
        config.DemandUpgrade(url, md5);
        // The mismatch result is what goes with a stored offer, which the later download needs. A
        // failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(service.isCompatible(SERVER_MODE_PRIVATE, account.Url()), VERSIONUNMATCH);
    }

    // Downloads `url` and waits for one of the callbacks.
    static bool Fetch(ServerCompatibleService& service, const std::string& url, Outcome& outcome) {
        // A true return says only that some callback ran. Callers still have to look at the
        // counters to learn which one.
        service.startDownload(url, outcome.OnOk(), outcome.OnErr());
        return outcome.Wait();
    }

    // A package served over verified TLS, as every package the client installs must be.
    std::string ServePackage(const std::string& bytes, bool chunked = false,
                             const std::string& path = "/packages/veltrano-client.deb") {
        // A chunked reply carries no length in advance, so the receiver learns the size only when
        // the body ends.
        Reply reply = Reply::Text(200, bytes, "application/vnd.debian.binary-package");
        reply.chunked = chunked;
        packages.Route(path, reply);
        return packages.Url(path);
    }

    // The order of these members matters: `config` is built on `account` and must be declared
    // after it, which also makes it go first on destruction.
    AccountStandIn account;
    ConfigServiceStandIn config{account};
    // Its certificate is accepted by services that were given HttpTestServer::CaFile(), which is
    // why the download tests pass that path to the constructor.
    HttpTestServer packages{HttpTestServer::Tls::Trusted};
    std::shared_ptr<ServerConfig> table = std::make_shared<ServerConfig>();
    ServerSelection before;
    std::string configBefore;
    std::mutex seenMutex;
    std::vector<ServerSelection> seen;
};

}  // namespace

// Before any check the last result already reads VERSIONUNMATCH, so that value alone does not
// prove that a check took place; the empty upgrade URL tells the two apart.
TEST_F(ServerCompatibleService_, StartsWithNoResultOfItsOwn) {
    ServerCompatibleService service(table);
    EXPECT_EQ(service.GetLastResult(), VERSIONUNMATCH);
    EXPECT_EQ(service.GetUpgradeUrl(), "");
    EXPECT_EQ(service.GetDownloadFilePath(), "");
    EXPECT_EQ(service.GetEngineVersion(), "0.0.0-sim");
}

// Follows one successful check from end to end: one device login at the candidate, one
// configuration request with the token from it, and the log lines on the way.
TEST_F(ServerCompatibleService_, AsksThePrivateCandidateWithTheVersionsAndItsToken) {
    ServerCompatibleService service(table);
    // Has to exist before the check, since the lines looked for below are logged while the check
    // runs.
    LogCapture log;

    EXPECT_EQ(service.isCompatible(SERVER_MODE_PRIVATE, account.Url()), VERSIONMATCH)
        << config.LastRejection();
    EXPECT_EQ(service.GetLastResult(), VERSIONMATCH);

    const auto requests = config.Requests();
    // Fatal, because the next line takes the first element.
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.uri, ConfigServiceStandIn::kPath);
    // The REST client sends the Accept value as the content type of every request.
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("Accept"), "application/json");
    EXPECT_EQ(request.Header("Authorization"), "Bearer " + account.GetIssued().accessToken);
    EXPECT_EQ(request.Header("x-client-ver"), "3.0.1");
    EXPECT_EQ(request.Header("x-vexme-ver"), "0.0.0-sim");
    EXPECT_EQ(request.body, "");
    // The token came from the candidate's own account service.
    EXPECT_EQ(account.Requests(Endpoint::DeviceLogin).size(), 1u);

    EXPECT_TRUE(log.Contains("start checking url compatible", wxLOG_Info));
    EXPECT_TRUE(log.Contains("createAccessToken ret 0", wxLOG_Info));
    EXPECT_TRUE(log.Contains("check server version match", wxLOG_Info));
    EXPECT_TRUE(log.Contains(
        "version match request url " + account.Url() + ConfigServiceStandIn::kPath + " retcode 200 result",
        wxLOG_Info));
    EXPECT_FALSE(log.Contains(account.GetIssued().accessToken)) << "the token stays out of the log";
    ExpectTableUntouched();
}

// One service through a sequence of answers: an offer is stored, and later checks that
// end otherwise (but past the token request) keep it.
TEST_F(ServerCompatibleService_, ConfigurationAnswersGiveTheirResults) {
    const std::string url = "https://downloads.example.invalid/veltrano-3.1.0.deb";
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    // One scripted configuration answer and the result that the check must return for it.
    struct Case {
        std::string label;
        Reply reply;
        int result;
    };
    // The first entry must stay first: it stores the offer that the loop expects to find after
    // every case. The remaining 403 answers each lack something a complete offer needs, or carry
    // it in a form that is not accepted, and give CONNECTERROR; other failing statuses and broken
    // exchanges give TIMEOUT.
    const std::vector<Case> cases = {
        {"numeric offer",
         Reply::Json(
             403, "{\"code\":403100100,\"detail\":{\"upgradeURL\":\"" + url + "\",\"MD5\":\"" + md5 + "\"}}"),
         VERSIONUNMATCH},
        {"compatible", Reply::Json(200, "{}"), VERSIONMATCH},
        {"offer without MD5",
         Reply::Json(403, R"({"code":403100100,"detail":{"upgradeURL":"https://other/x.deb"}})"),
         CONNECTERROR},
        {"offer with an empty URL",
         Reply::Json(403, R"({"code":403100100,"detail":{"upgradeURL":"","MD5":"ab"}})"), CONNECTERROR},
        {"another code",
         Reply::Json(403, R"({"code":403100101,"detail":{"upgradeURL":"https://o/x","MD5":"ab"}})"),
         CONNECTERROR},
        {"code that is no number",
         Reply::Json(403, R"({"code":"4031x","detail":{"upgradeURL":"https://o","MD5":"a"}})"), CONNECTERROR},
        {"no code", Reply::Json(403, R"({"detail":{"upgradeURL":"https://o/x","MD5":"ab"}})"), CONNECTERROR},
        {"body that is no JSON", Reply::Text(403, "<html>forbidden</html>", "text/html"), CONNECTERROR},
        {"not found", Reply::Json(404, "{}"), TIMEOUT},
        {"server error", Reply::Json(500, "{}"), TIMEOUT},
        {"hang-up", Reply::Hangup(), TIMEOUT},
        // Hostile answers: members of other types are missing ones; answers too large or
        // too slow are failed exchanges, even where they would have said "compatible".
        {"address as a list",
         Reply::Json(403, R"({"code":403100100,"detail":{"upgradeURL":["https://o/x"],"MD5":"ab"}})"),
         CONNECTERROR},
        {"digest as a number",
         Reply::Json(403, R"({"code":403100100,"detail":{"upgradeURL":"https://o/x","MD5":1234}})"),
         CONNECTERROR},
        {"code as a flag", Reply::Json(403, R"({"code":true,"detail":{"upgradeURL":"https://o/x","MD5":"ab"}})"),
         CONNECTERROR},
        {"code as a fraction",
         Reply::Json(403, R"({"code":403100100.0,"detail":{"upgradeURL":"https://o/x","MD5":"ab"}})"),
         CONNECTERROR},
        {"code with a sign",
         Reply::Json(403, R"({"code":"+403100100","detail":{"upgradeURL":"https://o/x","MD5":"ab"}})"),
         CONNECTERROR},
        {"detail as a list", Reply::Json(403, R"({"code":403100100,"detail":[{"upgradeURL":"https://o/x"}]})"),
         CONNECTERROR},
        {"announced 100 MB", OversizedAnswer(100ull << 20, true), TIMEOUT},
        {"unannounced 100 MB", OversizedAnswer(100ull << 20, false), TIMEOUT},
        {"dripping", DrippingAnswer(R"({"compatible":true})", 300), TIMEOUT},
    };
    // Sets the deadline for a whole answer to 1500 ms while this test runs. The dripping case
    // depends on it: its body would read as compatible, but it does not finish in time and so
    // counts as a failed exchange.
    ScopedDeployment deployment("", {{"answerDeadlineMs", 1500}});
    ServerCompatibleService service(table);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        config.Script(c.reply);
        // The peak can only rise, so the difference shows growth beyond anything reached earlier.
        // The large answers are 100 << 20 = 104,857,600 bytes, or 102,400 kB, and must be given up
        // without being held in full.
        const long peakBefore = PeakResidentKb();
        EXPECT_EQ(service.isCompatible(SERVER_MODE_PRIVATE, account.Url()), c.result);
        EXPECT_LT(PeakResidentKb() - peakBefore, kRefusedAnswerGrowthKb) << "kB more resident at the peak";
        EXPECT_EQ(service.GetLastResult(), c.result);
        // Checked after every case, the compatible one included: a later answer without a valid
        // offer neither clears nor overwrites the stored one.
        EXPECT_EQ(service.GetUpgradeUrl(), url);
        EXPECT_EQ(service.GetExpectedMd5(), md5);
        ExpectTableUntouched();
    }
}

// The code may come as a string of digits, and the detail as a string that itself holds JSON text.
// Both must lead to the same offer as the number and the object do.
TEST_F(ServerCompatibleService_, OfferIsReadFromDigitStringsAndDetailText) {
    LogCapture log;
    ServerCompatibleService service(table);
    // Both arguments are raw JSON fragments. The backslashes survive the raw literal, so the
    // detail travels as a quoted string with escaped quotes inside and has to be parsed a second
    // time.
    config.Refuse(R"("403100100")", R"("{\"upgradeURL\":\"https://dl/c.deb\",\"MD5\":\"abc\"}")");
    EXPECT_EQ(service.isCompatible(SERVER_MODE_PRIVATE, account.Url()), VERSIONUNMATCH);
    EXPECT_EQ(service.GetUpgradeUrl(), "https://dl/c.deb");
    EXPECT_EQ(service.GetExpectedMd5(), "abc");
    // The two blanks before "MD5" belong to the logged text.
    EXPECT_TRUE(log.Contains("check server version unmatch code 403100100 url https://dl/c.deb  MD5 abc",
                             wxLOG_Warning));
}

// When no token can be had, the check ends before the configuration request and an offer from an
// earlier check is dropped. That is the opposite of a failure after the token, which keeps the
// offer.
TEST_F(ServerCompatibleService_, FailedTokenRequestsGiveTheirResultsAndDropTheOffer) {
    // A port nobody listens on.
    std::string closed;
    {
        // Port 0 lets the system choose a free port. The socket closes at the end of the block, so
        // a connection to that port is refused afterwards.
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        closed = "http://127.0.0.1:" + std::to_string(socket.address().port());
    }
    struct Case {
        std::string label;
        std::optional<Reply> clientToken;
        std::string url;  // "" for the stand-in
        int result;
    };
    // A failure to connect has a result of its own. Among the replies, the one with code 5001001
    // gives CONNECTERROR, while code -1000, code 4011000 and a body that cannot be read give
    // TIMEOUT.
    const std::vector<Case> cases = {
        {"unreachable", std::nullopt, closed, NETWORDKERROR},
        {"server error code", Reply::Json(500, R"({"code":5001001})"), "", CONNECTERROR},
        {"time-out code", Reply::Json(504, R"({"code":-1000})"), "", TIMEOUT},
        {"refused credentials", Reply::Json(401, R"({"code":4011000})"), "", TIMEOUT},
        {"unreadable reply", Reply::Text(502, "bad gateway"), "", TIMEOUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ServerCompatibleService service(table);
        // Stores an offer first; without it the empty URL expected below would prove nothing.
        Demand(service, "https://dl/c.deb", "abc");
        if (c.clientToken) {
            // Scripted only after Demand, because Demand runs a check that needs a working token
            // itself.
            account.Script(Endpoint::ClientToken, *c.clientToken);
        }
        // Counted after Demand, whose own configuration request must not be mistaken for one made
        // by the failing check.
        const size_t asked = config.Requests().size();
        EXPECT_EQ(service.isCompatible(SERVER_MODE_PRIVATE, c.url.empty() ? account.Url() : c.url), c.result);
        EXPECT_EQ(service.GetUpgradeUrl(), "");
        EXPECT_EQ(config.Requests().size(), asked) << "no configuration request without a token";
        // The next round starts with Demand again, which needs the normal token answer back.
        account.ClearScript(Endpoint::ClientToken);
        ExpectTableUntouched();
    }
}

// For a public mode the URL argument plays no part; the server comes from the table's current
// type, even while the table itself is in private mode.
TEST_F(ServerCompatibleService_, PublicCandidateIgnoresTheUrlAndUsesTheServerInForce) {
    // Must come before the new table: a table takes its server addresses from the deployment
    // settings when it is built, and the fixture's table was built before this point.
    ScopedDeployment deployment(account.Url());
    table = std::make_shared<ServerConfig>();
    // UAT is one of the entries with the tag "mix", which the token request is expected to carry.
    table->SetCurrentType(UAT);
    table->SetCurrentServerMode(SERVER_MODE_PRIVATE, false, false, 0);
    table->SetPrivateUrl("http://127.0.0.1:1");
    // The fixture's snapshot describes the table that was just replaced, so it is taken anew
    // before the first check.
    before = table->GetSelection();

    ServerCompatibleService service(table);
    EXPECT_EQ(service.isCompatible(0, "http://127.0.0.1:2"), VERSIONMATCH) << config.LastRejection();
    ASSERT_EQ(config.Requests().size(), 1u);
    // The test environment's tag travels with its token requests.
    EXPECT_EQ(account.Requests(Endpoint::ClientToken).at(0).Header("Server-Name"), "mix");
    // A mode above 7 stands for the public servers too.
    EXPECT_EQ(service.isCompatible(9, "http://127.0.0.1:2"), VERSIONMATCH);
    ExpectTableUntouched();
}

// Follows a package from the offer to the hand-over, once with an announced length and once
// chunked. Both rounds write to the same path, so the second also replaces the altered package
// that the first left behind.
TEST_F(ServerCompatibleService_, DownloadsThePackageIntoAPrivateFolderAndVerifiesIt) {
    const std::string package = PatternBytes(0, 300000);
    struct Case {
        std::string label;
        bool chunked;
    };
    for (const Case& c : {Case{"with a length", false}, Case{"chunked, without a length", true}}) {
        SCOPED_TRACE(c.label);
        ServerCompatibleService service(table, HttpTestServer::CaFile());
        const std::string url = ServePackage(package, c.chunked);
        Demand(service, url, Md5Hex(package));

        Outcome outcome;
        ASSERT_TRUE(Fetch(service, url, outcome));
        EXPECT_EQ(outcome.ok, 1);
        EXPECT_EQ(outcome.err, 0);

        const std::string path = service.GetDownloadFilePath();
        // The name on disk is fixed and does not follow the URL, which ends in .deb here.
        EXPECT_EQ(path, HomeDir() + "/.cache/Veltrano_update/update.exe");
        EXPECT_EQ(ReadFile(path), package);
        struct stat st {};
        ASSERT_EQ(::stat((HomeDir() + "/.cache/Veltrano_update").c_str(), &st), 0);
        // The mask drops the file type and keeps the permission bits: a folder with mode 040700
        // gives 0700, access for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // Checked again when it is handed over, with the digest of what was checked; a file
        // changed after the download is refused.
        std::vector<std::pair<std::string, std::string>> handed;
        // Stands for the installer: it notes what it was given and reports success, so the size of
        // the list tells how often a package was really handed over.
        const auto install = [&](const std::string& file, const std::string& sha256) {
            handed.emplace_back(file, sha256);
            return true;
        };
        EXPECT_EQ(service.InstallPackage(install), PackageFile::HandOver::Installed);
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].first, path);
        EXPECT_EQ(handed[0].second, Sha256Hex(package));
        // A single byte more changes the digest. The hand-over must then be refused without
        // calling the installer, so the list stays at one entry.
        WriteFile(path, package + "x");
        EXPECT_EQ(service.InstallPackage(install), PackageFile::HandOver::Unverified);
        EXPECT_EQ(handed.size(), 1u);
    }
}

// The package follows the rules of every package the client installs: its digest in any
// letter case, https only, never longer than the ceiling; one that fails is deleted at once.
TEST_F(ServerCompatibleService_, PackagesThatDoNotArriveOrMatchEndInTheErrorCallback) {
    const std::string package = "#!/bin/sh\necho installer\n";
    std::string upper = Md5Hex(package);
    // The digest holds only hexadecimal digits, so the characters are plain ASCII and valid
    // arguments for toupper; 0 to 9 stay as they are.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(ch));
    const std::string dir = MakeTempDir("ceiling");
    // The package is 25 bytes long (10 for the first line, 15 for the second, line ends included),
    // so a ceiling of 20 is exceeded although the digest would match.
    WriteFile(dir + "/deployment.json", R"({"downloadMaxBytes": 20})");
    struct Case {
        std::string label;
        std::string md5;
        std::string url;  // "" for the package served by the stand-in, "missing" for a 404
        std::string deployment;  // "" for the shipped one
        bool ok;
    };
    const std::vector<Case> cases = {
        {"wrong digest", Md5Hex("something else"), "", "", false},
        {"upper-case digest", upper, "", "", true},
        {"not found", Md5Hex(package), "missing", "", false},
        {"plain http", Md5Hex(package), "plain", "", false},
        {"longer than the ceiling", Md5Hex(package), "", dir + "/deployment.json", false},
    };
    // The index goes into the path, which gives each served case an address of its own.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        LogCapture log;
        ServerCompatibleService service(table, HttpTestServer::CaFile());
        std::string url = c.url;
        if (url.empty()) {
            url = ServePackage(package, false, "/p/" + std::to_string(i) + ".deb");
        } else if (url == "missing") {
            // No route is set up for this path, so the server has nothing to deliver.
            url = packages.Url("/p/missing.deb");
        } else if (url == "plain") {
            url = config.ServePackage(package, false, "/p/plain.deb");  // the account stand-in: plain http
        }
        Demand(service, url, c.md5);
        // Loaded after Demand, so that the check itself runs under the usual settings and the low
        // ceiling applies to the download.
        if (!c.deployment.empty()) {
            ASSERT_TRUE(Deployment::Load(c.deployment));
        }
        Outcome outcome;
        ASSERT_TRUE(Fetch(service, url, outcome));
        // The settings are shared by the whole process; without this reload the ceiling would
        // carry over into later cases and tests.
        Deployment::Load(Deployment::DefaultPath());
        EXPECT_EQ(outcome.ok, c.ok ? 1 : 0);
        EXPECT_EQ(outcome.err, c.ok ? 0 : 1);
        // A package that failed its download must not be handed over later either, even though
        // this installer would accept anything.
        EXPECT_EQ(service.InstallPackage([](const std::string&, const std::string&) { return true; }) ==
                      PackageFile::HandOver::Installed,
                  c.ok);
        EXPECT_EQ(::access(service.GetDownloadFilePath().c_str(), F_OK) == 0, c.ok) << "a failed package is deleted";
        if (!c.ok) {
            EXPECT_TRUE(log.Contains("download error", wxLOG_Warning));
        }
        // The package is really on offer at that address, so an empty list shows that the request
        // was never sent, not just that its answer was thrown away.
        EXPECT_TRUE(account.Server().Requests("/p/plain.deb").empty()) << "nothing is fetched over plain http";
        // Here the whole package arrives, so the log can name both digests, the computed one and
        // the demanded one.
        if (c.label == "wrong digest") {
            EXPECT_TRUE(log.Contains(
                "download error md5 not match: file md5 = " + Md5Hex(package) + ", req md5 = " + c.md5,
                wxLOG_Warning));
        }
    }
}

// Fetch still returns true here, since the error callback counts as an outcome as well.
TEST_F(ServerCompatibleService_, DownloadWithoutAnOfferNeverPasses) {
    // No check has stored a digest; an unreadable file must not pass for a match either.
    ServerCompatibleService service(table, HttpTestServer::CaFile());
    const std::string url = ServePackage("");
    Outcome outcome;
    ASSERT_TRUE(Fetch(service, url, outcome));
    EXPECT_EQ(outcome.ok, 0);
    EXPECT_EQ(outcome.err, 1);
}

// Starting a download while another is running takes over from it: only the second one reports,
// and the package at the shared path is the second one's.
TEST_F(ServerCompatibleService_, SecondDownloadReplacesTheFirst) {
    const std::string package = PatternBytes(0, 100000);
    ServerCompatibleService service(table, HttpTestServer::CaFile());
    // This reply has to last long enough to be still under way when the second download begins.
    Reply slow = Reply::Pattern(4 << 20, 4096, 50);
    packages.Route("/p/slow.deb", slow);
    const std::string fast = ServePackage(package);
    // The stored digest belongs to the fast package; the slow one is requested without ever having
    // been offered.
    Demand(service, fast, Md5Hex(package));

    Outcome first;
    const size_t requests = packages.RequestCount();
    service.startDownload(packages.Url("/p/slow.deb"), first.OnOk(), first.OnErr());
    // Waits until the slow request has reached the server. Otherwise the second call might replace
    // a download that had not yet begun, and the test would show less than it claims.
    ASSERT_TRUE(packages.WaitForRequests(requests + 1));
    const std::string firstPath = service.GetDownloadFilePath();

    Outcome second;
    service.startDownload(fast, second.OnOk(), second.OnErr());
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(second.ok, 1);
    EXPECT_EQ(service.GetDownloadFilePath(), firstPath);
    // Both downloads use the same path, so bytes left over from the first would make this
    // comparison fail.
    EXPECT_EQ(ReadFile(firstPath), package);
    // False is the wanted answer: neither callback of the first download ran, not even the one for
    // errors.
    EXPECT_FALSE(first.Wait(200)) << "the replaced download reported";
}

// Links are placed where the package file and then its folder belong, both leading to a directory
// outside. Nothing there may change in either case, but the outcome differs: a link at the file is
// replaced, a link at the folder makes the download fail.
TEST_F(ServerCompatibleService_, NeverWritesThroughALinkPlantedInItsPlace) {
    const std::string package = "package bytes";
    const std::string url = ServePackage(package);
    const std::string elsewhere = MakeTempDir("elsewhere");
    WriteFile(elsewhere + "/victim", "keep me");
    const std::string folder = HomeDir() + "/.cache/Veltrano_update";
    std::filesystem::remove_all(folder);

    {
        SCOPED_TRACE("a link in place of the file");
        // Called for its effect too: the folder was just removed and has to exist again before a
        // link can be created inside it.
        ASSERT_FALSE(ServerCompatibleService::PackageFolder().empty());
        ASSERT_EQ(::symlink((elsewhere + "/victim").c_str(), (folder + "/update.exe").c_str()), 0);
        ServerCompatibleService service(table, HttpTestServer::CaFile());
        Demand(service, url, Md5Hex(package));
        Outcome outcome;
        ASSERT_TRUE(Fetch(service, url, outcome));
        EXPECT_EQ(outcome.ok, 1);
        EXPECT_EQ(ReadFile(elsewhere + "/victim"), "keep me");
        // ReadFile would follow a link. Only together with the unchanged victim does this show
        // that the link gave way to a real file.
        EXPECT_EQ(ReadFile(folder + "/update.exe"), package);
    }
    {
        SCOPED_TRACE("a link in place of the folder");
        // Removes the folder with the package from the block above, since symlink fails when the
        // name is already taken.
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
        ServerCompatibleService service(table, HttpTestServer::CaFile());
        Demand(service, url, Md5Hex(package));
        Outcome outcome;
        ASSERT_TRUE(Fetch(service, url, outcome));
        // The check in Demand still succeeds, as it does not depend on the folder; the refusal
        // comes with the download.
        EXPECT_EQ(outcome.err, 1);
        EXPECT_EQ(ReadFile(elsewhere + "/victim"), "keep me");
        EXPECT_FALSE(::access((elsewhere + "/update.exe").c_str(), F_OK) == 0);
        ::unlink(folder.c_str());
    }
}
