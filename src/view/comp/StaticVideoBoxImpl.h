#pragma once

#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "view/comp/StaticVideoBox.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class VideoRenderImpl;

namespace Fenwyr {

// The large video box: a panel with one tile filling its client area (header and avatar, or
// the avatar only without indicators), or a waiting message with its picture on black. A
// click on the box or its tile queues a wxEVT_COMMAND_LEFT_CLICK with the box's id (client
// data: the top-level window active at the press), which travels up to the meeting panel.
// Created by its owner with Create(parent, id, pos, size, style). GUI thread only.
class StaticVideoBoxImpl : public StaticVideoBox, public TwoStepWindow<wxPanel> {
public:
    StaticVideoBoxImpl();
    ~StaticVideoBoxImpl() override;

    void SetRender(VideoRender* render) override;
    VideoRender* GetRender() const override;
    void ShowTips(const wxString& text) override;
    wxWindow* GetContainer() override { return this; }

    // Header on the tile (flags 5) or not (flags 4).
    void SetShowIndicators(bool show);
    void UpdateRendererStyle();

    wxStaticText* GetTipsText() const { return m_tipsText; }
    wxStaticBitmap* GetTipsIcon() const { return m_tipsIcon; }

private:
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    VideoRenderImpl* m_render = nullptr;
    wxStaticText* m_tipsText = nullptr;
    wxStaticBitmap* m_tipsIcon = nullptr;
    wxWindow* m_activeWindow = nullptr;
    bool m_showIndicators = true;
};

}  // namespace Fenwyr
}  // namespace Veltrano
