#pragma once

#include <string>

namespace Veltrano {
namespace Test {

// Writes to `path` a copy of the shipped deployment settings whose servers all point
// at `baseUrl` and whose storage bases are `storageBase` (empty: `baseUrl` + "/mfs"),
// e.g. beside a copy of the client program.
void WriteDeployment(const std::string& path, const std::string& baseUrl,
                     const std::string& storageBase = "");

// Replaces the deployment settings in force with a copy of the shipped ones whose
// servers and storage bases all point at `baseUrl`; the shipped settings return when
// it goes. A ServerConfig made meanwhile takes these addresses.
class ScopedDeployment {
public:
    explicit ScopedDeployment(const std::string& baseUrl);
    ~ScopedDeployment();
    ScopedDeployment(const ScopedDeployment&) = delete;
    ScopedDeployment& operator=(const ScopedDeployment&) = delete;
};

}  // namespace Test
}  // namespace Veltrano
