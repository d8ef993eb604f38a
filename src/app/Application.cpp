#include "app/Application.h"
#include "app/LogUpload.h"

#include <sys/stat.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>

#include <Poco/Exception.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/apptrait.h>
#include <wx/display.h>
#include <wx/event.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

#include "app/EngineEvents.h"
#include "app/InMeetingHost.h"
#include "app/MeetingCommands.h"
#include "app/MeetingFlow.h"
#include "control/EngineCallQueue.h"
#include "socketio/SIOClientImp.h"
#include "control/MeetingController.h"
#include "control/NavigateController.h"
#include "control/SettingController.h"
#include "control/UpdateController.h"
#include "control/VideoStreamController.h"
#include "service/AuthenticateService.h"
#include "service/AvatarService.h"
#include "service/Device.h"
#include "service/Ipc.h"
#include "service/LogService.h"
#include "service/ServerConfig.h"
#include "util/Config.h"
#include "util/FileUtil.h"
#include "util/Http.h"
#include "util/Log.h"
#include "util/MemoryTrim.h"
#include "util/Version.h"
#include "view/MainFrame.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/Navigator.h"
#include "view/launch/more/MorePopup.h"
#include "view/ota/AboutPopup.h"
#include "view/widget/ModalPopup.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderParts.h"
#include "view/widget/VideoRendererFactory.h"

// Xlib's thread set-up, without the rest of Xlib's names.
extern "C" int XInitThreads(void);

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int kUpdateIntervalMs = 10800000;  // three hours
constexpr int kFirstLoginDelayMs = 500;
// Builds the launch screen's hidden windows when its first draw has not come by then.
constexpr int kHiddenWindowsLimitMs = 1000;
// The first login attempt and the launch screen's first paints are over by then, and the
// meeting screen a leave dropped is destroyed.
constexpr int kTrimDelayMs = 4000;
// The avatars whose bitmaps outlive a meeting: a meeting's worth, so that meeting the same
// people again reads none of them anew, while a device that meets many people holds no more.
constexpr size_t kAvatarsKeptAfterMeeting = 10;
constexpr const char* kLogRootName = "DEVovaduv";
// How long the end of the program waits, in all, for the workers it told to stop (a login
// whose requests it cancelled, a log upload, the background workers, the avatar download):
// they end at once unless one is on the network, and such a one is left to the end of the
// process.
constexpr std::chrono::milliseconds kWorkersStopWait(300);
// How long the end waits for engine calls still queued when the controllers went.
constexpr std::chrono::milliseconds kEngineCallStopWait(500);

// Runs one start-up step; an exception is logged and start-up goes on.
template <class F>
void GuardedStep(const char* step, F&& f) {
    try {
        f();
    } catch (const Poco::Exception& e) {
        VLOG_ERROR("%s failed: %s", step, wxString::FromUTF8(e.displayText()));
    } catch (const std::exception& e) {
        VLOG_ERROR("%s failed: %s", step, wxString::FromUTF8(e.what()));
    }
}

template <class T>
void Replace(T*& field, T* made) {
    delete field;
    field = made;
}

}  // namespace

bool Application::s_handedOver = false;
bool Application::s_workersLeft = false;

namespace {

// Settings of the environment that main gives the toolkit for its start only: OnInit takes out
// again each one set here (none the user set), so that the programs the client starts do not
// inherit them.
struct StartSetting {
    const char* name;
    bool setHere;
};
StartSetting s_gdkGl{"GDK_GL", false};
StartSetting s_noAtBridge{"NO_AT_BRIDGE", false};

void SetForTheStart(StartSetting& setting, const char* value) {
    if (std::getenv(setting.name) == nullptr) {
        setting.setHere = ::setenv(setting.name, value, 1) == 0;
    }
}

void TakeOutAfterTheStart(StartSetting& setting) {
    if (setting.setHere) {
        ::unsetenv(setting.name);
        setting.setHere = false;
    }
}

// Whether a session bus can be reached without starting one: an address is set (other than
// one that asks for a start), or the user's bus socket is in the runtime folder.
bool SessionBusKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        return std::strncmp(address, "autolaunch:", 11) != 0;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

}  // namespace

void Application::LeaveOpenGlToOthers() {
    SetForTheStart(s_gdkGl, "disable");
}

void Application::StartWithoutAMissingSessionBus() {
    if (!SessionBusKnown()) {
        SetForTheStart(s_noAtBridge, "1");
    }
}

Catalog CatalogFor(int systemLanguage) {
    // Named one by one: the toolkit's numbering of the Chinese variants changed
    // between versions (Traditional is now Taiwan's own value).
    switch (systemLanguage) {
        case wxLANGUAGE_CHINESE_TRADITIONAL_EXPLICIT:
        case wxLANGUAGE_CHINESE_TRADITIONAL:  // also Taiwan
        case wxLANGUAGE_CHINESE_HONGKONG:
        case wxLANGUAGE_CHINESE_MACAU:
        case wxLANGUAGE_CHINESE_SINGAPORE:
            return {"zh_TW.mo", wxLANGUAGE_CHINESE_TRADITIONAL};
        default:
            return {"zh_CN.mo", wxLANGUAGE_CHINESE_SIMPLIFIED};
    }
}

Application::Application()
    : m_sharingFlag(true),
      m_mainFrame(nullptr),
      m_meetingController(nullptr),
      m_videoStreamController(nullptr),
      m_navigateController(nullptr),
      m_settingController(nullptr),
      m_updateController(new UpdateController()),
      m_renderFactory(nullptr),
      m_joinTime(0),
      m_device(&Device::getInstance()),
      m_shareOnJoin(false),
      m_ipcServer(new IpcServer()),
      m_hangingUp(false) {
    // Before any window: the engine draws into X windows from its own threads.
    XInitThreads();
    m_meeting.ResetIdle();
    wxHandleFatalExceptions(true);
}

Application::~Application() {
    // The toolkit has deleted the log target before it deletes the application, and
    // without an application it would make one of its own on the next line logged.
    LogService::InstallTarget();
    // Normally done in OnExit.
    RemoveSignalHandlers();
    StopWorkers();
    wxLog::FlushActive();
    // Normally done in OnExit; here when OnInit ended early.
    ReleaseEngine();
    delete m_ipcServer;
    m_ipcServer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        m_notificationAgent.reset();
    }
    m_authService.reset();
    m_statisticsTimer.Stop();
    m_trimTimer.Stop();
    m_updateTimer.Stop();
    delete m_renderFactory;
    m_renderFactory = nullptr;
    m_serverConfig.reset();
    // Normally done in OnExit. Before the toolkit's end, which would wait for it without end.
    ConfigFile::EndSettingsThread();
}

int Application::OnExit() {
    // No loop runs any more to take a stop: main's handler holds it from here.
    RemoveSignalHandlers();
    // No modal box opens any more: a stop's answer for them goes with the loop.
    m_refuseBoxes.reset();
    // First: the workers use the services, the engine and the process-wide TLS set-up.
    StopWorkers();
    // The windows still exist here; the toolkit destroys them after this returns.
    m_hiddenWindowsTimer.Stop();
    if (m_mainFrame && m_firstDrawHandler != 0) {
        g_signal_handler_disconnect(m_mainFrame->GetHandle(), m_firstDrawHandler);
        m_firstDrawHandler = 0;
    }
    if (m_mainFrame) {
        m_mainFrame->SetNavigateController(nullptr);
        m_mainFrame->m_meetingController = nullptr;
        m_mainFrame->m_settingController = nullptr;
        m_mainFrame = nullptr;
    }
    ReleaseEngine();
    // The push channel's threads hand remote commands to this object: they end while it
    // is still whole.
    std::shared_ptr<NotificationAgentI> agent;
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        agent = std::move(m_notificationAgent);
    }
    agent.reset();  // outside the lock: its threads may ask for the agent meanwhile
    // The push channel ends on threads of its own (nothing here waits for the server or for a
    // thread stuck on the network): the process-wide state they may still use is not torn
    // down under them.
    if (SIOClientImp::LeftRunning() > 0) {
        VLOG_INFO("The push channel is still closing: left to the end of the process.");
        s_workersLeft = true;
    }
    // The agent pointed at the account service; a login worker still running holds its own share.
    m_authService.reset();
    // The socket layer ends with the toolkit's clean-up, before this object goes: a
    // connection closed after that (one a second start left open) aborts the program.
    delete m_ipcServer;
    m_ipcServer = nullptr;
    // Last: the workers, the engine calls and the push channel that read or write settings
    // through it have been stopped above (one left running gets no more settings).
    ConfigFile::EndSettingsThread();
    return wxApp::OnExit();
}

void Application::StopWorkers() {
    // Once: OnExit's call has given the workers their bound, and one left then stays left (the
    // destructor's call, for a start that never reached the loop, is the first then).
    if (m_workersStopped) {
        return;
    }
    m_workersStopped = true;
    // No result reaches this object any more, no push channel opens, no login starts.
    if (m_loginSink) {
        m_loginSink->Close();
    }
    m_loginTimer.Stop();
    // One bound for all the workers below: what is left of it.
    const auto deadline = std::chrono::steady_clock::now() + kWorkersStopWait;
    const auto left = [&deadline] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    AuthenticateService* auth = m_authService.get();
    // A login reading the host name from a bus that does not answer gives the read up.
    m_loginWorkers.Stop();
    const bool loginsEnded = m_loginWorkers.Wait(left(), [auth] {
        if (auth) {
            auth->cancelRequests();
        }
    });
    if (!loginsEnded) {
        VLOG_WARNING("A login worker did not end within %lld ms: left to the end of the process.",
                     static_cast<long long>(kWorkersStopWait.count()));
    }
    // A log upload that a leave right before the quit started is not waited for beyond that
    // bound either: what it has not sent by then is not sent.
    m_uploadWorkers.Stop();
    const bool uploadsEnded = m_uploadWorkers.Wait(left());
    if (!uploadsEnded) {
        VLOG_WARNING("A log upload did not end within %lld ms: left to the end of the process.",
                     static_cast<long long>(kWorkersStopWait.count()));
    }
    // What outlives its starter (the clean-up of old logs, a server check or client
    // install, a download let go of from its own callback) is asked to stop and ends
    // before the services and the toolkit it uses go.
    WorkerGroup& background = BackgroundWorkers();
    const bool backgroundEnded = background.Wait(left(), [&background] { background.Stop(); });
    if (!backgroundEnded) {
        VLOG_WARNING("A background worker did not end within %lld ms: left to the end of the process.",
                     static_cast<long long>(kWorkersStopWait.count()));
    }
    // The avatar download uses OpenSSL's per-thread state, which must be given back by its
    // thread before the process-wide state goes (or the process ends without that clean-up).
    const bool avatarsEnded = AvatarService::Get()->Stop(left());
    if (!avatarsEnded) {
        VLOG_WARNING("The avatar download did not end within %lld ms: left to the end of the process.",
                     static_cast<long long>(kWorkersStopWait.count()));
    }
    if (!loginsEnded || !uploadsEnded || !backgroundEnded || !avatarsEnded) {
        s_workersLeft = true;
    }
}

void Application::ReleaseEngine() {
    // The About box (a window of the main frame) lets go of the update controller first.
    if (m_aboutModal) {
        m_aboutModal->GetContent()->SetUpdateController(nullptr);
        m_aboutModal = nullptr;
    }
    // Everything that holds engine managers goes first, while the windows still exist:
    // the video stream controller's tiles stop their streams on the way out.
    const bool hadEngine = static_cast<bool>(m_engine);
    if (m_settingController) {
        // Preview tiles of a settings box still open go with the windows, after the engine.
        m_settingController->EngineGoing();
    }
    Replace(m_videoStreamController, static_cast<VideoStreamController*>(nullptr));
    Replace(m_updateController, static_cast<UpdateController*>(nullptr));
    Replace(m_settingController, static_cast<SettingController*>(nullptr));
    Replace(m_navigateController, static_cast<NavigateController*>(nullptr));
    Replace(m_meetingController, static_cast<MeetingController*>(nullptr));
    if (hadEngine) {
        VLOG_INFO("Controllers released.");
        // No callback may reach this object once it starts going away.
        m_engine->getConferenceManager()->getAudioManager()->setObserver(nullptr);
        if (m_handlers.flow) {
            m_handlers.flow->UnregisterVexMEObserver();
        }
        m_engine.reset();
    }
    // The engine calls the controllers queued (stops on their way out) are made first; one that
    // has not returned by then is still inside the engine, which is then left to the process's end.
    if (EngineCallQueue::WaitAllEnded(kEngineCallStopWait)) {
        // Also without an engine: destroying an engine that was never made is harmless.
        VexME::VexMediaEngineI::destroy();
    } else {
        VLOG_WARNING("An engine call has not returned within %lld ms; the engine is left to the end of the process.",
                     static_cast<long long>(kEngineCallStopWait.count()));
        s_workersLeft = true;
    }
    // No engine thread is left to complete a request of the flows.
    m_handlers.events.reset();
    m_handlers.commands.reset();
    m_handlers.flow.reset();
    m_meetingHost.reset();
    if (hadEngine) {
        VLOG_INFO("Media engine destroyed.");
        wxLog::FlushActive();
    }
}

bool Application::ProcessEvent(wxEvent& event) {
    return wxApp::ProcessEvent(event);
}

void LimitIdleEvents() {
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}

bool Application::OnInit() {
    // Before any worker that reads or writes settings exists.
    ConfigFile::StartSettingsThread();
    // Its thread is one of the toolkit's, which can be made only once the toolkit has started
    // (after this object's constructor). Destroyed with this object, before the toolkit's end.
    m_crashReporter = std::make_unique<CrashReporter>([this](UploadJob& job) { return MakeCrashJob(job); });
    // The toolkit has read them by now.
    TakeOutAfterTheStart(s_gdkGl);
    TakeOutAfterTheStart(s_noAtBridge);
    // Every relative path of the program (res/, locale/) resolves against the
    // executable's folder.
    wxSetWorkingDirectory(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    LimitIdleEvents();
    wxInitAllImageHandlers();
    InitLog();
    BindEventsProcess();
    // A stop that arrives from here on is held (main's handler) and looked at between the
    // steps below: once one has come, the steps left are not made and the main loop, which
    // the stop then reaches, quits at once. Start-up is never finished first.
    const auto go = [this](const std::function<void()>& step) {
        if (StopArrivedDuringStartUp()) {
            return false;
        }
        step();
        return true;
    };
    bool another = false;
    const bool started =
        go([this, &another] { another = !PreRunCheck(); }) && !another && go([this] {
            if (!SingleInstance::Listen(*m_ipcServer)) {
                VLOG_WARNING("The hand-over service cannot listen: a second start cannot raise this one.");
            }
            RegisterRuncheckHandler();
        }) &&
        go([this] {
            m_engine = VexME::VexMediaEngineI::create();
            InitEngineObservers();
            int product = 5;
            int platform = 3;
            const int code = m_engine->setIdCard(product, platform, "");
            if (code != 0) {
                VLOG_ERROR("set id card error, code: %d", code);
            } else {
                VLOG_INFO("set id card ok");
            }
            m_serverConfig = ServerConfig::GetServerConfig();
        }) &&
        go([this] { GuardedStep("SetupAvatarPath", [this] { SetupAvatarPath(); }); }) &&
        go([] { GuardedStep("SetupConfigurations", [] { SetupConfigurations(); }); }) && go([this] {
            GuardedStep("ApplyStoredLocalMirror", [this] {
                MeetingCommands::ApplyStoredLocalMirror(m_engine->getConferenceManager()->getVideoManager());
            });
        }) &&
        go([this] { GuardedStep("InitServices", [this] { InitServices(); }); }) &&
        go([this] { InitControllers(); }) && go([this] { InitLanguage(); }) && go([this] { InitMainWindow(); }) &&
        go([this] { InitMeetingFlow(); }) && !StopArrivedDuringStartUp();
    if (another) {
        return false;
    }
    if (started) {
        m_updateTimer.Start(kUpdateIntervalMs, wxTIMER_CONTINUOUS);
        m_loginTimer.Start(kFirstLoginDelayMs, wxTIMER_ONE_SHOT);
        m_trimTimer.StartOnce(kTrimDelayMs);
        VLOG_INFO("Bootstrap complete.");
    } else {
        VLOG_INFO("A stop came while starting: the rest of start-up is left out.");
        // Nothing is drawn on the way out: the first picture of the launch screen alone is
        // a lot of work.
        if (m_mainFrame) {
            m_mainFrame->Hide();
        }
    }
    // The loop takes the stops from here on; one held meanwhile is handed to it now.
    InstallSignalHandlers();
    if (m_quitPending) {
        // asked for while starting
        const bool stop = m_stopPending;
        CallAfter([this, stop] { Quit(stop); });
    }
    return true;
}

void Application::InitLog() {
    const wxString userData = wxStandardPaths::Get().GetUserDataDir();
    // The logs carry the device identity and meeting numbers: the folders are the
    // user's own.
    // Made 0700, or tightened when an older version left it open; a folder of another user
    // is refused (Warning), and the logs below it then say once that there is none.
    FileUtil::EnsurePrivateFolder(userData);
    wxFileName root = wxFileName::DirName(userData);
    root.AppendDir(kLogRootName);
    wxLog::SetLogLevel(wxLOG_Info);
    LogService::SetRootDir(root.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR).utf8_string());
    m_engineLogFile.AssignDir(userData);

    LogService::AutoRemoveOldVersionLogs();
    LogService::SetupApplicationLog();
    // The avatars are kept below the log root: they are no logs, whatever their age.
    LogService::KeepOutOfRemoval(
        wxString::FromUTF8(AvatarService::FolderIn(root.GetPath(wxPATH_GET_VOLUME).utf8_string())));
    LogService::AutoRemove(3);
    VLOG_INFO("Version: %s", CLIENT_VERSION);

    m_engineLogFile = LogService::SetupEngineLog(userData);
    VLOG_INFO("screen scale: %lf", CalcScreenScale());
    VLOG_INFO("font scale: %lf", CalcFontScale());
}

bool Application::PreRunCheck() {
    m_instanceChecker.Create(GetAppName());
    if (!m_instanceChecker.IsAnotherRunning()) {
        return true;
    }
    VLOG_INFO("Another instance is running: asking it to show itself.");
    SingleInstance::SendRaise();
    s_handedOver = true;
    return false;
}

void Application::RegisterRuncheckHandler() {
    m_ipcServer->RegisterTopicObserver(SingleInstance::TOPIC, [this](IpcServerConnection*) {
        if (m_mainFrame) {
            VLOG_INFO("recevie runcheck cmd.");
            m_mainFrame->RestoreFromButton();
        }
    });
}

void Application::SetupAvatarPath() {
    wxFileName root = wxFileName::DirName(wxStandardPaths::Get().GetUserDataDir());
    root.AppendDir(kLogRootName);
    // Makes the folders on the way privately, and none inside a folder of another user.
    AvatarService::Get()->SetRootDir(root.GetPath(wxPATH_GET_VOLUME).utf8_string());
    // Members' avatars on the tiles come from the cache, which downloads what it lacks.
    VideoRenderAvatar::SetWebPictureSource(
        [](const std::string& url) { return AvatarService::Get()->GetAvatar(url, true); });
}

void Application::InitServices() {
    Http::SetClientInfo(DEVICE_TYPE, std::string("v") + CLIENT_VERSION);
    m_authService = std::make_shared<AuthenticateService>();
    m_authService->init();
}

void Application::InitControllers() {
    Replace(m_renderFactory, new VideoRendererFactory());
    VexME::VexConferenceManagerI* conference = m_engine->getConferenceManager();
    Replace<MeetingController>(m_meetingController, new MeetingControllerImpl(conference, m_meeting));
    Replace<NavigateController>(m_navigateController, new NavigateControllerImpl(conference));
    Replace<SettingController>(
        m_settingController,
        new SettingControllerImpl(*m_engine->getDeviceManager(), *conference->getVideoManager(),
                                  *conference->getAudioManager()));
    m_settingController->LoadConfig();
}

bool Application::InitLanguage() {
    return InitTranslations(m_locale, wxLocale::GetSystemLanguage(), wxGetCwd() + "/locale");
}

bool InitTranslations(wxLocale& locale, int systemLanguage, const wxString& folder) {
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    const Catalog catalog = CatalogFor(systemLanguage);
    const auto language = static_cast<wxLanguage>(catalog.language);
    // The locale goes first: only an initialised locale has the translations that
    // the catalogue is added to (the toolkit drops a catalogue added before). The
    // catalogue is read for the locale's language, whichever variant the system
    // names, so a Hong Kong system reads the Taiwan catalogue.
    bool ok = false;
    {
        // A system without this locale installed still gets the translations.
        wxLogNull quiet;
        ok = locale.Init(language, wxLOCALE_LOAD_DEFAULT);
    }
    // The toolkit names a catalogue without its ".mo".
    if (!locale.AddCatalog(wxFileName(catalog.file).GetName())) {
        VLOG_WARNING(language == wxLANGUAGE_CHINESE_TRADITIONAL
                         ? "add locale file with chinese traditional failed."
                         : "add locale file with chinese simplified failed.");
    }
    VLOG_INFO("Init language %d %s.", systemLanguage, ok ? "success" : "failed");
    return ok;
}

MainFrame* ShowLaunchScreen(const wxString& title, const MainWindowControllers& controllers) {
    auto* frame = new MainFrame();
    frame->SetNavigateController(controllers.navigator);
    frame->m_meetingController = controllers.meetings;
    frame->m_settingController = controllers.settings;

    const wxSize display = wxGetDisplaySize();
    VLOG_INFO("screen size = {%d, %d}", display.GetWidth(), display.GetHeight());
    frame->Create(nullptr, wxID_ANY, title, wxDefaultPosition, display, wxDEFAULT_FRAME_STYLE);

    // "APP_ICON": the client's logo; a missing file leaves the toolkit's icon.
    wxIcon icon;
    {
        wxLogNull quiet;
        icon.LoadFile(RES_LOGO_PNG, wxBITMAP_TYPE_ANY);
    }
    if (icon.IsOk()) {
        frame->SetIcon(icon);
    }

    frame->ShowFullDisplay();
    wxTheApp->SetTopWindow(frame);
    frame->CreateIndex();
    return frame;
}

void AddLaunchMenus(MainFrame* frame, SettingController* settings) {
    frame->m_indexPanel->m_bottomPanel->SetController(settings);
    frame->m_indexPanel->m_bottomPanel->BuildServiceMenu();
}

MainFrame* OpenMainWindow(const wxString& title, const MainWindowControllers& controllers) {
    MainFrame* frame = ShowLaunchScreen(title, controllers);
    AddLaunchMenus(frame, controllers.settings);
    return frame;
}

void Application::InitMainWindow() {
    LoadFontAliases();
    VTStyle::Init();
    Style::Init();

    m_mainFrame =
        ShowLaunchScreen(GetAppName(), {m_navigateController, m_meetingController, m_settingController});

    // The first picture does not wait for the windows the launch screen does not show (about
    // a third of building it): they are built from the main loop after the main window's first
    // draw, when the loop has drawn the rest of what is shown, long before a hand reaches the
    // More button.
    m_firstDrawHandler =
        g_signal_connect_after(m_mainFrame->GetHandle(), "draw",
                               G_CALLBACK(+[](GtkWidget* widget, cairo_t*, gpointer data) -> gboolean {
                                   auto* app = static_cast<Application*>(data);
                                   g_signal_handler_disconnect(widget, app->m_firstDrawHandler);
                                   app->m_firstDrawHandler = 0;
                                   app->CallAfter([app] { app->BuildHiddenLaunchWindows(); });
                                   return FALSE;
                               }),
                               this);
    m_hiddenWindowsTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { BuildHiddenLaunchWindows(); });
    m_hiddenWindowsTimer.StartOnce(kHiddenWindowsLimitMs);
}

void Application::BuildHiddenLaunchWindows() {
    if (m_hiddenLaunchWindowsBuilt || !m_mainFrame) {
        return;
    }
    m_hiddenLaunchWindowsBuilt = true;
    m_hiddenWindowsTimer.Stop();
    if (m_firstDrawHandler != 0) {
        g_signal_handler_disconnect(m_mainFrame->GetHandle(), m_firstDrawHandler);
        m_firstDrawHandler = 0;
    }
    AddLaunchMenus(m_mainFrame, m_settingController);
    m_mainFrame->m_indexPanel->GetNavigator()->BuildHiddenParts();

    // The About box, opened from the More menu, follows the update controller's checks.
    m_aboutModal = new ModalPopup<AboutPopup>(new AboutPopup(), true);
    m_aboutModal->Create(m_mainFrame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
    m_aboutModal->GetContent()->SetUpdateController(m_updateController);
    m_aboutModal->GetContent()->FollowLaunchScreen(m_mainFrame->m_indexPanel);
    if (MorePopup* more = m_mainFrame->m_indexPanel->m_bottomPanel->GetMorePopup()) {
        more->SetAboutOpener([this] {
            if (m_aboutModal) {
                m_aboutModal->Show();
            }
        });
    }
}

void Application::OnUpdateCheck(wxTimerEvent&) {
    if (m_updateController) {
        m_updateController->Check(false);
    }
}

void Application::ReleaseMemorySoon() {
    // A meeting leaves what start-up leaves: the allocator's free pages (its tiles, pictures
    // and texts) and the font files' pages its texts mapped, some 10 MB.
    AvatarService::Get()->ForgetAllBut(kAvatarsKeptAfterMeeting);
    VideoRenderAvatar::ForgetWebRounds();
    m_trimTimer.StartOnce(kTrimDelayMs);
}

void Application::OnTrimMemory(wxTimerEvent&) {
    MapLargeBlocksOnTheirOwn();
    const size_t fonts = ReleaseUnusedMemory();
    VLOG_INFO("Unused memory given back (font mappings: %zu kB).", fonts / 1024);
}

void Application::OnStatisticsTimer(wxTimerEvent&) {
    if (m_videoStreamController) {
        m_videoStreamController->UpdateStatistics();
    }
}

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT};

// The stop that arrived while the toolkit was not yet there to take it; 0 for none; and whether
// GLib's watches take the stop signals. A stop caught on another thread while the watches go in
// is passed on by whichever of the two threads sees the other's mark (both marks come before
// both looks): the catching thread once the watches are there, the installing one once the stop
// is held. The exchange lets exactly one of them pass it on.
std::atomic<int> g_heldStop{0};
std::atomic<bool> g_stopWatched{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used in a signal handler");

extern "C" void HoldStop(int signal) {
    g_heldStop.store(signal);
    if (g_stopWatched.load()) {
        // GLib's handler is the process's by now: it takes the stop on this thread.
        if (const int held = g_heldStop.exchange(0)) {
            ::raise(held);
        }
    }
}

void QueueStop(int signal) {
    VLOG_INFO("Signal %d: quitting.", signal);
    if (auto* app = dynamic_cast<Application*>(wxTheApp)) {
        if (app->IsMainLoopRunning()) {
            // At once, from the loop (a modal box's as well): the toolkit's queue of steps runs
            // only when the loop is idle, after every paint and layout waiting.
            app->Quit(true);
        } else {
            app->CallAfter([app] { app->Quit(true); });
        }
    }
}

// GLib's watches of the stop signals while the application takes them (0: none). GLib marks
// each signal on its own and wakes whichever loop runs, a modal box's as well; the toolkit's
// own signal handlers share one set of caught signals with its end-of-child handler and could
// lose a stop that came while a child's end was taken from that set.
guint g_stopWatches[sizeof(kStopSignals) / sizeof(kStopSignals[0])] = {};

gboolean OnStopSignal(gpointer signal) {
    QueueStop(GPOINTER_TO_INT(signal));
    return G_SOURCE_CONTINUE;
}

// The toolkit's traits with the client's log and message outputs.
class ClientTraits : public wxGUIAppTraits {
public:
    wxLog* CreateLogTarget() override { return LogService::Target(); }
    wxMessageOutput* CreateMessageOutput() override { return new wxMessageOutputStderr(); }
    // A fatal message (wxSafeShowMessage) goes to standard error: false says no box showed it.
    bool SafeMessageBox(const wxString&, const wxString&) override { return false; }
};

}  // namespace

bool Application::StopArrivedDuringStartUp() const {
    return m_quitPending || g_heldStop.load() != 0;
}

void Application::HoldStopSignals() {
    // Caught, not blocked: a blocked set would be inherited by every program started
    // meanwhile (the toolkit starts some while it starts), which would then ignore a stop;
    // a handler is not inherited across exec.
    struct sigaction action {};
    action.sa_handler = HoldStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

void Application::RemoveSignalHandlers() {
    g_stopWatched.store(false);
    for (guint& watch : g_stopWatches) {
        if (watch != 0) {
            g_source_remove(watch);
            watch = 0;
        }
    }
    // The last watch gone, GLib has put back the default action: a stop from here to the
    // end of the program is held again.
    HoldStopSignals();
}

wxAppTraits* Application::CreateTraits() {
    return new ClientTraits();
}

void Application::InstallSignalHandlers() {
    // A service manager or the session stops the client with SIGTERM: it then quits the
    // same way as from its own quit button, without asking anything, also while a modal
    // box is open. The handler runs in whichever loop is running, a modal box's as well.
    for (size_t i = 0; i < sizeof(kStopSignals) / sizeof(kStopSignals[0]); ++i) {
        if (g_stopWatches[i] == 0) {
            g_stopWatches[i] = g_unix_signal_add(kStopSignals[i], OnStopSignal, GINT_TO_POINTER(kStopSignals[i]));
        }
    }
    // Held since the first line of main: one that came meanwhile is given to GLib's handler
    // now, which hands it to the loop once that runs (a stop before the main loop is kept
    // for it, Quit). One that comes from here on reaches that handler itself; one whose
    // holding on another thread overlaps this is passed on by that thread or here.
    g_stopWatched.store(true);
    if (const int held = g_heldStop.exchange(0)) {
        ::raise(held);
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano

Veltrano::Fenwyr::Application& wxGetApp() {
    return *static_cast<Veltrano::Fenwyr::Application*>(wxApp::GetInstance());
}
