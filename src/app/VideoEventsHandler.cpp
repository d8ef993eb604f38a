// The video observer: cameras off and on, first frames, the active speaker's video
// and the quality of what is received. Each callback hands one call of the video
// stream controller to the GUI thread.
#include <wx/log.h>

#include "app/EngineEvents.h"
#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {

namespace {
// Reduces the engine's scale to two values: whatever is not QualityGood, an unknown quality
// included, counts as bad.
bool Good(VexME::Quality quality) {
    return quality == VexME::QualityGood;
}
}  // namespace

// The uid is captured by value because the queued call runs after this callback has returned, when
// the reference may no longer be valid.
void EngineEvents::onVideoMute(const std::string& uid) {
    QueueStreams([uid](MeetingStreams& streams) { streams.SetVideoMuted(uid, true); });
    VLOG_INFO("uuid = %s", wxString::FromUTF8(uid));
}

void EngineEvents::onVideoUnmute(const std::string& uid) {
    QueueStreams([uid](MeetingStreams& streams) { streams.SetVideoMuted(uid, false); });
    VLOG_INFO("uuid = %s", wxString::FromUTF8(uid));
}

// Passes false as the second argument, the same value onActiveVideoEnabled gives for an enabled
// video.
void EngineEvents::onActiveVideoUserChanged(uint32_t, const std::string& uid) {
    QueueStreams([uid](MeetingStreams& streams) { streams.OnActiveVideo(uid, false); });
    VLOG_INFO("uuid = %s", wxString::FromUTF8(uid));
}

// A rendered frame proves that video is arriving, so it makes the same call as an unmute. The two
// may both come for one user, and the controller then gets the same state twice.
void EngineEvents::onVideoFirstFrameRender(const std::string& uid) {
    QueueStreams([uid](MeetingStreams& streams) { streams.SetVideoMuted(uid, false); });
    VLOG_INFO("uuid = %s", wxString::FromUTF8(uid));
}

// Names no user: the id is only logged, and the change applies to whichever video is active when
// the queued call runs.
void EngineEvents::onActiveVideoFirstFrameRender(uint32_t activeId) {
    QueueStreams([](MeetingStreams& streams) { streams.SetActiveVideoMuted(false); });
    VLOG_INFO("activeId = %u", activeId);
}

// The controller's flag is the opposite of the engine's: enabled = true arrives as false.
void EngineEvents::onActiveVideoEnabled(uint32_t activeId, const std::string& uid, bool enabled) {
    QueueStreams([uid, enabled](MeetingStreams& streams) { streams.OnActiveVideo(uid, !enabled); });
    VLOG_INFO("activeId = %u, uuid = %s, enabled = %s", activeId, wxString::FromUTF8(uid), enabled ? "true" : "false");
}

void EngineEvents::onActiveVideoQualityChanged(uint32_t, VexME::Quality quality, VexME::BadReason) {
    // Reduced before queueing, so only a bool travels to the other thread.
    const bool good = Good(quality);
    QueueStreams([good](MeetingStreams& streams) { streams.OnActiveVideoQuality(good); });
}

void EngineEvents::onVideoQualityChanged(const std::string& uid, VexME::Quality quality, VexME::BadReason) {
    const bool good = Good(quality);
    QueueStreams([uid, good](MeetingStreams& streams) { streams.OnVideoQuality(uid, good); });
}

}  // namespace Fenwyr
}  // namespace Veltrano
