/*
 * Shows the about box and drives the client's update from check to installation. The updater's
 * callbacks arrive on its own threads and only post events or deferred calls; the GUI-thread
 * handlers then ask the controller again and decide between tip, progress, completion popup and
 * toast. While a meeting runs these handlers show none of the update popups, though a forced
 * update may download meanwhile. PostCreation must have built the child windows before the
 * handlers run, since most use them unchecked. In mode 0 the box also offers the update check and
 * three links to pages.
 */
#include "view/ota/AboutPopup.h"

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uri.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "VexMediaEngine.h"
#include "control/UpdateController.h"
#include "model/Events.h"
#include "service/ServerConfig.h"
#include "util/ChildProcess.h"
#include "util/Config.h"
#include "util/ErrorText.h"
#include "util/Log.h"
#include "util/Version.h"
#include "view/launch/more/ProtocolPopup.h"
#include "view/ota/DownloadOkPopup.h"
#include "view/ota/DownloadProgressPopup.h"
#include "view/ota/UpdateTipPopup.h"
#include "view/widget/MessageBox.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/widget/Toast.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr long kBoxStyle = wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;

// The zoomed page is centred sideways when it is wider than its view: with a scroll width of 1400
// and a client width of 1332, scrollLeft becomes 34.
wxString ZoomScript() {
    return wxString::Format("const scale = %f; document.body.style.zoom = scale;                 "
                            "document.body.scrollWidth > document.body.clientWidth && (document.body.scrollLeft = "
                            "(document.body.scrollWidth - document.body.clientWidth) / 2)",
                            CalcScreenScale());
}

wxButton* LinkButton(wxWindow* parent, int id, const wxString& label) {
    auto* button = new wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    button->SetFont(VTStyle::font_middle);
    button->SetForegroundColour(VTStyle::color_master);
    button->SetBackgroundColour(*wxWHITE);
    return button;
}

}  // namespace

// Only sizes and bindings are set up here; the child windows follow in PostCreation. The update
// popups' buttons are told apart by their ids, and one handler serves the whole range of page
// links.
AboutPopup::AboutPopup() : m_serverConfig(ServerConfig::GetServerConfig()) {
    const double scale = CalcScreenScale();
    m_separatorSize = ScaleSize(1, 12, scale);
    m_pageSize = ScaleSize(1332, 744, scale);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_SHOW, &AboutPopup::OnShow, this);
    Bind(wxEVT_PAINT, &AboutPopup::OnPaint, this);
    Bind(vtEVT_UPDATE_CHECK_COMPLETE, &AboutPopup::OnCheckCompleted, this);
    Bind(vtEVT_UPDATE_DOWNLOADING, &AboutPopup::OnDownloading, this);
    Bind(vtEVT_UPDATE_DOWNLOADED, &AboutPopup::OnDownloaded, this);
    Bind(wxEVT_BUTTON, &AboutPopup::OnTipCancel, this, OtaPopup::TIP_CANCEL);
    Bind(wxEVT_BUTTON, &AboutPopup::OnTipApply, this, OtaPopup::TIP_CONFIRM);
    Bind(wxEVT_BUTTON, &AboutPopup::OnProgressCancel, this, OtaPopup::PROGRESS_CANCEL);
    Bind(wxEVT_BUTTON, &AboutPopup::OnProgressApply, this, OtaPopup::PROGRESS_CONFIRM);
    Bind(wxEVT_BUTTON, &AboutPopup::OnDownloadedCancel, this, OtaPopup::DOWNLOADED_CANCEL);
    Bind(wxEVT_BUTTON, &AboutPopup::OnDownloadedApply, this, OtaPopup::DOWNLOADED_CONFIRM);
    Bind(wxEVT_BUTTON, &AboutPopup::OnButton, this, ID_DOWNLOAD_PAGE, ID_AGREEMENT);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

AboutPopup::~AboutPopup() {
    // The callbacks capture this object, so the controller must let go of them before it is gone.
    if (m_controller) {
        m_controller->SetCallbacks(nullptr, nullptr, nullptr);
    }
}

wxString AboutPopup::VersionText() {
    return wxString::Format("Version %s (%s) \r\nMediaEngine %s", CLIENT_VERSION, BUILD_REVISION,
                            wxString(VexME::VexMediaEngineI::version()));
}

// An empty text means that nothing failed, and callers test for just that. A corrupt download
// reads like a network failure, with the text for a server that cannot be reached.
wxString AboutPopup::FailureText(int failure) {
    using Failure = UpdateController::Failure;
    switch (static_cast<Failure>(failure)) {
        case Failure::None:
            return wxString();
        case Failure::Network:
        case Failure::Corrupt: {
            wxString message;
            wxString detail;
            GetErrorDescription(static_cast<int>(VexMEErrorCode::CANNOT_CONNECT_SERVER), message, detail);
            return wxGetTranslation(message);
        }
        case Failure::Address:
            return GetVexmeErrorStr(VexMEErrorCode::URL_PARAMETER_ERROR);
        default:  // no private folder: nothing the server or the network did
            return GetVexmeErrorStr(static_cast<VexMEErrorCode>(0));
    }
}

// The scheme is compared in lower case, so "HTTPS" passes, while a file address or one without a
// scheme does not.
bool AboutPopup::MayOpenInBrowser(const wxString& url) {
    const wxString scheme = wxURI(url).GetScheme().Lower();
    return scheme == "http" || scheme == "https";
}

// The link ids are consecutive and in the order of the pages, so the distance from the first id is
// the index. Other ids give null, which OnButton takes as nothing to show.
ModalPopup<ProtocolPopup>* AboutPopup::PageMask(int id) const {
    return id >= ID_DOWNLOAD_PAGE && id <= ID_AGREEMENT ? m_pages[id - ID_DOWNLOAD_PAGE] : nullptr;
}

void AboutPopup::PostCreation() {
    SetSize(Style::MESSAGE_BOX_EX_SIZE);
    SetBackgroundColour(*wxWHITE);
    // Mode 0 is the public mode: only then are the footer links built, the check button shown and
    // the update callbacks set.
    const bool publicMode = m_serverConfig->GetCurrentMode() == 0;

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    m_title = new wxStaticText(this, wxID_ANY, _("关于"));
    m_title->SetFont(DesignFont(28));
    m_title->SetForegroundColour(VTStyle::text_secondary);
    m_close = new wxBitmapButton(this, wxID_ANY, LoadScaledBitmap(RES_MEETING_MODAL_CLOSE_PNG), wxDefaultPosition,
                                 wxDefaultSize, wxBORDER_NONE);
    m_close->SetBackgroundColour(*wxWHITE);
    m_close->Bind(wxEVT_BUTTON, &AboutPopup::OnClose, this);
    header->Add(m_title, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, VTStyle::padding_default);
    header->AddStretchSpacer(1);
    header->Add(m_close, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_default);

    auto* content = new wxBoxSizer(wxVERTICAL);
    m_logo = new wxStaticBitmap(this, wxID_ANY, LoadScaledBitmap(RES_MEETING_HOME_ABOUT_LOGO_PNG), wxDefaultPosition,
                                wxDefaultSize, wxBORDER_NONE);
    m_name = new wxStaticText(this, wxID_ANY, _("Qinmarlo会议（Veltrano）"));
    m_name->SetFont(VTStyle::font_large);
    m_name->SetForegroundColour(VTStyle::text_secondary);
    m_version = new wxStaticText(this, wxID_ANY, VersionText(), wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE);
    m_version->SetFont(VTStyle::font_large);
    m_version->SetForegroundColour(VTStyle::text_secondary);
    m_check = new wxButton(this, wxID_ANY, _("检查更新"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    m_check->SetFont(VTStyle::font_middle);
    m_check->SetForegroundColour(VTStyle::color_master);
    m_check->SetBackgroundColour(*wxWHITE);
    m_check->Bind(wxEVT_BUTTON, &AboutPopup::OnCheck, this);
    for (wxWindow* item : std::initializer_list<wxWindow*>{m_logo, m_name, m_version, m_check}) {
        content->Add(item, 0, wxALIGN_CENTER_HORIZONTAL);
    }

    auto* main = new wxBoxSizer(wxVERTICAL);
    // Header, content and footer share the height 1:3:1, so the header gets about a fifth of it,
    // or a quarter when there is no footer.
    main->Add(header, 1, wxEXPAND);
    main->Add(content, 3, wxEXPAND);
    if (publicMode) {
        auto* footer = new wxBoxSizer(wxHORIZONTAL);
        const wxString labels[3] = {_("下载地址"), _("隐私政策"), _("用户协议")};
        footer->AddStretchSpacer(1);
        // The ids count up with i, which PageMask relies on. Separators stand only between links,
        // so three links take two of them.
        for (int i = 0; i < 3; ++i) {
            m_links[i] = LinkButton(this, ID_DOWNLOAD_PAGE + i, labels[i]);
            footer->Add(m_links[i], 0, wxALIGN_CENTER_VERTICAL | (i < 2 ? wxRIGHT : 0), VTStyle::padding_middle);
            if (i < 2) {
                m_separators[i] = new wxPanel(this, wxID_ANY, wxDefaultPosition, m_separatorSize,
                                              wxTAB_TRAVERSAL | wxBORDER_NONE);
                m_separators[i]->SetBackgroundColour(VTStyle::color_more_light);
                footer->Add(m_separators[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_middle);
            }
        }
        footer->AddStretchSpacer(1);
        main->Add(footer, 1, wxEXPAND | wxBOTTOM, ScaleInt(64, CalcScreenScale()));
    }
    SetSizer(main);

    // The three pages.
    const wxString cwd = wxGetCwd();
    const wxString titles[3] = {_("下载地址"), _("隐私政策"), _("用户协议")};
    const wxString urls[3] = {wxString::FromUTF8(m_serverConfig->GetWebHost()) + "/pc.html",
                              "file://" + cwd + "/res/PrivacyPolicy.html", "file://" + cwd + "/res/UserAgreement.html"};
    // The order must match the link ids. Only the first page comes from the web host: it alone
    // gets the zoom script, and the other two are limited to local content.
    for (int i = 0; i < 3; ++i) {
        auto* page = new ProtocolPopup(urls[i], i == 0 ? ZoomScript() : wxString());
        m_pages[i] = new ModalPopup<ProtocolPopup>(page, true);
        m_pages[i]->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, kBoxStyle);
        m_pages[i]->SetBackgroundColour(*wxBLACK);
        page->SetBackgroundColour(*wxWHITE);
        page->SetSize(m_pageSize);
        page->m_title = titles[i];
        page->m_localOnly = i != 0;
    }

    m_toast = new Toast();
    m_toast->Create(this);

    // The three update popups are created once and reused. Each handler fills in the current state
    // before or while its popup is shown.
    m_tipMask = new ModalPopup<UpdateTipPopup>(new UpdateTipPopup(), false);
    m_tipMask->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, kBoxStyle);
    m_progressMask = new ModalPopup<DownloadProgressPopup>(new DownloadProgressPopup(), false);
    m_progressMask->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, kBoxStyle);
    m_completeMask = new ModalPopup<DownloadOkPopup>(new DownloadOkPopup(), false);
    m_completeMask->Create(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, kBoxStyle);
}

// ---- Controller and its callbacks ---------------------------------------------------------

void AboutPopup::SetUpdateController(UpdateController* controller) {
    // Setting the same controller again skips the release and simply renews its callbacks. Only a
    // different one makes the old controller drop the lambdas that point here.
    if (m_controller && m_controller != controller) {
        m_controller->SetCallbacks(nullptr, nullptr, nullptr);  // let go of the old one
    }
    m_controller = controller;
    // Outside mode 0 the controller is kept but gets no callbacks, so its checks and downloads do
    // not report here.
    if (!m_controller || m_serverConfig->GetCurrentMode() != 0) {
        return;
    }
    m_controller->SetCallbacks([this] { return CheckCompleted(); },
                               [this](uint32_t downloaded, uint32_t total) { Downloading(downloaded, total); },
                               [this](bool success) { Downloaded(success); });
    // Stays until CheckCompleted puts the normal label back.
    SetCheckLabel(_("正在检查更新…"));
}

// A missing status reads as 0 and so counts as no meeting. The configuration is read afresh on
// each call, so a meeting that began a moment ago is noticed.
bool AboutPopup::Idle() {
    ConfigFile config;
    return config.ReadLong(ConfigAttr::MEETING_STATUS, 0) == 0;
}

// QueueEvent may be called from other threads and takes ownership of the event, so callers pass a
// new one and do not delete it.
void AboutPopup::Post(wxEvent* event) {
    QueueEvent(event);
}

// The three callbacks run on the updater's threads (the check's worker, the download's
// thread and its progress timer on Poco's shared pool): they read nothing of the toolkit's
// (the configuration file, where the meeting status is, parses through the toolkit's file
// configuration, which leaves the toolkit's per-thread log state on such a thread). Whether
// a meeting runs is asked on the GUI thread, when what they posted arrives.
bool AboutPopup::CheckCompleted() {
    // Queued before the outcome is known. Deferred calls run in order, so the "downloading" label
    // queued further down replaces this one rather than being overwritten by it.
    CallAfter([this] { SetCheckLabel(_("检查更新")); });
    bool force = false;
    std::string version;
    std::string notes;
    // True is returned only for an update that is neither forced nor ready to install; the other
    // outcomes return false.
    if (m_controller->HasUpdate(force, version, notes)) {
        // A forced or downloaded update is the tip's to offer, unless a meeting runs (then a
        // forced one downloads in the background: OnCheckCompleted).
        if (force || m_controller->ReadyToInstall()) {
            Post(new UpdateCheckCompletedEvent());
            return false;
        }
        if (m_controller->IsDownloading()) {
            CallAfter([this] { SetCheckLabel(_("正在下载更新…")); });
        }
        return true;
    }
    // Without an update only a visible box gets an answer, so a check in the background stays
    // silent. The flag is read in place of IsShown because this thread must not touch the toolkit.
    if (m_shown) {
        Post(new UpdateCheckCompletedEvent());
    }
    return false;
}

void AboutPopup::Downloading(uint32_t downloaded, uint32_t total) {
    Post(new UpdateDownloadingEvent(vtEVT_UPDATE_DOWNLOADING, 0, downloaded, total));
}

// A success while the progress popup is hidden goes the way of a finished check, which offers the
// downloaded update through the tip. With the popup up, or after a failure, the download event is
// posted instead.
void AboutPopup::Downloaded(bool success) {
    // A download given up is shown as what it is, whether or not the progress popup is up.
    if (m_progressShown || !success) {
        Post(new UpdateDownloadedEvent(vtEVT_UPDATE_DOWNLOADED, 0, success));
    } else {
        Post(new UpdateCheckCompletedEvent());
    }
}

// ---- GUI-thread handlers ------------------------------------------------------------------

bool AboutPopup::Show(bool show) {
    m_shown = show;  // every show and hide passes here (the mask shows its content through it)
    const bool changed = TwoStepWindow<wxPopupWindow>::Show(show);
    // A download that was given up says so until the next one starts.
    if (changed && show && m_controller && m_serverConfig->GetCurrentMode() == 0 && !m_controller->IsDownloading()) {
        // The failure is read now, but the toast waits for the event loop. By then the box may
        // have been hidden again, hence the second look at IsShown.
        const wxString failure = FailureText(static_cast<int>(m_controller->LastFailure()));
        if (!failure.empty()) {
            CallAfter([this, failure] {
                if (IsShown()) {
                    ShowToast(failure);
                }
            });
        }
    }
    return changed;
}

// CloseAll is handed over rather than a plain hide, because the tip, progress, completion and page
// popups are windows of their own.
void AboutPopup::FollowLaunchScreen(wxWindow* launchScreen) {
    CloseWithScreen(launchScreen, this, [this] { CloseAll(); });
}

// The null checks allow a call before PostCreation has built the popups. Progress is hidden
// through ShowProgress, so that its flag stays in step with the window.
void AboutPopup::CloseAll() {
    if (m_tipMask) {
        m_tipMask->Show(false);
    }
    if (m_progressMask) {
        ShowProgress(false);
    }
    if (m_completeMask) {
        m_completeMask->Show(false);
    }
    for (ModalPopup<ProtocolPopup>* page : m_pages) {
        if (page) {
            page->Show(false);
        }
    }
    Show(false);
}

void AboutPopup::ShowProgress(bool show) {
    // Kept here rather than from show events, which a popup does not always get on GTK.
    m_progressShown = show;
    // The flag is already set by now. Downloaded reads it on the updater's thread to choose which
    // event to post.
    m_progressMask->Show(show);
}

// The labels differ in length, so the button takes its new best size and the layout centres it
// again. Without a button yet, the call does nothing.
void AboutPopup::SetCheckLabel(const wxString& label) {
    if (m_check) {
        m_check->SetLabel(label);
        m_check->SetSize(m_check->GetBestSize());
        Layout();
    }
}

void AboutPopup::ShowToast(const wxString& text) {
    m_toast->ShowMessage(text, wxALL, VTStyle::font_middle, wxNullBitmap, *wxWHITE, VTStyle::color_deep, 3500);
}

void AboutPopup::OnShow(wxShowEvent& event) {
    // Skipped so that the default handling of the show event still runs.
    event.Skip();
    if (!event.IsShown()) {
        return;
    }
    SetFocus();
    const bool publicMode = m_serverConfig->GetCurrentMode() == 0;
    // The update check belongs to mode 0 alone. The links need no such switch, since they are not
    // created in other modes.
    m_check->Show(publicMode);
    for (wxPanel* separator : m_separators) {
        if (separator) {
            separator->Show(publicMode);
        }
    }
    Layout();
}

void AboutPopup::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC buffered(this);
    wxGCDC dc(buffered);
    const wxSize size = GetSize();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxWHITE_PEN);
    // With the paint background style nothing is erased beforehand, so the whole area must be
    // filled before the wave is drawn.
    dc.DrawRectangle(0, 0, size.x, size.y);
    const wxBitmap wave = LoadScaledBitmap(RES_MEETING_HOME_ABOUT_WAVE_PNG);
    if (wave.IsOk()) {
        // The wave sits on the bottom edge: in a box 600 high, a wave of 150 starts at y = 450.
        dc.DrawBitmap(wave, 0, size.y - wave.GetHeight(), true);
    }
    // Deferred, so that the children are not moved in the middle of painting.
    CallAfter([this] { Layout(); });
}

void AboutPopup::OnClose(wxCommandEvent&) {
    // Only hides the box: a running check or download goes on, and its events still arrive here.
    Show(false);
}

void AboutPopup::OnButton(wxCommandEvent& event) {
    if (ModalPopup<ProtocolPopup>* page = PageMask(event.GetId())) {
        page->Show(true);
    }
}

void AboutPopup::OpenInBrowser(const wxString& url) {
    // The desktop's handler of the address, else xdg-open. Not the toolkit's way: its
    // fallback starts xdg-open through its own child handling, which the client never
    // installs (see util/ChildProcess.h).
    const std::string address = url.utf8_string();
    GError* error = nullptr;
    // On success the desktop has taken the address. On failure GLib has allocated an error, which
    // must be freed before the fallback starts.
    if (gtk_show_uri_on_window(nullptr, address.c_str(), GDK_CURRENT_TIME, &error)) {
        return;
    }
    g_clear_error(&error);
    RunDetached({"xdg-open", address});
}

// The address comes from a page's content, so its scheme is checked before the desktop gets it. An
// empty address is ignored without a log entry.
void AboutPopup::OpenNewWindow(const wxString& url) {
    if (url.empty()) {
        return;
    }
    if (!MayOpenInBrowser(url)) {
        VLOG_WARNING("A page asked to open %s: only http and https addresses are opened.", url);
        return;
    }
    OpenInBrowser(url);
    // The page and this box step back so that they do not cover the browser. Only the first page
    // needs it, as the others are local only.
    m_pages[0]->Lower();
    Lower();
}

void AboutPopup::OnCheck(wxCommandEvent&) {
    if (!m_controller) {
        return;
    }
    // While a download runs, the button reopens its progress instead of starting another check.
    if (m_controller->IsDownloading()) {
        ShowProgress(true);
        return;
    }
    m_controller->Check(false);
    // Set after Check, yet not at risk from a check that ends at once: the callback's label goes
    // through CallAfter and runs only after this handler has returned.
    SetCheckLabel(_("正在检查更新…"));
}

// Asks everything again instead of trusting the event that led here, because the update, the
// download or the meeting may have changed while the tip waited.
void AboutPopup::ShowTip() {
    bool force = false;
    std::string version;
    std::string notes;
    if (!m_controller || !m_controller->HasUpdate(force, version, notes)) {
        return;
    }
    // A meeting that began while the tip waited (for a question to be answered) comes first.
    if (!Idle()) {
        return;
    }
    Show(false);
    const bool ready = m_controller->ReadyToInstall();
    // A failure of an earlier attempt no longer matters once an update is ready to install, so it
    // is left out then.
    const wxString failure = ready ? wxString() : FailureText(static_cast<int>(m_controller->LastFailure()));
    UpdateTipPopup* tip = m_tipMask->GetContent();
    // For a forced update the cancel button offers to quit the application, which is what
    // OnTipCancel then does.
    tip->SetCancleLabel(force ? _("退出应用") : _("稍后提醒"));
    // Three cases: a ready update is offered for installation, one without a failure for download,
    // and one whose last download failed for another try.
    tip->SetConfirmLabel(ready ? _("立即更新") : (failure.empty() ? _("立即下载") : _("重试")));
    tip->SetOtaUpdateInfo(
        OtaUpdateInfo{force, wxString::FromUTF8(version), wxString::FromUTF8(notes), failure});
    m_tipMask->SetBackgroundColour(*wxBLACK);
    m_tipMask->Show(true);
    // OnTipApply may show the progress popup next, so it learns here whether the update is forced.
    m_progressMask->GetContent()->SetForceUpdate(force);
}

void AboutPopup::OnCheckCompleted(UpdateCheckCompletedEvent&) {
    bool force = false;
    std::string version;
    std::string notes;
    // The event carries no result, so the outcome is read from the controller. It is posted both
    // for an update to offer and for a check that found none.
    if (m_controller && m_controller->HasUpdate(force, version, notes)) {
        if (!Idle()) {
            // Nothing shows during a meeting; a forced update downloads meanwhile.
            if (force && !m_controller->ReadyToInstall() && !m_controller->IsDownloading()) {
                // Reached only when nothing is downloaded or downloading yet, so a check repeated
                // during the meeting does not start a second download.
                m_controller->StartDownload();
            }
            SetCheckLabel(_("检查更新"));
            return;
        }
        // Never over a question (the user agreement at start-up), whose loop would leave the
        // tip's buttons dead: the tip waits until no question is open.
        const wxWeakRef<AboutPopup> self(this);
        vtMessageBox::AfterQuestions([self] {
            if (self) {
                self->ShowTip();
            }
        });
    } else if (IsShown()) {
        // An earlier message still on screen is taken down before the new one.
        m_toast->Show(false);
        ShowToast(_("当前已是最新版本"));
    }
    SetCheckLabel(_("检查更新"));
}

void AboutPopup::OnDownloading(UpdateDownloadingEvent& event) {
    if (!Idle()) {
        return;  // no progress during a meeting
    }
    SetCheckLabel(_("正在下载更新…"));
    DownloadProgressPopup* progress = m_progressMask->GetContent();
    // The total is set first, so it is already in place when SetDownloadedSize runs.
    progress->m_totalSize = event.m_total;
    progress->SetDownloadedSize(static_cast<long>(event.m_downloaded));
}

void AboutPopup::OnDownloaded(UpdateDownloadedEvent& event) {
    if (!Idle()) {
        return;  // nothing shows during a meeting
    }
    // Hides the progress and clears its flag before the completion popup or the tip takes over.
    ShowProgress(false);
    SetCheckLabel(_("检查更新"));
    if (event.m_success) {
        m_completeMask->Show(true);
    } else {
        ShowTip();  // what went wrong, and a retry
    }
}

void AboutPopup::OnTipApply(wxCommandEvent&) {
    // The same button confirms both installation and download, so the controller's state decides
    // which one is meant.
    if (m_controller->ReadyToInstall()) {
        Show(false);
        m_controller->Install();
        return;
    }
    // The progress popup first: a download that ends at once still finds it shown.
    ShowProgress(true);
    // A download may already run, started during a meeting for example. Then the button only
    // brings up its progress.
    if (!m_controller->IsDownloading()) {
        m_controller->StartDownload();
        SetCheckLabel(_("正在下载更新…"));
    }
}

void AboutPopup::OnTipCancel(wxCommandEvent&) {
    bool force = false;
    std::string version;
    std::string notes;
    // Declining ends the application only when the update is forced. Otherwise nothing is recorded
    // here, and a later check can offer the update again.
    if (m_controller->HasUpdate(force, version, notes) && force) {
        wxExit();
    }
}

void AboutPopup::OnProgressApply(wxCommandEvent& event) {
    m_progressShown = false;  // the popup hid itself
    // A non-zero value ends the application. With zero only the popup is gone: the download goes
    // on, and since the flag is cleared, its success leads to the tip instead of the completion
    // popup.
    if (event.GetInt() != 0) {
        wxExit();
    }
}

void AboutPopup::OnProgressCancel(wxCommandEvent&) {
    // Cleared directly instead of through ShowProgress, as in OnProgressApply.
    m_progressShown = false;
    m_controller->CancelDownload();
    SetCheckLabel(_("检查更新"));
    DownloadProgressPopup* progress = m_progressMask->GetContent();
    // Both numbers go back to zero, so the next download does not open with the figures of the
    // cancelled one.
    progress->m_totalSize = 0;
    progress->SetDownloadedSize(0);
}

void AboutPopup::OnDownloadedApply(wxCommandEvent&) {
    // The same two steps as in OnTipApply for a ready update: the box is hidden before the
    // installation starts.
    Show(false);
    m_controller->Install();
}

// Declining discards nothing: as long as the controller reports the update as ready, the next
// finished check offers it through the tip.
void AboutPopup::OnDownloadedCancel(wxCommandEvent&) {}

}  // namespace Fenwyr
}  // namespace Veltrano
