#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <wx/fileconf.h>
#include <wx/string.h>

namespace Veltrano {
namespace Fenwyr {

// Key names of the per-user configuration file.
namespace ConfigAttr {
extern const std::string SERVER_MODE;
extern const std::string SERVER_TYPE;
extern const std::string PRI_SERVER_ADDR;
extern const std::string DEFAULT_AUTH;
extern const std::string OTA_INTERVAL;
extern const std::string MEETING_STATUS;
extern const std::string LAST_MEETING_NUMBER;
extern const std::string MEETING_NUMBER;
extern const std::string AGREEMENT_VER;
}  // namespace ConfigAttr

// Keys that are not in ConfigAttr, with their read defaults.
namespace ConfigKey {
extern const wxString ORG;           // "org"
extern const wxString SN;            // "SN"
extern const wxString SELF_ACTIVE;   // "video_options/self_active"
extern const wxString VIDEO_MIRROR;  // "video_options/video_mirror"
constexpr long OTA_INTERVAL_DEFAULT = 180;
constexpr bool SELF_ACTIVE_DEFAULT = false;
constexpr bool VIDEO_MIRROR_DEFAULT = true;
}  // namespace ConfigKey

// A ConfigAttr key as a wx string (C-locale conversion).
wxString ConfigKeyName(const std::string& key);

// The settings file and the threads.
//
// wx's file configuration logs through the toolkit inside almost every operation (reading,
// writing a value, the write-back), and the toolkit's log makes a per-thread record on the
// calling thread that it frees only on threads it started itself. So a ConfigFile is only
// ever made on the GUI thread or on a thread the toolkit started (a wxThread). Everything
// else (the login workers, Poco's pool, the push channel's threads, the engine-call
// workers, std::threads) goes through Use, which hands the operation to the settings
// thread: one joinable wxThread kept for this.
//
// Use(block), any thread:
// - on the GUI thread or a thread the toolkit started, runs `block` at once on the calling
//   thread with a ConfigFile and returns true (the GUI thread never waits for a hand-over);
// - on any other thread, hands `block` to the settings thread, waits until it has run
//   there with a ConfigFile (blocks run one at a time, in the order handed over), and
//   returns true;
// - when the settings thread is not running (not started yet, or ended on the way out),
//   `block` is not run: Use returns false, and the first such call after a start or an end
//   logs that a setting was not read or written (a reader goes on with its defaults or
//   with what it had, a write is lost);
// - an exception thrown by `block` is thrown again by Use on the calling thread.
// A block holds the file's process-wide lock while it runs: it does the file's work only,
// and never waits for the GUI thread or for a worker that may itself be in Use.
//
// StartSettingsThread (GUI thread only): starts the settings thread (wx traces on the
// starting thread, hence the GUI thread); nothing when it runs already. The application
// calls it first in OnInit, before any worker exists; the test programs in their main
// (and a test that has ended it starts it again). It is started there rather than at the
// first ConfigFile of the GUI thread: a test program's workers may need it before the GUI
// thread ever opened the file.
//
// EndSettingsThread (GUI thread only): refuses every block from now on (those still
// waiting to run included: their Use returns false), lets the block that runs finish and
// joins the thread; nothing when it does not run. The application calls it on the way
// out once its workers, the engine calls and the push channel have been stopped, and in
// its destructor for a start that never reached OnExit: the settings thread has always
// ended before the toolkit's own end. A worker left running past that gets false.
//
// Opens ".VeltranoMeeting.conf" in the user's home directory for one operation.
// A process-wide lock is held from opening until the file has been written back in
// the destructor, so two operations never lose each other's changes. The file is
// written to a new file of mode 0600 that then replaces it; no other mode is changed.
//
// The file is checked before wx reads it: one that is not a regular file, is larger
// than kMaxBytes or holds a line that wx cannot read cleanly is moved aside to
// BackupPath() (with an Error line, or a Warning line for unreadable lines). The
// operation then starts from the file's sound entries (SoundEntries): what is refused
// never costs the settings that were sound in it. Only a file that is no regular file
// gives the defaults.
//
// Nothing is written that this reader would refuse: a string value longer than
// kMaxValueBytes (UTF-8) is not stored (a Warning line; the key keeps its old value),
// and a write-back that would make the file larger than kMaxBytes does not happen (an
// Error line; the file keeps its content).
class ConfigFile {
public:
    ConfigFile();
    ~ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // See above: runs `block` with a ConfigFile on a thread the toolkit started.
    static bool Use(const std::function<void(ConfigFile&)>& block);
    static void StartSettingsThread();
    static void EndSettingsThread();
    // Whether the settings thread runs (for tests).
    static bool SettingsThreadRuns();

    wxFileConfig& Get();
    wxFileConfig* operator->() { return &Get(); }

    // Convenience accessors for the std::string keys of ConfigAttr.
    long ReadLong(const std::string& key, long defaultValue);
    std::string ReadString(const std::string& key, const std::string& defaultValue = std::string());
    bool Write(const std::string& key, long value);
    bool Write(const std::string& key, const std::string& value);
    // Writes a value that is UTF-8 text (organisation name, serial number).
    bool WriteUtf8(const wxString& key, const std::string& utf8Value);
    std::string ReadUtf8(const wxString& key);

    // Full path of the configuration file.
    static wxString Path();
    // Where a refused file is moved.
    static wxString BackupPath();
    // The file holds a few dozen short keys; anything larger is not ours.
    static constexpr size_t kMaxBytes = 64 * 1024;
    // The longest string value stored: names, numbers and addresses are far shorter. A
    // file of every key at this bound, escaped, stays well below kMaxBytes.
    static constexpr size_t kMaxValueBytes = 1024;

    // The entries of a refused file's text that are sound: its lines that wx reads cleanly
    // and that are no longer than a stored value allows, in their order and under their
    // group (the lines of a refused group header go with it), as long as the whole stays
    // within kMaxBytes. Lines that are not UTF-8 are dropped.
    static std::string SoundEntries(const std::string& bytes);

private:
    class Store;
    std::unique_lock<std::recursive_mutex> m_lock;
    std::unique_ptr<Store> m_config;
};

}  // namespace Fenwyr
}  // namespace Veltrano
