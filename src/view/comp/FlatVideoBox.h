#pragma once

#include <string>

class wxWindow;

namespace Veltrano {

class VideoRender;

namespace Fenwyr {

// The floating small video box: one tile over a header bar with the speaker's name and a
// collapse button. GUI thread only.
class FlatVideoBox {
public:
    virtual ~FlatVideoBox() = default;
    // Shows the tile (unless frozen); null, or a tile of another kind, hides the box and lets
    // go of the tile without deleting it. The tile held when the box dies is deleted.
    virtual void SetRender(VideoRender* render) = 0;
    virtual VideoRender* GetRender() const = 0;
    // The speaker's name (UTF-8), shown in the collapsed header.
    virtual void SetSpeaker(const std::string& name) = 0;
    // While set, giving the box a tile does not show it.
    virtual void SetFreeze(bool freeze) = 0;
    // The parent for the box's tiles.
    virtual wxWindow* GetContainer() = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
