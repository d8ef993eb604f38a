#pragma once

// The web page view of the page popups, kept in a module of its own (libveltrano_webpage.so,
// installed beside the program) so that the browser engine and its libraries are loaded on the
// first page shown instead of at every start-up. The program opens the module with
// OpenWebPageView(); only this header is shared between the two.

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

namespace Veltrano {

// What the module's entry point needs to build one view.
struct WebPageViewRequest {
    wxWindow* parent = nullptr;
    wxString url;
    wxPoint pos;
    wxSize size;
    // Only files of this machine: navigation elsewhere is refused, nothing opens a new window.
    bool localOnly = false;
    // Shown (as a page at about:blank) instead of `url` when not empty.
    wxString html;
    // Run on the page after it is created, in order; empty entries are skipped.
    wxString scripts[2];
};

// True for an address a local-only view may open.
inline bool IsLocalPageAddress(const wxString& url) {
    return url.StartsWith(wxS("file://")) || url == wxS("about:blank");
}

// The module's entry point: the new view (child of request.parent), or nullptr; *webView is the
// same object as a wxWebView* (the program holds no type information of the web view library).
using WebPageViewFactory = wxWindow* (*)(const WebPageViewRequest& request, void** webView);
#define VELTRANO_WEBPAGE_ENTRY "VeltranoCreateWebPageView"

}  // namespace Veltrano
