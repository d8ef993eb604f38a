#include "support/ScopedEnv.h"

#include <cstdlib>

namespace Veltrano {
namespace Test {

void ScopedEnv::Set(const std::string& name, const std::string& value) {
    bool saved = false;
    for (const Saved& entry : m_saved) {
        saved = saved || entry.name == name;
    }
    if (!saved) {
        const char* previous = std::getenv(name.c_str());
        m_saved.push_back({name, previous != nullptr, previous ? previous : ""});
    }
    ::setenv(name.c_str(), value.c_str(), 1);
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
