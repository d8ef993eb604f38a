// Hang-up, leave, end, the way back to the launch screen, and quitting.
#include <wx/log.h>

#include "app/MeetingFlow.h"
#include "control/SettingController.h"
#include "control/UpdateController.h"
#include "control/VideoStreamController.h"
#include "util/Log.h"
#include "view/widget/MessageBox.h"

namespace Veltrano {
namespace Fenwyr {

void MeetingFlow::OnHangup() {
    // A second hang-up while the prompt is open (its nested loop runs events) or
    // while the leave runs does nothing.
    if (m_state.hangingUp.load()) {
        return;
    }
    m_state.hangingUp.store(true);
    if (m_state.meeting.m_role > VexME::Role::Host) {
        DoLeave();
    } else {
        const int answer = m_host.AskLeaveOrEnd();
        if (!m_inMeeting) {
            // The meeting ended while the prompt was open, which closed it.
            VLOG_INFO("Hang-up prompt closed: the meeting ended meanwhile.");
        }
        switch (m_inMeeting ? answer : vtMessageBox::ID_CLOSED) {
            case PROMPT_LEAVE_MEETING:
                DoLeave();
                break;
            case PROMPT_END_MEETING:
                DoDismiss();
                break;
            default:
                break;
        }
    }
    m_state.hangingUp.store(false);
}

void MeetingFlow::DoLeave() {
    Leave(false);
}

void MeetingFlow::DoDismiss() {
    Leave(true);
}

void MeetingFlow::Leave(bool end) {
    VexME::VexConferenceManagerI* conference = Conference();
    if (m_host.HasMeetingPanel() && m_host.PanelMediaState() == MEDIA_STATE_SENDING_SHARE) {
        conference->getDesktopManager()->stopDesktopShareAsync([](int32_t) {});
    }
    // The engine reports nothing back for either; the client does not wait.
    if (end) {
        conference->endConference();
    } else {
        conference->leaveConference();
    }
    // After the events already queued, also when called from inside another handler.
    m_host.Post(WhileAlive([this] { OnLeave(); }));
}

void MeetingFlow::OnLeave() {
    if (!m_inMeeting) {
        // Another way out ran first (a remote cancel and a hang-up, a dismissal and a
        // leave): everything below is done already.
        VLOG_INFO("Leave step without an active meeting: nothing to do.");
        return;
    }
    m_inMeeting = false;

    if (!m_host.IsPrivateServer()) {
        m_host.UploadMeetingLogs(m_meetingLogs);
    }
    m_meetingLogs.clear();
    UnregisterVexMEObserver();

    VideoStreamController* streams = m_state.videoStreamController;
    m_state.videoStreamController = nullptr;
    delete streams;

    m_host.LeaveMeetingScreen();
    m_state.meeting.ResetIdle();
    m_state.shareOnJoin = false;
    m_host.SetupApplicationLog();
    if (m_parts.settings) {
        m_parts.settings->LoadConfig();
    }
    m_host.UnInhibitScreenSaver();
    if (m_parts.updates) {
        m_parts.updates->Check(true);
    }

    // One exit for leave, end, dismissal, a failed rejoin and a kick-out: the agent
    // then takes remote commands again.
    m_requestState->store(MEETING_STATUS_IDLE);
    WriteMeetingStatus(MEETING_STATUS_IDLE);
    ReportState();
}

void MeetingFlow::QuitApp(bool stop) {
    UpdateController* updates = m_parts.updates;
    bool force = false;
    std::string version;
    std::string notes;
    if (!stop && updates && updates->HasUpdate(force, version, notes) && updates->ReadyToInstall()) {
        if (m_host.AskQuitWithUpdate() == vtMessageBox::ID_AFFIRMATIVE) {
            VLOG_INFO("Quit: installing the downloaded update first.");
            updates->Install();
            return;
        }
    }
    VLOG_INFO("Quit requested.");
    m_host.ExitMainLoop();
}

}  // namespace Fenwyr
}  // namespace Veltrano
