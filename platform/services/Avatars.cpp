/*
 * Draws a filled disc with one centred letter on a Cairo image surface and returns the picture as
 * PNG bytes in a string. The fill colour comes from a hash of the name, so equal names share a
 * colour within one run of the program. Cairo passes the encoded bytes in pieces to a callback,
 * which appends them to the result.
 */
#include "services/Avatars.h"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>

namespace Veltrano {
namespace Test {
namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string AvatarPng(const std::string& name, int size) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);

    const size_t hash = std::hash<std::string>()(name);
    // Scales the hash to a hue from 0 to just under 6. A remainder of 90 gives hue 1.5, x 0.5 and
    // sector 1, so green is 1.0 and red 0.5, which ends as (0.5, 0.75, 0.25).
    const double hue = static_cast<double>(hash % 360) / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0);
    double rgb[3] = {0, 0, 0};
    const int sector = static_cast<int>(hue) % 6;
    const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    rgb[order[sector][0]] = 1.0;
    rgb[order[sector][1]] = x;
    const double r = 0.25 + 0.5 * rgb[0], g = 0.25 + 0.5 * rgb[1], b = 0.25 + 0.5 * rgb[2];

    cairo_arc(cr.get(), size / 2.0, size / 2.0, size / 2.0, 0, 2 * M_PI);
    cairo_set_source_rgb(cr.get(), r, g, b);
    cairo_fill(cr.get());

    std::string letter = name.empty() ? "?" : name.substr(0, 1);
    if (letter[0] >= 'a' && letter[0] <= 'z') {
        letter[0] = static_cast<char>(letter[0] - 'a' + 'A');
    }
    // A byte from 0x80 up is only a piece of a UTF-8 character, and Cairo rejects incomplete
    // UTF-8.
    if (static_cast<unsigned char>(letter[0]) >= 0x80) {
        letter = "?";
    }
    cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr.get(), size * 0.5);
    cairo_text_extents_t extents;
    cairo_text_extents(cr.get(), letter.c_str(), &extents);
    // Subtracting the bearings centres the inked box, not the text origin.
    cairo_move_to(cr.get(), size / 2.0 - extents.width / 2 - extents.x_bearing,
                  size / 2.0 - extents.height / 2 - extents.y_bearing);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_show_text(cr.get(), letter.c_str());
    cairo_surface_flush(surface.get());

    std::string png;
    cairo_surface_write_to_png_stream(surface.get(), Append, &png);
    return png;
}

}  // namespace Test
}  // namespace Veltrano
