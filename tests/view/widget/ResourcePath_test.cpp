/*
 * Checks the table of resource paths against rules for its entries, then loads the files those
 * paths name from the res folder under the working directory. Pictures, animations and icons each
 * have their own rules for size, and animations also for frames and timing. The table test needs
 * no display, while the artwork tests are skipped without one. Checks on real colours and movement
 * are left out when the build uses flat test art.
 */
#include "view/widget/ResourcePath.h"

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <wx/gifdecod.h>
#include <wx/wfstream.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>

#include "support/TestApp.h"
#include "view/widget/Style.h"

namespace {

using Veltrano::AllResourcePaths;

// A build with VELTRANO_FLAT_TEST_ART draws every picture as one flat colour.
bool FlatArt() { return wxFileName::FileExists("res/flat-colours.txt"); }

// Compares sizes before any bytes, because the later comparisons take their length from the first
// image and would read past the end of a smaller second one. Alpha is compared only when both
// images have it; an image with alpha never equals one without.
bool SamePixels(const wxImage& a, const wxImage& b) {
    // Number of pixels: the colour data holds three bytes for each, the alpha data one.
    const size_t n = size_t(a.GetWidth()) * a.GetHeight();
    return a.GetSize() == b.GetSize() && std::equal(a.GetData(), a.GetData() + 3 * n, b.GetData()) &&
           a.HasAlpha() == b.HasAlpha() && (!a.HasAlpha() || std::equal(a.GetAlpha(), a.GetAlpha() + n, b.GetAlpha()));
}

TEST(ResourcePath, TableHoldsEveryPathOnceUnderRes) {
    const auto& paths = AllResourcePaths();
    // The count is fixed on purpose: adding or removing a path means changing this number too.
    EXPECT_EQ(paths.size(), 179u);
    std::set<wxString> seen;
    for (const wxString* path : paths) {
        SCOPED_TRACE(path->utf8_str().data());
        // A set refuses a value it already holds, so the second element of the result is false for
        // a repeated path.
        EXPECT_TRUE(seen.insert(*path).second) << "listed twice";
        EXPECT_TRUE(path->StartsWith("res/"));
        EXPECT_EQ(path->Find('\\'), wxNOT_FOUND);
        const wxString ext = path->AfterLast('.');
        EXPECT_TRUE(ext == "png" || ext == "gif" || ext == "ico");
    }
    EXPECT_EQ(Veltrano::RES_MEETING_MODAL_CLOSE_PNG, "res/meeting/modal_close.png");
    EXPECT_EQ(Veltrano::RES_TOAST_LOADING_4K_GIF, "res/toast/loading_4k.gif");
    EXPECT_EQ(Veltrano::RES_MEETING_HOST_INDICATOR_4K_ICO, "res/meeting/host_indicator_4k.ico");
    EXPECT_EQ(Veltrano::RES_MEETING_ASK_FOR_SPEAK_2X_PNG, "res/meeting/ask_for_speak@2x.png");
    EXPECT_EQ(Veltrano::CONFIG_KEY_VIDEO_MIRROR, "video_options/video_mirror");
    EXPECT_EQ(Veltrano::CONFIG_KEY_BEAUTIFY, "video_options/beautify");
}

// Tests run in the folder of the executables, where the build puts res/.
class InstalledArtwork : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Veltrano::Test::HasDisplay()) {
            GTEST_SKIP() << "needs an X display";
        }
        // Without the registered handlers wxImage cannot decode PNG files, and the loads below
        // would fail for a reason that has nothing to do with the artwork.
        wxInitAllImageHandlers();
    }

    // Pictures are made at twice their design size and drawn at half that at scale 1.
    static void ExpectPicture(const wxString& path) {
        // A failed ASSERT leaves only this helper, so a caller's loop goes on to the next picture.
        wxImage file;
        ASSERT_TRUE(file.LoadFile(path, wxBITMAP_TYPE_PNG));
        // Even sides make the halving exact: a 48 x 48 file must come out as 24 x 24, with no
        // truncated half pixel.
        EXPECT_EQ(file.GetWidth() % 2, 0);
        EXPECT_EQ(file.GetHeight() % 2, 0);
        const wxBitmap scaled = Veltrano::LoadScaledBitmapAt(path, 1.0);
        ASSERT_TRUE(scaled.IsOk());
        EXPECT_EQ(scaled.GetSize(), file.GetSize() / 2);
    }

    // Animations hold full pictures: every frame covers the whole area from its corner,
    // is cleared before the next, and the clear corners of a spinner stay clear.
    static wxSize ExpectAnimation(const wxString& path) {
        wxFileInputStream in(path);
        wxGIFDecoder gif;
        // This helper returns a value, so it cannot use ASSERT; it records the failure and hands
        // back an empty size instead.
        if (!in.IsOk() || gif.LoadGIF(in) != wxGIF_OK) {
            ADD_FAILURE() << "not a GIF animation";
            return wxSize();
        }
        EXPECT_GE(gif.GetFrameCount(), 8u);
        const wxSize size = gif.GetAnimationSize();
        EXPECT_EQ(size.x, size.y);
        std::vector<wxImage> frames;
        for (unsigned i = 0; i < gif.GetFrameCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(gif.GetFrameSize(i), size);
            EXPECT_EQ(gif.GetFramePosition(i), wxPoint(0, 0));
            // Each frame shown wakes the client: a spinner that stays up while the client waits
            // for a server steps at most about 8 times a second.
            EXPECT_GE(gif.GetDelay(i), 120);
            // A player clears each frame before the next, so no dot is left behind.
            EXPECT_EQ(gif.GetDisposalMethod(i), wxANIM_TOBACKGROUND);
            wxImage frame;
            EXPECT_TRUE(gif.ConvertToImage(i, &frame));
            // Flat art fills the whole frame with one colour, corners included, so transparency is
            // required only of real art.
            EXPECT_TRUE(FlatArt() || frame.IsTransparent(0, 0));
            frames.push_back(frame);
        }
        // Two differing neighbours are taken as proof of movement. Flat frames look alike and are
        // exempt, and the size test keeps the indexing within range.
        if (frames.size() > 1 && !FlatArt()) {
            EXPECT_FALSE(SamePixels(frames[0], frames[1])) << "the spinner does not turn";
        }
        return size;
    }
};

TEST_F(InstalledArtwork, EveryResourcePathExistsAndLoads) {
    for (const wxString* path : AllResourcePaths()) {
        SCOPED_TRACE(path->utf8_str().data());
        // Fatal, so the first missing file ends the whole test rather than just this round of the
        // loop.
        ASSERT_TRUE(wxFileName::FileExists(*path)) << "missing";
        const wxString ext = path->AfterLast('.');
        if (ext == "png") {
            ExpectPicture(*path);
        } else if (ext == "gif") {
            ExpectAnimation(*path);
        } else {
            wxIcon icon;
            EXPECT_TRUE(icon.LoadFile(*path, wxBITMAP_TYPE_ICO));
            // Icons follow their file name: 32 pixels wide with "_4k" in the path, 16 without.
            EXPECT_EQ(icon.GetWidth(), path->Contains("_4k") ? 32 : 16);
        }
    }
}

TEST_F(InstalledArtwork, FourKVariantsAreLargerAndCallDialogPicturesExist) {
    const std::pair<wxString, wxString> pairs[] = {
        {Veltrano::RES_MEETING_LOADING_QUICKER_GIF, Veltrano::RES_MEETING_LOADING_QUICKER_4K_GIF},
        {Veltrano::RES_MEETING_MESSAGE_LOADING_GIF, Veltrano::RES_MEETING_MESSAGE_LOADING_4K_GIF},
        {Veltrano::RES_TOAST_LOADING_GIF, Veltrano::RES_TOAST_LOADING_4K_GIF},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.first.utf8_str().data());
        // Each call also runs all the frame checks. If both files failed to decode, the two empty
        // sizes would compare equal, but the helper has already recorded the failures.
        EXPECT_EQ(ExpectAnimation(pair.second), ExpectAnimation(pair.first) * 2);
    }
    // The incoming-call dialog's own pictures ride along with the shared ones.
    for (const char* path : {"res/meeting/logo_borderless.png", "res/meeting/answer_circle.png",
                             "res/meeting/answer_circle_press.png", "res/meeting/hangup_circle.png",
                             "res/meeting/hangup_circle_press.png"}) {
        SCOPED_TRACE(path);
        ExpectPicture(path);
    }
}

TEST_F(InstalledArtwork, PicturesShowTheirColours) {
    if (FlatArt()) {
        GTEST_SKIP() << "flat test pictures";
    }
    // The level fill is green, a muted microphone red, pressed looks take the accent.
    auto colourAt = [](const wxString& path, double fx, double fy) {
        // Positions are fractions of the picture, so the checks survive a change of resolution:
        // 0.5 of a 48 pixel side reads pixel 24. Fractions must stay below 1, as 1.0 would index
        // one past the last pixel.
        wxImage image(path, wxBITMAP_TYPE_PNG);
        return wxColour(image.GetRed(int(fx * image.GetWidth()), int(fy * image.GetHeight())),
                        image.GetGreen(int(fx * image.GetWidth()), int(fy * image.GetHeight())),
                        image.GetBlue(int(fx * image.GetWidth()), int(fy * image.GetHeight())));
    };
    EXPECT_EQ(colourAt(Veltrano::RES_MEETING_MIC_FULL_PNG, 0.5, 0.4), wxColour(0x2A, 0xDE, 0x1B));
    // This picture is green at 0.52 of its height but not at 0.25, so its fill has to end between
    // the two. The full one above is already green at 0.4.
    EXPECT_NE(colourAt(Veltrano::RES_MEETING_MIC_Q_PNG, 0.5, 0.25), wxColour(0x2A, 0xDE, 0x1B));
    EXPECT_EQ(colourAt(Veltrano::RES_MEETING_MIC_Q_PNG, 0.5, 0.52), wxColour(0x2A, 0xDE, 0x1B));
    EXPECT_EQ(colourAt(Veltrano::RES_MEETING_SWITCH_BUTTON_ON_PNG, 0.1, 0.5), wxColour(0xFF, 0x6B, 0x00));
    EXPECT_EQ(colourAt(Veltrano::RES_MEETING_SELECTED_PNG, 0.2, 0.2), wxColour(0xFF, 0x6B, 0x00));

    wxImage muted(Veltrano::RES_MEETING_MIC_CLOSED_PNG, wxBITMAP_TYPE_PNG);
    int red = 0;
    for (int y = 0; y < muted.GetHeight(); ++y) {
        for (int x = 0; x < muted.GetWidth(); ++x) {
            // The condition adds 1 or 0. Asking for alpha above 200 leaves out the faint pixels
            // along smoothed edges.
            red += muted.GetAlpha(x, y) > 200 && muted.GetRed(x, y) == 0xFF && muted.GetGreen(x, y) == 0x3F;
        }
    }
    EXPECT_GT(red, 100);

    // Normal and pressed pictures differ.
    const std::pair<wxString, wxString> states[] = {
        {Veltrano::RES_MEETING_HOME_CREATE_PNG, Veltrano::RES_MEETING_HOME_CREATE_PRESS_PNG},
        {Veltrano::RES_MEETING_APP_PNG, Veltrano::RES_MEETING_APP_PRESS_PNG},
        {Veltrano::RES_MEETING_COLOR_PNG, Veltrano::RES_MEETING_COLOR_REVERSE_PNG},
        {Veltrano::RES_MEETING_PAGEUP_PNG, Veltrano::RES_MEETING_PAGEUP_D_PNG},
    };
    for (const auto& pair : states) {
        const wxImage a(pair.first, wxBITMAP_TYPE_PNG), b(pair.second, wxBITMAP_TYPE_PNG);
        EXPECT_FALSE(SamePixels(a, b)) << pair.second;
    }
}

}  // namespace
