#pragma once

#include <wx/popupwin.h>

namespace Veltrano {
namespace Fenwyr {

class SettingController;

// The launch screen's More menu.
//
// Minimal stand-in until the menu itself lands: an empty popup that knows how many option
// rows it will hold.
class MorePopup : public wxPopupTransientWindow {
public:
    explicit MorePopup(SettingController* controller) : m_settingController(controller) {}

    // 2 with a private server configured, else 3.
    static int GetOptionCount();

    SettingController* GetController() const { return m_settingController; }

private:
    SettingController* m_settingController;
};

}  // namespace Fenwyr
}  // namespace Veltrano
