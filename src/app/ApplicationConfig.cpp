#include "app/Application.h"

#include "util/Config.h"

namespace Veltrano {
namespace Fenwyr {

void Application::SetupConfigurations() {
    ConfigFile config;
    config.Write(ConfigAttr::MEETING_STATUS, 0L);

    // Keep what the user chose before; an entry or a group of the name counts.
    auto writeWhenAbsent = [&config](const std::string& key, auto value) {
        const wxString name = ConfigKeyName(key);
        if (!config->HasEntry(name) && !config->HasGroup(name)) {
            config.Write(key, value);
        }
    };
    writeWhenAbsent(ConfigAttr::AGREEMENT_VER, std::string());
    writeWhenAbsent(ConfigAttr::SERVER_MODE, 0L);
    writeWhenAbsent(ConfigAttr::SERVER_TYPE, 0L);
    writeWhenAbsent(ConfigAttr::PRI_SERVER_ADDR, std::string());

    config.Write(ConfigAttr::SERVER_TYPE, 0L);
    config.Write(ConfigAttr::DEFAULT_AUTH, 0L);
}

}  // namespace Fenwyr
}  // namespace Veltrano
