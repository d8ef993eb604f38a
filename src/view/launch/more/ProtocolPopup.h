#pragma once

#include <string>

#include <wx/bmpbuttn.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>

#include "view/widget/TwoStepWindow.h"

class wxWebView;

namespace Veltrano {
namespace Fenwyr {

// One web page under a title bar with a close button. The browser view exists only while
// the popup is shown: every show creates and loads it anew, every hide deletes it.
//
// With m_localOnly the view shows the agreement pages of this machine only (see
// IsLocalPageAddress): navigation to any other address is refused, and a page file that does
// not exist shows a short error text instead of the browser's error page.
class ProtocolPopup : public TwoStepWindow<wxPopupTransientWindow> {
public:
    ProtocolPopup(const wxString& url, const wxString& script);
    ~ProtocolPopup() override;

    // The browser view while the popup is shown, else nullptr.
    wxWebView* GetWebView() const { return m_webViewHandle; }
    wxStaticText* GetTitleLabel() const { return m_titleLabel; }
    wxBitmapButton* GetCloseButton() const { return m_closeButton; }

    // The page address, as bytes in the C library's encoding.
    std::string m_url;
    wxString m_title;
    // Run on the page each time the view is created.
    wxString m_script;
    bool m_localOnly = false;

    // The text shown for a local page file that is missing.
    static wxString MissingPageHtml();

protected:
    // Builds the title bar.
    void PostCreation() override;

private:
    void OnShow(wxShowEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCommandEvent& event);

    wxStaticText* m_titleLabel = nullptr;
    wxBitmapButton* m_closeButton = nullptr;
    // Made by the web view module (see webpage/WebPageView.h) on each show.
    wxWindow* m_webView = nullptr;
    wxWebView* m_webViewHandle = nullptr;

    wxPoint m_titlePos;
    wxPoint m_closePos;
    wxSize m_closeSize;
    wxPoint m_webPos;
    wxSize m_webSize;
};

}  // namespace Fenwyr
}  // namespace Veltrano
