#include "model/Meeting.h"

#include "util/Config.h"

namespace Veltrano {
namespace Fenwyr {

long ReadMeetingStatus() {
    ConfigFile config;
    return config.ReadLong(ConfigAttr::MEETING_STATUS, MEETING_STATUS_IDLE);
}

}  // namespace Fenwyr
}  // namespace Veltrano
