#pragma once

#include <string>

#include <wx/panel.h>

namespace Veltrano {
namespace Fenwyr {

class NavigateController;

// The centre block of the home screen (create, join and share, the remote-control code).
//
// Minimal stand-in until the navigator itself lands: a white block that keeps the
// operations the home panel drives (login and logout, unlocking after a join, a server
// switch) and the controller it is handed.
class Navigator : public wxPanel {
public:
    Navigator() = default;
    ~Navigator() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style = wxBORDER_NONE,
                const wxString& name = wxPanelNameStr);

    void SetNavigateController(NavigateController* controller) { m_navigateController = controller; }
    NavigateController* GetNavigateController() const { return m_navigateController; }

    // The user id of the latest login; empty before the first.
    void OnLogined(const std::string& userId) { m_loginId = userId; }
    void OnLogout() { m_loginId.clear(); }
    // Buttons usable again after a join ended, however it ended.
    void Unlock() { m_locked = false; }
    void Lock() { m_locked = true; }
    bool IsLocked() const { return m_locked; }
    // The home buttons for a private or the public servers.
    void OnServerChanged() {}

    const std::string& LoginId() const { return m_loginId; }

private:
    NavigateController* m_navigateController = nullptr;
    std::string m_loginId;
    bool m_locked = false;
};

}  // namespace Fenwyr
}  // namespace Veltrano
