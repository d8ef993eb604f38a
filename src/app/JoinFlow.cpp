// Create, share, join and cancel requests, from the request to the running meeting
// screen.
#include <chrono>

#include <wx/log.h>

#include "app/MeetingFlow.h"
#include "control/NavigateController.h"
#include "control/NotificationAgent.h"
#include "control/VideoStreamController.h"
#include "util/Config.h"
#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

// Takes one meeting request at a time from the GUI to a running meeting screen. OnJoinMeeting
// claims the shared request state, starts the engine and shows the joining box. The engine's
// completion goes through OnJoinFinal, which queues JoinFinal as a step. JoinFinal drops results
// of withdrawn requests, reports failures, or sets provisional meeting values and calls OnJoined,
// which fills the screen from the engine's conference information. The request state moves from
// idle to joining to in meeting, and is copied to the config file on the way; OnLeave brings it
// back to idle.
const char* const EXCLUDED_AUDIO_DEVICE = "Soundflower (2ch)";

namespace {

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Cancel and unknown actions are left out, so they pass even while a request is under way.
bool IsEngineRequest(int action) {
    return action == JoinMeetingEvent::CREATE || action == JoinMeetingEvent::SHARE ||
           action == JoinMeetingEvent::JOIN;
}

}  // namespace

void WriteMeetingStatus(long status) {
    ConfigFile config;
    config.Write(ConfigAttr::MEETING_STATUS, status);
}  // written back here, before the caller's next step

// The caller's flags say "on" while the engine's say "muted", so both are inverted: cameraOn true
// gives startVideoMuted false. The resolution list and its enabled flags have one entry each per
// size and must stay the same length.
VexME::VexConfiguration MakeJoinConfiguration(bool cameraOn, bool micOn, const std::string& exeDir) {
    VexME::VexConfiguration configuration;
    configuration.video.resolutions = {180, 360, 720, 1080};
    configuration.video.resolutionEnabled = {true, true, true, true};
    configuration.maxResolution = 1080;
    configuration.video.startVideoMuted = !cameraOn;
    configuration.startAudioMuted = !micOn;
    configuration.excludedAudioDevice = EXCLUDED_AUDIO_DEVICE;
    configuration.resourcePath = exeDir;
    return configuration;
}

MeetingFlow::MeetingFlow(MeetingHost& host, MeetingFlowState state, Parts parts)
    : m_host(host), m_state(state), m_parts(std::move(parts)) {}

// Wraps a step that captures the raw `this`. The closure holds only a weak reference to m_alive,
// so a step still queued when the flow is destroyed finds it expired and does nothing.
std::function<void()> MeetingFlow::WhileAlive(std::function<void()> step) {
    std::weak_ptr<int> alive = m_alive;
    return [alive, step] {
        if (!alive.expired()) {
            step();
        }
    };
}

void MeetingFlow::ReportState() {
    if (!m_parts.agent) {
        return;
    }
    // The agent is fetched anew for each report and may be null; the shared pointer keeps it alive
    // until syncState returns.
    if (std::shared_ptr<NotificationAgentI> agent = m_parts.agent()) {
        agent->syncState();
    }
}

void MeetingFlow::RegisterVexMEObserver() {
    m_parts.engine->getConferenceManager()->setObserver(m_parts.observers.conference);
    m_parts.engine->getConferenceManager()->getVideoManager()->setObserver(m_parts.observers.video);
    m_parts.engine->getConferenceManager()->getDesktopManager()->setObserver(m_parts.observers.desktop);
}

void MeetingFlow::UnregisterVexMEObserver() {
    m_parts.engine->getConferenceManager()->setObserver(nullptr);
    m_parts.engine->getConferenceManager()->getVideoManager()->setObserver(nullptr);
    m_parts.engine->getConferenceManager()->getDesktopManager()->setObserver(nullptr);
}

// The closure shares ownership of the atomic instead of capturing `this`, so it can be read from
// other threads and stays valid after the flow is gone.
std::function<int()> MeetingFlow::RequestStateReader() const {
    std::shared_ptr<std::atomic<int>> state = m_requestState;
    return [state] { return state->load(); };
}

void MeetingFlow::OnJoinMeeting(const JoinMeetingEvent& event) {
    if (IsEngineRequest(event.m_action)) {
        // One request at a time: the joining box and the engine belong to the one taken.
        const int state = m_requestState->load();
        if (state != MEETING_STATUS_IDLE) {
            VLOG_INFO("Meeting request (action %d) refused: %s.", static_cast<int>(event.m_action),
                      state == MEETING_STATUS_JOINING ? "another request is under way" : "in a meeting");
            return;
        }
        // Claimed before the engine is called, so that a second request arriving from here on is
        // refused by the check above.
        m_requestState->store(MEETING_STATUS_JOINING);
    }
    // The state before anything changes.
    ReportState();
    m_state.joinTime = NowMs();

    if (IsEngineRequest(event.m_action)) {
        // Observers and configuration are in place before the request starts, so the engine's
        // first reports have a receiver and the camera and microphone choice applies from the
        // beginning.
        RegisterVexMEObserver();
        Conference()->setConfiguration(MakeJoinConfiguration(event.m_cameraOn, event.m_micOn, m_host.ExecutableDir()));

        const uint64_t request = ++m_lastRequest;
        // A request number ties the engine's result to the request that asked for it; zero means
        // that none is pending.
        m_pendingRequest = request;
        const JoinMeetingEvent copy(event);
        auto done = [this, copy, request](VexME::Result result) { OnJoinFinal(copy, result.code, request); };
        // The engine starts at once; the joining box is built while it works. Its result
        // comes as a queued step, so the box is up before that step drops it.
        if (event.m_action != JoinMeetingEvent::JOIN) {
            // Create and share start the same way here; they part in JoinFinal, where share sets
            // shareOnJoin.
            m_parts.navigator->FastVideo(done);
        } else if (!event.m_code.empty()) {
            // A code takes precedence: the number and domain are used only when it is empty.
            m_parts.navigator->Join(event.m_code, done);
        } else {
            m_parts.navigator->Join(event.m_number, event.m_domain, done);
        }
        WriteMeetingStatus(MEETING_STATUS_JOINING);
        m_host.ShowJoining();
        return;
    }

    m_host.ShowJoining();

    if (event.m_action != JoinMeetingEvent::CANCEL) {
        VLOG_WARNING("Meeting request with unknown action %d ignored.", static_cast<int>(event.m_action));
        m_host.JoinCancelled();
        return;
    }

    UnregisterVexMEObserver();
    switch (m_requestState->load()) {
        case MEETING_STATUS_JOINING:
            // Whatever the engine still reports for the withdrawn request is dropped.
            m_pendingRequest = 0;
            Conference()->cancelJoin();
            // The client completes the cancel itself, with code 0 and no request number. The state
            // stays at joining until that queued step runs, so a new request is refused until
            // then.
            OnJoinFinal(event, 0);
            break;
        case MEETING_STATUS_IN_MEETING:
            m_host.JoinCancelled();
            DoLeave();
            break;
        default:
            m_host.JoinCancelled();
            break;
    }
}

// Only queues the result. The event is copied because the caller's reference may be gone when the
// step runs.
void MeetingFlow::OnJoinFinal(const JoinMeetingEvent& event, int32_t code, uint64_t request) {
    const JoinMeetingEvent copy(event);
    m_host.Post(WhileAlive([this, copy, code, request] { JoinFinal(copy, code, request); }));
}

// Handles engine results and the client's own cancel completion. Example: request 3 is cancelled,
// which sets m_pendingRequest to 0; when its result arrives, 3 differs from 0 and the result is
// dropped, leaving the conference if the code was 0. A request of 0 skips this check.
void MeetingFlow::JoinFinal(const JoinMeetingEvent& event, int32_t code, uint64_t request) {
    const int action = event.m_action;
    if (request != 0) {
        if (request != m_pendingRequest) {
            // A completion of a request that was cancelled (or replaced): the client
            // has moved on. A meeting the engine entered all the same is left again.
            VLOG_WARNING("Join result of a withdrawn request dropped, action=%d, ret=%d", action, code);
            if (code == 0) {
                Conference()->leaveConference();
            }
            return;
        }
        // Cleared once matched, so a repeated result with the same number would be dropped.
        m_pendingRequest = 0;
    }

    if (code != 0) {
        m_requestState->store(MEETING_STATUS_IDLE);
        WriteMeetingStatus(MEETING_STATUS_IDLE);
        VLOG_WARNING("Join failed, action=%d, ret=%d", action, code);
        // The controllers learn the state before the failure shows: its box waits for the user
        // in a loop of its own, in which other requests may come and go (nothing follows it).
        ReportState();
        m_host.ShowJoinFailed(code);
        return;
    }
    Meeting& meeting = m_state.meeting;
    m_state.shareOnJoin = (action == JoinMeetingEvent::SHARE);
    // Provisional values until the conference information arrives in OnJoined.
    if (action == JoinMeetingEvent::SHARE) {
        meeting.m_status.viewState = VexME::ConferenceStatus::Desktop;
        meeting.m_role = VexME::Role::Host;
    } else if (action == JoinMeetingEvent::JOIN) {
        meeting.m_status.viewState = VexME::ConferenceStatus::Video;
        meeting.m_role = VexME::Role::Participant;
    } else {
        meeting.m_status.viewState = VexME::ConferenceStatus::Video;
        meeting.m_role = VexME::Role::Host;
    }
    if (action != JoinMeetingEvent::JOIN) {
        meeting.m_status.ownerUid = meeting.m_selfUid;
    }
    m_host.JoinDone();
    // A completed cancel ends here at idle without OnJoined, so no meeting screen is built.
    if (action == JoinMeetingEvent::CANCEL) {
        m_requestState->store(MEETING_STATUS_IDLE);
        WriteMeetingStatus(MEETING_STATUS_IDLE);
    } else {
        OnJoined(event.m_micOn, event.m_cameraOn);
    }
    VLOG_INFO("Join success, action=%d", action);
    ReportState();
}

// Replaces the provisional role and status from JoinFinal with the engine's values. The number is
// also stored in the config file, where the crash upload reads it for its label.
void MeetingFlow::UpdateRoomNumber() {
    const VexME::ConferenceInfoEx info = Conference()->getConferenceInfo();
    Meeting& meeting = m_state.meeting;
    meeting.m_role = info.ownRole;
    meeting.m_number = info.meetingNumber;
    meeting.m_status = info.status;

    ConfigFile config;
    config.Write(ConfigAttr::MEETING_STATUS, static_cast<long>(MEETING_STATUS_IN_MEETING));
    config.WriteUtf8(ConfigKeyName(ConfigAttr::MEETING_NUMBER), meeting.m_number);
    config.WriteUtf8(ConfigKeyName(ConfigAttr::LAST_MEETING_NUMBER), FormatLastMeetingNumber(meeting.m_number));
}

void MeetingFlow::OnJoined(bool micOn, bool cameraOn) {
    Meeting& meeting = m_state.meeting;
    m_parts.engine->getDeviceManager()->setMasterSpeakerVolume(MEETING_SPEAKER_VOLUME);
    // One inhibit at a time: a rejoin keeps the one it has.
    m_host.InhibitScreenSaver();
    UpdateRoomNumber();
    // m_inMeeting is still true on a rejoin, so only a fresh meeting starts with an empty log
    // list. OnLeave also relies on this flag to run its cleanup once.
    if (!m_inMeeting) {
        m_meetingLogs.clear();
    }
    m_inMeeting = true;
    m_requestState->store(MEETING_STATUS_IN_MEETING);
    // A rejoin starts a second log of the same meeting; both go into the upload.
    const std::string log = m_host.SetupMeetingLog(meeting.m_number);
    if (!log.empty()) {
        m_meetingLogs.push_back(log);
    }

    // A rejoin finds the panel already there and keeps it, with its annotation service.
    if (!m_host.HasMeetingPanel()) {
        VexME::VexDataStreamI* stream = VexME::VexMediaEngineI::createVexDataStream();
        AnnotationService* annotation = m_host.NewAnnotationService(stream);
        m_host.BuildMeetingPanel(meeting.m_number, annotation);
    }

    // The controller of a previous screen goes first: its tiles release their streams
    // before the new one subscribes the same members.
    VexME::VexConferenceManagerI* conference = Conference();
    delete m_state.videoStreamController;
    // Null while the new controller is being built, so nothing called meanwhile can reach the
    // deleted one through the shared state.
    m_state.videoStreamController = nullptr;
    m_state.videoStreamController = m_host.NewVideoStreamController(
        meeting, conference->getVideoManager(), conference->getDesktopManager(), conference->getAudioManager());
    VideoStreamController* streams = m_state.videoStreamController;

    const VexME::ConferenceInfoEx info = conference->getConferenceInfo();
    // An option missing from the map leaves the meeting's current value as it is.
    for (const auto& option : info.options) {  // in key order
        if (option.first == "locked") {
            m_host.PanelOnLocked(option.second);
            meeting.m_locked = option.second;
        } else if (option.first == "muted") {
            if (option.second) {
                // The toast and the panel's muted mark do not wait for the engine's answer; a
                // failure is only logged.
                conference->getAudioManager()->muteLocalAsync([](int32_t code) {
                    if (code != 0) {
                        VLOG_WARNING("mute local failed, error code : %d", code);
                    }
                });
                m_host.ShowCenterToast({_("主持人已将你静音")}, RES_TOAST_MUTE_PNG);
                m_host.PanelOnParticipantStateChange(meeting.m_selfUid, PARTICIPANT_AUDIO_MUTED, true);
            }
            meeting.m_muted = option.second;
        } else if (option.first == "unmuteSelfEnabled") {
            meeting.m_unmuteSelfEnabled = option.second;
        }
    }

    if (!micOn) {
        m_host.PanelOnParticipantStateChange(meeting.m_selfUid, PARTICIPANT_AUDIO_MUTED, true);
    }
    if (!cameraOn) {
        m_host.PanelOnSelfVideoStateChange(false);
    }

    bool selfActive = ConfigKey::SELF_ACTIVE_DEFAULT;
    {
        ConfigFile config;
        config->Read(ConfigKey::SELF_ACTIVE, &selfActive, ConfigKey::SELF_ACTIVE_DEFAULT);
    }
    conference->getVideoManager()->enableActiveVideoWithSelf(selfActive);
    conference->getVideoManager()->enableVideoPostProcessing(false, false);

    if (m_host.PanelCheckDisplay() && streams) {
        streams->EnableMultiDisplay(true, m_host.PanelSecondDisplayBox());
    }
    m_host.PanelSetNumberAndName(wxString::FromUTF8(meeting.m_number), wxString::FromUTF8(meeting.m_selfName));

    const long long elapsed = meeting.m_status.elapsedSeconds;
    // Start time is counted back from now: with 90 elapsed seconds it lies 90000 ms in the past,
    // so a late joiner sees the meeting's duration, not their own.
    m_host.PanelSetStartTime(NowMs() - 1000 * elapsed);
    VLOG_INFO("meeting duration = %lld", elapsed);

    m_host.PanelShow();
    m_host.PanelOnJoin();
    m_host.PanelSetDataServer(info.dataServerAddress);
    m_host.PanelOnRoleChanged(meeting.m_role);
    m_host.PanelOnUnmuteSelfEnabled(meeting.m_unmuteSelfEnabled);

    if (meeting.m_role == VexME::Role::Host && info.hostReturned) {
        m_host.ShowCenterToast({_("你已重新成为主持人")}, RES_TOAST_HOST_PNG);
        // The mark follows the member list's roles (Meeting::HostUid), the own entry's first.
        for (VexME::Member& member : meeting.m_members) {
            if (member.uid == meeting.m_selfUid) member.role = VexME::Role::Host;
        }
        if (streams) {
            streams->SetHost(meeting.HostUid());
        }
    }

    // Sharing starts last, when the panel is shown and the stream controller is set. The flag is
    // used up here, so a later rejoin does not start sharing again.
    if (m_state.shareOnJoin) {
        m_host.StartSharing();
        m_state.shareOnJoin = false;
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
