// What the engine's observers share: queueing to the GUI thread, member lookups and
// the own uid for the engine threads.
#include "app/EngineEvents.h"

#include "app/MeetingCommands.h"
#include "app/MeetingFlow.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

EngineEvents::EngineEvents(InMeetingHost& host, Meeting& meeting, bool& sharingFlag, Parts parts)
    : m_host(host),
      m_meeting(meeting),
      m_sharingFlag(sharingFlag),
      m_parts(parts),
      m_rejoinTimer([this] { RejoinDone(m_pendingRejoin, REJOIN_TIMED_OUT); }) {
    // Seeds the locked copy from the meeting, so SelfUidCopy has a value before an engine thread
    // asks; a later change of uid must go through SetSelfUid too.
    SetSelfUid(m_meeting.m_selfUid);
}

EngineEvents::~EngineEvents() {
    // The timer's callback uses this object, so it is stopped before the members go.
    m_rejoinTimer.Stop();
}

void EngineEvents::Queue(std::function<void()> step) {
    // Held across the post as well, so that closing the open join batch and queueing the step are
    // one action. The mutex is not recursive: code already holding it calls PostStep, not Queue.
    std::lock_guard<std::mutex> held(m_queueMutex);
    // A join after this step comes after it: it may join no step queued before.
    m_openJoins.reset();
    PostStep(std::move(step));
}

void EngineEvents::PostStep(std::function<void()> step) {
    // The weak copy only tells whether the object still exists; it does not keep it alive while
    // the step runs. The object must therefore be destroyed on the thread that runs the steps.
    std::weak_ptr<int> alive = m_alive;
    m_host.Post([alive, step] {
        if (!alive.expired()) {
            step();
        }
    });
}

void EngineEvents::QueueStreams(std::function<void(MeetingStreams&)> call) {
    Queue([this, call] {
        // Looked up when the step runs, not when it is queued, because the controller may come or
        // go in between.
        if (MeetingStreams* streams = m_host.Streams()) {
            call(*streams);
        }
    });
}

bool EngineEvents::MeetingActive() const {
    return m_parts.flow && m_parts.flow->InMeeting();
}

// The pointer leads into the member list itself, so don't keep it past a change to that list; null
// means the uid is unknown.
VexME::Member* EngineEvents::FindMember(const std::string& uid) {
    for (VexME::Member& member : m_meeting.m_members) {
        if (member.uid == uid) {
            return &member;
        }
    }
    return nullptr;
}

wxString EngineEvents::ToastName(const std::string& utf8Name) {
    return m_host.EllipsizeForCenterToast(wxString::FromUTF8(utf8Name), Style::MESSAGE_TIPS_SIZE.GetWidth() / 3);
}

void EngineEvents::ShowAudioState(const std::string& uid, bool muted, bool self) {
    if (HasPanel()) {
        m_host.PanelOnParticipantStateChange(uid, muted ? PARTICIPANT_AUDIO_MUTED : PARTICIPANT_AUDIO_ON, self);
    }
    if (MeetingStreams* streams = m_host.Streams()) {
        streams->SetAudioMuted(uid, muted);
    }
}

void EngineEvents::SetSelfUid(const std::string& uid) {
    std::lock_guard<std::mutex> lock(m_selfMutex);
    m_selfUidCopy = uid;
}

// Returns by value, so the string is copied under the lock and the caller holds no reference to
// the shared one.
std::string EngineEvents::SelfUidCopy() {
    std::lock_guard<std::mutex> lock(m_selfMutex);
    return m_selfUidCopy;
}

}  // namespace Fenwyr
}  // namespace Veltrano
