// Log upload after a meeting and crash upload at a fatal signal: the application's
// side of LogUpload.
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "app/Application.h"
#include "app/LogUpload.h"
#include "service/AuthenticateService.h"
#include "service/LogService.h"
#include "service/ServerConfig.h"
#include "util/Config.h"
#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

std::string UserDataDir() {
    return std::string(wxStandardPaths::Get().GetUserDataDir().fn_str());
}

void AppendLog(const wxString& path, std::vector<std::string>& files) {
    if (!path.empty()) {
        files.emplace_back(path.fn_str());
    }
}

}  // namespace

void Application::GetUploadVexmeLog(wxLongLong since, std::vector<std::string>& files) const {
    const auto found = EngineLogsSince(m_engineLogFile.GetPath(wxPATH_GET_VOLUME), since.GetValue());
    files.insert(files.end(), found.begin(), found.end());
}

void Application::StartLogsUploadTask(const std::vector<std::string>& meetingLogs) {
    if (!m_serverConfig) {
        return;
    }
    if (m_serverConfig->GetCurrentMode() == SERVER_MODE_PRIVATE) {
        VLOG_INFO("Private server: no log upload.");
        return;
    }
    std::string meetingNo;
    {
        ConfigFile config;
        meetingNo = config.ReadString(ConfigAttr::MEETING_NUMBER);
    }
    std::vector<std::string> files;
    GetUploadVexmeLog(m_joinTime, files);
    AppendLog(LogService::GetAppPath(), files);
    if (meetingLogs.empty()) {
        AppendLog(LogService::GetMeetingPath(), files);
    } else {
        files.insert(files.end(), meetingLogs.begin(), meetingLogs.end());
    }
    UploadLogs(meetingNo, files);
}

void Application::UploadLogs(const std::string& meetingNo, const std::vector<std::string>& files) {
    if (!m_serverConfig) {
        return;
    }
    UploadJob job;
    job.storageBase = UploadStorageBase(*m_serverConfig, "log");
    if (job.storageBase.empty()) {
        return;
    }
    job.accessToken = m_authService ? m_authService->GetAccessToken() : std::string();
    const std::string userId = m_authService ? m_authService->GetUserId() : std::string();
    job.label = MakeUploadLabel("log", m_meeting.m_selfName, meetingNo, userId);
    job.files = files;
    job.archiveFolder = UserDataDir();
    // Every line logged so far is in the files before they are packed.
    wxLog::FlushActive();
    StartLogUpload(std::move(job), m_uploadWorkers);
}

bool Application::MakeCrashJob(UploadJob& job) {
    if (!m_serverConfig) {
        return false;
    }
    job.storageBase = UploadStorageBase(*m_serverConfig, "crash");
    if (job.storageBase.empty()) {
        return false;
    }
    job.accessToken = m_authService ? m_authService->GetAccessToken() : std::string();
    const std::string userId = m_authService ? m_authService->GetUserId() : std::string();
    // The meeting number is read by the job.
    job.label = MakeUploadLabel("crash", "", "", userId);
    GetUploadVexmeLog(m_joinTime, job.files);
    AppendLog(LogService::GetAppPath(), job.files);
    AppendLog(LogService::GetMeetingPath(), job.files);
    job.archiveFolder = UserDataDir();
    wxLog::FlushActive();
    return true;
}

bool Application::GenerateReport(wxDebugReport::Context context) {
    return context == wxDebugReport::Context_Exception && m_crashReporter && m_crashReporter->Report();
}

void Application::OnFatalException() {
    // The signal handler of the thread that crashed: no logging, no allocation here (see
    // CrashReporter); the reporter's thread logs the crash and the report's fate.
    GenerateReport(wxDebugReport::Context_Exception);
}

}  // namespace Fenwyr
}  // namespace Veltrano
