#include "webpage/WebPageView.h"

#include <wx/log.h>
#include <wx/webview.h>

extern "C" __attribute__((visibility("default"))) wxWindow* VeltranoCreateWebPageView(
    const Veltrano::WebPageViewRequest& request, void** webView) {
    const bool useHtml = !request.html.empty();
    wxWebView* view = wxWebView::New(request.parent, wxID_ANY, useHtml ? wxString(wxS("about:blank")) : request.url,
                                     request.pos, request.size, wxWebViewBackendDefault, wxBORDER_NONE);
    *webView = view;
    if (!view) {
        return nullptr;
    }
    if (request.localOnly) {
        view->Bind(wxEVT_WEBVIEW_NAVIGATING, [](wxWebViewEvent& event) {
            if (!Veltrano::IsLocalPageAddress(event.GetURL())) {
                wxLogWarning("Web page popup: refused to leave the local pages for %s", event.GetURL());
                event.Veto();
                return;
            }
            event.Skip();
        });
        // Nothing opens from a local page.
        view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent&) {});
    }
    if (useHtml) {
        view->SetPage(request.html, wxS("about:blank"));
    }
    for (const wxString& script : request.scripts) {
        if (!script.empty()) {
            view->RunScript(script);
        }
    }
    return view;
}
