#pragma once

#include <functional>
#include <memory>

#include <wx/gdicmn.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "view/widget/OwnerDrawWindow.h"
#include "view/widget/Style.h"

namespace Veltrano {

// `close` runs whenever `screen` is hidden while `follower` still exists: the popups opened over
// one screen (the launch screen) close when another screen (a meeting) takes the display, and
// none of them stays over it. GUI thread only.
inline void CloseWithScreen(wxWindow* screen, wxWindow* follower, std::function<void()> close) {
    const wxWeakRef<wxWindow> alive(follower);
    screen->Bind(wxEVT_SHOW, [alive, close = std::move(close)](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() && alive) {
            close();
        }
    });
}

// A translucent mask over the whole display that hosts one popup of class T, centred on it.
// The mask hides itself whenever the popup is hidden, can close both on a click outside the
// popup, and queues the popup's button events to the mask's parent (its owner). Modal in look
// only: Show() returns at once.
//
// The owner keeps the mask as a member, constructed with a new, not yet created popup, and
// creates it with Create(owner, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
// wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT); a black mask is asked for with
// SetBackgroundColour(*wxBLACK) right after. The popup is created as the mask's child with its
// class's default arguments. The mask keeps the display size it had at creation.
template <class T>
class ModalPopup : public OwnerDrawWindow<wxFrame> {
public:
    ModalPopup(T* content, bool closeOnMaskClick) : m_content(content), m_closeOnMaskClick(closeOnMaskClick) {
        Bind(wxEVT_LEFT_DOWN, &ModalPopup::OnLeftDown, this);
        m_content->Bind(wxEVT_SHOW, &ModalPopup::OnContentShown, this);
        Bind(wxEVT_BUTTON, &ModalPopup::OnButton, this);
        // The mask is hidden nearly all the time: its display-sized image exists only while shown.
        m_drawWhenShown = true;
    }

    T* GetContent() const { return m_content.get(); }

    // Shows or hides mask and popup together; when showing, the popup is centred on the mask
    // first. The popup follows only when the mask's own state changed.
    bool Show(bool show = true) override {
        if (show) {
            const wxPoint origin = GetScreenPosition();
            const wxSize size = GetSize();
            const wxSize popupSize = m_content->GetSize();
            m_content->Move(origin.x + (size.x - popupSize.x) / 2, origin.y + (size.y - popupSize.y) / 2);
            m_content->Refresh(true);
        }
        if (!OwnerDrawWindow<wxFrame>::Show(show)) {
            return false;
        }
        if (show) {
            Draw();
        } else {
            m_graphicsBitmap = wxGraphicsBitmap();
        }
        return m_content->Show(show);
    }

    // The mask: the background colour at half opacity over the whole window.
    wxBitmap DrawContent() override {
        const wxSize size = GetSize();
        return RenderTransparent(size, [&](wxGraphicsContext& gc) {
            const wxColour background = GetBackgroundColour();
            const auto alpha = static_cast<unsigned char>(static_cast<int>(255 * VTStyle::alpha_middle));
            gc.SetBrush(wxBrush(wxColour(background.Red(), background.Green(), background.Blue(), alpha)));
            gc.SetPen(*wxTRANSPARENT_PEN);
            gc.DrawRectangle(0, 0, size.x, size.y);
        });
    }

protected:
    void PostCreation() override {
        OwnerDrawWindow<wxFrame>::PostCreation();
        Draw();
        Enable(m_closeOnMaskClick);
        const wxSize display = wxGetDisplaySize();
        SetSize(-1, -1, display.x, display.y, wxSIZE_USE_EXISTING);
        m_content->Create(this);
    }

private:
    void OnContentShown(wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) {
            Show(false);
        }
    }

    void OnLeftDown(wxMouseEvent&) {
        if (m_closeOnMaskClick) {
            Show(false);
            m_content->Show(false);
        }
    }

    void OnButton(wxCommandEvent& event) {
        if (wxWindow* owner = GetParent()) {
            owner->GetEventHandler()->QueueEvent(event.Clone());
        }
    }

    // Deleted with the mask, before the frame's own destruction reaches its children.
    std::unique_ptr<T> m_content;
    bool m_closeOnMaskClick;
};

}  // namespace Veltrano
