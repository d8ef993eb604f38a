#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/OtaService.h"

class wxEvtHandler;

namespace Veltrano {

// Checks for, downloads and installs client updates. Made by the application at
// construction and owned by it.
//
// A check asks the update service (OtaService) on a background worker. When it finds an
// update and the check-completed callback agrees (or no callback is set, as with a private
// server), the Debian package is downloaded following the package rules (PackageFile:
// https only, a private folder below folders no other user can change, never longer than
// announced, the MD5 digest compared in any letter case; an empty announced digest never
// matches). A package that fails is deleted at once, the download retried up to three times
// with growing pauses, then given up until the next check: the downloaded callback then
// says false and LastFailure what went wrong. Install hands the package over with
// PackageFile::Install (checked once more and kept open until the device-management service
// has it), queuing UpdateInstallEvent before and UpdatePostInstallEvent after on the event
// target (the application object).
//
// Threads: the public calls may come from any thread. Callbacks run on the check worker,
// the download thread or its progress timer, never with the controller's lock held, so
// they may call HasUpdate, ReadyToInstall and IsDownloading. Destroying the controller
// cancels the download and returns once no other thread runs one of the callbacks (at
// most 5 s); workers still running then find it gone and do nothing more.
class UpdateController {
public:
    // Three hours: a throttled check within this time of the last one does nothing.
    static constexpr int64_t CHECK_INTERVAL_MS = 10800000;

    struct Options {
        // The update service; with `serviceFromDeployment` it is read from the deployment
        // settings at the first check instead (not at construction, which comes before the
        // program's log is set up).
        OtaService::Options service;
        bool serviceFromDeployment = false;
        std::string version;        // this client's version (default: the build's)
        std::string packageFolder;  // default: <user cache>/Veltrano_update
        // Runs on the install worker with the package and its SHA-256 digest; default:
        // DunmereService::DoInstall.
        std::function<bool(const std::string& path, const std::string& sha256)> installer;
        std::function<int64_t()> clockMs;  // default: wall clock
        std::vector<int> retryDelaysMs{2000, 8000, 30000};
        int64_t maxDownloadBytes = 0;  // without an announced size (0: HttpDownloader's ceiling)
        wxEvtHandler* eventTarget = nullptr;  // default: the application object
    };

    UpdateController();
    explicit UpdateController(Options options);
    virtual ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // What made the last download fail, until the next one starts.
    enum class Failure {
        None,
        Network,  // no answer, TLS, an HTTP error or redirect, or longer than announced
        Corrupt,  // the package does not have the announced digest
        Address,  // the package is not offered over https
        Folder,   // no private folder for it (another user could change it)
    };

    // The About box's callbacks: the check ended (true: go on and download), download
    // progress (bytes, total) and the download's end (true: complete and verified; false:
    // given up, see LastFailure).
    // Returns once no other thread runs one of the callbacks set before, so their owner may
    // be destroyed right after clearing them; a callback may call this itself.
    virtual void SetCallbacks(std::function<bool()> onCheckCompleted, std::function<void(uint32_t, uint32_t)> onDownloading,
                      std::function<void(bool)> onDownloaded);

    // Starts a check; with `throttled` true nothing happens when the last check is
    // less than three hours old.
    virtual void Check(bool throttled);
    // Whether the last good check found an update, with its details.
    virtual bool HasUpdate(bool& force, std::string& version, std::string& notes);
    // Installs the downloaded package on a worker thread; nothing when it is not ready
    // or an install runs.
    virtual void Install();
    // The package is downloaded and its digest matches.
    virtual bool ReadyToInstall();
    // Forgets the downloaded update: the file goes, and HasUpdate is false until the
    // next check.
    virtual void Reset();

    virtual void StartDownload();
    virtual void CancelDownload();
    virtual bool IsDownloading();
    virtual Failure LastFailure();
    UpdateInformation Info();
    std::string PackagePath() const;

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

}  // namespace Veltrano
