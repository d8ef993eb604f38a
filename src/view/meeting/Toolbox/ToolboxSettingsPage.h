#pragma once

#include <wx/panel.h>
#include <wx/window.h>

namespace Veltrano {
namespace Fenwyr {

class SettingController;

// The toolbox's settings page: stands in for the tabbed settings body of the settings popup
// until that body can be placed here. A plain panel in the toolbox's colours with the surface
// the toolbox uses (level meter, closing popups, top-level windows).
class ToolboxSettingsPage : public wxPanel {
public:
    explicit ToolboxSettingsPage(SettingController* controller) : m_controller(controller) {}

    // The speaker test's level (shown by the audio page's meter).
    void OnAuditionVolume(int volume) { m_auditionVolume = volume; }
    int GetAuditionVolume() const { return m_auditionVolume; }
    // Closes the pages' open popups.
    void Dismiss() {}
    wxWindowList GetTopWindows() const { return wxWindowList(); }
    SettingController* GetController() const { return m_controller; }

private:
    SettingController* m_controller;
    int m_auditionVolume = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
