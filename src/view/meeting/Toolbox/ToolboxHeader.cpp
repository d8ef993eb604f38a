/*
 * Turns the current page and the meeting's data into the labels and the row of three buttons. A
 * click changes no page here: each handler passes the wanted state to the parent, and the strip
 * follows when a state event arrives at OnStateChanged, which stores the page, relabels the
 * breadcrumb and has UpdateLayout rebuild the row. The setters work on every page, because they
 * keep the code and the count text in members from which the next state change builds its label.
 */
#include "view/meeting/Toolbox/ToolboxHeader.h"

#include <wx/sizer.h>

#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

enum HeaderWindowId { ID_HEADER_BREAD = 16087, ID_HEADER_PARTICIPANTS = 16088, ID_HEADER_INVITE = 16089 };

// Sizes in this file are written unscaled and multiplied here by the screen's scale.
wxSize ScaledSize(int w, int h) {
    return ScaleSize(w, h, CalcScreenScale());
}

}  // namespace

// The code is kept exactly as passed; only SetInviteCode puts it through FormatInviteCode.
ToolboxHeader::ToolboxHeader(const wxString& inviteCode)
    : m_breadBtn(wxNullBitmap, wxNullBitmap, wxEmptyString, false, false),
      m_participantsBtn(wxNullBitmap, wxNullBitmap, wxEmptyString),
      m_inviteBtn(wxNullBitmap, wxNullBitmap, wxEmptyString, false, false),
      m_inviteCode(inviteCode) {
    Bind(fwEVT_TOOLBOX_STATE, &ToolboxHeader::OnStateChanged, this);
    m_breadBtn.Bind(wxEVT_BUTTON, &ToolboxHeader::OnBread, this);
    m_participantsBtn.Bind(wxEVT_BUTTON, &ToolboxHeader::OnParticipant, this);
    m_inviteBtn.Bind(wxEVT_BUTTON, &ToolboxHeader::OnInvite, this);
}

// The buttons are members: their windows go with them, before the panel's.
ToolboxHeader::~ToolboxHeader() = default;

void ToolboxHeader::PostCreation() {
    TwoStepWindow<wxPanel>::PostCreation();
    m_breadBtn.SetLabel(_("邀请码 "));
    m_participantsBtn.SetLabel(_(" 参会人"));
    m_inviteBtn.SetLabel(_(" 邀请"));
    m_participantsBtn.SetBitmap(LoadScaledBitmap(RES_MEETING_PARTICIPANTS_PNG), wxLEFT);
    m_inviteBtn.SetBitmap(LoadScaledBitmap(RES_MEETING_INVATE_PNG), wxLEFT);
    // The cast gives the braced list one element type; with a ToolButton pointer among the others
    // it could not be deduced.
    for (ODBmpButton* button : {&m_breadBtn, static_cast<ODBmpButton*>(&m_participantsBtn), &m_inviteBtn}) {
        button->SetBackground(VTStyle::color_primary);
        button->SetForeground(*wxWHITE);
    }
    m_breadBtn.SetFont(VTStyle::font_large);
    m_participantsBtn.SetFont(VTStyle::font_default);
    m_inviteBtn.SetFont(VTStyle::font_default);
    m_breadBtn.Create(this, ID_HEADER_BREAD, wxDefaultPosition, ScaledSize(170, 48), wxBORDER_NONE);
    m_participantsBtn.Create(this, ID_HEADER_PARTICIPANTS, wxDefaultPosition, ScaledSize(64, 48), wxBORDER_NONE);
    m_inviteBtn.Create(this, ID_HEADER_INVITE, wxDefaultPosition, ScaledSize(64, 48), wxBORDER_NONE);
    // UpdateLayout fills this sizer and returns early without one, so it must be set before the
    // call below.
    SetSizer(new wxBoxSizer(wxHORIZONTAL));
    // The home look: the code in the breadcrumb, which does nothing there.
    m_breadBtn.SetLabel(_("邀请码 ") + m_inviteCode);
    m_breadBtn.Enable(false);
    UpdateLayout();
}

// Only a code of exactly eight characters gets the gap: "12345678" becomes "1234 5678". A code
// already grouped has nine, so formatting it twice gives the same text.
wxString ToolboxHeader::FormatInviteCode(const wxString& code) {
    wxString shown = code;
    if (shown.length() == 8) {
        shown.insert(4, " ");
    }
    return shown;
}

// The label is stored even before the window exists; a redraw is requested only once there is a
// handle.
void ToolboxHeader::Relabel(ODBmpButton& button, const wxString& label) {
    button.SetLabel(label);
    if (button.GetHandle()) {
        button.DrawSoon();
    }
}

void ToolboxHeader::SetInviteCode(const wxString& code) {
    m_inviteCode = FormatInviteCode(code);
    Relabel(m_breadBtn, _("邀请码 ") + m_inviteCode);
}

void ToolboxHeader::SetParticipants(int count) {
    m_countText = wxString::Format(wxString::FromUTF8("（%d）"), count);
    Relabel(m_participantsBtn, m_countText);
    if (m_state == TOOLBOX_STATE_PARTICIPANTS) {
        Relabel(m_breadBtn, wxString::Format(_(" 参会人%s"), m_countText));
    }
    UpdateLayout();
}

void ToolboxHeader::OnStateChanged(ToolboxStateEvent& event) {
    m_state = event.m_state;
    wxString label;
    switch (m_state) {
        case TOOLBOX_STATE_HOME:
            label = _("邀请码 ") + m_inviteCode;
            break;
        case TOOLBOX_STATE_INVITE:
            label = _(" 邀请");
            break;
        case TOOLBOX_STATE_PARTICIPANTS:
            label = _(" 参会人") + m_countText;
            break;
        case TOOLBOX_STATE_SETTINGS:
            label = _(" 设置");
            break;
        // A state without a title here is remembered, but the buttons and the row stay as they
        // were.
        default:
            return;
    }
    const bool home = m_state == TOOLBOX_STATE_HOME;
    if (home) {
        m_breadBtn.SetBitmap(wxNullBitmap, wxTOP);
    } else {
        m_breadBtn.SetBitmap(LoadScaledBitmap(RES_MEETING_LEFT_ARROW_PNG), wxLEFT);
        m_breadBtn.DoSetBitmap(LoadScaledBitmap(RES_MEETING_LEFT_ARROW_PRESS_PNG),
                               ODBmpButton::State::State_Pressed);
    }
    m_breadBtn.SetLabel(label);
    m_breadBtn.Enable(!home);
    // Leaving these two out of the row is not enough: a window outside the sizer would stay
    // visible at its old place, so they are hidden as well.
    m_participantsBtn.Show(home);
    m_inviteBtn.Show(home);
    UpdateLayout();
}

void ToolboxHeader::UpdateLayout() {
    wxSizer* sizer = GetSizer();
    if (!sizer) {
        return;
    }
    // Passing false detaches the buttons without destroying them, which matters because they are
    // members and are added again below.
    sizer->Clear(false);
    sizer->Add(&m_breadBtn, 5, wxALIGN_CENTER_VERTICAL | wxLEFT, VTStyle::padding_default);
    // The home row is split 5 : 1 : 4 : 1. If 1100 pixels are left after the borders, the
    // breadcrumb gets 500, the gap 100, the participants button 400 and the invite button 100, as
    // far as minimum sizes allow.
    if (m_state == TOOLBOX_STATE_HOME) {
        sizer->AddStretchSpacer(1);
        sizer->Add(&m_participantsBtn, 4, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_less);
        sizer->Add(&m_inviteBtn, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_middle);
    }
    Layout();
    // The buttons draw their look for the size they had; the row may have resized them (the
    // breadcrumb spans the whole row on a sub-page), so they draw again at their new size.
    for (ODBmpButton* button : {&m_breadBtn, static_cast<ODBmpButton*>(&m_participantsBtn), &m_inviteBtn}) {
        if (button->GetHandle() && button->IsShown()) {
            button->DrawSoon();
        }
    }
}

void ToolboxHeader::OnBread(wxCommandEvent& event) {
    event.Skip();
    QueueToolboxState(GetParent(), TOOLBOX_STATE_HOME);
}

void ToolboxHeader::OnParticipant(wxCommandEvent& event) {
    event.Skip();
    QueueToolboxState(GetParent(), TOOLBOX_STATE_PARTICIPANTS);
}

void ToolboxHeader::OnInvite(wxCommandEvent& event) {
    event.Skip();
    QueueToolboxState(GetParent(), TOOLBOX_STATE_INVITE);
}

}  // namespace Fenwyr
}  // namespace Veltrano
