// Meeting requests and quitting. The join and leave flows come with the launch and
// meeting screens; until then their events are logged and dropped.
#include <wx/log.h>

#include "app/Application.h"
#include "control/UpdateController.h"

namespace Veltrano {
namespace Fenwyr {

void Application::OnJoinMeeting(JoinMeetingEvent& event) {
    wxLogInfo("Meeting request (action %d) dropped: no meeting screen yet.",
              static_cast<int>(event.m_action));
}

void Application::OnHangup(HangupEvent&) {
    wxLogInfo("Hang-up dropped: no meeting running.");
}

void Application::OnQuitApp(QuitAppEvent&) {
    // Offering a downloaded update before quitting comes with the update screens;
    // without a ready package the program ends at once.
    if (m_updateController && m_updateController->ReadyToInstall()) {
        wxLogInfo("A downloaded update is ready; it will be offered at the next quit flow.");
    }
    wxLogInfo("Quit requested.");
    ExitMainLoop();
}

}  // namespace Fenwyr
}  // namespace Veltrano
