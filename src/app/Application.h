#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <wx/app.h>
#include <wx/debugrpt.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/longlong.h>
#include <wx/modalhook.h>
#include <wx/snglinst.h>
#include <wx/timer.h>

#include "VexMediaEngine.h"
#include "app/LoginFlow.h"
#include "app/MeetingHandlers.h"
#include "model/Meeting.h"
#include "util/Workers.h"
#include "model/Events.h"
#include "service/SystemServiceLinux.h"

namespace Veltrano {

class IpcServer;
template <class T>
class ModalPopup;
class ServerConfig;
class UpdateController;
class VideoRendererFactory;

namespace Fenwyr {

class AboutPopup;
class AuthenticateService;
class CrashReporter;
class Device;
class MainFrame;
class InMeetingHost;
class MeetingController;
class NavigateController;
class NotificationAgentI;
class SettingController;
class VideoStreamController;
struct UploadJob;

// The translation catalogue for a system language and the language the interface
// then speaks: "zh_TW.mo" in Traditional Chinese for the traditional variants (Hong
// Kong, Macau, Singapore, Taiwan), "zh_CN.mo" in Simplified Chinese for every other.
struct Catalog {
    const char* file;
    int language;  // a wxLanguage
};
Catalog CatalogFor(int systemLanguage);

// Makes `locale` speak the catalogue's language for `systemLanguage`, with the
// catalogue from `folder` (<folder>/<language>/LC_MESSAGES/<catalogue>). Returns
// whether the locale itself could be set; a missing catalogue is a warning and
// leaves the message ids (Simplified Chinese) on screen.
bool InitTranslations(wxLocale& locale, int systemLanguage, const wxString& folder);

// Idle and update-UI events go only to windows that ask for them (wxWS_EX_PROCESS_IDLE,
// wxWS_EX_PROCESS_UI_UPDATES); no window of the client does. Otherwise the toolkit sends both
// to each of the hundreds of windows after every event: a spinner frame's wake-up cost more
// in those lookups than in its drawing. Called first thing at start-up.
void LimitIdleEvents();

// The controllers the main window works with; not owned, they outlive the window.
struct MainWindowControllers {
    NavigateController* navigator = nullptr;
    // The meeting panel reads the view mode from it: without one it keeps the speaker layout
    // (and its gallery hidden) whatever mode the meeting's streams are laid out for.
    MeetingController* meetings = nullptr;
    SettingController* settings = nullptr;
};

// Opens the client's main window as start-up does: the frame over the display with the
// controllers and the client's icon, full screen, the application's top window, and the
// launch screen in it. Start-up and the bench programs that compose the meeting screen
// open it here.
MainFrame* OpenMainWindow(const wxString& title, const MainWindowControllers& controllers);
// The two halves of OpenMainWindow: the frame with what the launch screen shows, then the
// bottom bar's menus (More, with the settings popup it opens, and service, with the server
// form), which start-up builds after the first picture.
MainFrame* ShowLaunchScreen(const wxString& title, const MainWindowControllers& controllers);
void AddLaunchMenus(MainFrame* frame, SettingController* settings);

// Queues a closure to run on the GUI thread of `hub` (the application object); safe
// from any thread. The closure must hold copies of what it needs.
void PostToGui(wxEvtHandler* hub, std::function<void()> closure);
// Runs the closure of the event; an empty one is skipped.
void RunClosure(RunFunctionEvent& event);

// The application object and event hub of the client: starts the program as one
// instance per user, creates the engine, the services, the controllers and the main
// window, turns every engine callback (through its observers, EngineEvents) and
// posted event into work on the GUI thread, and releases everything in a fixed order
// at the end.
class Application : public wxApp {
public:
    Application();
    ~Application() override;

    bool ProcessEvent(wxEvent& event) override;
    bool OnInit() override;
    int OnExit() override;
    void OnFatalException() override;
    // The toolkit's traits, except that what it makes on demand to show log lines and
    // messages is the client's log (LogService::Target) and standard error: the toolkit's
    // log box never opens, neither while the program starts nor while it ends.
    wxAppTraits* CreateTraits() override;

    // Puts the configuration file into its start-up state: "MeetingStatus" 0; the
    // server selection keys and "AgreementVersion" when absent; "ServerType" and
    // "DefaultAuth" 0 at every start.
    static void SetupConfigurations();

    // True once a start handed over to the instance that already runs; the program
    // then ends with status 0.
    static bool HandedOver() { return s_handedOver; }
    // True when a login or upload worker still ran when the program was done: the
    // process must then end without the process-wide clean-up (TLS, static objects)
    // that the worker may still be using.
    static bool WorkersLeft() { return s_workersLeft; }

    // The first thing main does: SIGTERM and SIGINT are held (caught and kept) until OnInit
    // takes them into the event loop, where they quit the program cleanly (Quit with stop).
    // A stop that comes while the toolkit starts waits for that moment instead of ending
    // the process. After the application has gone (main, once wxEntry returns), they are
    // held again: the program is ending already.
    static void HoldStopSignals();

    // Before the toolkit starts (in main): the windows draw with cairo only, so GDK is
    // told to leave OpenGL alone. Otherwise the first GTK program on a display probes the
    // OpenGL visuals when it makes its first window, which loads the GL libraries and the
    // shader compiler (some 50 MB that stay). A GDK_GL the user set is kept. OnInit takes
    // the setting out of the environment again, so that programs the client starts (the
    // web page's processes, the whiteboard) keep their OpenGL.
    static void LeaveOpenGlToOthers();
    // Before the toolkit starts (in main): its accessibility bridge asks the session bus for the
    // accessibility bus while the toolkit opens the display, on the GUI thread, before anything
    // is logged; with no session bus known, GIO starts dbus-launch for one and waits for it
    // (for ever, when the launch hangs). Without a session bus no accessibility service can be
    // reached anyway: the bridge is left off then (NO_AT_BRIDGE, unless the user set it; taken
    // out of the environment again by OnInit). With a session bus nothing changes.
    static void StartWithoutAMissingSessionBus();

    // The engine's log file of this run (folder "vexme" under the user data folder).
    const wxFileName& EngineLogFile() const { return m_engineLogFile; }

    // The notification agent, copied under m_loginMutex: a GUI-thread reader uses the
    // copy, which a login that replaces the agent meanwhile cannot destroy. May be null.
    std::shared_ptr<NotificationAgentI> NotificationAgent();

    // Log and crash upload. After a meeting (GUI thread): the engine logs since the
    // join, the application log and the meeting logs (`meetingLogs`, more than one
    // after a rejoin; empty: the log service's last one), unless a private server is
    // in use.
    void StartLogsUploadTask(const std::vector<std::string>& meetingLogs = {});
    // Uploads the files on a worker, labelled with the meeting number (the end of the program
    // gives it the workers' short bound, then leaves it to the end of the process).
    void UploadLogs(const std::string& meetingNo, const std::vector<std::string>& files);
    // Appends the engine logs changed at or after `since` (ms since the epoch).
    void GetUploadVexmeLog(wxLongLong since, std::vector<std::string>& files) const;
    // The crash report of the calling thread (its signal handler): built and uploaded by
    // the crash reporter's thread, which was started with the application; returns when
    // it is sent or after 10 s. Only an exception context is reported.
    bool GenerateReport(wxDebugReport::Context context);
    // The crash upload's job, gathered on the crash reporter's thread; false: none.
    bool MakeCrashJob(UploadJob& job);

    // Joining, leaving and quitting (GUI thread, except OnJoinFinal): the handlers of
    // the join and leave flows (MeetingFlow).
    // Queues the join-final step of a request's completion; any thread.
    void OnJoinFinal(const JoinMeetingEvent& event, int32_t code);
    // Enters the meeting state; also the rejoin after a lost connection.
    void OnJoined(bool micOn, bool cameraOn);
    void UpdateRoomNumber();
    void RegisterVexMEObserver();
    void UnregisterVexMEObserver();
    void DoLeave();
    void DoDismiss();
    // Back to the launch screen; every way out of a meeting ends here.
    void OnLeave();
    // The quit of the quit event, and with `stop` the one of SIGTERM or SIGINT: a stop asks
    // nothing (every modal box it meets is answered "cancel", none opens any more). Open
    // modal boxes are ended first in both cases.
    void Quit(bool stop);
    void QuitApp(bool stop = false);
    // Ends the main loop, also from inside a nested loop (a modal box): the main loop then
    // ends as soon as the nested loops have returned to it.
    void ExitMainLoop() override;

private:
    // Start-up steps, each run once from OnInit.
    void InitLog();
    bool PreRunCheck();
    void RegisterRuncheckHandler();
    void SetupAvatarPath();
    void InitServices();
    void InitControllers();
    bool InitLanguage();
    void InitMainWindow();
    // Builds the launch screen's windows that it does not show (the More menu with its
    // settings popup, the About box): once, after the first draw of the main window.
    void BuildHiddenLaunchWindows();
    void BindEventsProcess();
    void InstallSignalHandlers();
    void RemoveSignalHandlers();
    // Whether a stop (a held signal, or a quit asked for) came while OnInit runs.
    bool StopArrivedDuringStartUp() const;
    // Makes the windows' seam and the engine's observers and registers the audio
    // observer; right after the engine.
    void InitEngineObservers();
    // Makes the join and leave flows and the in-meeting commands over the
    // controllers, the main frame and the engine; after InitMainWindow.
    void InitMeetingFlow();
    // Releases what holds engine managers, then the engine; safe to run twice.
    void ReleaseEngine();
    // Ends the login workers (their requests cancelled) and waits for them, the log uploads
    // and the other workers within one short bound in all, before anything they use goes;
    // one still running then is left to the end of the process.
    void StopWorkers();

    // Timers.
    void OnUpdateCheck(wxTimerEvent& event);
    void OnStartLogin(wxTimerEvent& event);
    void OnStatisticsTimer(wxTimerEvent& event);
    void ReleaseMemorySoon();
    void OnTrimMemory(wxTimerEvent&);

    // The hub.
    void OnFunction(RunFunctionEvent& event);

    // Meeting requests, login and quitting.
    void OnJoinMeeting(JoinMeetingEvent& event);
    void OnLoginEvent(LoginEvent& event);
    void OnSetServer(ChangeServerEvent& event);
    void OnHangup(HangupEvent& event);
    void OnQuitApp(QuitAppEvent& event);
    // The login worker's body (never on the GUI thread).
    static void DoLogin(const LoginJob& job, std::shared_ptr<LoginSink> sink);
    LoginJob MakeLoginJob();

    // Views, sharing, host commands, local media, layout and display.
    void OnActivate(wxActivateEvent& event);
    void OnSwitchViewEvent(SwitchViewEvent& event);
    void OnCameraMuted(CameraMuteEvent& event);
    void OnVideoPageRoll(VideoPageRollEvent& event);
    void OnAudioMute(AudioMuteEvent& event);
    void OnToggleStatistics(ToggleStatisticsEvent& event);
    void OnDisplayMayChanged(DisplayMayChangeEvent& event);
    void OnTransferHost(TransferHostEvent& event);
    void OnLockMeeting(MeetingLockEvent& event);
    void OnDisableUnmuteSelf(UnmuteSelfDisableEvent& event);
    void OnToast(ToastEvent& event);
    void OnShowSelfWithActive(ShowSelfWithActiveEvent& event);
    void OnShowMirrorInLocalVideo(ShowMirrorInLocalVideoEvent& event);
    void OnToggleVPP(ToggleVPPEvent& event);
    void OnAvatarDownloaded(AvatarDownloadedEvent& event);
    void OnFocusVideo(FocusVideoEvent& event);
    void OnFocusEnded(FocusVideoEvent& event);
    void OnViewModeChange(OnViewModeChangeEvent& event);
    void OnGalleryPageBtnActive(OnGalleryPageBtnActiveEvent& event);
    void OnGalleryPageBtnDown(OnGalleryPageBtnDownEvent& event);
    void OnVideoRenderViewClick(MeetingPanelViewClickEvent& event);
    void OnUpdateInstall(UpdateInstallEvent& event);
    void OnUpdatePostInstall(UpdatePostInstallEvent& event);

    static bool s_handedOver;
    static bool s_workersLeft;
    // A quit asked for before the main loop ran; queued again once OnInit is done. With
    // m_stopPending it came from a signal.
    bool m_quitPending = false;
    bool m_stopPending = false;
    // StopWorkers has run.
    bool m_workersStopped = false;
    // Registered by a stop: answers every modal box "cancel" without showing it.
    std::unique_ptr<wxModalDialogHook> m_refuseBoxes;
    // The About box (a window of the main frame; null once the controllers are released).
    ModalPopup<AboutPopup>* m_aboutModal = nullptr;
    // The hidden windows of the launch screen are built once its first picture is drawn, or
    // when the limit passes without a draw (a window the display does not show).
    bool m_hiddenLaunchWindowsBuilt = false;
    unsigned long m_firstDrawHandler = 0;
    wxTimer m_hiddenWindowsTimer;

public:
    // Fields in their order of declaration (the destructor's order rests on it).
    bool m_sharingFlag;
    MainFrame* m_mainFrame;
    std::shared_ptr<VexME::VexMediaEngineI> m_engine;
    Meeting m_meeting;
    MeetingController* m_meetingController;
    VideoStreamController* m_videoStreamController;
    NavigateController* m_navigateController;
    SettingController* m_settingController;
    UpdateController* m_updateController;
    std::shared_ptr<ServerConfig> m_serverConfig;
    VideoRendererFactory* m_renderFactory;
    wxFileName m_engineLogFile;
    wxLongLong m_joinTime;
    Device* m_device;
    // Shared with the login workers; released once they and the notification agent
    // (which points at it) are gone.
    std::shared_ptr<AuthenticateService> m_authService;
    wxTimer m_updateTimer;
    wxTimer m_loginTimer;
    wxTimer m_statisticsTimer;
    // Once the launch screen has settled: gives back what start-up left resident.
    wxTimer m_trimTimer;
    bool m_shareOnJoin;
    std::shared_ptr<NotificationAgentI> m_notificationAgent;
    std::mutex m_loginMutex;
    wxSingleInstanceChecker m_instanceChecker;
    IpcServer* m_ipcServer;
    std::atomic<bool> m_hangingUp;
    wxLocale m_locale;
    SystemService m_systemService;
    // Where login workers hand their results; closed first at shutdown.
    std::shared_ptr<GuiLoginSink> m_loginSink;
    // The join and leave flows, the in-meeting commands, the engine's observers and
    // the windows they drive; released with the engine.
    std::unique_ptr<InMeetingHost> m_meetingHost;
    MeetingHandlers m_handlers;
    // The login and log-upload workers. OnExit waits for them within one short bound;
    // going, the groups only name what is left then (no second wait).
    WorkerGroup m_loginWorkers{std::chrono::milliseconds(0)};
    WorkerGroup m_uploadWorkers{std::chrono::milliseconds(0)};
    // Waits for a fatal signal from the start of OnInit to the application's end.
    std::unique_ptr<CrashReporter> m_crashReporter;
};

}  // namespace Fenwyr
}  // namespace Veltrano

wxDECLARE_APP(Veltrano::Fenwyr::Application);
