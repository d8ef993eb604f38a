#pragma once

#include <array>
#include <string>

#include <wx/bmpbuttn.h>
#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "view/launch/EnterHandlingTextCtrl.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class ODBmpButton;

namespace Fenwyr {

class NavigateController;

// The join-by-number popup of the home screen, hosted in the navigator's mask: the number
// field, a digit pad, camera and microphone toggles, the last joined number for reuse and
// the join button, which queues a JoinMeetingEvent (action 2) on the application object.
// Always centred on the display at its fixed size.
class JoinDial : public TwoStepWindow<wxPanel> {
public:
    static constexpr int ID_DIAL = 16031;
    static constexpr int ID_CLOSE = 16033;
    static constexpr int ID_INPUT = 16034;
    static constexpr int ID_LAST_ROOM = 16035;
    static constexpr int ID_LAST_ROOM_TEXT = 16036;
    static constexpr int ID_CAMERA = 16037;
    static constexpr int ID_MICROPHONE = 16038;
    static constexpr int ID_JOIN = 16039;
    // Pad keys use key codes as window ids: '0'..'9', 9 clear, 8 Backspace.
    static constexpr int ID_KEY_CLEAR = 9;
    static constexpr int ID_KEY_BACK = 8;

    JoinDial();
    ~JoinDial() override;

    void SetNavigateController(NavigateController* controller) { m_navigateController = controller; }
    // The join button off while a join runs, and on again.
    void Lock();
    void Unlock();

    // "dddd dddd": the only form in which a meeting number is stored and offered.
    static bool IsStoredNumber(const wxString& value);

    EnterHandlingTextCtrl* GetInput() const { return m_input; }
    ODBmpButton* GetJoinButton() const { return m_joinButton; }
    ODBmpButton* GetKey(int id) const;
    wxBitmapButton* GetCameraButton() const { return m_cameraButton; }
    wxBitmapButton* GetMicrophoneButton() const { return m_microphoneButton; }
    wxBitmapButton* GetCloseButton() const { return m_closeButton; }
    wxPanel* GetLastRoomPanel() const { return m_lastRoomPanel; }
    wxStaticText* GetLastRoomText() const { return m_lastRoomText; }
    bool IsCameraOn() const { return m_camera; }
    bool IsMicrophoneOn() const { return m_microphone; }

protected:
    // Builds the children (hidden).
    void PostCreation() override;
    // Ignores the requested rectangle: the fixed size, centred on the display.
    void DoSetSize(int x, int y, int width, int height, int sizeFlags = wxSIZE_AUTO) override;

private:
    void initComponent();
    wxSizer* addNumberBtn();
    void setCircleBtnPanel();
    void setJoinBtn();
    void setInput();
    void SetBtnBitmap(wxBitmapButton* button, bool deviceOn);
    void ShowOldPanel();
    void LoadLastRoom();
    void EnableJoin(bool enable);

    void OnShow(wxShowEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnOldTextPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnInputLeftDown(wxMouseEvent& event);
    void OnOldPanelLeftDown(wxMouseEvent& event);
    void OnOldTextLeftDown(wxMouseEvent& event);
    void OnClick(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnToggleCamera(wxCommandEvent& event);
    void OnToggleMicrophone(wxCommandEvent& event);

    EnterHandlingTextCtrl* m_input = nullptr;
    wxBitmapButton* m_closeButton = nullptr;
    wxStaticLine* m_line = nullptr;
    std::array<ODBmpButton*, 12> m_keypadButtons{};
    wxPanel* m_togglePanel = nullptr;
    wxBitmapButton* m_cameraButton = nullptr;
    wxBitmapButton* m_microphoneButton = nullptr;
    ODBmpButton* m_joinButton = nullptr;
    wxPanel* m_lastRoomPanel = nullptr;
    wxStaticText* m_lastRoomText = nullptr;
    bool m_camera = true;
    bool m_microphone = true;
    wxColour m_keyColour{236, 236, 236};
    wxColour m_keyPressedColour{242, 242, 242};
    NavigateController* m_navigateController = nullptr;

    // Design sizes times the screen scale.
    wxSize m_dialSize;
    wxSize m_inputSize;
    wxSize m_lineSize;
    wxSize m_keySize;
    int m_keyRadius = 0;
    int m_gridVGap = 0;
    int m_gridHGap = 0;
    wxSize m_toggleSize;
    int m_toggleGap = 0;
    wxSize m_joinSize;
    wxPoint m_lastRoomPos;
    wxSize m_lastRoomSize;
    int m_lastRoomRadius = 0;
    int m_inputTop = 0;
    int m_sideBorder = 0;
    int m_gridTop = 0;
    int m_joinBottom = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
