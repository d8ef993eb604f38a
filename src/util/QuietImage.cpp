/*
 * Turns picture bytes into a wxImage and back by calling the toolkit's registered codecs directly.
 * Loading reads the whole file into memory, then takes the same path as bytes already there: the
 * handler list is walked, and a PNG match goes to GdkPixbuf instead of its handler. Nothing is
 * kept between calls, but all depends on the process-wide handler list: a format without a
 * registered handler fails, PNG included.
 */
#include "util/QuietImage.h"

#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <wx/mstream.h>

#include "util/FileUtil.h"

namespace Veltrano {

namespace {

// The toolkit's PNG codec reports every error of libpng (a file cut short, a bad checksum)
// through the toolkit's log, asked to be quiet or not: PNG is decoded by GdkPixbuf's PNG
// loader instead, which reports through its result only.
bool DecodePng(const std::string& bytes, wxImage& image) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) {
        return false;
    }
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // Closed in any case: a loader finalised unclosed complains on standard error.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    // A file cut short makes the close fail, so a half-decoded picture is dropped. The pixbuf
    // belongs to the loader, which must live until the pixels are copied.
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    const bool usable = pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
                        gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
                        gdk_pixbuf_get_n_channels(pixbuf) == (gdk_pixbuf_get_has_alpha(pixbuf) ? 4 : 3);
    bool decoded = false;
    if (usable) {
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        wxImage made(width, height, false);
        if (made.IsOk()) {
            if (channels == 4) {
                made.SetAlpha();
            }
            unsigned char* rgb = made.GetData();
            unsigned char* alpha = made.GetAlpha();
            for (int y = 0; y < height; ++y) {
                // Rows may be padded: at width 3 with 3 channels and a stride of 12, row 1 starts
                // at byte 12 here but at byte 9 in `rgb`, which has no padding.
                const guchar* row = pixels + static_cast<size_t>(y) * stride;
                for (int x = 0; x < width; ++x) {
                    const guchar* pixel = row + static_cast<size_t>(x) * channels;
                    const size_t at = static_cast<size_t>(y) * width + x;
                    std::memcpy(rgb + 3 * at, pixel, 3);
                    if (alpha) {
                        alpha[at] = pixel[3];
                    }
                }
            }
            // Assigned only once complete, so a failed PNG decode leaves the caller's picture as
            // it was.
            image = made;
            decoded = true;
        }
    }
    g_object_unref(loader);
    return decoded;
}

}  // namespace

bool DecodeImageQuietly(const std::string& bytes, wxBitmapType type, wxImage& image) {
    wxMemoryInputStream input(bytes.data(), bytes.size());
    const wxList& handlers = wxImage::GetHandlers();
    for (wxList::compatibility_iterator node = handlers.GetFirst(); node; node = node->GetNext()) {
        auto* handler = static_cast<wxImageHandler*>(node->GetData());
        // A named type is matched without looking at the bytes; wxBITMAP_TYPE_ANY probes them, and
        // the rewind below makes decoding start at the first byte.
        const bool fits = type == wxBITMAP_TYPE_ANY ? handler->CanRead(input) : handler->GetType() == type;
        if (!fits) {
            continue;
        }
        input.SeekI(0);
        if (handler->GetType() == wxBITMAP_TYPE_PNG ? DecodePng(bytes, image)
                                                     : handler->LoadFile(&image, input, false) && image.IsOk()) {
            return true;
        }
        // A named type gets one attempt, while wxBITMAP_TYPE_ANY goes on to the next codec that
        // recognises the bytes.
        if (type != wxBITMAP_TYPE_ANY) {
            return false;
        }
        input.SeekI(0);
    }
    return false;
}

bool LoadImageQuietly(const std::string& path, wxBitmapType type, wxImage& image, size_t maxBytes) {
    // Read without the toolkit's file classes, which log what fails.
    const FileUtil::SmallFile file = FileUtil::ReadSmallFile(path, maxBytes);
    return file.status == FileUtil::SmallFile::Ok && DecodeImageQuietly(file.bytes, type, image);
}

bool EncodeImageQuietly(const wxImage& image, wxMemoryOutputStream& out, wxBitmapType type) {
    wxImageHandler* handler = wxImage::FindHandler(type);
    // SaveFile takes a non-const pointer, hence the cast; `false` asks the codec not to be
    // verbose.
    return handler && handler->SaveFile(const_cast<wxImage*>(&image), out, false);
}

}  // namespace Veltrano
