/*
 * Checks the function that maps a tile count, an index and a client size to a tile's rectangle,
 * first against exact values and then by containment and overlap for the supported counts.
 */
#include "view/comp/GalleryLayout.h"

#include <gtest/gtest.h>

using namespace Veltrano::Fenwyr;

// Five tiles use three columns of 640x360 cells. Two rows take 720 of 1080 pixels, so the first
// starts at 180; the last row's two tiles take 1280 of 1920, so it starts at 320. In the 1001 case
// a cell is 333.67: position and size each round to 334, and the gap leaves a size of 332.
TEST(GalleryLayout, RectanglesRoundEachCoordinateAndLeaveATwoPixelGap) {
    const wxSize hd(1920, 1080);
    struct Case {
        int count;
        int index;
        wxSize client;
        wxRect expected;
    };
    const Case cases[] = {
        {1, 0, hd, wxRect(0, 0, 1918, 1078)},
        {3, 0, hd, wxRect(0, 0, 958, 538)},
        {3, 1, hd, wxRect(960, 0, 958, 538)},
        {3, 2, hd, wxRect(480, 540, 958, 538)},
        {4, 3, hd, wxRect(960, 540, 958, 538)},
        {5, 0, hd, wxRect(0, 180, 638, 358)},
        {5, 1, hd, wxRect(640, 180, 638, 358)},
        {5, 2, hd, wxRect(1280, 180, 638, 358)},
        {5, 3, hd, wxRect(320, 540, 638, 358)},
        {5, 4, hd, wxRect(960, 540, 638, 358)},
        {6, 3, hd, wxRect(0, 540, 638, 358)},
        {7, 6, hd, wxRect(640, 720, 638, 358)},
        {8, 6, hd, wxRect(320, 720, 638, 358)},
        {8, 7, hd, wxRect(960, 720, 638, 358)},
        {9, 8, hd, wxRect(1280, 720, 638, 358)},
        {9, 4, wxSize(1001, 1001), wxRect(334, 334, 332, 332)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GalleryTileRect(c.count, c.index, c.client), c.expected) << c.count << "/" << c.index;
    }
    // The client origin shifts the place, not the size.
    EXPECT_EQ(GalleryTileRect(3, 2, hd, wxPoint(5, 7)), wxRect(485, 547, 958, 538));
}

TEST(GalleryLayout, EveryCountFillsItsRowsWithoutOverlapAndNothingOutsideTheTable) {
    const wxSize client(1920, 1080);
    for (int count = 1; count <= 9; ++count) {
        if (count == 2) {
            continue;  // the picture-in-picture row overlaps by design and is never laid out
        }
        for (int i = 0; i < count; ++i) {
            const wxRect a = GalleryTileRect(count, i, client);
            EXPECT_TRUE(wxRect(wxPoint(0, 0), client).Contains(a)) << count << "/" << i;
            // Starting at i + 1 compares each pair once and never a tile with itself.
            for (int j = i + 1; j < count; ++j) {
                EXPECT_FALSE(a.Intersects(GalleryTileRect(count, j, client))) << count << ": " << i << "," << j;
            }
        }
        // An index equal to the count is one past the last tile and gives an empty rectangle, as
        // do the counts 0 and 10 below.
        EXPECT_TRUE(GalleryTileRect(count, count, client).IsEmpty());
    }
    EXPECT_TRUE(GalleryTileRect(0, 0, client).IsEmpty());
    EXPECT_TRUE(GalleryTileRect(10, 0, client).IsEmpty());
}
