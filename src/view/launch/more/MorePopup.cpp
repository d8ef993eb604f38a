#include "view/launch/more/MorePopup.h"

#include "service/ServerConfig.h"

namespace Veltrano {
namespace Fenwyr {

int MorePopup::GetOptionCount() {
    return ServerConfig::GetServerConfig()->GetCurrentMode() == SERVER_MODE_PRIVATE ? 2 : 3;
}

}  // namespace Fenwyr
}  // namespace Veltrano
