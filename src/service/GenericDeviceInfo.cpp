#include "service/GenericDeviceInfo.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <Poco/Environment.h>
#include <Poco/JSON/Object.h>
#include <wx/arrstr.h>
#include <wx/utils.h>

#include "service/SystemServiceLinux.h"
#include "util/ChildProcess.h"
#include "util/Config.h"
#include "util/LocaleText.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// How long one fact may take to read (on the GUI thread, at the first login).
constexpr int FACT_TIMEOUT_MS = 2000;

// The first line of standard output of a fixed command, run without a shell and
// waited for (within FACT_TIMEOUT_MS); "" when the program printed nothing or did not
// start.
std::string FirstOutputLine(const std::vector<std::string>& argv) {
    const std::string output = RunForOutput(argv, FACT_TIMEOUT_MS);
    return output.substr(0, output.find('\n'));
}

std::string NodeId() {
    try {
        return Poco::Environment::nodeId();  // six lower-case hex pairs joined by colons
    } catch (const Poco::Exception&) {
        return std::string();
    }
}

}  // namespace

GenericDeviceInfo::GenericDeviceInfo(const std::string& diskByUuidDir) {
    m_macAddress = NodeId();
    m_distributor = FirstOutputLine({"cat", "/sys/class/dmi/id/sys_vendor"});
    m_manufacturer = FirstOutputLine({"cat", "/sys/class/dmi/id/board_vendor"});
    m_deviceModel = FirstOutputLine({"cat", "/sys/class/dmi/id/product_name"});
    m_guid = FindUuidOfSda1(diskByUuidDir);
}

std::string GenericDeviceInfo::FindUuidOfSda1(const std::string& diskByUuidDir) {
    DIR* dir = ::opendir(diskByUuidDir.c_str());
    if (!dir) {
        return std::string();
    }
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink((diskByUuidDir + "/" + name).c_str(), target, sizeof(target) - 1);
        if (length <= 0) {
            continue;
        }
        const std::string link(target, static_cast<size_t>(length));
        const std::string::size_type slash = link.rfind('/');
        if (link.substr(slash == std::string::npos ? 0 : slash + 1) == "sda1") {
            matches.push_back(name);
        }
    }
    ::closedir(dir);
    if (matches.empty()) {
        return std::string();
    }
    return *std::min_element(matches.begin(), matches.end());
}

std::string GenericDeviceInfo::getSN() {
    const wxString sn = ConfigFile()->Read(ConfigKey::SN, wxString());
    const std::string bytes = ToLocaleBytes(sn);
    return bytes.empty() ? std::string("NONE") : bytes;
}

std::string GenericDeviceInfo::getLoginString() {
    Poco::JSON::Object login(Poco::JSON_PRESERVE_KEY_ORDER);
    login.set("distributor", m_distributor);
    login.set("sn", getSN());
    login.set("deviceName", SystemService::GetHostname());
    login.set("deviceModel", m_deviceModel);
    login.set("manufacturer", m_manufacturer);
    login.set("macAddress", m_macAddress);
    login.set("guid", m_guid);
    std::ostringstream text;
    login.stringify(text);
    return text.str();
}

void GenericDeviceInfo::updateSN(const std::string& sn) {
    ConfigFile().WriteUtf8(ConfigKey::SN, sn);
}

}  // namespace Fenwyr
}  // namespace Veltrano
