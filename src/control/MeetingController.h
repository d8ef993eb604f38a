#pragma once

#include <cstdint>
#include <string>

#include "VexMediaEngine.h"
#include "model/Meeting.h"

namespace Veltrano {
namespace Fenwyr {

// The in-meeting commands of the meeting screen: one engine call each. Completions
// take an error code (0 success) and run on an engine thread; operations that have
// nothing to do return at once and never call theirs, and neither do Hangup and End
// (the engine's leave and end report nothing): callers must never wait for those.
class MeetingController {
public:
    using Completion = VexME::Completion;

    virtual ~MeetingController() = default;
    virtual void Mute(Completion done) = 0;
    virtual void MuteAll(Completion done, bool mute, bool allowSelfUnmute) = 0;
    virtual void Demute(Completion done) = 0;
    virtual void Mute(const std::string& uid, Completion done) = 0;
    virtual void Demute(const std::string& uid, Completion done) = 0;
    virtual void MuteVideo(Completion done) = 0;
    virtual void DemuteVideo(Completion done) = 0;
    virtual void MuteVideo(const std::string& uid, Completion done) = 0;
    virtual void DemuteVideo(const std::string& uid, Completion done) = 0;
    virtual void Hangup(Completion done) = 0;
    virtual void End(Completion done) = 0;
    virtual void HandOver(const std::string& uid, Completion done) = 0;
    virtual void HandUp(Completion done) = 0;
    virtual void StartSharing(Completion done) = 0;
    virtual void StopSharing(Completion done) = 0;
    virtual void EnterWhiteBoard(Completion done) = 0;
    virtual void ExitWhiteBoard(Completion done) = 0;
    virtual void StartOverlayComment(Completion done) = 0;
    virtual void StopOverlayComment(Completion done) = 0;
    // 0 gallery, 1 speaker.
    virtual int32_t GetMeetingViewMode() = 0;
};

class MeetingControllerImpl : public MeetingController {
public:
    MeetingControllerImpl(VexME::VexConferenceManagerI* conference, const Meeting& meeting)
        : m_conference(conference), m_meeting(meeting) {}
    ~MeetingControllerImpl() override = default;

    void Mute(Completion done) override;
    void MuteAll(Completion done, bool mute, bool allowSelfUnmute) override;
    void Demute(Completion done) override;
    void Mute(const std::string& uid, Completion done) override;
    void Demute(const std::string& uid, Completion done) override;
    void MuteVideo(Completion done) override;
    void DemuteVideo(Completion done) override;
    void MuteVideo(const std::string&, Completion) override {}
    void DemuteVideo(const std::string&, Completion) override {}
    // The engine's leave and end take no completion: it is never called.
    void Hangup(Completion done) override;
    void End(Completion done) override;
    void HandOver(const std::string&, Completion) override {}
    void HandUp(Completion) override {}
    void StartSharing(Completion done) override;
    void StopSharing(Completion done) override;
    void EnterWhiteBoard(Completion) override {}
    void ExitWhiteBoard(Completion) override {}
    void StartOverlayComment(Completion) override {}
    void StopOverlayComment(Completion) override {}
    int32_t GetMeetingViewMode() override { return m_meeting.m_viewMode; }

private:
    VexME::VexConferenceManagerI* m_conference;  // the engine's, outlives the controller
    const Meeting& m_meeting;
};

}  // namespace Fenwyr
}  // namespace Veltrano
