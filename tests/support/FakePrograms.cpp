#include "support/FakePrograms.h"

#include <cstdlib>
#include <sstream>

#include <Poco/File.h>

#include "support/TestApp.h"
#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

FakePrograms::FakePrograms() {
    m_dir = MakeTempDir("fake-programs");
    m_dmiDir = m_dir + "/dmi";
    Poco::File(m_dmiDir).createDirectories();
    m_gsettingsLog = m_dir + "/gsettings.log";
    const char* path = std::getenv("PATH");
    Set("PATH",
        SourceDir() + "/tests/support/bin" + (path && *path ? ":" + std::string(path) : std::string()));
    Set("VELTRANO_FAKE_DMI_DIR", m_dmiDir);
    Set("VELTRANO_FAKE_GSETTINGS_LOG", m_gsettingsLog);
}

FakePrograms::~FakePrograms() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second.first) {
            ::setenv(it->first.c_str(), it->second.second.c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
}

void FakePrograms::Set(const std::string& name, const std::string& value) {
    const char* previous = std::getenv(name.c_str());
    m_saved.push_back({name, {previous != nullptr, previous ? previous : ""}});
    ::setenv(name.c_str(), value.c_str(), 1);
}

void FakePrograms::SetDmi(const std::string& name, const std::string& content) {
    WriteFile(m_dmiDir + "/" + name, content);
}

std::vector<std::string> FakePrograms::GsettingsCalls() const {
    std::vector<std::string> calls;
    std::istringstream in(ReadFile(m_gsettingsLog));
    for (std::string line; std::getline(in, line);) {
        calls.push_back(line);
    }
    return calls;
}

bool FakePrograms::WaitForGsettingsCalls(size_t count, int timeoutMs) const {
    return PumpUntil([&] { return GsettingsCalls().size() >= count; }, timeoutMs);
}

void FakePrograms::UseEmptyPath() {
    Set("PATH", MakeTempDir("empty-path"));
}

}  // namespace Test
}  // namespace Veltrano
