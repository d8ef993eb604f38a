/*
 * Shows a modal notice that asks the user to accept or refuse two agreements. The constructor
 * builds the text, buttons, links and both page popups once and leaves the notice hidden. ShowMenu
 * then runs the modal loop and turns its result into one of two callbacks, while OnOption opens
 * the popup for a chosen link.
 */
#include "view/launch/AgreementMenu.h"

#include <wx/log.h>

#include <wx/filename.h>

#include "util/Log.h"
#include "view/launch/more/ProtocolPopup.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

AgreementMenu::AgreementMenu(wxWindow* parent, const wxSize& buttonSize, Style style, int margin, int buttonGap,
                             bool overlay)
    : vtMessageBox(buttonSize, style, margin, buttonGap, overlay) {
    const double s = CalcScreenScale();
    m_menuSize = ScaleSize(680, 432, s);
    m_menuTopMargin = ScaleInt(60, s);
    // Both popup values must be set before the MakePopup calls below, which read them.
    m_popupPos = ScalePoint(294, 170, s);
    m_popupSize = ScaleSize(1332, 744, s);

    Create(parent, m_menuSize);
    Hide();
    SetTopMargin(m_menuTopMargin);
    SetFont(VTStyle::font_largest.Bold());
    SetBackgroundColour(VTStyle::color_white);
    SetForegroundColour(VTStyle::text_secondary);
    SetMessage(_("用户协议和隐私政策"), VTStyle::padding_more);
    SetExtendMessage(_("      《用户协议》和《隐私政策》是您作为用户使用Qinmarlo会议（Veltrano）\n"
                       "时需要了解和遵守的相关规则及约定。\n\n"
                       "       为实现Qinmarlo会议（Veltrano）的各项功能，包括会议预约、多方通话、\n"
                       "视频会议等，我们需要采集您的个人信息用于注册账号，以及收集您使用Qinmarlo\n"
                       "会议（Veltrano）的情况用于计费以及确认您的使用符合法律规定等，详见\n"
                       "《隐私政策》。"),
                     VTStyle::padding_default, VTStyle::font_large, VTStyle::text_placeholder,
                     VTStyle::padding_almost_none);
    // The ids given to the two buttons are the values ShowMenu compares with the modal result.
    AddButton(_("不同意并退出"), ID_REFUSE, VTStyle::color_white, VTStyle::text_secondary, VTStyle::color_slight,
              VTStyle::font_large, BUTTON_PILL_BORDER);
    AddButton(_("已阅读并同意"), ID_ACCEPT, VTStyle::color_master, VTStyle::text_primary, VTStyle::color_slight,
              VTStyle::font_large, BUTTON_PILL);
    // This caption only introduces the links: OnOption acts on the two ids that follow, not on
    // this one.
    AddOption(_("        请阅读:"), wxID_ANY, true, VTStyle::padding_vertical_default, VTStyle::font_middle,
              VTStyle::text_placeholder, true, true);
    AddOption(_("《用户协议》"), ID_USER_AGREEMENT, true, VTStyle::padding_almost_none, VTStyle::font_middle,
              VTStyle::color_master, true, true);
    AddOption(_("《隐私政策》"), ID_PRIVACY_POLICY, true, VTStyle::padding_almost_none, VTStyle::font_middle,
              VTStyle::color_master, true, true);
    m_privacyPopup = MakePopup(wxS("PrivacyPolicy.html"), _("隐私政策"));
    m_agreementPopup = MakePopup(wxS("UserAgreement.html"), _("用户协议"));
}

AgreementMenu::~AgreementMenu() {
    // The popups go in the destructor body, while the base part of this window, their parent,
    // still exists.
    delete m_privacyPopup;
    delete m_agreementPopup;
}

// The page is looked up under the working directory at the time of the call: from /opt/app,
// PrivacyPolicy.html gives the file URL of /opt/app/res/PrivacyPolicy.html.
wxString AgreementMenu::PageUrl(const wxString& fileName) {
    wxFileName page(wxGetCwd(), fileName);
    page.AppendDir(wxS("res"));
    return wxFileName::FileNameToURL(page);
}

ProtocolPopup* AgreementMenu::MakePopup(const wxString& fileName, const wxString& title) {
    auto* popup = new ProtocolPopup(PageUrl(fileName), wxEmptyString);
    // Set ahead of Create, so the flag already holds when the window is made.
    popup->m_localOnly = true;
    popup->Create(this, wxBORDER_NONE);
    popup->SetBackgroundColour(*wxWHITE);
    popup->Move(m_popupPos);
    popup->SetSize(m_popupSize);
    popup->m_title = title;
    return popup;
}

// Blocks until the modal loop ends. The callback runs after Hide, on the caller's stack, and a
// result other than the two button ids calls neither.
void AgreementMenu::ShowMenu(const std::function<void()>& accept, const std::function<void()>& refuse) {
    Draw();
    Show();
    VLOG_INFO("The user agreement notice is shown.");
    const int result = ShowModal();
    Hide();
    if (result == ID_ACCEPT) {
        // Calling an empty std::function throws std::bad_function_call, so a caller may pass none.
        if (accept) {
            accept();
        }
    } else if (result == ID_REFUSE) {
        if (refuse) {
            refuse();
        }
    }
}

void AgreementMenu::OnOption(wxCommandEvent& event) {
    if (event.GetId() == ID_USER_AGREEMENT) {
        m_agreementPopup->Show();
    } else if (event.GetId() == ID_PRIVACY_POLICY) {
        m_privacyPopup->Show();
    }
}

// Lays the options out in one row from the left edge of the centred content. With a window 680
// wide and content 600, the row starts at 40 plus the padding.
void AgreementMenu::AdjustOptionPositions() {
    int y = m_optionsTop + VTStyle::padding_almost_none;
    int x = (GetSize().x - m_contentSize.x) / 2 + VTStyle::padding_largest;
    for (auto& entry : m_options) {
        ODBmpButton* option = entry.second;
        option->Move(x, y);
        // The stored number is the gap after an option: one 100 wide with a gap of 4 puts the next
        // 104 further right.
        x += option->GetSize().x + entry.first;
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
