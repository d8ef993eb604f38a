#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "VexMediaEngine.h"
#include "app/LogUpload.h"
#include "util/Workers.h"
#include "service/ServerConfig.h"
#include "services/AccountStandIn.h"
#include "services/FileStorageService.h"
#include "support/ConfigFixture.h"
#include "support/LogCapture.h"
#include "support/ScopedDeployment.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"
#include "util/Config.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

constexpr long long kJoinMs = 1700000000123;  // a join time with a millisecond part
constexpr int kUploadWaitMs = 15000;
const std::string kToken = "at-upload-7f3e9c21";

// Writes `path` and sets its modification time to `ms` (ms since the epoch).
void WriteAt(const std::string& path, const std::string& content, long long ms) {
    WriteFile(path, content);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& p : paths) {
        names.push_back(p.substr(p.find_last_of('/') + 1));
    }
    return names;
}

const MultipartPart* Part(const FileStorageService::Upload& upload, const std::string& name) {
    for (const auto& part : upload.parts) {
        if (part.name == name) {
            return &part;
        }
    }
    return nullptr;
}

Poco::JSON::Object::Ptr Label(const FileStorageService::Upload& upload) {
    const MultipartPart* part = Part(upload, "x:label");
    if (!part) {
        return nullptr;
    }
    return Poco::JSON::Parser().parse(part->data).extract<Poco::JSON::Object::Ptr>();
}

// Archive entries by name (the file path without its leading "/").
std::map<std::string, std::string> Archive(const FileStorageService::Upload& upload) {
    std::map<std::string, std::string> byName;
    const MultipartPart* file = Part(upload, "file");
    std::vector<ZipEntryData> entries;
    if (file && ReadZip(file->data, entries)) {
        for (const auto& e : entries) {
            byName[e.name] = e.data;
        }
    }
    return byName;
}

bool WaitForUploads(FileStorageService& storage, size_t n, int timeoutMs = kUploadWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (storage.Uploads().size() < n) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class LogUpload_ : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        engineLogs = MakeTempDir("vexme");
        archiveFolder = MakeTempDir("userdata");
        home = std::getenv("HOME");
        // An engine log on each side of the join time.
        WriteAt(engineLogs + "/vexme-before.log", "before", kJoinMs - 1);
        WriteAt(engineLogs + "/vexme-at.log", "at the join", kJoinMs);
        WriteAt(engineLogs + "/vexme-after.log", "after", kJoinMs + 1000);
        appLog = MakeTempDir("log") + "/launch2026-12-13_10.00.00.log";
        meetingLog = MakeTempDir("meeting") + "/2026-12-13_10.05.00.log";
        WriteFile(appLog, "[Info][]application log\n");
        WriteFile(meetingLog, "[Info][]meeting log\n");
    }

    UploadJob Job(const std::string& action) {
        UploadJob job;
        job.storageBase = storage.StorageBase();
        job.accessToken = kToken;
        job.label = MakeUploadLabel(action, action == "log" ? "room-7" : "",
                                    action == "log" ? "12345678" : "", "ep-20418");
        job.files = EngineLogsSince(wxString::FromUTF8(engineLogs), kJoinMs);
        job.files.push_back(appLog);
        job.files.push_back(meetingLog);
        job.archiveFolder = archiveFolder;
        job.caFile = HttpTestServer::CaFile();
        return job;
    }

    FileStorageService storage;
    std::string engineLogs;
    std::string archiveFolder;
    std::string appLog;
    std::string meetingLog;
    std::string home;
};

TEST_F(LogUpload_, EngineLogsAreTheRegularFilesWrittenSinceTheJoin) {
    // Entries that are not plain log files never go into an archive.
    ASSERT_EQ(::mkdir((engineLogs + "/folder").c_str(), 0700), 0);
    WriteAt(engineLogs + "/.hidden.log", "hidden", kJoinMs + 1000);
    const std::string secret = MakeTempDir("elsewhere") + "/id_rsa";
    WriteAt(secret, "not a log", kJoinMs + 1000);
    ASSERT_EQ(::symlink(secret.c_str(), (engineLogs + "/link.log").c_str()), 0);

    struct Case {
        const char* name;
        long long since;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"join time with milliseconds", kJoinMs, {"vexme-after.log", "vexme-at.log"}},
        {"no join yet (0)", 0, {"vexme-after.log", "vexme-at.log", "vexme-before.log"}},
        {"a second after the last", kJoinMs + 2000, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(EngineLogsSince(wxString::FromUTF8(engineLogs), c.since)), c.expected) << c.name;
    }
    EXPECT_TRUE(EngineLogsSince(wxString::FromUTF8(engineLogs + "/missing"), 0).empty());
}

TEST_F(LogUpload_, MeetingLogsGoUpAsOneLabelledArchiveThatIsRemovedAfterwards) {
    WorkerGroup workers;
    StartLogUpload(Job("log"), workers);
    // The worker removes the archive after the answer, before it counts as ended.
    ASSERT_TRUE(workers.Wait(std::chrono::milliseconds(kUploadWaitMs)));
    ASSERT_TRUE(WaitForUploads(storage, 1));
    const auto uploads = storage.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].error, "");
    EXPECT_EQ(uploads[0].request.Header("Authorization"), "Bearer " + kToken);

    const auto label = Label(uploads[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getValue<std::string>("device_model"), "SEL_WIN");
    EXPECT_EQ(label->getValue<std::string>("user_name"), "room-7");
    EXPECT_EQ(label->getValue<std::string>("meeting_no"), "12345678");
    EXPECT_EQ(label->getValue<std::string>("app_version"), "3.0.1.1959");
    EXPECT_EQ(label->getValue<std::string>("action_type"), "log");
    EXPECT_EQ(label->getValue<std::string>("user_id"), "ep-20418");
    EXPECT_EQ(label->getValue<std::string>("sdk_version"), VexME::VexMediaEngineI::version());

    const auto archive = Archive(uploads[0]);
    // Entries are named below the folder the logs share (here the test's home), never by
    // an absolute path that would carry the user's home folder.
    const auto below = [this](const std::string& path) { return path.substr(home.size() + 1); };
    const std::map<std::string, std::string> expected = {
        {below(engineLogs) + "/vexme-at.log", "at the join"},
        {below(engineLogs) + "/vexme-after.log", "after"},
        {below(appLog), "[Info][]application log\n"},
        {below(meetingLog), "[Info][]meeting log\n"},
    };
    EXPECT_EQ(below(appLog).find('/'), below(appLog).rfind('/')) << "one folder level: " << below(appLog);
    EXPECT_EQ(archive, expected);
    EXPECT_EQ(RunAndCapture("ls", {"-A", archiveFolder}), "");
}

TEST_F(LogUpload_, PrivateServerOrNoFileStorageUploadsNothing) {
    auto deployment = std::make_unique<ScopedDeployment>("https://127.0.0.1:9");
    struct Case {
        const char* name;
        int mode;
        int type;
        bool uploads;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"public server", 0, PRO, true, ""},
        {"private server", SERVER_MODE_PRIVATE, PRO, false, "Private server: no log upload."},
        {"environment without storage", 0, PRE_PRO, false, "No file storage in this server environment"},
    };
    for (const auto& c : cases) {
        ServerConfig servers;
        servers.SetCurrentType(c.type);
        servers.SetPrivateUrl("https://pri.example.invalid");
        servers.SetCurrentServerMode(c.mode, false, false, 0);
        LogCapture log;
        const std::string base = UploadStorageBase(servers, "log");
        EXPECT_EQ(!base.empty(), c.uploads) << c.name;
        if (!c.uploads) {
            EXPECT_TRUE(log.Contains(c.line, wxLOG_Info)) << c.name << ": " << log.All();
        }
    }
}

// The reporter that the signal handler below reports to, and what Report answered there.
CrashReporter* g_reporter = nullptr;
volatile sig_atomic_t g_reportedFromHandler = -1;

extern "C" void ReportFromHandler(int) {
    g_reportedFromHandler = g_reporter->Report(kUploadWaitMs) ? 1 : 0;
}

// A crash report made from a signal handler, as the toolkit calls it: the crashed thread's
// stack in the toolkit's context, the logs and the crash label.
TEST_F(LogUpload_, CrashReportFromASignalHandlerCarriesTheStackTheLogsAndTheCrashLabel) {
    {
        ConfigFile config;
        config.Write(ConfigAttr::MEETING_NUMBER, std::string("87654321"));
    }
    CrashReporter reporter([this](UploadJob& job) {
        job = Job("crash");
        return true;
    });
    g_reporter = &reporter;
    struct sigaction handler {}, previous {};
    handler.sa_handler = ReportFromHandler;
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);
    ::raise(SIGUSR1);
    ::sigaction(SIGUSR1, &previous, nullptr);
    g_reporter = nullptr;
    ASSERT_EQ(g_reportedFromHandler, 1);
    const auto uploads = storage.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const auto label = Label(uploads[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getValue<std::string>("action_type"), "crash");
    EXPECT_EQ(label->getValue<std::string>("user_name"), "");
    EXPECT_EQ(label->getValue<std::string>("meeting_no"), "87654321");

    const auto archive = Archive(uploads[0]);
    // The report holds copies of the logs under their file names, with the context.
    EXPECT_EQ(archive.count("vexme-at.log"), 1u);
    EXPECT_EQ(archive.count("vexme-after.log"), 1u);
    EXPECT_EQ(archive.count("vexme-before.log"), 0u);
    EXPECT_EQ(archive.count("launch2026-12-13_10.00.00.log"), 1u);
    EXPECT_EQ(archive.count("2026-12-13_10.05.00.log"), 1u);
    std::string context;
    for (const auto& [name, data] : archive) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) context = data;
    }
    ASSERT_FALSE(context.empty()) << "the crash context is missing";
    EXPECT_NE(context.find("kind=\"exception\""), std::string::npos) << context;
    // The stack is the one of the thread that called Report: the handler's caller is in it.
    const std::string frames = context.substr(context.find("<stack>"));
    EXPECT_NE(frames.find("<frame"), std::string::npos) << context;
    EXPECT_EQ(RunAndCapture("ls", {"-A", archiveFolder}), "");
}

// The crashed thread was interrupted holding a lock that gathering the report needs (the
// access token's, say): the report is made on the reporter's own thread, so the crashed
// thread's wait ends at its time limit instead of waiting for itself.
TEST_F(LogUpload_, ACrashInsideALockTheReportNeedsEndsAtTheTimeLimit) {
    std::mutex tokenLock;
    CrashReporter reporter([&](UploadJob& job) {
        std::lock_guard<std::mutex> lock(tokenLock);
        job = Job("crash");
        return true;
    });
    std::unique_lock<std::mutex> held(tokenLock);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(reporter.Report(1000));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 5000);
    held.unlock();  // (the process would have ended; here the reporter goes on)
    EXPECT_TRUE(WaitForUploads(storage, 1));
}

TEST_F(LogUpload_, CrashUploadGivesUpAfterItsTimeLimitAndEndsWithTheReporter) {
    // A storage that never answers: the crashed thread waits no longer than its limit, and
    // the reporter's end cancels the upload and removes the report and its archive.
    ScopedEnv env;
    const std::string reportTemp = MakeTempDir("report-temp");
    env.Set("TMPDIR", reportTemp);
    storage.SetPolicyReply(Reply::Silent());
    auto reporter = std::make_unique<CrashReporter>([this](UploadJob& job) {
        job = Job("crash");
        return true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(reporter->Report(1000));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 5000);
    // The upload is still waiting for the storage: the reporter's end does not wait for it.
    const auto ending = std::chrono::steady_clock::now();
    reporter.reset();
    const auto ended = std::chrono::steady_clock::now() - ending;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended).count(), WaitBoundMs(2000));
    EXPECT_EQ(RunAndCapture("ls", {"-A", archiveFolder}), "") << "the upload still runs";
    EXPECT_EQ(RunAndCapture("ls", {"-A", reportTemp}), "") << "the upload still runs";
}

}  // namespace
