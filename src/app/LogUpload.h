#pragma once

// What goes into a log or crash upload and how it is sent: the engine logs written
// since a meeting started, the label, and the two upload jobs. The application's
// StartLogsUploadTask, UploadLogs, GetUploadVexmeLog and GenerateReport call these.

#include <string>
#include <vector>

#include <wx/debugrpt.h>
#include <wx/string.h>

#include "service/VexStowel.h"

namespace Veltrano {

class ServerConfig;

namespace Fenwyr {

class WorkerGroup;

// How long a fatal signal waits for the crash upload before the process ends.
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

// The crash upload: the report with the crash context of the calling thread, then,
// on a thread of its own, the logs of `job`, the compressed report and its upload
// (the report and its archive removed afterwards). When that has not ended within
// `timeoutMs`, the upload is cancelled; either way the thread has ended, and the
// report and archive are gone, when this returns. True when the storage accepted
// the report in time.
bool SendCrashReport(wxDebugReport::Context context, UploadJob job, int timeoutMs = CRASH_UPLOAD_TIMEOUT_MS);

}  // namespace Fenwyr
}  // namespace Veltrano
