/*
 * Makes the tile object first and its window only when given a parent; otherwise the caller must
 * call Create later.
 */
#include "view/widget/VideoRendererFactory.h"

#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {

VideoRender* VideoRendererFactory::NewRender(const wxAny& tag, unsigned styleFlags, wxWindow* parent) {
    auto* tile = new VideoRenderImpl(tag, styleFlags);
    if (parent) {
        tile->Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    }
    return tile;
}

}  // namespace Veltrano
