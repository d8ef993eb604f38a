#include "util/Config.h"

#include "util/LocaleText.h"

#include <sys/stat.h>

#include <wx/convauto.h>
#include <wx/filename.h>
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

}  // namespace

wxString ConfigKeyName(const std::string& key) {
    return wxString(key.c_str(), wxConvLibc);
}

ConfigFile::ConfigFile() : m_lock(ConfigMutex()) {
    m_config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, kLocalFileName, wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE, wxConvAuto());
    // New files (wx writes a temporary file and renames it) get mode 0600.
    m_config->SetUmask(0077);
}

ConfigFile::~ConfigFile() {
    m_config.reset();  // writes the file back when something changed
    const wxString path = Path();
    if (wxFileName::FileExists(path)) {
        ::chmod(path.fn_str(), S_IRUSR | S_IWUSR);
    }
}

wxString ConfigFile::Path() {
    return wxFileName(wxGetHomeDir(), kLocalFileName).GetFullPath();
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
