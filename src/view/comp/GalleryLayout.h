#pragma once

#include <wx/gdicmn.h>

namespace Veltrano {
namespace Fenwyr {

// Where tile `index` of a gallery page of `count` tiles (1..9) goes: fractions (x, y, width,
// height) of the container's client area, one hand-made arrangement per count.
extern const double GALLERY_LAYOUT[9][9][4];

// The tile rectangle in the container: each coordinate rounded by itself (halves away from
// zero), width and height less 2 pixels of gap. An empty rectangle for a count or index outside
// the table.
wxRect GalleryTileRect(int count, int index, const wxSize& client, const wxPoint& origin = wxPoint(0, 0));

}  // namespace Fenwyr
}  // namespace Veltrano
