/*
 * Shows a web page in a titled card, using a browser view supplied by a library loaded at run
 * time. The constructor keeps the address and script, and PostCreation adds the title and close
 * button. The view itself lives only while the card is shown: OnShow creates it through the
 * library's factory function and destroys it on hiding, so each opening starts at the original
 * address. If the library or the view is unavailable, the card still opens with its title and
 * close button.
 */
#include "view/launch/more/ProtocolPopup.h"

#include <wx/dcbuffer.h>
#include <wx/dynlib.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/uri.h>

#include "util/Log.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"
#include "webpage/WebPageView.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int kProtocolTitlePx = 26;
// The parent of body is the html element; hiding its sideways overflow removes the horizontal
// scroll bar.
const char* const kOverflowScript = "document.body.parentNode.style.overflowX = \"hidden\";";

// The web view module beside the program, opened on the first page and kept for the life of the
// process (views it made may still exist); nullptr when it cannot be loaded.
WebPageViewFactory WebPageViewEntry() {
    // The static initialiser runs once and its result is kept, a failure included: after a failed
    // load, later openings get nullptr without another try.
    static WebPageViewFactory entry = [] () -> WebPageViewFactory {
        const wxFileName path(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(),
                              wxS("libveltrano_webpage.so"));
        // The full path avoids the system's library search, and wxDL_NOW resolves symbols at once,
        // so an unresolved one shows up here as a failed load and not during a later call.
        wxDynamicLibrary module(path.GetFullPath(), wxDL_NOW);
        if (!module.IsLoaded()) {
            VLOG_WARNING("Web page popup: cannot load %s", path.GetFullPath());
            return nullptr;
        }
        void* symbol = module.GetSymbol(wxS(VELTRANO_WEBPAGE_ENTRY));
        if (!symbol) {
            VLOG_WARNING("Web page popup: %s has no entry point", path.GetFullPath());
            return nullptr;
        }
        // Kept loaded for good: the handle is let go, never closed.
        module.Detach();
        // The cast checks nothing: the exported function must have exactly the WebPageViewFactory
        // signature.
        return reinterpret_cast<WebPageViewFactory>(symbol);
    }();
    return entry;
}

}  // namespace

ProtocolPopup::ProtocolPopup(const wxString& url, const wxString& script) : m_script(script) {
    // The address is held as bytes in the C library's encoding and decoded with the same converter
    // in OnShow. If it cannot be converted, m_url stays empty.
    const wxScopedCharBuffer bytes = url.mb_str(wxConvLibc);
    if (bytes.data()) {
        m_url.assign(bytes.data(), bytes.length());
    }
    const double s = CalcScreenScale();
    m_titlePos = ScalePoint(18, 11, s);
    m_closePos = ScalePoint(1290, 18, s);
    m_closeSize = ScaleSize(24, 24, s);
    // The view starts below a 60 unit title strip and ends at 60 + 684 = 744. The close button
    // ends at 1290 + 24 = 1314, 18 units short of the 1332 width.
    m_webPos = ScalePoint(0, 60, s);
    m_webSize = ScaleSize(1332, 684, s);
    Bind(wxEVT_SHOW, &ProtocolPopup::OnShow, this);
    Bind(wxEVT_PAINT, &ProtocolPopup::OnPaint, this);
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

ProtocolPopup::~ProtocolPopup() = default;

void ProtocolPopup::PostCreation() {
    m_titleLabel = new wxStaticText(this, wxID_ANY, wxEmptyString, m_titlePos, wxDefaultSize, 0);
    m_titleLabel->SetFont(DesignFont(kProtocolTitlePx));
    m_titleLabel->SetForegroundColour(VTStyle::color_secondary);
    wxBitmap close = LoadScaledBitmap(RES_MEETING_MODAL_CLOSE_PNG);
    // Falls back to loading the image file directly, at its own size, when the scaled version is
    // not usable.
    if (!close.IsOk()) {
        close.LoadFile(RES_MEETING_MODAL_CLOSE_PNG, wxBITMAP_TYPE_ANY);
    }
    m_closeButton = new wxBitmapButton(this, wxID_ANY, close, m_closePos, m_closeSize, wxBORDER_NONE);
    m_closeButton->SetBackgroundColour(*wxWHITE);
    m_closeButton->Bind(wxEVT_BUTTON, &ProtocolPopup::OnClose, this);
}

wxString ProtocolPopup::MissingPageHtml() {
    // This is a format string, so a literal percent sign added to the styles must be doubled.
    return wxString::Format(wxS("<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: sans-serif; "
                                "color: #666666; text-align: center; padding-top: 80px\">%s</body></html>"),
                            _("页面文件缺失，无法显示。"));
}

void ProtocolPopup::OnShow(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) {
        if (m_webView) {
            m_webView->Destroy();
            // Both pointers refer to the destroyed view, so they are cleared together; a null
            // m_webView is also what lets the next showing build a new one.
            m_webView = nullptr;
            m_webViewHandle = nullptr;
        }
        return;
    }
    if (m_titleLabel) {
        m_titleLabel->SetLabel(m_title);
    }
    // A repeated show event keeps the existing view instead of stacking a second one on it.
    if (m_webView) {
        return;
    }
    const wxString url(m_url.c_str(), wxConvLibc);
    // A local page that is not there: our own short text instead of a broken view.
    bool missing = false;
    if (m_localOnly && url.StartsWith(wxS("file://"))) {
        missing = !wxFileName::URLToFileName(url).FileExists();
    }
    WebPageViewRequest request;
    request.parent = this;
    request.url = url;
    request.pos = m_webPos;
    request.size = m_webSize;
    request.localOnly = m_localOnly;
    if (missing) {
        request.html = MissingPageHtml();
    }
    request.scripts[0] = m_script;
    request.scripts[1] = wxString::FromUTF8(kOverflowScript);
    const WebPageViewFactory create = WebPageViewEntry();
    void* webView = nullptr;
    m_webView = create ? create(request, &webView) : nullptr;
    // The factory returns the window and hands out the browser control through a void pointer.
    // static_cast adjusts nothing, so the library must store a wxWebView pointer there.
    m_webViewHandle = m_webView ? static_cast<wxWebView*>(webView) : nullptr;
    if (!m_webView) {
        VLOG_WARNING("Web page popup: no web view could be created.");
        return;
    }
    if (missing) {
        VLOG_WARNING("Web page popup: the page file is missing: %s", url);
    }
}

void ProtocolPopup::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintWhiteCard(dc, GetSize());
}

// Hiding sends a show event with IsShown false, and OnShow then destroys the web view.
void ProtocolPopup::OnClose(wxCommandEvent&) { Show(false); }

}  // namespace Fenwyr
}  // namespace Veltrano
