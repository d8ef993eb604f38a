#include "service/LogService.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <VexMediaEngine.h>
#include <wx/stdpaths.h>

#include "util/FileUtil.h"
#include "util/Log.h"
#include "util/LogFormatter.h"
#include "util/Workers.h"

namespace Veltrano {

wxString LogService::m_root = "log";
std::vector<wxString> LogService::m_kept;
wxString LogService::m_appPath;
wxString LogService::m_meetingPath;
std::ofstream LogService::m_appStream;
std::ofstream LogService::m_meetingStream;
LogService::Current LogService::m_current = LogService::Current::None;
LogService::ClientLog* LogService::m_target = nullptr;

namespace {

// Whether the application log could be opened at all: one that could not (a folder of
// another user) is not tried again on the way back from a meeting.
bool g_appLogUsable = false;

constexpr int kPathNormalisation = wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE;

wxString Timestamp() {
    return wxDateTime::Now().Format("%Y-%m-%d_%H.%M.%S");
}

// Log folders and files hold device identity and user names: readable by their
// owner only. Creates the last level of `folder` (its parent must exist), or
// tightens a folder of ours that is still open to others.
bool EnsureFolder(const wxString& folder) {
    return FileUtil::EnsurePrivateFolder(folder);
}

// A session whose log cannot be written says so once, on stderr (where else?).
void SayNoLog(const wxString& path, const std::string& why) {
    static std::atomic<bool> said(false);
    if (!said.exchange(true)) {
        std::fprintf(stderr, "Warning: no usable log at %s (%s); this session runs without it\n",
                     static_cast<const char*>(path.mb_str()), why.c_str());
    }
}

// Opens the private log file at `path` into `stream` (appending); false when it may not be
// used.
bool OpenPrivateStream(const std::string& path, std::ofstream& stream, std::string* reason) {
    if (!FileUtil::EnsurePrivateFile(path)) {
        FileUtil::OpenPrivateFile(path, reason);  // for the reason
        return false;
    }
    // The folder is this user's own (0700), so the file checked above is the one opened.
    stream.open(path, std::ios::out | std::ios::app);
    if (!stream.is_open() && reason) {
        *reason = "cannot open it";
    }
    return stream.is_open();
}

bool IsMeetingNumber(const std::string& id) {
    if (id.empty()) {
        return false;
    }
    for (char c : id) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The path in the locale's multibyte encoding; "" when the locale cannot represent it.
std::string NarrowPath(const wxString& path) {
    const wxCharBuffer narrow = path.mb_str();
    return narrow.data() ? std::string(narrow.data(), narrow.length()) : std::string();
}

void RemoveFile(const wxString& path) {
    std::remove(path.fn_str());
}

}  // namespace

// Writes every line through to the file at once, so that the lines before a crash are on
// disk for the crash and log uploads.
class LogService::ClientLog : public Log::DeliveringTarget<wxLog> {
public:
    ClientLog() { delete SetFormatter(new LogFormatter()); }
    ~ClientLog() override {
        if (m_target == this) {
            m_target = nullptr;
        }
    }

protected:
    void DoLogText(const wxString& msg) override {
        std::ostream& out = m_current == Current::Meeting ? static_cast<std::ostream&>(m_meetingStream)
                            : m_current == Current::App   ? static_cast<std::ostream&>(m_appStream)
                                                          : std::cerr;
        const wxCharBuffer text = msg.mb_str(wxConvWhateverWorks);
        if (text.data()) {
            out << text.data();
        }
        out << '\n';
        out.flush();
    }
};

void LogService::SetRootDir(const std::string& dir) {
    m_root = wxString::FromUTF8(dir.data(), dir.size());
}

wxString LogService::GetRootDir() {
    return m_root;
}
wxString LogService::GetAppPath() {
    return m_appPath;
}
wxString LogService::GetMeetingPath() {
    return m_meetingPath;
}

wxLog* LogService::Target() {
    if (!m_target) {
        m_target = new ClientLog();
    }
    return m_target;
}

void LogService::InstallTarget() {
    wxLog* const ours = Target();
    wxLog* const replaced = wxLog::SetActiveTarget(ours);
    if (replaced != ours) {
        delete replaced;
    }
}

void LogService::OpenLog(const wxFileName& file, std::ofstream& stream, wxString& path) {
    wxFileName normalised(file);
    normalised.Normalize(kPathNormalisation);
    wxFileName root = wxFileName::DirName(m_root);
    root.Normalize(kPathNormalisation);
    bool usable = true;
    if (root.GetPath() != normalised.GetPath()) {
        usable = EnsureFolder(root.GetPath());  // a meeting folder's parent
    }
    usable = usable && EnsureFolder(normalised.GetPath());

    // A path the locale cannot represent converts to "", which fails to open: the
    // log is current all the same and its lines are lost. So are they when the path
    // is a symbolic link.
    const std::string narrowPath = NarrowPath(normalised.GetFullPath());
    path = wxString(narrowPath.c_str(), wxConvLibc);

    stream.clear();
    std::string why = "its folder is not private to this user";
    if (!usable || narrowPath.empty() || !OpenPrivateStream(narrowPath, stream, &why)) {
        SayNoLog(normalised.GetFullPath(), narrowPath.empty() ? "the path cannot be represented" : why);
    }
}

void LogService::CloseLog(std::ofstream& stream) {
    stream.flush();
    stream.close();
}

void LogService::SetupApplicationLog() {
    if (m_appPath.empty()) {
        wxFileName file(m_root, "launch" + Timestamp(), "log");
        OpenLog(file, m_appStream, m_appPath);
        g_appLogUsable = m_appStream.is_open();
    } else if (!m_appStream.is_open() && g_appLogUsable) {
        // Back from a meeting: continue the same file.
        m_appStream.clear();
        std::string why;
        if (!OpenPrivateStream(NarrowPath(m_appPath), m_appStream, &why)) {
            SayNoLog(m_appPath, why);
        }
    }
    m_current = Current::App;
    InstallTarget();
    if (m_meetingStream.is_open()) {
        CloseLog(m_meetingStream);
    }
}

void LogService::SetupMeetingLog(const std::string& meetingId) {
    if (!IsMeetingNumber(meetingId)) {
        VLOG_ERROR("Meeting log not started: \"%s\" is not a meeting number", wxString::FromUTF8(meetingId));
        return;
    }

    // A meeting log still current (no return to the application log in between)
    // is ended first; the new one takes its stream.
    if (m_meetingStream.is_open()) {
        CloseLog(m_meetingStream);
    }

    wxFileName file(m_root, Timestamp(), "log");
    file.AppendDir(wxString::FromUTF8(meetingId));
    OpenLog(file, m_meetingStream, m_meetingPath);
    m_current = Current::Meeting;
    InstallTarget();

    if (m_appStream.is_open()) {
        CloseLog(m_appStream);
    }
}

namespace {

// The absolute, normalised form of a folder's path, without a trailing separator: the
// form in which kept folders are compared.
wxString FolderKey(const wxString& folder) {
    wxFileName name = wxFileName::DirName(folder);
    name.Normalize(kPathNormalisation);
    return name.GetPath(wxPATH_GET_VOLUME);
}

}  // namespace

void LogService::KeepOutOfRemoval(const wxString& folder) {
    const wxString key = FolderKey(folder);
    if (std::find(m_kept.begin(), m_kept.end(), key) == m_kept.end()) {
        m_kept.push_back(key);
    }
}

void LogService::AutoRemove(int days) {
    wxDateTime cutoff = wxDateTime::Now();  // whole seconds
    cutoff.Subtract(wxTimeSpan::Milliseconds(static_cast<wxLongLong>(days) * 86400000LL));
    const wxString root = m_root;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The worker has copies of its own: the GUI thread may name more kept folders meanwhile.
    auto removal = std::make_shared<Removal>();
    removal->cutoff = cutoff;
    removal->kept = m_kept;
    removal->stop = stop.get();
    Fenwyr::BackgroundWorkers().Start(
        "old log removal",
        [root, removal, stop]() {
            try {
                const wxCharBuffer local = root.fn_str();
                if (local.data()) {
                    RemoveOld(local.data(), *removal);
                }
            } catch (const std::exception& e) {
                VLOG_ERROR("Removing old logs failed: %s", e.what());
            }
        },
        [stop] { *stop = true; });
}

void LogService::AutoRemoveFiles(const wxString& folder, const wxDateTime& cutoff) {
    Removal removal;
    removal.cutoff = cutoff;
    removal.kept = m_kept;
    const wxCharBuffer local = folder.fn_str();
    if (local.data()) {
        RemoveOld(local.data(), removal);
    }
}

// Runs on the removal worker, a thread the toolkit did not start: it uses no toolkit call
// that makes a logging object (the toolkit's folder traversal does, on every sub-folder).
// A symbolic link is never followed: it is removed like a file when old.
LogService::Pass LogService::RemoveOld(const std::string& given, const Removal& removal) {
    Pass pass;
    if (removal.Stopped()) {
        return pass;
    }
    std::string folder = given;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    std::vector<std::string> entries;
    {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            // Skipped, and never removed: what cannot be read is not known to be empty.
            pass.files = 1;
            return pass;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                entries.push_back(folder + "/" + name);
            }
        }
        ::closedir(dir);
    }
    for (const std::string& path : entries) {
        if (removal.Stopped()) {
            return pass;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const auto& kept = removal.kept;
            if (!kept.empty() &&
                std::find(kept.begin(), kept.end(), FolderKey(wxString(path.c_str(), *wxConvFileName))) !=
                    kept.end()) {
                // A cache, not logs: neither entered nor removed, and the folders above it stay.
                pass.holdsKept = true;
                continue;
            }
            const Pass inner = RemoveOld(path, removal);
            pass.files += inner.files;
            pass.holdsKept = pass.holdsKept || inner.holdsKept;
            continue;
        }
        ++pass.files;
        // A file whose time cannot be read counts as old.
        const bool timeRead = ::stat(path.c_str(), &st) == 0;
        if (!timeRead || !wxDateTime(static_cast<time_t>(st.st_mtime)).IsLaterThan(removal.cutoff)) {
            std::remove(path.c_str());  // a failed delete leaves the file for the next start
        }
    }
    if (pass.files == 0 && !pass.holdsKept && !removal.Stopped()) {
        ::rmdir(folder.c_str());  // fails, and the folder stays, when something came in meanwhile
    }
    return pass;
}

void LogService::AutoRemoveOldVersionLogs() {
    wxDir dir;
    {
        wxLogNull quiet;
        if (!dir.Open(wxStandardPaths::Get().GetUserDataDir())) {
            return;
        }
    }
    OldVersionLogDirTraverser traverser;
    dir.Traverse(traverser);
}

wxDirTraverseResult LogService::OldVersionLogDirTraverser::OnFile(const wxString& path) {
    wxString ext;
    bool hasExt = false;
    wxFileName::SplitPath(path, nullptr, nullptr, nullptr, &ext, &hasExt);
    if (hasExt && (ext == "main" || ext == "render")) {
        RemoveFile(path);
    }
    return wxDIR_CONTINUE;
}

wxDirTraverseResult LogService::OldVersionLogDirTraverser::OnDir(const wxString&) {
    // Sub-folders (the log root, the engine's logs) are never entered.
    return wxDIR_STOP;
}

wxFileName LogService::SetupEngineLog(const wxString& userDataDir) {
    wxFileName file(userDataDir, "");
    file.AppendDir("vexme");
    file.SetName("vexme" + Timestamp());
    file.SetExt("log");
    file.Normalize(kPathNormalisation);
    if (!EnsureFolder(file.GetPath())) {
        VLOG_WARNING("The media engine runs without a log: %s is not a private folder", file.GetPath());
        return file;
    }

    // Trace level, no console output.
    VexME::VexMediaEngineI::initLogger(VexME::LogTrace, false, true,
                                       file.GetPath(wxPATH_GET_VOLUME).utf8_string(),
                                       file.GetFullName().utf8_string(), 10);
    return file;
}

}  // namespace Veltrano
