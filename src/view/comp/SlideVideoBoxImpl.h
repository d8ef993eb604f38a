#pragma once

#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/SpeakerHighlight.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class HighlightOverlay;
class VideoRenderImpl;

namespace Fenwyr {

// The slide strip: a borderless frame floating on the meeting screen with up to a page of
// small tiles in one row, one pixel apart. One tile stands at the origin; more are centred
// over the parent. The strip owns its tiles; the highlight overlay frames the speaker's.
// Created by its owner with Create(parent, id, title, pos, size, style). GUI thread only.
class SlideVideoBoxImpl : public MultiPageVideoBox, public TwoStepWindow<wxFrame> {
public:
    static const int m_videoMargin = 1;

    SlideVideoBoxImpl(int width, int height, unsigned int pageSize);
    ~SlideVideoBoxImpl() override;

    int AddRender(VideoRender* render) override;
    void RemoveRender(const std::string& uid) override;
    void PageRight(const std::vector<VideoRender*>& page) override;
    void PageLeft(const std::vector<VideoRender*>& page) override;
    void SetRenders(const std::vector<VideoRender*>& page) override;
    std::vector<VideoRender*> GetRenders() const override;
    void Clear() override;
    int GetPageSize() const override { return static_cast<int>(m_pageSize); }
    int GetCurPage() const override { return m_curPage; }
    void SetCurPage(int page) override { m_curPage = page; }
    void SetFreeze(bool freeze) override { m_freeze = freeze; }
    wxWindow* GetContainer() override { return this; }
    void Highlight() override;
    void Highlight(const std::string& uid) override;
    void SetHighlightStyle(unsigned int width, unsigned int colour) override;

    bool Show(bool show = true) override;
    void SetOriginPosition(const wxPoint& origin) { m_origin = origin; }
    // Makes the strip float on another window (the native frame and the tiles' video windows
    // stay as they are); tiles already laid out move over it.
    void SetParent(wxWindow* parent);

    HighlightOverlay* GetHighlightOverlay() const { return m_highlight.Overlay(); }

protected:
    void PostCreation() override;

private:
    void AdjustSize();
    // Where the strip of `width` stands: one tile at the origin, more centred over the parent.
    wxPoint PlaceFor(int width) const;
    void AutoHighlight();
    void ShowNewPage(const std::vector<VideoRender*>& page);
    void Adopt(VideoRenderImpl* tile);
    int Shown() const;  // the tiles laid out: at most a page
    void OnTimer(wxTimerEvent& event);

    unsigned int m_pageSize;
    int m_curPage = 1;
    std::vector<VideoRenderImpl*> m_renders;
    int m_width;
    int m_height;
    wxPoint m_origin = wxDefaultPosition;
    bool m_freeze = false;
    SpeakerHighlight m_highlight;
    wxTimer m_timer;
};

}  // namespace Fenwyr
}  // namespace Veltrano
