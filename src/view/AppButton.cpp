#include "view/AppButton.h"

#include <algorithm>

#include <wx/graphics.h>
#include <wx/utils.h>

#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// What the button shows when its picture is missing: an orange disc with a white
// window outline, so the user can still find it and bring the meeting back.
void DrawStandIn(wxGraphicsContext& gc, const wxSize& size) {
    const double w = size.x;
    const double h = size.y;
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(VTStyle::color_master));
    gc.DrawEllipse(0, 0, w, h);
    gc.SetPen(wxPen(VTStyle::color_white, std::max(1, size.x / 16)));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.DrawRectangle(w * 0.28, h * 0.32, w * 0.44, h * 0.36);
    gc.StrokeLine(w * 0.28, h * 0.42, w * 0.72, h * 0.42);
}

}  // namespace

AppButton::AppButton(wxWindow*) {
    m_icon = LoadScaledBitmap(RES_MEETING_APP_PNG);
    wxSize size;
    if (m_icon.IsOk()) {
        size = m_icon.GetSize();
    } else {
        const int side = ScaleInt(FALLBACK_DESIGN_SIZE, CalcScreenScale());
        size = wxSize(side, side);
    }
    const wxPoint pos(VTStyle::margin_largest, wxGetDisplaySize().y - VTStyle::margin_largest - size.y);
    Create(nullptr, wxID_ANY, wxEmptyString, pos, size, wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW,
           wxFrameNameStr);
    if (m_widget) {
        Draw();
    }
    Bind(wxEVT_LEFT_DOWN, &AppButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &AppButton::OnLeftUp, this);
    Bind(wxEVT_MOTION, &AppButton::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &AppButton::OnMouseCaptureLost, this);
}

wxBitmap AppButton::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        // Read anew on every render: the pressed picture while a press holds the capture.
        const wxBitmap picture = LoadScaledBitmap(HasCapture() ? RES_MEETING_APP_PRESS_PNG : RES_MEETING_APP_PNG);
        if (picture.IsOk()) {
            gc.DrawBitmap(picture, 0, 0, size.x, size.y);
        } else {
            DrawStandIn(gc, size);
        }
    });
}

void AppButton::OnLeftDown(wxMouseEvent&) {
    m_anchor = wxGetMousePosition();
    if (!HasCapture()) {
        CaptureMouse();
    }
    if (m_widget) {
        Draw();
    }
}

void AppButton::OnMotion(wxMouseEvent&) {
    if (!HasCapture()) {
        return;
    }
    const wxPoint now = wxGetMousePosition();
    const wxPoint delta = now - m_anchor;
    if (delta == wxPoint(0, 0)) {
        return;
    }
    const wxPoint pos = GetPosition();
    m_anchor = now;
    Move(pos + delta);
    m_moved = true;
}

void AppButton::OnLeftUp(wxMouseEvent&) {
    if (HasCapture()) {
        ReleaseMouse();
        if (m_widget) {
            Draw();
        }
    }
    if (!m_moved) {
        auto* click = new wxCommandEvent(wxEVT_COMMAND_LEFT_CLICK, 0);
        click->SetEventObject(this);
        QueueEvent(click);
    }
    m_moved = false;
}

void AppButton::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    // The place, the look and the moved mark stay as they are.
}

}  // namespace Fenwyr
}  // namespace Veltrano
