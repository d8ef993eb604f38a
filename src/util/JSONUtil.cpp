#include "util/JSONUtil.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>

namespace Veltrano {

namespace {

Poco::Dynamic::Var Parse(const std::string& text) {
    Poco::JSON::Parser parser(new Poco::JSON::ParseHandler());
    return parser.parse(text);
}

}  // namespace

Poco::Dynamic::Var JSONUtil::find(const std::string& text, const std::string& key) {
    try {
        const auto object = Parse(text).extract<Poco::JSON::Object::Ptr>();
        // A JSON null is stored as an empty value, the same as a missing member.
        return object->get(key);
    } catch (const Poco::Exception&) {
        return {};
    }
}

std::vector<Poco::JSON::Object::Ptr> JSONUtil::decodeArray(const std::string& text) {
    std::vector<Poco::JSON::Object::Ptr> objects;
    try {
        const Poco::Dynamic::Var root = Parse(text);
        if (root.type() != typeid(Poco::JSON::Array::Ptr)) {
            return objects;
        }
        const auto array = root.extract<Poco::JSON::Array::Ptr>();
        for (const auto& element : *array) {
            // A string element holds the object's text; anything else is written
            // out as JSON and read back, so that only objects pass.
            const std::string elementText =
                element.isString() ? element.extract<std::string>() : element.convert<std::string>();
            objects.push_back(Parse(elementText).extract<Poco::JSON::Object::Ptr>());
        }
    } catch (const Poco::Exception&) {
        // Keep what was collected before the first element that is not an object.
    }
    return objects;
}

}  // namespace Veltrano
