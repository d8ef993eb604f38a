#pragma once

#include <functional>
#include <string>

#include <wx/any.h>
#include <wx/gdicmn.h>

namespace Veltrano {

// One video tile: the media engine draws into the native window of its video area;
// the tile keeps its header, footer and avatar decorations in step with the video.
class VideoRender {
public:
    // The subscribed line count; QNone until the tile is first subscribed (not "None":
    // Xlib defines that name as a macro).
    enum VideoQuality { QNone = 0, Q180 = 180, Q360 = 360, Q720 = 720 };

    virtual ~VideoRender() = default;

    // The X11 window id of the video area (null when there is none).
    virtual const void* GetVideoHandle() = 0;
    // The size of the video area ((0, 0) when there is none).
    virtual wxSize GetVideoSize() = 0;
    virtual void Resize(const wxRect& rect) = 0;
    // Called once with the tile's tag when the tile is destroyed (or by StopPlay).
    virtual void SetStopPlayFunction(std::function<void(wxAny)> stop) = 0;
    // Runs the stop-play function now, once, as the tile's destruction would (the engine lets
    // go of the tile's window), and keeps the tile and its windows: its owner may then give it
    // another member (tag, marks, stop-play function) and hand the same window to the engine
    // again. Nothing when no stop-play function is set.
    virtual void StopPlay() = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual void SetNameMaxWidth(unsigned width) = 0;
    virtual void SetAvatar(const std::string& path) = 0;
    virtual void SetDefaultAvatar(const std::string& path) = 0;
    virtual void SetAvatarSize(unsigned diameter) = 0;
    virtual std::string GetAvatar() = 0;
    virtual void ShowAvatar() = 0;
    virtual void HideAvatar() = 0;
    virtual void SetVolume(int level) = 0;
    virtual void SetNetworkState(bool good) = 0;
    virtual void SetMuted(bool muted) = 0;
    // A member's uid (std::string), or an unsigned number for previews, active video and shares.
    virtual void SetTag(wxAny tag) = 0;
    virtual wxAny Tag() = 0;
    virtual bool SetStyleFlags(unsigned flags) = 0;
    virtual unsigned GetStyleFlags() = 0;
    virtual void SetHost(bool host) = 0;
    virtual void SetQuality(VideoQuality quality) = 0;
    virtual VideoQuality Quality() = 0;

    // For tiles whose window was handed to the engine: a box that must move the tile to another
    // parent window (which re-creates its native window) first calls the stop-play function
    // (the engine lets go of the old window before it vanishes), then, once the tile has its
    // new window, this function with the tag, on the GUI thread: its owner hands the engine
    // GetVideoHandle() again (subscribe or start the preview anew). Without this function set
    // neither is called. It must not delete the tile. Replaces the earlier function.
    virtual void SetVideoHandleChangedFunction(std::function<void(wxAny)> changed) { (void)changed; }
};

}  // namespace Veltrano
