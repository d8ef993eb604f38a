/*
 * Reads the stored meeting status through ConfigFile::Use, starting from idle so a skipped
 * callback still yields a value.
 */
#include "model/Meeting.h"

#include "util/Config.h"

namespace Veltrano {
namespace Fenwyr {

long ReadMeetingStatus() {
    long status = MEETING_STATUS_IDLE;
    ConfigFile::Use([&status](ConfigFile& config) {
        status = config.ReadLong(ConfigAttr::MEETING_STATUS, MEETING_STATUS_IDLE);
    });
    return status;
}

}  // namespace Fenwyr
}  // namespace Veltrano
