#include "control/UpdateController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <wx/event.h>

#include "model/Events.h"
#include "services/HttpTestServer.h"
#include "support/FakeDunmere.h"
#include "support/LogCapture.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "util/Deployment.h"
#include "util/FileUtil.h"
#include "util/Hex.h"

namespace Veltrano {
namespace Test {
namespace {

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Md5Of(const std::string& bytes) {
    const std::string file = MakeTempDir("md5") + "/f";
    WriteFile(file, bytes);
    return FileUtil::CalcFileMd5(wxString::FromUTF8(file));
}

// Records the install events and the About box's callbacks.
class Recorder : public wxEvtHandler {
public:
    Recorder() {
        Bind(vtEVT_UPDATE_INSTALL, [this](UpdateInstallEvent&) { installs++; });
        Bind(vtEVT_UPDATE_POST_INSTALL, [this](UpdatePostInstallEvent& e) { postInstalls.push_back(e.m_success); });
    }
    std::atomic<int> checks{0};
    std::atomic<int> progress{0};
    std::mutex mutex;
    std::vector<bool> downloaded;
    int installs = 0;
    std::vector<bool> postInstalls;

    void Attach(UpdateController& controller, bool go = true) {
        controller.SetCallbacks(
            [this, go] {
                checks++;
                return go;
            },
            [this](uint32_t, uint32_t) { progress++; },
            [this](bool ok) {
                std::lock_guard<std::mutex> lock(mutex);
                downloaded.push_back(ok);
            });
    }
    std::vector<bool> Downloaded() {
        std::lock_guard<std::mutex> lock(mutex);
        return downloaded;
    }
    bool WaitDownloaded(size_t count, int timeoutMs = 10000) {
        return PumpUntil([&] { return Downloaded().size() >= count; }, timeoutMs);
    }
    bool WaitPostInstall(int timeoutMs = 10000) {
        return PumpUntil(
            [&] { return !postInstalls.empty(); },
            timeoutMs);
    }
};

// Flags that a callback on a worker and the test set and wait for (bounded: WaitBoundMs).
struct Flags {
    std::mutex mutex;
    std::condition_variable wake;
    bool WaitFor(const bool& flag, int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex);
        return wake.wait_for(lock, std::chrono::milliseconds(WaitBoundMs(timeoutMs)), [&] { return flag; });
    }
    void Set(bool& flag) {
        std::lock_guard<std::mutex> lock(mutex);
        flag = true;
        wake.notify_all();
    }
};

class UpdateControllerTest : public ::testing::Test {
protected:
    UpdateControllerTest() : m_server(HttpTestServer::Tls::Trusted) {}

    std::unique_ptr<UpdateController> Make(bool recordInstalls = true) {
        UpdateController::Options options;
        options.service.host = m_server.Url();
        options.service.appKey = "0123456789abcdef0123456789abcdef01234567";
        options.service.caFile = HttpTestServer::CaFile();
        options.service.busyDelayMs = 1;
        options.packageFolder = HomeDir() + "/.cache-test/Veltrano_update";
        mkdir((HomeDir() + "/.cache-test").c_str(), 0755);
        if (recordInstalls) {
            options.installer = [this](const std::string& path, const std::string&) {
                std::unique_lock<std::mutex> lock(m_installMutex);
                m_installed.push_back(path);
                m_installWake.wait_for(lock, std::chrono::seconds(10), [this] { return !m_holdInstall; });
                return true;
            };
        }
        options.clockMs = [this] { return m_now.load(); };
        options.retryDelaysMs = {1, 1, 1};
        options.maxDownloadBytes = kCeiling;
        options.eventTarget = &m_events;
        return std::make_unique<UpdateController>(options);
    }

    static constexpr int64_t kCeiling = 100000;

    // The service announces the package with the digest `md5` at `url` (default: /pkg.deb of
    // the test server).
    void Announce(const std::string& md5, int size, bool force = false, std::string url = "") {
        if (url.empty()) {
            url = m_server.Url("/pkg.deb");
        }
        m_server.Route("/api/v1/update",
                       Reply::Json(200, std::string(R"({"hasUpdate":true,"isForceUpdate":)") +
                                            (force ? "true" : "false") +
                                            R"(,"versionCode":"3.0.2.2000","targetVersionCode":"9.9.9.9",)"
                                            R"("updateDesc":"Fixes","fileSize":)" +
                                            std::to_string(size) + R"(,"fileMd5":")" + md5 +
                                            R"(","downloadUrl":")" + url + "\"}"));
    }

    size_t CheckRequests() { return m_server.Requests("/api/v1/update").size(); }

    std::vector<std::string> Installed() {
        std::lock_guard<std::mutex> lock(m_installMutex);
        return m_installed;
    }
    void ReleaseInstall() {
        {
            std::lock_guard<std::mutex> lock(m_installMutex);
            m_holdInstall = false;
        }
        m_installWake.notify_all();
    }

    HttpTestServer m_server;
    Recorder m_events;
    std::atomic<int64_t> m_now{1000000000};
    std::mutex m_installMutex;
    std::condition_variable m_installWake;
    std::vector<std::string> m_installed;
    bool m_holdInstall = false;
};

const std::string kPackage = "!<arch>\ndebian-binary   package bytes of the test";

// A body that goes on as long as the client reads (up to 4 GiB).
Reply Endless(long long contentLength) {
    Reply reply;
    reply.contentLength = contentLength;
    reply.source = [](BodyWriter& writer) {
        for (uint64_t at = 0; at < (uint64_t(4) << 30) && writer.Write(PatternBytes(at, 65536)); at += 65536) {
        }
    };
    return reply;
}

// From the announced package to the installer, for digests as announced in any letter case;
// a failure a new try could mend (a server error, a "later") is fetched again three more
// times, one it cannot (a package that does not match, one too large, a redirect or a
// refusal) is given up at once with what went wrong, and a failed package never stays on
// disk.
TEST_F(UpdateControllerTest, DownloadOutcomesByAnnouncedDigestAndReply) {
    const std::string md5 = Md5Of(kPackage);
    const int size = static_cast<int>(kPackage.size());
    using Failure = UpdateController::Failure;
    Reply redirect = Reply::Text(302, "moved");
    redirect.headers = {{"Location", "/pkg2.deb"}};
    // The package on a server whose certificate nobody signed: the TLS handshake fails.
    HttpTestServer untrusted(HttpTestServer::Tls::SelfSigned);
    untrusted.Route("/pkg.deb", Reply::Text(200, kPackage));
    const struct {
        const char* name;
        std::string announced;
        int size;
        Reply package;
        std::string url;  // "" for /pkg.deb of the server (the number of downloads counts there)
        bool downloaded;
        size_t downloads;
        Failure failure;
    } cases[] = {
        {"digest as computed", md5, size, Reply::Text(200, kPackage), "", true, 1, Failure::None},
        {"upper-case digest", Upper(md5), size, Reply::Text(200, kPackage), "", true, 1, Failure::None},
        {"wrong digest", Md5Of("other"), size, Reply::Text(200, kPackage), "", false, 1, Failure::Corrupt},
        {"empty digest", "", size, Reply::Text(200, kPackage), "", false, 1, Failure::Corrupt},
        {"error page", md5, size, Reply::Text(404, kPackage), "", false, 1, Failure::Network},
        {"server error", md5, size, Reply::Text(503, "busy"), "", false, 4, Failure::Network},
        {"later", md5, size, Reply::Text(429, "later"), "", false, 4, Failure::Network},
        {"redirect", md5, size, redirect, "", false, 1, Failure::Network},
        {"2 GiB announced by the server for 300,000 bytes", md5, 300000, Endless(int64_t(2) << 30), "", false, 1,
         Failure::Network},
        {"no size from either side, an endless body", md5, 0, Endless(Reply::kNone), "", false, 1,
         Failure::Network},
        {"plain http", md5, size, Reply::Text(200, kPackage), "http://127.0.0.1:1/pkg.deb", false, 0,
         Failure::Address},
        {"self-signed certificate", md5, size, Reply::Text(200, kPackage), untrusted.Url("/pkg.deb"), false, 0,
         Failure::Network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.Route("/pkg.deb", c.package);
        m_server.Route("/pkg2.deb", Reply::Text(200, kPackage));
        const size_t before = m_server.Requests("/pkg.deb").size();
        Announce(c.announced, c.size, false, c.url);
        Recorder events;
        auto controller = Make();
        events.Attach(*controller);
        controller->Check(false);
        ASSERT_TRUE(events.WaitDownloaded(1));
        EXPECT_EQ(events.Downloaded(), std::vector<bool>{c.downloaded});
        EXPECT_EQ(m_server.Requests("/pkg.deb").size() - before, c.downloads);
        EXPECT_TRUE(m_server.Requests("/pkg2.deb").empty()) << "redirects are not followed";
        EXPECT_EQ(controller->ReadyToInstall(), c.downloaded);
        EXPECT_EQ(controller->LastFailure(), c.failure);
        EXPECT_FALSE(controller->IsDownloading());
        EXPECT_EQ(access(controller->PackagePath().c_str(), F_OK) == 0, c.downloaded)
            << "a failed package is deleted at once";
        controller->Reset();
    }
}

// Install: the event before, the installer with the verified package on its worker, the
// event after; a second Install while one runs is ignored; a package changed after its
// download is not handed over.
TEST_F(UpdateControllerTest, InstallVerifiesAgainAndRunsOnce) {
    m_server.Route("/pkg.deb", Reply::Text(200, kPackage));
    Announce(Md5Of(kPackage), static_cast<int>(kPackage.size()));
    auto controller = Make();
    m_events.Attach(*controller);
    controller->Check(false);
    ASSERT_TRUE(m_events.WaitDownloaded(1));
    ASSERT_TRUE(controller->ReadyToInstall());

    struct stat folder {};
    ASSERT_EQ(lstat((HomeDir() + "/.cache-test/Veltrano_update").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    m_holdInstall = true;
    controller->Install();
    ASSERT_TRUE(PumpUntil([&] { return Installed().size() == 1; }));
    controller->Install();  // while the first runs
    ReleaseInstall();
    ASSERT_TRUE(m_events.WaitPostInstall());
    EXPECT_EQ(Installed(), std::vector<std::string>{controller->PackagePath()});
    EXPECT_EQ(m_events.installs, 1);
    EXPECT_EQ(m_events.postInstalls, std::vector<bool>{true});

    // The file changes after it was found ready: the install worker refuses it.
    m_events.postInstalls.clear();
    FILE* file = fopen(controller->PackagePath().c_str(), "ab");
    ASSERT_NE(file, nullptr);
    fputs("tampered", file);
    fclose(file);
    LogCapture log;
    controller->Install();
    ASSERT_TRUE(m_events.WaitPostInstall());
    EXPECT_EQ(m_events.postInstalls, std::vector<bool>{false});
    EXPECT_TRUE(log.Contains("changed after its download", wxLOG_Warning));
    EXPECT_EQ(Installed().size(), 1u);
}

// The package goes to the device-management service (the stand-in on a private system bus)
// by its path, in a request the service accepts.
TEST_F(UpdateControllerTest, InstallReachesTheDeviceManagementService) {
    DBusTestBuses buses;
    buses.Start();
    FakeDunmere service(buses);
    ASSERT_TRUE(Deployment::Load(service.WriteDeployment(MakeTempDir("deploy"))));
    service.Start();
    m_server.Route("/pkg.deb", Reply::Text(200, kPackage));
    Announce(Md5Of(kPackage), static_cast<int>(kPackage.size()));
    auto controller = Make(false);
    m_events.Attach(*controller);
    controller->Check(false);
    ASSERT_TRUE(m_events.WaitDownloaded(1));
    controller->Install();
    ASSERT_TRUE(m_events.WaitPostInstall());
    EXPECT_EQ(m_events.postInstalls, std::vector<bool>{true});
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].debPath, controller->PackagePath());
    EXPECT_TRUE(requests[0].digestMatches);
    EXPECT_TRUE(requests[0].wellFormed);
    EXPECT_EQ(requests[0].debSha256, Sha256Hex(kPackage));
    EXPECT_TRUE(requests[0].packageMatches);
    EXPECT_EQ(FileUtil::CalcFileMd5(wxString::FromUTF8(requests[0].debPath)), Md5Of(kPackage));

    // Another package put in its place while the client asks for the install token: the
    // service reads it, finds another digest than the one the client checked, and refuses.
    const std::string planted = MakeTempDir("planted") + "/update.deb";
    WriteFile(planted, "!<arch>\nsomeone else's package");
    service.SetOnToken([&] { std::rename(planted.c_str(), controller->PackagePath().c_str()); });
    m_events.postInstalls.clear();
    controller->Install();
    ASSERT_TRUE(m_events.WaitPostInstall());
    EXPECT_EQ(m_events.postInstalls, std::vector<bool>{false});
    const auto refused = service.Requests();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[1].debSha256, Sha256Hex(kPackage)) << "the digest of what the client checked";
    EXPECT_FALSE(refused[1].packageMatches);
    service.SetOnToken(nullptr);
    controller.reset();
    Deployment::Load(Deployment::DefaultPath());
}

// The package folder and every folder above it up to HOME must be this user's alone: below a
// folder that another user owns or may write into, nothing is downloaded (the failure says
// why) and nothing is installed.
TEST_F(UpdateControllerTest, NothingIsDownloadedOrInstalledBelowFoldersOthersMayChange) {
    m_server.Route("/pkg.deb", Reply::Text(200, kPackage));
    Announce(Md5Of(kPackage), static_cast<int>(kPackage.size()));
    const std::string parent = HomeDir() + "/.cache-test";
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
    } cases[] = {
        {"a folder above is open to all", 0777, geteuid()},
        {"a folder above belongs to another user", 0755, 65534},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != geteuid() && !root) {
            continue;  // handing a folder to another user needs root
        }
        auto controller = Make();
        ASSERT_EQ(chmod(parent.c_str(), c.mode), 0);
        ASSERT_EQ(chown(parent.c_str(), c.owner, c.owner), 0);
        Recorder events;
        events.Attach(*controller);
        controller->Check(false);
        ASSERT_TRUE(events.WaitDownloaded(1));
        EXPECT_EQ(events.Downloaded(), std::vector<bool>{false});
        EXPECT_EQ(controller->LastFailure(), UpdateController::Failure::Folder);
        EXPECT_TRUE(m_server.Requests("/pkg.deb").empty());
        ASSERT_EQ(chown(parent.c_str(), geteuid(), getegid()), 0);
        ASSERT_EQ(chmod(parent.c_str(), 0755), 0);
    }

    // Opened to others after the download: not handed over.
    auto controller = Make();
    m_events.Attach(*controller);
    controller->Check(false);
    ASSERT_TRUE(m_events.WaitDownloaded(1));
    ASSERT_TRUE(controller->ReadyToInstall());
    ASSERT_EQ(chmod(parent.c_str(), 0777), 0);
    controller->Install();
    ASSERT_TRUE(m_events.WaitPostInstall());
    EXPECT_EQ(m_events.postInstalls, std::vector<bool>{false});
    EXPECT_TRUE(Installed().empty());
    ASSERT_EQ(chmod(parent.c_str(), 0755), 0);
}

// Without callbacks (a private server, where the About box registers none) an update is
// downloaded by itself, ready for the offer at quit.
TEST_F(UpdateControllerTest, WithoutCallbacksAnUpdateIsDownloadedByItself) {
    m_server.Route("/pkg.deb", Reply::Text(200, kPackage));
    Announce(Md5Of(kPackage), static_cast<int>(kPackage.size()));
    auto controller = Make();
    controller->Check(false);
    EXPECT_TRUE(PumpUntil([&] { return controller->ReadyToInstall(); }));
    EXPECT_EQ(m_server.Requests("/pkg.deb").size(), 1u);
}

// A cancel that comes while a restarted download waits for the old one to end is not
// followed by a download.
TEST_F(UpdateControllerTest, ACancelWhileARestartWaitsForTheOldDownloadStartsNothing) {
    const uint64_t size = 4 << 20;
    m_server.Route("/pkg.deb", Reply::Pattern(size, 16384, 20));
    Announce(Md5Of("x"), static_cast<int>(size));
    auto controller = Make();
    std::mutex mutex;
    std::condition_variable wake;
    bool hold = false;
    bool held = false;
    bool release = false;
    // A progress report that is held keeps the old download from ending.
    controller->SetCallbacks([] { return true; },
                             [&](uint32_t, uint32_t) {
                                 std::unique_lock<std::mutex> lock(mutex);
                                 if (hold && !held) {
                                     held = true;
                                     wake.notify_all();
                                     wake.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
                                 }
                             },
                             nullptr);
    controller->Check(false);
    ASSERT_TRUE(PumpUntil([&] { return controller->IsDownloading(); }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        hold = true;
        ASSERT_TRUE(wake.wait_for(lock, std::chrono::milliseconds(WaitBoundMs(5000)), [&] { return held; }));
    }
    std::thread restart([&] { controller->StartDownload(); });
    // The restart has taken the old download away and waits for it to end.
    EXPECT_TRUE(PumpUntil([&] { return !controller->IsDownloading(); }));
    controller->CancelDownload();
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    wake.notify_all();
    restart.join();
    EXPECT_FALSE(controller->IsDownloading());
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(m_server.Requests("/pkg.deb").size(), 1u);
}

// The three-hour throttle, and a failed check that keeps the last good result.
TEST_F(UpdateControllerTest, ThrottleAndFailedChecksKeepTheLastResult) {
    Announce("", 10);
    auto controller = Make();
    m_events.Attach(*controller, false);
    controller->Check(true);
    ASSERT_TRUE(PumpUntil([&] { return m_events.checks == 1; }));
    controller->Check(true);
    m_now += UpdateController::CHECK_INTERVAL_MS;
    controller->Check(true);
    EXPECT_EQ(CheckRequests(), 1u);
    m_now += 1;
    controller->Check(true);
    ASSERT_TRUE(PumpUntil([&] { return m_events.checks == 2; }));
    EXPECT_EQ(CheckRequests(), 2u);

    bool force = true;
    std::string version;
    std::string notes;
    ASSERT_TRUE(controller->HasUpdate(force, version, notes));
    EXPECT_FALSE(force);
    EXPECT_EQ(version, "3.0.2.2000") << "the version offered is versionCode";
    EXPECT_EQ(notes, "Fixes");

    m_server.Route("/api/v1/update", Reply::Text(500, "down"));
    controller->Check(false);
    ASSERT_TRUE(PumpUntil([&] { return m_events.checks == 3; }));
    EXPECT_TRUE(controller->HasUpdate(force, version, notes));
    EXPECT_EQ(version, "3.0.2.2000");
    EXPECT_FALSE(controller->ReadyToInstall());  // an empty digest is never ready

    // Busy five times: the callback still comes (the About box leaves "checking").
    for (int i = 0; i < 5; ++i) {
        m_server.Enqueue(Reply::Json(200, R"({"code":10013})"));
    }
    controller->Check(false);
    ASSERT_TRUE(PumpUntil([&] { return m_events.checks == 4; }));
}

// Destroying the controller in the middle of a download: no callback afterwards.
TEST_F(UpdateControllerTest, DestroyedWhileDownloadingCallsNothingMore) {
    const uint64_t size = 4 << 20;
    m_server.Route("/pkg.deb", Reply::Pattern(size, 16384, 20));
    Announce(Md5Of("x"), static_cast<int>(size));
    Recorder events;
    auto controller = Make();
    events.Attach(*controller);
    controller->Check(false);
    ASSERT_TRUE(PumpUntil([&] { return events.progress > 0; }));
    EXPECT_TRUE(controller->IsDownloading());
    controller.reset();
    const int progress = events.progress;
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(events.progress, progress);
    EXPECT_TRUE(events.Downloaded().empty());
}

// Clearing the callbacks waits for a call of them that runs on a worker, so their owner (the
// About box) may be destroyed as soon as it has cleared them; a callback that clears them
// itself is not held up by its own call.
TEST_F(UpdateControllerTest, ClearingTheCallbacksWaitsForTheirRunningCall) {
    Announce(Md5Of("x"), 1);
    // Declared before the controller: the callbacks use them until the controller goes.
    Flags flags;
    bool entered = false;
    bool clearing = false;
    bool cleared = false;
    bool clearedWhileRunning = false;
    bool selfCleared = false;
    auto controller = Make();
    controller->SetCallbacks(
        [&] {
            flags.Set(entered);
            flags.WaitFor(clearing, 10000);
            // The owner's clearing must not return while this runs: give it a moment to.
            const bool early = flags.WaitFor(cleared, 1000);
            std::lock_guard<std::mutex> lock(flags.mutex);
            clearedWhileRunning = early;
            return false;
        },
        nullptr, nullptr);
    controller->Check(false);
    ASSERT_TRUE(flags.WaitFor(entered, 10000));
    std::thread owner([&] {
        flags.Set(clearing);
        controller->SetCallbacks(nullptr, nullptr, nullptr);
        flags.Set(cleared);
    });
    owner.join();
    {
        std::lock_guard<std::mutex> lock(flags.mutex);
        EXPECT_FALSE(clearedWhileRunning);
    }

    controller->SetCallbacks(
        [&] {
            controller->SetCallbacks(nullptr, nullptr, nullptr);
            flags.Set(selfCleared);
            return false;
        },
        nullptr, nullptr);
    controller->Check(false);
    EXPECT_TRUE(flags.WaitFor(selfCleared, 10000));
}

// The callback that cleared itself (or any other) may still run when its owner destroys the
// controller: the destruction returns only once it has returned, so what it uses may go then.
TEST_F(UpdateControllerTest, DestroyingTheControllerWaitsForACallbackThatStillRuns) {
    Announce(Md5Of("x"), 1);
    Flags flags;
    bool entered = false;
    bool release = false;
    bool returned = false;
    bool destroyed = false;
    auto controller = Make();
    controller->SetCallbacks(
        [&] {
            flags.Set(entered);
            flags.WaitFor(release, 10000);
            flags.Set(returned);
            return false;
        },
        nullptr, nullptr);
    controller->Check(false);
    ASSERT_TRUE(flags.WaitFor(entered, 10000));
    std::thread owner([&] {
        controller.reset();
        flags.Set(destroyed);
    });
    EXPECT_FALSE(flags.WaitFor(destroyed, 300)) << "the controller went while its callback ran";
    flags.Set(release);
    owner.join();
    std::lock_guard<std::mutex> lock(flags.mutex);
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace Test
}  // namespace Veltrano
