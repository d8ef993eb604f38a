/*
 * Decides from the current media state what a click means, asks first where a share or the
 * whiteboard would be replaced, opened or closed, and then requests the view. Control runs from
 * OnSharing or OnWhiteboard, through Ask where a question is needed, to SwitchView, which sends
 * the event to the application and sets the new state at once without waiting for a reply.
 * SetState is also open to callers outside, so m_state may move while Ask is waiting for its
 * answer.
 */
#include "view/meeting/Toolbox/ToolboxHome.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "model/Events.h"
#include "view/meeting/Toolbox/ToolboxEvents.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// These numbers overlap with those of View but mean other things: 2 is a received share here and
// the whiteboard there. SwitchView takes one of each as plain int, so swapped arguments would
// still compile.
enum MediaStateValue {
    MEDIA_VIDEO = 0,
    MEDIA_SENDING_SHARE = 1,
    MEDIA_RECEIVING_SHARE = 2,
    MEDIA_WHITEBOARD = 3
};
enum View { VIEW_VIDEO = 0, VIEW_SHARING = 1, VIEW_WHITEBOARD = 2 };

}  // namespace

// The widgets are built here without windows. PostCreation creates those of the box and the
// sharing button.
ToolboxHome::ToolboxHome()
    : m_sharingBtn(new ODBmpButton(wxNullBitmap, LoadScaledBitmap(RES_MEETING_START_SHARING_PNG),
                                   _("屏幕共享"), false, false)),
      m_whiteboardBtn(new ODBmpButton(wxNullBitmap, LoadScaledBitmap(RES_MEETING_ENTER_WB_PNG), _("互动白板"),
                                      false, false)),
      m_messageBox(new vtMessageBox(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER,
                                    VTStyle::padding_more, VTStyle::padding_more, true)) {
    Bind(wxEVT_PAINT, &ToolboxHome::OnPaint, this);
    m_sharingBtn->Bind(wxEVT_BUTTON, &ToolboxHome::OnSharing, this);
    m_whiteboardBtn->Bind(wxEVT_BUTTON, &ToolboxHome::OnWhiteboard, this);
}

ToolboxHome::~ToolboxHome() {
    // An open question ends, and its box goes once its loop has returned.
    m_messageBox->Destroy();
    // Deleting the sharing button while the panel still exists removes it from the panel's
    // children, so the base destructor does not delete it a second time. The whiteboard button has
    // no parent that could delete it.
    delete m_sharingBtn;
    delete m_whiteboardBtn;
}

void ToolboxHome::PostCreation() {
    TwoStepWindow<wxPanel>::PostCreation();
    m_messageBox->SetBackgroundColour(VTStyle::color_white);
    m_messageBox->Create(this, Style::MESSAGE_BOX_SIZE);
    m_messageBox->SetFont(VTStyle::font_largest.Bold());
    m_messageBox->SetForegroundColour(VTStyle::text_secondary);
    m_messageBox->m_maskColour = *wxBLACK;
    // Turns a fraction into an alpha of 0 to 255, dropping the remainder: a fraction of 0.5 would
    // give 127.
    m_messageBox->m_maskAlpha = static_cast<unsigned char>(255 * VTStyle::alpha_btn_disable);
    m_messageBox->Draw();
    m_messageBox->AddButton(_("取消"), vtMessageBox::ID_CANCEL, VTStyle::color_white, VTStyle::text_secondary,
                            VTStyle::color_slight, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    m_messageBox->AddButton(_("确定"), vtMessageBox::ID_AFFIRMATIVE, VTStyle::color_master,
                            VTStyle::text_primary, wxNullColour, VTStyle::font_large,
                            vtMessageBox::BUTTON_PILL_BORDER);
    m_messageBox->Hide();

    m_sharingBtn->Create(this, wxID_ANY, wxDefaultPosition, Style::TOOLBOX_HOME_BTN_SIZE, wxBORDER_NONE);
    m_sharingBtn->SetFont(VTStyle::font_middle);
    m_sharingBtn->m_radius = VTStyle::radius_big;
    m_sharingBtn->SetBackground(VTStyle::color_secondary);
    m_sharingBtn->SetForeground(VTStyle::text_primary);
    m_sharingBtn->DoSetBitmap(LoadScaledBitmap(RES_MEETING_STOP_SHARING_PNG),
                              ODBmpButton::State::State_Pressed);
    m_sharingBtn->DoSetForeground(VTStyle::color_master, ODBmpButton::State::State_Pressed);
    m_sharingBtn->Draw();

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // Equal stretch on both sides centres the button, which keeps its own width because its
    // proportion is 0.
    sizer->AddStretchSpacer(1);
    sizer->Add(m_sharingBtn, 0, wxALIGN_CENTER_VERTICAL);
    sizer->AddStretchSpacer(1);
    SetSizer(sizer);
    Layout();
}

// Labels and selection depend on the new state alone, so repeating a call gives the same result. A
// received share selects the sharing button but keeps the label for starting one, in line with
// OnSharing, where a click then offers to replace that share.
void ToolboxHome::SetState(int state) {
    m_state = state;
    m_whiteboardBtn->SetLabel(state == MEDIA_WHITEBOARD ? _("关闭白板") : _("互动白板"));
    m_whiteboardBtn->SetSelected(state == MEDIA_WHITEBOARD);
    m_sharingBtn->SetLabel(state == MEDIA_SENDING_SHARE ? _("结束共享") : _("屏幕共享"));
    m_sharingBtn->SetSelected(state == MEDIA_SENDING_SHARE || state == MEDIA_RECEIVING_SHARE);
}

wxWindowList ToolboxHome::GetTopWindows() const {
    wxWindowList windows;
    windows.push_back(m_messageBox);
    return windows;
}

void ToolboxHome::SwitchView(int view, int state) {
    QueueToApplication(new SwitchViewEvent(fwEVT_SWITCH_VIEW, 0, view));
    SetState(state);
}

// One box serves all the questions, so both texts are set again on each call. The call returns
// only when the box is answered, and a result other than the affirmative one counts as no.
bool ToolboxHome::Ask(const wxString& message, const wxString& extended) {
    m_messageBox->SetMessage(message, 0);
    m_messageBox->SetExtendMessage(extended, VTStyle::padding_default, VTStyle::font_more,
                                   VTStyle::text_placeholder, 0);
    if (m_messageBox->GetHandle()) {
        m_messageBox->Draw();
    }
    return m_messageBox->ShowModal() == vtMessageBox::ID_AFFIRMATIVE;
}

// Ending one's own share needs no question: state 1 goes straight to the video view and state 0.
// States 2 and 3 ask first, and state 0 starts sharing directly.
void ToolboxHome::OnSharing(wxCommandEvent& event) {
    event.Skip();
    switch (m_state) {
        case MEDIA_SENDING_SHARE:
            SwitchView(VIEW_VIDEO, MEDIA_VIDEO);
            break;
        case MEDIA_RECEIVING_SHARE:
        case MEDIA_WHITEBOARD:
            ApplyStartSharing();
            break;
        default:
            SwitchView(VIEW_SHARING, MEDIA_SENDING_SHARE);
            break;
    }
}

void ToolboxHome::ApplyStartSharing() {
    // OnSharing calls this only for a received share or the whiteboard, so the second text can
    // stand for the whiteboard.
    const wxString extended = m_state == MEDIA_RECEIVING_SHARE
                                  ? _("发起共享后将替换当前正在进行的共享")
                                  : _("所有参会人将退出互动白板，并看到你共享的桌面内容");
    if (Ask(_("屏幕共享"), extended)) {
        SwitchView(VIEW_SHARING, MEDIA_SENDING_SHARE);
    }
}

void ToolboxHome::OnWhiteboard(wxCommandEvent& event) {
    event.Skip();
    if (m_state == MEDIA_WHITEBOARD) {
        OnExitWhiteboard();
    } else {
        OnEnterWhiteboard();
    }
}

void ToolboxHome::OnEnterWhiteboard() {
    // The state may change while the question is open: act only if it still holds.
    if (Ask(_("开启互动白板"), _("所有参会人将进入互动白板")) && m_state != MEDIA_WHITEBOARD) {
        SwitchView(VIEW_WHITEBOARD, MEDIA_WHITEBOARD);
    }
}

void ToolboxHome::OnExitWhiteboard() {
    // The state is tested after the box has closed: if a share has come in meanwhile and m_state
    // is 2, a yes is dropped and the view stays.
    if (Ask(_("关闭互动白板"), _("所有参会人将退出互动白板，白板内容保留至会议结束")) &&
        m_state == MEDIA_WHITEBOARD) {
        SwitchView(VIEW_VIDEO, MEDIA_VIDEO);
    }
}

void ToolboxHome::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(wxPen(VTStyle::color_primary, 1));
    dc.SetBrush(wxBrush(VTStyle::color_primary));
    const wxSize size = GetClientSize();
    // One-pixel lines down both edges: on a page 400 wide they stand at x 0 and x 399.
    dc.DrawRectangle(0, 0, 1, size.y);
    dc.DrawRectangle(size.x - 1, 0, 1, size.y);
}

}  // namespace Fenwyr
}  // namespace Veltrano
