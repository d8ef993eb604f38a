#pragma once

#include <string>

#include <wx/frame.h>

namespace Veltrano {
namespace Fenwyr {

class MeetingController;
class NavigateController;
class SettingController;

// The client's one top-level window: the launch screen outside meetings, the meeting
// screen during one. Constructed empty, then created by the application over the
// whole display.
//
// For now the frame stays empty and its home-panel calls are logged: the launch
// screen fills it.
class MainFrame : public wxFrame {
public:
    MainFrame() = default;
    ~MainFrame() override = default;

    // Hands the controller to the home panel.
    void SetNavigateController(NavigateController* controller) { m_navigateController = controller; }
    // Builds the home panel over the client area.
    void CreateIndex();
    // Brings the frame back from its minimised state and shows it (a second start of
    // the program asks for this). Not wxWindow::Thaw, which it hides.
    void Thaw();

    // The home panel's login state. GUI thread only.
    // Whether the home panel exists.
    bool HasIndex() const { return m_hasIndex; }
    // A retry: the connecting box with its spinner.
    void OnLogin();
    // The login failed with `code`: the failure with its retry button; closes the
    // connecting box.
    void LoginFailed(int code);
    // Logged in as `userId`.
    void OnLogined(const std::string& userId);
    // Logged out (a server switch).
    void OnLogout();
    // The home buttons for a private or a public server.
    void OnServerChanged();

    // Set by the application right after construction.
    MeetingController* m_meetingController = nullptr;
    SettingController* m_settingController = nullptr;
    // Written by every login: conference-service address, user id, access token.
    std::string m_confServiceUrl;
    std::string m_userId;
    std::string m_accessToken;

private:
    NavigateController* m_navigateController = nullptr;
    bool m_hasIndex = false;
};

}  // namespace Fenwyr
}  // namespace Veltrano
