#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>

namespace Veltrano {

// A round avatar of size × size pixels: the top-left square of `source`, scaled to
// `size`, with everything outside its inscribed circle painted in `colour` (so it
// looks round on a surface of that colour; the bitmap has no mask). wxNullBitmap when
// the source is not a valid bitmap or the size is not positive.
wxBitmap GenerateAvatar(const wxBitmap& source, int size, const wxColour& colour);

}  // namespace Veltrano
