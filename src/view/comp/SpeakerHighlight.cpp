/*
 * Keeps the last framing request and moves the overlay onto the tile it asks for. First and Member
 * store the request, then queue a step that reads the box's tiles afresh when it runs and ends in
 * Place; Repeat sends the stored request through them again. Before Create, requests are stored
 * but nothing is queued.
 */
#include "view/comp/SpeakerHighlight.h"

#include "view/widget/HighlightOverlay.h"
#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Fenwyr {

SpeakerHighlight::SpeakerHighlight(Box box)
    : m_box(std::move(box)), m_watch([this] {
          if (m_overlay && m_overlay->IsShown() && m_queue) {
              Repeat(m_queue);
          }
      }) {}

void SpeakerHighlight::Create(wxWindow* parent) {
    const wxColour green = *wxGREEN;
    // Red goes in the lowest byte: green 0, 255, 0 with alpha 255 packs to 0xFF00FF00.
    const unsigned int colour = green.Red() | green.Green() << 8 | green.Blue() << 16 | green.Alpha() << 24;
    m_overlay = new HighlightOverlay(3, colour);
    m_overlay->Create(parent, wxBORDER_NONE);
    m_overlay->Hide();
    m_watch.Watch(parent);
}

void SpeakerHighlight::Place(VideoRenderImpl* tile, bool firstTile) {
    if (!m_overlay) {
        return;
    }
    if (!tile) {
        m_overlay->Hide();
        return;
    }
    PlaceTopLevel(m_overlay, wxRect(tile->GetScreenPosition(), tile->GetSize()));
    m_overlay->Show(m_box.visible(firstTile));
}

void SpeakerHighlight::First(wxEvtHandler* queue) {
    m_firstTile = true;
    m_queue = queue;
    if (!m_overlay) {
        return;
    }
    if (m_box.page() != 1 || m_box.tiles().empty()) {
        m_overlay->Hide();
        return;
    }
    // The page and the kind of request are tested again because either may change before the step
    // runs.
    queue->CallAfter([this] {
        if (m_firstTile && m_box.page() == 1) {
            const auto& tiles = m_box.tiles();
            Place(tiles.empty() ? nullptr : tiles.front(), true);
        }
    });
}

void SpeakerHighlight::Member(wxEvtHandler* queue, const std::string& uid) {
    m_id = uid;
    m_queue = queue;
    m_firstTile = false;
    if (!m_overlay) {
        return;
    }
    if (uid.empty()) {
        m_overlay->Hide();
        return;
    }
    // The id is captured by value, since Repeat passes m_id itself and a later request overwrites
    // that. With ids 7 and then 8 queued, the first step finds m_id at 8 and stops.
    queue->CallAfter([this, uid] {
        if (m_firstTile || m_id != uid) {
            return;
        }
        VideoRenderImpl* found = nullptr;
        for (VideoRenderImpl* tile : m_box.tiles()) {
            if (TagIsUid(tile->Tag(), uid)) {
                found = tile;
                break;
            }
        }
        Place(found, false);
    });
}

void SpeakerHighlight::Repeat(wxEvtHandler* queue) {
    if (m_firstTile) {
        First(queue);
    } else if (!m_id.empty()) {
        Member(queue, m_id);
    } else {
        Hide();
    }
}

void SpeakerHighlight::Hide() {
    if (m_overlay) {
        m_overlay->Hide();
    }
}

// Before Create the values are dropped, not kept for the overlay.
void SpeakerHighlight::SetStyle(unsigned int width, unsigned int colour) {
    if (!m_overlay) {
        return;
    }
    m_overlay->m_lineWidth = width;
    m_overlay->m_colour = colour;
    m_overlay->DrawOutline();
}

}  // namespace Fenwyr
}  // namespace Veltrano
