#pragma once

#include <memory>
#include <string>

#include <wx/panel.h>

#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class vtMessageBox;

namespace Fenwyr {

class IndexBottomPanel;
class IndexTopPanel;
class NavigateController;
class Navigator;

// The home (launch) screen: top bar, navigator and bottom bar over the home colour, and
// the one message box that tells how logging in and entering a meeting go: connecting,
// login failed (with a retry button), joining, join failed.
//
// Two-step construction: the constructor makes the child objects, SetNavigateController
// must follow before Create, which makes the windows and shows the connecting box.
class IndexPanel : public TwoStepWindow<wxPanel> {
public:
    // Window ids of the panel's parts.
    static constexpr int ID_TOP_BAR = 16022;
    static constexpr int ID_NAVIGATOR = 16026;
    static constexpr int ID_BOTTOM_BAR = 16041;
    static constexpr int ID_RETRY = 5116;
    static constexpr int ID_JOIN_FAILED_OK = 5100;
    // The join failure shown with the lock picture (a locked meeting).
    static constexpr int ERROR_MEETING_LOCKED = 403111023;

    IndexPanel();
    ~IndexPanel() override;

    // Reaches the navigator only through Create: call it first.
    void SetNavigateController(NavigateController* controller) { m_navigateController = controller; }

    // Login states, driven by the application on the GUI thread.
    void OnLogin();
    void LoginFailed(int code);
    void OnLogined(const std::string& userId);
    void OnLogout();
    // Join states.
    void OnJoin();
    void OnJoined();
    void OnJoinCancled();
    // Shows the failure for the code in a modal box; returns once it is dismissed (or
    // replaced by another state), with the navigator unlocked.
    void OnJoinFailed(int code);

    // Hide and show the box being shown, if any (the main frame is minimised or back).
    void HideAll();
    void Restore();
    // Closes the popups opened over the launch screen (the join dial, the settings and the
    // feedback cards) with their masks, as their own close buttons do: what the panel does
    // when it is hidden, a meeting screen then taking the display.
    void ClosePopups();

    Navigator* GetNavigator() const { return m_navigator; }
    IndexTopPanel* GetTopPanel() const { return m_topPanel; }
    // The application hands the settings controller to the bottom bar.
    IndexBottomPanel* m_bottomPanel;

    // The box being shown, or null.
    vtMessageBox* HeldBox() const { return m_box.get(); }

private:
    void PostCreation() override;
    // Holds `box` (null clears); the box held before goes away. A box still in its modal
    // loop ends that loop first and is destroyed once the loop has returned.
    void Hold(vtMessageBox* box);
    // A box for the panel in the common look; `failure` gives it the failure button size
    // and margins.
    vtMessageBox* MakeBox(bool failure, bool fullDisplay) const;
    void ApplyLook(vtMessageBox* box) const;
    // A held and created box in the common look that shows `message` (a state in progress).
    vtMessageBox* HoldProgressBox(const wxString& message);

    void OnReLogin(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnShow(wxShowEvent& event);

    Navigator* m_navigator;
    IndexTopPanel* m_topPanel;
    NavigateController* m_navigateController = nullptr;
    std::shared_ptr<vtMessageBox> m_box;

    // Design sizes at the screen scale of construction.
    wxSize m_boxSize;
    wxPoint m_topBarPos;
    int m_topBarHeight;
    wxPoint m_bottomBarPos;
    wxSize m_bottomBarSize;
    wxSize m_failureButtonSize;
};

}  // namespace Fenwyr
}  // namespace Veltrano
