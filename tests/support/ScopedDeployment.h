#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Veltrano {
namespace Test {

// Whole-number settings to put in place of the shipped ones ("answerMaxBytes" = 1000, ...).
using DeploymentNumbers = std::map<std::string, int64_t>;

// Writes to `path` a copy of the shipped deployment settings whose servers all point
// at `baseUrl` (empty: the shipped servers) and whose storage bases are `storageBase`
// (empty: `baseUrl` + "/mfs"), with `numbers` in place of the shipped values, e.g.
// beside a copy of the client program.
void WriteDeployment(const std::string& path, const std::string& baseUrl, const std::string& storageBase = "",
                     const DeploymentNumbers& numbers = {});

// Replaces the deployment settings in force with a copy of the shipped ones whose
// servers and storage bases all point at `baseUrl` (empty: as shipped) and with `numbers`
// in place of the shipped values; the shipped settings return when it goes. A ServerConfig made meanwhile takes these addresses.
class ScopedDeployment {
public:
    explicit ScopedDeployment(const std::string& baseUrl, const DeploymentNumbers& numbers = {});
    ~ScopedDeployment();
    ScopedDeployment(const ScopedDeployment&) = delete;
    ScopedDeployment& operator=(const ScopedDeployment&) = delete;
};

}  // namespace Test
}  // namespace Veltrano
