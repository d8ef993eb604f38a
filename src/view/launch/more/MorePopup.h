#pragma once

#include <functional>

#include <wx/button.h>
#include <wx/popupwin.h>
#include <wx/sizer.h>

#include "view/launch/more/FeedbackPopup.h"
#include "view/launch/more/SettingPopup.h"
#include "view/widget/ModalPopup.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

class SettingController;

// The launch screen's More menu: up to three options, "设置" (settings), "反馈" (feedback; not with
// a private server) and "关于" (About). Releasing an option opens its card in a full-screen mask
// and then closes the menu. The settings and feedback cards are built once, with the menu, and
// reused at every opening. The About box belongs to the software-update screens: the application
// hands the menu the call that opens it (SetAboutOpener).
//
// The bottom bar constructs the menu with the client's SettingController (passed on to the
// settings card, not owned), creates it with Create(parent, wxBORDER_NONE), sizes it to
// 80 x (12 + 42 x GetOptionCount()) and pops it up above its More button. GUI thread only.
class MorePopup : public TwoStepWindow<wxPopupTransientWindow> {
public:
    explicit MorePopup(SettingController* controller);
    ~MorePopup() override;

    // 2 with a private server configured, else 3.
    static int GetOptionCount();

    // What the About option runs (shows the About box); without one the option only closes the
    // menu.
    void SetAboutOpener(std::function<void()> open) { m_openAbout = std::move(open); }

    wxButton& GetSettingButton() { return m_settingButton; }
    wxButton& GetFeedbackButton() { return m_feedbackButton; }
    wxButton& GetAboutButton() { return m_aboutButton; }
    ModalPopup<FeedbackPopup>& GetFeedbackModal() { return m_feedbackModal; }
    ModalPopup<SettingPopup>& GetSettingModal() { return m_settingModal; }
    SettingPopup* GetSettingPopup() const { return m_settingModal.GetContent(); }

protected:
    void PostCreation() override;

private:
    void OnShow(wxShowEvent& event);
    void OnPaint(wxPaintEvent& event);

    void OnSettingBtnLeftDown(wxMouseEvent& event);
    void OnSettingBtnLeftUp(wxMouseEvent& event);
    void OnSettingBtnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnFeedbackBtnLeftDown(wxMouseEvent& event);
    void OnFeedbackBtnLeftUp(wxMouseEvent& event);
    void OnFeedbackBtnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnAboutBtnLeftDown(wxMouseEvent& event);
    void OnAboutBtnLeftUp(wxMouseEvent& event);
    void OnAboutBtnMouseCaptureLost(wxMouseCaptureLostEvent& event);

    // The shared steps of every option: the pressed look, and on release the plain look, the
    // option's card, then the menu's own closing on the next turn of the loop.
    void Press(wxButton& option);
    void Unpress(wxButton& option);
    void Release(wxButton& option, const std::function<void()>& open);

    wxButton m_settingButton;
    wxButton m_feedbackButton;
    wxButton m_aboutButton;
    ModalPopup<FeedbackPopup> m_feedbackModal;
    ModalPopup<SettingPopup> m_settingModal;
    std::function<void()> m_openAbout;
    wxBoxSizer* m_sizer = nullptr;
    int m_gap;
    wxSize m_optionSize;
    wxSize m_feedbackSize;
    wxSize m_settingSize;
};

}  // namespace Fenwyr
}  // namespace Veltrano
