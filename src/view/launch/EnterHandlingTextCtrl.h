#pragma once

#include <functional>

#include <wx/textctrl.h>

namespace Veltrano {
namespace Fenwyr {

// The meeting-number field of the join dial: takes digits only and shows them as two
// groups of four with a blank between them ("1234 5678"). Every key is handled here and
// never reaches the native field, so only the typing rules change the value; pasted text
// goes through the same rules digit by digit.
class EnterHandlingTextCtrl : public wxTextCtrl {
public:
    // Eight digits and the blank.
    static constexpr int kMaxLength = 9;

    EnterHandlingTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                          const wxSize& size, long style);
    ~EnterHandlingTextCtrl() override;

    // The GTK entry's own placeholder text.
    void SetPlacehodler();
    // Types the digits of `text` at the caret, one by one, by the typing rules; every
    // other character is dropped.
    void PasteText(const wxString& text);

    // Called with the new value after every handled key.
    std::function<void(const wxString&)> m_onTextChanged;

private:
    // One key by the typing rules; false when it changed nothing.
    void HandleKey(int keyCode);
    void PasteFromClipboard();

    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnPaste(wxClipboardTextEvent& event);
};

}  // namespace Fenwyr
}  // namespace Veltrano
