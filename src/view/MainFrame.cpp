#include "view/MainFrame.h"

#include <wx/log.h>

namespace Veltrano {
namespace Fenwyr {

void MainFrame::CreateIndex() {
    m_hasIndex = true;
}

void MainFrame::OnLogin() {
    wxLogInfo("Home panel: connecting.");
}

void MainFrame::LoginFailed(int code) {
    wxLogInfo("Home panel: login failed (code %d), retry offered.", code);
}

void MainFrame::OnLogined(const std::string& userId) {
    wxLogInfo("Home panel: logged in as %s.", wxString::FromUTF8(userId));
}

void MainFrame::OnLogout() {
    wxLogInfo("Home panel: logged out.");
}

void MainFrame::OnServerChanged() {
    wxLogInfo("Home panel: server changed.");
}

void MainFrame::Thaw() {
    if (IsIconized()) {
        Iconize(false);
    }
    Show(true);
    Raise();
}

}  // namespace Fenwyr
}  // namespace Veltrano
