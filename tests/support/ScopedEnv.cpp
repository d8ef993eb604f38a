/*
 * Records a variable's state before each change, so that Restore() can undo them all and leave the
 * object ready for reuse.
 */
#include "support/ScopedEnv.h"

#include <cstdlib>

namespace Veltrano {
namespace Test {

// Only the first call for a name records: with A=1, setting 2 and then 3 still restores 1. wasSet
// tells an empty variable from an absent one.
void ScopedEnv::Save(const std::string& name) {
    for (const Saved& entry : m_saved) {
        if (entry.name == name) {
            return;
        }
    }
    const char* previous = std::getenv(name.c_str());
    m_saved.push_back({name, previous != nullptr, previous ? previous : ""});
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
}

void ScopedEnv::Restore() {
    for (const Saved& entry : m_saved) {
        if (entry.wasSet) {
            ::setenv(entry.name.c_str(), entry.value.c_str(), 1);
        } else {
            ::unsetenv(entry.name.c_str());
        }
    }
    m_saved.clear();
}

}  // namespace Test
}  // namespace Veltrano
