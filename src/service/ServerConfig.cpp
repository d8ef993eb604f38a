/*
 * Builds a table of eight built-in servers and one private slot from the deployment settings, and
 * answers which host, credentials and storage base go with a selection of type and mode. The
 * constructor fills the table, LoadConfigFromLocal then replaces the selection with the one kept
 * in the user's configuration file, and the setters change it later. Selection and host entries
 * are shared between threads under m_mutex; credentials, storage bases and web host are written
 * only during construction and are read without it. A host entry is replaced whole, not edited, so
 * a pointer already handed out keeps its old values.
 */
#include "service/ServerConfig.h"

#include <wx/app.h>
#include <wx/log.h>

#include "model/Events.h"
#include "util/Config.h"
#include "util/Deployment.h"
#include "util/Log.h"

namespace Veltrano {

std::shared_ptr<ServerConfig> ServerConfig::_instance;
std::once_flag ServerConfig::flag;

namespace {

// Credential set (1 to 4) of each built-in entry.
constexpr int kAuthSetOfEntry[ServerConfig::BUILT_IN_COUNT] = {1, 2, 3, 4, 3, 3, 3, 1};
// Indexed by ServerType, so the order must follow that enum. These names win over the ones in the
// settings.
const char* const kNames[ServerConfig::BUILT_IN_COUNT] = {"PRO",     "UAT",    "FAT",         "DEV",
                                                          "QoE-FAT", "BE-FAT", "STRESS-TEST", "PRE-PRO"};

}  // namespace

ServerConfig::ServerConfig() {
    auto settings = Deployment::Current();
    webHost = settings->GetString("webHost");

    for (int i = 0; i < BUILT_IN_COUNT; ++i) {
        const std::string prefix = "servers." + std::to_string(i) + ".";
        std::string name = settings->GetString(prefix + "name");
        if (name != kNames[i]) {
            // Without loaded settings a mismatch is expected, so it is logged only when they were
            // read.
            if (settings->IsLoaded()) {
                VLOG_ERROR("Deployment settings: server %d should be named %s", i, kNames[i]);
            }
            name = kNames[i];
        }
        // Entries 1 to 6 get the "mix" tag; PRO (0) and PRE_PRO (7) get an empty one.
        const bool test = i >= UAT && i <= STRESS_TEST;
        hostItems[i] =
            std::make_shared<HostItem>(settings->GetString(prefix + "url"), test ? "mix" : "", name);
    }
    hostItems[PRIVATE_INDEX] = std::make_shared<HostItem>("", "", "PRI");

    const std::string productId = settings->GetString("productId");
    for (int i = 0; i < BUILT_IN_COUNT; ++i) {
        // Sets count from 1 in the table but from 0 in the settings: entry 4 (QoE-FAT) has set 3
        // and reads "authSets.2.".
        const std::string prefix = "authSets." + std::to_string(kAuthSetOfEntry[i] - 1) + ".";
        authConfigs[i].appId = settings->GetString(prefix + "appId");
        authConfigs[i].appKey = settings->GetString(prefix + "appKey");
        authConfigs[i].productId = productId;
    }
    // The private server uses PRO's credentials, so this copy has to follow the loop that fills
    // them.
    authConfigs[PRIVATE_INDEX] = authConfigs[0];

    storageBases[PRO] = std::make_shared<const std::string>(settings->GetString("storageBaseProduction"));
    auto testBase = std::make_shared<const std::string>(settings->GetString("storageBaseTest"));
    // The test entries share one string. PRE_PRO gets no base, which GetStorageBase reports as an
    // empty string.
    for (int i = UAT; i <= STRESS_TEST; ++i) {
        storageBases[i] = testBase;
    }
}

std::shared_ptr<ServerConfig> ServerConfig::GetServerConfig() {
    std::call_once(flag, [] {
        _instance = std::make_shared<ServerConfig>();
        // Constructed on the first call, so its destructor drops the static reference at program
        // exit; a caller still holding the pointer keeps the table alive.
        static ReleaseInstance releaseInstance;
    });
    return _instance;
}

ServerConfig::ReleaseInstance::~ReleaseInstance() {
    _instance.reset();
}

ServerType ServerConfig::ClampType(int64_t value) {
    // The unsigned cast lets one comparison catch negative values too: -1 becomes 4294967295 and
    // yields PRO.
    const auto low = static_cast<uint32_t>(value);
    return low <= 7 ? static_cast<ServerType>(low) : PRO;
}

std::shared_ptr<const HostItem> ServerConfig::GetHostItem(const ServerSelection& selection, ServerType type,
                                                          ServerType fallback) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (selection.mode == SERVER_MODE_PRIVATE) {
        if (selection.privateUrl == hostItems[PRIVATE_INDEX]->url) {
            return hostItems[PRIVATE_INDEX];
        }
        // A URL other than the stored one gets an entry of its own that never enters the table, so
        // a candidate can be tried without changing the current server.
        return std::make_shared<HostItem>(selection.privateUrl, "", "PRI");
    }
    if (static_cast<uint32_t>(type) > 7) {
        return hostItems[static_cast<uint32_t>(fallback) <= 7 ? fallback : PRO];
    }
    return hostItems[type];
}

std::shared_ptr<const HostItem> ServerConfig::GetHostItem(ServerType type, ServerType fallback) const {
    // GetSelection releases the mutex before the overload takes it again; the mutex is not
    // recursive.
    return GetHostItem(GetSelection(), type, fallback);
}

std::shared_ptr<const HostItem> ServerConfig::GetHostItemAt(int index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index >= 0 && index < HOST_COUNT ? hostItems[index] : nullptr;
}

void ServerConfig::LoadConfigFromLocal() {
    long type = 0;
    std::string url;
    long mode = 0;
    const bool read = Fenwyr::ConfigFile::Use([&](Fenwyr::ConfigFile& config) {
        type = config.ReadLong(Fenwyr::ConfigAttr::SERVER_TYPE, 0);
        url = config.ReadString(Fenwyr::ConfigAttr::PRI_SERVER_ADDR);
        mode = config.ReadLong(Fenwyr::ConfigAttr::SERVER_MODE, 0);
    });
    if (!read) {
        return;  // the program is ending: the servers stay as they are
    }

    // Taken only after the file was read; type, URL and mode then change together, so GetSelection
    // cannot return a mixture.
    std::lock_guard<std::mutex> lock(m_mutex);
    currentType = ClampType(type);
    hostItems[PRIVATE_INDEX] = std::make_shared<HostItem>(url, "", "PRI");
    currentMode = ClampType(mode);
}

void ServerConfig::SetCurrentServerMode(const ServerMode& mode, bool write, bool notify,
                                        ServerMode fallback) {
    std::string privateUrl;
    ServerMode stored;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An out-of-range mode takes `fallback` as given, without a range check.
        currentMode = static_cast<uint32_t>(mode) <= 7 ? mode : fallback;
        stored = currentMode;
        privateUrl = hostItems[PRIVATE_INDEX]->url;
    }
    // Works on the copies taken above, so file access does not hold up readers of the selection.
    if (write) {
        Fenwyr::ConfigFile::Use([&](Fenwyr::ConfigFile& config) {
            config.Write(Fenwyr::ConfigAttr::SERVER_MODE, static_cast<long>(stored));
            config.Write(Fenwyr::ConfigAttr::PRI_SERVER_ADDR, privateUrl);
        });
    }
    if (notify && wxTheApp) {
        Fenwyr::ChangeServerEvent event(Fenwyr::fwEVT_SERVER_CHANGE, 0, true);
        // QueueEvent takes ownership of its argument, hence the heap clone of the local event.
        wxTheApp->QueueEvent(event.Clone());
    }
}

ServerSelection ServerConfig::GetSelection() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ServerSelection{currentType, currentMode, hostItems[PRIVATE_INDEX]->url};
}

ServerType ServerConfig::GetCurrentType() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return currentType;
}

// Changes memory only; the type is not written to the configuration file, not even by
// SetCurrentServerMode.
void ServerConfig::SetCurrentType(int type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    currentType = ClampType(type);
}

ServerMode ServerConfig::GetCurrentMode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return currentMode;
}

std::string ServerConfig::GetPrivateUrl() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return hostItems[PRIVATE_INDEX]->url;
}

void ServerConfig::SetPrivateUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    hostItems[PRIVATE_INDEX] = std::make_shared<HostItem>(url, "", "PRI");
}

AuthConfig ServerConfig::GetAuthConfig(const ServerSelection& selection) const {
    if (selection.mode == SERVER_MODE_PRIVATE) {
        return authConfigs[PRIVATE_INDEX];
    }
    const auto type = static_cast<uint32_t>(selection.type);
    return authConfigs[type < 8 ? type : 0];
}

AuthConfig ServerConfig::GetAuthConfig() const {
    return GetAuthConfig(GetSelection());
}

// Depends on the type alone: in private mode it still returns the base of the current built-in
// type.
std::string ServerConfig::GetStorageBase() const {
    const auto type = static_cast<uint32_t>(GetCurrentType());
    if (type >= BUILT_IN_COUNT || !storageBases[type]) {
        return std::string();
    }
    return *storageBases[type];
}

}  // namespace Veltrano
