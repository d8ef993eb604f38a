// screenshot: saves the whole screen of $DISPLAY as a PNG, or says whether a PNG is blank.
//
//   screenshot FILE.png          save the screen; prints the size and the colours it found
//   screenshot --check FILE.png  exit code 0 when the picture shows something (more than one
//                                colour), 3 when it is blank, 2 when unreadable
//   screenshot --differ A.png B.png  exit code 0 when the two pictures differ, 3 when they are
//                                the same, 2 when one is unreadable
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// A single colour counts as blank, so a picture needs at least two.
constexpr size_t kMinColours = 2;

// Counts distinct colours. The limit is tested between rows, so the row that reaches 4096 is still
// finished: the result may exceed 4096, and from there on it is a lower bound.
size_t CountColours(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::set<uint32_t> colours;
    for (int y = 0; y < height && colours.size() < 4096; ++y) {
        // Rows lie stride bytes apart, which may be more than width * 4, so the row start is
        // computed in bytes.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            // The mask drops the top byte, which is alpha or unused, so pixels differing only
            // there count as one colour.
            colours.insert(row[x] & 0xffffff);
        }
    }
    return colours.size();
}

// The caller owns the returned surface. On failure cairo returns an error surface, not null, so
// the status has to be tested.
cairo_surface_t* Load(const char* file) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(file);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "screenshot: cannot read %s\n", file);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return surface;
}

int Differ(const char* first, const char* second) {
    cairo_surface_t* a = Load(first);
    // Loaded even if the first failed, so both unreadable files are reported; rc stays 2 unless
    // both load.
    cairo_surface_t* b = Load(second);
    int rc = 2;
    if (a && b) {
        const int height = cairo_image_surface_get_height(a);
        // Must hold before the memcmp, which takes its length from the first picture and would run
        // past the end of a smaller second one.
        const bool sameShape = cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
                               height == cairo_image_surface_get_height(b) &&
                               cairo_image_surface_get_stride(a) == cairo_image_surface_get_stride(b);
        const bool same =
            sameShape && std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                                     static_cast<size_t>(cairo_image_surface_get_stride(a)) *
                                         static_cast<size_t>(height)) == 0;
        std::printf("%s and %s %s\n", first, second, same ? "are the same" : "differ");
        rc = same ? 3 : 0;
    }
    if (a) cairo_surface_destroy(a);
    if (b) cairo_surface_destroy(b);
    return rc;
}

int Shrink(int factor, const char* in, const char* out) {
    cairo_surface_t* source = Load(in);
    if (!source) {
        return 2;
    }
    // Integer division drops the remainder: 1921 / 4 gives 480. The lower bound of 1 keeps a
    // picture narrower than the factor from getting width 0.
    const int width = std::max(1, cairo_image_surface_get_width(source) / factor);
    const int height = std::max(1, cairo_image_surface_get_height(source) / factor);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(target);
    // The scale has to be set before the source, because cairo fixes the source's position by the
    // transformation in force when it is set.
    cairo_scale(cr, 1.0 / factor, 1.0 / factor);
    cairo_set_source_surface(cr, source, 0, 0);
    // A box filter over each N x N block: text stays readable where plain sampling would drop lines.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(target, out);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", out);
        return 2;
    }
    std::printf("%s: %dx%d\n", out, width, height);
    return 0;
}

// The exit code follows the colour count: 1 colour gives 3, 2 or more give 0.
int Check(const char* file) {
    cairo_surface_t* surface = Load(file);
    if (!surface) {
        return 2;
    }
    const size_t colours = CountColours(surface);
    cairo_surface_destroy(surface);
    std::printf("%s: %zu colours%s\n", file, colours, colours < kMinColours ? " (blank)" : "");
    return colours < kMinColours ? 3 : 0;
}

// Copies the root window into a cairo surface pixel by pixel, then counts its colours and writes
// the PNG. A blank screen is still saved with exit code 0; the printed count tells.
int Save(const char* file) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "screenshot: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    // Rejects screens whose pixels are not stored in 32 bits, before they are copied as 0xRRGGBB
    // values.
    if (!image || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "screenshot: cannot read the screen (needs a 24-bit display)\n");
        XCloseDisplay(display);
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            // XGetPixel allows for the image's byte order, which a plain memory copy would not.
            const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, x, y));
            reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride)[x] = pixel & 0xffffff;
        }
    }
    // Cairo has to be told that the pixels were written directly, or it may go on using what it
    // cached.
    cairo_surface_mark_dirty(surface);
    const size_t colours = CountColours(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, file);
    // Uses the image's size, so it comes before XDestroyImage. It is printed even when writing
    // failed; the exit code tells the difference.
    std::printf("%s: %dx%d, %zu colours\n", file, image->width, image->height, colours);
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    XCloseDisplay(display);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", file);
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        return Check(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--differ") == 0) {
        return Differ(argv[2], argv[3]);
    }
    if (argc == 5 && std::strcmp(argv[1], "--shrink") == 0) {
        const int factor = std::atoi(argv[2]);
        // atoi gives 0 for text that is not a number, so that also falls through to the usage
        // message, like 1 or 17.
        if (factor >= 2 && factor <= 16) {
            return Shrink(factor, argv[3], argv[4]);
        }
    }
    // A single argument starting with a dash is taken as a mistyped option, not as a file to
    // write.
    if (argc == 2 && argv[1][0] != '-') {
        return Save(argv[1]);
    }
    std::fprintf(stderr, "usage: screenshot FILE.png | --check FILE.png | --differ A.png B.png | --shrink N IN.png OUT.png\n");
    return 2;
}
