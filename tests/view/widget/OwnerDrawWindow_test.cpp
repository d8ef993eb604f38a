/*
 * Checks that windows painting themselves from a bitmap reach the X server with the right pixels,
 * alpha included. Small window classes supply known pictures through DrawContent(); the tests show
 * them, pump the event loop until the native drawable holds the expected values, and then compare
 * single pixels. One test works without a window and compares RenderTransparent() with the
 * toolkit's own image context. The tests of translucency skip themselves on a display without an
 * RGBA visual, and one test runs just where the Composite extension is absent.
 */
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/rawbmp.h>

#include "support/GuiTest.h"
#include "view/widget/OwnerDrawWindow.h"

using namespace Veltrano;
using Veltrano::Test::GuiTest;
using Veltrano::Test::XPixels;

namespace {

// A solid colour over the whole window, or the left half transparent and the right half colour.
wxBitmap Paint(const wxSize& size, const wxColour& colour, bool leftHalfClear) {
    // wxImage needs a positive size, so an empty window yields an invalid bitmap. The test with
    // the 0 x 0 panel depends on this.
    if (size.x < 1 || size.y < 1) {
        return wxNullBitmap;
    }
    wxImage image(size);
    image.InitAlpha();
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            // For a width of 200 the columns 0 to 99 are clear and 100 to 199 coloured. The clear
            // half also gets zero colour, so it reads back as plain 0x00000000.
            const bool clear = leftHalfClear && x < size.x / 2;
            image.SetRGB(x, y, clear ? 0 : colour.Red(), clear ? 0 : colour.Green(), clear ? 0 : colour.Blue());
            image.SetAlpha(x, y, clear ? 0 : 255);
        }
    }
    return wxBitmap(image);
}

// Exposes the base class's stored image and opaque flag, and counts how often a render is asked
// for. The count lets a test tell a skipped render from one that gave no picture.
class HalfRedFrame : public OwnerDrawWindow<wxFrame> {
public:
    wxBitmap DrawContent() override {
        ++renders;
        return Paint(GetSize(), *wxRED, true);
    }
    bool HasImage() const { return !m_graphicsBitmap.IsNull(); }
    bool Opaque() const { return m_opaque; }
    // The test calls this before Create(), so that the flag is already there when the window is
    // set up.
    void MakeOpaque() { m_opaque = true; }
    int renders = 0;
};

class GreenPanel : public OwnerDrawWindow<wxPanel> {
public:
    // Set in the constructor and therefore in force before Create(); the panels are meant to cover
    // the frame's transparent picture with solid green.
    GreenPanel() { m_opaque = true; }
    wxBitmap DrawContent() override { return Paint(GetSize(), *wxGREEN, false); }
    bool Opaque() const { return m_opaque; }
    bool HasImage() const { return !m_graphicsBitmap.IsNull(); }
};

// Without a border or title bar, positions in the native drawable match positions in the rendered
// picture.
const long FRAME_STYLE = wxBORDER_NONE | wxFRAME_TOOL_WINDOW;

// A large window (big enough for the renders kept as a box over a fill): `fill` everywhere,
// with an opaque `square` of `colour`, or, with `panel`, white with a 1-pixel blue corner.
class LargeFrame : public OwnerDrawWindow<wxFrame> {
public:
    // Outside the box every pixel has one value, either opaque white or black at alpha 0x7F. X
    // stores premultiplied colour, and black stays zero under any alpha, so the mask reads back as
    // exactly 0x7F000000. In panel mode `square` is ignored and `colour` marks just pixel (0, 0).
    wxBitmap DrawContent() override {
        const wxSize size = GetSize();
        wxImage image(size);
        image.InitAlpha();
        const wxColour outside = panel ? *wxWHITE : *wxBLACK;
        const unsigned char alpha = panel ? 255 : 0x7F;
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                const bool in = panel ? (x == 0 && y == 0) : square.Contains(x, y);
                const wxColour& c = in ? colour : outside;
                image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
                image.SetAlpha(x, y, in ? 255 : alpha);
            }
        }
        return wxBitmap(image);
    }
    // Covers x 300 to 339 and y 200 to 229, well away from the edges of the 800 x 600 window the
    // tests create. Changing it or `colour` shows nothing until Draw() is called.
    wxRect square{300, 200, 40, 30};
    wxColour colour = *wxRED;
    bool panel = false;
};

// Returns 0 as long as the drawable can't be read, so a caller can poll it until the window
// exists.
int WindowDepth(const wxWindow* window) {
    XPixels pixels;
    return Veltrano::Test::ReadDrawable(Veltrano::Test::NativeWindowId(window), wxRect(0, 0, 1, 1), pixels)
               ? pixels.depth
               : 0;
}

}  // namespace

class OwnerDrawWindowTest : public GuiTest {};

namespace {

// What a painter gives through the toolkit's own image context on a transparent image: the way
// the canvas of RenderTransparent() must come out.
template <class Paint>
wxImage ThroughTheImageContext(const wxSize& size, Paint&& paint) {
    // The context lives in its own block because it writes its pixels back to the image when it is
    // destroyed. Returning the image while the context is alive would give the untouched
    // transparent one.
    wxImage image = MakeTransparentImage(size);
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        paint(*gc);
    }
    return image;
}

// The first pixel where two images differ, "" when none does.
std::string FirstDifference(const wxImage& expected, const wxImage& actual) {
    // Size and alpha come first, since the loops read both images at the same positions and ask
    // for alpha at each pixel.
    if (expected.GetSize() != actual.GetSize() || !actual.HasAlpha()) {
        return "size or alpha differs";
    }
    for (int y = 0; y < expected.GetHeight(); ++y) {
        for (int x = 0; x < expected.GetWidth(); ++x) {
            // Scans row by row and stops at the first mismatch in colour or alpha. The text names
            // the position and both values, so a failed comparison with "" explains itself.
            if (expected.GetRed(x, y) != actual.GetRed(x, y) || expected.GetGreen(x, y) != actual.GetGreen(x, y) ||
                expected.GetBlue(x, y) != actual.GetBlue(x, y) || expected.GetAlpha(x, y) != actual.GetAlpha(x, y)) {
                return wxString::Format("(%d, %d): expected %d,%d,%d/%d, got %d,%d,%d/%d", x, y, expected.GetRed(x, y),
                                        expected.GetGreen(x, y), expected.GetBlue(x, y), expected.GetAlpha(x, y),
                                        actual.GetRed(x, y), actual.GetGreen(x, y), actual.GetBlue(x, y),
                                        actual.GetAlpha(x, y))
                    .ToStdString();
            }
        }
    }
    return "";
}

}  // namespace

TEST_F(OwnerDrawWindowTest, TheCanvasGivesExactlyThePixelsOfTheToolkitsImageContext) {
    // Each painter runs twice, once through the reference context and once through
    // RenderTransparent(), so it must draw the same thing each time.
    struct Case {
        const char* name;
        wxSize size;
        std::function<void(wxGraphicsContext&)> paint;
    };
    const Case cases[] = {
        {"every alpha with every stored channel value, valid or not", wxSize(256, 256),
         [](wxGraphicsContext& gc) {
             // Raw premultiplied pixels, row = alpha, column = channel value (also above alpha,
             // which no drawing makes but the conversion must treat alike).
             auto* surface = cairo_get_target(static_cast<cairo_t*>(gc.GetNativeContext()));
             // Cairo requires a flush before its pixels are touched directly, and the mark_dirty
             // call afterwards, or it may go on using stale contents.
             cairo_surface_flush(surface);
             unsigned char* data = cairo_image_surface_get_data(surface);
             // Rows are addressed by the stride, as a Cairo image row may be longer than its
             // pixels.
             const int stride = cairo_image_surface_get_stride(surface);
             for (uint32_t a = 0; a < 256; ++a) {
                 for (uint32_t c = 0; c < 256; ++c) {
                     // Alpha sits in the top byte, then red, green and blue. For a = 16 and c =
                     // 200 that is red 200, green 1400 & 0xFF = 120 and blue 55, with red far
                     // above alpha. As 7 is odd, c * 7 also runs through all 256 values, so each
                     // channel meets every value at every alpha.
                     reinterpret_cast<uint32_t*>(data + a * stride)[c] =
                         (a << 24) | (c << 16) | (((c * 7) & 0xFF) << 8) | (255 - c);
                 }
             }
             cairo_surface_mark_dirty(surface);
         }},
        {"a translucent mask, an outlined box, text and a picture with alpha", wxSize(640, 360),
         [](wxGraphicsContext& gc) {
             gc.SetBrush(wxBrush(wxColour(0, 0, 0, 153)));
             gc.SetPen(*wxTRANSPARENT_PEN);
             gc.DrawRectangle(0, 0, 640, 360);
             // The fractional radius, like the slanted line after it, makes partly covered edge
             // pixels, where rounding differences between the two paths would show.
             FillBubble(gc, wxColour(255, 255, 255, 240), wxRect(120, 80, 400, 200), 12.3);
             gc.SetPen(wxPen(wxColour(30, 120, 200, 200), 3));
             gc.StrokeLine(130, 300, 510, 250);
             gc.SetFont(wxFont(wxFontInfo(14)), wxColour(17, 200, 60, 180));
             gc.DrawText(wxString::FromUTF8("Connecting… 连接中"), 200, 170);
             wxImage picture(40, 40);
             picture.InitAlpha();
             for (int y = 0; y < 40; ++y) {
                 for (int x = 0; x < 40; ++x) {
                     picture.SetRGB(x, y, x * 6, y * 6, 99);
                     // The product reaches 39 * 39 = 1521 and wraps at 256, which mixes clear,
                     // partial and nearly solid alpha in one picture.
                     picture.SetAlpha(x, y, (x * y) % 256);
                 }
             }
             // A 40 x 40 picture drawn at half-pixel offsets and stretched to 57 x 33, so the
             // resampling has to match as well.
             gc.DrawBitmap(wxBitmap(picture), 10.5, 10.5, 57, 33);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxImage expected = ThroughTheImageContext(c.size, c.paint);
        const wxBitmap rendered = RenderTransparent(c.size, c.paint);
        ASSERT_TRUE(rendered.IsOk());
        EXPECT_EQ(FirstDifference(expected, rendered.ConvertToImage()), "");
    }
    // An empty size gives an invalid bitmap, and the painter must not be called at all.
    EXPECT_FALSE(RenderTransparent(wxSize(0, 5), [](wxGraphicsContext&) { FAIL() << "painted nothing"; }).IsOk());
}

TEST_F(OwnerDrawWindowTest, WindowDrawableCarriesTheAlphaOfTheImageAndChildrenDrawOnTop) {
    if (!Veltrano::Test::ScreenHasRgbaVisual()) {
        GTEST_SKIP() << "this display has no RGBA visual";
    }
    auto* frame = new HalfRedFrame;
    ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "", wxPoint(100, 100), wxSize(200, 100), FRAME_STYLE));
    auto* child = new GreenPanel;
    ASSERT_TRUE(child->Create(frame, wxID_ANY, wxPoint(150, 10), wxSize(20, 20)));
    EXPECT_TRUE(child->Opaque());
    // A second child, so that the frame does not stretch a lone child over its client area.
    ASSERT_TRUE((new GreenPanel)->Create(frame, wxID_ANY, wxPoint(180, 80), wxSize(10, 10)));
    frame->Show();

    // Each poll refills this, so the checks after a successful wait look at the very snapshot that
    // satisfied it.
    XPixels pixels;
    // The native id is 0 until the window is realized, so the loop is pumped first and the id read
    // again afterwards.
    const unsigned long xid = [&] {
        Pump([&] { return Veltrano::Test::NativeWindowId(frame) != 0; });
        return Veltrano::Test::NativeWindowId(frame);
    }();
    ASSERT_NE(xid, 0u);
    // Waits for the frame's picture and the child together, since the two may be painted at
    // different times. Values are ARGB: opaque red for the right half, opaque green for the child.
    const bool painted = Pump([&] {
        return Veltrano::Test::ReadDrawable(xid, wxRect(0, 0, 200, 100), pixels) && pixels.At(120, 80) == 0xFFFF0000u &&
               pixels.At(160, 20) == 0xFF00FF00u;
    });
    ASSERT_TRUE(painted) << std::hex << "right half " << pixels.At(120, 80) << ", child " << pixels.At(160, 20);
    EXPECT_EQ(pixels.depth, 32);
    EXPECT_EQ(pixels.At(10, 10), 0x00000000u) << "left half fully transparent";
    EXPECT_EQ(pixels.At(99, 50), 0x00000000u);
    EXPECT_EQ(pixels.At(100, 50), 0xFFFF0000u);
    // The child covers x 150 to 169 and y 10 to 29, so (150, 10) is its first pixel and (170, 30)
    // lies just past its last.
    EXPECT_EQ(pixels.At(150, 10), 0xFF00FF00u) << "child drawn over the image";
    EXPECT_EQ(pixels.At(170, 30), 0xFFFF0000u) << "image around the child";
    EXPECT_TRUE(frame->HasImage());
    frame->Destroy();
}

TEST_F(OwnerDrawWindowTest, DrawDoesNothingBeforeCreateOrForAnEmptyWindow) {
    HalfRedFrame* frame = new HalfRedFrame;
    // Without a native window Draw() must return before it asks for content. The frame was never
    // created, so it can be deleted directly.
    frame->Draw();
    EXPECT_EQ(frame->renders, 0) << "no native window yet";
    delete frame;

    auto* parent = new HalfRedFrame;
    ASSERT_TRUE(parent->Create(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(50, 50), FRAME_STYLE));
    auto* empty = new GreenPanel;
    ASSERT_TRUE(empty->Create(parent, wxID_ANY, wxPoint(0, 0), wxSize(0, 0)));
    // Keeps `empty` from being the lone child, which the frame would stretch over its client area
    // and so give a size.
    ASSERT_TRUE((new GreenPanel)->Create(parent, wxID_ANY, wxPoint(10, 10), wxSize(5, 5)));
    empty->Draw();
    EXPECT_FALSE(empty->HasImage()) << "an invalid bitmap leaves nothing to paint";
    parent->Show();
    // Once the parent has its picture the window has been through a real show, and the empty panel
    // must still hold none.
    ASSERT_TRUE(Pump([&] { return parent->HasImage(); }));
    EXPECT_FALSE(empty->HasImage());
    parent->Destroy();
}

TEST_F(OwnerDrawWindowTest, OpaqueTopLevelKeepsTheSystemVisualAndRendersWhenRealized) {
    auto* frame = new HalfRedFrame;
    frame->MakeOpaque();
    ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "", wxPoint(400, 100), wxSize(60, 40), FRAME_STYLE));
    EXPECT_TRUE(frame->Opaque());
    EXPECT_EQ(frame->renders, 0) << "first render comes with realization";
    frame->Show();
    ASSERT_TRUE(Pump([&] { return frame->HasImage(); }));
    // A lower bound, because realization and sizing may each ask for a render.
    EXPECT_GE(frame->renders, 1);
    // The depth reads 0 until the drawable is available, so the value is waited for before it is
    // compared with 24.
    ASSERT_TRUE(Pump([&] { return WindowDepth(frame) != 0; }));
    EXPECT_EQ(WindowDepth(frame), 24);
    frame->Destroy();
}

// Runs on a display without the Composite extension (a CTest entry of its own starts one);
// elsewhere it skips.
TEST_F(OwnerDrawWindowTest, WithoutAlphaVisualPrintsTheNoticeOncePerCreationAndStaysOpaque) {
    if (!std::getenv("VELTRANO_TEST_NO_COMPOSITE")) {
        GTEST_SKIP() << "needs a display without the Composite extension";
    }
    ASSERT_FALSE(Veltrano::Test::ScreenHasRgbaVisual());
    // Two frames, so that a notice given once per process would print one line and fail the
    // comparison.
    HalfRedFrame* frames[2] = {new HalfRedFrame, new HalfRedFrame};
    // The capture covers just the creation, which ties the notice to Create() and not to showing
    // or painting.
    const std::string out = Veltrano::Test::CaptureStdout([&] {
        for (HalfRedFrame* frame : frames) {
            ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "", wxPoint(100, 100), wxSize(200, 100), FRAME_STYLE));
        }
    });
    EXPECT_EQ(out, "Your screen does not support alpha channels!\nYour screen does not support alpha channels!\n");
    frames[0]->Show();
    XPixels pixels;
    ASSERT_TRUE(Pump([&] {
        // The sample lies in the coloured right half, because a window of depth 24 has no alpha in
        // which to show the clear half.
        return Veltrano::Test::ReadDrawable(Veltrano::Test::NativeWindowId(frames[0]), wxRect(0, 0, 200, 100), pixels) &&
               pixels.At(150, 50) == 0xFFFF0000u;
    }));
    EXPECT_EQ(pixels.depth, 24) << "system visual";
    for (HalfRedFrame* frame : frames) {
        frame->Destroy();
    }
}

TEST_F(OwnerDrawWindowTest, LargeRendersOfOneColourAroundABoxShowExactlyAndFollowChanges) {
    if (!Veltrano::Test::ScreenHasRgbaVisual()) {
        GTEST_SKIP() << "this display has no RGBA visual";
    }
    for (const bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "white panel with a marked corner" : "translucent mask around a square");
        auto* frame = new LargeFrame;
        frame->panel = panel;
        ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(800, 600), FRAME_STYLE));
        frame->Show();
        Pump([&] { return Veltrano::Test::NativeWindowId(frame) != 0; });
        const unsigned long xid = Veltrano::Test::NativeWindowId(frame);
        ASSERT_NE(xid, 0u);
        const uint32_t outside = panel ? 0xFFFFFFFFu : 0x7F000000u;
        XPixels pixels;
        // Polls both ends of the square, its direct neighbours left and right, and two far points.
        // A box placed one pixel off, or a fill that misses an edge, thus never satisfies it.
        const auto shows = [&](const wxRect& square, uint32_t inside) {
            return Pump([&] {
                return Veltrano::Test::ReadDrawable(xid, wxRect(0, 0, 800, 600), pixels) &&
                       pixels.At(square.x, square.y) == inside && pixels.At(square.GetRight(), square.GetBottom()) == inside &&
                       pixels.At(square.x - 1, square.y) == outside && pixels.At(square.GetRight() + 1, square.y) == outside &&
                       pixels.At(799, 599) == outside && pixels.At(400, 0) == outside;
            });
        };
        const wxRect first = panel ? wxRect(0, 0, 1, 1) : frame->square;
        // The panel's marked corner is at x = 0, so it has no left neighbour and `shows` would
        // read at -1. This branch checks pixel (0, 0), the one to its right and the far corner
        // instead.
        ASSERT_TRUE(panel ? Pump([&] {
            return Veltrano::Test::ReadDrawable(xid, wxRect(0, 0, 800, 600), pixels) && pixels.At(0, 0) == 0xFFFF0000u &&
                   pixels.At(1, 0) == outside && pixels.At(799, 599) == outside;
        })
                          : shows(first, 0xFFFF0000u))
            << std::hex << pixels.At(first.x, first.y) << " " << pixels.At(799, 599);
        EXPECT_EQ(pixels.depth, 32);
        if (!panel) {
            // Moved and recoloured: the old place goes back to the fill, the new one shows.
            frame->square = wxRect(500, 100, 20, 20);
            frame->colour = *wxBLUE;
            frame->Draw();
            EXPECT_TRUE(shows(frame->square, 0xFF0000FFu)) << std::hex << pixels.At(500, 100);
            // Read from the snapshot in which the new square was already right, so the old place
            // has to be restored in that same update.
            EXPECT_EQ(pixels.At(300, 200), outside) << std::hex << pixels.At(300, 200);
            // Only the colour changes (same box): the repaint of the changed part alone.
            frame->colour = *wxGREEN;
            frame->Draw();
            EXPECT_TRUE(shows(frame->square, 0xFF00FF00u)) << std::hex << pixels.At(500, 100);
        }
        frame->Destroy();
        // Gives the deferred destruction time to finish before the next frame opens at the same
        // position.
        PumpFor(50);
    }
}

TEST_F(OwnerDrawWindowTest, KeptLooksShownAgainAndAFullRepaintShowTheLastOneInItsPlace) {
    if (!Veltrano::Test::ScreenHasRgbaVisual()) {
        GTEST_SKIP() << "this display has no RGBA visual";
    }
    // The square inside a translucent mask: the image is kept as a box inside a fill, so the
    // looks go to an area that is not at the image's corner.
    auto* frame = new LargeFrame;
    ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "", wxPoint(0, 0), wxSize(800, 600), FRAME_STYLE));
    frame->Show();
    Pump([&] { return Veltrano::Test::NativeWindowId(frame) != 0; });
    const unsigned long xid = Veltrano::Test::NativeWindowId(frame);
    ASSERT_NE(xid, 0u);
    const wxRect area = frame->square;
    XPixels pixels;
    // Besides the two ends of the area, this checks a neighbour on each side, so a look drawn too
    // large or shifted would damage the mask and be noticed.
    const auto shows = [&](uint32_t inside) {
        return Pump([&] {
            return Veltrano::Test::ReadDrawable(xid, wxRect(0, 0, 800, 600), pixels) &&
                   pixels.At(area.x, area.y) == inside &&
                   pixels.At(area.GetRight(), area.GetBottom()) == inside &&
                   pixels.At(area.x - 1, area.y) == 0x7F000000u &&
                   pixels.At(area.GetRight() + 1, area.GetBottom()) == 0x7F000000u;
        });
    };
    ASSERT_TRUE(shows(0xFFFF0000u)) << std::hex << pixels.At(area.x, area.y);

    wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetCairoRenderer();
    // The order matters: the frame starts out red, and each look differs from the one before, also
    // from red back to green between the rounds. A wait can therefore not succeed on pixels left
    // by the previous step.
    const struct {
        wxColour colour;
        uint32_t pixel;
    } looks[] = {{*wxGREEN, 0xFF00FF00u}, {*wxBLUE, 0xFF0000FFu}, {*wxRED, 0xFFFF0000u}};
    std::vector<wxGraphicsBitmap> kept;
    for (const auto& look : looks) {
        // Each bitmap has exactly the size of the area and stays alive through both rounds, so the
        // second round presents the same objects again.
        kept.push_back(renderer->CreateBitmap(Paint(area.GetSize(), look.colour, false)));
    }
    // Twice round, as an animation loops: the second time the looks come from their copies.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", look " << i);
            ASSERT_TRUE(frame->PresentPart(area, kept[i]));
            EXPECT_TRUE(shows(looks[i].pixel)) << std::hex << pixels.At(area.x, area.y);
        }
    }
    // A look that does not fit the area is refused, and nothing changes.
    EXPECT_FALSE(frame->PresentPart(wxRect(area.GetTopLeft(), area.GetSize() / 2), kept[1]));
    ASSERT_TRUE(frame->PresentPart(area, kept[1]));
    ASSERT_TRUE(shows(0xFF0000FFu));
    // The whole window painted again (an expose) shows the last look in its place.
    frame->Refresh();
    EXPECT_TRUE(shows(0xFF0000FFu)) << std::hex << pixels.At(area.x, area.y);
    EXPECT_EQ(pixels.At(799, 599), 0x7F000000u);
    frame->Destroy();
    PumpFor(50);
}
