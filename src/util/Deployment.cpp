/*
 * Reads the JSON deployment file into a settings object and answers lookups in it by dotted path.
 * A file goes through a size-limited read, the parser and a check that its root is an object;
 * failing one of these leaves m_root null and puts the reason in m_error and the log. Current and
 * Load share one pointer under a mutex, and a caller holding an older object keeps it unchanged
 * after a Load. The getters go through Find and give an empty result or the fallback for a missing
 * or mistyped value.
 */
#include "util/Deployment.h"

#include <mutex>

#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "util/FileUtil.h"
#include "util/Log.h"

namespace Veltrano {

namespace {

std::mutex g_mutex;
// Null until the first Current or Load; a failed load also sets it, to empty settings.
std::shared_ptr<const Deployment> g_current;

}  // namespace

std::string Deployment::DefaultPath() {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    exe.SetFullName(wxS("deployment.json"));
    return std::string(exe.GetFullPath().utf8_str());
}

namespace {

// The file holds host names, identifiers and keys: a few kilobytes.
constexpr size_t kMaxDeploymentBytes = 1024 * 1024;

// `text` with every control byte (and with `asciiOnly` every byte past ASCII) written
// as \xNN, so that a log line always shows all of it.
std::string Printable(const std::string& text, bool asciiOnly) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    // As unsigned char, bytes from 0x80 up stay positive for the comparisons and the kHex index. A
    // line feed, 0x0a, splits into the digits 0 and a and is written as \x0a.
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f && (c < 0x80 || !asciiOnly)) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The JSON text of the file, or "" with `error` set.
std::string ReadJsonText(const std::string& path, std::string& error) {
    FileUtil::SmallFile file = FileUtil::ReadSmallFile(path, kMaxDeploymentBytes);
    if (file.status != FileUtil::SmallFile::Ok) {
        error = file.reason;
        return "";
    }
    std::string text = std::move(file.bytes);
    // A byte-order mark some editors put first is not part of the JSON text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        error = "a NUL byte at offset " + std::to_string(nul);
        return "";
    }
    return text;
}

}  // namespace

std::shared_ptr<const Deployment> Deployment::FromFile(const std::string& path) {
    auto settings = std::make_shared<Deployment>();
    std::string reason;
    const std::string text = ReadJsonText(path, reason);
    if (reason.empty()) {
        try {
            Poco::JSON::Parser parser;
            Poco::Dynamic::Var root = parser.parse(text);
            if (root.type() == typeid(Poco::JSON::Object::Ptr)) {
                settings->m_root = root.extract<Poco::JSON::Object::Ptr>();
            } else {
                reason = "does not hold a JSON object";
            }
        } catch (const Poco::Exception& e) {
            reason = e.displayText();
        } catch (const std::exception& e) {
            reason = e.what();
        }
        // An empty parser message, or one containing "(null)", is put behind the words "not a JSON
        // text", so that the log line still gives a readable reason.
        if (!settings->m_root && (reason.empty() || reason.find("(null)") != std::string::npos)) {
            reason = "not a JSON text" + (reason.empty() ? std::string() : " (" + reason + ")");
        }
    }
    if (!settings->m_root) {
        settings->m_error = Printable(path + ": " + reason, false);
        // The text contains at least ": ", so an empty conversion can only mean bytes that are not
        // UTF-8.
        wxString line = wxString::FromUTF8(settings->m_error);
        if (line.empty()) {  // not UTF-8
            settings->m_error = Printable(path + ": " + reason, true);
            line = wxString::FromUTF8(settings->m_error);
        }
        VLOG_ERROR("Deployment settings unusable, features that need them will fail: %s", line);
    }
    return settings;
}

std::shared_ptr<const Deployment> Deployment::Current() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Loading under the lock makes threads that arrive together read the file once. A failed load
    // is kept as well and is not tried again by later calls.
    if (!g_current) {
        g_current = FromFile(DefaultPath());
    }
    return g_current;
}

bool Deployment::Load(const std::string& path) {
    // Read before the lock is taken, so callers of Current do not wait for this file.
    auto settings = FromFile(path);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_current = settings;
    return settings->IsLoaded();
}

Poco::Dynamic::Var Deployment::Find(const std::string& path) const {
    if (!m_root) {
        return {};
    }
    Poco::Dynamic::Var node = m_root;
    // Goes down one level per part: for "servers.0.url" the root object gives the array, index 0
    // its first element, and "url" the value. A key that itself contains a dot cannot be reached.
    Poco::StringTokenizer parts(path, ".", Poco::StringTokenizer::TOK_TRIM);
    for (const std::string& part : parts) {
        // The node's type decides how a part is read: "0" is a key in an object but an index in an
        // array.
        if (node.type() == typeid(Poco::JSON::Object::Ptr)) {
            auto object = node.extract<Poco::JSON::Object::Ptr>();
            if (!object || !object->has(part)) {
                return {};
            }
            node = object->get(part);
        } else if (node.type() == typeid(Poco::JSON::Array::Ptr)) {
            auto array = node.extract<Poco::JSON::Array::Ptr>();
            unsigned index = 0;
            if (!array || !Poco::NumberParser::tryParseUnsigned(part, index) || index >= array->size()) {
                return {};
            }
            node = array->get(index);
        } else {
            return {};
        }
    }
    return node;
}

std::string Deployment::GetString(const std::string& path) const {
    Poco::Dynamic::Var value = Find(path);
    // Numbers are not converted: a value written as 8080 without quotes gives the empty string.
    return value.isString() ? value.extract<std::string>() : std::string();
}

Poco::JSON::Object::Ptr Deployment::GetObject(const std::string& path) const {
    Poco::Dynamic::Var value = Find(path);
    return value.type() == typeid(Poco::JSON::Object::Ptr) ? value.extract<Poco::JSON::Object::Ptr>()
                                                           : nullptr;
}

Poco::JSON::Array::Ptr Deployment::GetArray(const std::string& path) const {
    Poco::Dynamic::Var value = Find(path);
    return value.type() == typeid(Poco::JSON::Array::Ptr) ? value.extract<Poco::JSON::Array::Ptr>() : nullptr;
}

Poco::Int64 Deployment::GetInt64(const std::string& path, Poco::Int64 fallback) const {
    const Poco::Dynamic::Var value = Find(path);
    if (!value.isInteger()) {
        return fallback;
    }
    // An unsigned value above the Int64 maximum counts as an integer, but convert throws on it.
    try {
        return value.convert<Poco::Int64>();
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

}  // namespace Veltrano
