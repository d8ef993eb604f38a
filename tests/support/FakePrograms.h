#pragma once

#include <string>
#include <vector>

#include "support/ScopedEnv.h"

namespace Veltrano {
namespace Test {

// Puts the stand-in programs of tests/support/bin first on PATH for one test and
// gives them their files: `gsettings` appends each call's arguments as a line to
// GsettingsCalls(); `cat` answers /sys/class/dmi/id/<name> from SetDmi() (a name not set
// there is missing, as on a virtual machine: cat says so on its standard error). The
// desktop has the dock's settings schema (GSETTINGS_SCHEMA_DIR names a folder that holds
// it) unless WithoutDockSchema() is called before the process first looks for it. The
// previous environment comes back on destruction.
class FakePrograms {
public:
    FakePrograms();
    ~FakePrograms();
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    // The contents of the DMI file `name` (e.g. "sys_vendor"), written as is.
    void SetDmi(const std::string& name, const std::string& content);

    // The recorded gsettings calls, oldest first.
    std::vector<std::string> GsettingsCalls() const;
    // Waits (bounded, pumping wx events) until `count` gsettings calls are recorded.
    bool WaitForGsettingsCalls(size_t count, int timeoutMs = 5000) const;

    // Replaces PATH with a folder that holds no program at all.
    void UseEmptyPath();

    // A desktop without the dock: no settings schema of it anywhere. GLib reads its schema
    // folders once per process, so this counts only before the first lookup.
    void WithoutDockSchema();

private:
    std::string m_dir;
    std::string m_dmiDir;
    std::string m_gsettingsLog;
    ScopedEnv m_env;
};

}  // namespace Test
}  // namespace Veltrano
