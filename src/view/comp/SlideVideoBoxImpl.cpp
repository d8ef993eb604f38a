#include "view/comp/SlideVideoBoxImpl.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/log.h>

#include "util/Log.h"
#include "view/widget/HighlightOverlay.h"
#include "view/widget/Stacking.h"
#include "view/comp/TileList.h"
#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

SlideVideoBoxImpl::SlideVideoBoxImpl(int width, int height, unsigned int pageSize)
    : m_pageSize(pageSize),
      m_width(width),
      m_height(height),
      // The first tile's frame keeps off a frozen strip; a member's frame shows on any shown one.
      m_highlight({[this]() -> const std::vector<VideoRenderImpl*>& { return m_renders; },
                   [this] { return m_curPage; },
                   [this](bool firstTile) { return IsShown() && !(firstTile && m_freeze); }}) {
    // The timer is its own owner: its event reaches the handler bound on it (an owner given
    // here would get the event instead, and nothing would repeat the highlight).
    m_timer.Bind(wxEVT_TIMER, &SlideVideoBoxImpl::OnTimer, this);
}

SlideVideoBoxImpl::~SlideVideoBoxImpl() {
    m_timer.Stop();
    DeleteTiles(m_renders);
}

void SlideVideoBoxImpl::PostCreation() {
    m_highlight.Create(this);
}

void SlideVideoBoxImpl::SetParent(wxWindow* parent) {
    // A top-level window has no place among another window's children: wxGTK's Reparent would
    // put it into the parent's widget. Change the owner link and what the strip floats on.
    wxWindowBase::Reparent(parent);
    if (m_widget && parent) {
        if (wxWindow* top = wxGetTopLevelParent(parent)) {
            if (GtkWidget* owner = top->GetHandle()) {
                gtk_window_set_transient_for(GTK_WINDOW(m_widget), GTK_WINDOW(owner));
            }
        }
    }
    // Tiles already laid out move over the new parent (another display, perhaps).
    if (m_widget && Shown() > 0) {
        Move(PlaceFor(GetSize().x));
    }
}

wxPoint SlideVideoBoxImpl::PlaceFor(int width) const {
    wxPoint place(m_origin.x, m_origin.y);
    if (Shown() > 1) {
        // Centred over the parent, wherever on the screen the parent lies.
        const wxWindow* parent = GetParent();
        const int parentX = parent ? parent->GetScreenPosition().x : 0;
        const int parentWidth = parent ? parent->GetSize().x : 0;
        place.x = parentX + (parentWidth - width) / 2;
    }
    return place;
}

int SlideVideoBoxImpl::Shown() const {
    return static_cast<int>(std::min<size_t>(m_renders.size(), m_pageSize));
}

void SlideVideoBoxImpl::Adopt(VideoRenderImpl* tile) {
    if (tile->HasWindow()) {
        tile->MoveTo(this);
        tile->SetSize(wxSize(m_width, m_height));
    } else {
        tile->Create(this, wxID_ANY, wxPoint(0, 0), wxSize(m_width, m_height), wxBORDER_NONE | wxTAB_TRAVERSAL,
                     wxPanelNameStr);
    }
}

int SlideVideoBoxImpl::AddRender(VideoRender* render) {
    if (m_renders.size() >= m_pageSize || !render) {
        return 0;
    }
    auto* tile = dynamic_cast<VideoRenderImpl*>(render);
    if (!tile) {
        return 0;
    }
    Adopt(tile);
    m_renders.push_back(tile);
    AdjustSize();
    return static_cast<int>(m_renders.size());
}

void SlideVideoBoxImpl::RemoveRender(const std::string& uid) {
    DeleteTileOf(m_renders, uid);
    AdjustSize();
}

void SlideVideoBoxImpl::SetRenders(const std::vector<VideoRender*>& page) { ShowNewPage(page); }

void SlideVideoBoxImpl::PageRight(const std::vector<VideoRender*>& page) {
    ++m_curPage;
    ShowNewPage(page);
}

void SlideVideoBoxImpl::PageLeft(const std::vector<VideoRender*>& page) {
    --m_curPage;
    ShowNewPage(page);
}

void SlideVideoBoxImpl::ShowNewPage(const std::vector<VideoRender*>& page) {
    if (page.empty() || page.size() > m_pageSize) {
        // Callers pass one page; more is laid out as the first page with the rest kept hidden.
        VLOG_WARNING("slide strip: a page of %zu tiles for %u places", page.size(), m_pageSize);
    }
    std::vector<VideoRenderImpl*> tiles;
    for (VideoRender* render : page) {
        if (auto* tile = dynamic_cast<VideoRenderImpl*>(render)) {
            tiles.push_back(tile);
        } else if (render) {
            VLOG_WARNING("slide strip: not a video tile, left out");
        }
    }
    const int n = static_cast<int>(std::min<size_t>(tiles.size(), m_pageSize));
    SetSize((m_width + m_videoMargin) * n - m_videoMargin, m_height);
    // The strip owns its tiles: one not on the page goes, and so does an old tile whose tag a
    // different object of the page carries.
    std::vector<VideoRenderImpl*> kept;
    for (VideoRenderImpl* current : m_renders) {
        if (std::find(tiles.begin(), tiles.end(), current) != tiles.end()) {
            kept.push_back(current);
        } else {
            delete current;
        }
    }
    m_renders = tiles;
    for (VideoRenderImpl* tile : m_renders) {
        if (std::find(kept.begin(), kept.end(), tile) == kept.end()) {
            Adopt(tile);
        }
    }
    AdjustSize();
}

std::vector<VideoRender*> SlideVideoBoxImpl::GetRenders() const {
    return AsRenders(m_renders);
}

void SlideVideoBoxImpl::Clear() {
    DeleteTiles(m_renders);
    m_curPage = 1;
    Show(false);
    m_highlight.Hide();
}

void SlideVideoBoxImpl::AdjustSize() {
    const int n = Shown();
    const int width = (m_width + m_videoMargin) * n - m_videoMargin;
    if (width != 0) {
        // n = 0 gives -1: the width stays.
        SetSize(width, GetSize().y);
        const wxPoint place = PlaceFor(width);
        CallAfter([this, place] {
            Move(place);
            for (size_t i = 0; i < m_renders.size(); ++i) {
                VideoRenderImpl* tile = m_renders[i];
                if (static_cast<int>(i) >= Shown()) {
                    tile->Hide();  // beyond a page: kept, not shown
                    continue;
                }
                tile->Resize(wxRect((m_width + m_videoMargin) * static_cast<int>(i), 0, m_width, m_height));
                tile->SetStyleFlags(7);
                tile->Show(!m_freeze);
            }
        });
    }
    Show(!m_freeze && n > 0);
    AutoHighlight();
}

void SlideVideoBoxImpl::AutoHighlight() { m_timer.StartOnce(500); }

bool SlideVideoBoxImpl::Show(bool show) {
    bool result;
    if (show && !m_renders.empty()) {
        result = wxFrame::Show(true);
        RaiseWithoutFocus(this);
        for (size_t i = 0; i < m_renders.size(); ++i) {
            m_renders[i]->Show(!m_freeze && static_cast<int>(i) < Shown());
        }
        if (!m_freeze) {
            AutoHighlight();
        } else {
            m_timer.Stop();
            m_highlight.Hide();
        }
    } else {
        // A repeat due from an earlier show would map the frame again over a hidden strip.
        m_timer.Stop();
        result = wxFrame::Show(false);
        for (VideoRenderImpl* tile : m_renders) {
            tile->Hide();
        }
        m_highlight.Hide();
    }
    return result;
}

void SlideVideoBoxImpl::Highlight() { m_highlight.First(this); }

void SlideVideoBoxImpl::Highlight(const std::string& uid) { m_highlight.Member(this, uid); }

void SlideVideoBoxImpl::SetHighlightStyle(unsigned int width, unsigned int colour) {
    m_highlight.SetStyle(width, colour);
}

// Tiles reach their place in the layout's deferred step: the last request once more.
void SlideVideoBoxImpl::OnTimer(wxTimerEvent&) { m_highlight.Repeat(this); }

}  // namespace Fenwyr
}  // namespace Veltrano
