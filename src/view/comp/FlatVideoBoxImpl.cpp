/*
 * Keeps the window size, the expanded flag and the sizer holding the tile and the bar in step.
 * PostCreation builds the bar and has to run before a tile is given; SetRender then creates the
 * tile's window or moves it here, and ends in ShowRenderer. A button press goes through OnExpand,
 * while a show event goes through OnShown, which undoes a collapse. RefreshLabel picks the text by
 * the expanded flag, so callers set the flag first.
 */
#include "view/comp/FlatVideoBoxImpl.h"

#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderImpl.h"
// Last: the message-id macro.
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

FlatVideoBoxImpl::FlatVideoBoxImpl() {
    Bind(wxEVT_SIZE, &FlatVideoBoxImpl::OnSize, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &FlatVideoBoxImpl::OnCaptureLost, this);
    Bind(wxEVT_SHOW, &FlatVideoBoxImpl::OnShown, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

// The tile still held here is the box's to delete, and its pointer is cleared so that a handler
// run by the later deletes finds none. Label and button are children of the header: deleting the
// header first would destroy them and leave both pointers dangling.
FlatVideoBoxImpl::~FlatVideoBoxImpl() {
    delete m_render;
    m_render = nullptr;
    delete m_button;
    delete m_label;
    delete m_header;
}

void FlatVideoBoxImpl::PostCreation() {
    SetSize(Style::FLAT_VIDEO_BOX_SIZE);
    Move(Style::FLAT_VIDEO_BOX_POS);
    SetBackgroundColour(VTStyle::color_primary);
    // The bar takes the height the tile leaves free in the box, so the two together fill it.
    const wxSize bar(GetSize().x, Style::FLAT_VIDEO_BOX_SIZE.y - Style::FLAT_VIDEO_RENDERER_SIZE.y);
    m_header = new wxPanel(this, wxID_ANY, wxDefaultPosition, bar, wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_header->SetMinClientSize(bar);
    m_header->SetBackgroundColour(VTStyle::color_primary);
    m_label = new wxStaticText(m_header, wxID_ANY, _("主讲人 "), wxDefaultPosition, wxDefaultSize, 0);
    m_label->SetFont(VTStyle::font_default);
    m_label->SetForegroundColour(VTStyle::text_primary);
    m_button = new wxBitmapButton(m_header, wxID_ANY, LoadScaledBitmap(RES_MEETING_FLAT_COLLAPSE_PNG),
                                  wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    m_button->SetBitmapPressed(LoadScaledBitmap(RES_MEETING_FLAT_COLLAPSE_PRESS_PNG));
    m_button->SetBackgroundColour(VTStyle::color_primary);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_label, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, VTStyle::padding_less);
    sizer->AddStretchSpacer(1);
    sizer->Add(m_button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_almost_none);
    m_header->SetSizer(sizer);
    m_header->Layout();
    m_button->Bind(wxEVT_BUTTON, &FlatVideoBoxImpl::OnExpand, this);
    Show();
    Hide();
}

bool FlatVideoBoxImpl::Show(bool show) {
    // A map the box asked for before a hide (a show and a hide in one turn, as at creation)
    // still arrives afterwards, and the toolkit then counts the box as shown while it is off
    // the screen: a later Show would change nothing. The toolkit's count is put right first.
    if (show && IsShown() && m_widget && !gtk_widget_get_visible(m_widget)) {
        // Calls the base rather than this override, so the tile's own show state is left alone.
        TwoStepWindow<wxFrame>::Show(false);
    }
    // Also when the box is hidden already: a tile given meanwhile may have been shown.
    if (!show && m_render && m_render->HasWindow()) {
        m_render->Hide();
    }
    return TwoStepWindow<wxFrame>::Show(show);
}

void FlatVideoBoxImpl::SetButtonLook(bool expanded) {
    if (!m_button) {
        return;
    }
    m_button->SetBitmap(
        LoadScaledBitmap(expanded ? RES_MEETING_FLAT_COLLAPSE_PNG : RES_MEETING_FLAT_EXPAND_PNG), wxLEFT);
    m_button->SetBitmapPressed(
        LoadScaledBitmap(expanded ? RES_MEETING_FLAT_COLLAPSE_PRESS_PNG : RES_MEETING_FLAT_EXPAND_PRESS_PNG));
}

// Runs for hides as well, which are left after Skip. A box without a tile window gets only its
// size, place, button and flag reset.
void FlatVideoBoxImpl::OnShown(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) {
        return;
    }
    SetSize(Style::FLAT_VIDEO_BOX_SIZE);
    Move(Style::FLAT_VIDEO_BOX_POS);
    SetButtonLook(true);
    m_expanded = true;
    if (m_render && m_render->HasWindow()) {
        m_render->Show();
        m_header->Show();
        m_label->Show();
        m_button->Show();
        // Flag, size and arrangement agree again: the tile over the bar, the plain label.
        ArrangeTileOverBar();
        RefreshLabel();
        // The layout waits for a later turn of the event loop, when the size changes made here
        // have been handled. A call still pending when the box is destroyed is dropped with it.
        CallAfter([this] { Layout(); });
    }
}

void FlatVideoBoxImpl::SetRender(VideoRender* render) {
    auto* tile = dynamic_cast<VideoRenderImpl*>(render);
    if (!tile) {
        // A null render, or one of another class, ends here. The pointer is cleared before Hide,
        // because Show(false) would otherwise hide the earlier tile too.
        m_render = nullptr;
        Hide();
        return;
    }
    m_render = tile;
    Show(!m_freeze);
    const int width = GetClientSize().x;
    if (tile->HasWindow()) {
        tile->MoveTo(this);
        tile->Resize(wxRect(0, 0, width, Style::FLAT_VIDEO_RENDERER_SIZE.y));
    } else {
        tile->Create(this, wxID_ANY, wxPoint(0, 0), wxSize(width, Style::FLAT_VIDEO_RENDERER_SIZE.y),
                     wxBORDER_NONE | wxTAB_TRAVERSAL, wxPanelNameStr);
    }
    if (tile->GetStyleFlags() != 7) {
        tile->SetStyleFlags(7);
    }
    tile->SetNameMaxWidth(static_cast<unsigned>(Style::FLAT_VIDEO_NAME_MAXLENGTH));
    ShowRenderer();
}

VideoRender* FlatVideoBoxImpl::GetRender() const { return m_render; }

void FlatVideoBoxImpl::SetSpeaker(const std::string& name) {
    m_speaker = wxString::FromUTF8(name);
    RefreshLabel();
}

// Clear(false) detaches the windows without deleting them. It must come before the adds, since a
// window may sit in a sizer only once.
void FlatVideoBoxImpl::ArrangeTileOverBar() {
    if (!GetSizer()) {
        SetSizer(new wxBoxSizer(wxVERTICAL), false);
    }
    wxSizer* sizer = GetSizer();
    sizer->Clear(false);
    if (m_render) {
        sizer->Add(m_render, 0, 0, 0);
    }
    sizer->Add(m_header, 0, 0, 0);
}

void FlatVideoBoxImpl::ShowRenderer() {
    if (!m_render || !m_header) {
        return;
    }
    m_render->Show();
    m_header->Show();
    ArrangeTileOverBar();
    // With the freeze flag set this is a hide, which also hides the tile shown just above.
    // SetFreeze only stores the flag; it takes effect here and in SetRender.
    Show(!m_freeze);
    CallAfter([this] { Layout(); });
}

// Only the width follows the box; the tile's height stays fixed even when collapsed. The event is
// not skipped, so arranging the sizer is left to the explicit Layout calls.
void FlatVideoBoxImpl::OnSize(wxSizeEvent&) {
    if (m_render && m_render->HasWindow()) {
        m_render->SetSize(wxSize(GetClientSize().x, Style::FLAT_VIDEO_RENDERER_SIZE.y));
    }
}

// Until the flip near the end, m_expanded holds the state before the press: true means collapse
// now. Without a sizer, as before the first tile, only the size, button and label change.
void FlatVideoBoxImpl::OnExpand(wxCommandEvent&) {
    wxSizer* sizer = GetSizer();
    if (sizer) {
        sizer->Clear(false);
    }
    if (m_expanded) {
        if (m_render) {
            m_render->Hide();
        }
        SetSize(m_header->GetSize());
        SetButtonLook(false);
        if (sizer) {
            sizer->Add(m_header, 0, 0, 0);
        }
    } else {
        SetSize(Style::FLAT_VIDEO_BOX_SIZE);
        if (m_render) {
            m_render->Show();
        }
        SetButtonLook(true);
        if (sizer) {
            if (m_render) {
                sizer->Add(m_render, 0, 0, 0);
            }
            sizer->Add(m_header, 0, 0, 0);
        }
        m_header->Show();
        m_label->Show();
    }
    m_expanded = !m_expanded;
    RefreshLabel();
    CallAfter([this] { Layout(); });
}

// Sends the window's label to the text in the bar, and does nothing before the bar exists. The bar
// is laid out again because the text's width may have changed.
void FlatVideoBoxImpl::SetLabel(const wxString& label) {
    if (!m_label) {
        return;
    }
    m_label->SetLabel(label);
    m_header->Layout();
}

void FlatVideoBoxImpl::RefreshLabel() {
    if (!m_label) {
        return;
    }
    const wxString title = _("主讲人 ");
    if (m_expanded) {
        SetLabel(title);
        return;
    }
    wxClientDC dc(m_label);
    // Measuring needs the label's own font, or the text would be cut at the wrong width. The limit
    // grows with the screen scale: at 1.25, 312.5 becomes 312 pixels.
    dc.SetFont(m_label->GetFont());
    SetLabel(wxControl::Ellipsize(title + m_speaker, dc, wxELLIPSIZE_MIDDLE,
                                  static_cast<int>(250 * CalcScreenScale()), wxELLIPSIZE_FLAGS_DEFAULT));
}

// Deliberately empty: wxWidgets asserts when a window loses a mouse capture and does not handle
// this event.
void FlatVideoBoxImpl::OnCaptureLost(wxMouseCaptureLostEvent&) {}

}  // namespace Fenwyr
}  // namespace Veltrano
