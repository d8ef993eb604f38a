/*
 * Lays out the title, device icon and host name in one row and fills in the host name later.
 * PostCreation creates the label empty and starts the lookup, whose callback sets the text and
 * lays the row out again. The lookup is held by the panel and declared after the labels, so it is
 * destroyed before them.
 */
#include "view/launch/IndexTopPanel.h"

#include <wx/sizer.h>

#include "service/SystemServiceLinux.h"
#include "view/launch/LaunchStyle.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

IndexTopPanel::IndexTopPanel() {
    const double s = CalcScreenScale();
    m_leadingSpace = ScaleInt(12, s);
    m_iconSize = ScaleInt(30, s);
}

IndexTopPanel::~IndexTopPanel() = default;

void IndexTopPanel::PostCreation() {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_appName.Create(this, ID_APP_NAME, _("Qinmarlo会议（Veltrano）"), wxDefaultPosition, wxDefaultSize, 0);
    m_appName.SetFont(DesignFont(30, wxFONTWEIGHT_BOLD));
    m_hostName.Create(this, ID_HOST_NAME, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    m_hostName.SetFont(VTStyle::font_middle);
    m_deviceIcon.Create(this, ID_DEVICE_ICON, LoadScaledBitmap(RES_MEETING_HOME_EQUIP_ICON_PNG));
    m_deviceIcon.SetSize(m_iconSize, m_iconSize);
    m_deviceIcon.SetMinSize(wxSize(m_iconSize, m_iconSize));

    sizer->AddSpacer(m_leadingSpace);
    sizer->Add(&m_appName, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, VTStyle::padding_more);
    // The title and this spacer share the free width, which pushes the icon and host name to the
    // right edge.
    sizer->AddStretchSpacer(1);
    sizer->Add(&m_deviceIcon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_twelve);
    sizer->Add(&m_hostName, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, VTStyle::padding_more);
    SetSizer(sizer);
    CallAfter([this] { Layout(); });
    // Reading it can wait for the system bus: never on the GUI thread.
    m_hostLookup = SystemService::GetHostnameLater([this](const std::string& name) {
        m_hostName.SetLabel(wxString::FromUTF8(name));
        // The label was measured while empty; without a new layout the name would have no room
        // beside the icon.
        Layout();
    });
}

}  // namespace Fenwyr
}  // namespace Veltrano
