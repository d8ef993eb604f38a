#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Veltrano {

// Index of a built-in server environment, 0 to 7.
enum ServerType : int32_t {
    PRO = 0,
    UAT = 1,
    FAT = 2,
    DEV = 3,
    QOE_FAT = 4,
    BE_FAT = 5,
    STRESS_TEST = 6,
    PRE_PRO = 7,
};

// 1 selects the private server; every other value the built-in table.
using ServerMode = int32_t;
constexpr ServerMode SERVER_MODE_PRIVATE = 1;

// One API server entry.
struct HostItem {
    HostItem(std::string url, std::string tag, std::string name)
        : url(std::move(url)), tag(std::move(tag)), name(std::move(name)) {}
    std::string url;   // scheme and host, no path and no trailing slash
    std::string tag;   // "mix" for test environments; sent as "Server-Name"
    std::string name;  // display name
};

// One set of client credentials of the account service.
struct AuthConfig {
    ~AuthConfig() = default;
    std::string appId;
    std::string appKey;
    std::string productId;
};

// A consistent copy of the current selection.
struct ServerSelection {
    ServerType type = PRO;
    ServerMode mode = 0;
    std::string privateUrl;
};

// The table of server environments and the current selection. The built-in values
// come from the deployment settings. The selection is shared by several threads:
// it is guarded by a mutex and read through accessors that return copies.
class ServerConfig {
public:
    static constexpr int HOST_COUNT = 9;
    static constexpr int BUILT_IN_COUNT = 8;
    static constexpr int PRIVATE_INDEX = 8;

    ServerConfig();

    static std::shared_ptr<ServerConfig> GetServerConfig();

    // The entry for a type under the current mode: the private entry in mode 1; the
    // fallback's entry for a type above 7; else the type's entry.
    std::shared_ptr<const HostItem> GetHostItem(ServerType type, ServerType fallback) const;
    // The same rule for a given selection (a check that tries a server uses its own).
    std::shared_ptr<const HostItem> GetHostItem(const ServerSelection& selection, ServerType type,
                                                ServerType fallback) const;

    void LoadConfigFromLocal();
    void SetCurrentServerMode(const ServerMode& mode, bool write, bool notify, ServerMode fallback);

    // The selection.
    ServerSelection GetSelection() const;
    ServerType GetCurrentType() const;
    // A type outside 0 to 7 selects 0.
    void SetCurrentType(int type);
    ServerMode GetCurrentMode() const;
    std::string GetPrivateUrl() const;
    void SetPrivateUrl(const std::string& url);

    // The credential set in force: the private set in mode 1, else the type's set
    // (entry 0 for a type out of range).
    AuthConfig GetAuthConfig() const;
    AuthConfig GetAuthConfig(const ServerSelection& selection) const;
    const AuthConfig& GetAuthConfigAt(int index) const { return authConfigs[index]; }

    // The file-storage base of the current type; empty when it has none.
    std::string GetStorageBase() const;
    std::shared_ptr<const std::string> GetStorageBasePtr(int index) const { return storageBases[index]; }

    const std::string& GetWebHost() const { return webHost; }
    std::shared_ptr<const HostItem> GetHostItemAt(int index) const;

    class ReleaseInstance {
    public:
        ~ReleaseInstance();
    };

private:
    static ServerType ClampType(int64_t value);

    mutable std::mutex m_mutex;
    std::shared_ptr<const HostItem> hostItems[HOST_COUNT];
    std::shared_ptr<const std::string> storageBases[BUILT_IN_COUNT];
    AuthConfig authConfigs[HOST_COUNT];
    std::string webHost;
    ServerType currentType = PRO;
    ServerMode currentMode = 0;

    static std::shared_ptr<ServerConfig> _instance;
    static std::once_flag flag;
};

}  // namespace Veltrano
