/*
 * Turns fractions of a client area into pixel rectangles: the tile count picks a table row, the
 * index an entry in it.
 */
#include "view/comp/GalleryLayout.h"

#include <cmath>

namespace Veltrano {
namespace Fenwyr {

namespace {
constexpr double H = 1.0 / 2;
constexpr double Q = 1.0 / 4;
constexpr double T = 1.0 / 3;
constexpr double TT = 2.0 / 3;
constexpr double S = 1.0 / 6;
}  // namespace

// Rows are indexed by count less one, and entries past a row's count are zero. Short rows are
// centred: with five tiles the lower two start at S and H, spanning 1/6 to 5/6.
const double GALLERY_LAYOUT[9][9][4] = {
    {{0, 0, 1, 1}},
    {{0, 0, 1, 1}, {0.886, 0.889, 0.1, 0.1}},
    {{0, 0, H, H}, {H, 0, H, H}, {Q, H, H, H}},
    {{0, 0, H, H}, {H, 0, H, H}, {0, H, H, H}, {H, H, H, H}},
    {{0, S, T, T}, {T, S, T, T}, {TT, S, T, T}, {S, H, T, T}, {H, H, T, T}},
    {{0, S, T, T}, {T, S, T, T}, {TT, S, T, T}, {0, H, T, T}, {T, H, T, T}, {TT, H, T, T}},
    {{0, 0, T, T}, {T, 0, T, T}, {TT, 0, T, T}, {0, T, T, T}, {T, T, T, T}, {TT, T, T, T}, {T, TT, T, T}},
    {{0, 0, T, T},
     {T, 0, T, T},
     {TT, 0, T, T},
     {0, T, T, T},
     {T, T, T, T},
     {TT, T, T, T},
     {S, TT, T, T},
     {H, TT, T, T}},
    {{0, 0, T, T},
     {T, 0, T, T},
     {TT, 0, T, T},
     {0, T, T, T},
     {T, T, T, T},
     {TT, T, T, T},
     {0, TT, T, T},
     {T, TT, T, T},
     {TT, TT, T, T}},
};

// Checking the index against the count keeps the zero entries out. Tile 3 of 5 in a 1200 by 600
// client at origin 0 gives x 200, y 300, width 398, height 198.
wxRect GalleryTileRect(int count, int index, const wxSize& client, const wxPoint& origin) {
    if (count < 1 || count > 9 || index < 0 || index >= count) {
        return wxRect();
    }
    const double* f = GALLERY_LAYOUT[count - 1][index];
    const auto x = static_cast<int>(std::lround(client.x * f[0] + origin.x));
    const auto y = static_cast<int>(std::lround(client.y * f[1] + origin.y));
    const auto w = static_cast<int>(std::lround(client.x * f[2]));
    const auto h = static_cast<int>(std::lround(client.y * f[3]));
    return wxRect(x, y, w - 2, h - 2);
}

}  // namespace Fenwyr
}  // namespace Veltrano
