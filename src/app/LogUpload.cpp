#include "app/LogUpload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <Poco/Exception.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "VexMediaEngine.h"
#include "util/Workers.h"
#include "service/ServerConfig.h"
#include "util/Config.h"
#include "util/Version.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// Runs `f`, turning what it throws into a log line and false.
template <class F>
bool Guarded(const char* what, F&& f) {
    try {
        return f();
    } catch (const Poco::Exception& e) {
        wxLogWarning("%s failed: %s", what, wxString::FromUTF8(e.displayText()));
    } catch (const std::exception& e) {
        wxLogWarning("%s failed: %s", what, wxString::FromUTF8(e.what()));
    }
    return false;
}

// The crash job's state, shared by the waiting thread and the job's thread.
struct CrashState {
    std::unique_ptr<wxDebugReportCompress> report;
    UploadJob job;
    // Made by the waiting thread, so that it can cancel the upload on its time limit.
    std::unique_ptr<VexStowel> uploader;
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    bool uploaded = false;
};

bool UploadCrashReport(CrashState& state) {
    wxDebugReportCompress& report = *state.report;
    for (const auto& file : state.job.files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            report.AddFile(wxString(file.c_str(), *wxConvFileName), wxString());
        }
    }
    // The archive gets a name of its own beside the log uploads' archives.
    const std::string archive = StowelUtils::MakeArchivePath(state.job.archiveFolder);
    if (archive.empty()) {
        return false;
    }
    const wxFileName archiveName(wxString(archive.c_str(), *wxConvFileName));
    report.SetCompressedFileDirectory(archiveName.GetPath());
    report.SetCompressedFileBaseName(archiveName.GetName());
    bool uploaded = false;
    if (report.Process()) {
        UploadJob& job = state.job;
        VexStowel& uploader = *state.uploader;
        uploader.UpdateUploadStrategy();
        {
            ConfigFile config;
            job.label.meetingNo = config.ReadString(ConfigAttr::MEETING_NUMBER);
        }
        uploader.AddAttribute(job.label.GetFormPair());
        uploaded = uploader.Upload(std::string(report.GetCompressedFileName().fn_str()));
    }
    ::unlink(archive.c_str());
    return uploaded;
}

}  // namespace

std::vector<std::string> EngineLogsSince(const wxString& folder, long long sinceMs) {
    std::vector<std::string> found;
    if (!wxDir::Exists(folder)) {
        return found;
    }
    wxDir dir;
    {
        wxLogNull quiet;
        if (!dir.Open(folder)) {
            return found;
        }
    }
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name)) {
        const std::string path(wxFileName(folder, name).GetFullPath().fn_str());
        struct stat info {};
        // Only regular files: a link could name any file of the user.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        const long long modifiedMs =
            static_cast<long long>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (modifiedMs >= sinceMs) {
            found.push_back(path);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

StowelUtils::StowelLabel MakeUploadLabel(const std::string& actionType, const std::string& userName,
                                         const std::string& meetingNo, const std::string& userId) {
    StowelUtils::StowelLabel label;
    label.userName = userName;
    label.meetingNo = meetingNo;
    label.appVersion = CLIENT_VERSION;
    label.actionType = actionType;
    label.userId = userId;
    label.sdkVersion = VexME::VexMediaEngineI::version();
    return label;
}

std::string UploadStorageBase(const ServerConfig& servers, const char* what) {
    if (servers.GetCurrentMode() == SERVER_MODE_PRIVATE) {
        wxLogInfo("Private server: no %s upload.", what);
        return std::string();
    }
    std::string base = servers.GetStorageBase();
    if (base.empty()) {
        wxLogInfo("No file storage in this server environment: no %s upload.", what);
    }
    return base;
}

void StartLogUpload(UploadJob job, WorkerGroup& workers) {
    workers.Start([job = std::move(job)] {
        Guarded("Log upload", [&job] {
            return StowelUtils::ZipAndUpload(job.storageBase, job.accessToken, job.label, job.files,
                                             job.archiveFolder, job.caFile);
        });
    });
}

bool SendCrashReport(wxDebugReport::Context context, UploadJob job, int timeoutMs) {
    CrashState state;
    state.job = std::move(job);
    state.uploader =
        std::make_unique<VexStowel>(state.job.storageBase, state.job.accessToken, state.job.caFile);
    // The crash context is this thread's call stack: taken here, not on the job's thread.
    state.report = std::make_unique<wxDebugReportCompress>();
    state.report->AddAll(context);

    std::thread worker([&state] {
        const bool uploaded = Guarded("Crash upload", [&state] { return UploadCrashReport(state); });
        // The report's own files go with it.
        state.report.reset();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.uploaded = uploaded;
        state.done = true;
        state.doneChanged.notify_all();
    });

    bool inTime = false;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        inTime = state.doneChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                            [&state] { return state.done; });
    }
    if (!inTime) {
        wxLogWarning("The crash report was not sent within %d ms.", timeoutMs);
        // The process ends after this: the job's thread must not go on using the log and
        // the toolkit while they are torn down. A cancelled request ends at once, so the
        // rest is the job's own clean-up.
        state.uploader->Cancel();
    }
    worker.join();
    return inTime && state.uploaded;
}

}  // namespace Fenwyr
}  // namespace Veltrano
