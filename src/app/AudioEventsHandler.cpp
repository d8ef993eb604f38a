// The audio observer: microphones muted and unmuted, levels, active speakers, and
// the host's requests to turn the own microphone on.
#include <wx/log.h>

#include "app/EngineEvents.h"
#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

// A mute of everybody takes its own route because it changes many members at once; other reasons
// share OnAudioMuted with the unmute report. The step holds its own copy of the uid.
void EngineEvents::onAudioMute(const std::string& uid, VexME::MuteReason reason, const std::string& fromId,
                               const std::string&) {
    VLOG_INFO("uuid = %s, fromId = %s", wxString::FromUTF8(uid), wxString::FromUTF8(fromId));
    if (reason == VexME::MuteAll) {
        Queue([this, uid] { MuteAllDisplay(uid); });
    } else {
        OnAudioMuted(uid, fromId, true);
    }
}

void EngineEvents::onAudioUnmute(const std::string& uid, VexME::MuteReason, const std::string& fromId,
                                 const std::string&) {
    VLOG_INFO("uuid = %s, fromId = %s", wxString::FromUTF8(uid), wxString::FromUTF8(fromId));
    OnAudioMuted(uid, fromId, false);
}

void EngineEvents::OnAudioMuted(const std::string& uid, const std::string& fromId, bool muted) {
    Queue([this, uid, fromId, muted] { AudioMuted(uid, fromId, muted); });
}

// Updates the member's record first, then either silences the own microphone again or shows the
// new state. A uid missing from the list changes no record but still reaches ShowAudioState.
void EngineEvents::AudioMuted(const std::string& uid, const std::string& fromId, bool muted) {
    if (VexME::Member* member = FindMember(uid)) {
        member->audioOn = muted ? 0 : 1;
    }
    const bool self = uid == m_meeting.m_selfUid;
    // fromId tells who acted. While m_muted holds, an unmute whose fromId is the own uid is taken
    // back; with the host's uid in fromId it passes and gets the toast below.
    if (self && m_meeting.m_muted && !muted && fromId == uid) {
        // The own microphone came on by itself while the host holds everybody muted:
        // it goes off again, quietly.
        Conference()->getAudioManager()->muteLocalAsync([](int32_t code) {
            if (code != 0) {
                VLOG_WARNING("mute local failed, err = %d", code);
            }
        });
        // Shown as muted at once; the engine's answer is not waited for, and a failure is merely
        // logged.
        ShowAudioState(uid, true, true);
        return;
    }
    if (self) {
        ShowToast({muted ? _("主持人已将你静音") : _("主持人已开启你的麦克风")}, RES_TOAST_MUTE_PNG);
    }
    ShowAudioState(uid, muted, self);
}

// Lowers the records before the second loop shows any of them. With a Host, a Manager and two
// Participants in the list, the two Participants are shown as muted.
void EngineEvents::MuteAllDisplay(const std::string& uid) {
    if (VexME::Member* member = FindMember(uid)) {
        member->audioOn = 0;
    }
    ShowToast({_("主持人已将所有人静音")}, RES_TOAST_MUTE_PNG);
    for (VexME::Member& member : m_meeting.m_members) {
        if (member.role == VexME::Role::Participant) {
            member.audioOn = 0;
        }
    }
    // Members with host rights keep their microphones.
    for (const VexME::Member& member : m_meeting.m_members) {
        if (member.role == VexME::Role::Participant) {
            ShowAudioState(member.uid, true, member.local != 0);
        }
    }
}

// Without a meeting panel the level is dropped, while onSpeakerVolume still hands it to the
// streams.
void EngineEvents::onMicrophoneVolume(int level) {
    Queue([this, level] {
        if (!HasPanel()) {
            return;
        }
        if (MeetingStreams* streams = m_host.Streams()) {
            streams->SetVolume(m_meeting.m_selfUid, level);
        }
        m_host.PanelOnParticipantVolume(m_meeting.m_selfUid, level, true);
    });
}

// Takes the level out before queuing, so the step keeps no reference to the engine's data. Whether
// a panel exists is decided when the step runs.
void EngineEvents::onMicrophoneDeviceData(const VexME::AudioDataContext& data) {
    const int level = data.level;
    Queue([this, level] {
        if (HasPanel()) {
            m_host.PanelOnAuditionVolume(level);
        } else {
            m_host.SettingsOnAuditionVolume(level);
        }
    });
}

void EngineEvents::onSpeakerVolume(const std::string& uid, int level) {
    Queue([this, uid, level] {
        if (MeetingStreams* streams = m_host.Streams()) {
            streams->SetVolume(uid, level);
        }
        if (HasPanel()) {
            m_host.PanelOnParticipantVolume(uid, level, false);
        }
    });
}

void EngineEvents::onActiveAudiosChanged(const std::vector<std::string>& uids) {
    const std::vector<std::string> copy(uids);
    QueueStreams([copy](MeetingStreams& streams) { streams.OnActiveAudio(copy); });
}

void EngineEvents::onRequestUnmute(int64_t, const std::string& requesterUid, const std::string&) {
    Queue([this, requesterUid] { RequestUnmute(requesterUid); });
}

// The requester's role is the one in the member list when this step runs; a uid not in the list is
// refused like a Participant's.
void EngineEvents::RequestUnmute(const std::string& requesterUid) {
    // Only a member with host rights may turn the own microphone on.
    const VexME::Member* requester = FindMember(requesterUid);
    if (!requester || (requester->role != VexME::Role::Manager && requester->role != VexME::Role::Host)) {
        VLOG_WARNING("Unmute request from %s ignored: not a host of this meeting.", wxString::FromUTF8(requesterUid));
        return;
    }
    ShowToast({_("主持人已开启你的麦克风")}, RES_TOAST_MIC_PNG);
    // The toast is already up while the engine works. Record and display follow on success alone,
    // so a failed unmute leaves both as they were.
    Conference()->getAudioManager()->unmuteLocalAsync([this](int32_t code) {
        if (code != 0) {
            VLOG_WARNING("unmuteLocalAsync return %d", code);
            return;
        }
        Queue([this] { SelfAudioChanged(true); });
    });
}

void EngineEvents::SelfAudioChanged(bool on) {
    if (VexME::Member* self = FindMember(m_meeting.m_selfUid)) {
        self->audioOn = on ? 1 : 0;
    }
    // ShowAudioState takes the muted state, hence the negation.
    ShowAudioState(m_meeting.m_selfUid, !on, true);
}

// An unknown uid leaves the name empty; the notice is shown all the same, with what ToastName
// makes of it.
void EngineEvents::RejectUnmute(const std::string& uid) {
    std::string name;
    for (const VexME::Member& member : m_meeting.m_members) {
        if (member.uid == uid) {
            name = member.displayName;  // the last match
        }
    }
    const wxString line = ToastName(name) + _(" 已拒绝开启麦克风");
    if (HasPanel()) {
        m_host.PanelOnParticipantStateChange(uid, PARTICIPANT_AUDIO_MUTED, false);
    }
    ShowToast({line}, RES_TOAST_POINT_PNG);
}

void EngineEvents::onRejectUnmute(int64_t, const std::string& uid) {
    Queue([this, uid] { RejectUnmute(uid); });
}

}  // namespace Fenwyr
}  // namespace Veltrano
