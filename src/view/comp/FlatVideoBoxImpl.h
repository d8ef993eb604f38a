#pragma once

#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "view/comp/FlatVideoBox.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class VideoRenderImpl;

namespace Fenwyr {

// The floating small video box: a borderless frame at a fixed place near the top right of
// the screen, the tile over a header bar reading "主讲人 " with a collapse button. Collapsed,
// only the bar shows, with the speaker's name. Every show brings it back expanded at its
// place. Created by its owner with Create(parent, id, title, pos, size, style). GUI thread
// only.
class FlatVideoBoxImpl : public FlatVideoBox, public TwoStepWindow<wxFrame> {
public:
    FlatVideoBoxImpl();
    ~FlatVideoBoxImpl() override;

    void SetRender(VideoRender* render) override;
    VideoRender* GetRender() const override;
    void SetSpeaker(const std::string& name) override;
    void SetFreeze(bool freeze) override { m_freeze = freeze; }
    wxWindow* GetContainer() override { return this; }

    void SetLabel(const wxString& label) override;
    // Showing puts the box on the screen even when the toolkit already counts it as shown
    // (see the definition). Hiding the box hides its tile as well: the tile's strips are
    // frames of their own that follow the tile's own show state, and would stay on the desktop.
    bool Show(bool show = true) override;
    void RefreshLabel();
    void ShowRenderer();

    bool IsExpanded() const { return m_expanded; }
    wxPanel* GetHeaderBar() const { return m_header; }
    wxStaticText* GetLabelText() const { return m_label; }
    wxBitmapButton* GetButton() const { return m_button; }

protected:
    void PostCreation() override;

private:
    void OnShown(wxShowEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnExpand(wxCommandEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void SetButtonLook(bool expanded);
    // The sizer with the tile over the header bar.
    void ArrangeTileOverBar();

    VideoRenderImpl* m_render = nullptr;
    wxPanel* m_header = nullptr;
    wxStaticText* m_label = nullptr;
    wxBitmapButton* m_button = nullptr;
    bool m_expanded = true;
    bool m_freeze = false;
    wxString m_speaker;
};

}  // namespace Fenwyr
}  // namespace Veltrano
