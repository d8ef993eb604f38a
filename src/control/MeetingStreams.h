#pragma once

// The video stream controller's operations as the application calls them: the engine's
// observers and the in-meeting commands hold this interface, which the controller itself
// implements, so the whole meeting also runs against a recording double in tests.
//
// Threads: GUI thread only.

#include <string>
#include <vector>

#include <wx/any.h>

namespace Veltrano {

class StaticVideoBox;

namespace Fenwyr {

class MeetingStreams {
public:
    virtual ~MeetingStreams() = default;

    // Lays the screen out again for the meeting's view state and view mode; keepFocus keeps a
    // focused tile (the member list changed).
    virtual void OnViewChanged(bool keepFocus) = 0;
    // The member list changed (keeps a focus).
    virtual void OnParticipantsChanged() = 0;
    // A member left: ends the focus on that member.
    virtual void OnParticipantsLeave(const std::string& uid) = 0;
    // Marks the member of `hostUid` as the host on the tiles ("" for none).
    virtual void SetHost(const std::string& hostUid) = 0;
    virtual void SetAudioMuted(const std::string& uid, bool muted) = 0;
    virtual void SetAllAudioMuted() = 0;
    virtual void SetVideoMuted(const std::string& uid, bool muted) = 0;
    virtual void SetVolume(const std::string& uid, int level) = 0;
    virtual void OnActiveAudio(const std::vector<std::string>& uids) = 0;
    virtual void OnActiveVideo(const std::string& uid, bool videoMuted) = 0;
    virtual void SetActiveVideoMuted(bool muted) = 0;
    virtual void OnActiveVideoQuality(bool good) = 0;
    virtual void OnVideoQuality(const std::string& uid, bool good) = 0;
    // Page buttons of the current paged box.
    virtual void PageLeft() = 0;
    virtual void PageRight() = 0;
    virtual void OnAvatarDownloaded(const std::string& url) = 0;
    // Whether FocusVideo would focus the tile of `tag` now (asked before the screen makes room).
    virtual bool CanFocusVideo(const wxAny& tag) const = 0;
    // A double-click on the tile of `tag`: shows it alone in the focus box.
    virtual void FocusVideo(const wxAny& tag) = 0;
    // Ends the focus when `tag` is the focused tile's (or always with force).
    virtual void UnFocusVideo(const wxAny& tag, bool force) = 0;
    // Inverts the statistics switch; returns the new value.
    virtual bool ToggleStatistics() = 0;
    // Uses (enable, with the second display's big box) or stops using the second display.
    virtual void EnableMultiDisplay(bool enable, StaticVideoBox* box) = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
