#include "app/LogUpload.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

#include <Poco/Exception.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/xml/xml.h>

#include "VexMediaEngine.h"
#include "util/Log.h"
#include "util/Workers.h"
#include "service/ServerConfig.h"
#include "util/Config.h"
#include "util/Version.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// Runs `f`, turning what it throws into a log line and false.
template <class F>
bool GuardedUpload(const char* what, F&& f) {
    try {
        return f();
    } catch (const Poco::Exception& e) {
        VLOG_WARNING("%s failed: %s", what, wxString::FromUTF8(e.displayText()));
    } catch (const std::exception& e) {
        VLOG_WARNING("%s failed: %s", what, wxString::FromUTF8(e.what()));
    }
    return false;
}

// The toolkit's crash context, with the call stack of the crashed thread in place of the
// stack of the thread that builds the report.
class CrashDebugReport : public wxDebugReportCompress {
public:
    CrashDebugReport(void* const* frames, int count) : m_frames(frames), m_count(count) {}

protected:
    void DoAddCustomContext(wxXmlNode* root) override {
        root->DeleteAttribute("kind");
        root->AddAttribute("kind", "exception");
        for (wxXmlNode* node = root->GetChildren(); node; node = node->GetNext()) {
            if (node->GetName() == "stack") {
                root->RemoveChild(node);
                delete node;
                break;
            }
        }
        auto* stack = new wxXmlNode(wxXML_ELEMENT_NODE, "stack");
        char** names = backtrace_symbols(m_frames, m_count);
        // Added in reverse: each new child goes first.
        for (int i = m_count - 1; i >= 0; --i) {
            auto* frame = new wxXmlNode(wxXML_ELEMENT_NODE, "frame");
            frame->AddAttribute("level", wxString::Format("%d", i));
            frame->AddAttribute("address", wxString::Format("%p", m_frames[i]));
            if (names) frame->AddAttribute("symbol", wxString(names[i], *wxConvFileName));
            stack->InsertChild(frame, stack->GetChildren());
        }
        std::free(names);
        root->AddChild(stack);
    }

private:
    void* const* m_frames;
    int m_count;
};

// Packs the report with the job's logs and uploads it; the archive is removed afterwards.
bool UploadCrashReport(wxDebugReportCompress& report, UploadJob& job, VexStowel& uploader) {
    for (const auto& file : job.files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            report.AddFile(wxString(file.c_str(), *wxConvFileName), wxString());
        }
    }
    // The archive gets a name of its own beside the log uploads' archives.
    const std::string archive = StowelUtils::MakeArchivePath(job.archiveFolder);
    if (archive.empty()) {
        return false;
    }
    const wxFileName archiveName(wxString(archive.c_str(), *wxConvFileName));
    report.SetCompressedFileDirectory(archiveName.GetPath());
    report.SetCompressedFileBaseName(archiveName.GetName());
    bool uploaded = false;
    if (report.Process()) {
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

// Raw system calls: the C library's wrappers of these are intercepted by the sanitizers,
// whose bookkeeping takes locks that the interrupted thread may hold.
bool RawWriteAll(int fd, const void* data, size_t size) {
    long written;
    do {
        written = ::syscall(SYS_write, fd, data, size);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<long>(size);
}

long long RawNowMs() {
    timespec now {};
    ::syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The byte that `fd` gives within `timeoutMs`, or -1.
int RawReadByteWithin(int fd, int timeoutMs) {
    const long long end = RawNowMs() + timeoutMs;
    for (;;) {
        const long long left = end - RawNowMs();
        if (left <= 0) return -1;
        pollfd p {fd, POLLIN, 0};
        const timespec wait {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        const long ready = ::syscall(SYS_ppoll, &p, 1, &wait, nullptr, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        unsigned char byte = 0;
        return ::syscall(SYS_read, fd, &byte, 1) == 1 ? byte : -1;
    }
}

}  // namespace

std::vector<std::string> EngineLogsSince(const wxString& folder, long long sinceMs) {
    // Read with the system's calls: the toolkit's folder listing logs a folder it cannot open,
    // and a missing folder only means that there are no engine logs.
    std::vector<std::string> found;
    const wxCharBuffer local = folder.fn_str();
    DIR* dir = local.data() ? ::opendir(local.data()) : nullptr;
    if (!dir) {
        return found;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {  // as the toolkit's listing without hidden files
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = std::string(local.data()) + "/" + name;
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
        VLOG_INFO("Private server: no %s upload.", what);
        return std::string();
    }
    std::string base = servers.GetStorageBase();
    if (base.empty()) {
        VLOG_INFO("No file storage in this server environment: no %s upload.", what);
    }
    return base;
}

void StartLogUpload(UploadJob job, WorkerGroup& workers) {
    // The worker's stop cancels the upload's connection: a stop does not wait for a storage
    // that does not answer.
    auto uploader = std::make_shared<VexStowel>(job.storageBase, job.accessToken, job.caFile);
    workers.Start(
        "log upload",
        [job = std::move(job), uploader] {
            GuardedUpload("Log upload", [&job, &uploader] {
                return StowelUtils::ZipAndUpload(*uploader, job.storageBase, job.label, job.files,
                                                 job.archiveFolder);
            });
        },
        [uploader] { uploader->Cancel(); });
}

// The reporter's thread: one of the toolkit's, so that the toolkit's per-thread log record that
// the thread's direct lines make goes with the thread.
class CrashReporter::Thread : public wxThread {
public:
    explicit Thread(CrashReporter& reporter) : wxThread(wxTHREAD_JOINABLE), m_reporter(reporter) {}

protected:
    ExitCode Entry() override {
        m_reporter.Run();
        return nullptr;
    }

private:
    CrashReporter& m_reporter;
};

CrashReporter::CrashReporter(MakeJob makeJob) : m_makeJob(std::move(makeJob)) {
    // The C library finds its unwinder on the first call: not in a signal handler.
    void* warm[2];
    backtrace(warm, 2);
    if (::pipe2(m_request, O_CLOEXEC) != 0 || ::pipe2(m_answer, O_CLOEXEC) != 0) {
        VLOG_ERROR("Crash reports: no pipe (%s); a crash sends no report.", wxString::FromUTF8(std::strerror(errno)));
        return;
    }
    auto thread = std::make_unique<Thread>(*this);
    if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR) {
        VLOG_ERROR("Crash reports: no thread; a crash sends no report.");
        return;
    }
    m_thread = std::move(thread);
}

CrashReporter::~CrashReporter() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        if (m_uploader) m_uploader->Cancel();
    }
    if (m_request[1] >= 0) ::close(m_request[1]);  // the thread reads the end of the pipe
    if (m_thread) {
        m_thread->Wait();
        m_thread.reset();
    }
    for (int fd : {m_request[0], m_answer[0], m_answer[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

bool CrashReporter::Report(int timeoutMs) {
    if (!m_thread) return false;
    Stack stack;
    stack.count = backtrace(stack.frames, kMaxFrames);
    static_assert(sizeof(Stack) <= PIPE_BUF, "the stack goes through the pipe in one piece");
    if (!RawWriteAll(m_request[1], &stack, sizeof stack)) return false;
    return RawReadByteWithin(m_answer[0], timeoutMs) == 1;
}

void CrashReporter::Run() {
    for (;;) {
        Stack stack;
        ssize_t got;
        do {
            got = ::read(m_request[0], &stack, sizeof stack);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof stack)) return;  // closed: the reporter ends
        const unsigned char sent = Send(stack) ? 1 : 0;
        RawWriteAll(m_answer[1], &sent, 1);
    }
}

bool CrashReporter::Send(const Stack& stack) {
    // The GUI thread, which flushes other threads' log lines, may be the one that crashed:
    // this thread's lines go to the application's log target at once.
    const Log::DirectLines direct(wxLog::GetActiveTarget());
    VLOG_ERROR("Fatal exception.");
    bool sent = false;
    UploadJob job;
    if (m_makeJob(job)) {
        auto uploader = std::make_unique<VexStowel>(job.storageBase, job.accessToken, job.caFile);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) uploader->Cancel();
            m_uploader = uploader.get();
        }
        sent = GuardedUpload("Crash upload", [&] {
            CrashDebugReport report(stack.frames, stack.count);
            report.AddAll(wxDebugReport::Context_Current);
            return UploadCrashReport(report, job, *uploader);
        });  // the report's own files went with it
        std::lock_guard<std::mutex> lock(m_mutex);
        m_uploader = nullptr;
    }
    VLOG_INFO(sent ? "Crash report sent." : "No crash report sent.");
    return sent;
}

}  // namespace Fenwyr
}  // namespace Veltrano
