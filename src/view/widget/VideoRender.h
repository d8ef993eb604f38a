#pragma once

#include <functional>
#include <string>

#include <wx/any.h>
#include <wx/gdicmn.h>

namespace Veltrano {

// One video tile: the media engine draws into the native window of its video area;
// the tile keeps its header, footer and avatar decorations in step with the video. That
// window is the same for the tile's whole life, wherever a box moves the tile.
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

    // Keeps the window handed out by GetVideoHandle for one stop of the engine's drawing that
    // has been asked for and not made yet (a stop-play function that queues it calls this):
    // should the tile go meanwhile, the window goes from the screen at once but is destroyed
    // only after the last hold is released. The function returned releases the hold, once,
    // from any thread. A tile whose window needs no keeping returns a function that does nothing.
    virtual std::function<void()> HoldWindow() {
        return [] {};
    }
};

}  // namespace Veltrano
