/*
 * Builds the video settings tab and keeps two option flags in step with their marks. PostCreation
 * reads the flags from the configuration, then creates the controls and lays them out in one
 * column. Clicks and camera choices climb the window tree through OnButton and OnCamera without
 * changing anything here; the flags change through the toggle methods or ReloadConfigurations.
 * Until PostCreation has run the control pointers are null, so the methods that update controls
 * check them first.
 */
#include "view/setting/VideoSettingPage.h"

#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/Events.h"
#include "util/Config.h"
#include "view/widget/ComboBox.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderImpl.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

enum { ID_INPUT_TITLE = 16098, ID_SEPARATOR = 16099, ID_DISPLAY_TITLE = 16100 };

wxStaticText* MakeTitle(wxWindow* parent, wxWindowID id, const wxString& text, const SettingBody::Config& config) {
    auto* title = new wxStaticText(parent, id, text, wxDefaultPosition, config.item_size, 0);
    title->SetForegroundColour(config.color_label);
    title->SetBackgroundColour(config.color_background);
    title->SetFont(config.font_default);
    return title;
}

}  // namespace

VideoSettingPage::VideoSettingPage(const SettingBody::Config& config) : m_config(&config) {}

VideoSettingPage::~VideoSettingPage() = default;

VideoRender* VideoSettingPage::GetRender() const { return m_render; }

wxWindow* VideoSettingPage::GetPreviewWindow() const { return m_render; }

void VideoSettingPage::PostCreation() {
    const SettingBody::Config& config = *m_config;

    // A video tile without header, footer or avatar: the engine draws the preview into it.
    m_render = new VideoRenderImpl(wxAny(static_cast<unsigned>(SettingBody::ID_PREVIEW)), 0);
    m_render->Create(this, SettingBody::ID_PREVIEW, wxDefaultPosition, config.preview_size,
                     wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_render->Show(true);

    m_cameraList = MakeDeviceList(this, SettingBody::ID_CAMERA_LIST, config);

    wxStaticText* inputTitle = MakeTitle(this, ID_INPUT_TITLE, _("视频输入"), config);
    // A panel one pixel high, whose background colour is the dividing line.
    auto* separator = new wxPanel(this, ID_SEPARATOR, wxDefaultPosition, wxSize(config.item_size.x, 1),
                                  wxTAB_TRAVERSAL | wxBORDER_NONE);
    separator->SetBackgroundColour(config.color_separator);
    wxStaticText* displayTitle = MakeTitle(this, ID_DISPLAY_TITLE, _("视频显示"), config);

    // Must come before the buttons are made, because makeOption takes the flags as arguments.
    // Without it the marks would show the initial member values instead of the configured ones.
    ReadOptions();
    auto makeOption = [&](wxWindowID id, const wxString& label, bool on) {
        auto* option = new wxBitmapButton(this, id, wxNullBitmap, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
        // A bitmap button shows no label unless told otherwise.
        option->SetWindowStyle(option->GetWindowStyle() & ~wxBU_NOTEXT);
        option->SetBackgroundColour(config.color_background);
        option->SetForegroundColour(config.color_text);
        option->SetLabel(label);
        ShowOptionMark(*option, on);
        option->SetFont(config.font_default);
        return option;
    };
    m_selfActiveButton = makeOption(SettingBody::ID_SELF_ACTIVE, _("主讲时在主窗口显示本地视频"), m_selfActive.load());
    m_mirrorButton = makeOption(SettingBody::ID_LOCAL_MIRROR, _("本地视频以镜像效果显示"), m_localMirror.load());

    const int margin = config.page_margin;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(VTStyle::padding_less + margin);
    sizer->Add(m_render, 0, wxLEFT, margin);
    sizer->AddSpacer(margin);
    sizer->Add(inputTitle, 0, wxLEFT, margin);
    sizer->AddSpacer(margin);
    sizer->Add(m_cameraList, 0, wxLEFT, margin);
    sizer->Add(separator, 0, wxLEFT | wxTOP, margin);
    sizer->AddSpacer(margin);
    sizer->Add(displayTitle, 0, wxLEFT, margin);
    sizer->AddSpacer(margin - VTStyle::padding_less);
    sizer->Add(m_mirrorButton, 0, wxLEFT, margin);
    sizer->AddSpacer(VTStyle::padding_default);
    sizer->Add(m_selfActiveButton, 0, wxLEFT, margin);
    SetSizer(sizer, true);
    // Layout runs from the event loop after creation. The pending call belongs to this window and
    // is dropped if the window is destroyed first, so the captured pointer stays valid.
    CallAfter([this] { Layout(); });

    m_cameraList->Bind(wxEVT_COMBOBOX, &VideoSettingPage::OnCamera, this);
    m_selfActiveButton->Bind(wxEVT_BUTTON, &VideoSettingPage::OnButton, this);
    m_mirrorButton->Bind(wxEVT_BUTTON, &VideoSettingPage::OnButton, this);
}

void VideoSettingPage::UpdateCameras(const SettingDeviceList& cameras) {
    if (m_cameraList) {
        FillDeviceList(*m_cameraList, cameras);
    }
}

void VideoSettingPage::SetCamera(int index) {
    if (m_cameraList) {
        SelectDeviceRow(*m_cameraList, index);
    }
}

bool VideoSettingPage::ToggleSelfActive() {
    // Load and store are separate steps: two threads flipping at once could both read false and
    // both store true. Keeping to the GUI thread makes each call a real flip.
    const bool on = !m_selfActive.load();
    m_selfActive.store(on);
    // Before creation only the flag changes, and PostCreation then overwrites it with the
    // configured value.
    if (m_selfActiveButton) {
        ShowOptionMark(*m_selfActiveButton, on);
    }
    return on;
}

bool VideoSettingPage::ToggleLocalMirror() {
    const bool on = !m_localMirror.load();
    m_localMirror.store(on);
    if (m_mirrorButton) {
        ShowOptionMark(*m_mirrorButton, on);
    }
    return on;
}

void VideoSettingPage::ReadOptions() {
    ConfigFile config;
    bool selfActive = ConfigKey::SELF_ACTIVE_DEFAULT;
    bool mirror = ConfigKey::VIDEO_MIRROR_DEFAULT;
    // Read stores the default when the key is absent. Only the flags change here; the callers
    // update the marks.
    config->Read(ConfigKey::SELF_ACTIVE, &selfActive, ConfigKey::SELF_ACTIVE_DEFAULT);
    config->Read(ConfigKey::VIDEO_MIRROR, &mirror, ConfigKey::VIDEO_MIRROR_DEFAULT);
    m_selfActive.store(selfActive);
    m_localMirror.store(mirror);
}

void VideoSettingPage::ReloadConfigurations() {
    // The flags must be read first, since marks and events take their values from them. With a
    // stored mirror value of false, the flag becomes false, the button shows the "noselect" mark
    // and the queued event carries false. Both events go out even when nothing changed.
    ReadOptions();
    if (m_selfActiveButton) {
        ShowOptionMark(*m_selfActiveButton, m_selfActive.load());
    }
    if (m_mirrorButton) {
        ShowOptionMark(*m_mirrorButton, m_localMirror.load());
    }
    QueueToApplication(ShowSelfWithActiveEvent(fwEVT_SHOW_SLEF_WITH_ACTIVE, 0, m_selfActive.load()));
    QueueToApplication(ShowMirrorInLocalVideoEvent(fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT, 0, m_localMirror.load()));
}

void VideoSettingPage::Dismiss() {
    if (m_cameraList) {
        m_cameraList->Dismiss();
    }
}

// PassToBody skips the event, so it climbs on after this handler returns; without the skip it
// would end at the control.
void VideoSettingPage::OnCamera(wxCommandEvent& event) { PassToBody(event); }

void VideoSettingPage::OnButton(wxCommandEvent& event) { PassToBody(event); }

}  // namespace Fenwyr
}  // namespace Veltrano
