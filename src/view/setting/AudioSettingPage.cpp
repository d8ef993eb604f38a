/*
 * Shows the microphone and speaker choices, the level meter and the speaker test, without deciding
 * anything itself. The constructor loads the animation pictures and binds the timer, and
 * PostCreation builds the controls. From then on data comes in through the Update, Set and On
 * calls of the settings body, and the user's choices go out as events through PassToBody. Calls
 * that arrive before creation find null controls and skip them, keeping nothing for later. Only
 * the animation has state of its own: m_timer and the step counter m_frame.
 */
#include "view/setting/AudioSettingPage.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "view/widget/ComboBox.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// Ids of controls whose events the body does not handle; the lists and the test button use the ids
// in SettingBody::Id.
enum { ID_MICROPHONE_LABEL = 16106, ID_SPEAKER_LABEL = 16107, ID_METER = 16108 };

// The font is set before the text is measured, because the minimum size comes from GetTextExtent,
// which uses the label's current font.
wxStaticText* MakeLabel(wxWindow* parent, wxWindowID id, const wxString& text, const SettingBody::Config& config) {
    auto* label = new wxStaticText(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    label->SetForegroundColour(config.color_text);
    label->SetBackgroundColour(config.color_background);
    label->SetFont(config.font_default);
    label->SetLabel(text);
    label->SetMinSize(label->GetTextExtent(text));
    return label;
}

// A plain panel one pixel high and as wide as a device list serves as the line.
wxPanel* MakeSeparator(wxWindow* parent, const SettingBody::Config& config) {
    auto* line = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(config.item_size.x, 1),
                             wxTAB_TRAVERSAL | wxBORDER_NONE);
    line->SetBackgroundColour(config.color_separator);
    return line;
}

}  // namespace

// Only the address of the record is kept, so the record must still be alive when PostCreation
// reads it. The body passes its own copy, not the host's.
AudioSettingPage::AudioSettingPage(const SettingBody::Config& config) : m_config(&config), m_timer(this, wxID_ANY) {
    Bind(wxEVT_TIMER, &AudioSettingPage::OnTimer, this, m_timer.GetId());
    m_frames[0] = LoadScaledBitmap(RES_MEETING_SPEAKER_FULL_PNG);
    m_frames[1] = LoadScaledBitmap(RES_MEETING_SPEAKER_MUTE_PNG);
    m_frames[2] = LoadScaledBitmap(RES_MEETING_SPEAKER_HALF_PNG);
}

// Stops a running animation so that no further tick is sent to a page that is going away.
AudioSettingPage::~AudioSettingPage() { m_timer.Stop(); }

// The limits are exclusive: 16383 still gives the half picture and 16384 the three-quarter one.
// Anything at or below 1638, negative levels included, gives the empty meter.
wxString AudioSettingPage::MeterPath(int level) {
    if (level > 24575) {
        return RES_MEETING_SETTING_MIC_FULL_PNG;
    }
    if (level > 16383) {
        return RES_MEETING_SETTING_MIC_3Q_PNG;
    }
    if (level > 8191) {
        return RES_MEETING_SETTING_MIC_HALF_PNG;
    }
    if (level > 1638) {
        return RES_MEETING_SETTING_MIC_Q_PNG;
    }
    return RES_MEETING_SETTING_MIC_PNG;
}

void AudioSettingPage::PostCreation() {
    const SettingBody::Config& config = *m_config;
    const int margin = config.page_margin;

    m_microphoneList = MakeDeviceList(this, SettingBody::ID_MICROPHONE_LIST, config);
    m_speakerList = MakeDeviceList(this, SettingBody::ID_SPEAKER_LIST, config);
    wxStaticText* microphoneLabel = MakeLabel(this, ID_MICROPHONE_LABEL, _("麦克风"), config);
    wxStaticText* speakerLabel = MakeLabel(this, ID_SPEAKER_LABEL, _("扬声器"), config);

    m_meter = new wxStaticBitmap(this, ID_METER, LoadScaledBitmap(RES_MEETING_SETTING_MIC_PNG), wxDefaultPosition,
                                 wxDefaultSize, 0);
    m_meter->SetBackgroundColour(config.color_background);
    auto* microphoneRow = new wxBoxSizer(wxHORIZONTAL);
    microphoneRow->Add(microphoneLabel, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, margin);
    microphoneRow->AddStretchSpacer(1);
    microphoneRow->Add(m_meter, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, margin);

    // The button gets its look, label and first picture while it has no window yet; Create then
    // makes the window at 80 by 40 design units times the screen scale.
    m_testButton = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, false);
    m_testButton->DoSetBackground(config.color_background, ODBmpButton::State::State_Normal);
    m_testButton->DoSetForeground(config.color_text, ODBmpButton::State::State_Normal);
    m_testButton->SetFont(config.font_default);
    m_testButton->SetLabel(_("检测"));
    m_testButton->SetBitmap(m_frames[0], wxLEFT);
    m_testButton->m_borderWidth = 1;
    m_testButton->m_radius = VTStyle::radius_default;
    m_testButton->DoSetBorderColour(VTStyle::color_gray, ODBmpButton::State::State_Normal);
    m_testButton->DoSetForeground(VTStyle::color_gray, ODBmpButton::State::State_Pressed);
    m_testButton->m_propagateMouse = false;
    const double scale = CalcScreenScale();
    m_testButton->Create(this, SettingBody::ID_SPEAKER_TEST, wxDefaultPosition, ScaleSize(80, 40, scale),
                         wxBORDER_NONE);
    m_testButton->Show(true);
    auto* speakerRow = new wxBoxSizer(wxHORIZONTAL);
    speakerRow->Add(speakerLabel, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, margin);
    speakerRow->AddStretchSpacer(1);
    speakerRow->Add(m_testButton, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, margin);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(margin);
    sizer->Add(microphoneRow, 0, wxEXPAND, 0);
    sizer->AddSpacer(margin);
    sizer->Add(m_microphoneList, 0, wxLEFT, margin);
    sizer->Add(MakeSeparator(this, config), 0, wxLEFT | wxTOP, margin);
    sizer->AddSpacer(margin);
    sizer->Add(speakerRow, 0, wxEXPAND, 0);
    sizer->AddSpacer(margin);
    sizer->Add(m_speakerList, 0, wxLEFT, margin);
    sizer->Add(MakeSeparator(this, config), 0, wxLEFT | wxTOP, margin);
    SetSizer(sizer, true);
    // The layout runs from the event queue, after the current creation call has returned.
    CallAfter([this] { Layout(); });

    // The handlers sit on the controls themselves and pass each event on to the body, which acts
    // on it by control id.
    m_microphoneList->Bind(wxEVT_COMBOBOX, &AudioSettingPage::OnCombobox, this);
    m_speakerList->Bind(wxEVT_COMBOBOX, &AudioSettingPage::OnCombobox, this);
    m_testButton->Bind(wxEVT_BUTTON, &AudioSettingPage::OnButton, this);
}

// Replaces the rows only. The body calls SetMicrophone afterwards, since a row index means
// something only against the new list.
void AudioSettingPage::UpdateMicrophones(const SettingDeviceList& microphones) {
    if (m_microphoneList) {
        FillDeviceList(*m_microphoneList, microphones);
    }
}

void AudioSettingPage::UpdateSpeakers(const SettingDeviceList& speakers) {
    if (m_speakerList) {
        FillDeviceList(*m_speakerList, speakers);
    }
}

void AudioSettingPage::SetMicrophone(int index) {
    if (m_microphoneList) {
        SelectDeviceRow(*m_microphoneList, index);
    }
}

void AudioSettingPage::SetSpeaker(int index) {
    if (m_speakerList) {
        SelectDeviceRow(*m_speakerList, index);
    }
}

// The picture is looked up and loaded again for each report, even when the level stays in the same
// band.
void AudioSettingPage::OnAuditionVolume(int level) {
    if (!m_meter) {
        return;
    }
    m_meter->SetBitmap(LoadScaledBitmap(MeterPath(level)));
    m_meter->Refresh(true);
}

// Stopping and zeroing the counter first makes a second click during a run start over with a full
// run of 13 steps, instead of finishing the old one.
void AudioSettingPage::OnSpeakerTest() {
    m_timer.Stop();
    m_frame = 0;
    m_timer.Start(kAnimationMs, wxTIMER_CONTINUOUS);
    if (m_speakerList) {
        m_speakerList->SetFocus();
    }
}

// The step is taken before the counter moves, so the 13 ticks show steps 0 to 12. The last one is
// 12 % 3 = 0, the full speaker, which is also the picture the button starts with, so the icon ends
// as it began. A different step count must keep this remainder at 0.
void AudioSettingPage::OnTimer(wxTimerEvent&) {
    const int frame = m_frame++;
    if (m_testButton) {
        m_testButton->SetBitmap(m_frames[frame % 3], wxLEFT);
        m_testButton->Draw();
    }
    // After the 13th tick m_frame is 13 and the timer stops; the counter keeps that value until
    // the next test resets it.
    if (m_frame >= kAnimationSteps) {
        m_timer.Stop();
    }
}

void AudioSettingPage::Dismiss() {
    if (m_microphoneList) {
        m_microphoneList->Dismiss();
    }
    if (m_speakerList) {
        m_speakerList->Dismiss();
    }
}

void AudioSettingPage::OnCombobox(wxCommandEvent& event) { PassToBody(event); }

void AudioSettingPage::OnButton(wxCommandEvent& event) { PassToBody(event); }

}  // namespace Fenwyr
}  // namespace Veltrano
