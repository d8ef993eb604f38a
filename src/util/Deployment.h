#pragma once

#include <memory>
#include <string>

#include <Poco/JSON/Object.h>

namespace Veltrano {

// The deployment settings: host names, client credentials, identifiers and keys that
// differ per deployment. They are read from "deployment.json" beside the executable
// and never written into the code. A missing or malformed file leaves every value
// empty and is reported once in the log.
class Deployment {
public:
    // The settings in force; loaded from beside the executable on first use.
    static std::shared_ptr<const Deployment> Current();
    // Replaces the settings in force with those of another file (tests, tools).
    // Returns false (and installs empty settings) when the file cannot be used.
    static bool Load(const std::string& path);
    // The file that Current() loads by default.
    static std::string DefaultPath();

    bool IsLoaded() const { return m_root != nullptr; }
    const std::string& Error() const { return m_error; }

    // Values by a dotted path ("servers.0.url" names element 0 of the array "servers").
    // A missing value or one of another type gives the empty value.
    std::string GetString(const std::string& path) const;
    Poco::JSON::Object::Ptr GetObject(const std::string& path) const;
    Poco::JSON::Array::Ptr GetArray(const std::string& path) const;
    // A whole number, or `fallback` when the value is missing, not a whole number or outside
    // 64 bits.
    Poco::Int64 GetInt64(const std::string& path, Poco::Int64 fallback) const;

private:
    static std::shared_ptr<const Deployment> FromFile(const std::string& path);
    Poco::Dynamic::Var Find(const std::string& path) const;

    Poco::JSON::Object::Ptr m_root;
    std::string m_error;
};

}  // namespace Veltrano
