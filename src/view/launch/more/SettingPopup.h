#pragma once

#include <wx/bmpbuttn.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>

#include "view/setting/SettingBody.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

class SettingController;

// The launch screen's settings card: the title "设置", a close button and one settings body with
// the light record. Hosted by the More menu in a ModalPopup mask, which creates it, centres it and
// closes it on a click outside. Showing the card shows the body (which starts the preview and
// refreshes the device lists) and hiding it hides the body (which stops the preview and the
// microphone test); both reload and announce the self-view and mirror options. GUI thread only.
class SettingPopup : public TwoStepWindow<wxPopupWindow> {
public:
    // The controller is not owned and must outlive the popup.
    explicit SettingPopup(SettingController* controller);
    ~SettingPopup() override;

    // Shows or hides the card; when its state changed, the body follows and the options are
    // restored from the configuration file.
    bool Show(bool show = true) override;
    // A microphone level report (GUI thread), shown or not.
    void OnAuditionVolume(int level);

    SettingBody* GetBody() const { return m_body; }
    wxBitmapButton& GetCloseButton() { return m_closeButton; }
    wxStaticText& GetTitle() { return m_title; }
    const SettingBody::Config& GetConfig() const { return m_config; }

protected:
    void PostCreation() override;

private:
    void CreateBaseComponent();
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCommandEvent& event);

    wxStaticText m_title;
    wxBitmapButton m_closeButton;
    SettingBody* m_body = nullptr;
    SettingController* m_controller;
    SettingBody::Config m_config;

    wxPoint m_titlePos;
    wxSize m_closeSize;
    wxPoint m_closePos;
    wxPoint m_bodyPos;
    wxSize m_bodySize;
    wxRect m_extension;
};

}  // namespace Fenwyr
}  // namespace Veltrano
