/*
 * Keeps a borderless black window over a given rectangle, with one video box filling it and two
 * toasts for timed messages. The constructor creates the box and both toasts, so the other methods
 * use those pointers without a null check.
 */
#include "view/meeting/SecondFrame.h"

#include <wx/app.h>

#include "model/Events.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/widget/Stacking.h"
#include "view/widget/Style.h"
#include "view/widget/Toast.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int TOAST_MS = 3500;

}  // namespace

SecondFrame::SecondFrame(wxWindow* parent, const wxRect& geometry)
    : wxFrame(parent, wxID_ANY, wxEmptyString, geometry.GetPosition(), geometry.GetSize(),
              wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR) {
    SetBackgroundColour(*wxBLACK);
    // The box is a child of the frame, so wxWidgets destroys it with the frame; no destructor
    // deletes it here.
    m_box = new StaticVideoBoxImpl();
    m_box->Create(this, wxID_ANY, wxPoint(0, 0), geometry.GetSize(), wxTAB_TRAVERSAL | wxBORDER_NONE);
    // The toasts are children of the frame and go with it.
    m_centerToast = new Toast();
    m_centerToast->Create(this);
    m_centerToast->SetSize(Style::MESSAGE_TIPS_SIZE);
    m_bottomToast = new Toast();
    m_bottomToast->Create(this);
}

void SecondFrame::Place(const wxRect& geometry) {
    SetSize(geometry);
    // The box's position counts from the frame, not from the screen: for a geometry at (1920, 0)
    // the frame moves there while the box stays at (0, 0).
    m_box->SetSize(wxRect(wxPoint(0, 0), geometry.GetSize()));
}

void SecondFrame::ShowCenterToast(const std::vector<wxString>& lines, const wxBitmap& icon) {
    m_centerToast->ShowMessage(lines, icon, VTStyle::font_largest, VTStyle::text_primary, VTStyle::color_deep,
                               TOAST_MS);
}

void SecondFrame::ShowBottomToast(const wxString& text) {
    m_bottomToast->ShowMessage(text, wxDOWN, VTStyle::font_middle, wxNullBitmap, *wxWHITE, VTStyle::color_deep,
                               TOAST_MS);
}

void SecondFrame::HideBottomToast() { m_bottomToast->Hide(); }

wxString SecondFrame::EllpisizeForCenterToast(const wxString& text, int width) const {
    // Measures in the font that ShowCenterToast draws with; changing one without the other makes
    // the cut text too long or too short.
    return EllipsizeMiddle(text, VTStyle::font_largest, width);
}

unsigned long SecondFrame::CenterToastHandle() const { return RealizedXWindow(m_centerToast); }

unsigned long SecondFrame::BottomToastHandle() const { return RealizedXWindow(m_bottomToast); }

void SecondFrame::OnDisplayMonitor() {
    // The application pointer is null outside the application's lifetime. QueueEvent takes
    // ownership of the event, so it is not deleted here.
    if (wxTheApp) {
        wxTheApp->QueueEvent(new DisplayMayChangeEvent(fwEVT_DISPLAY_MAY_CHANGE, 0));
    }
}

void SecondFrame::OnHide() { Hide(); }

}  // namespace Fenwyr
}  // namespace Veltrano
