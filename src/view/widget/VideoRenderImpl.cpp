#include "view/widget/VideoRenderImpl.h"

#include <algorithm>
#include <cstdint>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/log.h>

#include "model/Events.h"
#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Stacking.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderParts.h"

// Xlib (through gdkx.h) last: it defines macros such as None and Status.
#include <gdk/gdkx.h>

namespace Veltrano {

namespace {

template <class W>
std::shared_ptr<W> MakePart(W* window) {
    return std::shared_ptr<W>(window, [](W* w) {
        if (w) {
            w->Destroy();
        }
    });
}

int StripHeight(bool small) { return static_cast<int>(CalcScreenScale() * (small ? 30 : 60)); }

const wxString& MicIcon(bool small, bool muted) {
    if (muted) {
        return small ? RES_MEETING_MIC_CLOSED_S_PNG : RES_MEETING_MIC_CLOSED_L_PNG;
    }
    return small ? RES_MEETING_MIC_S_PNG : RES_MEETING_MIC_L_PNG;
}

const wxString& VolumeIcon(bool small, int level) {
    if (level >= 24576) {
        return small ? RES_MEETING_MIC_FULL_S_PNG : RES_MEETING_MIC_FULL_L_PNG;
    }
    if (level >= 16384) {
        return small ? RES_MEETING_MIC_3Q_S_PNG : RES_MEETING_MIC_3Q_L_PNG;
    }
    if (level >= 8192) {
        return small ? RES_MEETING_MIC_HALF_S_PNG : RES_MEETING_MIC_HALF_L_PNG;
    }
    if (level >= 1) {
        return small ? RES_MEETING_MIC_Q_S_PNG : RES_MEETING_MIC_Q_L_PNG;
    }
    return small ? RES_MEETING_MIC_S_PNG : RES_MEETING_MIC_L_PNG;
}

wxBitmap HostIcon(bool host) { return host ? LoadScaledBitmap(RES_MEETING_HOST_INDICATOR_S_PNG) : wxNullBitmap; }

// Where the engines' windows wait, hidden, while they have no tile window to live in: one
// window of `display` that is never mapped nor destroyed. Not the root window: a window parked
// there for a moment is a top-level of its own, and a compositing manager that reads the X
// server's notices late misses one that is gone by then, and stacks every window put above it
// meanwhile (the sharing bar, the floating box) beneath the others for good.
Window ParkingWindow(Display* display) {
    static Display* madeOn = nullptr;
    static Window parking = 0;
    if (madeOn != display || !parking) {
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        parking = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect, &attributes);
        madeOn = display;
    }
    return parking;
}

}  // namespace

VideoRenderImpl::VideoRenderImpl(const wxAny& tag, unsigned styleFlags)
    : m_tag(tag),
      m_flags(styleFlags),
      m_video(MakePart(new wxPanel())),
      m_topWatch([this] { PlaceStrips(); }) {
    // The timer is its own owner, so its event reaches the handler bound on it.
    m_sizeTimer.Bind(wxEVT_TIMER, &VideoRenderImpl::OnSizeTimer, this);
    for (wxWindow* target : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(m_video.get())}) {
        target->Bind(wxEVT_LEFT_DOWN, &VideoRenderImpl::OnMouse, this);
        target->Bind(wxEVT_LEFT_UP, &VideoRenderImpl::OnMouse, this);
        target->Bind(wxEVT_MOTION, &VideoRenderImpl::OnMouse, this);
        target->Bind(wxEVT_MOUSE_CAPTURE_LOST, &VideoRenderImpl::OnCaptureLost, this);
        target->Bind(wxEVT_LEFT_DCLICK, &VideoRenderImpl::OnLeftMouseDClick, this);
    }
    Bind(wxEVT_SHOW, &VideoRenderImpl::OnShown, this);
    Bind(wxEVT_SIZE, &VideoRenderImpl::OnSize, this);
}

VideoRenderImpl::~VideoRenderImpl() {
    if (m_created && GetHandle()) {
        g_signal_handlers_disconnect_by_data(GetHandle(), this);
    }
    // The engine is told to stop drawing before the window it draws into goes away; a stop
    // still on its way holds the window (hidden) past the tile.
    StopPlay();
    m_avatar.reset();
    m_footer.reset();
    m_header.reset();
    m_video.reset();  // the engine's window leaves the panel's as that is unrealized
    if (m_holds) {
        m_holds->TileGone();
    }
    m_sizeTimer.Stop();
}

void VideoRenderImpl::PostCreation() {
    SetBackgroundColour(*wxBLACK);
    // The engine draws the video window from its own X connection: the toolkit paints nothing
    // there, or each exposure (the window shown, a part uncovered) would cover the frame the
    // engine has just shown again with the panel's background until its next frame.
    m_video->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_video->Create(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_video->SetBackgroundColour(*wxBLACK);
    m_video->Bind(wxEVT_PAINT, [](wxPaintEvent& event) {
        wxPaintDC done(static_cast<wxWindow*>(event.GetEventObject()));
    });
    // Nor does GTK paint it through a buffer of its own (which it would fill and copy over).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(m_video->GetHandle(), FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // "realize" runs after the panel's window is made, "unrealize" before it is destroyed.
    g_signal_connect(m_video->GetHandle(), "realize", G_CALLBACK(&VideoRenderImpl::OnVideoRealized), this);
    g_signal_connect(m_video->GetHandle(), "unrealize", G_CALLBACK(&VideoRenderImpl::OnVideoUnrealizing), this);
    m_video->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        SizeEngineWindow();
    });
    if (m_flags & 4u) {
        CreateAvatarPart();
    }
    if (m_flags & 1u) {
        CreateHeader();
    }
    if (m_flags & 2u) {
        CreateFooter();
    }
    g_signal_connect(GetHandle(), "map", G_CALLBACK(&VideoRenderImpl::OnTileMapped), this);
    g_signal_connect(GetHandle(), "unmap", G_CALLBACK(&VideoRenderImpl::OnTileUnmapped), this);
    // The strips follow the tile wherever the window manager puts the tile's top-level.
    m_topWatch.Watch(this);
    m_created = true;
}

const void* VideoRenderImpl::GetVideoHandle() {
    GtkWidget* widget = m_video ? m_video->GetHandle() : nullptr;
    if (!widget) {
        VLOG_WARNING("get video handle too fast");
        return nullptr;
    }
    // A hidden tile has no GDK window yet: make it, so the engine can be given the window
    // before the tile shows.
    if (!gtk_widget_get_realized(widget)) {
        gtk_widget_realize(widget);
    }
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) {
        VLOG_WARNING("get gdkwin failed.");
        return nullptr;
    }
    if (!m_engineWindow) {
        const Window parent = gdk_x11_window_get_xid(window);
        if (!parent) {
            VLOG_WARNING("get gdkwin failed.");
            return nullptr;
        }
        auto* display = GDK_WINDOW_XDISPLAY(window);
        const int scale = gdk_window_get_scale_factor(window);
        const wxSize size = m_video->GetSize();
        // No background: the server paints nothing over the engine's frames on an exposure.
        XSetWindowAttributes attributes;
        attributes.background_pixmap = 0L;  // None
        const Window engine = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(std::max(1, size.x * scale)),
                                            static_cast<unsigned>(std::max(1, size.y * scale)), 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWBackPixmap, &attributes);
        XMapWindow(display, engine);
        m_engineWindow = engine;
        m_display = display;
        m_holds = std::make_unique<EngineWindowHolds>([display, engine] {
            XDestroyWindow(display, engine);
            XFlush(display);
        });
    }
    // The engine draws through an X connection of its own: the window must exist on the
    // server before its id is handed over, not only in this connection's output buffer.
    XSync(static_cast<Display*>(m_display), False);
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(m_engineWindow));
}

std::function<void()> VideoRenderImpl::HoldWindow() {
    if (!m_holds) {
        return [] {};
    }
    return m_holds->Hold();
}

void VideoRenderImpl::OnTileMapped(void*, void* self) {
    auto* tile = static_cast<VideoRenderImpl*>(self);
    if (tile->IsShown()) tile->ShowStrips(true);
}

void VideoRenderImpl::OnTileUnmapped(void*, void* self) {
    static_cast<VideoRenderImpl*>(self)->ShowStrips(false);
}

void VideoRenderImpl::ShowStrips(bool shown) {
    if (shown) PlaceStrips();
    if (m_header && m_header->IsShown() != shown) m_header->Show(shown);
    if (m_footer && m_footer->IsShown() != shown) m_footer->Show(shown);
}

void VideoRenderImpl::OnVideoRealized(void*, void* self) {
    static_cast<VideoRenderImpl*>(self)->AttachEngineWindow();
}

void VideoRenderImpl::OnVideoUnrealizing(void*, void* self) {
    static_cast<VideoRenderImpl*>(self)->DetachEngineWindow();
}

void VideoRenderImpl::AttachEngineWindow() {
    GtkWidget* widget = m_video ? m_video->GetHandle() : nullptr;
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!m_engineWindow || !window) {
        return;
    }
    const Window parent = gdk_x11_window_get_xid(window);  // makes the panel's window native
    if (!parent) {
        return;
    }
    auto* display = static_cast<Display*>(m_display);
    XReparentWindow(display, m_engineWindow, parent, 0, 0);
    SizeEngineWindow();
    XMapWindow(display, m_engineWindow);
    XFlush(display);
}

void VideoRenderImpl::DetachEngineWindow() {
    if (!m_engineWindow) {
        return;
    }
    // Out of the panel's window before that is destroyed (which would take it along), hidden
    // and parked until the panel has a window again.
    auto* display = static_cast<Display*>(m_display);
    XUnmapWindow(display, m_engineWindow);
    XReparentWindow(display, m_engineWindow, ParkingWindow(display), 0, 0);
    XFlush(display);
}

void VideoRenderImpl::SizeEngineWindow() {
    GtkWidget* widget = m_video ? m_video->GetHandle() : nullptr;
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!m_engineWindow || !window) {
        return;
    }
    const int scale = gdk_window_get_scale_factor(window);
    const wxSize size = m_video->GetSize();
    XResizeWindow(static_cast<Display*>(m_display), m_engineWindow, static_cast<unsigned>(std::max(1, size.x * scale)),
                  static_cast<unsigned>(std::max(1, size.y * scale)));
}

wxSize VideoRenderImpl::GetVideoSize() {
    if (!m_video || !m_video->GetHandle()) {
        return wxSize(0, 0);
    }
    return m_video->GetSize();
}

void VideoRenderImpl::Resize(const wxRect& rect) {
    SetSize(rect, wxSIZE_FORCE);
    AdjustSize();
    m_sizeTimer.StartOnce(500);
}

void VideoRenderImpl::SetStopPlayFunction(std::function<void(wxAny)> stop) { m_stopPlay = std::move(stop); }

void VideoRenderImpl::StopPlay() {
    if (m_stopPlay) {
        auto stop = std::move(m_stopPlay);
        m_stopPlay = nullptr;
        stop(m_tag);
    }
}

void VideoRenderImpl::MoveTo(wxWindow* parent) {
    if (!parent || GetParent() == parent) {
        return;
    }
    Reparent(parent);
    m_topWatch.Watch(this);
    // The panel's window is made anew when the new parent has one; the engine's goes back in.
    if (m_engineWindow && m_video && m_video->GetHandle() && !gtk_widget_get_realized(m_video->GetHandle()) &&
        gtk_widget_get_realized(GetHandle())) {
        gtk_widget_realize(m_video->GetHandle());
    }
}

void VideoRenderImpl::SetName(const std::string& name) {
    const wxString text = wxString::FromUTF8(name);
    if (text == m_name) {
        return;
    }
    m_name = text;
    if (m_avatar) {
        m_avatar->m_name = m_name;
        m_avatar->Refresh();
    }
    const wxString shown = m_avatarShown ? wxString() : m_name;
    if (m_footer) {
        m_footer->m_name = shown;
        if (IsShown()) {
            m_footer->DrawSoon();
        }
    } else if (m_header) {
        m_header->m_name = Small() ? wxString() : shown;
        if (IsShown()) {
            m_header->DrawSoon();
        }
    }
}

void VideoRenderImpl::SetNameMaxWidth(unsigned width) {
    if (m_footer) {
        m_footer->m_nameMaxWidth = width;
    }
}

void VideoRenderImpl::SetAvatar(const std::string& path) {
    // A picture that came (a download announced) shows at once.
    if (m_avatar && m_avatar->SetAvatar(wxString::FromUTF8(path)) && m_avatar->IsShown()) {
        m_avatar->Refresh();
    }
}

void VideoRenderImpl::SetDefaultAvatar(const std::string& path) {
    if (!m_avatar) {
        return;
    }
    const wxString text(path.c_str(), wxConvLibc);
    if (text != m_avatar->GetDefaultAvatarPath()) {
        m_avatar->SetDefaultAvatar(text);
    }
}

void VideoRenderImpl::SetAvatarSize(unsigned diameter) {
    if (m_avatar) {
        m_avatar->SetDiam(static_cast<int>(diameter));
    }
}

std::string VideoRenderImpl::GetAvatar() {
    if (!m_avatar) {
        return std::string();
    }
    // As SetAvatar took it (UTF-8), so a caller finds the address it gave whatever the locale.
    return m_avatar->GetAvatarPath().utf8_string();
}

void VideoRenderImpl::ShowAvatar() {
    m_avatarShown = true;
    if (!IsShown()) {
        return;
    }
    if (m_avatar) {
        m_avatar->Show();
        m_video->Hide();
    }
    if (m_footer) {
        m_footer->m_hostIcon = wxNullBitmap;
        m_footer->m_name.clear();
        m_footer->DrawSoon();
        RaiseWithoutFocus(m_footer.get());
    } else if (m_header) {
        m_header->m_hostIcon = wxNullBitmap;
        m_header->m_name.clear();
        m_header->DrawSoon();
    }
    if (m_header) {
        RaiseWithoutFocus(m_header.get());
    }
}

void VideoRenderImpl::HideAvatar() {
    m_avatarShown = false;
    if (!IsShown()) {
        return;
    }
    if (m_avatar) {
        m_avatar->Hide();
    }
    m_video->Show();
    if (m_footer) {
        m_footer->m_hostIcon = HostIcon(m_host);
        m_footer->m_name = m_name;
        m_footer->DrawSoon();
    } else if (m_header) {
        m_header->m_hostIcon = HostIcon(m_host);
        m_header->m_name = Small() ? wxString() : m_name;
        m_header->DrawSoon();
    }
}

void VideoRenderImpl::SetVolume(int level) {
    if (m_muted || !m_header) {
        return;
    }
    m_header->m_micIcon = LoadScaledBitmap(VolumeIcon(Small(), level));
    if (IsShown()) {
        m_header->DrawSoon();
    }
}

void VideoRenderImpl::SetNetworkState(bool good) {
    if (!m_header) {
        return;
    }
    m_header->m_networkIcon =
        good ? wxNullBitmap
             : LoadScaledBitmap(Small() ? RES_MEETING_SIGNAL_LESS_S_PNG : RES_MEETING_SIGNAL_LESS_L_PNG);
    if (IsShown()) {
        m_header->DrawSoon();
    }
}

void VideoRenderImpl::SetMuted(bool muted) {
    if (muted == m_muted) {
        return;
    }
    if (m_header) {
        m_header->m_micIcon = LoadScaledBitmap(MicIcon(Small(), muted));
        if (IsShown()) {
            m_header->DrawSoon();
        }
    }
    m_muted = muted;
}

void VideoRenderImpl::SetHost(bool host) {
    if (host == m_host) {
        // The parts show the mark of m_host already (they are made and switched with it); the
        // controller sets the host of every tile on each change of the member list.
        return;
    }
    m_host = host;
    if (m_avatar) {
        m_avatar->m_hostIcon = HostIcon(host);
        m_avatar->Refresh();
    }
    const wxBitmap mark = HostIcon(host && !m_avatarShown);
    if (m_footer) {
        m_footer->m_hostIcon = mark;
        if (IsShown()) {
            m_footer->DrawSoon();
        }
    } else if (m_header) {
        m_header->m_hostIcon = mark;
        if (IsShown()) {
            m_header->DrawSoon();
        }
    }
}

void VideoRenderImpl::SetTag(wxAny tag) { m_tag = tag; }

wxAny VideoRenderImpl::Tag() { return m_tag; }

bool VideoRenderImpl::SetStyleFlags(unsigned flags) {
    const unsigned old = m_flags;
    m_flags = flags;
    if (!m_created) {
        return true;
    }
    const bool layoutChanged = ((old ^ flags) & 2u) != 0;
    if ((flags & 4u) && (!m_avatar || layoutChanged)) {
        CreateAvatarPart();
    }
    if ((flags & 1u) && (!m_header || layoutChanged)) {
        CreateHeader();
    }
    if ((flags & 2u) && !m_footer) {
        CreateFooter();
    }
    if (!(flags & 4u)) {
        m_avatar.reset();
        if (m_video && !m_video->IsShown()) {
            m_video->Show();
        }
    }
    if (!(flags & 1u)) {
        m_header.reset();
    }
    if (!(flags & 2u)) {
        m_footer.reset();
    }
    return true;
}

unsigned VideoRenderImpl::GetStyleFlags() { return m_flags; }

void VideoRenderImpl::SetQuality(VideoQuality quality) { m_quality = quality; }

VideoRender::VideoQuality VideoRenderImpl::Quality() { return m_quality; }

void VideoRenderImpl::CreateAvatarPart() {
    const bool small = Small();
    auto avatar = MakePart(new VideoRenderAvatar());
    m_avatar.reset();
    avatar->Create(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxBORDER_NONE | wxTAB_TRAVERSAL);
    avatar->SetBackgroundColour(small ? VTStyle::color_third : VTStyle::color_secondary);
    avatar->SetForegroundColour(VTStyle::text_primary);
    avatar->SetFont(small ? VTStyle::font_default : VTStyle::font_large);
    avatar->SetDiam(small ? VTStyle::avatar_size : VTStyle::avatar_big_size);
    avatar->m_backgroundPicture = small ? wxNullBitmap : LoadScaledBitmap(RES_MEETING_WAVE_PNG);
    avatar->m_name = m_name;
    avatar->m_hostIcon = HostIcon(m_host);
    avatar->Show(m_avatarShown && IsShown());
    m_avatar = avatar;
}

void VideoRenderImpl::CreateHeader() {
    const bool small = Small();
    const wxPoint screen = GetScreenPosition();
    const wxSize size = GetSize();
    auto header = MakePart(new VideoRenderHeader());
    m_header.reset();
    header->SetForegroundColour(VTStyle::text_primary);
    header->SetFont(VTStyle::font_default);
    header->m_micIcon = LoadScaledBitmap(MicIcon(small, m_muted));
    header->m_hostIcon = HostIcon(!small && m_host);
    header->m_name = small ? wxString() : m_name;
    header->Create(this, wxID_ANY, wxPoint(screen.x + size.x / 2, screen.y), wxSize(size.x / 2, StripHeight(small)));
    header->Show(IsShownOnScreen());  // else the tile's map shows it
    m_header = header;
}

void VideoRenderImpl::CreateFooter() {
    const wxPoint screen = GetScreenPosition();
    const wxSize size = GetSize();
    const int height = StripHeight(true);
    auto footer = MakePart(new VideoRenderFooter());
    m_footer.reset();
    footer->SetForegroundColour(VTStyle::text_primary);
    footer->SetFont(VTStyle::font_default);
    footer->m_name = m_name;
    footer->m_hostIcon = HostIcon(m_host);
    footer->Create(this, wxID_ANY, wxPoint(screen.x, screen.y + size.y - height), wxSize(size.x, height));
    footer->Show(IsShownOnScreen());  // else the tile's map shows it
    m_footer = footer;
}

void VideoRenderImpl::AdjustSize() {
    const wxSize client = GetClientSize();
    const wxPoint origin = GetClientAreaOrigin();
    if (m_video && m_video->GetHandle()) {
        m_video->SetSize(origin.x, origin.y, client.x, client.y);
    }
    if (m_avatar) {
        m_avatar->SetSize(origin.x, origin.y, client.x, client.y);
    }
    PlaceStrips();
}

void VideoRenderImpl::PlaceStrips() {
    const wxPoint screen = GetScreenPosition();
    const wxSize size = GetSize();
    // Over the engine's window and the tile's top-level, which may have been raised since.
    if (m_footer) {
        const int height = StripHeight(true);
        PlaceTopLevel(m_footer.get(), wxRect(screen.x, screen.y + size.y - height, size.x, height));
        RaiseWithoutFocus(m_footer.get());
    }
    if (m_header) {
        PlaceTopLevel(m_header.get(),
                      wxRect(screen.x + size.x / 2, screen.y, size.x / 2, StripHeight(Small())));
        RaiseWithoutFocus(m_header.get());
    }
}

void VideoRenderImpl::OnMouse(wxMouseEvent& event) {
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    event.Skip();
}

void VideoRenderImpl::OnCaptureLost(wxMouseCaptureLostEvent& event) {
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    event.Skip();
}

void VideoRenderImpl::OnLeftMouseDClick(wxMouseEvent&) {
    if (!wxTheApp) {
        return;
    }
    Fenwyr::FocusVideoEvent event(Fenwyr::fwEVT_FOCUS_VIDEO, 0, m_tag);
    wxQueueEvent(wxTheApp, event.Clone());
}

void VideoRenderImpl::OnShown(wxShowEvent& event) {
    event.Skip();
    const bool shown = event.IsShown();
    if (m_avatar) {
        m_avatar->Show(shown && m_avatarShown);
    }
    if (shown && m_video) {
        // The avatar may have come or gone while the tile was hidden: the video area is on the
        // screen exactly when the avatar is not.
        m_video->Show(!m_avatar || !m_avatarShown);
    }
    if (shown) {
        // Where the tile is now, before the map: a window manager places a window mapped
        // again itself unless it carries its place.
        PlaceStrips();
    }
    // Not over a window that is off the screen: the tile's map shows them then.
    const bool strips = shown && IsShownOnScreen();
    if (m_header) {
        m_header->Show(strips);
    }
    if (m_footer) {
        m_footer->Show(strips);
    }
    if (shown) {
        if (m_header) {
            m_header->DrawSoon();
        }
        if (m_footer) {
            m_footer->DrawSoon();
        }
        if (m_video) {
            m_video->Lower();
        }
    }
}

void VideoRenderImpl::OnSize(wxSizeEvent& event) {
    event.Skip();
    AdjustSize();
}

void VideoRenderImpl::OnSizeTimer(wxTimerEvent&) { PlaceStrips(); }

bool SameTag(const wxAny& a, const wxAny& b) {
    if (a.CheckType<unsigned long long>() && b.CheckType<unsigned long long>()) {
        return static_cast<uint32_t>(a.As<unsigned long long>()) == static_cast<uint32_t>(b.As<unsigned long long>());
    }
    if (a.CheckType<std::string>() && b.CheckType<std::string>()) {
        return a.As<std::string>() == b.As<std::string>();
    }
    return false;
}

bool TagIsUid(const wxAny& tag, const std::string& uid) {
    return tag.CheckType<std::string>() && tag.As<std::string>() == uid;
}

}  // namespace Veltrano
