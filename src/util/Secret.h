#pragma once

#include <string>

namespace Veltrano {

// A secret (token, key, client secret, login text) as it may appear in a log line:
// its first four characters and its length, e.g. "eyJh…(812)". Never log a secret
// any other way.
std::string MaskSecret(const std::string& secret);

}  // namespace Veltrano
