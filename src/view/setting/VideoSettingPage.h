#pragma once

#include <atomic>

#include <wx/bmpbuttn.h>
#include <wx/panel.h>

#include "view/setting/SettingBody.h"
#include "view/setting/SettingPageParts.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class ComboBox;
class VideoRender;
class VideoRenderImpl;

namespace Fenwyr {

// The video tab of the settings body: the camera preview, the camera list under "视频输入", and
// under "视频显示" the mirror and self-view options. Passive: the body fills and selects the list,
// runs the preview into GetRender(), and handles the controls' events (they travel on to it with
// the controls' ids); the page never calls the controller nor writes the configuration file.
// GUI thread only.
class VideoSettingPage : public TwoStepWindow<wxPanel> {
public:
    // Keeps the address of the record (the body's copy, which outlives the page).
    explicit VideoSettingPage(const SettingBody::Config& config);
    ~VideoSettingPage() override;

    void UpdateCameras(const SettingDeviceList& cameras);
    // No event; -1 clears, another index outside the list is ignored.
    void SetCamera(int index);
    // Flip the option and its mark; return the new state. No file write, no event.
    bool ToggleSelfActive();
    bool ToggleLocalMirror();
    // Reads both options from the configuration file (defaults off / on), shows them and queues
    // ShowSelfWithActiveEvent then ShowMirrorInLocalVideoEvent to the application object.
    void ReloadConfigurations();
    // Closes the camera list's drop-down.
    void Dismiss();
    // The preview tile (its tag is the unsigned 16096); null before Create.
    VideoRender* GetRender() const;

    bool IsSelfActive() const { return m_selfActive.load(); }
    bool IsLocalMirror() const { return m_localMirror.load(); }
    ComboBox* GetCameraList() const { return m_cameraList; }
    wxBitmapButton* GetSelfActiveButton() const { return m_selfActiveButton; }
    wxBitmapButton* GetMirrorButton() const { return m_mirrorButton; }
    wxWindow* GetPreviewWindow() const;

protected:
    void PostCreation() override;

private:
    void ReadOptions();
    void OnCamera(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);

    const SettingBody::Config* m_config;
    std::atomic<bool> m_selfActive{false};
    std::atomic<bool> m_localMirror{true};
    VideoRenderImpl* m_render = nullptr;
    wxBitmapButton* m_selfActiveButton = nullptr;
    wxBitmapButton* m_mirrorButton = nullptr;
    ComboBox* m_cameraList = nullptr;
};

}  // namespace Fenwyr
}  // namespace Veltrano
