#pragma once

// What goes into a log or crash upload and how it is sent: the engine logs written
// since a meeting started, the label, the log upload and the crash reporter. The
// application's StartLogsUploadTask, UploadLogs, GetUploadVexmeLog and GenerateReport
// call these.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/debugrpt.h>
#include <wx/string.h>

#include "service/VexStowel.h"

namespace Veltrano {

class ServerConfig;

namespace Fenwyr {

class WorkerGroup;

// How long a fatal signal waits for the crash report before the process ends.
constexpr int CRASH_UPLOAD_TIMEOUT_MS = 10000;

// The regular files directly in `folder` (no folders, links or hidden entries) last
// changed at or after `sinceMs` (ms since the epoch), as full paths in name order.
// Nothing when the folder cannot be read; a file whose time cannot be read is left out.
std::vector<std::string> EngineLogsSince(const wxString& folder, long long sinceMs);

// The label of an upload: `actionType` "log" or "crash", this client's version and
// the engine's.
StowelUtils::StowelLabel MakeUploadLabel(const std::string& actionType, const std::string& userName,
                                         const std::string& meetingNo, const std::string& userId);

// The file storage an upload under the current selection goes to. "" (with an Info
// line naming `what`) in private-server mode, whose token must not reach the public
// storage, and where the environment has no file storage.
std::string UploadStorageBase(const ServerConfig& servers, const char* what);

// One upload, with copies of everything it needs.
struct UploadJob {
    std::string storageBase;
    std::string accessToken;
    StowelUtils::StowelLabel label;  // a crash job reads its meeting number itself
    std::vector<std::string> files;
    std::string archiveFolder;  // where the archive of this upload is made and removed
    std::string caFile;         // an extra CA to trust ("" in the product)
};

// The log upload on a worker of `workers` (policy, label, archive of its own, upload,
// removal); returns at once.
void StartLogUpload(UploadJob job, WorkerGroup& workers);

// The crash report. A fatal signal runs its handler on whatever thread it interrupted, maybe
// in the middle of an allocation, of the C library's time zone lock or of a lock of ours: work
// done there (allocating, logging, locking) can wait forever for what that very thread holds.
// So the reporter's thread is started beforehand and waits. `Report`, called from the handler,
// only records the calling thread's call stack, hands it to that thread through a pipe and
// waits for its answer with a time limit, using system calls alone. The reporter's thread
// gathers the job (`makeJob`, which may take the application's locks), logs through the
// application's log target, packs the report (the toolkit's context with the crashed thread's
// stack, and the job's logs) and uploads it; the report and its archive are removed afterwards.
//
// Threads: the reporter is made and destroyed on the GUI thread, before the toolkit's own end
// (which would wait for a thread of the toolkit still running). Its thread is a joinable thread
// of the toolkit, made and started by the constructor, ended and waited for by the destructor.
class CrashReporter {
public:
    // Fills the job at the crash, on the reporter's thread; false: nothing is uploaded.
    using MakeJob = std::function<bool(UploadJob& job)>;

    explicit CrashReporter(MakeJob makeJob);
    // Ends the reporter's thread; an upload still running is cancelled first.
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // The report of a crash of the calling thread, from its signal handler (or any thread).
    // True when the storage accepted it within `timeoutMs`; otherwise the reporter's thread
    // may still be at it when this returns (the process ends next).
    bool Report(int timeoutMs = CRASH_UPLOAD_TIMEOUT_MS);

private:
    static constexpr int kMaxFrames = 64;
    // What the handler writes into the pipe at once (below PIPE_BUF, so in one piece).
    struct Stack {
        int count = 0;
        void* frames[kMaxFrames] = {};
    };

    class Thread;

    void Run();
    bool Send(const Stack& stack);

    MakeJob m_makeJob;
    int m_request[2] = {-1, -1};  // the stack, from the crashed thread to the reporter's
    int m_answer[2] = {-1, -1};   // one byte back: 1 sent, 0 not
    std::mutex m_mutex;           // guards the two below
    VexStowel* m_uploader = nullptr;
    bool m_stopping = false;
    std::unique_ptr<Thread> m_thread;  // null when it could not be started
};

}  // namespace Fenwyr
}  // namespace Veltrano
