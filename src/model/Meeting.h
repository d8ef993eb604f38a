#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VexMETypes.h"

// The application's picture of the meeting it is in. One instance lives in the
// application for the whole run and goes back to its idle state after each meeting.
// Header only: the controllers hold it by reference without linking the application.
// GUI thread only.

namespace Veltrano {
namespace Fenwyr {

// The value "MeetingStatus" of the configuration file.
enum MeetingStatus : long {
    MEETING_STATUS_IDLE = 0,     // no meeting and no join under way
    MEETING_STATUS_JOINING = 1,  // a create, share or join request is with the engine
    MEETING_STATUS_IN_MEETING = 2,
};

// A member's microphone as the participants list shows it.
enum ParticipantState : int32_t {
    PARTICIPANT_AUDIO_ON = 3,
    PARTICIPANT_AUDIO_MUTED = 4,
};

// One row of the participants list; owns its strings.
struct Participant {
    std::string userId;
    std::string displayName;   // UTF-8
    int32_t terminalKind = 0;  // 1 a meeting-room device, else 0
    ParticipantState audioState = PARTICIPANT_AUDIO_MUTED;
    std::string avatarUrl;
    bool isHost = false;
    bool isSelf = false;
    int32_t speakVolume = 0;

    static constexpr int32_t kDeviceClientType = 5;

    // A row of the full member list: the local member counts as a device, and both
    // host roles (1 and 2) carry the host mark.
    static Participant FromMemberList(const VexME::Member& m) {
        return Make(m, m.clientType == kDeviceClientType || m.local != 0,
                    m.role == VexME::Role::Manager || m.role == VexME::Role::Host);
    }

    // A row for one member who just joined: only client type 5 is a device, and only
    // role 2 carries the host mark (a co-host shows as such from the next full list).
    static Participant FromJoiningMember(const VexME::Member& m) {
        return Make(m, m.clientType == kDeviceClientType, m.role == VexME::Role::Host);
    }

private:
    static Participant Make(const VexME::Member& m, bool device, bool host) {
        Participant p;
        p.userId = m.uid;
        p.displayName = m.displayName;
        p.terminalKind = device ? 1 : 0;
        p.audioState = m.audioOn ? PARTICIPANT_AUDIO_ON : PARTICIPANT_AUDIO_MUTED;
        p.avatarUrl = m.avatarUrl;
        p.isHost = host;
        p.isSelf = m.local != 0;
        p.speakVolume = 0;
        return p;
    }
};

class Meeting {
public:
    Meeting() { ResetIdle(); }

    // Back to the state between meetings; the own uid and name and the last meeting
    // number are kept.
    void ResetIdle() {
        m_members.clear();
        m_status = VexME::ConferenceStatus();
        m_status.viewState = -1;
        m_status.flag1 = 0;
        m_status.flag2 = 0;
        m_status.elapsedSeconds = 0;
        m_status.ownerUid.clear();
        m_role = VexME::Role::Participant;
        m_locked = false;
        m_muted = false;
        m_unmuteSelfEnabled = true;
        m_viewMode = kSpeakerView;
    }

    // The display name of the first member with this uid, or "".
    std::string GetName(const std::string& uid) const {
        for (const auto& m : m_members) {
            if (m.uid == uid) {
                return m.displayName;
            }
        }
        return std::string();
    }

    // The member who carries the host mark on every tile and in the participants list, from
    // the member list's roles: the first with the host role, else the first with host rights
    // (a manager); "" when nobody has them.
    std::string HostUid() const {
        const VexME::Member* manager = nullptr;
        for (const auto& m : m_members) {
            if (m.role == VexME::Role::Host) {
                return m.uid;
            }
            if (m.role == VexME::Role::Manager && !manager) {
                manager = &m;
            }
        }
        return manager ? manager->uid : std::string();
    }

    static constexpr int32_t kGalleryView = 0;
    static constexpr int32_t kSpeakerView = 1;

    std::vector<VexME::Member> m_members;
    VexME::ConferenceStatus m_status;
    std::string m_selfUid;
    std::string m_selfName;  // UTF-8
    std::string m_number;
    VexME::Role::Type m_role = VexME::Role::Participant;
    bool m_locked = false;
    bool m_muted = false;
    bool m_unmuteSelfEnabled = true;
    int32_t m_viewMode = kSpeakerView;
};

// "LastMeetingNumber": the number with one space after its fourth character
// ("12345678" becomes "1234 5678"); a number of fewer than four characters as it is.
// "MeetingStatus" as the configuration file has it (idle when missing, or when the file
// cannot be read any more as the program ends): the state other programs and the status
// reports read. The one reader of it for the application and the notification agent; any
// thread (ConfigFile::Use).
long ReadMeetingStatus();

inline std::string FormatLastMeetingNumber(const std::string& number) {
    if (number.size() < 4) {
        return number;
    }
    return number.substr(0, 4) + " " + number.substr(4);
}

}  // namespace Fenwyr
}  // namespace Veltrano
