#include "util/TextWrap.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/window.h>

namespace Veltrano {

void TextWrap::Wrap(wxWindow* win, const wxString& text, int maxWidth) {
    wxClientDC dc(win);
    dc.SetFont(win->GetFont());
    // Every line feed ends an input line, so "a\n" is "a" and an empty line.
    size_t start = 0;
    for (bool first = true;; first = false) {
        const size_t end = text.find('\n', start);
        const wxString line = text.substr(start, end == wxString::npos ? wxString::npos : end - start);
        if (!first) {
            OnNewLine();
        }
        if (maxWidth < 0) {
            OnOutputLine(line);
        } else {
            WrapLine(line, maxWidth, dc);
        }
        if (end == wxString::npos) {
            break;
        }
        start = end + 1;
    }
}

void TextWrap::WrapLine(const wxString& line, int maxWidth, const wxDC& dc) {
    wxString rest = line;
    bool first = true;
    while (!rest.empty()) {
        if (!first) {
            OnNewLine();
        }
        first = false;

        wxArrayInt extents;
        dc.GetPartialTextExtents(rest, extents);
        // Leading characters whose extent stays below the maximum.
        const size_t fit = std::lower_bound(extents.begin(), extents.end(), maxWidth) - extents.begin();
        if (fit >= rest.length()) {
            OnOutputLine(rest);
            return;
        }
        if (m_breakAnywhere) {
            // At least one character per line, even one wider than the maximum.
            const size_t take = std::max<size_t>(fit, 1);
            OnOutputLine(rest.Left(take));
            rest = rest.Mid(take);
            continue;
        }
        // The last space at or before the first character that does not fit.
        const size_t space = rest.find_last_of(' ', fit);
        if (space == wxString::npos) {
            OnOutputLine(rest);
            return;
        }
        OnOutputLine(rest.Left(space));
        rest = rest.Mid(space + 1);
    }
}

void TextWrap::OnOutputLine(const wxString& line) {
    m_wrapped.push_back(line);
    if (!m_wrappedText.empty()) {
        m_wrappedText += "\r\n";
    }
    m_wrappedText += line;
}

}  // namespace Veltrano
