#pragma once

#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>

namespace Veltrano {

// Forgiving readers of server replies: a malformed reply, a wrong top-level type or
// a missing member gives an empty result, never an exception. Each call parses with
// its own parser, so both may be used from any thread.
class JSONUtil {
public:
    // The member `key` of the top-level object of `text` (top level only); empty
    // when the text is not an object, the member is missing or is null. A nested
    // member is read by converting the found value to text and calling find again.
    static Poco::Dynamic::Var find(const std::string& text, const std::string& key);

    // The objects of a top-level array. Elements may be objects or strings holding
    // object text; the first element that is neither ends the list there. Any other
    // top-level value gives an empty list.
    static std::vector<Poco::JSON::Object::Ptr> decodeArray(const std::string& text);
};

}  // namespace Veltrano
