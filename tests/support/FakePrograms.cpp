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
    m_env.Set("PATH",
              SourceDir() + "/tests/support/bin" + (path && *path ? ":" + std::string(path) : std::string()));
    m_env.Set("VELTRANO_FAKE_DMI_DIR", m_dmiDir);
    m_env.Set("VELTRANO_FAKE_GSETTINGS_LOG", m_gsettingsLog);
}

FakePrograms::~FakePrograms() = default;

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
    m_env.Set("PATH", MakeTempDir("empty-path"));
}

}  // namespace Test
}  // namespace Veltrano
