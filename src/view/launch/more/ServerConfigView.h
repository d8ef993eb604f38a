#pragma once

#include <memory>
#include <string>

#include <wx/bmpbuttn.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "control/ServerConfigController.h"
#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

class ODBmpButton;
class ServerConfig;
class Toast;
class vtMessageBox;

namespace Fenwyr {

// The server configuration form: moves the device between the public servers and a private
// server given by address and port. The service menu creates it once (Create with the menu as
// parent, id 16053, at (620, 324), wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT),
// hides it and shows it from its server entry. A changed choice goes to the form's own controller,
// which checks the server in the background; meanwhile a waiting box covers the display. The check
// ends with the form hidden (switched), an error toast (the form stays), or, when the server needs
// another client version that has been downloaded, a modal box asking whether to install it.
//
// A plain-http private address is confirmed by the user (its device credentials would travel
// unencrypted) before it is requested. GUI thread only; the controller's callbacks arrive on the
// GUI thread, and the form deletes the controller first, so none reaches a deleted form.
class ServerConfigView : public OwnerDrawWindow<wxFrame> {
public:
    // Buttons of the version box.
    static constexpr int ID_CANCEL_UPDATE = 5101;
    static constexpr int ID_UPDATE_NOW = 5102;
    // Buttons of the plain-http warning.
    static constexpr int ID_PLAIN_HTTP_CANCEL = 5101;
    static constexpr int ID_PLAIN_HTTP_CONTINUE = 5100;
    static constexpr int TOAST_MS = 3500;

    // The product's controller.
    ServerConfigView();
    // Another controller (tests); owned.
    explicit ServerConfigView(std::unique_ptr<ServerConfigController> controller);
    ~ServerConfigView() override;

    wxBitmap DrawContent() override;

    // The text of an error code.
    static wxString ErrorText(int code);

    bool IsPrivateSwitchOn() const { return m_private; }
    wxTextCtrl* GetAddressInput() const { return m_addressInput; }
    wxTextCtrl* GetPortInput() const { return m_portInput; }
    wxBitmapButton* GetSwitch() const { return m_switch; }
    wxBitmapButton* GetCloseButton() const { return m_closeButton; }
    ODBmpButton* GetConfirmButton() const { return m_confirmButton; }
    wxStaticLine* GetAddressUnderline() const { return m_addressLine; }
    wxStaticLine* GetPortUnderline() const { return m_portLine; }
    Toast* GetToast() const { return m_toast; }
    vtMessageBox* GetWaitingBox() const { return m_waitingBox; }
    // The last text shown in the error toast.
    const wxString& GetLastToastText() const { return m_lastToast; }

protected:
    // An ordinary frame painted by OnPaint (not the owner-drawn image).
    void PostCreation() override;

private:
    void CreateBaseComponent();
    void SetTopSizer();
    void SetSwitchSizer();
    void SetServerAddressSizer();
    void SetPortSizer();
    void CreateConfirmButtton();
    void SetBoxSizer();

    void OnShow(wxShowEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnSwitch(wxCommandEvent& event);
    void OnConfirm(wxCommandEvent& event);
    void OnAddressInputKeyUp(wxKeyEvent& event);
    void OnAddressInputPaste(wxClipboardTextEvent& event);

    void SetSwitchButtonDefaultState(bool on);
    void SetInputDefaultState(bool on);
    void SetConfirmButttonDefaultState();
    void ShowConfigServerMenu();
    void CloseConfigServerMenu();
    void ShowErrorToast(StateCode code);
    void ShowServerConfigErrorToast(const wxString& text);
    void ShowVersionUnMatchMenu();
    // Asks whether to go on with an unencrypted private address; true to go on.
    bool ConfirmPlainHttp();
    ServerConfigController::ErrorCallback ErrorCallback();
    ServerConfigController::DoneCallback DoneCallback();

    std::shared_ptr<ServerConfig> m_serverConfig;
    wxStaticText* m_title = nullptr;
    wxBitmapButton* m_closeButton = nullptr;
    wxBoxSizer* m_topSizer = nullptr;
    wxBoxSizer* m_switchSizer = nullptr;
    wxStaticText* m_switchLabel = nullptr;
    wxBitmapButton* m_switch = nullptr;
    wxBoxSizer* m_addressSizer = nullptr;
    wxStaticText* m_addressLabel = nullptr;
    wxTextCtrl* m_addressInput = nullptr;
    wxStaticLine* m_addressLine = nullptr;
    wxBoxSizer* m_portSizer = nullptr;
    wxStaticText* m_portLabel = nullptr;
    wxTextCtrl* m_portInput = nullptr;
    wxStaticLine* m_portLine = nullptr;
    ODBmpButton* m_confirmButton = nullptr;
    vtMessageBox* m_waitingBox = nullptr;
    Toast* m_toast = nullptr;
    bool m_private = false;
    std::unique_ptr<ServerConfigController> m_controller;
    // The scheme of the stored private address ("https://" or "http://"), put back on an
    // address typed without one; "http://" when none was stored.
    wxString m_scheme = wxS("http://");
    wxString m_lastToast;

    double m_scale;
    wxSize m_formSize;
    wxSize m_closeSize;
    wxSize m_switchSize;
    wxSize m_inputSize;
    wxSize m_confirmSize;
    int m_lineHeight;
    wxPoint m_addressLinePos;
    wxPoint m_portLinePos;
    int m_radius;
};

}  // namespace Fenwyr
}  // namespace Veltrano
