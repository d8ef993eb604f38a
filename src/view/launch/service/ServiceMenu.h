#pragma once

#include <vector>

#include <wx/popupwin.h>

#include "view/widget/MessageBox.h"
#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

class ODBmpButton;

namespace Fenwyr {

class ServerConfigView;

// The service button's menu on the home screen: the enterprise entry, which tells whether
// the device belongs to an organisation (configuration key "org") and opens a notice about
// it, and "服务配置", which opens the server configuration form.
class ServiceMenu : public OwnerDrawWindow<wxPopupTransientWindow> {
public:
    static constexpr int ID_MENU = 16044;
    static constexpr int ID_ENTERPRISE = 16045;
    static constexpr int ID_SERVER = 16046;
    static constexpr int ID_NOTICE = 16047;
    static constexpr int ID_SN = 16048;
    static constexpr int ID_ORG_SECOND_LINE = 16049;
    static constexpr int ID_NOT_MINE = 16050;
    static constexpr int ID_FEEDBACK = 16051;
    static constexpr int ID_SERVER_FORM = 16053;

    // The enterprise notice: a message box whose texts can be read back.
    class Notice : public vtMessageBox {
    public:
        using vtMessageBox::vtMessageBox;
        const wxString& GetMessage() const { return m_message; }
        const wxString& GetExtendMessage() const { return m_extendMessage; }
        std::vector<int> GetOptionIds() const;
        wxString GetOptionLabel(int id) const;
        size_t GetButtonCount() const { return m_buttons.size(); }
        bool HasCloseButton() const { return m_closeButton != nullptr; }
        wxSize GetIconSize() const { return m_icon.IsOk() ? m_icon.GetSize() : wxSize(0, 0); }
        const wxBitmap& GetIconBitmap() const { return m_icon; }
    };

    ServiceMenu();
    ~ServiceMenu() override;

    wxBitmap DrawContent() override;
    // The enterprise entry after the current "org" value.
    void CheckOrg();

    ODBmpButton* GetEnterpriseButton() const { return m_enterpriseButton; }
    ODBmpButton* GetServerButton() const { return m_serverButton; }
    ServerConfigView* GetServerForm() const { return m_serverForm; }
    // Whether the enterprise entry shows the has-enterprise icon.
    bool ShowsEnterprise() const { return m_hasEnterprise; }
    // The enterprise notice while it is open, else null.
    Notice* GetNotice() const { return m_notice; }

protected:
    void PostCreation() override;

private:
    void OnShow(wxShowEvent& event);
    void OnEnterprise(wxCommandEvent& event);
    void OnServer(wxCommandEvent& event);
    void OnFeedback(wxCommandEvent& event);

    ODBmpButton* m_enterpriseButton = nullptr;
    ODBmpButton* m_serverButton = nullptr;
    ServerConfigView* m_serverForm = nullptr;
    Notice* m_notice = nullptr;
    bool m_hasEnterprise = false;
    double m_radius = 0;
    wxSize m_buttonSize;
    wxPoint m_formPos;
};

}  // namespace Fenwyr
}  // namespace Veltrano
