#include "control/MeetingController.h"

namespace Veltrano {
namespace Fenwyr {

void MeetingControllerImpl::Mute(Completion done) {
    m_conference->getAudioManager()->muteLocalAsync(done);
}

void MeetingControllerImpl::MuteAll(Completion done, bool mute, bool allowSelfUnmute) {
    m_conference->getAudioManager()->muteAllAsync(done, mute, allowSelfUnmute);
}

void MeetingControllerImpl::Demute(Completion done) {
    m_conference->getAudioManager()->unmuteLocalAsync(done);
}

void MeetingControllerImpl::Mute(const std::string& uid, Completion done) {
    if (uid == m_meeting.m_selfUid) {
        m_conference->getAudioManager()->muteLocalAsync(done);
    } else {
        m_conference->getAudioManager()->muteOtherAsync(uid, done);
    }
}

void MeetingControllerImpl::Demute(const std::string& uid, Completion done) {
    if (uid == m_meeting.m_selfUid) {
        m_conference->getAudioManager()->unmuteLocalAsync(done);
    } else {
        m_conference->getAudioManager()->unmuteOtherAsync(uid, done);
    }
}

void MeetingControllerImpl::MuteVideo(Completion done) {
    m_conference->getVideoManager()->muteLocalAsync(done);
}

void MeetingControllerImpl::DemuteVideo(Completion done) {
    m_conference->getVideoManager()->unmuteLocalAsync(done);
}

void MeetingControllerImpl::Hangup(Completion) {
    m_conference->leaveConference();
}

void MeetingControllerImpl::End(Completion) {
    m_conference->endConference();
}

void MeetingControllerImpl::StartSharing(Completion done) {
    m_conference->getDesktopManager()->startDesktopShareAsync(done);
}

void MeetingControllerImpl::StopSharing(Completion done) {
    m_conference->getDesktopManager()->stopDesktopShareAsync(done);
}

}  // namespace Fenwyr
}  // namespace Veltrano
