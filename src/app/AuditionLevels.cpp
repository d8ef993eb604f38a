/*
 * Carries the microphone level from the engine's device data to the GUI thread and shows it in the
 * launch screen's settings popup while no meeting panel is open.
 */
#include "app/Application.h"
#include "view/MainFrame.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/more/MorePopup.h"

namespace Veltrano {
namespace Fenwyr {

void Application::onMicrophoneDeviceData(const VexME::AudioDataContext& data) {
    const int level = data.level;
    PostToGui(this, [this, level] {
        // In a meeting the toolbox's settings page shows the levels.
        if (!m_mainFrame || m_mainFrame->m_meetingPanel || !m_mainFrame->m_indexPanel) {
            return;
        }
        // The bar and both popups may be missing; the level is then dropped.
        IndexBottomPanel* bar = m_mainFrame->m_indexPanel->m_bottomPanel;
        MorePopup* more = bar ? bar->GetMorePopup() : nullptr;
        if (more && more->GetSettingPopup()) {
            more->GetSettingPopup()->OnAuditionVolume(level);
        }
    });
}

}  // namespace Fenwyr
}  // namespace Veltrano
