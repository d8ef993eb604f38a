/*
 * Switches one panel between a video tile and a waiting message. SetRender fits the tile to the
 * client area and deletes the message's controls, which ShowTips builds again when next called;
 * ShowTips itself leaves the held tile alone. Size events pass the new client area on to the tile,
 * and a press and release joined by mouse capture become one queued click.
 */
#include "view/comp/StaticVideoBoxImpl.h"

#include <wx/image.h>

#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

StaticVideoBoxImpl::StaticVideoBoxImpl() {
    Bind(wxEVT_SIZE, &StaticVideoBoxImpl::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &StaticVideoBoxImpl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &StaticVideoBoxImpl::OnLeftUp, this);
    // Without a handler wx asserts when the capture taken at the press is lost.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &StaticVideoBoxImpl::OnCaptureLost, this);
    SetBackgroundColour(VTStyle::color_deep);
}

StaticVideoBoxImpl::~StaticVideoBoxImpl() {
    delete m_render;
    m_render = nullptr;
    // wxWidgets takes a destroyed child off its parent's list, so the base destructor does not
    // delete these controls again.
    delete m_tipsIcon;
    m_tipsIcon = nullptr;
    delete m_tipsText;
    m_tipsText = nullptr;
}

// A render of another class is treated like null. m_render is a plain pointer, so an owner must
// replace the tile here before deleting it.
void StaticVideoBoxImpl::SetRender(VideoRender* render) {
    auto* tile = dynamic_cast<VideoRenderImpl*>(render);
    if (!tile) {
        m_render = nullptr;
        Hide();
        return;
    }
    m_render = tile;
    const wxSize client = GetClientSize();
    const wxPoint origin = GetClientAreaOrigin();
    if (tile->HasWindow()) {
        // Shown only in the box that is its parent: a tile made under another window moves here
        // (the engine keeps drawing into the tile's window).
        tile->MoveTo(this);
        tile->Resize(wxRect(origin, client));
    } else {
        tile->Create(this, wxID_ANY, wxPoint(0, 0), client, wxBORDER_NONE | wxTAB_TRAVERSAL, wxPanelNameStr);
    }
    UpdateRendererStyle();
    tile->Show();
    delete m_tipsText;
    m_tipsText = nullptr;
    delete m_tipsIcon;
    m_tipsIcon = nullptr;
    Show();
}

VideoRender* StaticVideoBoxImpl::GetRender() const { return m_render; }

void StaticVideoBoxImpl::SetShowIndicators(bool show) {
    m_showIndicators = show;
    UpdateRendererStyle();
}

void StaticVideoBoxImpl::UpdateRendererStyle() {
    if (m_render) {
        // 5 and 4 differ only in the lowest bit (101 and 100 in binary), so the switch leaves the
        // other flag set.
        m_render->SetStyleFlags(m_showIndicators ? 5 : 4);
    }
}

void StaticVideoBoxImpl::ShowTips(const wxString& text) {
    if (m_tipsText) {
        m_tipsText->SetLabel(text);
    } else {
        m_tipsText = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
    }
    if (!m_tipsIcon) {
        wxImage image;
        wxBitmap bitmap;
        // When the picture cannot be loaded the bitmap stays empty, but the control is still made
        // because the text is placed by its rectangle.
        if (image.LoadFile(RES_MEETING_WAIT_OTHER_JOIN_PNG, wxBITMAP_TYPE_ANY)) {
            const double scale = CalcScreenScale();
            // At scale 1.5 a picture 200 pixels wide becomes 150.
            image.Rescale(static_cast<int>(scale * 0.5 * image.GetWidth()),
                          static_cast<int>(scale * 0.5 * image.GetHeight()), wxIMAGE_QUALITY_HIGH);
            bitmap = wxBitmap(image);
        }
        m_tipsIcon = new wxStaticBitmap(this, wxID_ANY, bitmap, wxDefaultPosition, wxDefaultSize, 0);
        m_tipsIcon->Centre(wxBOTH);
    }
    SetBackgroundColour(*wxBLACK);
    // The font is set before centring because it changes the label's size.
    m_tipsText->SetFont(VTStyle::font_largest);
    m_tipsText->SetBackgroundColour(GetBackgroundColour());
    m_tipsText->SetForegroundColour(VTStyle::text_primary);
    m_tipsText->Centre(wxHORIZONTAL);
    const wxRect icon = m_tipsIcon->GetRect();
    m_tipsText->Move(m_tipsText->GetPosition().x, icon.y + icon.height + VTStyle::padding_middle);
    m_tipsIcon->Show();
    m_tipsText->Show();
}

void StaticVideoBoxImpl::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (m_render) {
        m_render->SetSize(wxRect(GetClientAreaOrigin(), GetClientSize()), wxSIZE_AUTO);
    }
}

void StaticVideoBoxImpl::OnLeftDown(wxMouseEvent&) {
    if (!HasCapture()) {
        CaptureMouse();
    }
    m_activeWindow = wxGetActiveWindow();
}

void StaticVideoBoxImpl::OnLeftUp(wxMouseEvent&) {
    // Without the capture taken in OnLeftDown, a release is no click.
    if (!HasCapture()) {
        return;
    }
    ReleaseMouse();
    wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, GetId());
    click.SetEventObject(this);
    click.SetClientData(m_activeWindow);
    // The queue owns the clone, so it outlives the local event and is handled after this method
    // returns.
    GetEventHandler()->QueueEvent(click.Clone());
}

// Nothing needs undoing: the capture is gone, so OnLeftUp ignores the next release.
void StaticVideoBoxImpl::OnCaptureLost(wxMouseCaptureLostEvent&) {}

}  // namespace Fenwyr
}  // namespace Veltrano
