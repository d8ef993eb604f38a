#pragma once

#include <wx/popupwin.h>
#include <wx/weakref.h>

#include "view/widget/OwnerDrawWindow.h"
#include "view/widget/TooltipPopup.h"

namespace Veltrano {
namespace Fenwyr {

// The orange bar right of the title bar while the meeting is not in video mode: who shares,
// how many watch the own share, or that the whiteboard is in use. Its first showing shows a
// tooltip on how to call up the toolbox; afterwards a press and release on the bar shows it.
//
// The constructor creates the window (a borderless popup of `parent`, width x height).
// GUI thread only.
class Sharingbar : public OwnerDrawWindow<wxPopupWindow> {
public:
    Sharingbar(wxWindow* parent, int width, int height);
    ~Sharingbar() override;

    // The sharer's name, cut with an ellipsis to half the bar's width, then " 正在共享".
    void SetSharingOwner(const wxString& name);
    // n > 0: "n人正在观看您的共享"; 0: "等待其他人加入".
    void SetObserverCount(unsigned int count);
    void SwitchToWhiteboardState();
    // Shows the tooltip under the bar (queued).
    void ShowTooltip();

    const wxString& GetText() const { return m_text; }
    TooltipPopup* GetTooltip() const { return m_tooltip.get(); }

    wxBitmap DrawContent() override;

private:
    void SetText(const wxString& text);
    void OnShow(wxShowEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftup(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);

    wxString m_text;
    wxWeakRef<TooltipPopup> m_tooltip;
    bool m_tooltipQueued = false;
};

}  // namespace Fenwyr
}  // namespace Veltrano
