// The flows' windows and services.
#include "app/MeetingWindows.h"

#include <wx/log.h>
#include <wx/stdpaths.h>

#include "app/Application.h"
#include "app/MeetingPrompts.h"
#include "model/Events.h"
#include "control/VideoStreamController.h"
#include "service/AnnotationServiceImpl.h"
#include "service/LogService.h"
#include "view/MainFrame.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/more/MorePopup.h"
#include "view/comp/FlatVideoBoxImpl.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/SlideVideoBoxImpl.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/widget/VideoRendererFactory.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/Sharingbar.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

// Takes the calls over by move and runs none of them yet, so the host can be built before the main
// window exists. A call may be left empty, as the methods below test it before use: running an
// empty std::function throws.
WindowMeetingHost::WindowMeetingHost(Services services)
    : m_services(std::move(services)) {}

// The box belongs to the window tree rather than to this object, so it would outlive the host on
// screen if it were not closed here. Inside a destructor the call reaches this class's own
// version, whatever a subclass overrides.
WindowMeetingHost::~WindowMeetingHost() {
    CloseRejoiningBox();
}

// Asks for the controller afresh at each call and hands it out as its streams interface. Null
// stands both for an empty service and for no meeting, so a caller must test the result.
MeetingStreams* WindowMeetingHost::Streams() {
    return m_services.streams ? m_services.streams() : nullptr;
}

// Root of the window access here: Index and Panel both go through it. The pointer is borrowed and
// good for the current call; it is not cached, because the frame appears after the host may have
// been built and can go before it.
MainFrame* WindowMeetingHost::Frame() const {
    return m_services.frame ? m_services.frame() : nullptr;
}

// Null has two causes, no frame or a frame without a home panel, and callers treat them alike.
IndexPanel* WindowMeetingHost::Index() const {
    MainFrame* frame = Frame();
    return frame ? frame->m_indexPanel : nullptr;
}

// Reads the frame's pointer at each call, so the Panel methods below follow the panel as it comes
// and goes without being told.
MeetingPanel* WindowMeetingHost::Panel() const {
    MainFrame* frame = Frame();
    return frame ? frame->m_meetingPanel : nullptr;
}

// The step is moved into the queue and can run after the caller has returned, so it must own or
// share what it uses and not refer to the caller's locals.
void WindowMeetingHost::Post(std::function<void()> step) {
    m_steps.Post(std::move(step));
}

// The four join reports go to the home panel, not the meeting panel. Without a home panel they are
// dropped and the flow gets no sign of it.
void WindowMeetingHost::ShowJoining() {
    if (IndexPanel* index = Index()) index->OnJoin();
}

void WindowMeetingHost::JoinDone() {
    if (IndexPanel* index = Index()) index->OnJoined();
}

void WindowMeetingHost::JoinCancelled() {
    if (IndexPanel* index = Index()) index->OnJoinCancled();
}

void WindowMeetingHost::ShowJoinFailed(int code) {
    if (IndexPanel* index = Index()) index->OnJoinFailed(code);
}

// Takes over `annotation` whichever way it goes: the frame receives it together with the number,
// or it is deleted here when there is no frame to receive it. The caller must not delete or use it
// afterwards on the strength of its own pointer.
void WindowMeetingHost::BuildMeetingPanel(const std::string& number, AnnotationService* annotation) {
    MainFrame* frame = Frame();
    if (!frame) {
        delete annotation;
        return;
    }
    frame->OnJoined(number, annotation);
}

void WindowMeetingHost::LeaveMeetingScreen() {
    // Nothing of the meeting stays: a rejoin still under way is no longer waited for.
    CloseRejoiningBox();
    // The frame leaves the meeting before the memory release is asked for, since only what the
    // screen has let go of can be given back. The release is asked for even when there is no
    // frame.
    if (MainFrame* frame = Frame()) frame->OnLeave();
    if (m_services.releaseMemory) m_services.releaseMemory();
}

// Looks for the frame first, so no picture is read from disk when there is nowhere to show it. An
// icon that can't be loaded still lets the lines appear.
void WindowMeetingHost::ShowCenterToast(const std::vector<wxString>& lines, const wxString& iconPath) {
    MainFrame* frame = Frame();
    if (!frame) return;
    wxBitmap icon;
    {
        // The inner block bounds the silence: logging is back on before the frame is called, so
        // its own messages are not swallowed.
        wxLogNull quiet;  // a missing picture leaves the toast without one
        icon = LoadScaledBitmap(iconPath);
    }
    frame->ShowCenterToast(lines, icon);
}

// The service is made on the heap and returned as a plain pointer that the caller has to pass on
// or delete. BuildMeetingPanel is the method here that takes such a pointer over.
AnnotationService* WindowMeetingHost::NewAnnotationService(VexME::VexDataStreamI* stream) {
    return new AnnotationServiceImpl(stream);
}

// The result is never null, so the flow needs no separate path for a meeting without video. To get
// a controller that shows video, the meeting panel must have been built first, because its boxes
// are handed over here.
VideoStreamController* WindowMeetingHost::NewVideoStreamController(Meeting& meeting, VexME::VexVideoManagerI* video,
                                                                   VexME::VexDesktopManagerI* desktop,
                                                                   VexME::VexAudioManagerI* audio) {
    MeetingPanel* panel = Panel();
    VideoRenderProvider* tiles = m_services.renderProvider ? m_services.renderProvider() : nullptr;
    if (!panel || !tiles) {
        // No screen to show video on: a controller that keeps the meeting's place.
        return new VideoStreamController();
    }
    // The five boxes stay the panel's: the controller gets pointers to them, so the order of the
    // arguments matters and the panel's life has to be kept in mind when either is torn down.
    return new VideoStreamController(meeting, video, desktop, audio, tiles, panel->GetStaticVideoBox(),
                                     panel->GetSlideVideoBox(), panel->GetFlatVideoBox(), panel->GetGalleryVideoBox(),
                                     panel->GetFocusVideoBox());
}

// The panel's state goes out as a plain number, with -1 kept for "no panel". A state added to the
// panel's enumeration must not take that value.
int WindowMeetingHost::PanelMediaState() {
    MeetingPanel* panel = Panel();
    return panel ? static_cast<int>(panel->GetMediaState()) : -1;
}

void WindowMeetingHost::PanelOnLocked(bool locked) {
    if (MeetingPanel* panel = Panel()) panel->OnLocked(locked);
}

void WindowMeetingHost::PanelOnParticipantStateChange(const std::string& uid, ParticipantState state, bool self) {
    if (MeetingPanel* panel = Panel()) panel->OnParticipantStateChange(uid, state, self);
}

void WindowMeetingHost::PanelOnSelfVideoStateChange(bool cameraOn) {
    if (MeetingPanel* panel = Panel()) panel->OnSelfVideoStateChange(cameraOn);
}

// Checks the displays before asking for the result, so the answer is the one that follows the
// check. PanelIsMultiDisplay asks the same question without a new check.
bool WindowMeetingHost::PanelCheckDisplay() {
    MeetingPanel* panel = Panel();
    if (!panel) return false;
    panel->CheckDisplay();
    return panel->IsMultiDisplay();
}

// Null when there is no panel, and otherwise whatever the panel gives, so the caller has to test
// it.
StaticVideoBox* WindowMeetingHost::PanelSecondDisplayBox() {
    MeetingPanel* panel = Panel();
    return panel ? panel->SecondDisplayBigBox() : nullptr;
}

// Writes the two fields directly and asks for no repaint. Values set while no panel exists are not
// remembered for a later one, so the panel must be built first.
void WindowMeetingHost::PanelSetNumberAndName(const wxString& number, const wxString& name) {
    if (MeetingPanel* panel = Panel()) {
        panel->m_meetingNumber = number;
        panel->m_deviceName = name;
    }
}

void WindowMeetingHost::PanelSetStartTime(long long startMs) {
    if (MeetingPanel* panel = Panel()) panel->SetStartTime(startMs);
}

void WindowMeetingHost::PanelShow() {
    if (MeetingPanel* panel = Panel()) panel->Show();
}

void WindowMeetingHost::PanelOnJoin() {
    if (MeetingPanel* panel = Panel()) panel->OnJoin();
}

void WindowMeetingHost::PanelSetDataServer(const std::string& address) {
    if (MeetingPanel* panel = Panel()) panel->SetDataServer(address);
}

void WindowMeetingHost::PanelOnRoleChanged(VexME::Role::Type role) {
    if (MeetingPanel* panel = Panel()) panel->OnRoleChanged(role);
}

void WindowMeetingHost::PanelOnUnmuteSelfEnabled(bool enabled) {
    if (MeetingPanel* panel = Panel()) panel->OnUnmuteSelfEnabled(enabled);
}

// Returns the answer of the modal prompt, so the calling step stays here until the user has chosen
// or the meeting screen goes. GUI events are still handled meanwhile: state read before the
// question must be read again after it.
int WindowMeetingHost::AskLeaveOrEnd() {
    // A question of the meeting screen: it closes when the meeting ends.
    return MakeLeaveOrEndPrompt(Frame())->ShowModalFor(Panel());
}

// Unlike the leave question it is not bound to the meeting panel, so the end of a meeting does not
// withdraw it.
int WindowMeetingHost::AskQuitWithUpdate() {
    return MakeQuitWithUpdatePrompt(Frame())->ShowModal();
}

void WindowMeetingHost::InhibitScreenSaver() {
    if (m_services.inhibitScreenSaver) m_services.inhibitScreenSaver();
}

void WindowMeetingHost::UnInhibitScreenSaver() {
    if (m_services.unInhibitScreenSaver) m_services.unInhibitScreenSaver();
}

// LogService reports no result, so success is read from the path: it is taken before and after the
// call, and a change means a new log. The returned path is in the encoding file names use, ready
// for UploadMeetingLogs; empty means there is nothing to add to that list.
std::string WindowMeetingHost::SetupMeetingLog(const std::string& number) {
    const wxString before = LogService::GetMeetingPath();
    LogService::SetupMeetingLog(number);
    const wxString after = LogService::GetMeetingPath();
    // A refused number starts no log; the path of an earlier meeting is not this one's.
    return after == before ? std::string() : std::string(after.fn_str());
}

void WindowMeetingHost::SetupApplicationLog() {
    LogService::SetupApplicationLog();
}

// An empty service counts as "not private". The && also turns the two tests into one bool without
// running an empty call.
bool WindowMeetingHost::IsPrivateServer() {
    return m_services.isPrivateServer && m_services.isPrivateServer();
}

void WindowMeetingHost::UploadMeetingLogs(const std::vector<std::string>& meetingLogs) {
    if (m_services.uploadLogs) m_services.uploadLogs(meetingLogs);
}

void WindowMeetingHost::StartSharing() {
    if (m_services.startSharing) m_services.startSharing();
}

// Gives the directory without a separator at its end, in the locale's encoding: for
// /opt/client/bin/app the result is /opt/client/bin. A caller that appends a file name has to add
// the slash.
std::string WindowMeetingHost::ExecutableDir() {
    return std::string(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath().mb_str());
}

void WindowMeetingHost::ExitMainLoop() {
    if (m_services.exitMainLoop) m_services.exitMainLoop();
}

// ---- Main frame ----------------------------------------------------------------------

void WindowMeetingHost::ShowBottomToast(const wxString& text) {
    if (MainFrame* frame = Frame()) frame->ShowBottomToast(text);
}

void WindowMeetingHost::HideBottomToast() {
    if (MainFrame* frame = Frame()) frame->HideBottomToast();
}

// Without a frame there is nothing to measure the text with, so it comes back whole and may be
// wider than `width`.
wxString WindowMeetingHost::EllipsizeForCenterToast(const wxString& text, int width) {
    MainFrame* frame = Frame();
    return frame ? frame->EllpisizeForCenterToast(text, width) : text;
}

void WindowMeetingHost::ShowNetworkErrorToast() {
    if (MainFrame* frame = Frame()) frame->ShowNetworkErrorToast();
}

void WindowMeetingHost::ShowTimeoutToast() {
    if (MainFrame* frame = Frame()) frame->ShowTimeoutToast();
}

void WindowMeetingHost::FrameOnVideo() {
    if (MainFrame* frame = Frame()) frame->OnVideo();
}

void WindowMeetingHost::FrameOnSharing(bool hideToolbox) {
    if (MainFrame* frame = Frame()) frame->OnSharing(hideToolbox);
}

void WindowMeetingHost::FrameOnWhiteboard() {
    if (MainFrame* frame = Frame()) frame->OnWhiteboard();
}

void WindowMeetingHost::FrameOnRecvSharing(const std::string& sharerName) {
    if (MainFrame* frame = Frame()) frame->OnRecvSharing(sharerName);
}

void WindowMeetingHost::FrameOnConnected() {
    if (MainFrame* frame = Frame()) frame->OnConnected();
}

void WindowMeetingHost::FrameOnReconnecting() {
    if (MainFrame* frame = Frame()) frame->OnReconnecting();
}

// Goes through the frame's own restore path, the one named for its button; it does not call the
// toolkit's Thaw.
void WindowMeetingHost::FrameThaw() {
    if (MainFrame* frame = Frame()) frame->RestoreFromButton();
}

void WindowMeetingHost::FrameOnDisconnect() {
    if (MainFrame* frame = Frame()) frame->OnDisconnect();
}

void WindowMeetingHost::FrameOnRejoinFailed() {
    if (MainFrame* frame = Frame()) frame->OnRejoinFailed();
}

void WindowMeetingHost::FrameOnRejoined() {
    if (MainFrame* frame = Frame()) frame->OnRejoined();
}

// Puts an event in the frame's queue instead of calling the frame, so the handling happens after
// the current step. The false marks it as a restore, not an iconize. QueueEvent takes ownership of
// the heap object, which must therefore not be deleted here.
void WindowMeetingHost::FrameDeiconize() {
    MainFrame* frame = Frame();
    if (!frame) return;
    // Ends in the frame's iconize log line: only an iconize acts there.
    frame->GetEventHandler()->QueueEvent(new wxIconizeEvent(frame->GetId(), false));
}

void WindowMeetingHost::ShowInstallMessageBox() {
    if (MainFrame* frame = Frame()) frame->ShowInstallMessageBox();
}

void WindowMeetingHost::EndInstallMessageBox() {
    if (MainFrame* frame = Frame()) frame->EndInstallMessageBox();
}

void WindowMeetingHost::ShowInstallFailedMessageBox() {
    if (MainFrame* frame = Frame()) frame->ShowIntallFailedMessageBox();
}

// Collects the native handles of the client's own windows, for a capture to leave out. The list is
// a snapshot: a window created later is not in it, so it has to be asked for again when the
// windows change. Without a frame it is empty.
std::vector<VexME::NativeWindow> WindowMeetingHost::CaptureExcludedWindows() {
    std::vector<VexME::NativeWindow> windows;
    MainFrame* frame = Frame();
    if (!frame) return windows;
    if (MeetingPanel* panel = Panel()) {
        // The panel's windows come first and are optional. With three of them the list holds six
        // handles, and without a panel just the frame's three.
        for (wxWindow* window : panel->GetTopWindows()) {
            windows.emplace_back(static_cast<const void*>(window->GetHandle()));
        }
    }
    // The two toasts are windows of their own, so excluding the frame alone would not cover them.
    windows.emplace_back(frame->CenterToastHandle());
    windows.emplace_back(frame->BottomToastHandle());
    windows.emplace_back(static_cast<const void*>(frame->GetHandle()));
    return windows;
}

// ---- Meeting panel ---------------------------------------------------------------------

void WindowMeetingHost::PanelHandleSwitchViewFailed() {
    if (MeetingPanel* panel = Panel()) panel->HandleSwitchViewFailed();
}

// No panel reads as "not focusing", which lets the caller skip a restore without testing for the
// panel.
bool WindowMeetingHost::PanelIsVideoFocusing() {
    MeetingPanel* panel = Panel();
    return panel && panel->IsVideoFocusing();
}

void WindowMeetingHost::PanelRestoreVideoBox() {
    if (MeetingPanel* panel = Panel()) panel->RestoreVideoBox();
}

void WindowMeetingHost::PanelHideVideoBox(const FocusVideoEvent& event) {
    if (MeetingPanel* panel = Panel()) panel->HideVideoBox(event);
}

void WindowMeetingHost::PanelOnViewModeChanged() {
    if (MeetingPanel* panel = Panel()) panel->OnViewModeChanged();
}

// Hands the panel a default-made click event, so the panel's handler can't learn a position or a
// source from it.
void WindowMeetingHost::PanelOnMeetingPanelClickFromApp() {
    if (MeetingPanel* panel = Panel()) panel->OnMeetingPanelClickFromApp(MeetingPanelViewClickEvent());
}

// The panel's handler takes a command event by reference, as for a button press. An empty one is
// enough to turn the page from code; it carries no id or source window.
void WindowMeetingHost::PanelOnVideoPageLeft() {
    wxCommandEvent event;
    if (MeetingPanel* panel = Panel()) panel->OnVideoPageLeft(event);
}

void WindowMeetingHost::PanelOnVideoPageRight() {
    wxCommandEvent event;
    if (MeetingPanel* panel = Panel()) panel->OnVideoPageRight(event);
}

// The gallery box is tested apart from the panel, as the panel may have none. This method only
// switches pagination on; there is no counterpart here to switch it off.
void WindowMeetingHost::PanelSetPaginationActive() {
    MeetingPanel* panel = Panel();
    if (panel && panel->GetGalleryVideoBox()) panel->GetGalleryVideoBox()->SetPaginationActive(true);
}

bool WindowMeetingHost::PanelIsMultiDisplay() {
    MeetingPanel* panel = Panel();
    return panel && panel->IsMultiDisplay();
}

// False without a panel, so it can't be used to tell whether a meeting screen exists;
// HasMeetingPanel answers that.
bool WindowMeetingHost::PanelIsHiddenAll() {
    MeetingPanel* panel = Panel();
    return panel && panel->IsHidden();
}

void WindowMeetingHost::PanelShowSecondFrameToast(const ToastEvent& event) {
    if (MeetingPanel* panel = Panel()) panel->ShowSecondFrameToast(event);
}

void WindowMeetingHost::PanelOnAvatarDownloaded(const std::string& url) {
    if (MeetingPanel* panel = Panel()) panel->OnAvatarDownloaded(url);
}

void WindowMeetingHost::PanelOnParticipants(int count) {
    if (MeetingPanel* panel = Panel()) panel->OnParticipants(count);
}

void WindowMeetingHost::PanelOnParticipantsUpdate(const std::vector<Participant>& rows) {
    if (MeetingPanel* panel = Panel()) panel->OnParticipantsUpdate(rows);
}

void WindowMeetingHost::PanelOnParticipantJoin(const Participant& row) {
    if (MeetingPanel* panel = Panel()) panel->OnParticipantJoin(row);
}

void WindowMeetingHost::PanelOnParticipantLeave(const std::string& uid) {
    if (MeetingPanel* panel = Panel()) panel->OnParticipantLeave(uid);
}

void WindowMeetingHost::PanelOnParticipantVolume(const std::string& uid, int level, bool self) {
    if (MeetingPanel* panel = Panel()) panel->OnParticipantVolume(uid, level, self);
}

void WindowMeetingHost::PanelOnAuditionVolume(int level) {
    if (MeetingPanel* panel = Panel()) panel->OnAuditionVolume(level);
}

// Uses the overload with a uid, which concerns one member. PanelOnRoleChanged uses the one
// without, so the two must not be swapped.
void WindowMeetingHost::PanelOnMemberRoleChanged(const std::string& uid, VexME::Role::Type role) {
    if (MeetingPanel* panel = Panel()) panel->OnRoleChanged(uid, role);
}

void WindowMeetingHost::PanelSetSelfUid(const std::string& uid) {
    if (MeetingPanel* panel = Panel()) panel->m_selfUid = uid;
}

void WindowMeetingHost::PanelOnVideo() {
    if (MeetingPanel* panel = Panel()) panel->OnVideo();
}

// Tells the caller whether the name was placed. False means there was no panel or no sharing bar,
// and the name is not kept for a bar that appears later.
bool WindowMeetingHost::PanelSetSharingOwner(const wxString& name) {
    MeetingPanel* panel = Panel();
    Sharingbar* bar = panel ? panel->GetSharingbar() : nullptr;
    if (!bar) return false;
    bar->SetSharingOwner(name);
    return true;
}

void WindowMeetingHost::SettingsOnAuditionVolume(int level) {
    // Outside a meeting the launch screen's settings popup shows the microphone test.
    MainFrame* frame = Frame();
    // With a meeting panel up, the level is left to PanelOnAuditionVolume, so one reading is not
    // shown in two places.
    if (!frame || frame->m_meetingPanel || !frame->m_indexPanel) {
        return;
    }
    IndexBottomPanel* bar = frame->m_indexPanel->m_bottomPanel;
    MorePopup* more = bar ? bar->GetMorePopup() : nullptr;
    // The popups are reached link by link and any of them may be absent; a level that finds none
    // open is dropped, as the next one replaces it anyway.
    if (more && more->GetSettingPopup()) {
        more->GetSettingPopup()->OnAuditionVolume(level);
    }
}

// ---- Rejoin prompt ----------------------------------------------------------------------

int WindowMeetingHost::AskRejoin() {
    // Bound to the meeting panel like the leave question, so the prompt does not outlast the
    // screen it asks about.
    return MakeRejoinPrompt(Frame())->ShowModalFor(Panel());
}

// Closes an earlier box first, so at most one is tracked and none is left on screen with no
// pointer to it. Show does not block: the rejoin goes on while the box is up.
void WindowMeetingHost::ShowRejoiningBox() {
    CloseRejoiningBox();
    // The smart pointer gives the box up because a toolkit window is ended with Destroy, or by its
    // parent, and a second owner would delete it twice.
    m_rejoiningBox = MakeRejoiningBox(Frame()).release();
    m_rejoiningBox->Show();
}

void WindowMeetingHost::CloseRejoiningBox() {
    // The weak reference reads null once the box is gone, whether closed here or taken along by
    // the frame, so calling this again does nothing.
    if (vtMessageBox* box = m_rejoiningBox.get()) {
        // Cleared before the box is touched, so a nested call during Hide or Destroy finds nothing
        // to close. Hide takes it off the screen at once, while Destroy may delete it only later.
        m_rejoiningBox = nullptr;
        box->Hide();
        box->Destroy();
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
