#include "view/comp/GalleryVideoBox.h"

#include <cmath>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "model/Events.h"
#include "util/Log.h"
#include "view/comp/GalleryLayout.h"
#include "view/widget/HighlightOverlay.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Stacking.h"
#include "view/widget/Style.h"
#include "view/comp/TileList.h"
#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr long kPanelStyle = wxTAB_TRAVERSAL | wxBORDER_NONE;
constexpr long kFloatStyle = wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;

ODBmpButton* NewPageButton() {
    // An empty label: the buttons show only their pictures (arrows) or the page text (pagers).
    auto* button = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxString(), false, false);
    button->Hide();  // created hidden
    return button;
}

// Frames may be destroyed with their parent before the gallery lets go of them.
std::shared_ptr<wxFrame> HoldFrame(wxFrame* frame) {
    wxWeakRef<wxFrame> ref(frame);
    return std::shared_ptr<wxFrame>(frame, [ref](wxFrame*) mutable {
        if (ref) {
            ref->Destroy();
        }
    });
}

}  // namespace

GalleryVideoBox::GalleryVideoBox(bool floating)
    : m_pageUp(NewPageButton()),
      m_pageDown(NewPageButton()),
      m_pager(NewPageButton()),
      m_pageUp2(NewPageButton()),
      m_pageDown2(NewPageButton()),
      m_pager2(NewPageButton()),
      m_floating(floating),
      m_pageBtnTimer(new wxTimer()),
      m_highlight({[this]() -> const std::vector<VideoRenderImpl*>& { return m_renders; },
                   [this] { return m_curPage; },
                   // Only over a gallery on screen (not hidden, nor frozen with its container).
                   [this](bool) { return m_container && m_container->IsShownOnScreen(); }}) {
    m_pageBtnTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent& event) { OnPageBtnActiveTimer(event); });
}

GalleryVideoBox::~GalleryVideoBox() {
    DeleteTiles(m_renders);
    for (ODBmpButton* button : PageButtons()) {
        delete button;
    }
    if (m_window) {
        m_window->Unbind(wxEVT_DESTROY, &GalleryVideoBox::OnWindowDestroyedEvent, this);
    }
    delete m_container;
    m_container = nullptr;
    m_highlight.Forget();
    m_floatContainer.reset();
    if (m_window) {
        m_window->Destroy();
        m_window = nullptr;
    }
    m_pageBtnTimer->Stop();
    delete m_pageBtnTimer;
}

std::vector<ODBmpButton*> GalleryVideoBox::PageButtons() const {
    std::vector<ODBmpButton*> buttons;
    for (ODBmpButton* button : {m_pageUp, m_pager, m_pageDown, m_pageUp2, m_pager2, m_pageDown2}) {
        if (button) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

ODBmpButton* GalleryVideoBox::GetPageButton(int index) const {
    const ODBmpButton* buttons[] = {m_pageUp, m_pager, m_pageDown, m_pageUp2, m_pager2, m_pageDown2};
    return index >= 0 && index < 6 ? const_cast<ODBmpButton*>(buttons[index]) : nullptr;
}

void GalleryVideoBox::Create(wxWindow* parent, const wxPoint& pos, const wxSize& size) {
    m_parent = parent;
    if (!m_floating) {
        m_window = new wxPanel(parent, wxID_ANY, pos, size, kPanelStyle, wxPanelNameStr);
    } else {
        m_window = new wxFrame(parent, wxID_ANY, wxString(), pos, size, kFloatStyle, wxFrameNameStr);
        FollowToolkitShownState(m_window);
    }
    m_window->SetBackgroundColour(VTStyle::color_black);
    // The container first: GTK draws the children of a window in the order they were added,
    // so the page buttons made after it stand above it and the tiles.
    CreateContainer();
    SetPageBtnStyle(false);
    m_window->Bind(wxEVT_LEFT_DOWN, &GalleryVideoBox::OnLeftMouseClickEvent, this);
    m_window->Bind(wxEVT_DESTROY, &GalleryVideoBox::OnWindowDestroyedEvent, this);
}

void GalleryVideoBox::OnWindowDestroyedEvent(wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != m_window) {
        return;
    }
    // The parent took the gallery window down with it: its children (tiles, container,
    // buttons, frames) go with it, so nothing of them is ours to delete any more.
    m_renders.clear();
    m_container = nullptr;
    m_highlight.Forget();
    m_pageUp = m_pageDown = m_pager = m_pageUp2 = m_pageDown2 = m_pager2 = nullptr;
    m_window = nullptr;
}

void GalleryVideoBox::CreateContainer() {
    const wxSize size = m_window->GetClientSize();
    m_container = new wxPanel(m_window, wxID_ANY, wxPoint(0, 0), size, kPanelStyle, wxPanelNameStr);
    m_container->Show(!m_freeze);
    m_container->SetBackgroundColour(VTStyle::color_deep);
    m_container->Bind(wxEVT_LEFT_DOWN, &GalleryVideoBox::OnLeftMouseClickEvent, this);
    m_highlight.Create(m_container);
    // Later children stack above earlier ones: the page buttons must stay on top.
}

void GalleryVideoBox::CreateFloatContainer() {
    auto* frame = new wxFrame(m_window, wxID_ANY, wxString(), wxPoint(0, 0), Style::SLIDE_VIDEO_RENDERER_SIZE,
                              kFloatStyle, wxFrameNameStr);
    // Shown and hidden again within one turn (a page laid out, then the gallery hidden), the
    // frame's late map notice must not leave it counted shown while the server has it unmapped.
    FollowToolkitShownState(frame);
    frame->Hide();
    frame->SetBackgroundColour(VTStyle::color_black);
    frame->Bind(wxEVT_LEFT_DOWN, &GalleryVideoBox::OnLeftMouseClickEvent, this);
    m_floatContainer = HoldFrame(frame);
}

int GalleryVideoBox::AddRender(VideoRender* render) {
    wxASSERT_MSG(m_window, "m_window");
    if (!m_window) {
        return 0;
    }
    m_pageShown = true;
    auto* tile = dynamic_cast<VideoRenderImpl*>(render);
    if (!tile || static_cast<int>(m_renders.size()) >= GetPageSize()) {
        return 0;
    }
    m_renders.push_back(tile);
    if (!tile->HasWindow()) {
        tile->Create(m_container, wxID_ANY, wxDefaultPosition, wxDefaultSize, kPanelStyle, wxPanelNameStr);
    } else {
        tile->MoveTo(m_container);
    }
    AdjustSize();
    if (!m_freeze) {
        tile->Show();
    }
    return static_cast<int>(m_renders.size());
}

void GalleryVideoBox::RemoveRender(const std::string& uid) {
    if (!m_pageShown) {
        return;
    }
    DeleteTileOf(m_renders, uid);
    AdjustSize();
}

void GalleryVideoBox::PageRight(const std::vector<VideoRender*>& page) {
    ++m_curPage;
    ShowNewPage(page);
}

void GalleryVideoBox::PageLeft(const std::vector<VideoRender*>& page) {
    --m_curPage;
    ShowNewPage(page);
}

void GalleryVideoBox::SetRenders(const std::vector<VideoRender*>& page) { ShowNewPage(page); }

void GalleryVideoBox::ShowNewPage(const std::vector<VideoRender*>& page) {
    wxASSERT_MSG(m_window, "m_window");
    if (!m_window) {
        return;
    }
    m_pageShown = true;
    // One container for every page: tiles kept from the last page keep their native windows
    // (and their video); the page is built under a drawing freeze and shown at once.
    m_container->Freeze();
    std::vector<VideoRenderImpl*> tiles;
    for (VideoRender* render : page) {
        auto* tile = dynamic_cast<VideoRenderImpl*>(render);
        if (!tile) {
            VLOG_WARNING("gallery: not a video tile, left out");
            continue;
        }
        if (tiles.size() >= static_cast<size_t>(GetPageSize())) {
            // More than a page: the surplus is the box's like every tile handed in.
            delete tile;
            continue;
        }
        tiles.push_back(tile);
    }
    // A tile stays when the page holds it again; a page never holds a second object with the
    // tag of a shown tile, and if one did, the old tile would be dropped from the list: it is
    // deleted rather than left alive outside it.
    for (VideoRenderImpl* current : m_renders) {
        bool kept = false;
        for (VideoRenderImpl* tile : tiles) {
            kept = kept || (tile == current && SameTag(tile->Tag(), current->Tag()));
        }
        if (!kept) {
            delete current;
        }
    }
    m_renders = tiles;
    for (VideoRenderImpl* tile : m_renders) {
        if (!tile->HasWindow()) {
            tile->Create(m_container, wxID_ANY, wxDefaultPosition, wxDefaultSize, kPanelStyle, wxPanelNameStr);
            tile->Show(!m_freeze);
        } else {
            tile->MoveTo(m_container);
        }
    }
    AdjustSize();
    m_container->Show(!m_freeze);
    m_container->Thaw();
    RaisePageButtons();
}

std::vector<VideoRender*> GalleryVideoBox::GetRenders() const {
    return AsRenders(m_renders);
}

void GalleryVideoBox::Clear() {
    DeleteTiles(m_renders);
    if (m_floatContainer) {
        m_floatContainer->Hide();
    }
    m_curPage = 1;
    m_highlight.Hide();
}

void GalleryVideoBox::SetCurPage(int page) {
    m_curPage = page;
    PagerInfoFix(0);
}

void GalleryVideoBox::AdjustSize() {
    if (!m_pageShown || !m_container) {
        return;
    }
    const size_t n = m_renders.size();
    const wxSize client = m_container->GetClientSize();
    const wxPoint origin = m_container->GetClientAreaOrigin();
    if (n == 0) {
        Show(false);
        return;
    }
    if (n == 2) {
        if (!m_floatContainer) {
            CreateFloatContainer();
        }
        wxFrame* frame = m_floatContainer.get();
        const wxPoint parent = m_parent ? m_parent->GetScreenPosition() : wxPoint(0, 0);
        m_renders[0]->SetStyleFlags(7);
        m_renders[1]->SetStyleFlags(5);
        frame->Move(parent + Style::SLIDE_VIDEO_BOX_POS);
        m_renders[0]->MoveTo(frame);
        m_renders[0]->Resize(wxRect(wxPoint(0, 0), Style::SLIDE_VIDEO_RENDERER_SIZE));
        m_renders[1]->MoveTo(m_container);
        frame->Show();
        RaiseWithoutFocus(frame);
        m_renders[1]->Resize(wxRect(origin, client));
    } else {
        if (m_floatContainer && m_floatContainer->IsShown()) {
            m_floatContainer->Hide();
        }
        for (size_t i = 0; i < n; ++i) {
            VideoRenderImpl* tile = m_renders[i];
            // A tile back from the picture-in-picture frame, and the small look of the grid.
            tile->MoveTo(m_container);
            tile->SetStyleFlags(7);
            tile->Resize(GalleryTileRect(static_cast<int>(n), static_cast<int>(i), client, origin));
        }
    }
    m_highlight.Repeat(m_container);
}

bool GalleryVideoBox::Show(bool show) {
    SetShowPageButton(show);
    if (!m_window) {
        return false;
    }
    const bool result = m_window->Show(show);
    for (VideoRenderImpl* tile : m_renders) {
        tile->Show(show);
    }
    // The picture-in-picture frame is a top-level of its own: it goes and comes with the gallery.
    if (m_floatContainer) {
        m_floatContainer->Show(show && m_renders.size() == 2);
    }
    if (show && m_container) {
        m_highlight.Repeat(m_container);
    } else {
        m_highlight.Hide();
    }
    return result;
}

void GalleryVideoBox::SetParent(wxWindow* parent) {
    if (!m_window) {
        m_parent = parent;
        return;
    }
    if (parent == m_parent) {
        return;
    }
    // Every native window below the gallery window is made anew (the tiles keep the engine's
    // windows); the floating frame's tile moves on its own below.
    const bool pip = m_floatContainer && m_floatContainer->IsShown() && m_renders.size() == 2;
    m_window->Reparent(parent);
    m_parent = parent;
    if (pip) {
        std::shared_ptr<wxFrame> old = m_floatContainer;
        CreateFloatContainer();
        m_renders[0]->MoveTo(m_floatContainer.get());
        old.reset();
        m_floatContainer->Show();
        RaiseWithoutFocus(m_floatContainer.get());
    }
    // The window fills its new parent; the tiles are laid out again, and their strips (windows
    // of their own, placed in screen coordinates) follow them to the new place, another
    // display perhaps.
    SetSize(m_floating ? wxRect(parent->GetScreenPosition(), parent->GetSize())
                       : wxRect(parent->GetClientAreaOrigin(), parent->GetClientSize()));
}

void GalleryVideoBox::SetSize(const wxRect& rect) {
    if (!m_window) {
        return;
    }
    m_window->SetSize(rect, wxSIZE_AUTO);
    if (m_container) {
        m_container->SetSize(wxRect(m_window->GetClientAreaOrigin(), m_window->GetClientSize()));
        AdjustSize();
    }
    if (m_floatContainer && m_floatContainer->IsShown() && m_parent) {
        m_floatContainer->Move(m_parent->GetScreenPosition() + Style::SLIDE_VIDEO_BOX_POS);
    }
}

void GalleryVideoBox::ToggleVideosFreeze() {
    for (VideoRenderImpl* tile : m_renders) {
        tile->Show(!m_freeze);
    }
}

void GalleryVideoBox::Freeze() {
    m_freeze = true;
    Show(false);
    ToggleVideosFreeze();
}

void GalleryVideoBox::Thaw() {
    m_freeze = false;
    Show(true);
    ToggleVideosFreeze();
}

// ---- speaker highlight ------------------------------------------------------------------

void GalleryVideoBox::Highlight() {
    if (m_container) {
        m_highlight.First(m_container);
    }
}

void GalleryVideoBox::Highlight(const std::string& uid) {
    if (m_container) {
        m_highlight.Member(m_container, uid);
    }
}

void GalleryVideoBox::SetHighlightStyle(unsigned int width, unsigned int colour) { m_highlight.SetStyle(width, colour); }

void GalleryVideoBox::OnLeftMouseClickEvent(wxMouseEvent&) {
    if (!wxTheApp) {
        return;
    }
    wxQueueEvent(wxTheApp, new MeetingPanelViewClickEvent(fwEVT_MEETING_PANEL_VIEW_CLICK, 0));
}

// ---- page buttons -------------------------------------------------------------------------

void GalleryVideoBox::SetPageBtnStyle(bool active) {
    wxASSERT_MSG(m_window, "m_window");
    if (!m_window || !m_pager) {
        return;
    }
    const wxPoint origin = m_window->GetClientAreaOrigin();
    m_pager->SetForeground(VTStyle::color_active);
    m_pager2->SetForeground(VTStyle::color_active);
    const wxString& pager = active ? RES_MEETING_GALLERY_PAGER_PNG : RES_MEETING_GALLERY_PAGER_OFF_PNG;
    m_pager->DoSetBackground(LoadScaledBitmap(pager), ODBmpButton::State::State_Normal);
    m_pager2->DoSetBackground(LoadScaledBitmap(pager), ODBmpButton::State::State_Normal);
    struct Arrow {
        ODBmpButton* button;
        const wxString& normal;
        const wxString& pressed;
        const wxString& off;
    };
    const Arrow arrows[] = {
        {m_pageUp, RES_MEETING_GALLERY_PAGEUP_PNG, RES_MEETING_GALLERY_PAGEUP_D_PNG, RES_MEETING_GALLERY_PAGEUP_OFF_PNG},
        {m_pageUp2, RES_MEETING_GALLERY_PAGEUP_PNG, RES_MEETING_GALLERY_PAGEUP_D_PNG, RES_MEETING_GALLERY_PAGEUP_OFF_PNG},
        {m_pageDown, RES_MEETING_GALLERY_PAGEDOWN_PNG, RES_MEETING_GALLERY_PAGEDOWN_D_PNG,
         RES_MEETING_GALLERY_PAGEDOWN_OFF_PNG},
        {m_pageDown2, RES_MEETING_GALLERY_PAGEDOWN_PNG, RES_MEETING_GALLERY_PAGEDOWN_D_PNG,
         RES_MEETING_GALLERY_PAGEDOWN_OFF_PNG},
    };
    for (const Arrow& arrow : arrows) {
        arrow.button->SetBitmap(LoadScaledBitmap(active ? arrow.normal : arrow.off), wxTOP);
        arrow.button->DoSetBitmap(LoadScaledBitmap(active ? arrow.pressed : arrow.off), ODBmpButton::State::State_Pressed);
        arrow.button->DoSetBitmap(LoadScaledBitmap(active ? arrow.pressed : arrow.off),
                                  ODBmpButton::State::State_Disabled);
    }
    if (!m_pageButtonsCreated) {
        m_pageButtonsCreated = true;
        struct Place {
            ODBmpButton* button;
            const wxPoint& pos;
            const wxSize& size;
        };
        const Place places[] = {
            {m_pageUp, Style::VIDEO_GALLERY_PAGEUP_POSITION, Style::VIDEO_GALLERY_PAGE_BTN_SIZE},
            {m_pageDown, Style::VIDEO_GALLERY_PAGEDOWN_POSITION, Style::VIDEO_GALLERY_PAGE_BTN_SIZE},
            {m_pager, Style::VIDEO_GALLERY_PAGER_POSITION, Style::VIDEO_GALLERY_PAGER_SIZE},
            {m_pageUp2, Style::VIDEO_GALLERY_PAGEUP2_POSITION, Style::VIDEO_GALLERY_PAGE_BTN_SIZE},
            {m_pageDown2, Style::VIDEO_GALLERY_PAGEDOWN2_POSITION, Style::VIDEO_GALLERY_PAGE_BTN_SIZE},
            {m_pager2, Style::VIDEO_GALLERY_PAGER2_POSITION, Style::VIDEO_GALLERY_PAGER_SIZE},
        };
        for (const Place& place : places) {
            place.button->Create(m_window, wxID_ANY, origin + place.pos, place.size, wxBORDER_NONE, wxPanelNameStr);
        }
        m_pageUp->Bind(wxEVT_BUTTON, &GalleryVideoBox::OnPageLeft, this);
        m_pageUp2->Bind(wxEVT_BUTTON, &GalleryVideoBox::OnPageLeft, this);
        m_pageDown->Bind(wxEVT_BUTTON, &GalleryVideoBox::OnPageRight, this);
        m_pageDown2->Bind(wxEVT_BUTTON, &GalleryVideoBox::OnPageRight, this);
    }
    ReDrawPageBtn();
}

void GalleryVideoBox::SetPaginationActive(bool active) {
    SetPageBtnStyle(active);
    m_paginationActive = active;
    if (active) {
        if (m_pageBtnTimer->IsRunning()) {
            m_pageBtnTimer->Stop();
        }
        m_pageBtnTimer->Start(m_pageBtnInterval, wxTIMER_CONTINUOUS);
    }
}

void GalleryVideoBox::OnPageBtnActiveTimer(wxTimerEvent&) { SetPaginationActive(false); }

void GalleryVideoBox::PagerInfoFix(int total) {
    if (total < 1) {
        if (m_total == 0) {
            return;
        }
    } else {
        m_total = total;
    }
    const int pages = static_cast<int>(std::ceil(static_cast<double>(m_total) / GetPageSize()));
    if (m_curPage > pages) {
        m_curPage = pages;
    }
    const wxString text = wxString::Format("%d/%d", m_curPage, pages);
    if (m_pager) {
        m_pager->SetLabel(text);
        m_pager2->SetLabel(text);
    }
    SetShowPageButton(m_total > GetPageSize());
    ReDrawPageBtn();
}

void GalleryVideoBox::SetShowPageButton(bool show) {
    if (!m_pageButtonsCreated || !m_pager) {
        return;
    }
    const bool visible = show && m_total > GetPageSize();
    for (ODBmpButton* button : {m_pageUp, m_pager, m_pageDown, m_pageUp2, m_pageDown2, m_pager2}) {
        button->Show(visible);
    }
    if (visible) {
        RaisePageButtons();
    }
}

void GalleryVideoBox::RaisePageButtons() {
    if (!m_pageButtonsCreated || !m_pager) {
        return;
    }
    // The tiles' video windows are native X windows (the engine draws into them), and so is
    // the container above them: buttons drawn into the gallery window's own surface would lie
    // beneath. Native buttons at the top of the stack stay visible and clickable.
    for (ODBmpButton* button : PageButtons()) {
        GtkWidget* widget = button->GetHandle();
        GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
        if (window) {
            gdk_window_ensure_native(window);
            gdk_window_raise(window);
        } else {
            button->Raise();
        }
    }
}

void GalleryVideoBox::SetLeftPageEnable(bool enable) {
    if (m_pageUp) {
        m_pageUp->Enable(enable);
        m_pageUp2->Enable(enable);
    }
}

void GalleryVideoBox::SetRightPageEnable(bool enable) {
    if (m_pageDown) {
        m_pageDown->Enable(enable);
        m_pageDown2->Enable(enable);
    }
}

void GalleryVideoBox::ReDrawPageBtn() {
    for (ODBmpButton* button : {m_pageUp, m_pageDown, m_pager, m_pageUp2, m_pageDown2, m_pager2}) {
        if (button) {
            button->DrawSoon();
        }
    }
}

void GalleryVideoBox::OnPageLeft(wxCommandEvent&) {
    if (wxTheApp) {
        wxQueueEvent(wxTheApp, new OnGalleryPageBtnDownEvent(fwEVT_GALLERY_PAGE_BTN_DOWN, 0, 0));
    }
}

void GalleryVideoBox::OnPageRight(wxCommandEvent&) {
    if (wxTheApp) {
        wxQueueEvent(wxTheApp, new OnGalleryPageBtnDownEvent(fwEVT_GALLERY_PAGE_BTN_DOWN, 0, 1));
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
