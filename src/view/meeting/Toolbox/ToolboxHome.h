#pragma once

#include <wx/panel.h>

#include "view/widget/MessageBox.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

// The toolbox's first page: one large screen-sharing button. It asks before a share replaces
// a received share or ends the whiteboard, and asks the application for the view with a
// SwitchViewEvent (0 video, 1 screen sharing, 2 whiteboard). Follows the meeting panel's
// media state (0 video, 1 sending a share, 2 receiving one, 3 whiteboard). A whiteboard button
// with its own questions is kept but never shown.
class ToolboxHome : public TwoStepWindow<wxPanel> {
public:
    ToolboxHome();
    ~ToolboxHome() override;

    void SetState(int state);
    int GetState() const { return m_state; }
    // The question box.
    wxWindowList GetTopWindows() const;

    ODBmpButton* GetSharingButton() const { return m_sharingBtn; }
    ODBmpButton* GetWhiteboardButton() const { return m_whiteboardBtn; }
    vtMessageBox* GetMessageBox() const { return m_messageBox; }

    // The whiteboard button's click (the button has no window).
    void OnWhiteboard(wxCommandEvent& event);

protected:
    void PostCreation() override;

private:
    void OnSharing(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void ApplyStartSharing();
    void OnEnterWhiteboard();
    void OnExitWhiteboard();
    // Fills the box and runs it; true on the affirmative answer.
    bool Ask(const wxString& message, const wxString& extended);
    void SwitchView(int view, int state);

    int m_state = 0;
    ODBmpButton* m_sharingBtn;
    ODBmpButton* m_whiteboardBtn;
    vtMessageBox* m_messageBox;
};

}  // namespace Fenwyr
}  // namespace Veltrano
