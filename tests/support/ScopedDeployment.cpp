/*
 * Derives a deployment file from the shipped JSON by changing selected values in the parsed tree,
 * and can put such a file in force for the life of an object. The constructor writes the copy to a
 * temporary folder and loads it, which changes settings shared by the whole process.
 */
#include "support/ScopedDeployment.h"

#include <sstream>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "support/TestEnv.h"
#include "util/Deployment.h"

namespace Veltrano {
namespace Test {
namespace {

std::string Stringify(const Poco::JSON::Object& object) {
    std::ostringstream text;
    object.stringify(text);
    return text.str();
}

}  // namespace

void WriteDeployment(const std::string& path, const std::string& baseUrl, const std::string& storageBase,
                     const DeploymentNumbers& numbers) {
    Poco::JSON::Parser parser;
    auto root = parser.parse(ReadFile(Deployment::DefaultPath())).extract<Poco::JSON::Object::Ptr>();
    if (!baseUrl.empty()) {
        auto servers = root->getArray("servers");
        for (size_t i = 0; i < servers->size(); ++i) {
            // getObject() returns a shared pointer into the tree, so this changes `root` itself.
            servers->getObject(static_cast<unsigned>(i))->set("url", baseUrl);
        }
        const std::string storage = storageBase.empty() ? baseUrl + "/mfs" : storageBase;
        root->set("storageBaseProduction", storage);
        root->set("storageBaseTest", storage);
    }
    // Applied last, so a number given under a name set above wins; a name not yet there is added.
    for (const auto& number : numbers) {
        root->set(number.first, static_cast<Poco::Int64>(number.second));
    }
    WriteFile(path, Stringify(*root));
}

ScopedDeployment::ScopedDeployment(const std::string& baseUrl, const DeploymentNumbers& numbers) {
    const std::string path = MakeTempDir("deployment") + "/deployment.json";
    WriteDeployment(path, baseUrl, "", numbers);
    Deployment::Load(path);
}

ScopedDeployment::~ScopedDeployment() {
    // Loads the shipped file, not the settings in force before construction, so the end of an
    // inner scope also ends an outer one's settings.
    Deployment::Load(Deployment::DefaultPath());
}

}  // namespace Test
}  // namespace Veltrano
