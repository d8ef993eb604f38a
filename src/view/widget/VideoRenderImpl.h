#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/panel.h>
#include <wx/timer.h>

#include "view/widget/TwoStepWindow.h"
#include "view/widget/VideoRender.h"

namespace Veltrano {

class VideoRenderHeader;
class VideoRenderFooter;
class VideoRenderAvatar;

// The video tile: a black panel whose inner video panel's X11 window is handed to the media
// engine, which draws the frames into it from its own thread. Over the video: an avatar part
// (child panel, style bit 2), and two strips that are top-level frames of their own (header,
// bit 0; footer, bit 1, which also selects the small layout), so they can sit above the
// engine's window. Mouse presses, releases and motion travel on to the box holding the tile;
// a double click queues a FocusVideoEvent with the tag to the application.
//
// Threads: GUI thread only, GetVideoHandle, GetVideoSize and Tag included (they touch GTK):
// a worker that needs them gets the values read on the GUI thread.
//
// Native window and parents: on wxGTK a Reparent() unrealizes the tile and its inner video
// panel, so the X window id changes (and the engine loses the window it drew into). The boxes
// therefore keep one container window each for their whole life and only move and resize
// the tiles in it. Where a tile must change its parent (a floating picture-in-picture frame,
// a box whose tile was made under another window) the box calls MoveTo(), which, when the
// engine was given the old window and a handle-changed function is set, stops the play before
// the move and reports the new window after it (see VideoRender).
class VideoRenderImpl : public VideoRender, public TwoStepWindow<wxPanel> {
public:
    VideoRenderImpl(const wxAny& tag, unsigned styleFlags);
    ~VideoRenderImpl() override;

    // VideoRender
    const void* GetVideoHandle() override;
    wxSize GetVideoSize() override;
    void Resize(const wxRect& rect) override;
    void SetStopPlayFunction(std::function<void(wxAny)> stop) override;
    void StopPlay() override;
    void SetName(const std::string& name) override;
    void SetNameMaxWidth(unsigned width) override;
    void SetAvatar(const std::string& path) override;
    void SetDefaultAvatar(const std::string& path) override;
    void SetAvatarSize(unsigned diameter) override;
    std::string GetAvatar() override;
    void ShowAvatar() override;
    void HideAvatar() override;
    void SetVolume(int level) override;
    void SetNetworkState(bool good) override;
    void SetMuted(bool muted) override;
    void SetTag(wxAny tag) override;
    wxAny Tag() override;
    bool SetStyleFlags(unsigned flags) override;
    unsigned GetStyleFlags() override;
    void SetHost(bool host) override;
    void SetQuality(VideoQuality quality) override;
    VideoQuality Quality() override;
    void SetVideoHandleChangedFunction(std::function<void(wxAny)> changed) override;

    // Moves the tile's window under `parent` (nothing when it is already there). The native
    // window is re-created; see the class comment.
    void MoveTo(wxWindow* parent);
    // For a box about to move an ancestor of the tile to another parent (which re-creates the
    // tile's native window as well): call the first before the move and the second after it.
    void NativeWindowLeaving();
    void NativeWindowRecreated();
    // Whether the tile's window exists (Create has run); its X window may still be unrealized.
    bool HasWindow() const { return GetHandle() != nullptr; }

    // The parts, for the boxes and for tests (null when the style has none).
    wxPanel* GetVideoPanel() const { return m_video.get(); }
    VideoRenderHeader* GetHeader() const { return m_header.get(); }
    VideoRenderFooter* GetFooter() const { return m_footer.get(); }
    VideoRenderAvatar* GetAvatarPart() const { return m_avatar.get(); }
    bool IsAvatarShown() const { return m_avatarShown; }
    wxString GetNameText() const { return m_name; }

    // Places the header and footer over the tile's current screen rectangle now.
    void PlaceStrips();

protected:
    void PostCreation() override;

private:
    template <class W>
    using Part = std::shared_ptr<W>;

    bool Small() const { return (m_flags & 2u) != 0; }
    void CreateAvatarPart();
    void CreateHeader();
    void CreateFooter();
    void AdjustSize();

    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnLeftMouseDClick(wxMouseEvent& event);
    void OnShown(wxShowEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnSizeTimer(wxTimerEvent& event);

    wxAny m_tag;
    unsigned m_flags;
    std::function<void(wxAny)> m_stopPlay;
    std::function<void(wxAny)> m_handleChanged;
    wxString m_name;
    bool m_created = false;
    bool m_muted = false;
    bool m_avatarShown = false;
    bool m_host = false;
    // Set once GetVideoHandle handed out a window id: only then does a move need reporting.
    bool m_handleGiven = false;
    // Set between NativeWindowLeaving and NativeWindowRecreated when the play was stopped.
    bool m_playStopped = false;
    Part<wxPanel> m_video;
    Part<VideoRenderHeader> m_header;
    Part<VideoRenderFooter> m_footer;
    Part<VideoRenderAvatar> m_avatar;
    VideoQuality m_quality = QNone;
    wxTimer m_sizeTimer;
};

// Whether two tags name the same tile: both unsigned numbers with equal 32-bit values, or both
// strings with equal text (a string never equals a number).
bool SameTag(const wxAny& a, const wxAny& b);
// Whether the tag is a member id equal to `uid`.
bool TagIsUid(const wxAny& tag, const std::string& uid);

}  // namespace Veltrano
