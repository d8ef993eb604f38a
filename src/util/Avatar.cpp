#include "util/Avatar.h"

#include <algorithm>
#include <memory>

#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/pen.h>

namespace Veltrano {

wxBitmap GenerateAvatar(const wxBitmap& source, int size, const wxColour& colour) {
    if (!source.IsOk() || size <= 0) {
        return wxNullBitmap;
    }
    // Work on twice the size, so the ring's outer half falls outside the result.
    wxImage work(2 * size, 2 * size, true);
    {
        const std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(work));
        if (!gc) {
            return wxNullBitmap;
        }
        const int side = std::min(source.GetWidth(), source.GetHeight());
        wxImage picture = source.GetSubBitmap(wxRect(0, 0, side, side)).ConvertToImage();
        picture.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
        gc->DrawBitmap(gc->CreateBitmapFromImage(picture), size / 2, size / 2, size, size);

        // A stroke of width size/2 on the circle of radius 3·size/4 covers the ring
        // from radius size/2 to size around the centre.
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->SetPen(wxPen(colour, size / 2));
        gc->DrawEllipse(size / 4, size / 4, size * 3 / 2, size * 3 / 2);
    }  // the drawing reaches the image when the context goes
    return wxBitmap(work).GetSubBitmap(wxRect(size / 2, size / 2, size, size));
}

}  // namespace Veltrano
