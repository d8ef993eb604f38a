/*
 * Loads small GIF files, written to a temporary directory as each test runs, into an animation
 * object and reads back its frames, delays, sizes and positions. Failed loads, an empty object and
 * cut-off data are put through the same getters, to pin down what they answer when there is
 * nothing to give. The animation is reference counted, so a small guard holds it and releases it
 * when the scope ends. The tests call the object directly, with no window and no event loop.
 */
#include <string>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "view/widget/Animation.h"

using namespace Veltrano;

namespace {

// Releases the creator's reference at the end of a test.
struct Held {
    // Takes over the one reference that `new` leaves. A Held must not be copied, since each copy
    // would call DecRef again on the same animation.
    explicit Held(Animation* a) : animation(a) {}
    ~Held() { animation->DecRef(); }
    Animation* operator->() const { return animation; }
    Animation* animation;
};

// Writes one solid frame per colour. The path is a UTF-8 string, hence the FromUTF8 at the
// callers. A failed write is only recorded, so the path still comes back and the caller's load
// fails next.
std::string Gif(const std::vector<wxColour>& colours, int delayMs, const wxSize& size = wxSize(24, 16)) {
    const std::string path = Veltrano::Test::MakeTempDir("gif") + "/anim.gif";
    EXPECT_TRUE(Veltrano::Test::WriteGifAnimation(path, size, colours, delayMs));
    return path;
}

}  // namespace

TEST(Animation, LoadsEveryFrameWithDelaysSizeAndImages) {
    Held a(new Animation);
    ASSERT_TRUE(a->LoadFile(wxString::FromUTF8(Gif({*wxRED, *wxGREEN, *wxBLUE}, 70))));
    ASSERT_TRUE(a->IsOk());
    EXPECT_EQ(a->GetFrameCount(), 3u);
    EXPECT_EQ(a->GetSize(), wxSize(24, 16));
    const wxColour colours[] = {*wxRED, *wxGREEN, *wxBLUE};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(a->GetDelay(i), 70) << i;
        EXPECT_EQ(a->GetFrameSize(i), wxSize(24, 16));
        EXPECT_EQ(a->GetFramePosition(i), wxPoint(0, 0));
        const wxImage frame = a->GetFrame(i);
        ASSERT_TRUE(frame.IsOk());
        // Each frame has a single colour, so one inner pixel identifies it. The comparison is
        // exact, with no tolerance.
        EXPECT_EQ(wxColour(frame.GetRed(5, 5), frame.GetGreen(5, 5), frame.GetBlue(5, 5)), colours[i]) << i;
    }
    EXPECT_FALSE(a->IsCompatibleWith(wxCLASSINFO(wxObject)));
}

TEST(Animation, SecondLoadReplacesTheFramesAndAMissingFileChangesNothing) {
    Held a(new Animation);
    ASSERT_TRUE(a->LoadFile(wxString::FromUTF8(Gif({*wxRED, *wxGREEN, *wxBLUE}, 50))));
    // Differs from the first file in frame count and size, so leftovers would show: 2 frames
    // against 3, 8 x 8 against 24 x 16.
    ASSERT_TRUE(a->LoadFile(wxString::FromUTF8(Gif({*wxWHITE, *wxBLACK}, 20, wxSize(8, 8)))));
    EXPECT_EQ(a->GetFrameCount(), 2u);
    EXPECT_EQ(a->GetSize(), wxSize(8, 8));

    EXPECT_FALSE(a->LoadFile("no/such/file.gif"));
    EXPECT_EQ(a->GetFrameCount(), 2u) << "an unopened file keeps what was loaded";

    Held fresh(new Animation);
    EXPECT_FALSE(fresh->LoadFile("no/such/file.gif"));
    EXPECT_FALSE(fresh->IsOk());
}

TEST(Animation, EmptyAnimationAnswersNeutrally) {
    Held a(new Animation);
    EXPECT_FALSE(a->IsOk());
    EXPECT_EQ(a->GetFrameCount(), 0u);
    EXPECT_EQ(a->GetSize(), wxSize(0, 0));
    EXPECT_EQ(a->GetDelay(0), Animation::EMPTY_DELAY);
    EXPECT_FALSE(a->GetFrame(0).IsOk());
    EXPECT_EQ(a->GetFrameSize(3), wxSize(0, 0));
    EXPECT_EQ(a->GetFramePosition(0), wxPoint(0, 0));
    EXPECT_EQ(a->GetDisposalMethod(0), wxANIM_UNSPECIFIED);
    EXPECT_FALSE(a->GetBackgroundColour().IsOk());

    Held loaded(new Animation);
    ASSERT_TRUE(loaded->LoadFile(wxString::FromUTF8(Gif({*wxRED}, 10))));
    EXPECT_FALSE(loaded->GetFrame(5).IsOk()) << "a frame past the end";
}

TEST(Animation, DataOfAnotherKindIsRefusedWithItsMessage) {
    const std::string path = Veltrano::Test::MakeTempDir("png") + "/still.png";
    // A valid picture of another format, so the file opens and the refusal comes from its content.
    ASSERT_TRUE(wxBitmap(wxImage(4, 4)).SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));

    Held any(new Animation);
    {
        Veltrano::Test::LogCapture log;
        EXPECT_FALSE(any->LoadFile(wxString::FromUTF8(path)));
        EXPECT_TRUE(log.Contains("No handler found for animation type.", wxLOG_Warning)) << log.All();
    }
    EXPECT_FALSE(any->IsOk());

    // A typed load keeps the decoder it tried: loaded, with no frames.
    Held typed(new Animation);
    {
        // Naming the type changes the report: an error about the wrong type here, a warning about
        // a missing handler above.
        Veltrano::Test::LogCapture log;
        EXPECT_FALSE(typed->LoadFile(wxString::FromUTF8(path), wxANIMATION_TYPE_GIF));
        EXPECT_TRUE(log.Contains("Animation file is not of type", wxLOG_Error));
    }
    EXPECT_TRUE(typed->IsOk());
    EXPECT_EQ(typed->GetFrameCount(), 0u);
}

TEST(Animation, TruncatedFileLoadsWithoutCrashing) {
    const std::string whole = Veltrano::Test::ReadFile(Gif({*wxRED, *wxGREEN, *wxBLUE}, 30, wxSize(64, 64)));
    ASSERT_GT(whole.size(), 60u);
    // The check for more than 60 bytes keeps the three cuts distinct and inside the file: 61 bytes
    // would give 13, 30 and 58.
    for (size_t cut : {size_t(13), whole.size() / 2, whole.size() - 3}) {
        // The stream reads the string's own memory without copying it, so `whole` has to outlive
        // it.
        wxMemoryInputStream stream(whole.data(), cut);
        Held a(new Animation);
        // The result is left unchecked because a cut file may load or not; only the calls that
        // follow matter.
        a->Load(stream);
        // The extra round asks for one index past the end, so the getters run even when no frame
        // was decoded.
        for (unsigned i = 0; i < a->GetFrameCount() + 1; ++i) {
            a->GetFrame(i);
            a->GetDelay(i);
        }
    }
}
