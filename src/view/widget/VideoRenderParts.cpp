#include "view/widget/VideoRenderParts.h"

#include <string>

#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include "util/Avatar.h"
#include "view/widget/KeptPictures.h"
#include "view/widget/Style.h"

namespace Veltrano {

namespace {

void DrawIcon(wxGraphicsContext& gc, const wxBitmap& icon, int x, int top, int height) {
    gc.DrawBitmap(icon, x, top + (height - icon.GetHeight()) / 2, icon.GetWidth(), icon.GetHeight());
}

}  // namespace

void PassInputThrough(GtkWidget* widget) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, empty);
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
        gdk_window_input_shape_combine_region(window, empty, 0, 0);
    }
    cairo_region_destroy(empty);
}

wxBitmap VideoRenderHeader::DrawContent() {
    const wxSize size = GetSize();
    const wxSize client = GetClientSize();
    const wxPoint origin = GetClientAreaOrigin();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        int x = client.x + origin.x;
        if (!m_name.empty()) {
            gc.SetFont(GetFont(), GetForegroundColour());
            double tw = 0;
            double th = 0;
            gc.GetTextExtent(m_name, &tw, &th);
            x = x - static_cast<int>(tw + 0.5) - VTStyle::padding_default;
            gc.DrawText(m_name, x, origin.y + (client.y - static_cast<int>(th + 0.5)) / 2);
        }
        if (m_hostIcon.IsOk()) {
            x = x - m_hostIcon.GetWidth() - VTStyle::padding_less;
            DrawIcon(gc, m_hostIcon, x, origin.y, client.y);
        }
        if (m_micIcon.IsOk()) {
            x = x - VTStyle::padding_almost_none - m_micIcon.GetWidth();
            DrawIcon(gc, m_micIcon, x, origin.y, client.y);
        }
        if (m_networkIcon.IsOk()) {
            DrawIcon(gc, m_networkIcon, x - VTStyle::padding_almost_none - m_networkIcon.GetWidth(), origin.y,
                     client.y);
        }
    });
}

wxString VideoRenderFooter::ShownName() {
    int limit = static_cast<int>(m_nameMaxWidth);
    if (limit == 0) {
        limit = static_cast<int>(CalcScreenScale() * (m_hostIcon.IsOk() ? 122 : 166));
    }
    // Measured on a context of its own: a window's DC looks up the top-level's theme colours
    // each time it is made, which cost more than the strip's whole rendering.
    wxGCDC dc(wxGraphicsRenderer::GetDefaultRenderer()->CreateMeasuringContext());
    dc.SetFont(GetFont());
    return wxControl::Ellipsize(m_name, dc, wxELLIPSIZE_MIDDLE, limit, wxELLIPSIZE_FLAGS_DEFAULT);
}

wxBitmap VideoRenderFooter::DrawContent() {
    const wxSize size = GetSize();
    if (size.x <= 0 || size.y <= 0) {
        return wxNullBitmap;
    }
    const wxSize client = GetClientSize();
    const wxPoint origin = GetClientAreaOrigin();
    const wxString name = ShownName();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        int x = origin.x + VTStyle::padding_less;
        if (m_hostIcon.IsOk()) {
            DrawIcon(gc, m_hostIcon, x, origin.y, client.y);
            x += m_hostIcon.GetWidth() + VTStyle::padding_almost_none;
        }
        gc.SetFont(GetFont(), GetForegroundColour());
        double tw = 0;
        double th = 0;
        gc.GetTextExtent(name, &tw, &th);
        gc.DrawText(name, x, origin.y + (client.y - th) * 0.5);
    });
}

VideoRenderAvatar::VideoRenderAvatar()
    : m_loader(&VideoRenderAvatar::LoadRound), m_diam(static_cast<int>(48 * CalcScreenScale())) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &VideoRenderAvatar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &VideoRenderAvatar::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &VideoRenderAvatar::OnMouse, this);
    Bind(wxEVT_MOTION, &VideoRenderAvatar::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &VideoRenderAvatar::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &VideoRenderAvatar::OnMouseCaptureLost, this);
}

namespace {

VideoRenderAvatar::WebPictureSource& WebPictures() {
    static auto& source = *new VideoRenderAvatar::WebPictureSource();  // outlives the toolkit's clean-up
    return source;
}

// The round pictures made from web avatars, each holding the picture it was made from (its data
// cannot be freed and another picture take its place).
KeptPictures& WebRounds() {
    static auto& rounds = *new KeptPictures(32);  // never destroyed: outlives the toolkit's clean-up
    return rounds;
}

}  // namespace

void VideoRenderAvatar::SetWebPictureSource(WebPictureSource source) {
    WebPictures() = std::move(source);
}

void VideoRenderAvatar::ForgetWebRounds() {
    WebRounds().Clear();
}

bool VideoRenderAvatar::IsWebAddress(const wxString& path) {
    const wxString lower = path.Lower();
    return lower.StartsWith("http://") || lower.StartsWith("https://");
}

wxBitmap VideoRenderAvatar::LoadRound(const wxString& path, int diameter, const wxColour& background) {
    const wxUint32 colour = background.IsOk() ? background.GetRGBA() : 0;
    if (IsWebAddress(path)) {
        // The cache holds the picture once it has it, and until then a later call must ask
        // again. A round picture made from it is kept while the cache gives that same picture
        // (a download that replaces it makes a new one): every page change shows its members'
        // avatars until their videos' first frames, and cutting them anew each time was a
        // tenth of a page change.
        const wxBitmap picture = WebPictures() ? WebPictures()(path.utf8_string()) : wxNullBitmap;
        if (!picture.IsOk()) {
            return wxNullBitmap;
        }
        return WebRounds().Get(path, std::to_string(diameter) + "/" + std::to_string(colour), picture,
                               [&] { return GenerateAvatar(picture, diameter, background); });
    }
    // Every tile of a gallery page makes the same default picture: decoding and cutting it
    // anew for each was a tenth of a page change.
    static auto& kept = *new KeptPictures(32);  // never destroyed: outlives the toolkit's clean-up
    return kept.Get(path, std::to_string(diameter) + "/" + std::to_string(colour), [&] {
        wxImage image;
        if (!image.LoadFile(path, wxBITMAP_TYPE_ANY)) {
            return wxNullBitmap;
        }
        return GenerateAvatar(wxBitmap(image), diameter, background);
    });
}

wxBitmap VideoRenderAvatar::Load(const wxString& path) {
    return m_loader ? m_loader(path, m_diam, GetBackgroundColour()) : wxNullBitmap;
}

void VideoRenderAvatar::SetDefaultAvatar(const wxString& path) {
    if (path == m_defaultPath) {
        return;
    }
    m_defaultPath = path;
    m_defaultPicture = path.empty() ? wxNullBitmap : Load(path);
}

bool VideoRenderAvatar::SetAvatar(const wxString& path) {
    if (path == m_avatarPath && m_avatarPicture.IsOk()) {
        return false;
    }
    const bool had = m_avatarPicture.IsOk();
    m_avatarPath = path;
    m_avatarPicture = path.empty() ? wxNullBitmap : Load(path);
    return had || m_avatarPicture.IsOk();
}

void VideoRenderAvatar::UpdateImg() {
    if (!m_defaultPath.empty()) {
        m_defaultPicture = Load(m_defaultPath);
    }
    if (!m_avatarPath.empty()) {
        m_avatarPicture = Load(m_avatarPath);
    }
}

void VideoRenderAvatar::SetDiam(int diameter) {
    if (diameter != m_diam) {
        m_diam = diameter;
        UpdateImg();
    }
}

bool VideoRenderAvatar::SetBackgroundColour(const wxColour& colour) {
    const bool changed = wxPanel::SetBackgroundColour(colour);
    if (changed) {
        UpdateImg();
    }
    return changed;
}

void VideoRenderAvatar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);  // GTK 3 buffers the painting itself: no second copy
    dc.SetBackground(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc.Clear();
    const wxSize client = GetClientSize();
    const int d = m_diam;
    if (m_backgroundPicture.IsOk()) {
        dc.DrawBitmap(m_backgroundPicture, (client.x - m_backgroundPicture.GetWidth()) / 2,
                      (client.y - m_backgroundPicture.GetHeight()) / 2, true);
    }
    const wxBitmap& picture = m_avatarPicture.IsOk() ? m_avatarPicture : m_defaultPicture;
    if (picture.IsOk()) {
        dc.DrawBitmap(picture, (client.x - d) / 2, (client.y - d) / 2, true);
    }
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(m_name);
    const int y = (client.y + d) / 2 + VTStyle::padding_almost_none;
    int x = (client.x - text.x) / 2;
    if (m_hostIcon.IsOk()) {
        const int bx = (client.x - text.x - m_hostIcon.GetWidth() - VTStyle::padding_less) / 2;
        dc.DrawBitmap(m_hostIcon, bx, y + (text.y - m_hostIcon.GetHeight()) / 2, true);
        x = bx + m_hostIcon.GetWidth() + VTStyle::padding_less;
    }
    dc.SetTextForeground(GetForegroundColour());
    dc.DrawText(m_name, x, y);
}

void VideoRenderAvatar::OnMouse(wxMouseEvent& event) {
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    event.Skip();
}

void VideoRenderAvatar::OnMouseCaptureLost(wxMouseCaptureLostEvent& event) {
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    event.Skip();
}

}  // namespace Veltrano
