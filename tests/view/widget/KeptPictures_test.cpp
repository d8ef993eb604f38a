#include "view/widget/KeptPictures.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>

#include "support/TestApp.h"
#include "support/TestEnv.h"

namespace {

using Veltrano::KeptPictures;

class KeptPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Veltrano::Test::HasDisplay()) {
            GTEST_SKIP() << "needs an X display";
        }
        m_dir = Veltrano::Test::MakeTempDir("kept");
    }
    // A file of `bytes` bytes; the pictures are made by the tests' own functions.
    wxString File(const std::string& name, size_t bytes = 4) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
        return wxString::FromUTF8(path);
    }
    // Makes a picture `width` wide and counts the calls.
    std::function<wxBitmap()> Maker(int width) {
        return [this, width] {
            ++m_made;
            return wxBitmap(width, 4);
        };
    }
    std::string m_dir;
    int m_made = 0;
};

TEST_F(KeptPicturesTest, APictureIsMadeOncePerFileAndLookUntilTheFileChanges) {
    KeptPictures kept(8);
    const wxString a = File("a.png");
    const wxString b = File("b.png");
    struct Step {
        const wxString* path;
        std::string look;
        int width;        // what the maker would make now
        int madeAfter;    // how many pictures were made so far
        int widthGot;     // the picture's width
    };
    const Step steps[] = {
        {&a, "1", 10, 1, 10},
        {&a, "1", 11, 1, 10},  // kept
        {&a, "2", 12, 2, 12},  // another look of the same file
        {&b, "1", 13, 3, 13},  // another file in the same look
        {&a, "1", 14, 3, 10},
        {&a, "2", 15, 3, 12},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.path->ToStdString() + " look " + s.look);
        const wxBitmap got = kept.Get(*s.path, s.look, Maker(s.width));
        EXPECT_EQ(m_made, s.madeAfter);
        EXPECT_EQ(got.GetWidth(), s.widthGot);
    }
    // Written anew (another size here; a same-size write changes the file's change time):
    // made again, and only the changed file's picture.
    File("a.png", 9);
    EXPECT_EQ(kept.Get(a, "1", Maker(20)).GetWidth(), 20);
    EXPECT_EQ(kept.Get(a, "1", Maker(21)).GetWidth(), 20);
    EXPECT_EQ(kept.Get(b, "1", Maker(22)).GetWidth(), 13);
    EXPECT_EQ(m_made, 4);
}

TEST_F(KeptPicturesTest, MissingFilesFailedPicturesAndAFullStore) {
    KeptPictures kept(4);
    // Not a regular file: nothing is made.
    EXPECT_FALSE(kept.Get(wxString::FromUTF8(m_dir + "/none.png"), "1", Maker(5)).IsOk());
    EXPECT_FALSE(kept.Get(wxString::FromUTF8(m_dir), "1", Maker(5)).IsOk());
    EXPECT_EQ(m_made, 0);
    // A picture that could not be made is tried again next time.
    const wxString broken = File("broken.png");
    int tries = 0;
    const auto fail = [&tries] {
        ++tries;
        return wxNullBitmap;
    };
    EXPECT_FALSE(kept.Get(broken, "1", fail).IsOk());
    EXPECT_FALSE(kept.Get(broken, "1", fail).IsOk());
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(kept.Count(), 0u);
    // Full: the older half goes, the newer pictures stay.
    std::vector<wxString> files;
    for (int i = 0; i < 5; ++i) files.push_back(File("p" + std::to_string(i) + ".png"));
    for (int i = 0; i < 5; ++i) kept.Get(files[i], "1", Maker(30 + i));
    EXPECT_EQ(m_made, 5);
    EXPECT_EQ(kept.Count(), 3u);
    for (int i : {2, 3, 4}) EXPECT_EQ(kept.Get(files[i], "1", Maker(99)).GetWidth(), 30 + i) << i;
    EXPECT_EQ(m_made, 5);
    EXPECT_EQ(kept.Get(files[0], "1", Maker(97)).GetWidth(), 97) << "p0 was among the older half";
}

}  // namespace

TEST_F(KeptPicturesTest, APictureMadeFromAnotherIsKeptWhileTheSameOneIsGivenForItsName) {
    KeptPictures kept(8);
    const wxBitmap first(4, 4), second(4, 4);
    EXPECT_EQ(kept.Get("https://a/1.png", "1", first, Maker(10)).GetWidth(), 10);
    EXPECT_EQ(kept.Get("https://a/1.png", "1", first, Maker(11)).GetWidth(), 10);  // kept
    EXPECT_EQ(kept.Get("https://a/1.png", "2", first, Maker(12)).GetWidth(), 12);  // another look
    // A newer picture for the name (a new download): made again, the old one goes.
    EXPECT_EQ(kept.Get("https://a/1.png", "1", second, Maker(13)).GetWidth(), 13);
    EXPECT_EQ(kept.Get("https://a/1.png", "1", second, Maker(14)).GetWidth(), 13);
    EXPECT_EQ(m_made, 3);
    EXPECT_EQ(kept.Count(), 2u);
    kept.Clear();
    EXPECT_EQ(kept.Count(), 0u);
    EXPECT_EQ(kept.Get("https://a/1.png", "1", second, Maker(15)).GetWidth(), 15);
}
