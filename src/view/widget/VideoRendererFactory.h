#pragma once

#include <wx/any.h>
#include <wx/window.h>

namespace Veltrano {
namespace Fenwyr {

class VideoRender;

// Makes video tiles for the video stream controller. Style flags: bit 0 header,
// bit 1 footer, bit 2 avatar.
class VideoRenderProvider {
public:
    virtual ~VideoRenderProvider() = default;
    // A new tile as a child of `parent`, tagged with `tag`.
    virtual VideoRender* NewRender(const wxAny& tag, unsigned styleFlags, wxWindow* parent) = 0;
};

// The application's tile factory; made by the application and owned by it.
//
// For now it makes no tiles (the video tile brings them); it answers null.
class VideoRendererFactory : public VideoRenderProvider {
public:
    VideoRendererFactory() = default;
    ~VideoRendererFactory() override = default;
    VideoRender* NewRender(const wxAny& tag, unsigned styleFlags, wxWindow* parent) override;
};

}  // namespace Fenwyr
}  // namespace Veltrano
