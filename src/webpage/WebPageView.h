#pragma once

// The web page view of the page popups, kept in a module of its own (libveltrano_webpage.so,
// installed beside the program) so that the browser engine and its libraries are loaded on the
// first page shown instead of at every start-up. The program opens the module with
// OpenWebPageView(); only this header is shared between the two.

#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/uri.h>

class wxWindow;

namespace Veltrano {

// What the module's entry point needs to build one view.
struct WebPageViewRequest {
    wxWindow* parent = nullptr;
    wxString url;
    wxPoint pos;
    wxSize size;
    // Only the agreement pages (IsLocalPageAddress): navigation elsewhere is refused, nothing
    // opens a new window. Without it the view stays on the origin (scheme, host and port) of
    // `url`: navigation to any other address is refused.
    bool localOnly = false;
    // Shown (as a page at about:blank) instead of `url` when not empty.
    wxString html;
    // Run on the page, in order, by the engine each time a document of it has been read in
    // (before its pictures and other parts need to be there); empty entries are skipped.
    wxString scripts[2];
};

// True for an address a local-only view opened for `page` may go to: the empty page, or one of
// the agreement pages (the user agreement and the privacy policy, which link to each other) in
// the folder of `page`, both files of this machine. The folder is compared as written: a path
// that climbs out of it ("..") or names it otherwise is refused.
inline bool IsLocalPageAddress(const wxString& url, const wxString& page) {
    if (url == wxS("about:blank")) {
        return true;
    }
    const wxURI target(url), origin(page);
    if (target.GetScheme().Lower() != wxS("file") || origin.GetScheme().Lower() != wxS("file") ||
        !target.GetServer().empty() || !origin.GetServer().empty()) {
        return false;
    }
    // Compared unescaped: the view may write the same path with other escapes.
    const wxString path = wxURI::Unescape(target.GetPath());
    const wxString originPath = wxURI::Unescape(origin.GetPath());
    const wxString folder = path.BeforeLast('/');
    const wxString name = path.AfterLast('/');
    return folder == originPath.BeforeLast('/') &&
           (name == wxS("UserAgreement.html") || name == wxS("PrivacyPolicy.html"));
}

// The port of a URI, with the scheme's default when none is written.
inline wxString OriginPort(const wxURI& uri) {
    if (uri.HasPort()) {
        return uri.GetPort();
    }
    const wxString scheme = uri.GetScheme().Lower();
    return scheme == wxS("https") ? wxString(wxS("443")) : scheme == wxS("http") ? wxString(wxS("80")) : wxString();
}

// True when `url` is on the same origin (scheme, host and port, letter case ignored) as `page`;
// about:blank and addresses without a host are never.
inline bool IsSameOrigin(const wxString& url, const wxString& page) {
    const wxURI a(url), b(page);
    if (!a.HasScheme() || !b.HasScheme() || !a.HasServer() || !b.HasServer()) {
        return false;
    }
    return a.GetScheme().Lower() == b.GetScheme().Lower() && a.GetServer().Lower() == b.GetServer().Lower() &&
           OriginPort(a) == OriginPort(b);
}

// Whether a view opened for `page` may go to `url`: the local pages when `localOnly`, else the
// page's own origin (or about:blank, the empty page).
inline bool IsAllowedPageAddress(const wxString& url, const wxString& page, bool localOnly) {
    if (localOnly) {
        return IsLocalPageAddress(url, page);
    }
    return url == wxS("about:blank") || IsSameOrigin(url, page);
}

// The module's entry point: the new view (child of request.parent), or nullptr; *webView is the
// same object as a wxWebView* (the program holds no type information of the web view library).
using WebPageViewFactory = wxWindow* (*)(const WebPageViewRequest& request, void** webView);
#define VELTRANO_WEBPAGE_ENTRY "VeltranoCreateWebPageView"

}  // namespace Veltrano
