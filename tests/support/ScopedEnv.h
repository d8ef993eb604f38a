#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Veltrano {
namespace Test {

// Sets environment variables for a while: Restore() (or the destructor) puts back
// what each variable held before it was first set here, or removes it.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv() { Restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);
    void Restore();

private:
    void Save(const std::string& name);
    struct Saved {
        std::string name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> m_saved;
};

}  // namespace Test
}  // namespace Veltrano
