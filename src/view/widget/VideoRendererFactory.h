#pragma once

#include <wx/any.h>
#include <wx/window.h>

namespace Veltrano {

class VideoRender;

// Makes video tiles for the video stream controller. Style flags: bit 0 header,
// bit 1 footer (and the small layout), bit 2 avatar.
class VideoRenderProvider {
public:
    virtual ~VideoRenderProvider() = default;
    // A new tile tagged with `tag`, never null; the caller owns it. With a parent the
    // tile's window is created at once as a child of `parent`; with none the caller
    // creates it later (the boxes do, with the tile's own Create).
    virtual VideoRender* NewRender(const wxAny& tag, unsigned styleFlags, wxWindow* parent) = 0;
};

// The application's tile factory; stateless, so any caller may make its own.
class VideoRendererFactory : public VideoRenderProvider {
public:
    VideoRendererFactory() = default;
    ~VideoRendererFactory() override = default;
    VideoRender* NewRender(const wxAny& tag, unsigned styleFlags, wxWindow* parent) override;
};

}  // namespace Veltrano
