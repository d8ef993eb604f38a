// The web page popup with a page served on 127.0.0.1: it shows the page, runs its scripts once the
// page has loaded, and stays on the page's origin.
#include <string>

#include <gtest/gtest.h>
#include <wx/webview.h>

#include "services/HttpTestServer.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/Screenshot.h"
#include "view/launch/more/ProtocolPopup.h"
#include "view/widget/WidgetTesting.h"
#include "webpage/WebPageView.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

TEST(WebPageAddress, AViewStaysOnItsPagesOriginOrOnTheLocalPages) {
    struct Case {
        const char* url;
        const char* page;
        bool localOnly;
        bool allowed;
    } cases[] = {
        {"https://web.example/pc.html#top", "https://web.example/pc.html", false, true},
        {"https://WEB.example:443/other.html", "https://web.example/pc.html", false, true},
        {"http://web.example/pc.html", "https://web.example/pc.html", false, false},
        {"https://web.example:8443/pc.html", "https://web.example/pc.html", false, false},
        {"https://evil.example/pc.html", "https://web.example/pc.html", false, false},
        {"https://web.example.evil.example/", "https://web.example/pc.html", false, false},
        {"file:///etc/passwd", "https://web.example/pc.html", false, false},
        {"about:blank", "", false, true},
        {"https://web.example/", "", false, false},
        // A local page goes only to the agreement pages beside it.
        {"file:///opt/res/PrivacyPolicy.html", "file:///opt/res/UserAgreement.html", true, true},
        {"file:///opt/res/UserAgreement.html#terms", "file:///opt/res/UserAgreement.html", true, true},
        {"about:blank", "file:///opt/res/UserAgreement.html", true, true},
        {"https://web.example/", "file:///opt/res/UserAgreement.html", true, false},
        {"file:///etc/passwd", "file:///opt/res/UserAgreement.html", true, false},
        {"file:///opt/res/other.html", "file:///opt/res/UserAgreement.html", true, false},
        {"file:///opt/other/PrivacyPolicy.html", "file:///opt/res/UserAgreement.html", true, false},
        {"file:///opt/res/../../tmp/PrivacyPolicy.html", "file:///opt/res/UserAgreement.html", true, false},
        {"file://host.example/opt/res/PrivacyPolicy.html", "file:///opt/res/UserAgreement.html", true, false},
        {"file:///opt/res/%2E%2E/x/PrivacyPolicy.html", "file:///opt/res/UserAgreement.html", true, false},
        {"file:///opt/my%20res/PrivacyPolicy.html", "file:///opt/my res/UserAgreement.html", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " from " + c.page);
        EXPECT_EQ(IsAllowedPageAddress(wxString::FromUTF8(c.url), wxString::FromUTF8(c.page), c.localOnly), c.allowed);
    }
}

class ProtocolPopupTest : public GuiTest {
protected:
    // Makes `popup` in a host panel of the shown frame, at the size the More menu gives it.
    void CreateInHost(ProtocolPopup& popup) {
        wxPanel* host = MakeHost(wxPoint(0, 0), wxSize(1400, 800));
        ShowFrame(50);
        ASSERT_TRUE(popup.Create(host, wxBORDER_NONE));
        popup.SetSize(0, 0, 1332, 744);
    }
};

TEST_F(ProtocolPopupTest, ShowsAServedPageRunsItsScriptsAfterLoadAndRefusesAnotherHost) {
    HttpTestServer site;
    HttpTestServer elsewhere;
    const std::string other = "http://localhost:" + std::to_string(elsewhere.Port()) + "/other.html";
    site.Route("/pc.html", Reply::Text(200,
                                       "<html><body style=\"background:#12ab34;margin:0;width:3000px\">"
                                       "<a id=\"out\" href=\"" + other + "\">out</a></body></html>",
                                       "text/html"));
    elsewhere.Route("/other.html", Reply::Text(200, "<html><body>other</body></html>", "text/html"));

    ProtocolPopup popup(wxString::FromUTF8(site.Url("/pc.html").c_str()), wxS("window.veltranoRan = 1;"));
    ASSERT_NO_FATAL_FAILURE(CreateInHost(popup));
    popup.m_title = wxS("Page");
    popup.Show();
    wxWebView* view = popup.GetWebView();
    if (!view) {
        GTEST_SKIP() << "no web view backend";
    }
    wxString overflow, ran;
    EXPECT_TRUE(Pump([&] {
        return view->RunScript("getComputedStyle(document.documentElement).overflowX", &overflow) &&
               overflow == "hidden" && view->RunScript("String(window.veltranoRan)", &ran) && ran == "1";
    }, 20000)) << overflow << " " << ran;
    EXPECT_EQ(popup.GetTitleLabel()->GetLabel(), "Page");
    const wxImage shot = PumpUntilScreen(view, [](const wxImage& s) { return PixelOf(s, 20, 100) == wxColour(0x12, 0xab, 0x34); });
    EXPECT_EQ(PixelOf(shot, 20, 100), wxColour(0x12, 0xab, 0x34));

    LogCapture log;
    view->RunScript("document.getElementById('out').click();");
    EXPECT_TRUE(Pump([&] { return log.Contains("refused to leave", wxLOG_Warning); }, 10000));
    EXPECT_EQ(elsewhere.RequestCount(), 0u);
    EXPECT_TRUE(view->GetCurrentURL().StartsWith(wxString::FromUTF8(site.Url("/pc.html").c_str())))
        << view->GetCurrentURL();
    popup.Show(false);
    EXPECT_EQ(popup.GetWebView(), nullptr);
}

// A close of the popup (which destroys the view) waiting in the event queue when the page has
// loaded meets no script of the popup under way: run from the load event, each script waited
// for its result with the queue pumped, and the next one went to the destroyed view.
TEST_F(ProtocolPopupTest, ClosingThePopupAsItsPageLoadsRunsNoScriptOnTheGoneView) {
    HttpTestServer site;
    site.Route("/pc.html", Reply::Text(200, "<html><body>page</body></html>", "text/html"));
    ProtocolPopup popup(wxString::FromUTF8(site.Url("/pc.html").c_str()), wxS("window.veltranoRan = 1;"));
    ASSERT_NO_FATAL_FAILURE(CreateInHost(popup));
    popup.Show();
    wxWebView* view = popup.GetWebView();
    if (!view) {
        GTEST_SKIP() << "no web view backend";
    }
    bool loaded = false;
    // Bound after the popup's own handler, so it runs first and queues the close before it.
    view->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent& event) {
        event.Skip();
        if (!loaded) {
            loaded = true;
            popup.CallAfter([&popup] { popup.Show(false); });
        }
    });
    EXPECT_TRUE(Pump([&] { return loaded && popup.GetWebView() == nullptr; }, 20000));
    PumpFor(300);
    EXPECT_FALSE(popup.IsShown());
}
