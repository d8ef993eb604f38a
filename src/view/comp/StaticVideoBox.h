#pragma once

#include <wx/string.h>

class wxWindow;

namespace Veltrano {

class VideoRender;

// The large video box: one tile filling the box, or a waiting message. GUI thread only.
class StaticVideoBox {
public:
    virtual ~StaticVideoBox() = default;
    // Shows the tile filling the box; null hides the box. The tile shown before is neither
    // deleted nor hidden (its owner does that); the tile held when the box dies is deleted.
    virtual void SetRender(VideoRender* render) = 0;
    virtual VideoRender* GetRender() const = 0;
    // A waiting message with its picture in place of video.
    virtual void ShowTips(const wxString& text) = 0;
    // The parent for the box's tiles.
    virtual wxWindow* GetContainer() = 0;
};

}  // namespace Veltrano
