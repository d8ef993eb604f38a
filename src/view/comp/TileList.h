#pragma once

#include <string>
#include <vector>

#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

// The tiles a box owns, in page order.
using TileList = std::vector<VideoRenderImpl*>;

// Deletes every tile (each stops its play) and empties the list.
inline void DeleteTiles(TileList& tiles) {
    for (VideoRenderImpl* tile : tiles) {
        delete tile;
    }
    tiles.clear();
}

// Deletes the first tile whose member id is `uid`; false when none has it.
inline bool DeleteTileOf(TileList& tiles, const std::string& uid) {
    for (auto it = tiles.begin(); it != tiles.end(); ++it) {
        if (TagIsUid((*it)->Tag(), uid)) {
            delete *it;
            tiles.erase(it);
            return true;
        }
    }
    return false;
}

inline std::vector<VideoRender*> AsRenders(const TileList& tiles) {
    return std::vector<VideoRender*>(tiles.begin(), tiles.end());
}

}  // namespace Fenwyr
}  // namespace Veltrano
