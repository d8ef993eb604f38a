#pragma once

#include <string>

namespace Veltrano {

class StaticVideoBox;

namespace Fenwyr {

// Decides which member's video is shown in which tile of the meeting screen. Exists
// only while a meeting runs; GUI thread only.
//
// For now only what the application calls outside a meeting is here: the meeting
// screen brings the boxes, the subscriptions and the layouts.
class VideoStreamController {
public:
    VideoStreamController() = default;
    virtual ~VideoStreamController() = default;
    VideoStreamController(const VideoStreamController&) = delete;
    VideoStreamController& operator=(const VideoStreamController&) = delete;

    // Refreshes the statistics overlay (the application's statistics timer).
    virtual void UpdateStatistics() {}
    // Shows or hides the statistics overlay.
    virtual void ToggleStatistics() {}
    // Uses (or stops using) the second display's big box.
    virtual void EnableMultiDisplay(bool enable, StaticVideoBox* box) {
        (void)enable;
        (void)box;
    }
    // Marks the member of `uid` as the host on the tiles.
    virtual void SetHost(const std::string& uid) { (void)uid; }
};

}  // namespace Fenwyr
}  // namespace Veltrano
