#include "control/VideoStreamController.h"

namespace Veltrano {
namespace Fenwyr {

PageWindowResult PageWindow(size_t, size_t, unsigned, unsigned) { return {}; }
unsigned MaxPages(size_t, unsigned) { return 1; }
uint32_t PagedTileQuality(bool, size_t) { return 180; }

VideoStreamController::VideoStreamController() = default;
VideoStreamController::VideoStreamController(Meeting& meeting, VexME::VexVideoManagerI*, VexME::VexDesktopManagerI*,
                                             VexME::VexAudioManagerI*, VideoRenderProvider*, StaticVideoBox*,
                                             MultiPageVideoBox*, FlatVideoBox*, GalleryVideoBox*, StaticVideoBox*)
    : m_meeting(&meeting) {}
VideoStreamController::~VideoStreamController() = default;

void VideoStreamController::OnViewChanged(bool) {}
void VideoStreamController::OnParticipantsChanged() {}
void VideoStreamController::OnParticipantsLeave(const std::string&) {}
void VideoStreamController::PageLeft() {}
void VideoStreamController::PageRight() {}
void VideoStreamController::SetAudioMuted(const std::string&, bool) {}
void VideoStreamController::SetLocalMuted(bool) {}
void VideoStreamController::SetAllAudioMuted() {}
void VideoStreamController::SetVolume(const std::string&, int) {}
void VideoStreamController::SetVideoMuted(const std::string&, bool) {}
void VideoStreamController::SetLocalVideoMuted(bool) {}
void VideoStreamController::SetActiveVideoMuted(bool) {}
void VideoStreamController::SetHost(const std::string&) {}
void VideoStreamController::OnActiveVideo(const std::string&, bool) {}
void VideoStreamController::OnActiveAudio(const std::vector<std::string>&) {}
void VideoStreamController::OnVideoQuality(const std::string&, bool) {}
void VideoStreamController::OnActiveVideoQuality(bool) {}
void VideoStreamController::OnAvatarDownloaded(const std::string&) {}
void VideoStreamController::HighlightByActiveAudio() {}
void VideoStreamController::DeHighlightAllRenderer() {}
void VideoStreamController::FocusVideo(const wxAny&) {}
void VideoStreamController::UnFocusVideo(const wxAny&, bool) {}
void VideoStreamController::EnableMultiDisplay(bool, StaticVideoBox*) {}
bool VideoStreamController::ToggleStatistics() { return m_statistics = !m_statistics; }
void VideoStreamController::UpdateStatistics() {}
bool VideoStreamController::WaitEngineCalls(int) { return true; }
void VideoStreamController::Reset() {}

}  // namespace Fenwyr
}  // namespace Veltrano
