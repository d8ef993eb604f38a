#include "support/FakePrograms.h"

#include <cstdlib>
#include <sstream>

#include <Poco/File.h>
#include <gtest/gtest.h>

#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "util/ChildProcess.h"

namespace Veltrano {
namespace Test {

FakePrograms::FakePrograms() {
    m_dir = MakeTempDir("fake-programs");
    m_dmiDir = m_dir + "/dmi";
    Poco::File(m_dmiDir).createDirectories();
    m_gsettingsLog = m_dir + "/gsettings.log";
    const char* path = std::getenv("PATH");
    // The colon is added only when there is an old PATH to follow it, because an empty entry would
    // mean the current folder.
    m_env.Set("PATH",
              SourceDir() + "/tests/support/bin" + (path && *path ? ":" + std::string(path) : std::string()));
    m_env.Set("VELTRANO_FAKE_DMI_DIR", m_dmiDir);
    m_env.Set("VELTRANO_FAKE_GSETTINGS_LOG", m_gsettingsLog);
    // The dock's settings, compiled as a desktop with that dock installs them.
    const std::string schemas = m_dir + "/schemas";
    Poco::File(schemas).createDirectories();
    WriteFile(schemas + "/com.deepin.dde.dock.gschema.xml",
              "<schemalist>\n"
              "  <schema id=\"com.deepin.dde.dock\" path=\"/com/deepin/dde/dock/\">\n"
              "    <key name=\"hide-mode\" type=\"s\"><default>'keep-showing'</default></key>\n"
              "  </schema>\n"
              "</schemalist>\n");
    RunForOutput({"glib-compile-schemas", schemas}, WaitBoundMs(10000));
    // A failed compilation marks the test as failed here but does not stop it.
    EXPECT_TRUE(Poco::File(schemas + "/gschemas.compiled").exists()) << "glib-compile-schemas " << schemas;
    m_env.Set("GSETTINGS_SCHEMA_DIR", schemas);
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
    // The log is read anew at each turn, and more calls than asked for also count.
    return PumpUntil([&] { return GsettingsCalls().size() >= count; }, timeoutMs);
}

void FakePrograms::WithoutDockSchema() {
    m_env.Set("GSETTINGS_SCHEMA_DIR", MakeTempDir("no-schemas"));
}

void FakePrograms::UseEmptyPath() {
    m_env.Set("PATH", MakeTempDir("empty-path"));
}

}  // namespace Test
}  // namespace Veltrano
