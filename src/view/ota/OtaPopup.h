#pragma once

#include <wx/popupwin.h>

#include "view/widget/TwoStepWindow.h"

class wxCommandEvent;
class wxDC;
class wxSizer;
class wxStaticText;
class wxPaintEvent;

namespace Veltrano {

class ODBmpButton;

namespace Fenwyr {

// What the update popups share: a 680x432 card painted white with rounded corners (the
// corners outside show light grey), hosted by a ModalPopup mask that never closes on a click
// beside it; each button hides the card and hands its click on to the mask, which hands it to
// the About box. Sizes are taken at construction from the screen scale.
class OtaPopup : public TwoStepWindow<wxPopupWindow> {
public:
    OtaPopup();
    ~OtaPopup() override = default;

    // Forwarded ids: the cancel-type button has the even one.
    static constexpr int TIP_CANCEL = 16066;
    static constexpr int TIP_CONFIRM = 16067;
    static constexpr int DOWNLOADED_CANCEL = 16068;
    static constexpr int DOWNLOADED_CONFIRM = 16069;
    static constexpr int PROGRESS_CANCEL = 16070;
    static constexpr int PROGRESS_CONFIRM = 16071;

protected:
    // Sets the card's size; subclasses build their children after calling it.
    void PostCreation() override;
    // Paints the card, then PaintOver on it.
    void OnPaint(wxPaintEvent& event);
    virtual void PaintOver(wxDC&) {}
    // A button in one of the two looks: outlined white (cancel) or filled orange (confirm).
    static ODBmpButton* MakeButton(bool confirm);
    void CreateButton(ODBmpButton* button, int id, const wxString& label);
    // A static text in the card's text colour at a design size in pixels.
    wxStaticText* MakeText(const wxString& label, int designPx, long style = 0);
    // The two buttons at the right edge, 30 apart and 30 from the edge, for the bottom row.
    static wxSizer* RightButtonRow(ODBmpButton* cancel, ODBmpButton* confirm);
    // Hides the card, then queues a copy of the click (after Prepare) on the parent (the mask).
    void Forward(wxCommandEvent& event);
    // Fills in what the forwarded click carries besides its id.
    virtual void Prepare(wxCommandEvent&) {}

    wxSize m_buttonSize;
    wxSize m_backgroundSize;
    int m_radius = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
