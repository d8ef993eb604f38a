#pragma once

#include <functional>

#include "view/widget/MessageBox.h"

namespace Veltrano {
namespace Fenwyr {

class ProtocolPopup;

// The modal notice that asks the user to accept the user agreement and the privacy
// policy. Its two links open the local agreement pages over the notice; the answer is
// reported through the two functions given to ShowMenu.
class AgreementMenu : public vtMessageBox {
public:
    static constexpr int ID_REFUSE = 5101;
    static constexpr int ID_ACCEPT = 5102;
    static constexpr int ID_USER_AGREEMENT = 16064;
    static constexpr int ID_PRIVACY_POLICY = 16063;

    AgreementMenu(wxWindow* parent, const wxSize& buttonSize, Style style, int margin, int buttonGap,
                  bool overlay);
    ~AgreementMenu() override;

    // Runs the notice modally: 5102 calls `accept`, 5101 calls `refuse` (each when set).
    void ShowMenu(const std::function<void()>& accept, const std::function<void()>& refuse);

    ProtocolPopup* GetAgreementPopup() const { return m_agreementPopup; }
    ProtocolPopup* GetPrivacyPopup() const { return m_privacyPopup; }
    const wxString& GetExtendMessage() const { return m_extendMessage; }

    // The address of a page file of the program (under the working directory's res/).
    static wxString PageUrl(const wxString& fileName);

protected:
    void OnOption(wxCommandEvent& event) override;
    void AdjustOptionPositions() override;

private:
    ProtocolPopup* MakePopup(const wxString& fileName, const wxString& title);

    ProtocolPopup* m_privacyPopup = nullptr;
    ProtocolPopup* m_agreementPopup = nullptr;
    wxSize m_menuSize;
    int m_menuTopMargin = 0;
    wxPoint m_popupPos;
    wxSize m_popupSize;
};

}  // namespace Fenwyr
}  // namespace Veltrano
