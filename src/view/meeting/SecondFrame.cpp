#include "view/meeting/SecondFrame.h"

#include "view/comp/StaticVideoBoxImpl.h"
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
    m_box = new StaticVideoBoxImpl();
    m_box->Create(this, wxID_ANY, wxPoint(0, 0), geometry.GetSize(), wxTAB_TRAVERSAL | wxBORDER_NONE);
    // The toast is a child of the frame and goes with it.
    m_centerToast = new Toast();
    m_centerToast->Create(this);
    m_centerToast->SetSize(Style::MESSAGE_TIPS_SIZE);
}

void SecondFrame::Place(const wxRect& geometry) {
    SetSize(geometry);
    m_box->SetSize(wxRect(wxPoint(0, 0), geometry.GetSize()));
}

void SecondFrame::ShowCenterToast(const std::vector<wxString>& lines, const wxBitmap& icon) {
    m_centerToast->ShowMessage(lines, icon, VTStyle::font_largest, VTStyle::text_primary, VTStyle::color_deep,
                               TOAST_MS);
}

}  // namespace Fenwyr
}  // namespace Veltrano
