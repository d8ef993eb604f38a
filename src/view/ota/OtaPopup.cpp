/*
 * Gives the update popups their card background, button looks and click route. A subclass calls
 * PostCreation first, then takes each button from MakeButton through CreateButton before placing
 * it with RightButtonRow. Painting runs from OnPaint into the subclass's PaintOver, and a click
 * runs from Forward through Prepare to the parent's event queue.
 */
#include "view/ota/OtaPopup.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "util/Log.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

OtaPopup::OtaPopup() {
    const double scale = CalcScreenScale();
    m_buttonSize = ScaleSize(170, 54, scale);
    m_backgroundSize = ScaleSize(680, 432, scale);
    m_radius = ScaleInt(6, scale);
    // wxAutoBufferedPaintDC requires this style; it also stops a separate background erase, so
    // OnPaint has to cover the whole window.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &OtaPopup::OnPaint, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

void OtaPopup::PostCreation() {
    SetSize(m_backgroundSize);
    SetBackgroundColour(*wxWHITE);
}

void OtaPopup::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC buffered(this);
    // Declared after the buffer so that it is destroyed first, finishing its drawing before the
    // buffer is copied to the screen.
    wxGCDC dc(buffered);
    dc.SetBackground(*wxLIGHT_GREY_BRUSH);
    dc.Clear();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(wxPen(*wxWHITE, 1));
    dc.DrawRoundedRectangle(0, 0, m_backgroundSize.x, m_backgroundSize.y, m_radius);
    PaintOver(dc);
}

ODBmpButton* OtaPopup::MakeButton(bool confirm) {
    // Built without a parent: there is no window until CreateButton calls Create.
    auto* button = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, false, false);
    button->SetFont(VTStyle::font_large);
    if (confirm) {
        button->DoSetForeground(*wxWHITE, wxAnyButton::State_Normal);
        button->DoSetBackground(VTStyle::color_master, wxAnyButton::State_Normal);
        button->DoSetBackground(Style::BTN_BG_PRESS, wxAnyButton::State_Pressed);
        button->DoSetBorderColour(VTStyle::color_master, wxAnyButton::State_Normal);
    } else {
        button->DoSetForeground(VTStyle::text_secondary, wxAnyButton::State_Normal);
        button->DoSetBackground(*wxWHITE, wxAnyButton::State_Normal);
        button->DoSetBackground(*wxWHITE, wxAnyButton::State_Pressed);
        button->DoSetBorderColour(VTStyle::color_slight, wxAnyButton::State_Normal);
        button->m_borderWidth = 1;
    }
    return button;
}

void OtaPopup::CreateButton(ODBmpButton* button, int id, const wxString& label) {
    // Half the height gives semicircular ends, so a button 54 high gets 27. This is the button's
    // own radius, not the card's.
    button->m_radius = m_buttonSize.y / 2;
    button->SetLabel(label);
    button->Create(this, id, wxDefaultPosition, m_buttonSize);
    button->Bind(wxEVT_BUTTON, &OtaPopup::Forward, this);
}

wxStaticText* OtaPopup::MakeText(const wxString& label, int designPx, long style) {
    auto* text = new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style);
    text->SetFont(DesignFont(designPx));
    text->SetForegroundColour(VTStyle::text_secondary);
    return text;
}

wxSizer* OtaPopup::RightButtonRow(ODBmpButton* cancel, ODBmpButton* confirm) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Pushes the buttons right; a hidden cancel button takes no space, and confirm keeps its
    // place.
    row->AddStretchSpacer(1);
    row->Add(cancel, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(confirm, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, VTStyle::padding_more);
    return row;
}

void OtaPopup::Forward(wxCommandEvent& event) {
    // Runs before the clone so that the copy carries what Prepare stores.
    Prepare(event);
    Show(false);
    if (wxWindow* parent = GetParent()) {
        parent->Show(false);  // the mask goes with its card, whether or not it saw the card hide
        // The original event ends with this handler, so a heap copy is queued, and the queue owns
        // it. The parent handles it later, once this click has been dealt with. Without a Skip
        // call the original goes no further, so the click is not delivered twice.
        parent->GetEventHandler()->QueueEvent(event.Clone());
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
