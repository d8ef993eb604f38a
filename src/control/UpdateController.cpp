#include "control/UpdateController.h"

#include <wx/log.h>

namespace Veltrano {

void UpdateController::Check(bool throttled) {
    wxLogInfo("Update check (%s): no update service configured.", throttled ? "throttled" : "periodic");
}

bool UpdateController::HasUpdate(bool& force, std::string& version, std::string& notes) {
    force = false;
    version.clear();
    notes.clear();
    return false;
}

void UpdateController::Install() {
    wxLogWarning("Update install asked for, but no update was downloaded.");
}

bool UpdateController::ReadyToInstall() {
    return false;
}

void UpdateController::Reset() {}

}  // namespace Veltrano
