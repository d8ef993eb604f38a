#pragma once

#include <wx/panel.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

// A child panel showing one line of text centred in a translucent rounded bubble;
// it sizes itself to the text, never below its floor size.
class Bubbles : public OwnerDrawWindow<wxPanel> {
public:
    Bubbles();

    // Stores the text, resizes the bubble around it (position unchanged) and redraws.
    void SetText(const wxString& text);
    const wxString& GetText() const { return m_text; }
    // Only the floor of the next SetText; the window itself does not change now.
    void SetMinSize(const wxSize& size) override;

    wxBitmap DrawContent() override;

private:
    wxString m_text;
    wxSize m_minSize;
};

}  // namespace Veltrano
