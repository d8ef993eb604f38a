#pragma once

// The engine's observers: audio (microphones, levels, speakers, unmute requests),
// conference (members, roles, view state, connection, dismissal, options), video and
// desktop. The audio observer is registered once for the engine's life; the others
// for each meeting (MeetingFlow::RegisterVexMEObserver).
//
// Threads: every callback runs on an engine thread. It copies its arguments into a
// step queued to the GUI thread (InMeetingHost::Post) and does nothing else there,
// except two things: the conference-status callback compares the owner with a
// mutex-guarded copy of the own uid, and a lost connection sets one atomic flag so
// that a second loss queues no second rejoin prompt. Members who join while the step of
// an earlier join still waits, with no other event between, join that step: the GUI
// thread takes them in one go (one count, one list and one notice for the lot), so a
// crowd joining at once costs it a batch per turn of its loop, not a redraw per member,
// and every event still runs in the order the engine gave it. Every step does its work on the
// GUI thread; steps that need the meeting panel or the video stream controller skip
// those calls when they do not exist (outside a meeting, or after it ended), and no
// step runs once this object is gone.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>


#include "VexMediaEngine.h"
#include "app/CallbackTimer.h"
#include "app/InMeetingHost.h"
#include "model/Meeting.h"

namespace Veltrano {
namespace Fenwyr {

class MeetingCommands;
class MeetingFlow;

// The time a rejoin may take before it counts as failed.
constexpr int REJOIN_TIMEOUT_MS = 30000;
// The code a rejoin that timed out is handled with.
constexpr int32_t REJOIN_TIMED_OUT = -2;

class EngineEvents : public VexME::VexConferenceManagerObserver,
                     public VexME::VexAudioManagerObserver,
                     public VexME::VexVideoManagerObserver,
                     public VexME::VexDesktopManagerObserver {
public:
    struct Parts {
        VexME::VexMediaEngineI* engine = nullptr;  // not owned; its threads stop before this goes
        MeetingFlow* flow = nullptr;               // leave, rejoin and whether a meeting is active
        MeetingCommands* commands = nullptr;       // the whiteboard view and the own share
        int rejoinTimeoutMs = REJOIN_TIMEOUT_MS;
    };

    EngineEvents(InMeetingHost& host, Meeting& meeting, bool& sharingFlag, Parts parts);
    EngineEvents(const EngineEvents&) = delete;
    EngineEvents& operator=(const EngineEvents&) = delete;
    ~EngineEvents() override;

    // Hands over the flow and the commands made after this object; before it is
    // registered with the engine.
    void Attach(MeetingFlow* flow, MeetingCommands* commands) {
        m_parts.flow = flow;
        m_parts.commands = commands;
    }

    // Whether a rejoin prompt is queued, shown or rejoining.
    bool PromptPending() const { return m_promptPending.load(); }

    // ---- Audio ----
    void onAudioMute(const std::string& uid, VexME::MuteReason reason, const std::string& fromId,
                     const std::string& extra) override;
    void onAudioUnmute(const std::string& uid, VexME::MuteReason reason, const std::string& fromId,
                       const std::string& extra) override;
    void onMicrophoneVolume(int level) override;
    void onMicrophoneDeviceData(const VexME::AudioDataContext& data) override;
    void onSpeakerVolume(const std::string& uid, int level) override;
    void onAudioFilePlayEnd() override {}
    void onActiveAudiosChanged(const std::vector<std::string>& uids) override;
    void onRequestUnmute(int64_t requestId, const std::string& requesterUid, const std::string& extra) override;
    void onRejectUnmute(int64_t requestId, const std::string& uid) override;

    // ---- Conference ----
    void onMembers(const std::vector<VexME::Member>& members) override;
    void onConferenceUpdated(const VexME::ConferenceStatus& status) override;
    void onUserJoin(const VexME::Member& member) override;
    void onUserLeave(const std::string& uid) override;
    void onMemberRecovered(const std::string& uid) override;
    void onDismiss() override;
    void onKickOut(const std::string& uid) override;
    void onHostChanged(const std::string& uid) override;
    void onRoleChanged(const std::vector<VexME::RoleArguments>& changes) override;
    void onOptionsChanged(int64_t id, const std::string& fromUid, const std::map<std::string, bool>& options) override;
    void onConnected(VexME::NetworkType type) override;
    void onReconnecting(VexME::NetworkType type) override;
    void onDisconnect(VexME::NetworkType type, const std::string& reason) override;
    void onError(VexME::VexError) override {}

    // ---- Video ----
    void onVideoMute(const std::string& uid) override;
    void onVideoUnmute(const std::string& uid) override;
    void onActiveVideoUserChanged(uint32_t activeId, const std::string& uid) override;
    void onVideoFirstFrameRender(const std::string& uid) override;
    void onActiveVideoFirstFrameRender(uint32_t activeId) override;
    void onActiveVideoEnabled(uint32_t activeId, const std::string& uid, bool enabled) override;
    void onActiveVideoQualityChanged(uint32_t activeId, VexME::Quality quality, VexME::BadReason reason) override;
    void onVideoQualityChanged(const std::string& uid, VexME::Quality quality, VexME::BadReason reason) override;

    // ---- Desktop ----
    void onDesktopNetworkEvent(VexME::DesktopNetworkEvent event) override;

    // ---- GUI-thread steps, also used by the application ----
    // A peer shares its desktop: the received share with the sharer's name.
    void OnPeerSharing();
    // The meeting is back in the video view.
    void OnVideoStatus();
    // Queues the change of one member's role.
    void UpdateRole(const VexME::RoleArguments& change);

private:
    // Queues `step` to run on the GUI thread while this object exists; any thread.
    void Queue(std::function<void()> step);
    // The same, with m_queueMutex held by the caller.
    void PostStep(std::function<void()> step);
    // Queues a call of the video stream controller, skipped when there is none.
    void QueueStreams(std::function<void(MeetingStreams&)> call);
    bool HasPanel() { return m_host.HasMeetingPanel(); }
    bool MeetingActive() const;
    VexME::Member* FindMember(const std::string& uid);
    void ShowToast(const std::vector<wxString>& lines, const wxString& icon) { m_host.ShowCenterToast(lines, icon); }
    // A name shortened for a centre toast line (a third of the tips box).
    wxString ToastName(const std::string& utf8Name);
    // Row and tile of one member's microphone.
    void ShowAudioState(const std::string& uid, bool muted, bool self);
    void SetSelfUid(const std::string& uid);
    std::string SelfUidCopy();

    // Audio steps.
    void OnAudioMuted(const std::string& uid, const std::string& fromId, bool muted);
    void AudioMuted(const std::string& uid, const std::string& fromId, bool muted);
    void MuteAllDisplay(const std::string& uid);
    void RequestUnmute(const std::string& requesterUid);
    void RejectUnmute(const std::string& uid);
    // The own microphone off after the engine accepted it.
    void SelfAudioChanged(bool on);

    // Conference steps.
    void Members(std::vector<VexME::Member> members);
    // Members who joined one after another, in that order.
    void UserJoins(const std::vector<VexME::Member>& members);
    void UserLeave(const std::string& uid);
    void KickOut(const std::string& uid);
    // The own member is out of the meeting (removed, or reported gone): `notice` after the own
    // name, then the meeting ends as after a dismissal. Nothing when the own member is unknown.
    void SelfGone(const std::string& uid, const wxString& notice, const char* log);
    // A member other than the own one left or was removed: list, tiles, the notice
    // (name + `notice`) and, for the sharer, the video view.
    void MemberGone(const std::string& uid, const wxString& notice);
    void RoleChanged(const VexME::RoleArguments& change);
    void StatusUpdated(const VexME::ConferenceStatus& status);
    void RejoinPrompt();
    void Rejoin();
    void RejoinDone(uint64_t attempt, int32_t code);
    void Dismissed();
    void OptionsChanged(const std::map<std::string, bool>& options);
    void DesktopNetwork(VexME::DesktopNetworkEvent event);
    // The participants-list rows of the whole member list.
    std::vector<Participant> Rows() const;
    // The host mark on the participants list and the tiles, both from Meeting::HostUid.
    void ShowHost();

    VexME::VexConferenceManagerI* Conference() const { return m_parts.engine->getConferenceManager(); }

    InMeetingHost& m_host;
    Meeting& m_meeting;
    bool& m_sharingFlag;
    Parts m_parts;
    // The own uid for the engine threads.
    std::mutex m_selfMutex;
    std::string m_selfUidCopy;
    // Held while a step is queued. The joins that the step queued last takes, while it still
    // waits and nothing was queued after it; null otherwise.
    std::mutex m_queueMutex;
    std::shared_ptr<std::vector<VexME::Member>> m_openJoins;
    // Set by the first lost connection, cleared at the end of its prompt.
    std::atomic<bool> m_promptPending{false};
    // The rejoin awaited (0 none) and its time limit.
    uint64_t m_rejoinAttempts = 0;
    uint64_t m_pendingRejoin = 0;
    CallbackTimer m_rejoinTimer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // its weak copies see this go
};

}  // namespace Fenwyr
}  // namespace Veltrano
