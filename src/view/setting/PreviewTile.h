#pragma once

#include <functional>
#include <string>

#include <wx/any.h>
#include <wx/panel.h>

#include "view/widget/VideoRender.h"

namespace Veltrano {
namespace Fenwyr {

// The camera preview tile of the video settings page: a plain panel with a native X window of its
// own that the media engine draws into, and nothing drawn over it. It keeps its tag and runs its
// stop-play function with the tag when it goes, before its window goes. Decorations (name, avatar,
// volume) are not shown.
class PreviewTile : public wxPanel, public VideoRender {
public:
    explicit PreviewTile(const wxAny& tag);
    ~PreviewTile() override;

    // The X11 window id of the panel (made native on first use); null before Create.
    const void* GetVideoHandle() override;
    wxSize GetVideoSize() override { return GetClientSize(); }
    void Resize(const wxRect& rect) override { SetSize(rect); }
    void SetStopPlayFunction(std::function<void(wxAny)> stop) override { m_stop = std::move(stop); }
    void SetName(const std::string&) override {}
    void SetNameMaxWidth(unsigned) override {}
    void SetAvatar(const std::string& path) override { m_avatar = path; }
    void SetDefaultAvatar(const std::string&) override {}
    void SetAvatarSize(unsigned) override {}
    std::string GetAvatar() override { return m_avatar; }
    void ShowAvatar() override {}
    void HideAvatar() override {}
    void SetVolume(int) override {}
    void SetNetworkState(bool) override {}
    void SetMuted(bool) override {}
    void SetTag(wxAny tag) override { m_tag = tag; }
    wxAny Tag() override { return m_tag; }
    bool SetStyleFlags(unsigned flags) override {
        m_flags = flags;
        return true;
    }
    unsigned GetStyleFlags() override { return m_flags; }
    void SetHost(bool) override {}
    void SetQuality(VideoQuality quality) override { m_quality = quality; }
    VideoQuality Quality() override { return m_quality; }

private:
    void OnPaint(wxPaintEvent& event);

    wxAny m_tag;
    unsigned m_flags = 0;
    VideoQuality m_quality = Q360;
    std::string m_avatar;
    std::function<void(wxAny)> m_stop;
};

}  // namespace Fenwyr
}  // namespace Veltrano
