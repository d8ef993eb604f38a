#pragma once

#include <array>
#include <memory>
#include <string>

#include <wx/panel.h>
#include <wx/stattext.h>

#include "service/SystemServiceLinux.h"
#include "view/launch/JoinDial.h"
#include "view/widget/ModalPopup.h"
#include "view/widget/OwnerDrawWindow.h"
#include "view/widget/TwoStepWindow.h"

class wxBoxSizer;

namespace Veltrano {

class ODBmpButton;

namespace Fenwyr {

class NavigateController;

// The centre block of the home screen: the start, join and share buttons on the left
// (shown while logged in), the remote-control QR code and the download hints on the right
// (public servers only). Start and share queue a JoinMeetingEvent; join opens the dial.
// Every login checks that the current user agreement was accepted.
class Navigator : public TwoStepWindow<wxPanel> {
public:
    static constexpr int ID_NAVIGATOR = 16026;
    static constexpr int ID_LEFT_PANEL = 16027;
    static constexpr int ID_CREATE = 16028;
    static constexpr int ID_JOIN = 16029;
    static constexpr int ID_SHARE = 16030;
    static constexpr int ID_JOIN_MASK = 16032;
    // The user agreement version this client asks for.
    static const char* const AGREEMENT_VERSION;

    // The white panel behind the three buttons: rounded on the left, square on the right. Its
    // cut corners show the navigator's background (the panel paints it: a see-through
    // corner would show the screen behind the translucent main window, black).
    class LeftPanel : public OwnerDrawWindow<wxPanel> {
    public:
        wxBitmap DrawContent() override;
    };

    Navigator();
    ~Navigator() override;

    void SetNavigateController(NavigateController* controller);
    // The background, also in the left panel's corners.
    bool SetBackgroundColour(const wxColour& colour) override;
    NavigateController* GetNavigateController() const { return m_navigateController; }

    void OnLogined(const std::string& userId);
    void OnLogout();
    void Lock();
    void Unlock();
    bool IsLocked() const { return m_locked; }
    void OnServerChanged();
    void CheckAgreementVersion();

    const std::string& LoginId() const { return m_loginId; }
    // The site named in the download hint (a deployment setting).
    static wxString SiteHost();

    ODBmpButton* GetCreateButton() const { return m_createButton; }
    ODBmpButton* GetJoinButton() const { return m_joinButton; }
    ODBmpButton* GetShareButton() const { return m_shareButton; }
    LeftPanel* GetLeftPanel() const { return m_leftPanel; }
    wxPanel* GetRightPanel() const { return m_rightPanel; }
    wxPanel* GetQrPanel() const { return m_qrPanel; }
    wxStaticText* GetSiteHintText() const { return m_siteHintText; }
    // The join dial's mask and the dial, built on first use (see BuildJoinPopup).
    ModalPopup<JoinDial>& GetJoinPopup() {
        BuildJoinPopup();
        return m_joinPopup;
    }
    JoinDial* GetJoinDial() {
        BuildJoinPopup();
        return m_joinPopup.GetContent();
    }
    // Closes the join dial and its mask when they are shown (as the dial's close button does).
    void CloseJoinPopup();
    // Builds the join dial in its mask once: start-up asks for it after the launch screen's
    // first picture (the dial is hidden until the join button is pressed); every use before
    // that builds it.
    void BuildJoinPopup();
    // Gives the three buttons their pictures once (six display-scaled images): the buttons
    // show only after a login, which loads them if start-up has not yet.
    void LoadButtonPictures();
    // What the launch screen does not show before a login: the two above.
    void BuildHiddenParts();

protected:
    void PostCreation() override;

private:
    void initLeftPanel();
    void initRightPanel();
    void InitRightBottom(wxBoxSizer* row);
    void PostJoin(int action);
    // The three buttons off (locked) or on, drawn anew.
    void SetLocked(bool locked);

    void OnCreate(wxCommandEvent& event);
    void OnJoin(wxCommandEvent& event);
    void OnShare(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnQrPaint(wxPaintEvent& event);
    // Asks for the host name the remote-control code carries (off this thread); the code is
    // drawn again when it comes.
    void LookUpHostName();
    void OnRightpanelPaint(wxPaintEvent& event);

    // Constructed first: the mask and its dial.
    ModalPopup<JoinDial> m_joinPopup;
    ODBmpButton* m_createButton = nullptr;
    ODBmpButton* m_joinButton = nullptr;
    ODBmpButton* m_shareButton = nullptr;
    wxPanel* m_qrPanel = nullptr;
    wxStaticText* m_qrHintText = nullptr;
    wxStaticText* m_installHintText = nullptr;
    wxStaticText* m_siteHintText = nullptr;
    wxStaticText* m_systemsText = nullptr;
    std::array<wxStaticText*, 4> m_systemTexts{};
    std::array<wxPanel*, 3> m_separators{};
    LeftPanel* m_leftPanel = nullptr;
    wxPanel* m_rightPanel = nullptr;
    NavigateController* m_navigateController = nullptr;
    std::string m_loginId;
    // The host name of the remote-control code, once a lookup has given it.
    std::string m_hostName;
    bool m_hostNameKnown = false;
    std::unique_ptr<SystemService::HostnameLookup> m_hostLookup;
    std::string m_agreementVersion;
    bool m_locked = false;
    bool m_buttonPicturesLoaded = false;
    int m_leftWidth = 0;
    int m_fullWidth = 0;
    int m_height = 0;
    int m_barWidth = 0;
    int m_barHeight = 0;
    int m_systemGap = 0;
    int m_cornerRadius = 0;
    int m_labelRoom = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
