#pragma once

#include <wx/panel.h>

#include "view/meeting/Toolbox/ToolButton.h"
#include "view/meeting/Toolbox/ToolboxStateEvent.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

// The toolbox's top strip. On the home page: the invitation code on the left, the
// participants and invite buttons on the right; on the other pages: a breadcrumb (back arrow
// and the page's title) that returns to the home page. Follows the page through the state
// events the toolbox forwards; the row is rebuilt on every page change.
class ToolboxHeader : public TwoStepWindow<wxPanel> {
public:
    explicit ToolboxHeader(const wxString& inviteCode);
    ~ToolboxHeader() override;

    // Eight characters show as two groups of four; relabels the breadcrumb at once.
    void SetInviteCode(const wxString& code);
    // "（n）" on the participants button (and the breadcrumb on the participants page).
    void SetParticipants(int count);

    static wxString FormatInviteCode(const wxString& code);

    ODBmpButton& GetBreadButton() { return m_breadBtn; }
    ToolButton& GetParticipantsButton() { return m_participantsBtn; }
    ODBmpButton& GetInviteButton() { return m_inviteBtn; }
    int GetState() const { return m_state; }

protected:
    void PostCreation() override;

private:
    void OnStateChanged(ToolboxStateEvent& event);
    void OnBread(wxCommandEvent& event);
    void OnParticipant(wxCommandEvent& event);
    void OnInvite(wxCommandEvent& event);
    void UpdateLayout();
    void Relabel(ODBmpButton& button, const wxString& label);

    ODBmpButton m_breadBtn;
    ToolButton m_participantsBtn;
    ODBmpButton m_inviteBtn;
    wxString m_inviteCode;
    wxString m_countText;
    int m_state = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
