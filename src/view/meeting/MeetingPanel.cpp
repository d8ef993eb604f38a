/*
 * Lays out the meeting screen for four media states (video, sending a share, receiving one,
 * whiteboard), two view layouts and one or two displays. Each state method stores m_mediaState,
 * shows or hides the bars and boxes, then calls AdjustDisplayMode, which places the paged box, the
 * floating box and the page buttons. HideAll and Restore minimise the panel and replay the stored
 * state, with m_hidden holding windows back meanwhile. A focused video covers this with its own
 * box until the focus ends. The methods work on windows made in PostCreation, so creation must
 * come before any state change.
 */
#include "view/meeting/MeetingPanel.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/statbmp.h>
#include <wx/utils.h>

#include "control/MeetingController.h"
#include "service/AnnotationService.h"
#include "util/Log.h"
#include "view/Translate.h"
#include "view/comp/FlatVideoBoxImpl.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/meeting/SecondFrame.h"
#include "view/meeting/Sharingbar.h"
#include "view/meeting/Titlebar.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/widget/PopupBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Stacking.h"
#include "view/widget/Style.h"
#include "view/widget/TooltipPopup.h"
#include "view/widget/VideoRender.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// The toolbox closes by itself after this time: 5 seconds when it opens on joining, 15 seconds
// when the user opens it.
constexpr int TOOLBOX_JOIN_MS = 5000;
constexpr int TOOLBOX_MENU_MS = 15000;
// Least time between two page turns. The check uses <=, so a press exactly 1000 ms after the last
// turn is still ignored.
constexpr long PAGE_ROLL_GUARD_MS = 1000;
constexpr long FRAME_STYLE = wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR;

wxBitmap LoadPicture(const wxString& path) {
    // Silences wxWidgets' log messages for the length of this function.
    wxLogNull quiet;  // a missing picture leaves its window empty
    return LoadScaledBitmap(path);
}

// An unsigned tag of a tile (the numbers of previews, the active video and shares).
bool UnsignedTag(const wxAny& tag, unsigned long long& out) {
    // Widens the tag to one type, so that tags stored with different unsigned widths can be
    // compared by value. A text tag, such as the user id compared in OnParticipantLeave, gives
    // false and leaves out untouched.
    if (tag.CheckType<unsigned int>()) {
        out = tag.As<unsigned int>();
        return true;
    }
    if (tag.CheckType<unsigned long>()) {
        out = tag.As<unsigned long>();
        return true;
    }
    if (tag.CheckType<unsigned long long>()) {
        out = tag.As<unsigned long long>();
        return true;
    }
    return false;
}

bool TileHasTag(VideoRender* tile, unsigned long long tag) {
    unsigned long long held = 0;
    // An empty box passes a null tile here and simply does not match.
    return tile && UnsignedTag(tile->Tag(), held) && held == tag;
}

}  // namespace

// The annotation service is owned and deleted by the destructor; the two controllers are not. The
// whiteboard object gets callbacks instead of values, so it reads link data and media state when
// it needs them. Since m_lastPageRoll starts at the present time, page turns are refused during
// the panel's first second.
MeetingPanel::MeetingPanel(MeetingController* meetingController, SettingController* settingController,
                           const std::string& confServiceUrl, const std::string& userId,
                           const std::string& accessToken, AnnotationService* annotation)
    : m_meetingController(meetingController),
      m_settingController(settingController),
      m_confServiceUrl(confServiceUrl),
      m_userId(userId),
      m_accessToken(accessToken),
      m_annotation(annotation),
      m_lastPageRoll(wxDateTime::UNow()),
      m_whiteboard([this] { return WhiteboardValues(); }, [this] { return m_mediaState == MEDIA_WHITEBOARD; },
                   [this] { ShowFocusVideoBox(false); }) {
    // Only the C++ objects are made here; their windows follow in PostCreation. Until then OnSize
    // has to test for a handle before it touches the large box.
    m_staticBox = new StaticVideoBoxImpl();
    m_flatBox = new FlatVideoBoxImpl();
    m_slideBox = new SlideVideoBoxImpl(Style::SLIDE_VIDEO_RENDERER_SIZE.GetWidth(),
                                       Style::SLIDE_VIDEO_RENDERER_SIZE.GetHeight(), 4);
    m_galleryBox = new GalleryVideoBox(false);
    SetBackgroundColour(*wxBLACK);
    Bind(wxEVT_SIZE, &MeetingPanel::OnSize, this);
    m_tooltipTimer.Bind(wxEVT_TIMER, &MeetingPanel::OnTooltipTimer, this);
    // A click may come from the large box or from the panel's bare background; both go to the same
    // handler.
    m_staticBox->Bind(wxEVT_COMMAND_LEFT_CLICK, &MeetingPanel::OnStaticVideoBoxClicked, this);
    Bind(wxEVT_COMMAND_LEFT_CLICK, &MeetingPanel::OnStaticVideoBoxClicked, this);
}

MeetingPanel::~MeetingPanel() {
    // Comes before the deletions, because ending the focus still uses the focus box.
    CloseWhiteboard();
    m_tooltipTimer.Stop();
    m_toolbox.reset();
    m_leftTooltip.reset();
    m_rightTooltip.reset();
    m_leftMenu.reset();
    m_rightMenu.reset();
    VLOG_DEBUG("menu destroy");
    m_pageUp.reset();
    m_pageDown.reset();
    delete m_titlebar;
    delete m_sharingbar;
    // With two displays some of these boxes are children of the second frame. They go before it,
    // as wxWidgets destroys a window's children along with the window, and a later delete here
    // would then hit a freed object.
    delete m_staticBox;
    delete m_flatBox;
    delete m_slideBox;
    delete m_galleryBox;
    delete m_focusBox;
    delete m_secondFrame;  // with its box
    delete m_annotation;
}

void MeetingPanel::PostCreation() {
    TwoStepWindow<wxPanel>::PostCreation();
    const wxSize client = GetClientSize();

    m_titlebar = new Titlebar(this, Style::TITLEBAR_SIZE.GetWidth(), Style::TITLEBAR_SIZE.GetHeight());
    m_titlebar->Move(0, 0);
    m_sharingbar =
        new Sharingbar(this, Style::SHARINGBAR_SIZE.GetWidth(), Style::SHARINGBAR_SIZE.GetHeight());
    // Starts at the title bar's right end, moved left by the default padding less one pixel, so
    // the two bars overlap slightly.
    m_sharingbar->Move(Style::TITLEBAR_SIZE.GetWidth() - VTStyle::padding_default + 1, 0);

    m_toolbox = std::make_shared<Toolbox>();
    m_toolbox->Create(this, m_meetingNumber, m_settingController, m_meetingController);

    m_leftMenu = std::make_shared<PopupBmpButton>(this, LoadPicture(RES_MEETING_FLATMENUL_PNG));
    m_leftMenu->Move(Style::LEFT_MENU_POSITION);
    m_leftMenu->SetPressedBitmap(LoadPicture(RES_MEETING_FLATMENUL_PRESS_PNG));
    m_leftMenu->Bind(wxEVT_BUTTON, &MeetingPanel::OnLeftMenu, this);
    m_rightMenu = std::make_shared<PopupBmpButton>(this, LoadPicture(RES_MEETING_FLATMENUR_PNG));
    m_rightMenu->Move(Style::RIGHT_MENU_POSITION);
    m_rightMenu->SetPressedBitmap(LoadPicture(RES_MEETING_FLATMENUR_PRESS_PNG));
    m_rightMenu->Bind(wxEVT_BUTTON, &MeetingPanel::OnRihtMenu, this);

    // The large box fills the client area and is put at the bottom of the stacking order, so the
    // other child windows stay visible above it.
    m_staticBox->Create(this, wxID_ANY, wxDefaultPosition, client, wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_staticBox->Show();
    m_staticBox->Lower();

    m_flatBox->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, FRAME_STYLE);

    m_slideBox->SetOriginPosition(Style::SLIDE_VIDEO_BOX_POS);
    m_slideBox->Create(this, wxID_ANY, wxEmptyString, Style::SLIDE_VIDEO_BOX_POS,
                       Style::SLIDE_VIDEO_RENDERER_SIZE, FRAME_STYLE);
    m_slideBox->Hide();

    m_galleryBox->Create(this, wxDefaultPosition, client);

    m_pageUp = std::make_shared<PopupBmpButton>(this, LoadPicture(RES_MEETING_PAGEUP_PNG));
    m_pageUp->Move(Style::VIDEO_PAGEUP_POSITION);
    m_pageUp->Hide();
    m_pageDown = std::make_shared<PopupBmpButton>(this, LoadPicture(RES_MEETING_PAGEDOWN_PNG));
    m_pageDown->Move(Style::VIDEO_PAGEDOWN_POSITION);
    m_pageDown->Hide();
    // Gives the buttons their pictures, size and handlers; CheckDisplay may call it again with the
    // second frame as parent.
    CreateVideoPageButtons(this);

    InitMenuTooltip();
    // Needs every box and both page buttons to exist, since finding a second display lays the
    // whole panel out at once.
    CheckDisplay();

    // Makes the focus box when there is one display. If CheckDisplay has just laid out two, the
    // box exists already and is merely fitted again.
    CalcFocusVideoBoxPosition();

    Bind(wxEVT_LEFT_DOWN, &MeetingPanel::OnMeetingPanelClickFromView, this);
    m_staticBox->Bind(wxEVT_LEFT_DOWN, &MeetingPanel::OnMeetingPanelClickFromView, this);
}

// ---- Public data and simple forwards ------------------------------------------------

int MeetingPanel::GetMeetingViewMode() const {
    return m_meetingController ? m_meetingController->GetMeetingViewMode() : 1;
}

void MeetingPanel::SetDataServer(const std::string& address) {
    m_dataServer = address;
    VLOG_INFO("ds = %s", wxString::FromUTF8(address));
}

StaticVideoBox* MeetingPanel::SecondDisplayBigBox() const {
    // The second box outlives the two-display mode, so the flag decides and not the pointer: back
    // on one display the answer is null.
    return m_multiDisplay ? m_secondBox : nullptr;
}

void MeetingPanel::SetStartTime(long startMs) {
    if (m_titlebar) m_titlebar->SetStartTime(startMs);
}

void MeetingPanel::OnJoin() {
    m_titlebar->SetInviteCode(m_meetingNumber);
    m_toolbox->SetInviteCode(m_meetingNumber);
    for (wxWindow* window : {static_cast<wxWindow*>(m_titlebar), static_cast<wxWindow*>(m_leftMenu.get()),
                             static_cast<wxWindow*>(m_rightMenu.get())}) {
        if (!window->IsShown()) {
            window->Show();
        }
    }
    // Put off until the event loop runs again, so that the toolbox opens after the windows shown
    // above have been dealt with.
    CallAfter([this] { ShowToolbox(Style::TOOLBOX_LEFT_POSITION, TOOLBOX_JOIN_MS); });
}

void MeetingPanel::OnParticipantJoin(const Participant& participant) {
    m_toolbox->OnParticipantJoin(participant);
}

void MeetingPanel::OnParticipantsUpdate(const std::vector<Participant>& participants) {
    m_toolbox->UpdateParticipants(participants);
}

void MeetingPanel::OnSelfVideoStateChange(bool cameraOn) {
    m_toolbox->OnSelfVideoStateChange(cameraOn);
}

void MeetingPanel::OnParticipantStateChange(const std::string& uid, ParticipantState state, bool self) {
    m_toolbox->OnParticipantStateChange(uid, state, self);
}

void MeetingPanel::OnParticipantVolume(const std::string& uid, int volume, bool self) {
    m_toolbox->OnParticipantVolume(uid, volume, self);
}

void MeetingPanel::OnAuditionVolume(int volume) {
    m_toolbox->OnAuditionVolume(volume);
}

void MeetingPanel::OnUnmuteSelfEnabled(bool enabled) {
    m_toolbox->EnableUnmuteSelf(enabled);
}

void MeetingPanel::OnAvatarDownloaded(const std::string& url) {
    m_toolbox->OnAvatarDownloaded(url);
}

void MeetingPanel::OnLocked(bool locked) {
    m_titlebar->OnLocked(locked);
    m_toolbox->OnLocked(locked);
}

void MeetingPanel::OnRoleChanged(VexME::Role::Type role) {
    // Roles 0 to 2 get the controls and 3 or higher do not. The overload below uses the same
    // limit, written as role < 3.
    m_toolbox->EnableControl(role <= 2);
}

void MeetingPanel::OnRoleChanged(const std::string& uid, VexME::Role::Type role) {
    if (role < 3) {
        m_toolbox->OnHostChanged(uid);
    }
}

void MeetingPanel::OnParticipants(int count) {
    m_participantCount = count;
    if (m_mediaState == MEDIA_SENDING_SHARE) {
        // Observers are all participants but the one sharing: 5 participants give 4. The floor at
        // 0 matters because a count of 0 would otherwise become -1 and turn into a huge unsigned
        // number.
        m_sharingbar->SetObserverCount(static_cast<unsigned>(std::max(count - 1, 0)));
    }
    m_toolbox->SetParticipants(count);
    // -1 stands for "the page the box shows now".
    AdjustShowVideoPageBtn(-1);
    m_galleryBox->PagerInfoFix(count);
}

void MeetingPanel::OnParticipantLeave(const std::string& uid) {
    m_toolbox->OnParticipantLeave(uid);
    // Only a text tag can name a participant here. When the focused one leaves, the normal layout
    // comes back, or the focus box would stay up for someone who is gone.
    if (m_focusTag.CheckType<std::string>() && m_focusTag.As<std::string>() == uid) {
        RestoreVideoBox();
    }
}

void MeetingPanel::OnDisconnect() {
    m_toolbox->OnDisconnect();
    ShowFocusVideoBox(false);
}

void MeetingPanel::HandleSwitchViewFailed() {
    // The requested switch did not happen, so the toolbox is given the state that still holds.
    m_toolbox->OnMediaState(m_mediaState);
}

// ---- Media-state transitions --------------------------------------------------------

void MeetingPanel::ShowUnlessHidden(wxWindow* window) {
    // While minimised the request is dropped, not remembered. Restore clears m_hidden and runs the
    // state method again, which repeats the calls.
    if (window && !m_hidden) {
        window->Show();
    }
}

void MeetingPanel::ShowBars() {
    ShowUnlessHidden(m_titlebar);
    ShowUnlessHidden(m_leftMenu.get());
    ShowUnlessHidden(m_rightMenu.get());
}

void MeetingPanel::EndFocus() {
    // Beyond hiding the focus box this forgets the cached page. Code that still needs that page,
    // like RestoreVideoBox, calls ShowFocusVideoBox(false) directly.
    ShowWhiteboard(true);
}

void MeetingPanel::MoveSharingbar() {
    const wxSize title = m_titlebar->GetSize();
    // Overlaps the title bar by its height less one pixel: a title bar of 600 by 40 puts the
    // sharing bar at x = 561.
    m_sharingbar->Move(title.GetWidth() - title.GetHeight() + 1, 0);
}

void MeetingPanel::OnVideo() {
    EndFocus();
    // Stored before the layout calls below, because CheckVideoBoxDisplay, AdjustDisplayMode and
    // the page buttons all branch on it.
    m_mediaState = MEDIA_VIDEO;
    CheckVideoBoxDisplay();
    ShowUnlessHidden(this);
    HideBoardBackground();
    m_sharingbar->Hide();
    ShowBars();
    m_toolbox->m_dismissOnDeactivate = false;
    m_toolbox->OnMediaState(MEDIA_VIDEO);
    AdjustDisplayMode();
    AdjustShowVideoPageBtn(-1);
    // Done last, since the layout above may have shown the large box again; it must stay beneath
    // the panel's other children.
    m_staticBox->Lower();
}

void MeetingPanel::ChangeToShringState() {
    // Restore also comes through here with the state already set. The focus ends in that case too,
    // at the latest in AdjustDisplayMode, whose two branches both start by ending it.
    if (m_mediaState != MEDIA_SENDING_SHARE) {
        EndFocus();
    }
    m_mediaState = MEDIA_SENDING_SHARE;
    HideBoardBackground();
    m_staticBox->Hide();
    CheckVideoBoxDisplay();
    // The floating box serves a single display; with two, the small videos stand on the second
    // frame.
    if (!m_multiDisplay) {
        ShowUnlessHidden(m_flatBox);
    }
    MoveSharingbar();
    ShowUnlessHidden(m_sharingbar);
    ShowBars();
    m_toolbox->m_dismissOnDeactivate = true;
    m_toolbox->OnMediaState(MEDIA_SENDING_SHARE);
    AdjustDisplayMode();
    ConnectCommentService();
}

void MeetingPanel::OnSharing(bool hideToolbox) {
    EndFocus();
    ShowMenuTooltip();
    ChangeToShringState();
    // OnParticipants updates this number only while a share is being sent, so the bar has to be
    // given the current count when one begins.
    m_sharingbar->SetObserverCount(static_cast<unsigned>(std::max(m_participantCount - 1, 0)));
    if (hideToolbox) {
        m_toolbox->Hide();
    }
    m_tooltipTimer.StartOnce(VTStyle::tooltip_default_timeout);
}

void MeetingPanel::ChangeToRcvSharingState() {
    if (m_mediaState != MEDIA_RECEIVING_SHARE) {
        EndFocus();
    }
    m_mediaState = MEDIA_RECEIVING_SHARE;
    AdjustDisplayMode();
    ShowUnlessHidden(this);
    HideBoardBackground();
    CheckVideoBoxDisplay();
    if (!m_multiDisplay) {
        ShowUnlessHidden(m_flatBox);
    }
    MoveSharingbar();
    ShowUnlessHidden(m_sharingbar);
    ShowBars();
    m_toolbox->m_dismissOnDeactivate = true;
    m_toolbox->OnMediaState(MEDIA_RECEIVING_SHARE);
    ConnectCommentService();
    VLOG_INFO("complete recv sharing.");
    // A share can start while the panel is minimised. The layout has run by now and not each Show
    // in it looks at m_hidden, so everything is hidden again; Restore later repeats this method
    // with the flag cleared.
    if (m_hidden) {
        HideAll();
    } else {
        // The large video and the bars were shown above, so the menu buttons and then the floating
        // box are brought back on top, the box without taking the focus.
        m_leftMenu->Raise();
        m_rightMenu->Raise();
        RaiseWithoutFocus(m_flatBox);
    }
}

void MeetingPanel::OnRecvSharing(const std::string& sharerName) {
    EndFocus();
    // Kept because RestoreVideoBox calls this method again when a focus ends and has no other
    // source for the name.
    m_sharerName = sharerName;
    m_sharingbar->SetSharingOwner(wxString::FromUTF8(sharerName));
    ChangeToRcvSharingState();
    ShowAnnotationTooltip();
}

void MeetingPanel::OnWhiteboard() {
    // Read before the state changes. Only a real entry resets the restart count; a repeated call
    // in whiteboard state must not hand a failing program fresh attempts.
    const bool entering = m_mediaState != MEDIA_WHITEBOARD;
    EndFocus();
    m_mediaState = MEDIA_WHITEBOARD;
    if (entering) {
        m_whiteboard.Restarts().Reset();
    }
    // While minimised the program is not started. Restore calls this method again and opens it
    // then.
    if (!m_hidden) {
        OpenWhiteboard();
    }
    m_staticBox->Hide();
    CheckVideoBoxDisplay();
    if (!m_multiDisplay) {
        ShowUnlessHidden(m_flatBox);
    }
    m_sharingbar->SwitchToWhiteboardState();
    ShowUnlessHidden(m_sharingbar);
    ShowBars();
    m_toolbox->m_dismissOnDeactivate = true;
    m_toolbox->OnMediaState(MEDIA_WHITEBOARD);
    // Hidden after OnMediaState, so the toolbox knows the new state but does not cover the board.
    m_toolbox->Hide();
    AdjustDisplayMode();
    // Comes after the layout, because it raises the picture above the panel's other child windows.
    ShowBoardBackground();
}

void MeetingPanel::ShowBoardBackground() {
    // Made at the first whiteboard view: its screen-sized picture takes long to read and scale,
    // which held up every join (and a stop that came meanwhile), and most meetings never
    // show it.
    if (!m_boardBackground && !m_hidden) {
        m_boardBackground =
            new wxStaticBitmap(this, wxID_ANY, LoadPicture(RES_MEETING_BOARD_BG_PNG), wxPoint(0, 0));
    }
    // Still null when the first whiteboard view came while minimised; the picture is then made by
    // the call from Restore.
    if (m_boardBackground) {
        ShowUnlessHidden(m_boardBackground);
        m_boardBackground->Raise();
    }
}

void MeetingPanel::HideBoardBackground() {
    if (m_boardBackground) {
        m_boardBackground->Hide();
    }
}

void MeetingPanel::HideAll() {
    VLOG_INFO("state while hideAll %d", static_cast<int>(m_mediaState));
    // A panel that is sending a share is not minimised: m_hidden stays as it was and the bars stay
    // in place.
    if (m_mediaState == MEDIA_SENDING_SHARE) {
        return;
    }
    m_hidden = true;
    m_titlebar->Hide();
    m_sharingbar->Hide();
    m_leftMenu->Hide();
    m_rightMenu->Hide();
    m_toolbox->Hide();
    if (m_focusBox) m_focusBox->Hide();
    m_pageUp->Hide();
    m_pageDown->Hide();
    if (m_secondFrame) m_secondFrame->Hide();
    // The small-video boxes are frozen as well as hidden. Restore lifts this for the strip and the
    // floating box; the gallery is unfrozen by the layout code when it shows again.
    m_flatBox->SetFreeze(true);
    m_flatBox->Hide();
    m_slideBox->SetFreeze(true);
    m_slideBox->Hide();
    m_staticBox->Hide();
    m_galleryBox->Show(false);
}

void MeetingPanel::Restore() {
    // Must come first, or ShowUnlessHidden would drop the Show calls of the state method below.
    m_hidden = false;
    m_slideBox->SetFreeze(false);
    m_flatBox->SetFreeze(false);
    // Displays may have been plugged in or removed while minimised, so the display mode is settled
    // before the state is replayed.
    CheckDisplay();
    switch (m_mediaState) {
        case MEDIA_VIDEO:
            OnVideo();
            break;
        case MEDIA_SENDING_SHARE:
            // Reached when a share began while the panel was already minimised, since HideAll
            // refuses to start in this state.
            ChangeToShringState();
            break;
        case MEDIA_RECEIVING_SHARE:
            ChangeToRcvSharingState();
            break;
        case MEDIA_WHITEBOARD:
            // Back from the floating button: a whiteboard program that gave up is tried again.
            m_whiteboard.Restarts().Reset();
            OnWhiteboard();
            break;
    }
}

// ---- Toolbox, menus and clicks ------------------------------------------------------

void MeetingPanel::ShowToolbox(const wxPoint& pos, int ms) {
    m_toolbox->Move(pos);
    m_toolbox->Show();
    m_toolbox->HideAfter(ms);
}

void MeetingPanel::OnMenu(const wxPoint& pos) {
    if (m_toolbox->IsShown()) {
        // Pressing the same menu button again closes the toolbox; pressing the one on the other
        // side moves it there and starts its 15 seconds anew.
        const bool elsewhere = m_toolbox->GetPosition() != pos;
        m_toolbox->Hide();
        if (elsewhere) {
            ShowToolbox(pos, TOOLBOX_MENU_MS);
        }
    } else {
        ShowToolbox(pos, TOOLBOX_MENU_MS);
    }
    // Showing the toolbox may have covered the floating box; it is raised only if it is visible
    // and holds a video.
    if (m_flatBox->GetRender() && m_flatBox->IsShown()) {
        RaiseWithoutFocus(m_flatBox);
    }
}

void MeetingPanel::OnLeftMenu(wxCommandEvent&) {
    OnMenu(Style::TOOLBOX_LEFT_POSITION);
}

void MeetingPanel::OnRihtMenu(wxCommandEvent&) {
    OnMenu(Style::TOOLBOX_RIGHT_POSITION);
}

void MeetingPanel::OnStaticVideoBoxClicked(wxCommandEvent&) {
    VLOG_DEBUG("OnStaticVideoBoxClicked");
    // Outside plain video mode, or during a focus, this click does nothing; OnVideoAreaClick
    // handles presses there.
    if (m_focusing || m_mediaState != MEDIA_VIDEO) {
        return;
    }
    if (m_toolbox->IsShown()) {
        m_toolbox->Hide();
    } else {
        // The toolbox opens on the side that was clicked: on a 1920 pixel wide display x = 959
        // counts as left and x = 960 as right.
        const bool left = wxGetMousePosition().x < wxGetDisplaySize().GetWidth() / 2;
        ShowToolbox(left ? Style::TOOLBOX_LEFT_POSITION : Style::TOOLBOX_RIGHT_POSITION, TOOLBOX_MENU_MS);
    }
    m_galleryBox->SetPaginationActive(true);
}

void MeetingPanel::OnVideoAreaClick() {
    // Unlike OnStaticVideoBoxClicked this never opens the toolbox: it closes an open one or else
    // wakes the gallery's paging.
    if (m_toolbox->IsShown()) {
        m_toolbox->Hide();
    } else {
        m_galleryBox->SetPaginationActive(true);
    }
}

void MeetingPanel::OnMeetingPanelClickFromView(wxMouseEvent& event) {
    // This handler runs before the large box's own press handler (bound later). Where the
    // box's click rule applies (video mode, no focus) the press goes on to the box, whose
    // click opens or closes the toolbox; swallowing it there would leave the box without
    // its click and the toolbox could never be opened from the video.
    if (event.GetEventObject() == m_staticBox && m_mediaState == MEDIA_VIDEO && !m_focusing) {
        event.Skip();
        return;
    }
    // No Skip on this path, so the press ends here and does not reach the handlers behind this
    // one.
    OnVideoAreaClick();
}

void MeetingPanel::OnMeetingPanelClickFromApp(const MeetingPanelViewClickEvent&) {
    OnVideoAreaClick();
}

void MeetingPanel::InitMenuTooltip() {
    const int height = VTStyle::tooltip_default_height;
    // Both tips are alike except for the side; the lambda captures by reference and is used only
    // within this method.
    auto make = [&](wxDirection side) {
        auto tip = std::make_shared<TooltipPopup>(this, VTStyle::tooltip_default_width, height, side,
                                                  height / 2, VTStyle::tooltip_default_timeout, false);
        tip->SetFont(VTStyle::font_large);
        tip->SetBackgroundColour(VTStyle::color_primary);
        tip->SetForegroundColour(VTStyle::text_primary);
        tip->SetLabel(_("点击可呼出操作面板"));
        return tip;
    };
    m_leftTooltip = make(wxLEFT);
    m_rightTooltip = make(wxRIGHT);
}

void MeetingPanel::ShowMenuTooltip() {
    // The label is looked up again at each showing, so it follows the translation in force at that
    // time.
    m_leftTooltip->SetLabel(_("点击可呼出操作面板"));
    m_rightTooltip->SetLabel(_("点击可呼出操作面板"));
    m_leftTooltip->ShowFor(m_leftMenu.get());
    m_rightTooltip->ShowFor(m_rightMenu.get());
}

wxWindowList MeetingPanel::GetTopWindows() const {
    wxWindowList list;
    // Null windows are left out, which lets the list be asked for before PostCreation has made the
    // bars and the toolbox.
    auto add = [&list](wxWindow* window) {
        if (window) list.Append(window);
    };
    add(m_toolbox.get());
    add(m_titlebar);
    add(m_sharingbar);
    add(m_sharingbar ? m_sharingbar->GetTooltip() : nullptr);
    add(m_leftMenu.get());
    add(m_rightMenu.get());
    add(m_flatBox);
    add(m_leftTooltip.get());
    add(m_rightTooltip.get());
    if (m_toolbox) {
        for (wxWindow* window : m_toolbox->GetTopWindows()) {
            add(window);
        }
    }
    add(m_secondFrame);
    return list;
}

void MeetingPanel::OnSize(wxSizeEvent& event) {
    // Size events can arrive before PostCreation, when the large box has no window yet.
    if (m_staticBox && m_staticBox->GetHandle()) {
        m_staticBox->SetSize(wxRect(GetClientAreaOrigin(), GetClientSize()), wxSIZE_AUTO);
    }
    event.Skip();
}

// ---- Layout -------------------------------------------------------------------------

MultiPageVideoBox* MeetingPanel::PagedBox() const {
    // The strip and the gallery are different classes, so both sides of the conditional are cast
    // to the base they share.
    return IsSpeakerLayout() ? static_cast<MultiPageVideoBox*>(m_slideBox)
                             : static_cast<MultiPageVideoBox*>(m_galleryBox);
}

int MeetingPanel::PageCount(int count, int pageSize) {
    // A count or page size of 0 or less means no pages, which also keeps the division below from
    // dividing by zero. Otherwise it rounds up: 8 tiles at 4 a page make 2 pages, 9 make 3.
    if (pageSize <= 0 || count <= 0) {
        return 0;
    }
    return count / pageSize + (count % pageSize ? 1 : 0);
}

void MeetingPanel::CheckVideoBoxDisplay() {
    const bool shown = !m_hidden;
    // With two displays the gallery, and outside video mode the strip, stand on the second
    // display's frame, where ToMultiDisplay puts them: only the main box is laid out here.
    const bool onSecond = m_multiDisplay && m_secondFrame;
    // Gallery layout: the strip is out of use, and the gallery is visible only in video mode while
    // the large box takes its place in the other states.
    if (!IsSpeakerLayout()) {
        m_slideBox->Hide();
        if (!onSecond && m_galleryBox->GetParent() != this) {
            m_galleryBox->SetParent(this);
        }
        switch (m_mediaState) {
            case MEDIA_VIDEO:
                m_staticBox->Hide();
                // Here the gallery belongs to the second frame; RestoreGalleryVideoBox shows it
                // there along with the first display's large box.
                if (onSecond) break;
                m_galleryBox->SetFreeze(false);
                if (shown) m_galleryBox->Show(true);
                break;
            case MEDIA_RECEIVING_SHARE:
                m_staticBox->SetShowIndicators(false);  // before it shows: see below
                ShowUnlessHidden(m_staticBox);
                if (!onSecond) m_galleryBox->Show(false);
                break;
            default:
                ShowUnlessHidden(m_staticBox);
                if (!onSecond) m_galleryBox->Show(false);
                break;
        }
        return;
    }
    // The strip is on the second frame in these states and must not be pulled back to this panel
    // by the reparenting below.
    if (onSecond && m_mediaState != MEDIA_VIDEO) {
        if (m_mediaState == MEDIA_RECEIVING_SHARE) {
            m_staticBox->SetShowIndicators(false);  // before it shows: see below
            ShowUnlessHidden(m_staticBox);
        }
        m_galleryBox->Show(false);
        return;
    }
    if (m_slideBox->GetParent() != this) {
        m_slideBox->SetParent(this);
    }
    switch (m_mediaState) {
        case MEDIA_VIDEO:
            m_staticBox->SetShowIndicators(true);
            ShowUnlessHidden(m_staticBox);
            // Frozen exactly while minimised, so a strip that is not on screen stays still.
            m_slideBox->SetFreeze(m_hidden);
            ShowUnlessHidden(m_slideBox);
            break;
        case MEDIA_RECEIVING_SHARE:
            // Straight to no indicators: turned on first, they would make the big tile's header
            // strip (a top-level window) only to destroy it again at once. A compositing manager
            // that reads the X server's notices late never sees such a window, and stacks the
            // windows put above it meanwhile (the sharing bar, the floating box) beneath the
            // frame for good: on the screen they are gone.
            m_staticBox->SetShowIndicators(false);
            ShowUnlessHidden(m_staticBox);
            m_slideBox->SetFreeze(true);
            m_slideBox->Hide();
            break;
        // Sending a share or whiteboard: the strip gives way, and the large box is left as the
        // state method set it.
        default:
            m_slideBox->SetFreeze(true);
            m_slideBox->Hide();
            break;
    }
    m_galleryBox->Show(false);
}

void MeetingPanel::AdjustDisplayMode() {
    if (m_multiDisplay) {
        ToMultiDisplay();
    } else {
        ToSingleDisplay();
    }
}

void MeetingPanel::ToSingleDisplay() {
    EndFocus();
    // Both paged boxes may still stand on the second frame. They come back before the layout
    // below, because the frame is hidden at the end and would take its children out of sight.
    if (m_galleryBox->GetParent() != this) {
        m_galleryBox->SetParent(this);
    }
    if (m_slideBox->GetParent() != this) {
        m_slideBox->SetParent(this);
    }
    CheckVideoBoxDisplay();
    // Outside video mode the paged boxes are emptied as well as hidden, and the floating box
    // carries the small video instead. In video mode it is the other way round.
    if (m_mediaState != MEDIA_VIDEO) {
        m_slideBox->Clear();
        m_slideBox->Hide();
        m_galleryBox->Clear();
        m_galleryBox->Show(false);
        ShowUnlessHidden(m_flatBox);
    } else {
        m_flatBox->Hide();
    }
    CalcFocusVideoBoxPosition();
    // Moved only if one of them is still on the second frame; otherwise the pictures need not be
    // loaded again.
    if ((m_pageUp && m_pageUp->GetParent() != this) || (m_pageDown && m_pageDown->GetParent() != this)) {
        CreateVideoPageButtons(this);
    }
    AdjustShowVideoPageBtn(-1);
    // The frame is kept for the next second display: the video stream controller holds its
    // box until the application tells it that one display is used.
    if (m_secondFrame) {
        m_secondFrame->Hide();
    }
}

void MeetingPanel::ToMultiDisplay() {
    // The second display gets a borderless frame with a large box; outside video mode the
    // paged box moves there too. A focus ends, as the video stream controller ends it.
    EndFocus();
    // Index 0 is the main display, and an index at or past the count belongs to a display that is
    // gone: with two displays only 1 passes.
    if (m_secondDisplayIndex < 1 || m_secondDisplayIndex >= static_cast<int>(wxDisplay::GetCount())) {
        ToSingleDisplay();
        return;
    }
    const wxRect geometry = wxDisplay(static_cast<unsigned>(m_secondDisplayIndex)).GetGeometry();
    // Made once and then reused. ToSingleDisplay merely hides the frame, so a display plugged in
    // again finds the same frame and box.
    if (!m_secondFrame) {
        m_secondFrame = new SecondFrame(this, geometry);
        m_secondBox = m_secondFrame->GetVideoBox();
    }
    m_secondFrame->Place(geometry);
    // In gallery layout the second box stays hidden, because the gallery itself fills that frame.
    m_secondBox->Show(IsSpeakerLayout());
    ShowUnlessHidden(m_secondFrame);
    // The boxes of the first display take the layout of the view mode and state, as with one
    // display: a panel that starts on two displays has never been laid out (its gallery, made
    // shown, would cover the large video).
    CheckVideoBoxDisplay();
    // The floating small-video box belongs to one display.
    m_flatBox->Hide();
    if (m_mediaState != MEDIA_VIDEO) {
        if (IsSpeakerLayout()) {
            // The strip is positioned in screen coordinates, so the second display's left edge is
            // added: a display starting at x = 1920 moves it right by 1920.
            m_slideBox->SetOriginPosition(Style::SLIDE_VIDEO_BOX_POS + wxPoint(geometry.GetX(), 0));
            m_slideBox->SetParent(m_secondFrame);
            m_slideBox->SetFreeze(false);
            ShowUnlessHidden(m_slideBox);
        } else {
            if (m_galleryBox->GetParent() != m_secondFrame) m_galleryBox->SetParent(m_secondFrame);
            m_galleryBox->SetFreeze(false);
            if (!m_hidden) m_galleryBox->Show(true);
        }
        CreateVideoPageButtons(m_secondFrame);
    } else if (IsSpeakerLayout()) {
        RestoreSlideVideoBox();
    } else {
        RestoreGalleryVideoBox();
    }
    CalcFocusVideoBoxPosition();
    AdjustShowVideoPageBtn(-1);
}

void MeetingPanel::CheckDisplay() {
    // wxDisplay keeps display data between calls; without this a display just plugged in or
    // removed could be missed.
    wxDisplay::InvalidateCache();
    // A panel not placed yet counts as lying on display 0, where the main frame always is.
    if (wxDisplay::GetFromWindow(this) > 0) {
        return;
    }
    // Further displays are not used: with three connected, the second one is still taken.
    const int second = wxDisplay::GetCount() >= 2 ? 1 : 0;
    if (second != 0 && (!m_multiDisplay || m_secondDisplayIndex != second)) {
        VLOG_INFO("A second display is used: %d of %u.", second, wxDisplay::GetCount());
        // Index and flag are set before AdjustDisplayMode, which chooses its branch by the flag
        // and reads the index.
        m_secondDisplayIndex = second;
        m_multiDisplay = true;
        AdjustDisplayMode();
    } else if (second != 0) {
        // Still two displays: the frame follows a change of the second one's geometry.
        if (m_secondFrame) m_secondFrame->Place(wxDisplay(static_cast<unsigned>(second)).GetGeometry());
    } else if (m_multiDisplay || m_secondDisplayIndex != 0) {
        if (m_multiDisplay) VLOG_INFO("The second display is no longer used.");
        m_secondDisplayIndex = 0;
        m_multiDisplay = false;
        AdjustDisplayMode();
    }
}

void MeetingPanel::ShowSecondFrameToast(const ToastEvent& event) {
    // Only the two-display mode has a frame for these; nothing shows while minimised.
    if (!m_multiDisplay || !m_secondFrame || m_hidden) {
        return;
    }
    m_secondFrame->ShowCenterToast(event.m_messages, LoadPicture(event.m_icon));
}

// ---- Focus --------------------------------------------------------------------------

void MeetingPanel::ShowFocusVideoBox(bool show) {
    if (!show) {
        // The focus ends even when the box was already hidden (minimised meanwhile). The
        // application hears of it: the video stream controller ends the focus's tile and lays
        // out the boxes shown again (a focus the application ends itself is ended there already).
        if (m_focusing && wxTheApp) {
            wxTheApp->QueueEvent(new FocusVideoEvent(fwEVT_FOCUS_ENDED, 0, m_focusTag));
        }
        // Cleared after the event above has been given the tag, so the receiver still learns which
        // video was focused.
        m_focusTag = wxAny(static_cast<const char*>(""));
        m_focusing = false;
    }
    // Placed after the focus state has been reset, so the reset happens even when there is no box
    // or it already has the wanted visibility.
    if (!m_focusBox || m_focusBox->IsShown() == show) {
        return;
    }
    if (show) {
        m_focusBox->Raise();
        m_focusBox->Show();
    } else {
        m_focusBox->Hide();
    }
}

void MeetingPanel::ShowWhiteboard(bool) {
    // Must come first: it acts only while m_focusing is set, and the next call clears that flag.
    // The argument of this method is ignored.
    ClearMarkPageCacheWhileFocusing();
    ShowFocusVideoBox(false);
}

void MeetingPanel::ClearMarkPageCacheWhileFocusing() {
    if (m_focusing) {
        m_cachedPage = -1;
    }
}

void MeetingPanel::CalcFocusVideoBoxPosition() {
    // With two displays a focused video fills the second display's frame.
    wxWindow* parent = (m_multiDisplay && m_secondFrame) ? static_cast<wxWindow*>(m_secondFrame)
                                                         : static_cast<wxWindow*>(this);
    const wxSize size = parent->GetClientSize();
    // The first call only makes the box, hidden and already at full size; later calls move and fit
    // it.
    if (!m_focusBox) {
        m_focusBox = new StaticVideoBoxImpl();
        m_focusBox->Create(parent, wxID_ANY, wxPoint(0, 0), size, wxTAB_TRAVERSAL | wxBORDER_NONE);
        m_focusBox->Hide();
        return;
    }
    if (m_focusBox->GetParent() != parent) {
        // A tile still in the box (a focus the video stream controller ends next) would lose
        // its window under the engine; the box moves once it is empty, at the latest when the
        // next focus begins.
        if (m_focusBox->GetRender()) {
            return;
        }
        m_focusBox->Reparent(parent);
    }
    m_focusBox->Move(0, 0);
    m_focusBox->SetSize(size);
    m_focusBox->Refresh();
}

void MeetingPanel::HideVideoBox(const FocusVideoEvent& event) {
    // With fewer than two participants there is no other video to set apart, so a focus request is
    // ignored.
    if (m_participantCount < 2) {
        return;
    }
    unsigned long long tag = 0;
    // The check for a video that is already large or floating works on number tags; a focus by
    // user id goes straight on.
    if (UnsignedTag(event.m_tag, tag)) {
        if (TileHasTag(m_staticBox->GetRender(), tag) ||
            (m_secondBox && TileHasTag(m_secondBox->GetRender(), tag)) ||
            TileHasTag(m_flatBox->GetRender(), tag)) {
            return;  // already large or floating
        }
    }
    m_focusTag = event.m_tag;
    m_focusing = true;
    // The box could not change displays while it held a tile, so its parent and size are settled
    // again just before it shows.
    CalcFocusVideoBoxPosition();
    ShowFocusVideoBox(true);
    if (IsSpeakerLayout()) {
        m_slideBox->SetFreeze(true);
        m_slideBox->Hide();
        // While the focus lasts, AdjustShowVideoPageBtn uses this page instead of the box's own,
        // so the buttons come back for the page the user left.
        m_cachedPage = m_slideBox->GetCurPage();
    } else {
        m_galleryBox->SetFreeze(true);
        m_galleryBox->Show(false);
        m_cachedPage = m_galleryBox->GetCurPage();
    }
    m_pageUp->Hide();
    m_pageDown->Hide();
}

void MeetingPanel::RestoreVideoBox() {
    // OnViewModeChanged calls this without checking, so without a focus it must do nothing;
    // otherwise the whole state would be replayed.
    if (!m_focusing) {
        return;
    }
    // Called directly and not through EndFocus, which would also drop m_cachedPage. The state
    // method below, which ends the focus again, finds m_focusing already false and so leaves the
    // page for the button updates; it is dropped in the last line.
    ShowFocusVideoBox(false);
    m_focusing = false;
    m_staticBox->Hide();
    if (IsSpeakerLayout()) {
        m_galleryBox->Show(false);
        m_slideBox->SetFreeze(false);
        m_slideBox->Show();
    } else {
        m_galleryBox->SetFreeze(false);
        if (!m_hidden) m_galleryBox->Show(true);
    }
    AdjustShowVideoPageBtn(-1);
    Refresh();
    switch (m_mediaState) {
        case MEDIA_VIDEO:
            OnVideo();
            break;
        case MEDIA_SENDING_SHARE:
            // True keeps the toolbox closed when a focus ends during a share.
            OnSharing(true);
            break;
        case MEDIA_RECEIVING_SHARE:
            OnRecvSharing(m_sharerName);
            break;
        case MEDIA_WHITEBOARD:
            OnWhiteboard();
            break;
    }
    m_cachedPage = -1;
}

void MeetingPanel::OnViewModeChanged() {
    // With one display and a share or whiteboard running, no paged box is on screen. The new mode
    // is then applied at the next return to video, when the layout asks for it again.
    if (m_mediaState != MEDIA_VIDEO && !m_multiDisplay) {
        return;
    }
    // A focus is ended first, since its frozen and hidden box belongs to the layout being left.
    RestoreVideoBox();
    CheckVideoBoxDisplay();
    if (IsSpeakerLayout()) {
        RestoreSlideVideoBox();
    } else {
        RestoreGalleryVideoBox();
    }
    AdjustDisplayMode();
}

void MeetingPanel::RestoreSlideVideoBox() {
    wxWindow* parent = (m_multiDisplay && m_mediaState != MEDIA_VIDEO && m_secondFrame)
                           ? static_cast<wxWindow*>(m_secondFrame)
                           : static_cast<wxWindow*>(this);
    m_slideBox->SetOriginPosition(Style::SLIDE_VIDEO_BOX_POS);
    if (m_slideBox->GetParent() != parent) {
        m_slideBox->SetParent(parent);
    }
    const wxPoint pos = m_slideBox->GetPosition();
    if (pos != wxDefaultPosition) {
        const int left = GetScreenPosition().x;
        const int width = GetSize().GetWidth();
        // Brings a strip left on the other display back beside the panel. With the panel at 0 and
        // 1920 wide, x = 2000 becomes 80 and x = -100 becomes 1820.
        if (pos.x < left || pos.x > left + width) {
            m_slideBox->Move(pos.x < 0 ? pos.x + width : pos.x - width, pos.y);
        }
    }
    if (m_pageUp->GetParent() != this || m_pageDown->GetParent() != this) {
        CreateVideoPageButtons(this);
    }
    AdjustShowVideoPageBtn(-1);
}

void MeetingPanel::RestoreGalleryVideoBox() {
    wxWindow* parent = (m_multiDisplay && m_secondFrame) ? static_cast<wxWindow*>(m_secondFrame)
                                                         : static_cast<wxWindow*>(this);
    if (m_galleryBox->GetParent() != parent) {
        m_galleryBox->SetParent(parent);
    }
    // The gallery is on the second display here, so the first display's large box is shown to fill
    // the panel.
    if (m_multiDisplay && (m_mediaState == MEDIA_VIDEO || m_mediaState == MEDIA_RECEIVING_SHARE)) {
        m_staticBox->Show();
    }
    if (m_pageUp->GetParent() != this || m_pageDown->GetParent() != this) {
        // The gallery learns the current count before the buttons move back, so its paging fits
        // the members present.
        m_galleryBox->PagerInfoFix(m_participantCount);
        CreateVideoPageButtons(this);
    }
    m_galleryBox->SetFreeze(false);
    m_galleryBox->Show(true);
    AdjustShowVideoPageBtn(-1);
}

// ---- Paging -------------------------------------------------------------------------

void MeetingPanel::CreateVideoPageButtons(wxWindow* parent) {
    if (!parent || !m_pageUp || !m_pageDown) {
        return;
    }
    // Holds references to the resource paths, not copies; the table lives only for the loop below.
    struct Button {
        PopupBmpButton* button;
        void (MeetingPanel::*handler)(wxCommandEvent&);
        const wxString& normal;
        const wxString& disabled;
    };
    const Button buttons[] = {
        {m_pageUp.get(), &MeetingPanel::OnVideoPageLeft, RES_MEETING_PAGEUP_PNG, RES_MEETING_PAGEUP_D_PNG},
        {m_pageDown.get(), &MeetingPanel::OnVideoPageRight, RES_MEETING_PAGEDOWN_PNG,
         RES_MEETING_PAGEDOWN_D_PNG},
    };
    for (const Button& b : buttons) {
        if (b.button->GetParent() != parent) {
            b.button->Reparent(parent);
        }
        // Bound once, however often the buttons move.
        b.button->Unbind(wxEVT_BUTTON, b.handler, this);
        b.button->Bind(wxEVT_BUTTON, b.handler, this);
        b.button->Unbind(wxEVT_LEFT_DCLICK, &MeetingPanel::OnLeftMouseDClickEvent, this);
        b.button->Bind(wxEVT_LEFT_DCLICK, &MeetingPanel::OnLeftMouseDClickEvent, this);
        // A button given a new parent can end up under its siblings, so it is raised each time.
        b.button->Raise();
        b.button->SetSize(Style::VIDEO_PAGE_BTN_SIZE);
        b.button->SetBackgroundColour(wxTransparentColour);
        b.button->SetBitmap(LoadPicture(b.normal));
        b.button->SetDisabledBitmap(LoadPicture(b.disabled));
        b.button->Draw();
        b.button->Refresh();
    }
}

// Sets both kinds of page controls for the given page, or for the box's current one with -1.
// During a focus the cached page overrides either.
void MeetingPanel::AdjustShowVideoPageBtn(int page) {
    if (!m_pageUp || !m_pageDown) {
        return;
    }
    MultiPageVideoBox* box = PagedBox();
    if (page == -1) {
        page = box->GetCurPage();
    }
    if (m_cachedPage != -1) {
        page = m_cachedPage;
    }
    const int pageSize = box->GetPageSize();
    // With 9 participants and 4 tiles a page there are 3 pages, and a box still on page 4 is
    // treated as on 3. With no participants there are 0 pages, and the lower bound keeps the page
    // at 1.
    const int pages = PageCount(m_participantCount, pageSize);
    // The page the box shows for this count: a box left past the last page by members leaving
    // shows the last one, before the paging has caught up with the count.
    page = std::max(1, std::min(page, pages));
    if (IsSpeakerLayout()) {
        // The strip's buttons are for video mode on one display with more participants than one
        // page holds; the first and last page each disable one of them.
        if (m_participantCount > pageSize && !m_multiDisplay && m_mediaState == MEDIA_VIDEO) {
            m_pageUp->Show();
            m_pageDown->Show();
            m_pageUp->Enable(page != 1);
            m_pageDown->Enable(page != pages);
        } else {
            m_pageUp->Hide();
            m_pageDown->Hide();
        }
        // Overrides the choice above: neither a minimised panel nor a focused video may have page
        // buttons over it.
        if (m_hidden || m_focusing) {
            m_pageUp->Hide();
            m_pageDown->Hide();
        }
        return;
    }
    // The two popup buttons belong to the strip; the gallery has its own, set below.
    m_pageUp->Hide();
    m_pageDown->Hide();
    m_galleryBox->PagerInfoFix(m_participantCount);
    // The gallery may also page outside video mode when there are two displays, because it then
    // stays visible on the second one.
    if (m_participantCount > pageSize && !m_hidden && (m_mediaState == MEDIA_VIDEO || m_multiDisplay)) {
        m_galleryBox->SetLeftPageEnable(page != 1);
        m_galleryBox->SetRightPageEnable(page != pages);
    } else {
        m_galleryBox->SetShowPageButton(false);
        m_galleryBox->SetLeftPageEnable(false);
        m_galleryBox->SetRightPageEnable(false);
    }
}

void MeetingPanel::OnVideoPageLeft(wxCommandEvent&) {
    const wxDateTime now = m_now();
    // A press that comes too early returns before m_lastPageRoll is set, so repeated presses do
    // not lengthen the wait.
    if ((now - m_lastPageRoll).GetMilliseconds() <= PAGE_ROLL_GUARD_MS) {
        return;
    }
    const int current = PagedBox()->GetCurPage();
    if (current == 1) {
        return;
    }
    if (wxTheApp) {
        // QueueEvent takes over the event and delivers it later, so the box is still on the old
        // page here. That is why the buttons are set from current - 1 below and not from the box.
        wxTheApp->QueueEvent(new VideoPageRollEvent(fwEVT_VIDEO_PAGE_ROLL, 0, wxLEFT));
    }
    m_galleryBox->PagerInfoFix(m_participantCount);
    AdjustShowVideoPageBtn(current - 1);
    m_lastPageRoll = now;
}

void MeetingPanel::OnVideoPageRight(wxCommandEvent&) {
    const wxDateTime now = m_now();
    if ((now - m_lastPageRoll).GetMilliseconds() <= PAGE_ROLL_GUARD_MS) {
        return;
    }
    MultiPageVideoBox* box = PagedBox();
    const int current = box->GetCurPage();
    // On the last page there is nothing to turn to: 9 participants at 4 a page stop at page 3.
    // With no participants the count is 0, which also stops here.
    if (PageCount(m_participantCount, box->GetPageSize()) <= current) {
        return;
    }
    if (wxTheApp) {
        wxTheApp->QueueEvent(new VideoPageRollEvent(fwEVT_VIDEO_PAGE_ROLL, 0, wxRIGHT));
    }
    m_galleryBox->PagerInfoFix(m_participantCount);
    AdjustShowVideoPageBtn(current + 1);
    m_lastPageRoll = now;
}

// ---- Whiteboard program -------------------------------------------------------------

WhiteboardLinkValues MeetingPanel::WhiteboardValues() {
    // Filled in anew at each call, so a data server or meeting number set after construction is
    // included. The wxString members are converted to UTF-8 for the link.
    WhiteboardLinkValues values;
    values.webDomain = WhiteboardWebDomain();
    values.inviteCode = m_meetingNumber.utf8_string();
    values.dataServer = m_dataServer;
    values.userName = m_deviceName.utf8_string();
    values.confServiceUrl = m_confServiceUrl;
    values.accessToken = m_accessToken;
    values.deviceEndpointId = m_userId;
    values.memberUid = m_selfUid;
    // The native window of the panel's parent, not of the panel itself.
    values.owner = NativeOwnerOf(GetParent());
    return values;
}

void MeetingPanel::OpenWhiteboard() {
    // A focused video would lie over the board, so it ends before the program starts.
    EndFocus();
    m_whiteboard.Start();
}

void MeetingPanel::OnWhiteboardExit(int exitCode) {
    m_whiteboard.OnExit(exitCode);
}

void MeetingPanel::CloseWhiteboard() {
    // Ends the focus and stops the program but leaves m_mediaState alone; moving to another state
    // is up to the caller. The destructor uses this as its first step.
    EndFocus();
    m_whiteboard.Kill();
}

}  // namespace Fenwyr
}  // namespace Veltrano
