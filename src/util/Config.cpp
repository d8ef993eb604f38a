#include "util/Config.h"

#include "util/FileUtil.h"
#include "util/LocaleText.h"
#include "util/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <set>

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace Veltrano {
namespace Fenwyr {

namespace ConfigAttr {
const std::string SERVER_MODE = "ServerMode";
const std::string SERVER_TYPE = "ServerType";
const std::string PRI_SERVER_ADDR = "PriServerAddress";
const std::string DEFAULT_AUTH = "DefaultAuth";
const std::string OTA_INTERVAL = "OtaInterval";
const std::string MEETING_STATUS = "MeetingStatus";
const std::string LAST_MEETING_NUMBER = "LastMeetingNumber";
const std::string MEETING_NUMBER = "MeetingNumber";
const std::string AGREEMENT_VER = "AgreementVersion";
}  // namespace ConfigAttr

namespace ConfigKey {
const wxString ORG = wxS("org");
const wxString SN = wxS("SN");
const wxString SELF_ACTIVE = wxS("video_options/self_active");
const wxString VIDEO_MIRROR = wxS("video_options/video_mirror");
}  // namespace ConfigKey

namespace {

const wxString kLocalFileName = wxS(".VeltranoMeeting.conf");

std::recursive_mutex& ConfigMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::string LocalPath(const wxString& path) {
    const wxCharBuffer narrow = path.fn_str();
    return narrow.data() ? std::string(narrow.data(), narrow.length()) : std::string();
}

// Index just past the closing quote or bracket `close` of text[from..], skipping
// characters escaped with a backslash; npos when there is none.
size_t FindUnescaped(const wxString& text, size_t from, wxUniChar close) {
    for (size_t i = from; i < text.length(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == close) {
            return i;
        }
    }
    return wxString::npos;
}

// Why wx's configuration parser would stumble over `line` (a malformed line makes it
// log with mismatched format arguments or assert outright), or "" when it reads the
// line cleanly. `groups` collects the group headers seen so far: a repeated one
// asserts too.
std::string LineFault(const wxString& line, std::set<wxString>& groups) {
    size_t start = 0;
    while (start < line.length() && wxIsspace(line[start])) {
        ++start;
    }
    if (start == line.length() || line[start] == ';' || line[start] == '#') {
        return "";
    }
    if (line[start] == '[') {
        const size_t close = FindUnescaped(line, start + 1, ']');
        if (close == wxString::npos) {
            return "group header without ']'";
        }
        for (size_t i = close + 1; i < line.length(); ++i) {
            if (line[i] == ';' || line[i] == '#') {
                break;
            }
            if (line[i] != ' ' && line[i] != '\t') {
                return "text after a group header";
            }
        }
        wxString name;
        for (size_t i = start + 1; i < close; ++i) {
            if (line[i] == '\\') {
                ++i;
            }
            name += line[i];
        }
        // Group names are compared as paths, so a spelling with other slashes or dots
        // could name a group twice: only plain names are accepted.
        if (name.empty() || name.find_first_of(wxS("/.\\")) != wxString::npos) {
            return "unusual group name";
        }
        if (!groups.insert(name).second) {
            return "repeated group";
        }
        return "";
    }
    size_t equals = wxString::npos;
    for (size_t i = start; i < line.length(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '=') {
            equals = i;
            break;
        }
    }
    if (equals == wxString::npos) {
        return "no '='";
    }
    wxString key = line.Mid(start, equals - start);
    key.Trim();
    if (key.empty()) {
        return "empty key";
    }
    if (key[0] == '!') {
        return "key starts with '!'";
    }
    size_t value = equals + 1;
    while (value < line.length() && wxIsspace(line[value])) {
        ++value;
    }
    if (value < line.length() && line[value] == '"') {
        // A quoted value: its closing quote must end the line.
        const size_t close = FindUnescaped(line, value + 1, '"');
        if (close != wxString::npos && close + 1 != line.length()) {
            return "text after a closing quote";
        }
    }
    // A backslash that escapes nothing.
    size_t backslashes = 0;
    for (size_t i = line.length(); i > value && line[i - 1] == '\\'; --i) {
        ++backslashes;
    }
    if (backslashes % 2 == 1) {
        return "trailing backslash";
    }
    return "";
}

// Why the text of the file is not one wx reads cleanly, or "" when it is.
std::string TextFault(const std::string& bytes) {
    const wxString text(bytes.data(), wxConvAuto(), bytes.size());
    if (text.empty() && !bytes.empty()) {
        return "text that cannot be decoded";
    }
    if (text.find(wxUniChar(0)) != wxString::npos) {
        return "a NUL character";
    }
    std::set<wxString> groups;
    size_t lineStart = 0;
    int lineNumber = 0;
    while (lineStart <= text.length()) {
        size_t end = text.find_first_of(wxS("\r\n"), lineStart);
        if (end == wxString::npos) {
            end = text.length();
        }
        ++lineNumber;
        const std::string fault = LineFault(text.Mid(lineStart, end - lineStart), groups);
        if (!fault.empty()) {
            return "line " + std::to_string(lineNumber) + ": " + fault;
        }
        if (end < text.length() && text[end] == '\r' && end + 1 < text.length() && text[end + 1] == '\n') {
            ++end;
        }
        lineStart = end + 1;
    }
    return "";
}

// The longest line a sound entry has: a key and a value of the longest stored length,
// each character of it escaped.
constexpr size_t kMaxLineBytes = 2 * ConfigFile::kMaxValueBytes + 256;
// How much of an oversized file is searched for sound entries.
constexpr size_t kMaxSalvagedBytes = 16 * ConfigFile::kMaxBytes;

// Moves a refused file aside; false when it stays where it is. `what` says what the
// operation starts from.
bool MoveAside(const std::string& reason, bool malformed, const wxString& what) {
    const wxString path = ConfigFile::Path();
    const wxString backup = ConfigFile::BackupPath();
    const bool moved = ::rename(LocalPath(path).c_str(), LocalPath(backup).c_str()) == 0;
    if (moved) {
        // The refused file may still hold the device's settings: readable by its owner only
        // (a link or another user's file is left as it is).
        FileUtil::TightenPrivateFile(LocalPath(backup));
    }
    const wxString why = wxString::FromUTF8(reason);
    if (!moved) {
        VLOG_ERROR("Configuration file %s refused (%s) and cannot be moved to %s; using %s", path, why, backup,
                   what);
    } else if (malformed) {
        VLOG_WARNING("Configuration file %s refused (%s), moved to %s; using %s", path, why, backup, what);
    } else {
        VLOG_ERROR("Configuration file %s refused (%s), moved to %s; using %s", path, why, backup, what);
    }
    return moved;
}

// The first `limit` bytes of the regular file at `path`.
std::string ReadPrefix(const std::string& path, size_t limit) {
    const FileUtil::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    std::string bytes;
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return bytes;
    }
    bytes.resize(limit);
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(file.fd, &bytes[got], limit - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// What the operation reads instead of the file.
struct Vetted {
    bool readFile = true;  // the file itself, as wx reads it
    std::string text;      // else this text (the sound entries of a refused file, or nothing)
};

// Checks the file before wx reads it.
Vetted VetFile() {
    const std::string path = LocalPath(ConfigFile::Path());
    const FileUtil::SmallFile file = FileUtil::ReadSmallFile(path, ConfigFile::kMaxBytes);
    Vetted vetted;
    switch (file.status) {
        case FileUtil::SmallFile::Missing:
        case FileUtil::SmallFile::Unreadable:  // wx reports it and starts empty
            return vetted;
        case FileUtil::SmallFile::NotRegular:
            vetted.readFile = false;
            MoveAside(file.reason, false, "the defaults");
            return vetted;
        case FileUtil::SmallFile::TooLarge:
            vetted.readFile = false;
            vetted.text = ConfigFile::SoundEntries(ReadPrefix(path, kMaxSalvagedBytes));
            MoveAside(file.reason, false, "its sound entries");
            return vetted;
        case FileUtil::SmallFile::Ok: {
            const std::string fault = TextFault(file.bytes);
            if (!fault.empty()) {
                vetted.readFile = false;
                vetted.text = ConfigFile::SoundEntries(file.bytes);
                MoveAside(fault, true, "its sound entries");
                return vetted;
            }
            // A file of ours left open to others by an earlier version or by hand.
            FileUtil::TightenPrivateFile(path);
            return vetted;
        }
    }
    return vetted;
}

// A block handed to the settings thread, and how it went.
struct HandedOver {
    const std::function<void(ConfigFile&)>* block = nullptr;
    bool done = false;  // ran, or refused: the caller may go on
    bool ran = false;
    std::exception_ptr error;
};

// The settings thread and the blocks waiting for it.
struct SettingsQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<HandedOver>> waiting;
    bool accepting = false;
    bool ended = false;          // EndSettingsThread has run since the last start
    bool refusalLogged = false;  // since the last start or end
    wxThread* thread = nullptr;  // GUI thread only
};

SettingsQueue& Settings() {
    static SettingsQueue* queue = new SettingsQueue();  // workers may still ask at exit
    return *queue;
}

class SettingsThread : public wxThread {
public:
    SettingsThread() : wxThread(wxTHREAD_JOINABLE) {}

private:
    ExitCode Entry() override {
        SettingsQueue& queue = Settings();
        std::unique_lock<std::mutex> lock(queue.mutex);
        while (true) {
            queue.changed.wait(lock, [&queue] { return !queue.accepting || !queue.waiting.empty(); });
            if (!queue.accepting) {
                return nullptr;  // what still waits is refused by the end
            }
            const std::shared_ptr<HandedOver> job = queue.waiting.front();
            queue.waiting.pop_front();
            lock.unlock();
            try {
                ConfigFile config;
                (*job->block)(config);
            } catch (...) {
                job->error = std::current_exception();
            }
            lock.lock();
            job->ran = true;
            job->done = true;
            queue.changed.notify_all();
        }
    }
};

bool OnToolkitThread() {
    return wxThread::IsMain() || wxThread::This() != nullptr;
}

}  // namespace

// wx's file configuration whose write-back goes to a new file of mode 0600 that
// replaces the old one (wx's own gives the new file the old file's mode first, and
// through a symbolic link that of the link's target).
class ConfigFile::Store : public wxFileConfig {
public:
    Store()
        : wxFileConfig(wxEmptyString, wxEmptyString, kLocalFileName, wxEmptyString, wxCONFIG_USE_LOCAL_FILE,
                       wxConvAuto()) {
        m_saved = Text();
    }
    // Starts from `text` (the sound entries of a refused file, or nothing) without reading
    // the file; a write-back replaces the file, at the latest when the operation ends.
    explicit Store(wxInputStream& text) : wxFileConfig(text, wxConvUTF8) {}
    ~Store() override { Flush(); }

    bool Flush(bool = false) override {
        const std::string text = Text();
        if (text == m_saved) {
            return true;
        }
        if (text.size() > kMaxBytes) {
            VLOG_ERROR("The configuration file %s is not written: it would hold %zu bytes, more than the %zu it may",
                       Path(), text.size(), kMaxBytes);
            return false;
        }
        if (!WriteFile(text)) {
            return false;
        }
        m_saved = text;
        return true;
    }

protected:
    // Every value reaches the file through here: one over its bound is not stored.
    bool DoWriteString(const wxString& key, const wxString& value) override {
        const size_t bytes = value.utf8_str().length();
        if (bytes > kMaxValueBytes) {
            VLOG_WARNING("The configuration value %s is not stored: %zu bytes, more than the %zu a value may hold; "
                         "it keeps its old value",
                         key, bytes, kMaxValueBytes);
            return false;
        }
        return wxFileConfig::DoWriteString(key, value);
    }

private:
    // The whole file as it would be written (this also marks wx's copy as saved, so
    // that wx's own write-back never runs).
    std::string Text() {
        wxMemoryOutputStream out;
        Save(out, wxConvUTF8);
        std::string text(out.GetLength(), '\0');
        out.CopyTo(&text[0], text.size());
        return text;
    }

    static bool WriteFile(const std::string& text) {
        const std::string path = LocalPath(Path());
        std::string temp = path + ".XXXXXX";
        const int fd = ::mkostemp(&temp[0], O_CLOEXEC);  // mode 0600
        if (fd < 0) {
            VLOG_ERROR("Cannot write the configuration file %s: %s", Path(),
                       wxString(std::strerror(errno), wxConvLibc));
            return false;
        }
        bool ok = FileUtil::WriteAll(fd, text);
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
        if (!ok) {
            VLOG_ERROR("Cannot write the configuration file %s: %s", Path(),
                       wxString(std::strerror(errno), wxConvLibc));
            ::unlink(temp.c_str());
        }
        return ok;
    }

    std::string m_saved;
};

wxString ConfigKeyName(const std::string& key) {
    return wxString(key.c_str(), wxConvLibc);
}

ConfigFile::ConfigFile() : m_lock(ConfigMutex()) {
    const Vetted vetted = VetFile();
    if (vetted.readFile) {
        m_config = std::make_unique<Store>();
    } else {
        wxMemoryInputStream text(vetted.text.data(), vetted.text.size());
        m_config = std::make_unique<Store>(text);
    }
}

std::string ConfigFile::SoundEntries(const std::string& bytes) {
    std::string sound;
    size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
    std::set<wxString> groups;
    bool groupSound = true;  // the lines go under a sound group header (or the root)
    // Each pass takes one line, so the loop ends within the text's length.
    while (at < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string raw = bytes.substr(at, end - at);
        at = end + 1;
        const size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos) {
            continue;
        }
        const bool header = raw[first] == '[';
        const wxString line = wxString::FromUTF8(raw.data(), raw.size());
        const bool fits = raw.size() <= kMaxLineBytes && raw.find('\0') == std::string::npos && !line.empty();
        const bool clean = fits && LineFault(line, groups).empty();
        if (header) {
            groupSound = clean;
        }
        if (!clean || !groupSound) {
            continue;
        }
        if (sound.size() + raw.size() + 1 > kMaxBytes) {
            break;
        }
        sound += raw;
        sound += '\n';
    }
    return sound;
}

ConfigFile::~ConfigFile() {
    m_config.reset();  // writes the file back when something changed
}

bool ConfigFile::Use(const std::function<void(ConfigFile&)>& block) {
    if (OnToolkitThread()) {
        ConfigFile config;
        block(config);
        return true;
    }
    SettingsQueue& queue = Settings();
    const auto job = std::make_shared<HandedOver>();
    job->block = &block;
    {
        std::unique_lock<std::mutex> lock(queue.mutex);
        if (queue.accepting) {
            queue.waiting.push_back(job);
            queue.changed.notify_all();
            queue.changed.wait(lock, [&job] { return job->done; });
        }
        if (!job->ran) {
            const bool first = !queue.refusalLogged;
            queue.refusalLogged = true;
            const bool ending = queue.ended;
            lock.unlock();
            if (first && ending) {
                VLOG_WARNING("A setting of %s was not read or written: the program is ending.", Path());
            } else if (first) {
                VLOG_ERROR("A setting of %s was not read or written: the settings thread does not run.",
                           Path());
            }
            return false;
        }
    }
    if (job->error) {
        std::rethrow_exception(job->error);
    }
    return true;
}

void ConfigFile::StartSettingsThread() {
    SettingsQueue& queue = Settings();
    if (queue.thread) {
        return;
    }
    auto* thread = new SettingsThread();
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.accepting = true;
        queue.ended = false;
        queue.refusalLogged = false;
    }
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        VLOG_ERROR("The settings thread cannot be started: the workers read and write no settings.");
        delete thread;
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.accepting = false;
        return;
    }
    queue.thread = thread;
}

void ConfigFile::EndSettingsThread() {
    SettingsQueue& queue = Settings();
    if (!queue.thread) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.accepting = false;
        queue.ended = true;
        queue.refusalLogged = false;
        for (const auto& job : queue.waiting) {
            job->done = true;
        }
        queue.waiting.clear();
        queue.changed.notify_all();
    }
    queue.thread->Wait();
    delete queue.thread;
    queue.thread = nullptr;
}

bool ConfigFile::SettingsThreadRuns() {
    SettingsQueue& queue = Settings();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return queue.accepting;
}

wxFileConfig& ConfigFile::Get() {
    return *m_config;
}

wxString ConfigFile::Path() {
    return wxFileName(wxGetHomeDir(), kLocalFileName).GetFullPath();
}

wxString ConfigFile::BackupPath() {
    return Path() + wxS(".bak");
}

long ConfigFile::ReadLong(const std::string& key, long defaultValue) {
    long value = defaultValue;
    if (!m_config->Read(ConfigKeyName(key), &value, defaultValue)) {
        return defaultValue;
    }
    return value;
}

std::string ConfigFile::ReadString(const std::string& key, const std::string& defaultValue) {
    return ToLocaleBytes(m_config->Read(ConfigKeyName(key), wxString(defaultValue.c_str(), wxConvLibc)));
}

bool ConfigFile::Write(const std::string& key, long value) {
    return m_config->Write(ConfigKeyName(key), value);
}

bool ConfigFile::Write(const std::string& key, const std::string& value) {
    return m_config->Write(ConfigKeyName(key), wxString(value.c_str(), wxConvLibc));
}

bool ConfigFile::WriteUtf8(const wxString& key, const std::string& utf8Value) {
    return m_config->Write(key, wxString::FromUTF8(utf8Value));
}

std::string ConfigFile::ReadUtf8(const wxString& key) {
    const wxString value = m_config->Read(key, wxString());
    const wxScopedCharBuffer bytes = value.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

}  // namespace Fenwyr
}  // namespace Veltrano
