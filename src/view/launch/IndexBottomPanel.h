#pragma once

#include <wx/bmpbuttn.h>
#include <wx/panel.h>

#include "view/launch/service/ServiceMenu.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

class MorePopup;
class SettingController;

// The home screen's bottom bar: quit (asks the application to end), service (pops up the
// service menu above its button) and more (pops up the More menu above its button).
class IndexBottomPanel : public TwoStepWindow<wxPanel> {
public:
    static constexpr int ID_BOTTOM_BAR = 16041;
    static constexpr int ID_QUIT = 16042;
    static constexpr int ID_SERVICE = 16043;
    static constexpr int ID_MORE = 16058;

    IndexBottomPanel();
    ~IndexBottomPanel() override;

    // Creates the More menu for the settings controller (not owned). Called once.
    void SetController(SettingController* controller);

    wxBitmapButton* GetQuitButton() { return &m_quitButton; }
    wxBitmapButton* GetServiceButton() { return &m_serviceButton; }
    wxBitmapButton* GetMoreButton() { return &m_moreButton; }
    ServiceMenu* GetServiceMenu() {
        BuildServiceMenu();
        return &m_serviceMenu;
    }
    // Builds the service menu (with the server form it opens) once, over the service button:
    // start-up asks for it after the launch screen's first picture; every use before that
    // builds it.
    void BuildServiceMenu();
    MorePopup* GetMorePopup() const { return m_morePopup; }
    // Whether the service button shows the plain icons (the device belongs to an organisation).
    bool ShowsEnterpriseIcons() const { return m_enterprise; }

protected:
    void PostCreation() override;

private:
    void OnQuit(wxCommandEvent& event);
    void OnService(wxCommandEvent& event);
    void OnMore(wxCommandEvent& event);
    void PlaceServiceMenu();

    wxBitmapButton m_quitButton;
    wxBitmapButton m_serviceButton;
    wxBitmapButton m_moreButton;
    ServiceMenu m_serviceMenu;
    MorePopup* m_morePopup = nullptr;
    bool m_enterprise = false;
    int m_popupWidth;
    int m_optionHeight;
    int m_popupExtraHeight;
    int m_popupGap;
    int m_menuOffset;
};

}  // namespace Fenwyr
}  // namespace Veltrano
