#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/event.h>

#include "view/widget/Stacking.h"

namespace Veltrano {

class HighlightOverlay;
class VideoRenderImpl;

namespace Fenwyr {

// The frame a paged box draws around the active speaker's tile: a green 3-pixel highlight
// overlay placed over a tile's screen rectangle one event-loop turn after the request (the
// tile may still be moving), either on the box's first tile (the local participant, page 1
// only) or on the tile of a member id. A step queued for a request that a later one replaced
// does nothing. GUI thread only.
class SpeakerHighlight {
public:
    struct Box {
        // The tiles as they are when a step runs.
        std::function<const std::vector<VideoRenderImpl*>&()> tiles;
        std::function<int()> page;
        // Whether the frame may show now; firstTile tells which kind of request placed it.
        std::function<bool(bool firstTile)> visible;
    };

    explicit SpeakerHighlight(Box box);

    // Makes the overlay, floating on `parent` and hidden; the parent owns it. A shown frame is
    // placed again (the last request repeated) each time the parent's top-level window is
    // configured or mapped.
    void Create(wxWindow* parent);
    HighlightOverlay* Overlay() const { return m_overlay; }
    // The overlay went with its parent.
    void Forget() {
        m_overlay = nullptr;
        m_queue = nullptr;
    }

    // The first tile; steps are queued on `queue` (dropped with it).
    void First(wxEvtHandler* queue);
    // The tile whose member id is `uid`; an empty id hides the frame.
    void Member(wxEvtHandler* queue, const std::string& uid);
    // The last request again (after a layout or a show); hides without one.
    void Repeat(wxEvtHandler* queue);
    void Hide();
    void SetStyle(unsigned int width, unsigned int colour);

private:
    void Place(VideoRenderImpl* tile, bool firstTile);

    Box m_box;
    HighlightOverlay* m_overlay = nullptr;
    bool m_firstTile = false;
    std::string m_id;
    wxEvtHandler* m_queue = nullptr;  // the last request's
    TopLevelWatch m_watch;
};

}  // namespace Fenwyr
}  // namespace Veltrano
