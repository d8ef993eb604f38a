#pragma once

#include <wx/panel.h>

namespace Veltrano {
namespace Fenwyr {

class SettingController;

// The home screen's bottom bar (quit, service and more buttons).
//
// Minimal stand-in until the bars land: an empty strip that keeps the settings
// controller the application hands it.
class IndexBottomPanel : public wxPanel {
public:
    IndexBottomPanel() = default;
    ~IndexBottomPanel() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                long style = wxBORDER_NONE | wxTAB_TRAVERSAL, const wxString& name = wxPanelNameStr);

    // The controller of the More menu's settings.
    void SetController(SettingController* controller) { m_settingController = controller; }

private:
    SettingController* m_settingController = nullptr;
};

}  // namespace Fenwyr
}  // namespace Veltrano
