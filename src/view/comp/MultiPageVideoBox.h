#pragma once

#include <string>
#include <vector>

class wxWindow;

namespace Veltrano {

class VideoRender;

// A paged box of video tiles (the gallery, the slide strip). A tile handed in belongs to the
// box from then on: the box deletes the tiles it drops from a page, removes, clears or still
// holds when destroyed; a tile that AddRender refuses stays with the caller. A tile that stays
// on the next page is passed again as the same object and recognised by its tag (an unsigned
// number, or a member id as std::string). GUI thread only.
class MultiPageVideoBox {
public:
    virtual ~MultiPageVideoBox() = default;

    // Appends a tile to the current page; the tile count afterwards, 0 when the page is full.
    virtual int AddRender(VideoRender* render) = 0;
    // Deletes the first tile whose string tag equals `uid`, then lays the page out again.
    virtual void RemoveRender(const std::string& uid) = 0;
    // Current page + 1 (- 1), then shows `page` as the page.
    virtual void PageRight(const std::vector<VideoRender*>& page) = 0;
    virtual void PageLeft(const std::vector<VideoRender*>& page) = 0;
    // Shows exactly these tiles, in this order; held tiles not among them are deleted.
    virtual void SetRenders(const std::vector<VideoRender*>& page) = 0;
    // A copy of the current page's tiles; the box keeps owning them.
    virtual std::vector<VideoRender*> GetRenders() const = 0;
    // Deletes every tile, back to page 1, highlight hidden.
    virtual void Clear() = 0;
    virtual int GetPageSize() const = 0;
    // Counted from 1.
    virtual int GetCurPage() const = 0;
    virtual void SetCurPage(int page) = 0;
    // While set, tiles shown by the box stay hidden.
    virtual void SetFreeze(bool freeze) = 0;
    // The parent for new tiles of this box (null before the box has one).
    virtual wxWindow* GetContainer() = 0;
    // Frames the box's own choice of tile (the first tile of page 1).
    virtual void Highlight() = 0;
    // Frames the tile whose string tag equals `uid`; an empty uid removes the frame.
    virtual void Highlight(const std::string& uid) = 0;
    // Line width and colour (red in the lowest byte, then green, blue, alpha) of the frame.
    virtual void SetHighlightStyle(unsigned int width, unsigned int colour) = 0;
};

}  // namespace Veltrano
