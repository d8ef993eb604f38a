#pragma once

#include <vector>

#include <wx/string.h>

class wxDC;
class wxWindow;

namespace Veltrano {

// Breaks a text into lines narrower than a width in pixels, measured in a window's
// font: at spaces (a word too wide for the line stays whole), or between any two
// characters. Lines accumulate over calls of Wrap: take a fresh object for each text.
class TextWrap {
public:
    explicit TextWrap(bool breakAnywhere) : m_breakAnywhere(breakAnywhere) {}
    virtual ~TextWrap() = default;

    // Wraps each line of `text` (split at "\n") to `maxWidth` pixels in the window's
    // font; a negative width passes the lines through unchanged. A piece fits only
    // when it is strictly narrower than `maxWidth`. While wrapping, an empty input
    // line gives no output line.
    void Wrap(wxWindow* win, const wxString& text, int maxWidth);

    const std::vector<wxString>& GetWrapped() const { return m_wrapped; }
    // The output lines joined with "\r\n" (see OnOutputLine).
    const wxString& GetWrappedText() const { return m_wrappedText; }

protected:
    // Each finished line: appended to the list, and to the joined text with "\r\n" in
    // front of it unless the joined text is still empty (so an empty first line
    // leaves no separator before the second).
    virtual void OnOutputLine(const wxString& line);
    // Whenever a new line begins: every input line but the first, and every
    // continuation of a broken line.
    virtual void OnNewLine() {}

private:
    void WrapLine(const wxString& line, int maxWidth, const wxDC& dc);

    const bool m_breakAnywhere;
    std::vector<wxString> m_wrapped;
    wxString m_wrappedText;
};

}  // namespace Veltrano
