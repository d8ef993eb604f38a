/*
 * Runs the button row at the bottom of the toolbox: leave, microphone, camera and settings on the
 * home page, two host buttons on the participants page. PostCreation creates both sets once; page
 * events and host rights then decide which are shown, and UpdateLayout refills the sizer to match.
 * Clicks go to the meeting controller, the toolbox or the application object, and the toolbox
 * reports states back through calls such as OnSelfState. The handlers, the volume updates and the
 * blink timer share m_muted, m_cameraOff and m_controlEnabled.
 */
#include "view/meeting/Toolbox/ToolboxFooter.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "control/MeetingController.h"
#include "model/Events.h"
#include "util/Log.h"
#include "view/meeting/Toolbox/ToolboxEvents.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

enum FooterWindowId {
    ID_MIC = 16083,
    ID_CAMERA = 16084,
    ID_LEAVE = 16085,
    ID_SETTING = 16086,
    // The more and the mute-all buttons share one id: their handlers are bound on the buttons.
    ID_HOST_BUTTONS = 16092,
};

// Destroy(): a message box whose question is open goes once its loop has returned.
template <class W>
wxSharedPtr<W> OwnedWindow(W* window) {
    return wxSharedPtr<W>(window, [](W* w) { w->Destroy(); });
}

}  // namespace

// m_micIcon starts as the picture that CreateNormalState puts on the microphone, so a first volume
// of 0 changes nothing.
ToolboxFooter::ToolboxFooter(MeetingController* meetingController)
    : m_settingBtn(wxNullBitmap, wxNullBitmap, _("设置"), false, false),
      m_leaveBtn(wxNullBitmap, wxNullBitmap, _("离开")),
      m_micBtn(wxNullBitmap, wxNullBitmap, _("麦克风")),
      m_cameraBtn(wxNullBitmap, wxNullBitmap, _("摄像头")),
      m_muteAllBtn(wxNullBitmap, wxNullBitmap, _("全体静音"), false, false),
      m_moreBtn(wxNullBitmap, wxNullBitmap, _("更多"), false, false),
      m_controlPopup(OwnedWindow(new ControlPopup())),
      m_muteAllBox(OwnedWindow(new vtMessageBox(Style::MESSAGE_BOX_BTN_SIZE, vtMessageBox::STYLE_CENTER,
                                                VTStyle::padding_more, VTStyle::padding_more, true))),
      m_meetingController(meetingController),
      m_micIcon(RES_MEETING_MIC_PNG) {
    m_blinkTimer.SetOwner(this);
    Bind(wxEVT_SHOW, &ToolboxFooter::OnShown, this);
    Bind(fwEVT_TOOLBOX_STATE, &ToolboxFooter::OnStateChange, this);
    Bind(wxEVT_BUTTON, &ToolboxFooter::OnControlPopup, this);
    Bind(wxEVT_TIMER, &ToolboxFooter::OnTimer, this, m_blinkTimer.GetId());
    m_cameraBtn.Bind(wxEVT_BUTTON, &ToolboxFooter::OnCamera, this);
    m_micBtn.Bind(wxEVT_BUTTON, &ToolboxFooter::OnMic, this);
    m_leaveBtn.Bind(wxEVT_BUTTON, &ToolboxFooter::OnHangup, this);
    m_settingBtn.Bind(wxEVT_BUTTON, &ToolboxFooter::OnSetting, this);
    m_muteAllBtn.Bind(wxEVT_BUTTON, &ToolboxFooter::OnMuteAll, this);
    m_moreBtn.Bind(wxEVT_BUTTON, &ToolboxFooter::OnMore, this);
}

// Handlers are unbound and the timer stopped before the members go, so no show event or tick
// reaches a half-destroyed footer.
ToolboxFooter::~ToolboxFooter() {
    Unbind(wxEVT_SHOW, &ToolboxFooter::OnShown, this);
    Unbind(fwEVT_TOOLBOX_STATE, &ToolboxFooter::OnStateChange, this);
    Unbind(wxEVT_TIMER, &ToolboxFooter::OnTimer, this, m_blinkTimer.GetId());
    m_blinkTimer.Stop();
    m_controlPopup.reset();
    m_muteAllBox.reset();
}

bool ToolboxFooter::Show(bool show) {
    return wxPanel::Show(show);
}

void ToolboxFooter::PostCreation() {
    TwoStepWindow<wxPanel>::PostCreation();
    CreateNormalState();
    CreateParticipantState();
    UpdateLayout();
}

void ToolboxFooter::SetPicture(ODBmpButton& button, const wxString& path, wxString& record) {
    record = path;
    button.SetBitmap(LoadScaledBitmap(path), wxTOP);
    button.Draw();
}

void ToolboxFooter::CreateNormalState() {
    const wxSize size(Style::TOOLBOX_ROOTER_BTN_WIDTH, Style::TOOLBOX_ROOTER_BTN_HEIGHT);
    struct HomeButton {
        ODBmpButton* button;
        int id;
        wxString picture;
        wxString* record;
    };
    wxString unused;
    const HomeButton buttons[] = {
        {&m_leaveBtn, ID_LEAVE, RES_MEETING_HANGUP_PNG, &unused},
        {&m_micBtn, ID_MIC, RES_MEETING_MIC_PNG, &m_micPicture},
        {&m_cameraBtn, ID_CAMERA, RES_MEETING_CAMERA_PNG, &m_cameraPicture},
        {&m_settingBtn, ID_SETTING, RES_MEETING_SETTING_PNG, &unused},
    };
    for (const HomeButton& b : buttons) {
        b.button->SetBackground(VTStyle::color_primary);
        b.button->SetForeground(*wxWHITE);
        b.button->SetFont(VTStyle::font_default);
        b.button->m_gap = 0;
        b.button->Create(this, b.id, wxDefaultPosition, size, wxBORDER_NONE);
        SetPicture(*b.button, b.picture, *b.record);
    }
    UpdateLayout();
}

// Both host buttons start hidden; OnStateChange or EnableControl shows them once the participants
// page is open and the user has host rights.
void ToolboxFooter::CreateParticipantState() {
    const wxSize size(Style::BTN_MUTE_ALL_WIDTH, Style::BTN_MUTE_ALL_HEIGHT);
    for (ODBmpButton* b : {&m_moreBtn, &m_muteAllBtn}) {
        b->SetForeground(*wxWHITE);
        b->DoSetForeground(Style::BTN_MUTE_ALL_BG_PRESS, ODBmpButton::State::State_Pressed);
        // Half the height as radius rounds the short ends into half circles: a height of 32 gives
        // 16.
        b->m_radius = size.y / 2.0;
        b->SetFont(VTStyle::font_default);
        b->m_align = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    }
    m_moreBtn.SetBackground(VTStyle::color_primary);
    m_moreBtn.DoSetBorderColour(VTStyle::color_gray, ODBmpButton::State::State_Normal);
    m_moreBtn.m_borderWidth = 1;
    m_muteAllBtn.SetBackground(VTStyle::color_master);
    m_muteAllBtn.DoSetBorderColour(VTStyle::color_master, ODBmpButton::State::State_Normal);
    m_moreBtn.Create(this, ID_HOST_BUTTONS, wxDefaultPosition, size, wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_muteAllBtn.Create(this, ID_HOST_BUTTONS, wxDefaultPosition, size, wxBORDER_NONE | wxTAB_TRAVERSAL);
    m_moreBtn.Hide();
    m_muteAllBtn.Hide();

    m_muteAllBox->SetBackgroundColour(VTStyle::color_white);
    m_muteAllBox->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, Style::MESSAGE_BOX_SIZE,
                         wxBORDER_NONE | wxSTAY_ON_TOP);
    m_muteAllBox->Draw();
    m_muteAllBox->Hide();

    m_controlPopup->SetBackgroundColour(VTStyle::color_black);
    m_controlPopup->Create(this, wxBORDER_NONE);
    m_controlPopup->Move(Style::MEETING_OPTIONS_POS);
}

// ---- Called by the toolbox ----

void ToolboxFooter::OnSelfState(ParticipantState state) {
    if (state == PARTICIPANT_AUDIO_ON) {
        m_muted = false;
        m_micPicture = RES_MEETING_MIC_PNG;
        m_micBtn.SetBitmap(LoadScaledBitmap(m_micPicture), wxTOP);
    } else if (state == PARTICIPANT_AUDIO_MUTED) {
        m_muted = true;
        m_micPicture = RES_MEETING_MIC_CLOSED_PNG;
        m_micBtn.SetBitmap(LoadScaledBitmap(m_micPicture), wxTOP);
    }
    m_micBtn.Draw();
}

// Splits 0 to 32767 into quarters of 8192. For example, 8191 is still in the first, 8192 moves to
// the half picture and 24576 to the full one; zero and negative values give the plain microphone.
wxString ToolboxFooter::VolumeIcon(int volume) {
    if (volume <= 0) {
        return RES_MEETING_MIC_PNG;
    }
    if (volume <= 8191) {
        return RES_MEETING_MIC_Q_PNG;
    }
    if (volume <= 16383) {
        return RES_MEETING_MIC_HALF_PNG;
    }
    if (volume <= 24575) {
        return RES_MEETING_MIC_3Q_PNG;
    }
    return RES_MEETING_MIC_FULL_PNG;
}

// A muted microphone keeps its closed picture whatever the volume. Levels in the same band return
// before a bitmap is loaded: after 9000, a report of 12000 does no work.
void ToolboxFooter::SetVolume(int volume) {
    if (m_muted) {
        return;
    }
    const wxString icon = VolumeIcon(volume);
    if (icon == m_micIcon) {
        return;
    }
    m_micIcon = icon;
    SetPicture(m_micBtn, icon, m_micPicture);
}

void ToolboxFooter::OnSelfVideoState(bool on) {
    m_cameraOff = !on;
    SetPicture(m_cameraBtn, on ? RES_MEETING_CAMERA_DOT_PNG : RES_MEETING_CAMERA_CLOSED_PNG, m_cameraPicture);
}

// The right is stored on any page; the buttons change at once only if the participants page is
// open, otherwise OnStateChange applies it later.
void ToolboxFooter::EnableControl(bool enable) {
    m_controlEnabled = enable;
    if (m_state == TOOLBOX_STATE_PARTICIPANTS) {
        m_muteAllBtn.Show(enable);
        m_moreBtn.Show(enable);
        UpdateLayout();
    }
    // A host may unmute whatever the rule for participants says.
    if (enable) {
        m_unmuteSelfEnabled = true;
    }
}

// While the local user has host rights the rule does not touch their own microphone, but the
// control popup is told in either case.
void ToolboxFooter::EnableUnmuteSelf(bool enable) {
    if (!m_controlEnabled) {
        m_unmuteSelfEnabled = enable;
    }
    m_controlPopup->SetUnmuteSelfEnabled(enable);
}

void ToolboxFooter::OnLocked(bool locked) {
    m_controlPopup->SetLocked(locked);
}

// Ending the loop with ID_CANCEL makes ShowModal in OnMuteAll return and mute nobody. The IsModal
// test is needed because EndModal is valid only while the box runs modally.
void ToolboxFooter::Restore() {
    if (m_muteAllBox && m_muteAllBox->IsModal()) {
        m_muteAllBox->EndModal(vtMessageBox::ID_CANCEL);
    }
}

// ---- Page state and layout ----

void ToolboxFooter::OnStateChange(ToolboxStateEvent& event) {
    m_state = event.m_state;
    const bool home = m_state != TOOLBOX_STATE_INVITE && m_state != TOOLBOX_STATE_PARTICIPANTS;
    const bool host = m_state == TOOLBOX_STATE_PARTICIPANTS && m_controlEnabled;
    for (ODBmpButton* b : {static_cast<ODBmpButton*>(&m_leaveBtn), static_cast<ODBmpButton*>(&m_micBtn),
                           static_cast<ODBmpButton*>(&m_cameraBtn), &m_settingBtn}) {
        b->Show(home);
    }
    m_muteAllBtn.Show(host);
    m_moreBtn.Show(host);
    UpdateLayout();
}

void ToolboxFooter::UpdateLayout() {
    wxSizer* sizer = GetSizer();
    if (!sizer) {
        sizer = new wxBoxSizer(wxHORIZONTAL);
        SetSizer(sizer);
    }
    // Passing false detaches the items without destroying the windows, which are members of the
    // footer and must not be deleted by the sizer.
    sizer->Clear(false);
    if (m_state == TOOLBOX_STATE_HOME) {
        for (wxWindow* b : {static_cast<wxWindow*>(&m_leaveBtn), static_cast<wxWindow*>(&m_micBtn),
                            static_cast<wxWindow*>(&m_cameraBtn), static_cast<wxWindow*>(&m_settingBtn)}) {
            sizer->Add(b, 0, wxALIGN_CENTER_VERTICAL | wxTOP, 3);
        }
    } else if (m_state == TOOLBOX_STATE_PARTICIPANTS) {
        sizer->AddStretchSpacer(1);
        sizer->Add(&m_moreBtn, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_default);
        sizer->Add(&m_muteAllBtn, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_default);
    }
    Layout();
}

// ---- Handlers ----

void ToolboxFooter::OnShown(wxShowEvent& event) {
    if (event.IsShown()) {
        m_blinkTimer.Start(BLINK_INTERVAL_MS);
    } else {
        if (m_controlPopup && m_controlPopup->IsShown()) {
            m_controlPopup->Dismiss();
        }
        m_blinkTimer.Stop();
    }
    event.Skip();
}

// With m_blinkOn true a tick sets the plain camera and clears the flag, and the next tick sets the
// DOT picture. A camera that is off keeps its closed picture.
void ToolboxFooter::OnTimer(wxTimerEvent&) {
    if (m_cameraOff) {
        return;
    }
    SetPicture(m_cameraBtn, m_blinkOn ? RES_MEETING_CAMERA_PNG : RES_MEETING_CAMERA_DOT_PNG, m_cameraPicture);
    m_blinkOn = !m_blinkOn;
}

// A button handler that calls Skip sends its event here, and this Skip sends it on to the toolbox,
// whose OnClick restarts the idle countdown.
void ToolboxFooter::OnControlPopup(wxCommandEvent& event) {
    event.Skip();
}

// The footer does not switch its own state: the event goes to the toolbox, which changes the page
// and queues a copy back to OnStateChange.
void ToolboxFooter::OnSetting(wxCommandEvent& event) {
    event.Skip();
    QueueToolboxState(GetParent(), TOOLBOX_STATE_SETTINGS);
}

void ToolboxFooter::OnHangup(wxCommandEvent& event) {
    event.Skip();
    if (GetParent()) {
        GetParent()->Show(false);
    }
    QueueToApplication(new HangupEvent(fwEVT_HANG_UP, 0));
}

// Takes one of three ways: mute, unmute, or a toast when the user is muted and may not unmute.
// Without a controller nothing happens.
void ToolboxFooter::OnMic(wxCommandEvent& event) {
    event.Skip();
    if (!m_meetingController) {
        return;
    }
    // The callbacks capture a copy of the id and not the footer, so they do not depend on the
    // footer still existing when the answer comes.
    const std::string uid = m_selfUid;
    if (!m_muted) {
        m_meetingController->Mute([uid](int err) {
            if (err != 0) {
                VLOG_WARNING("Mute failed!! error = %d", err);
                return;
            }
            QueueToApplication(MakeAudioMuteEvent(0, uid, true).Clone());
        });
    } else if (m_unmuteSelfEnabled) {
        m_meetingController->Demute([uid](int err) {
            if (err != 0) {
                VLOG_WARNING("Demute failed!! error = %d", err);
                return;
            }
            QueueToApplication(MakeAudioMuteEvent(0, uid, false).Clone());
        });
    } else {
        QueueToast({_("主持人已禁止参会人"), _("自行取消静音")}, RES_TOAST_MUTE_PNG);
    }
}

// Unlike the microphone, the camera changes its picture and timer at the click, before the
// controller answers.
void ToolboxFooter::OnCamera(wxCommandEvent& event) {
    event.Skip();
    if (m_cameraOff) {
        SetPicture(m_cameraBtn, RES_MEETING_CAMERA_DOT_PNG, m_cameraPicture);
        m_blinkTimer.Start(BLINK_INTERVAL_MS);
        if (m_meetingController) {
            m_meetingController->DemuteVideo([](int err) {
                if (err != 0) {
                    VLOG_WARNING("UnmuteVideo failed!! error = %d", err);
                }
            });
        }
    } else {
        SetPicture(m_cameraBtn, RES_MEETING_CAMERA_CLOSED_PNG, m_cameraPicture);
        m_blinkTimer.Stop();
        if (m_meetingController) {
            m_meetingController->MuteVideo([](int err) {
                if (err != 0) {
                    VLOG_WARNING("MuteVideo failed!! error = %d", err);
                }
            });
        }
    }
    // Flipped before the event is built, so the event carries the new state: starting from off,
    // m_cameraOff becomes false and the application receives false.
    m_cameraOff = !m_cameraOff;
    QueueToApplication(new CameraMuteEvent(fwEVT_CAMERA_MUTE, 0, m_cameraOff));
}

// ShowModal waits in a nested event loop, so other events are handled while the question is open,
// including a disconnect that ends it through Restore.
void ToolboxFooter::OnMuteAll(wxCommandEvent& event) {
    event.Skip();
    const bool forbid = m_controlPopup->GetForbidButton()->IsSelected();
    vtMessageBox& box = *m_muteAllBox;
    box.SetFont(VTStyle::font_largest);
    box.SetForegroundColour(VTStyle::text_secondary);
    box.SetMessage(_("全体静音"), 0);
    box.SetExtendMessage(_("所有以及新加入的参会人都会被静音"), VTStyle::padding_default, VTStyle::font_more,
                         VTStyle::text_placeholder, 0);
    // The box is reused, so the buttons of the previous question go before new ones are added.
    box.ClearButtons();
    box.AddOption(_("禁止参会人自行解除静音"), MUTE_ALL_OPTION_ID, forbid, VTStyle::padding_default,
                  VTStyle::font_more, VTStyle::text_placeholder, false, false);
    box.AddButton(_("取消"), vtMessageBox::ID_CANCEL, VTStyle::color_white, VTStyle::color_secondary,
                  VTStyle::color_slight, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    box.AddButton(_("全体静音"), vtMessageBox::ID_AFFIRMATIVE, VTStyle::color_master, VTStyle::text_primary,
                  VTStyle::color_background, VTStyle::font_large, vtMessageBox::BUTTON_PILL_BORDER);
    // Only the affirmative answer acts: Esc or the close box mute nobody.
    if (box.ShowModal() != vtMessageBox::ID_AFFIRMATIVE || !m_meetingController) {
        return;
    }
    const bool forbidSelfUnmute = box.GetOption(MUTE_ALL_OPTION_ID);
    const wxString failure = _("网络异常，请检查网络后重试");
    // The option is a ban while the last argument is a permission, hence the negation: a ticked
    // option passes false.
    m_meetingController->MuteAll(
        [failure](int err) {
            if (err == 0) {
                QueueToApplication(MakeAudioMuteEvent(1, std::string(), true).Clone());
                return;
            }
            VLOG_WARNING("Mute all failed. err = %d", err);
            QueueToast({failure}, RES_TOAST_POINT_PNG);
        },
        true, !forbidSelfUnmute);
}

// A second click closes the popup. Its x follows the footer: at screen x 300 with a padding of 10
// it opens at 310, while y stays as it was.
void ToolboxFooter::OnMore(wxCommandEvent& event) {
    event.Skip();
    if (m_controlPopup->IsShown()) {
        m_controlPopup->Dismiss();
        return;
    }
    m_controlPopup->Move(GetScreenPosition().x + VTStyle::padding_default, m_controlPopup->GetPosition().y);
    m_controlPopup->Popup();
}

}  // namespace Fenwyr
}  // namespace Veltrano
