#include "service/GenericDeviceInfo.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <Poco/Environment.h>
#include <Poco/JSON/Object.h>
#include <wx/arrstr.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "service/SystemServiceLinux.h"
#include "util/ChildProcess.h"
#include "util/Config.h"
#include "util/LocaleText.h"
#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// How long one fact may take to read (on the GUI thread, at the first login).
constexpr int FACT_TIMEOUT_MS = 2000;

const char* const DMI_DIR = "/sys/class/dmi/id/";

// The first line of a DMI fact (a file of DMI_DIR), read by "cat" run without a shell and
// waited for (within FACT_TIMEOUT_MS); "" when it printed nothing or did not start. What
// cat says on its standard error (a virtual machine or a container has no such files) is
// taken, never shown on the user's terminal; the first line of it goes to `why`.
std::string DmiFact(const char* name, std::string& why) {
    std::string errors;
    const std::string output = RunForOutput({"cat", std::string(DMI_DIR) + name}, FACT_TIMEOUT_MS, &errors);
    if (why.empty()) {
        why = errors.substr(0, errors.find('\n'));
    }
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
    std::string why;
    m_distributor = DmiFact("sys_vendor", why);
    m_manufacturer = DmiFact("board_vendor", why);
    m_deviceModel = DmiFact("product_name", why);
    // Optional: the login sends what is missing as an empty value. Said once, in the log.
    std::string missing;
    for (const auto& fact : {std::make_pair("sys_vendor", &m_distributor), std::make_pair("board_vendor", &m_manufacturer),
                             std::make_pair("product_name", &m_deviceModel)}) {
        if (fact.second->empty()) {
            missing += (missing.empty() ? "" : ", ") + std::string(fact.first);
        }
    }
    if (!missing.empty()) {
        VLOG_INFO("Device identity: this machine has no DMI facts %s in %s (%s): the login sends them empty.",
                  missing.c_str(), DMI_DIR, why.empty() ? "empty files" : why.c_str());
    }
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
    std::string bytes;
    ConfigFile::Use(
        [&bytes](ConfigFile& config) { bytes = ToLocaleBytes(config->Read(ConfigKey::SN, wxString())); });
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
    ConfigFile::Use([&sn](ConfigFile& config) { config.WriteUtf8(ConfigKey::SN, sn); });
}

}  // namespace Fenwyr
}  // namespace Veltrano
