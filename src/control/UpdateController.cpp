#include "control/UpdateController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <Poco/URI.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "model/Events.h"
#include "service/DunmereService.h"
#include "util/FileUtil.h"
#include "util/HttpDownloader.h"
#include "util/Log.h"
#include "util/LogFormatter.h"
#include "util/PackageFile.h"
#include "util/Version.h"
#include "util/Workers.h"

namespace Veltrano {

namespace {

// How long the end of the controller waits for a callback that still runs.
constexpr std::chrono::milliseconds kDestroyWait(5000);

using Failure = UpdateController::Failure;

const char* FailureName(Failure failure) {
    switch (failure) {
        case Failure::Network:
            return "network";
        case Failure::Corrupt:
            return "corrupt package";
        case Failure::Address:
            return "not https";
        case Failure::Folder:
            return "no private folder";
        default:
            return "none";
    }
}

}  // namespace

struct UpdateController::Core : HttpDownloader::Observer, std::enable_shared_from_this<Core> {
    explicit Core(Options o) : options(std::move(o)) { packagePath = options.packageFolder + "/update.deb"; }

    Options options;
    std::unique_ptr<OtaService> service;  // made at the first check
    std::string packagePath;

    std::mutex mutex;
    UpdateInformation info;         // the last good check
    std::string packageMd5;         // of the file at packagePath ("" when none)
    std::unique_ptr<HttpDownloader> downloader;
    uint64_t generation = 0;        // of the running download; late calls of older ones are dropped
    int failedTries = 0;            // of the download of the current update
    Failure failure = Failure::None;  // of the last download, until the next one starts
    int64_t lastCheck = 0;
    bool checked = false;
    bool installing = false;
    bool stopped = false;
    std::function<bool()> onCheckCompleted;
    std::function<void(uint32_t, uint32_t)> onDownloading;
    std::function<void(bool)> onDownloaded;
    std::condition_variable retryWake;
    // The threads running one of the callbacks now (one entry per call), and the wake-up
    // of SetCallbacks waiting for them to end.
    std::vector<std::thread::id> calling;
    std::condition_variable callsEnded;

    // A callback call: copied and marked under the lock, run outside it, unmarked when this
    // goes. Whoever clears the callbacks waits for the marked calls (see SetCallbacks), so
    // the owner of a callback may be destroyed as soon as it has cleared it.
    template <typename Callback>
    class Call {
    public:
        Call(Core& core, const Callback& callback) : m_core(core), m_callback(callback) {
            if (m_callback) {
                m_core.calling.push_back(std::this_thread::get_id());
            }
        }
        ~Call() {
            if (!m_callback) {
                return;
            }
            // Under the lock: whoever waits for this call may destroy the core as soon as it
            // has the lock again, wake-up included.
            std::lock_guard<std::mutex> lock(m_core.mutex);
            auto& calling = m_core.calling;
            calling.erase(std::find(calling.begin(), calling.end(), std::this_thread::get_id()));
            m_core.callsEnded.notify_all();
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        explicit operator bool() const { return static_cast<bool>(m_callback); }
        template <typename... Args>
        auto operator()(Args... args) const {
            return m_callback(args...);
        }

    private:
        Core& m_core;
        Callback m_callback;
    };

    // With the lock held: until no other thread runs a callback. A callback that clears the
    // callbacks itself does not wait for its own call.
    void WaitForOtherCalls(std::unique_lock<std::mutex>& lock) {
        callsEnded.wait(lock, [&] { return OnlyOwnCalls(); });
    }
    // The same, at most `bound`; false when another thread's call still runs then.
    bool WaitForOtherCalls(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds bound) {
        return callsEnded.wait_for(lock, bound, [&] { return OnlyOwnCalls(); });
    }
    bool OnlyOwnCalls() const {
        const auto self = std::this_thread::get_id();
        return std::count(calling.begin(), calling.end(), self) == static_cast<long>(calling.size());
    }

    // ---- Digest -------------------------------------------------------------------

    void UpdateMd5() {
        const std::string md5 = access(packagePath.c_str(), F_OK) == 0
                                    ? FileUtil::CalcFileMd5(wxString::FromUTF8(packagePath))
                                    : std::string();
        std::lock_guard<std::mutex> lock(mutex);
        packageMd5 = md5;
    }

    bool Ready() {
        std::lock_guard<std::mutex> lock(mutex);
        return ReadyLocked();
    }
    bool ReadyLocked() const {
        return info.hasUpdate && PackageFile::SameDigest(info.fileMd5, packageMd5) &&
               access(packagePath.c_str(), F_OK) == 0;
    }

    // ---- Check --------------------------------------------------------------------

    void Check() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastCheck = options.clockMs();
            checked = true;
            if (!service) {
                if (options.serviceFromDeployment) {
                    options.service = OtaService::Options::FromDeployment();
                    options.serviceFromDeployment = false;
                }
                service = std::make_unique<OtaService>(options.version, options.service);
            }
        }
        std::weak_ptr<Core> weak = shared_from_this();
        service->Check([weak](OtaService::Result result, const UpdateInformation& answer) {
            if (auto core = weak.lock()) {
                core->OnChecked(result, answer);
            }
        });
    }

    void OnChecked(OtaService::Result result, const UpdateInformation& answer) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped) {
                return;
            }
            if (result == OtaService::Result::Ok) {
                if (answer.fileMd5 != info.fileMd5 || answer.downloadUrl != info.downloadUrl) {
                    failedTries = 0;  // another package: a fresh set of tries
                    failure = Failure::None;
                }
                info = answer;
            }  // a failed check keeps the last good result
        }
        UpdateMd5();
        std::unique_ptr<Call<std::function<bool()>>> callback;
        bool hasUpdate = false;
        std::string version;
        {
            std::lock_guard<std::mutex> lock(mutex);
            callback = std::make_unique<Call<std::function<bool()>>>(*this, onCheckCompleted);
            hasUpdate = info.hasUpdate;
            version = info.versionCode;
        }
        // Without a callback (a private server) an update is downloaded by itself.
        bool go = hasUpdate;
        if (*callback) {
            go = (*callback)() && go;
        }
        callback.reset();
        if (!go) {
            return;
        }
        VLOG_INFO("has new version -- %s", version);
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            start = !ReadyLocked() && !downloader && !stopped;
        }
        if (start) {
            StartDownload();
        }
    }

    // ---- Download -----------------------------------------------------------------

    void StartDownload() {
        VLOG_INFO("start download");
        std::unique_ptr<HttpDownloader> old;
        uint64_t started = 0;
        std::string url;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped || !info.hasUpdate) {
                return;
            }
            old = std::move(downloader);
            started = ++generation;
            url = info.downloadUrl;
        }
        if (old) {
            old->Cancel();  // outside the lock: its threads may be waiting for it
            old.reset();
        }
        if (!PackageFile::AddressAllowed(url, options.service.allowPlainHttp)) {
            VLOG_WARNING("Update package address refused (not https): %s", wxString::FromUTF8(UrlForLog(url)));
            GiveUp(started, Failure::Address);
            return;
        }
        if (!PackageFile::PrepareFolder(options.packageFolder)) {
            GiveUp(started, Failure::Folder);
            return;
        }
        std::remove(packagePath.c_str());  // an old file or anything else put there
        std::lock_guard<std::mutex> lock(mutex);
        // A cancel (or another start) while the old download ended leaves this one unstarted.
        if (stopped || generation != started) {
            return;
        }
        packageMd5.clear();
        failure = Failure::None;
        downloader = std::make_unique<HttpDownloader>(info.downloadUrl, packagePath, info.fileSize, this,
                                                      options.service.caFile, options.maxDownloadBytes);
        downloader->Download();
    }

    // A download that cannot be tried again with any hope: reported at once, unless a cancel
    // or another start came meanwhile.
    void GiveUp(uint64_t started, Failure why) {
        std::unique_ptr<Call<std::function<void(bool)>>> callback;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped || generation != started) {
                return;
            }
            failure = why;
            callback = std::make_unique<Call<std::function<void(bool)>>>(*this, onDownloaded);
        }
        VLOG_WARNING("Update download given up: %s.", FailureName(why));
        if (*callback) {
            (*callback)(false);
        }
    }

    void CancelDownload() {
        std::unique_ptr<HttpDownloader> old;
        {
            std::lock_guard<std::mutex> lock(mutex);
            old = std::move(downloader);
            ++generation;
            failedTries = 0;
        }
        retryWake.notify_all();
        if (old) {
            old->Cancel();
        }
    }

    void OnBegin() override {
        uint32_t total = 0;
        std::unique_ptr<Call<std::function<void(uint32_t, uint32_t)>>> callback;
        {
            std::lock_guard<std::mutex> lock(mutex);
            total = static_cast<uint32_t>(std::max<int32_t>(info.fileSize, 0));
            callback = std::make_unique<Call<std::function<void(uint32_t, uint32_t)>>>(*this, onDownloading);
        }
        if (*callback) {
            (*callback)(0, total);
        }
    }

    void OnProgress(uint32_t written, uint32_t total) override {
        std::unique_ptr<Call<std::function<void(uint32_t, uint32_t)>>> callback;
        {
            std::lock_guard<std::mutex> lock(mutex);
            callback = std::make_unique<Call<std::function<void(uint32_t, uint32_t)>>>(*this, onDownloading);
        }
        if (*callback) {
            (*callback)(written, total);
        }
    }

    // The download thread ends its transfer: the downloader goes (we are inside its
    // call, where that is allowed), then the file is checked.
    void Finish(bool transferred) {
        std::unique_ptr<HttpDownloader> done;
        uint64_t ended = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = std::move(downloader);
            ended = generation;
        }
        // A package that is not the one announced, one over its limit or one the server
        // refuses comes the same way again: no new try for those.
        const bool final = transferred || (done && done->FailureIsFinal());
        done.reset();
        if (transferred) {
            UpdateMd5();
        }
        std::unique_ptr<Call<std::function<void(bool)>>> callback;
        bool ready = false;
        int tries = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped || ended != generation) {
                return;
            }
            ready = transferred && ReadyLocked();
            if (!ready) {
                tries = ++failedTries;
                failure = transferred ? Failure::Corrupt : Failure::Network;
                // What failed is nothing to keep: gone before anything else may look at it.
                std::remove(packagePath.c_str());
                packageMd5.clear();
            } else {
                failedTries = 0;
                failure = Failure::None;
            }
            callback = std::make_unique<Call<std::function<void(bool)>>>(*this, onDownloaded);
        }
        if (ready) {
            if (*callback) {
                (*callback)(true);
            }
            return;
        }
        VLOG_WARNING(transferred ? "Http download excepiton -- corrupt file." : "Http download error.");
        if (final || tries >= static_cast<int>(options.retryDelaysMs.size()) + 1) {
            VLOG_WARNING("Update download failed %d times; waiting for the next check.", tries);
            if (*callback) {
                (*callback)(false);
            }
            return;
        }
        callback.reset();
        ScheduleRetry(ended, options.retryDelaysMs[tries - 1]);
    }

    void OnCompleted() override { Finish(true); }
    void OnError() override { Finish(false); }

    void ScheduleRetry(uint64_t after, int delayMs) {
        std::weak_ptr<Core> weak = shared_from_this();
        Fenwyr::BackgroundWorkers().Start(
            "update download retry",
            [weak, after, delayMs] {
                auto core = weak.lock();
                if (!core) {
                    return;
                }
                {
                    std::unique_lock<std::mutex> lock(core->mutex);
                    core->retryWake.wait_for(lock, std::chrono::milliseconds(delayMs), [&] {
                        return core->stopped || core->generation != after || core->downloader != nullptr;
                    });
                    if (core->stopped || core->generation != after || core->downloader) {
                        return;  // cancelled, or another download started meanwhile
                    }
                }
                core->StartDownload();
            },
            [weak] {
                if (auto core = weak.lock()) {
                    core->Shutdown();
                }
            });
    }

    // ---- Install ------------------------------------------------------------------

    void Queue(wxEvent* event) {
        wxEvtHandler* target = options.eventTarget ? options.eventTarget : wxTheApp;
        if (target) {
            target->QueueEvent(event);
        } else {
            delete event;
        }
    }

    void Install() {
        std::string announced;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (installing || stopped || !ReadyLocked()) {
                if (installing) {
                    VLOG_INFO("Update install already runs.");
                }
                return;
            }
            installing = true;
            announced = info.fileMd5;
        }
        Queue(new UpdateInstallEvent());
        std::weak_ptr<Core> weak = shared_from_this();
        const std::string path = packagePath;
        auto installer = options.installer;
        Fenwyr::BackgroundWorkers().Start("update install", [weak, path, announced, installer] {
            // Checked once more and kept open until the service has it.
            const bool ok = PackageFile::Install(path, announced, installer) == PackageFile::HandOver::Installed;
            VLOG_INFO("Update install %s.", ok ? "succeeded" : "failed");
            auto core = weak.lock();
            if (!core) {
                return;
            }
            {
                std::lock_guard<std::mutex> lock(core->mutex);
                core->installing = false;
            }
            core->Queue(new UpdatePostInstallEvent(vtEVT_UPDATE_POST_INSTALL, -1, ok));
        });
    }

    void Reset() {
        CancelDownload();
        std::lock_guard<std::mutex> lock(mutex);
        packageMd5.clear();
        failure = Failure::None;
        info.hasUpdate = false;
        std::remove(packagePath.c_str());
    }

    void Shutdown() {
        std::unique_ptr<HttpDownloader> old;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
            old = std::move(downloader);
            onCheckCompleted = nullptr;
            onDownloading = nullptr;
            onDownloaded = nullptr;
        }
        retryWake.notify_all();
        if (old) {
            old->Cancel();
        }
    }
};

namespace {

UpdateController::Options Defaults(UpdateController::Options options) {
    if (options.version.empty()) {
        options.version = CLIENT_VERSION;
    }
    if (options.packageFolder.empty()) {
        options.packageFolder =
            (wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Cache) + "/Veltrano_update").utf8_string();
    }
    if (!options.installer) {
        options.installer = [](const std::string& path, const std::string& sha256) {
            return DunmereService::DoInstall(path, sha256);
        };
    }
    if (!options.clockMs) {
        options.clockMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    return options;
}

}  // namespace

UpdateController::UpdateController() : UpdateController([] {
          Options options;
          options.serviceFromDeployment = true;
          return options;
      }()) {}

UpdateController::UpdateController(Options options) : m_core(std::make_shared<Core>(Defaults(std::move(options)))) {}

UpdateController::~UpdateController() {
    m_core->Shutdown();
    // A callback still running on a worker uses what its owner gave it, which may go once
    // this returns: it ends first (bounded; the calling thread's own call excepted).
    std::unique_lock<std::mutex> lock(m_core->mutex);
    if (!m_core->WaitForOtherCalls(lock, kDestroyWait)) {
        VLOG_WARNING("An update callback still runs %lld ms after its controller went.",
                     static_cast<long long>(kDestroyWait.count()));
    }
}

void UpdateController::SetCallbacks(std::function<bool()> onCheckCompleted,
                                    std::function<void(uint32_t, uint32_t)> onDownloading,
                                    std::function<void(bool)> onDownloaded) {
    std::unique_lock<std::mutex> lock(m_core->mutex);
    m_core->onCheckCompleted = std::move(onCheckCompleted);
    m_core->onDownloading = std::move(onDownloading);
    m_core->onDownloaded = std::move(onDownloaded);
    // The old callbacks may still run on a worker: their owner may go once this returns.
    m_core->WaitForOtherCalls(lock);
}

void UpdateController::Check(bool throttled) {
    VLOG_INFO("start ota check");
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        const int64_t since = m_core->options.clockMs() - m_core->lastCheck;
        if (throttled && m_core->checked && std::llabs(since) <= CHECK_INTERVAL_MS) {
            return;
        }
    }
    m_core->Check();
}

bool UpdateController::HasUpdate(bool& force, std::string& version, std::string& notes) {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    const UpdateInformation& info = m_core->info;
    force = info.isForceUpdate;
    version = info.versionCode;
    notes = info.updateDesc;
    return info.hasUpdate;
}

void UpdateController::Install() {
    m_core->Install();
}

bool UpdateController::ReadyToInstall() {
    return m_core->Ready();
}

void UpdateController::Reset() {
    m_core->Reset();
}

void UpdateController::StartDownload() {
    m_core->StartDownload();
}

void UpdateController::CancelDownload() {
    m_core->CancelDownload();
}

bool UpdateController::IsDownloading() {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->downloader != nullptr;
}

UpdateController::Failure UpdateController::LastFailure() {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->failure;
}

UpdateInformation UpdateController::Info() {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    return m_core->info;
}

std::string UpdateController::PackagePath() const {
    return m_core->packagePath;
}

}  // namespace Veltrano
