#include "util/Secret.h"

namespace Veltrano {

std::string MaskSecret(const std::string& secret) {
    if (secret.empty()) {
        return "(empty)";
    }
    // Short secrets show nothing of themselves.
    const std::string head = secret.size() > 8 ? secret.substr(0, 4) : std::string();
    return head + "\xE2\x80\xA6(" + std::to_string(secret.size()) + ")";
}

}  // namespace Veltrano
