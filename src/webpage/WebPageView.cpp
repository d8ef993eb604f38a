#include "webpage/WebPageView.h"

#include <wx/log.h>
#include <wx/webview.h>

extern "C" __attribute__((visibility("default"))) wxWindow* VeltranoCreateWebPageView(
    const Veltrano::WebPageViewRequest& request, void** webView) {
    const bool useHtml = !request.html.empty();
    const wxString page = useHtml ? wxString(wxS("about:blank")) : request.url;
    wxWebView* view = wxWebView::New(request.parent, wxID_ANY, page, request.pos, request.size,
                                     wxWebViewBackendDefault, wxBORDER_NONE);
    *webView = view;
    if (!view) {
        return nullptr;
    }
    // The view shows the page it was opened for: links and scripts cannot take it elsewhere.
    const bool localOnly = request.localOnly;
    view->Bind(wxEVT_WEBVIEW_NAVIGATING, [page, localOnly](wxWebViewEvent& event) {
        if (!Veltrano::IsAllowedPageAddress(event.GetURL(), page, localOnly)) {
            wxLogWarning("Web page popup: refused to leave %s for %s", page, event.GetURL());
            event.Veto();
            return;
        }
        event.Skip();
    });
    if (localOnly) {
        // Nothing opens from a local page.
        view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent&) {});
    }
    // The scripts act on the loaded document (run earlier, the load would replace it). The
    // engine runs them itself once the document is in: no handler of ours waits for them, so
    // a close of the popup while the page loads never meets a script under way.
    for (const wxString& script : request.scripts) {
        if (!script.empty() && !view->AddUserScript(script, wxWEBVIEW_INJECT_AT_DOCUMENT_END)) {
            wxLogWarning("Web page popup: a page script could not be added.");
        }
    }
    if (useHtml) {
        view->SetPage(request.html, wxS("about:blank"));
    }
    return view;
}
