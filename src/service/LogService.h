#pragma once

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/string.h>

namespace Veltrano {

// The client's log files. Every start writes one application log directly in the
// log root ("launch<time>.log"); every meeting writes its own log in a folder of the
// root named by the meeting number ("<number>/<time>.log"). wx logging of the whole
// program goes into whichever of the two is current, in the line format of
// LogFormatter, through the client's own log target (Target). All members are static
// and used from the GUI thread, except the removal worker started by AutoRemove, which
// is one of the program's background workers (BackgroundWorkers): stopping them ends a
// removal after its current file.
class LogService {
public:
    // The client's log target: it writes each line, in the line format above, where the
    // client's log goes now (the current meeting or application log; standard error before
    // either is set up) and never shows anything on screen. There is one at a time. Whoever
    // holds it as the active target may delete it (the toolkit does when the program ends);
    // the next call makes another, which continues the same files.
    static wxLog* Target();
    // Makes Target() the active target unless it is already; a replaced target that is not
    // the client's is deleted. Never creates the toolkit's default target on the way.
    static void InstallTarget();

    // Folder that holds all log files, with a trailing separator (UTF-8). Until it
    // is set the root is "log" under the working directory. Nothing is created.
    static void SetRootDir(const std::string& dir);

    // Makes the application log current, creating it on the first call and
    // continuing the same file after a meeting. Ends the meeting log, if any, and
    // installs the client's target (InstallTarget); so does SetupMeetingLog.
    static void SetupApplicationLog();

    // Starts a new meeting log and makes it current; the application log file is
    // closed until SetupApplicationLog. The meeting number names a folder, so only
    // digits are accepted: anything else is logged as an error and changes nothing.
    static void SetupMeetingLog(const std::string& meetingId);

    // A folder below the root that holds no logs (a cache): no removal enters it, removes
    // it or any of its files, nor removes a folder above it. Named before AutoRemove starts
    // (GUI thread); the removals started after that leave it alone.
    static void KeepOutOfRemoval(const wxString& folder);

    // Deletes, on a background worker, every file under the root not changed for
    // `days` days, and the folders that held no file, except what KeepOutOfRemoval named.
    static void AutoRemove(int days);

    // The removal itself, synchronous: files whose modification time is not later
    // than `cutoff` (or cannot be read) are deleted at any depth; a folder that
    // held no file at the start of its pass is removed. The folders named by
    // KeepOutOfRemoval are left alone.
    static void AutoRemoveFiles(const wxString& folder, const wxDateTime& cutoff);

    // Deletes the "*.main" and "*.render" logs of older versions directly in the
    // user data directory (never in its sub-folders).
    static void AutoRemoveOldVersionLogs();

    // The current paths (copies, so a worker can keep them).
    static wxString GetRootDir();
    static wxString GetAppPath();
    // The most recent meeting log; kept after the meeting ends.
    static wxString GetMeetingPath();

    // The media engine's own log, "<userDataDir>/vexme/vexme<time>.log" (folder
    // created when missing): hands it to the engine's logger and returns it.
    static wxFileName SetupEngineLog(const wxString& userDataDir);

    // What one removal leaves alone, and when it ends early.
    struct Removal {
        wxDateTime cutoff;
        // Absolute, normalised paths of the folders kept out (KeepOutOfRemoval).
        std::vector<wxString> kept;
        // Set: the removal ends after its current file, leaving the rest for the next start.
        const std::atomic<bool>* stop = nullptr;
        bool Stopped() const { return stop && stop->load(); }
    };

    class OldVersionLogDirTraverser : public wxDirTraverser {
    public:
        ~OldVersionLogDirTraverser() override = default;
        wxDirTraverseResult OnFile(const wxString& path) override;
        wxDirTraverseResult OnDir(const wxString& path) override;
    };

private:
    class ClientLog;
    enum class Current { None, App, Meeting };

    // What the removal of one folder saw.
    struct Pass {
        size_t files = 0;        // files seen at any depth, deleted or not
        bool holdsKept = false;  // a folder kept out lies at some depth below
    };
    // The removal of `folder` and everything below it.
    static Pass RemoveOld(const std::string& folder, const Removal& removal);

    static void OpenLog(const wxFileName& file, std::ofstream& stream, wxString& path);
    static void CloseLog(std::ofstream& stream);

    static wxString m_root;
    static std::vector<wxString> m_kept;
    static wxString m_appPath;
    static wxString m_meetingPath;
    static std::ofstream m_appStream;
    static std::ofstream m_meetingStream;
    // Where the lines go now.
    static Current m_current;
    // The target of Target(); null when there is none (its destructor clears it).
    static ClientLog* m_target;
};

}  // namespace Veltrano
