#pragma once

#include <wx/bmpbuttn.h>
#include <wx/panel.h>

#include "view/setting/SettingBody.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

// The view tab of the settings body (only with Config::with_view_page): gallery view or speaker
// view, one row each with a picture, a title, a choice button and a description. The page only
// marks the clicked button; the click travels on to the body, which announces the mode. A new
// page starts with the gallery button marked. GUI thread only.
class ViewSettingPage : public TwoStepWindow<wxPanel> {
public:
    explicit ViewSettingPage(const SettingBody::Config& config);
    ~ViewSettingPage() override;

    wxBitmapButton* GetGalleryButton() const { return m_galleryButton; }
    wxBitmapButton* GetSpeakerButton() const { return m_speakerButton; }

protected:
    void PostCreation() override;

private:
    void OnButton(wxCommandEvent& event);

    const SettingBody::Config* m_config;
    wxBitmapButton* m_galleryButton = nullptr;
    wxBitmapButton* m_speakerButton = nullptr;
};

}  // namespace Fenwyr
}  // namespace Veltrano
