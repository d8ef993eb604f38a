#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/panel.h>
#include <wx/timer.h>

#include "view/widget/EngineWindowHolds.h"
#include "view/widget/Stacking.h"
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
// The engine's window: an X window of the tile's own, a child of the inner video panel's
// window, made at the first GetVideoHandle. On wxGTK a Reparent() unrealizes the tile and its
// inner video panel, so the panel's X window is destroyed and made anew; the engine's window
// is taken out of it first (hidden under the root window) and put back into the new one, so the
// engine keeps drawing into one window however the boxes move the tile or its ancestors, and
// nothing is stopped or subscribed again for a move. When the tile goes while a stop of the
// engine's drawing is still on its way (HoldWindow), its window stays, hidden, until then.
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
    std::function<void()> HoldWindow() override;

    // Moves the tile's window under `parent` (nothing when it is already there). The engine's
    // window goes with it; see the class comment.
    void MoveTo(wxWindow* parent);
    // Whether the tile's window exists (Create has run); its X window may still be unrealized.
    bool HasWindow() const { return GetHandle() != nullptr; }

    // The parts, for the boxes and for tests (null when the style has none).
    wxPanel* GetVideoPanel() const { return m_video.get(); }
    VideoRenderHeader* GetHeader() const { return m_header.get(); }
    VideoRenderFooter* GetFooter() const { return m_footer.get(); }
    VideoRenderAvatar* GetAvatarPart() const { return m_avatar.get(); }
    bool IsAvatarShown() const { return m_avatarShown; }
    bool HasHostMark() const { return m_host; }
    wxString GetNameText() const { return m_name; }

    // Places the header and footer over the tile's current screen rectangle now. It runs again
    // each time the tile's top-level window is configured or mapped.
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
    // The engine's window follows the inner video panel's native window (GTK signals).
    static void OnVideoRealized(void* widget, void* self);
    static void OnVideoUnrealizing(void* widget, void* self);
    // The strips (top-level windows) follow the tile on and off the screen, also when a
    // window around it is hidden or shown (GTK maps and unmaps the tile with it).
    static void OnTileMapped(void* widget, void* self);
    static void OnTileUnmapped(void* widget, void* self);
    void ShowStrips(bool shown);
    void AttachEngineWindow();
    void DetachEngineWindow();
    void SizeEngineWindow();

    wxAny m_tag;
    unsigned m_flags;
    std::function<void(wxAny)> m_stopPlay;
    wxString m_name;
    bool m_created = false;
    bool m_muted = false;
    bool m_avatarShown = false;
    bool m_host = false;
    // The engine's X window (0 until the first GetVideoHandle), on the toolkit's X connection,
    // and what keeps it past the tile.
    unsigned long m_engineWindow = 0;
    void* m_display = nullptr;  // the Xlib Display
    std::unique_ptr<EngineWindowHolds> m_holds;
    Part<wxPanel> m_video;
    Part<VideoRenderHeader> m_header;
    Part<VideoRenderFooter> m_footer;
    Part<VideoRenderAvatar> m_avatar;
    VideoQuality m_quality = QNone;
    wxTimer m_sizeTimer;
    TopLevelWatch m_topWatch;
};

// Whether two tags name the same tile: both unsigned numbers with equal 32-bit values, or both
// strings with equal text (a string never equals a number).
bool SameTag(const wxAny& a, const wxAny& b);
// Whether the tag is a member id equal to `uid`.
bool TagIsUid(const wxAny& tag, const std::string& uid);

}  // namespace Veltrano
