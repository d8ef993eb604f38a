/*
 * Checks how text is broken into lines narrower than a pixel width, given back both as a list and
 * as one text with "\r\n" between lines. The fixture makes a hidden frame whose font is used for
 * measuring; Width yields the widths the cases are built from, and Wrap runs a fresh TextWrap and
 * keeps the joined text in m_joined. Widths are measured at run time because glyph sizes depend on
 * the machine's fonts. Without a display the tests are skipped.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include "support/TestApp.h"
#include "util/TextWrap.h"

using Veltrano::TextWrap;

namespace {

// A hidden window with a fixed font, closed at the end.
class TextWrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Veltrano::Test::HasDisplay()) {
            GTEST_SKIP() << "needs an X display";
        }
        m_frame = new wxFrame(nullptr, wxID_ANY, "wrap");
        m_frame->SetFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS));
    }
    void TearDown() override {
        // TearDown also runs after SetUp has skipped the test, and then there is no frame.
        if (m_frame) {
            m_frame->Destroy();
        }
    }

    int Width(const wxString& text) const {
        wxClientDC dc(m_frame);
        dc.SetFont(m_frame->GetFont());
        return dc.GetTextExtent(text).GetWidth();
    }
    std::vector<wxString> Wrap(const wxString& text, int width, bool anywhere = false) {
        // A new object for each call, since a TextWrap adds to the lines it already has.
        TextWrap wrap(anywhere);
        wrap.Wrap(m_frame, text, width);
        m_joined = wrap.GetWrappedText();
        return wrap.GetWrapped();
    }

    wxFrame* m_frame = nullptr;
    wxString m_joined;
};

using Lines = std::vector<wxString>;

}  // namespace

TEST_F(TextWrapTest, BreaksAtSpacesBelowTheWidth) {
    // A line has to be narrower than the width, so the extra pixel lets "abc d" fit.
    const int fiveChars = Width("abc d") + 1;
    struct Case {
        std::string label;
        wxString text;
        int width;
        Lines lines;
        // Not simply the lines joined: "\nabc" gives the lines "" and "abc", but the text "abc"
        // without a leading line end.
        wxString joined;
    } cases[] = {
        {"two words", "abc def", fiveChars, {"abc", "def"}, "abc\r\ndef"},
        {"fits", "abc def", Width("abc def") + 1, {"abc def"}, "abc def"},
        {"exact width breaks", "abc def", Width("abc def"), {"abc", "def"}, "abc\r\ndef"},
        {"word too wide stays whole", "abcdefghij", fiveChars, {"abcdefghij"}, "abcdefghij"},
        {"long word after a break", "ab cdefghij", fiveChars, {"ab", "cdefghij"}, "ab\r\ncdefghij"},
        {"only the break space goes", "ab  cd", Width("ab  ") + 1, {"ab ", "cd"}, "ab \r\ncd"},
        {"tab is no break", "abc\tdef", fiveChars, {"abc\tdef"}, "abc\tdef"},
        {"trailing line feed", "abc\n", fiveChars, {"abc"}, "abc"},
        {"empty line dropped", "abc\n\ndef", fiveChars, {"abc", "def"}, "abc\r\ndef"},
        {"carriage return kept", "ab\r\ncd", fiveChars, {"ab\r", "cd"}, "ab\r\r\ncd"},
        {"no wrapping", "abc def ghi\n\nx", -1, {"abc def ghi", "", "x"}, "abc def ghi\r\n\r\nx"},
        {"empty first line", "\nabc", -1, {"", "abc"}, "abc"},
        {"empty text", "", -1, {""}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wrap(c.text, c.width), c.lines) << c.label;
        // m_joined holds the text of the Wrap call just above, so the order of these two checks
        // matters.
        EXPECT_EQ(m_joined, c.joined) << c.label;
    }
}

TEST_F(TextWrapTest, BreakAnywhereKeepsEveryCharacter) {
    const wxString text = "The quick brown fox jumps over the lazy dog";
    // One pixel is less than any visible character needs, which forces lines of a single
    // character.
    for (int width : {Width("The qu"), Width("W") * 3, 1}) {
        const Lines lines = Wrap(text, width, true);
        wxString joined;
        for (const auto& line : lines) {
            joined += line;
            // Each line fits, unless it is a single character wider than the width.
            EXPECT_TRUE(Width(line) < width || line.length() == 1) << line << " at " << width;
        }
        // Unlike a break at a space, a break anywhere drops nothing, so the lines add up to the
        // text.
        EXPECT_EQ(joined, text) << width;
        EXPECT_GT(lines.size(), 2u) << width;
    }
}

TEST_F(TextWrapTest, MeasuresInTheWindowsFont) {
    const wxString text = "one two three four five six";
    // Measured in the 12 point font and kept while the font grows to 24, so the same text needs
    // more lines.
    const int width = Width("one two thr");
    const size_t small = Wrap(text, width).size();
    m_frame->SetFont(wxFontInfo(24).Family(wxFONTFAMILY_SWISS));
    EXPECT_GT(Wrap(text, width).size(), small);
}

TEST_F(TextWrapTest, LinesAccumulateOverCalls) {
    TextWrap wrap(false);
    wrap.Wrap(m_frame, "ab", -1);
    wrap.Wrap(m_frame, "cd", -1);
    EXPECT_EQ(wrap.GetWrapped(), (Lines{"ab", "cd"}));
    EXPECT_EQ(wrap.GetWrappedText(), "ab\r\ncd");
}
