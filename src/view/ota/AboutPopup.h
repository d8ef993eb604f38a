#pragma once

#include <atomic>
#include <memory>

#include <wx/popupwin.h>

#include "view/widget/ModalPopup.h"
#include "view/widget/TwoStepWindow.h"

class wxBitmapButton;
class wxButton;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;

namespace Veltrano {

class ServerConfig;
class Toast;
class UpdateController;
class UpdateCheckCompletedEvent;
class UpdateDownloadingEvent;
class UpdateDownloadedEvent;

namespace Fenwyr {

class DownloadOkPopup;
class DownloadProgressPopup;
class ProtocolPopup;

class UpdateTipPopup;

// The About box: product name, client and engine versions, the check-for-update button and,
// with the public servers, the links to the download page, the privacy policy and the user
// agreement. It is the user's side of the software update: it owns the update tip, the
// download progress and the download complete popups and drives the UpdateController
// through them.
//
// Threads: the controller's callbacks run on its worker threads. There they read
// "MeetingStatus" (nothing is shown while a meeting is joined or held), the controller's
// state and the shown state of this box and of the progress popup (atomics the GUI thread
// keeps), and only queue events on this box or defer calls to it. Everything else runs on
// the GUI thread. The callbacks are cleared when the box goes.
class AboutPopup : public TwoStepWindow<wxPopupWindow> {
public:
    static constexpr int ID_DOWNLOAD_PAGE = 16062;
    static constexpr int ID_PRIVACY = 16063;
    static constexpr int ID_AGREEMENT = 16064;
    static constexpr const char* BUILD_REVISION = "937566f3";

    AboutPopup();
    ~AboutPopup() override;

    // Hands over the application's controller (once, at start-up) and, with the public
    // servers, registers the three callbacks with it (with a private server none: the
    // controller then downloads an update by itself for the offer at quit); null (before the
    // controller goes) clears them again.
    void SetUpdateController(UpdateController* controller);
    bool Show(bool show = true) override;
    void ShowToast(const wxString& text);

    // The box and every popup of the update flow (tip, download progress, download complete,
    // web pages) close when `launchScreen` is hidden: a meeting screen then takes the display,
    // and none of them stays over it. A download under way goes on in the background; the next
    // check after the meeting offers the update again. Called once, by the owner, with the
    // main frame's home panel.
    void FollowLaunchScreen(wxWindow* launchScreen);
    // Closes the box and the update flow's popups (what a hidden launch screen does).
    void CloseAll();

    // "Version <client> (<revision>) \r\nMediaEngine <engine>".
    static wxString VersionText();
    // Whether a page may open an address in the system's browser: http and https only.
    static bool MayOpenInBrowser(const wxString& url);
    // Opens `url` in the system's default browser; not waited for.
    static void OpenInBrowser(const wxString& url);
    // What a failed download comes to for the user, in the client's error texts ("" for none).
    static wxString FailureText(int failure);

    wxButton* CheckButton() const { return m_check; }
    wxStaticText* VersionLabel() const { return m_version; }
    ModalPopup<UpdateTipPopup>* TipMask() const { return m_tipMask; }
    ModalPopup<DownloadProgressPopup>* ProgressMask() const { return m_progressMask; }
    ModalPopup<DownloadOkPopup>* CompleteMask() const { return m_completeMask; }
    ModalPopup<ProtocolPopup>* PageMask(int id) const;
    Toast* MessageToast() const { return m_toast; }

    // Opens a page's new-window request in the default browser (see MayOpenInBrowser) and
    // puts the download page and this box behind it.
    void OpenNewWindow(const wxString& url);

protected:
    void PostCreation() override;

private:
    // The three controller callbacks (updater threads): they post what happened; the GUI
    // thread's handlers decide what shows.
    bool CheckCompleted();
    void Downloading(uint32_t downloaded, uint32_t total);
    void Downloaded(bool success);
    // No meeting is joined or held (GUI thread: it reads the configuration file).
    static bool Idle();
    void Post(wxEvent* event);

    void OnShow(wxShowEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnTipApply(wxCommandEvent& event);
    void OnTipCancel(wxCommandEvent& event);
    void OnProgressApply(wxCommandEvent& event);
    void OnProgressCancel(wxCommandEvent& event);
    void OnDownloadedApply(wxCommandEvent& event);
    void OnDownloadedCancel(wxCommandEvent& event);
    void OnCheckCompleted(UpdateCheckCompletedEvent& event);
    void OnDownloading(UpdateDownloadingEvent& event);
    void OnDownloaded(UpdateDownloadedEvent& event);
    void SetCheckLabel(const wxString& label);
    void ShowProgress(bool show);
    // Shows the update tip for the controller's update: ready to install, to download, or, after
    // a download that failed, what went wrong with a retry.
    void ShowTip();

    wxStaticText* m_title = nullptr;
    wxBitmapButton* m_close = nullptr;
    wxStaticBitmap* m_logo = nullptr;
    wxStaticText* m_name = nullptr;
    wxStaticText* m_version = nullptr;
    wxButton* m_check = nullptr;
    wxPanel* m_separators[2] = {nullptr, nullptr};
    wxButton* m_links[3] = {nullptr, nullptr, nullptr};

    // Child windows of the box (wx deletes them with it); each owns its popup.
    ModalPopup<ProtocolPopup>* m_pages[3] = {nullptr, nullptr, nullptr};
    ModalPopup<UpdateTipPopup>* m_tipMask = nullptr;
    ModalPopup<DownloadProgressPopup>* m_progressMask = nullptr;
    ModalPopup<DownloadOkPopup>* m_completeMask = nullptr;
    Toast* m_toast = nullptr;

    std::shared_ptr<ServerConfig> m_serverConfig;
    UpdateController* m_controller = nullptr;

    // Kept by the GUI thread for the callbacks.
    std::atomic<bool> m_shown{false};
    std::atomic<bool> m_progressShown{false};

    wxSize m_separatorSize;
    wxSize m_pageSize;
};

}  // namespace Fenwyr
}  // namespace Veltrano
