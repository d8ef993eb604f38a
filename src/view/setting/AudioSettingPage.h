#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

#include "view/setting/SettingBody.h"
#include "view/setting/SettingPageParts.h"
#include "view/widget/TwoStepWindow.h"

namespace Veltrano {

class ComboBox;
class ODBmpButton;

namespace Fenwyr {

// The audio tab of the settings body: "麦克风" with the microphone level meter and the microphone
// list, then "扬声器" with the "检测" speaker-test button and the speaker list. Passive like the
// video page: the body fills and selects the lists, runs the microphone test and the test sound,
// and handles the controls' events. The page shows each level on its meter and animates the test
// button's speaker icon for 3.9 s after each test. GUI thread only.
class AudioSettingPage : public TwoStepWindow<wxPanel> {
public:
    // Steps of one speaker-test animation, 300 ms apart.
    static constexpr int kAnimationSteps = 13;
    static constexpr int kAnimationMs = 300;

    explicit AudioSettingPage(const SettingBody::Config& config);
    ~AudioSettingPage() override;

    void UpdateMicrophones(const SettingDeviceList& microphones);
    void UpdateSpeakers(const SettingDeviceList& speakers);
    void SetMicrophone(int index);
    void SetSpeaker(int index);
    // Shows the meter picture of the level's band.
    void OnAuditionVolume(int level);
    // Starts (or restarts) the test button's animation and puts the focus in the speaker list.
    void OnSpeakerTest();
    // Closes both lists' drop-downs; the animation goes on.
    void Dismiss();

    // The meter picture of a level: empty up to 1638, then quarter, half, three quarters, and
    // full above 24575.
    static wxString MeterPath(int level);

    ComboBox* GetMicrophoneList() const { return m_microphoneList; }
    ComboBox* GetSpeakerList() const { return m_speakerList; }
    wxStaticBitmap* GetMeter() const { return m_meter; }
    ODBmpButton* GetTestButton() const { return m_testButton; }
    bool IsAnimating() const { return m_timer.IsRunning(); }
    int GetAnimationStep() const { return m_frame; }

protected:
    void PostCreation() override;

private:
    void OnCombobox(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    const SettingBody::Config* m_config;
    wxTimer m_timer;
    int m_frame = 0;
    wxBitmap m_frames[3];  // full, mute, half
    wxStaticBitmap* m_meter = nullptr;
    ODBmpButton* m_testButton = nullptr;
    ComboBox* m_speakerList = nullptr;
    ComboBox* m_microphoneList = nullptr;
};

}  // namespace Fenwyr
}  // namespace Veltrano
