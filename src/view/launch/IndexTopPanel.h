#pragma once

#include <memory>

#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "service/SystemServiceLinux.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

// The home screen's top bar: the application name on the left, the device icon and the
// device's host name on the right. The host name is read once, off the GUI thread, when the
// bar is built; it shows when the read has come back.
class IndexTopPanel : public TwoStepWindow<wxPanel> {
public:
    static constexpr int ID_TOP_BAR = 16022;
    static constexpr int ID_APP_NAME = 16023;
    static constexpr int ID_DEVICE_ICON = 16024;
    static constexpr int ID_HOST_NAME = 16025;

    IndexTopPanel();
    ~IndexTopPanel() override;

    wxStaticText* GetAppName() { return &m_appName; }
    wxStaticText* GetHostName() { return &m_hostName; }
    wxStaticBitmap* GetDeviceIcon() { return &m_deviceIcon; }

protected:
    void PostCreation() override;

private:
    wxStaticText m_appName;
    wxStaticText m_hostName;
    wxStaticBitmap m_deviceIcon;
    int m_leadingSpace;
    int m_iconSize;
    std::unique_ptr<SystemService::HostnameLookup> m_hostLookup;
};

}  // namespace Fenwyr
}  // namespace Veltrano
