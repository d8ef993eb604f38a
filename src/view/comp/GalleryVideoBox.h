#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/object.h>
#include <wx/timer.h>

#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/SpeakerHighlight.h"

namespace Veltrano {

class HighlightOverlay;
class ODBmpButton;
class VideoRenderImpl;

namespace Fenwyr {

// The gallery: up to nine tiles a page, placed by the gallery layout table; two tiles show as
// a full-size tile with the other in a small floating picture-in-picture frame. Two sets of
// page arrows and pagers stand at the bottom corners while the meeting has more than nine
// members; the active speaker's tile is framed by the highlight overlay.
//
// Not a window itself: it owns the gallery window (a child panel of the parent, or a frame
// floating on it), one container panel for the tiles that lives as long as the gallery (so
// tiles keep their native windows across page changes; see VideoRenderImpl), the
// picture-in-picture frame, the overlay and the page buttons. A press on the video area
// queues a MeetingPanelViewClickEvent, an arrow click an OnGalleryPageBtnDownEvent, both to
// the application object. GUI thread only.
class GalleryVideoBox : public MultiPageVideoBox, public wxObject {
public:
    explicit GalleryVideoBox(bool floating);
    ~GalleryVideoBox() override;

    // Makes the gallery window under `parent`; must come before everything else but the
    // constructor.
    void Create(wxWindow* parent, const wxPoint& pos, const wxSize& size);

    // MultiPageVideoBox
    int AddRender(VideoRender* render) override;
    void RemoveRender(const std::string& uid) override;
    void PageRight(const std::vector<VideoRender*>& page) override;
    void PageLeft(const std::vector<VideoRender*>& page) override;
    void SetRenders(const std::vector<VideoRender*>& page) override;
    std::vector<VideoRender*> GetRenders() const override;
    void Clear() override;
    int GetPageSize() const override { return 9; }
    int GetCurPage() const override { return m_curPage; }
    void SetCurPage(int page) override;
    void SetFreeze(bool freeze) override { m_freeze = freeze; }
    wxWindow* GetContainer() override { return m_pageShown ? m_container : nullptr; }
    void Highlight() override;
    void Highlight(const std::string& uid) override;
    void SetHighlightStyle(unsigned int width, unsigned int colour) override;

    // Shows or hides the gallery window, its tiles and the page buttons (these only with more
    // than nine members); returns what showing or hiding the window returned.
    bool Show(bool show = true);
    // Moves the gallery window to another parent and fills its client area.
    void SetParent(wxWindow* parent);
    wxWindow* GetParent() const { return m_parent; }
    void SetSize(const wxRect& rect);
    void Freeze();
    void Thaw();

    // Page buttons.
    // The member count: pager text "page/pages" and whether the buttons show (more than nine).
    // Below 1 keeps the count given before (and does nothing before the first count).
    void PagerInfoFix(int total);
    void SetShowPageButton(bool show);
    void SetLeftPageEnable(bool enable);
    void SetRightPageEnable(bool enable);
    // true: active look, and the look falls back to inactive after the activity time.
    void SetPaginationActive(bool active);
    void SetPageBtnStyle(bool active);

    // For tests and the meeting panel's layout.
    wxWindow* GetWindow() const { return m_window; }
    wxFrame* GetFloatContainer() const { return m_floatContainer.get(); }
    HighlightOverlay* GetHighlightOverlay() const { return m_highlight.Overlay(); }
    ODBmpButton* GetPageButton(int index) const;  // 0..5: up, pager, down, up2, pager2, down2
    bool IsPaginationActive() const { return m_paginationActive; }
    void SetPageBtnInterval(int ms) { m_pageBtnInterval = ms; }
    int GetTotal() const { return m_total; }

private:
    void CreateContainer();
    void CreateFloatContainer();
    void ShowNewPage(const std::vector<VideoRender*>& page);
    void AdjustSize();
    void ToggleVideosFreeze();
    void ReDrawPageBtn();
    void RaisePageButtons();
    void OnLeftMouseClickEvent(wxMouseEvent& event);
    void OnPageLeft(wxCommandEvent& event);
    void OnPageRight(wxCommandEvent& event);
    void OnPageBtnActiveTimer(wxTimerEvent& event);
    void OnWindowDestroyedEvent(wxWindowDestroyEvent& event);
    std::vector<ODBmpButton*> PageButtons() const;

    wxWindow* m_container = nullptr;
    wxWindow* m_window = nullptr;
    wxWindow* m_parent = nullptr;
    std::shared_ptr<wxFrame> m_floatContainer;
    ODBmpButton* m_pageUp;
    ODBmpButton* m_pageDown;
    ODBmpButton* m_pager;
    ODBmpButton* m_pageUp2;
    ODBmpButton* m_pageDown2;
    ODBmpButton* m_pager2;
    bool m_pageButtonsCreated = false;
    // The container exists from Create on; it is the tiles' parent from the first page on.
    bool m_pageShown = false;
    std::vector<VideoRenderImpl*> m_renders;
    int m_curPage = 1;
    int m_total = 0;
    bool m_floating;
    bool m_freeze = false;
    wxTimer* m_pageBtnTimer;
    int m_pageBtnInterval = 5000;
    bool m_paginationActive = false;
    SpeakerHighlight m_highlight;
};

}  // namespace Fenwyr
}  // namespace Veltrano
