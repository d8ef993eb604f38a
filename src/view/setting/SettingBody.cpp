/*
 * Ties the settings tabs to the controller, the configuration file and the application object.
 * Showing the body or changing tabs refreshes the device lists and switches between camera preview
 * and microphone test, while control events that reach the body are sorted by id and turned into
 * controller calls, file writes or announcements. Preview starts and stops are queued rather than
 * run at once, and m_alive keeps a queued step from touching a body that is gone. The tab order
 * fixed in PostCreation is relied on by the page getters and by OnPage, so the three must change
 * together.
 */
#include "view/setting/SettingBody.h"

#include <wx/bookctrl.h>
#include <wx/log.h>

#include "control/SettingController.h"
#include "model/Events.h"
#include "util/Config.h"
#include "view/setting/AudioSettingPage.h"
#include "view/setting/SettingPageParts.h"
#include "view/setting/VideoSettingPage.h"
#include "view/setting/ViewSettingPage.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRender.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// The index the controller remembers, as the page should show it: in range it stays, at or past
// the end it becomes the first row, negative (no choice) it stays.
int ShownIndex(int selected, size_t count) {
    // The sign is tested before the cast: as a size_t, -1 would become a huge number and wrongly
    // turn into row 0. With two devices, 1 stays 1, 2 becomes 0 and -1 stays -1.
    if (selected >= 0 && static_cast<size_t>(selected) >= count) {
        return 0;
    }
    return selected;
}

// The count is checked first so that GetPage is not asked for an index that does not exist. With
// an empty book the result is nullptr, which the callers take as "no page yet".
template <class Page>
Page* PageAt(BookCtrl& book, size_t index) {
    return index < book.GetPageCount() ? dynamic_cast<Page*>(book.GetPage(index)) : nullptr;
}

}  // namespace

// Design sizes are multiplied by the screen scale, while the font goes through its own font scale.
// The design widths add up as the record requires: 80 for the tab, 1 for the line and 449 for the
// page make 530.
SettingBody::Config SettingBody::Config::ForSettingPopup() {
    const double s = CalcScreenScale();
    Config c;
    c.color_background = wxColour(255, 255, 255);
    c.color_text = VTStyle::text_placeholder;
    c.color_label = wxColour(153, 153, 153);
    c.color_separator = wxColour(221, 221, 221);
    c.color_highlight = VTStyle::color_master;
    c.color_combo_text = VTStyle::text_secondary;
    c.color_item_background = VTStyle::color_white;
    c.color_item_selected_background = VTStyle::color_white_2;
    c.color_item_text = VTStyle::color_secondary;
    c.color_item_selected_text = VTStyle::color_secondary;
    c.color_popup_border = VTStyle::color_more_light;
    c.font_default = wxFont(FontPointSize(18, CalcFontScale()), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                            wxFONTWEIGHT_NORMAL, false, wxS("Microsoft YaHei"));
    c.font_tab = VTStyle::font_largest;
    c.spacing_small = ScaleInt(25, s);
    c.spacing_large = ScaleInt(40, s);
    c.page_margin = ScaleInt(30, s);
    c.preview_size = ScaleSize(389, 215, s);
    c.left_width = ScaleInt(80, s);
    c.right_width = ScaleInt(449, s);
    c.tab_size = ScaleSize(80, 88, s);
    c.item_size = ScaleSize(389, 25, s);
    c.body_size = ScaleSize(530, 567, s);
    c.speaker_test_size = Style::TOOLBOX_SETTING_SPEAKER_DETECT_SIZE;
    c.with_view_page = false;
    return c;
}

// Here the sizes come from the Style and VTStyle values as they are, with no scaling at this
// point. Like the popup's record it leaves the view tab out, so video is tab 0 and audio tab 1.
SettingBody::Config SettingBody::Config::ForToolbox() {
    Config c;
    c.color_background = VTStyle::color_primary;
    c.color_text = VTStyle::text_white;
    c.color_label = VTStyle::text_light;
    c.color_separator = VTStyle::color_deep;
    c.color_highlight = VTStyle::color_master;
    c.color_combo_text = VTStyle::color_almost_white;
    c.color_item_background = VTStyle::color_secondary;
    c.color_item_selected_background = VTStyle::color_active;
    c.color_item_text = VTStyle::text_white;
    c.color_item_selected_text = VTStyle::text_white;
    c.color_popup_border = VTStyle::color_light;
    c.font_default = VTStyle::font_large;
    c.font_tab = VTStyle::font_large;
    c.spacing_small = VTStyle::padding_default;
    c.spacing_large = 2 * VTStyle::padding_default;
    c.page_margin = VTStyle::padding_default;
    c.preview_size = wxSize(Style::TOOLBOX_SETTING_VIDEO_WIDTH, Style::TOOLBOX_SETTING_VIDEO_HEIGHT);
    c.left_width = Style::TOOLBOX_LEFT_WIDTH;
    c.right_width = Style::TOOLBOX_RIHGT_WIDTH;
    c.tab_size = wxSize(Style::TOOLBOX_SETTING_LEFT_ITEM_WIDTH, Style::TOOLBOX_SETTING_LEFT_ITEM_HEIGHT);
    c.item_size = wxSize(Style::TOOLBOX_SETTING_RIGHT_ITEM_WIDTH, Style::TOOLBOX_SETTING_RIGHT_ITEM_HEIGHT);
    c.body_size = wxSize(Style::TOOLBOX_SETTING_WIDTH, Style::TOOLBOX_SETTING_HEIGHT);
    c.speaker_test_size = Style::TOOLBOX_SETTING_SPEAKER_DETECT_SIZE;
    c.with_view_page = false;
    return c;
}

// The record is copied, and the pages are built on this copy, so the host's own record may go
// after construction. The handlers are bound before any window exists, so OnShow has to cope with
// a book that has no pages.
SettingBody::SettingBody(const Config& config, SettingController* controller)
    : m_config(config), m_controller(controller), m_book(config.tab_size) {
    Bind(wxEVT_COMBOBOX, &SettingBody::OnCombobox, this);
    Bind(wxEVT_BUTTON, &SettingBody::OnButton, this);
    Bind(wxEVT_SHOW, &SettingBody::OnShow, this);
    m_book.Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &SettingBody::OnPage, this);
}

// This is the only owner of the token, so the weak pointers in queued steps expire here, before
// the members and the base window are torn down.
SettingBody::~SettingBody() { m_alive.reset(); }

void SettingBody::PostCreation() {
    SetBackgroundColour(m_config.color_background);

    // The line takes the top pixel row; the book starts at y = 1 and is one pixel shorter, so
    // together they fill the body height.
    m_line.Create(this, wxID_ANY, wxPoint(0, 0), wxSize(m_config.body_size.x, 1), wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_line.SetBackgroundColour(m_config.color_separator);

    m_book.SetBackgroundColour(m_config.color_background);
    m_book.SetForegroundColour(m_config.color_text);
    m_book.Create(this, wxID_ANY, wxPoint(0, 1), wxSize(m_config.body_size.x, m_config.body_size.y - 1),
                  wxBORDER_NONE | wxBK_LEFT, wxEmptyString);
    m_book.SetFont(m_config.font_tab);
    m_book.m_selectedBackground = m_config.color_background;
    m_book.m_selectedForeground = VTStyle::color_master;
    m_book.GetLine().SetBackgroundColour(m_config.color_separator);

    const wxSize pageSize(m_config.right_width, m_config.body_size.y);
    auto* video = new VideoSettingPage(m_config);
    video->Create(&m_book, ID_VIDEO_PAGE, wxDefaultPosition, pageSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    auto* audio = new AudioSettingPage(m_config);
    audio->Create(&m_book, ID_AUDIO_PAGE, wxDefaultPosition, pageSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    // The view page must go in before the others to get index 0, which moves video to 1 and audio
    // to 2. Without it video is 0 and audio 1.
    if (m_config.with_view_page) {
        auto* view = new ViewSettingPage(m_config);
        view->Create(&m_book, ID_VIEW_PAGE, wxDefaultPosition, pageSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
        m_book.InsertPage(m_book.GetPageCount(), view, _("视图"), true, -1);
        view->SetBackgroundColour(m_config.color_background);
    }
    // The first tab is the one selected: video when there is no view page, otherwise the view page
    // inserted above.
    m_book.InsertPage(m_book.GetPageCount(), video, _("视频"), !m_config.with_view_page, -1);
    video->SetBackgroundColour(m_config.color_background);
    m_book.InsertPage(m_book.GetPageCount(), audio, _("音频"), false, -1);
    audio->SetBackgroundColour(m_config.color_background);
}

// The index depends on whether the view tab comes first. The cast is there because PageAt takes a
// non-const book; the lookup changes nothing.
VideoSettingPage* SettingBody::GetVideoPage() const {
    auto& book = const_cast<BookCtrl&>(m_book);
    return PageAt<VideoSettingPage>(book, m_config.with_view_page ? 1 : 0);
}

AudioSettingPage* SettingBody::GetAudioPage() const {
    auto& book = const_cast<BookCtrl&>(m_book);
    return PageAt<AudioSettingPage>(book, m_config.with_view_page ? 2 : 1);
}

ViewSettingPage* SettingBody::GetViewPage() const {
    auto& book = const_cast<BookCtrl&>(m_book);
    return m_config.with_view_page ? PageAt<ViewSettingPage>(book, 0) : nullptr;
}

// Each showing starts again on the first tab, and hiding ends both the microphone test and the
// preview. With no pages yet there is nothing to start or stop.
void SettingBody::OnShow(wxShowEvent& event) {
    event.Skip();
    if (m_book.GetPageCount() == 0) {
        return;
    }
    // The microphone test stops at once, while the preview stop is queued, behind any preview
    // start still waiting.
    if (!event.IsShown()) {
        if (m_controller) {
            m_controller->StopAudition();
        }
        DeferPreviewStop();
        return;
    }
    m_book.Show();
    // When the first tab was not selected, its page-changed notification follows and does what
    // the first tab needs; doing it here as well would refresh and start the preview twice.
    const bool changed = m_book.GetSelection() != 0;
    m_book.SetSelection(0);
    m_book.Refresh();
    // Example without the view tab: shown again while still on video, nothing changed, so the
    // cameras are refreshed here. Shown again after being hidden on audio, the selection goes from
    // 1 to 0 and OnVideoPage does it. With the view tab first, neither list nor preview is needed
    // yet.
    if (!changed && !m_config.with_view_page) {
        UpdateCamera();
    }
    // Both audio lists are refreshed on each showing, whichever tab comes first.
    UpdateMicrophone();
    UpdateSpeaker();
    if (!changed && !m_config.with_view_page) {
        DeferPreviewStart();
    }
}

void SettingBody::OnPage(wxBookCtrlEvent& event) {
    event.Skip();
    // A hidden body runs neither the preview nor the microphone test (the first page's selection
    // at creation, or a change that arrives after the host hid the body).
    if (!IsShown()) {
        return;
    }
    const int selection = event.GetSelection();
    // With two tabs, index 1 is audio and any other value counts as video.
    if (!m_config.with_view_page) {
        if (selection == 1) {
            OnAudioPage();
        } else {
            OnVideoPage();
        }
        return;
    }
    // With three tabs the order is view, video, audio; an index outside 0 to 2 does nothing.
    switch (selection) {
        case 0:
            OnVideoViewPage();
            break;
        case 1:
            OnVideoPage();
            break;
        case 2:
            OnAudioPage();
            break;
        default:
            break;
    }
}

// Preview and microphone test take turns: each tab ends the other one's activity as it starts its
// own.
void SettingBody::OnVideoPage() {
    UpdateCamera();
    if (m_controller) {
        m_controller->StopAudition();
    }
    DeferPreviewStart();
}

// The lists are brought up to date before the test starts, and the test's levels come back through
// OnAuditionVolume.
void SettingBody::OnAudioPage() {
    UpdateMicrophone();
    UpdateSpeaker();
    if (m_controller) {
        m_controller->StartAudition();
    }
    DeferPreviewStop();
}

// The view tab uses neither device, so both activities end here.
void SettingBody::OnVideoViewPage() {
    if (m_controller) {
        m_controller->StopAudition();
    }
    DeferPreviewStop();
    if (ViewSettingPage* view = GetViewPage()) {
        view->Refresh(true);
    }
}

// Queued steps run in the order they were queued. Going quickly from video to audio and back
// queues start, stop, start, so the preview ends up running. The weak pointer is tested before
// anything else because the captured this may no longer be valid; destruction and queued steps
// share the GUI thread, so the body cannot go between the test and the use.
void SettingBody::DeferPreviewStart() {
    CallAfter([this, alive = std::weak_ptr<char>(m_alive)] {
        if (alive.expired()) {
            return;
        }
        VideoSettingPage* video = GetVideoPage();
        if (m_controller && video && video->GetRender()) {
            m_controller->PreviewCamera(video->GetRender());
        }
    });
}

void SettingBody::DeferPreviewStop() {
    CallAfter([this, alive = std::weak_ptr<char>(m_alive)] {
        if (alive.expired()) {
            return;
        }
        VideoSettingPage* video = GetVideoPage();
        if (!m_controller || !video || !video->GetRender()) {
            return;
        }
        unsigned tag = 0;
        // The preview is stopped by the number in the render's tag, read when the step runs. A tag
        // that cannot be read as an unsigned number means there is no preview to name, and nothing
        // is stopped.
        if (video->GetRender()->Tag().GetAs(&tag)) {
            m_controller->StopPreview(static_cast<int32_t>(tag));
        }
    });
}

// The list is filled before the row is chosen, because the index counts rows of the new list. If
// the controller remembers camera 2 but only two are left, the page shows row 0; the controller is
// not told of that here. An empty list is still passed on, to clear old rows, but no row is
// selected.
void SettingBody::UpdateCamera() {
    VideoSettingPage* video = GetVideoPage();
    if (!m_controller || !video) {
        return;
    }
    const int selected = m_controller->GetCameraSelected();
    const SettingDeviceList cameras = m_controller->Cameras();
    video->UpdateCameras(cameras);
    if (!cameras.empty()) {
        video->SetCamera(ShownIndex(selected, cameras.size()));
    }
}

// Follows the same steps as UpdateCamera, on the audio page; it runs on each showing and each
// change to the audio tab.
void SettingBody::UpdateMicrophone() {
    AudioSettingPage* audio = GetAudioPage();
    if (!m_controller || !audio) {
        return;
    }
    const int selected = m_controller->GetMicrophoneSelected();
    const SettingDeviceList microphones = m_controller->Microphones();
    audio->UpdateMicrophones(microphones);
    if (!microphones.empty()) {
        audio->SetMicrophone(ShownIndex(selected, microphones.size()));
    }
}

void SettingBody::UpdateSpeaker() {
    AudioSettingPage* audio = GetAudioPage();
    if (!m_controller || !audio) {
        return;
    }
    const int selected = m_controller->GetSpeakerSelected();
    const SettingDeviceList speakers = m_controller->Speakers();
    audio->UpdateSpeakers(speakers);
    if (!speakers.empty()) {
        audio->SetSpeaker(ShownIndex(selected, speakers.size()));
    }
}

// The row travels as a plain index, so the drop-down rows must stay in the order of the
// controller's device list. Skip lets handlers further along see the event too, and unknown ids
// are ignored.
void SettingBody::OnCombobox(wxCommandEvent& event) {
    event.Skip();
    const int row = event.GetInt();
    switch (event.GetId()) {
        case ID_CAMERA_LIST:
            OnCamera(row);
            break;
        case ID_MICROPHONE_LIST:
            OnMicroPhone(row);
            break;
        case ID_SPEAKER_LIST:
            OnSpeaker(row);
            break;
        default:
            break;
    }
}

// Buttons are told apart only by id, so a new button on a page needs both an id in SettingBody::Id
// and a case here.
void SettingBody::OnButton(wxCommandEvent& event) {
    event.Skip();
    switch (event.GetId()) {
        case ID_SELF_ACTIVE:
            OnLocalActive();
            break;
        case ID_LOCAL_MIRROR:
            OnLocalMirror();
            break;
        case ID_SPEAKER_TEST:
            OnSpeakerTest();
            break;
        case ID_GALLERY_VIEW:
            OnGallery();
            break;
        case ID_SPEAKER_VIEW:
            OnSpeakerMode();
            break;
        default:
            break;
    }
}

// Passes the row on as it is, without a range check; with no controller the choice is dropped.
void SettingBody::OnCamera(int row) {
    if (m_controller) {
        m_controller->SetCamera(row);
    }
}

void SettingBody::OnMicroPhone(int row) {
    if (m_controller) {
        m_controller->SetMicrophone(row);
    }
}

void SettingBody::OnSpeaker(int row) {
    if (m_controller) {
        m_controller->SetSpeaker(row);
    }
}

// The page flips the option first and returns the new state, and that same value is both written
// and announced, so page, file and listeners agree. Without a video page nothing is written or
// sent.
void SettingBody::OnLocalActive() {
    VideoSettingPage* video = GetVideoPage();
    if (!video) {
        return;
    }
    const bool on = video->ToggleSelfActive();
    ConfigFile config;
    config->Write(ConfigKey::SELF_ACTIVE, on);
    QueueToApplication(ShowSelfWithActiveEvent(fwEVT_SHOW_SLEF_WITH_ACTIVE, 0, on));
}

// Same order as OnLocalActive, with the mirror option's key and event.
void SettingBody::OnLocalMirror() {
    VideoSettingPage* video = GetVideoPage();
    if (!video) {
        return;
    }
    const bool on = video->ToggleLocalMirror();
    ConfigFile config;
    config->Write(ConfigKey::VIDEO_MIRROR, on);
    QueueToApplication(ShowMirrorInLocalVideoEvent(fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT, 0, on));
}

// The animation runs even when there is no controller to play the test sound.
void SettingBody::OnSpeakerTest() {
    AudioSettingPage* audio = GetAudioPage();
    if (!audio) {
        return;
    }
    if (m_controller) {
        m_controller->SpeakerDetect();
    }
    audio->OnSpeakerTest();
}

// The last argument carries the view mode: 0 for gallery, 1 for speaker. Nothing is stored here,
// unlike the two options above.
void SettingBody::OnGallery() { QueueToApplication(OnViewModeChangeEvent(fwEVT_VIEW_MODE_CHANGE, 0, 0)); }

void SettingBody::OnSpeakerMode() { QueueToApplication(OnViewModeChangeEvent(fwEVT_VIEW_MODE_CHANGE, 0, 1)); }

// A level report that arrives before the pages are built is dropped.
void SettingBody::OnAuditionVolume(int level) {
    if (m_book.GetPageCount() == 0) {
        return;
    }
    if (AudioSettingPage* audio = GetAudioPage()) {
        audio->OnAuditionVolume(level);
    }
}

void SettingBody::RestoreConfig() {
    if (m_book.GetPageCount() == 0) {
        return;
    }
    if (VideoSettingPage* video = GetVideoPage()) {
        video->ReloadConfigurations();
    }
}

wxWindowList SettingBody::GetTopWindows() const { return wxWindowList(); }

// Both pages are told, not just the one on the selected tab, so the caller need not know which
// list is open.
void SettingBody::Dismiss() {
    if (VideoSettingPage* video = GetVideoPage()) {
        video->Dismiss();
    }
    if (AudioSettingPage* audio = GetAudioPage()) {
        audio->Dismiss();
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
