/*
 * Turns key presses and pasted text into a grouped meeting number held in the GTK entry itself.
 * Typing and both paste paths end in HandleKey, which reads the value and caret, edits a copy,
 * writes both back and then calls m_onTextChanged. Since the entry is the only store, a paste can
 * feed digits one by one, each seeing the result of the one before. The focus handlers only
 * restyle the text.
 */
#include "view/launch/EnterHandlingTextCtrl.h"

#include <gtk/gtk.h>

#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/log.h>

#include "util/Log.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int kFontPx = 24;
constexpr int kFocusedFontPx = 48;

}  // namespace

EnterHandlingTextCtrl::EnterHandlingTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value,
                                             const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style) {
    Bind(wxEVT_PAINT, &EnterHandlingTextCtrl::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &EnterHandlingTextCtrl::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &EnterHandlingTextCtrl::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &EnterHandlingTextCtrl::OnKillFocus, this);
    Bind(wxEVT_TEXT_PASTE, &EnterHandlingTextCtrl::OnPaste, this);
    // The primary-selection paste of the middle button would bypass the typing rules.
    Bind(wxEVT_MIDDLE_DOWN, [](wxMouseEvent&) {});
    Bind(wxEVT_MIDDLE_UP, [](wxMouseEvent&) {});
    // A plain white field: no frame, no focus ring (the rule under it marks the field).
    SetCSS(static_cast<GtkWidget*>(GetHandle()), "entry { border: none; box-shadow: none; outline: none; }");
    SetMaxLength(kMaxLength);
    SetFont(DesignFont(kFontPx));
    SetForegroundColour(VTStyle::text_secondary);
}

EnterHandlingTextCtrl::~EnterHandlingTextCtrl() { m_onTextChanged = nullptr; }

void EnterHandlingTextCtrl::SetPlacehodler() {
    GtkWidget* widget = static_cast<GtkWidget*>(GetHandle());
    if (!widget || !GTK_IS_ENTRY(widget)) {
        return;
    }
    // GTK takes UTF-8 whatever the locale's encoding.
    gtk_entry_set_placeholder_text(GTK_ENTRY(widget), wxString(_("会议邀请码")).utf8_str());
}

void EnterHandlingTextCtrl::HandleKey(int keyCode) {
    wxString value = GetValue();
    // The number itself stays out of the log: meeting logs are uploaded.
    VLOG_INFO("kc = %d, value length = %zu", keyCode, value.length());
    // A full field ends here for keys other than backspace, with no write and no callback.
    if (value.length() > 8 && keyCode != WXK_BACK) {
        return;
    }
    long position = GetInsertionPoint();
    if (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD0 + 10) {
        keyCode -= WXK_NUMPAD0 - '0';
    }
    if (keyCode >= '0' && keyCode <= '9') {
        // The blank arrives with the fifth digit, not after the fourth: "1234" with the caret at 4
        // and key 5 becomes "1234 5" with the caret at 6.
        if (value.length() == 4) {
            value.insert(position, wxS(" "));
            ++position;
        }
        value.insert(position, wxString(wxUniChar(keyCode)));
        ++position;
    } else if (keyCode == WXK_BACK && position > 0) {
        long next;
        // Going from six characters to four digits drops the blank as well. "1234 5" with the
        // caret at 6 first becomes "12345"; next is 6 - 2 = 4, so the 5 is erased and "1234" stays
        // with the caret at 4. A caret left of the blank steps back by one, as the indexes before
        // it did not shift.
        if (value.length() == 6) {
            const size_t blank = value.find(' ');
            if (blank != wxString::npos && blank <= 5) {
                value.erase(blank, 1);
            }
            next = position < 5 ? position - 1 : position - 2;
        } else {
            next = position - 1;
        }
        if (static_cast<size_t>(next) < value.length()) {
            value.erase(next, 1);
        }
        position = next;
    }
    // SetValue moves the caret to the start, so the position is restored after it. Keys that
    // matched no branch also get here and report the unchanged value.
    SetValue(value);
    SetInsertionPoint(position);
    if (m_onTextChanged) {
        m_onTextChanged(value);
    }
}

void EnterHandlingTextCtrl::PasteText(const wxString& text) {
    // HandleKey refuses digits once the field is full, so a long paste keeps only those that fit.
    for (wxUniChar c : text) {
        if (c >= '0' && c <= '9') {
            HandleKey(static_cast<int>(c.GetValue()));
        }
    }
}

void EnterHandlingTextCtrl::PasteFromClipboard() {
    wxString text;
    if (wxTheClipboard->Open()) {
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) {
                text = data.GetText();
            }
        }
        // Closed before the digits are typed, so m_onTextChanged runs with the clipboard released.
        // Without readable text, PasteText gets an empty string and changes nothing.
        wxTheClipboard->Close();
    }
    PasteText(text);
}

void EnterHandlingTextCtrl::OnKeyDown(wxKeyEvent& event) {
    // Never skipped: the native field inserts nothing by itself.
    const int keyCode = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_CONTROL && (keyCode == 'V' || keyCode == 'v')) {
        PasteFromClipboard();
        return;
    }
    HandleKey(keyCode);
}

void EnterHandlingTextCtrl::OnPaste(wxClipboardTextEvent&) {
    // The context menu's paste: the digits only, through the typing rules.
    PasteFromClipboard();
}

void EnterHandlingTextCtrl::OnPaint(wxPaintEvent& event) {
    // GTK draws its entry itself; this runs only where the toolkit sends paint events.
    wxPaintDC paint(this);
    wxGCDC dc(paint);
    dc.Clear();
    if (!GetValue().empty()) {
        event.Skip();
        return;
    }
    const double scale = CalcScreenScale();
    dc.SetFont(DesignFont(kFontPx));
    dc.SetTextForeground(VTStyle::color_more_light);
    dc.DrawText(_("会议邀请码"), ScaleInt(98, scale), ScaleInt(20, scale));
}

void EnterHandlingTextCtrl::OnSetFocus(wxFocusEvent& event) {
    SetFont(DesignFont(kFocusedFontPx));
    SetForegroundColour(VTStyle::text_secondary);
    event.Skip();
}

void EnterHandlingTextCtrl::OnKillFocus(wxFocusEvent& event) {
    // A filled field keeps the large font after losing focus; only an empty one returns to the
    // small size.
    if (GetValue().empty()) {
        SetFont(DesignFont(kFontPx));
    }
    event.Skip();
}

}  // namespace Fenwyr
}  // namespace Veltrano
