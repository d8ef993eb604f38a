#include "util/Deployment.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace Veltrano {

namespace {

std::mutex g_mutex;
std::shared_ptr<const Deployment> g_current;

}  // namespace

std::string Deployment::DefaultPath() {
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    exe.SetFullName(wxS("deployment.json"));
    return std::string(exe.GetFullPath().utf8_str());
}

std::shared_ptr<const Deployment> Deployment::FromFile(const std::string& path) {
    auto settings = std::make_shared<Deployment>();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        settings->m_error = "cannot open " + path;
    } else {
        std::stringstream text;
        text << in.rdbuf();
        try {
            Poco::JSON::Parser parser;
            Poco::Dynamic::Var root = parser.parse(text.str());
            if (root.type() == typeid(Poco::JSON::Object::Ptr)) {
                settings->m_root = root.extract<Poco::JSON::Object::Ptr>();
            } else {
                settings->m_error = path + " does not hold a JSON object";
            }
        } catch (const Poco::Exception& e) {
            settings->m_error = path + ": " + e.displayText();
        } catch (const std::exception& e) {
            settings->m_error = path + ": " + e.what();
        }
    }
    if (!settings->m_error.empty()) {
        wxLogError("Deployment settings unusable, features that need them will fail: %s",
                   settings->m_error.c_str());
    }
    return settings;
}

std::shared_ptr<const Deployment> Deployment::Current() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current) {
        g_current = FromFile(DefaultPath());
    }
    return g_current;
}

bool Deployment::Load(const std::string& path) {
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
    Poco::StringTokenizer parts(path, ".", Poco::StringTokenizer::TOK_TRIM);
    for (const std::string& part : parts) {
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

}  // namespace Veltrano
