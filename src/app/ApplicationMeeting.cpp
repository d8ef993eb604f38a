// Meeting requests, hang-up, leave and quit: the application's handlers over the
// join and leave flows.
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/log.h>

#include "app/Application.h"
#include "app/EngineEvents.h"
#include "app/MeetingCommands.h"
#include "app/MeetingFlow.h"
#include "app/MeetingWindows.h"
#include "service/ServerConfig.h"
#include "util/Log.h"
#include "view/widget/VideoRendererFactory.h"

namespace Veltrano {
namespace Fenwyr {

void Application::InitEngineObservers() {
    WindowMeetingHost::Services services;
    services.frame = [this] { return m_mainFrame; };
    services.inhibitScreenSaver = [this] { m_systemService.InhibitScreenSaver(); };
    services.unInhibitScreenSaver = [this] { m_systemService.UnInhibitScreenSaver(); };
    services.isPrivateServer = [this] {
        return m_serverConfig && m_serverConfig->GetCurrentMode() == SERVER_MODE_PRIVATE;
    };
    services.uploadLogs = [this](const std::vector<std::string>& meetingLogs) { StartLogsUploadTask(meetingLogs); };
    services.exitMainLoop = [this] { ExitMainLoop(); };
    services.streams = [this] { return m_videoStreamController; };
    services.renderProvider = [this] { return m_renderFactory; };
    services.releaseMemory = [this] { ReleaseMemorySoon(); };
    services.startSharing = [this] {
        if (m_handlers.commands) m_handlers.commands->StartSharing();
    };
    m_meetingHost = std::make_unique<WindowMeetingHost>(std::move(services));
    m_handlers.MakeEvents(*m_meetingHost, m_meeting, m_sharingFlag, m_engine.get());
    // For the engine's whole life: its levels and device data also arrive outside meetings.
    m_engine->getConferenceManager()->getAudioManager()->setObserver(m_handlers.events.get());
}

void Application::InitMeetingFlow() {
    MeetingHandlers::Outside outside;
    outside.engine = m_engine.get();
    outside.navigator = m_navigateController;
    outside.settings = m_settingController;
    outside.updates = m_updateController;
    outside.agent = [this] { return NotificationAgent(); };
    outside.statisticsTimer = &m_statisticsTimer;
    m_handlers.MakeFlowAndCommands(
        *m_meetingHost, MeetingFlowState{m_meeting, m_videoStreamController, m_shareOnJoin, m_joinTime, m_hangingUp},
        outside);
}

void Application::OnJoinMeeting(JoinMeetingEvent& event) {
    if (m_handlers.flow) m_handlers.flow->OnJoinMeeting(event);
}

void Application::OnJoinFinal(const JoinMeetingEvent& event, int32_t code) {
    if (m_handlers.flow) m_handlers.flow->OnJoinFinal(event, code);
}

void Application::OnJoined(bool micOn, bool cameraOn) {
    if (m_handlers.flow) m_handlers.flow->OnJoined(micOn, cameraOn);
}

void Application::UpdateRoomNumber() {
    if (m_handlers.flow) m_handlers.flow->UpdateRoomNumber();
}

void Application::RegisterVexMEObserver() {
    if (m_handlers.flow) m_handlers.flow->RegisterVexMEObserver();
}

void Application::UnregisterVexMEObserver() {
    if (m_handlers.flow) m_handlers.flow->UnregisterVexMEObserver();
}

void Application::OnHangup(HangupEvent&) {
    if (m_handlers.flow) m_handlers.flow->OnHangup();
}

void Application::DoLeave() {
    if (m_handlers.flow) m_handlers.flow->DoLeave();
}

void Application::DoDismiss() {
    if (m_handlers.flow) m_handlers.flow->DoDismiss();
}

void Application::OnLeave() {
    if (m_handlers.flow) m_handlers.flow->OnLeave();
}

namespace {

// What a stop answers every modal box: "cancel", without showing it.
class RefuseModalBoxes : public wxModalDialogHook {
public:
    RefuseModalBoxes() { Register(); }
    ~RefuseModalBoxes() override { Unregister(); }

protected:
    int Enter(wxDialog*) override {
        VLOG_INFO("Quit: a modal window is not shown.");
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

void Application::OnQuitApp(QuitAppEvent&) {
    Quit(false);
}

void Application::Quit(bool stop) {
    // A quit asked for while the client still starts (the toolkit dispatches events while
    // windows are made) is kept for the main loop; OnInit leaves its remaining steps out.
    if (!IsMainLoopRunning()) {
        m_quitPending = true;
        m_stopPending = m_stopPending || stop;
        return;
    }
    // A stop asks nothing: neither the update offer of the quit nor a box that ending an
    // open one leads to (the rejoin prompt's "cancel" leaves the meeting) may wait for an
    // answer nobody gives.
    if (stop && !m_refuseBoxes) {
        m_refuseBoxes = std::make_unique<RefuseModalBoxes>();
    }
    // A modal box (the user agreement at login, a prompt in a meeting) runs a loop of its
    // own inside the main loop, which would keep the program running: end it first, with
    // an answer that is neither of its buttons. ExitMainLoop then ends the main loop once
    // the box's loop has returned to it.
    for (wxWindow* window : wxTopLevelWindows) {
        // The language's own cast: wx's class records stop at the nearest class that
        // declares one, which is not always the window's real type.
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal()) {
            VLOG_INFO("Quit: closing a modal window.");
            dialog->EndModal(wxID_CANCEL);
        }
    }
    QuitApp(stop);
}

void Application::ExitMainLoop() {
    wxEventLoopBase* const main = GetMainLoop();
    wxEventLoopBase* const active = wxEventLoopBase::GetActive();
    if (main && active && active != main) {
        // Inside a nested loop the toolkit's own call does nothing. Scheduled here, the
        // main loop ends when the nested loops (ended by now) have returned to it.
        main->ScheduleExit(0);
        return;
    }
    wxApp::ExitMainLoop();
}

void Application::QuitApp(bool stop) {
    if (m_handlers.flow) {
        m_handlers.flow->QuitApp(stop);
    } else {
        // A stop before start-up made the flows.
        VLOG_INFO("Quit requested.");
        ExitMainLoop();
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
