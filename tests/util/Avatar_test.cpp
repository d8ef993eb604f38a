/*
 * Makes avatars from two-coloured sources and inspects them pixel by pixel: a circle must show
 * only the source's top-left square, scaled to the requested size, on the background colour. One
 * source colour marks what may appear and the other what may not, so a wrong crop shows up as
 * wrong pixels. The tests skip without a display.
 */
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "support/TestApp.h"
#include "util/Avatar.h"

namespace {

const wxColour kBackground(0, 160, 80);
const wxColour kKept(220, 30, 30);     // the part of the source the avatar shows
const wxColour kDropped(30, 30, 220);  // the part it must leave out

// A source whose top-left square is kKept and the rest kDropped.
wxBitmap TwoPartSource(int width, int height) {
    wxImage image(width, height);
    // For 200x100 the side is 100, so columns 100 to 199 get kDropped; a 90x90 source has none of
    // it.
    const int side = std::min(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const wxColour& c = (x < side && y < side) ? kKept : kDropped;
            image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
        }
    }
    return wxBitmap(image);
}

// The tolerance of 8 absorbs small rounding differences, yet cannot confuse the three colours, as
// each pair differs by at least 190 in some channel.
bool Near(const wxImage& image, int x, int y, const wxColour& colour) {
    return std::abs(image.GetRed(x, y) - colour.Red()) <= 8 &&
           std::abs(image.GetGreen(x, y) - colour.Green()) <= 8 &&
           std::abs(image.GetBlue(x, y) - colour.Blue()) <= 8;
}

std::string Pixel(const wxImage& image, int x, int y) {
    return std::to_string(x) + "," + std::to_string(y) + " = " + std::to_string(image.GetRed(x, y)) + "/" +
           std::to_string(image.GetGreen(x, y)) + "/" + std::to_string(image.GetBlue(x, y));
}

}  // namespace

TEST(Avatar, RoundPictureFromTheTopLeftSquareOnTheColour) {
    if (!Veltrano::Test::HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    // Wide, tall and square sources; the last one enlarges its 40 pixel square to 50.
    struct Case {
        int width, height, size;
    } cases[] = {{200, 100, 64}, {100, 200, 64}, {90, 90, 30}, {40, 300, 50}};
    for (const auto& c : cases) {
        const std::string label =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.size);
        const wxBitmap avatar =
            Veltrano::GenerateAvatar(TwoPartSource(c.width, c.height), c.size, kBackground);
        ASSERT_TRUE(avatar.IsOk()) << label;
        ASSERT_EQ(avatar.GetWidth(), c.size) << label;
        ASSERT_EQ(avatar.GetHeight(), c.size) << label;
        const wxImage image = avatar.ConvertToImage();

        // Inside the inscribed circle the picture, outside it the colour; the rim is
        // anti-aliased (and off by half a pixel for odd halves), so keep two pixels off it.
        const double centre = (c.size - 1) / 2.0;
        const double radius = c.size / 2.0;
        int checked = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const double distance = std::hypot(x - centre, y - centre);
                if (distance < radius - 2) {
                    EXPECT_TRUE(Near(image, x, y, kKept)) << label << " inside " << Pixel(image, x, y);
                    ++checked;
                } else if (distance > radius + 2) {
                    EXPECT_TRUE(Near(image, x, y, kBackground)) << label << " outside " << Pixel(image, x, y);
                    ++checked;
                }
                // Ends at the first wrong pixel, as a bad picture could otherwise report
                // thousands.
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
        // Guards against a loop that skips nearly everything. At size 30 the inner disc of radius
        // 13 alone has about 530 pixels, above the 450 required.
        EXPECT_GT(checked, c.size * c.size / 2) << label;
    }
}

TEST(Avatar, InvalidSourceOrSizeGivesNoBitmap) {
    if (!Veltrano::Test::HasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    // Each call has one bad argument, so the other cannot be the cause of the refusal.
    EXPECT_FALSE(Veltrano::GenerateAvatar(wxNullBitmap, 64, kBackground).IsOk());
    EXPECT_FALSE(Veltrano::GenerateAvatar(TwoPartSource(10, 10), 0, kBackground).IsOk());
}
