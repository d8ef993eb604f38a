/*
 * Checks that a picture survives encoding to PNG and decoding again, and that broken bytes are
 * refused with a false result. PngOf turns the 3 by 2 picture from Sample into bytes; the test
 * decodes these and damaged variants of them on a short-lived thread and compares the result with
 * the picture. Each case runs twice, with the type given as PNG and with the type left for the
 * decoder to find.
 */
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "util/QuietImage.h"

namespace Veltrano {
namespace {

// A small picture with colours and transparency of every kind, as PNG.
std::string PngOf(const wxImage& image) {
    // The handler list is shared by the whole program and owns what is added, so a handler is
    // added only when none is there.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler());
    }
    wxMemoryOutputStream out;
    EXPECT_TRUE(EncodeImageQuietly(image, out, wxBITMAP_TYPE_PNG));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

wxImage Sample() {
    wxImage image(3, 2);
    // Without arguments this allocates the alpha channel, which the calls per pixel below need.
    image.SetAlpha();
    // The third pixel is fully transparent yet blue: a codec that drops the colour under alpha 0
    // would fail here.
    const unsigned char pixels[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0},
                                        {12, 34, 56, 78}, {255, 255, 255, 1}, {0, 0, 0, 254}};
    for (int i = 0; i < 6; ++i) {
        // Pixel 4, for example, lands in column 1 of row 1.
        image.SetRGB(i % 3, i / 3, pixels[i][0], pixels[i][1], pixels[i][2]);
        image.SetAlpha(i % 3, i / 3, pixels[i][3]);
    }
    return image;
}

// Decoded on a thread of its own, as the avatar download does (the test program fails when
// that thread calls into the toolkit's log, which the toolkit's PNG codec does on any error).
TEST(QuietImage, PngOffTheGuiThreadKeepsEveryPixelAndItsAlphaAndRefusesBrokenBytesSilently) {
    const wxImage sample = Sample();
    const std::string png = PngOf(sample);
    ASSERT_FALSE(png.empty());
    const struct {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"whole", png, true},
        {"cut in half", png.substr(0, png.size() / 2), false},
        {"signature only", png.substr(0, 8), false},
        {"signature then garbage", png.substr(0, 8) + std::string(200, 'x'), false},
        {"empty", std::string(), false},
    };
    for (const auto& c : cases) {
        for (const wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_ANY}) {
            SCOPED_TRACE(std::string(c.name) + (type == wxBITMAP_TYPE_ANY ? " (any type)" : " (PNG)"));
            wxImage image;
            bool decoded = false;
            // The join comes before decoded and image are read, so neither needs a lock.
            std::thread([&] { decoded = DecodeImageQuietly(c.bytes, type, image); }).join();
            ASSERT_EQ(decoded, c.decodes);
            if (!decoded) continue;
            ASSERT_EQ(image.GetSize(), sample.GetSize());
            ASSERT_TRUE(image.HasAlpha());
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    EXPECT_EQ(image.GetRed(x, y), sample.GetRed(x, y)) << x << "," << y;
                    EXPECT_EQ(image.GetGreen(x, y), sample.GetGreen(x, y)) << x << "," << y;
                    EXPECT_EQ(image.GetBlue(x, y), sample.GetBlue(x, y)) << x << "," << y;
                    EXPECT_EQ(image.GetAlpha(x, y), sample.GetAlpha(x, y)) << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace Veltrano
