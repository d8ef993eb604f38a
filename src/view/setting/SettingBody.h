#pragma once

#include <memory>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>
#include <wx/window.h>

#include "view/widget/BookCtrl.h"
#include "view/widget/TwoStepWindow.h"

class wxBookCtrlEvent;

namespace Veltrano {
namespace Fenwyr {

class AudioSettingPage;
class SettingController;
class VideoSettingPage;
class ViewSettingPage;

// The tabbed device-settings panel: a column of tabs on the left ("视频" video, "音频" audio and,
// when the record asks for it, a first "视图" view tab) and one page per tab.
//
// The body is the only link between its pages and the rest of the client: it fills the pages'
// device lists from the SettingController and hands each choice straight back to it, runs the
// camera preview while the video tab shows and the microphone test while the audio tab shows
// (and stops both when it is hidden), and stores the self-view and mirror options in the
// configuration file and announces them (and a chosen view mode) to the application object with
// the settings events. The pages never call the controller nor write the file.
//
// Two hosts: the launch screen's settings popup and the meeting toolbox's settings page. A host
// fills a Config, constructs the body with it and the client's controller (not owned; it must
// outlive the body), creates it with Create(parent, id, pos, size, style), sets its background and
// hides it; then it shows and hides the body with Show(bool).
//
// GUI thread only. Deferred steps (preview start and stop) are queued with CallAfter and look the
// video page up again when they run.
class SettingBody : public TwoStepWindow<wxPanel> {
public:
    // Colours, fonts and sizes of the body and its pages. Sizes are device pixels (design value
    // times the screen scale, filled by the host). tab width + 1 + right_width == body width.
    struct Config {
        wxColour color_background;                // body, tab column, selected tab, every page
        wxColour color_text;                      // unselected tabs; option, title and label texts
        wxColour color_label;                     // section titles of the video page
        wxColour color_separator;                 // top line, tab/page separator, page separators
        wxColour color_highlight;                 // carried, not read
        wxColour color_combo_text;                // closed device list text
        wxColour color_item_background;           // drop-down row
        wxColour color_item_selected_background;  // drop-down selected row
        wxColour color_item_text;                 // drop-down row text
        wxColour color_item_selected_text;        // drop-down selected row text
        wxColour color_popup_border;              // drop-down border
        wxFont font_default;                      // texts, lists and buttons of the pages
        wxFont font_tab;                          // tab labels
        int spacing_small = 0;                    // carried, not read
        int spacing_large = 0;                    // carried, not read
        int page_margin = 0;                      // margin and spacing unit inside the pages
        wxSize preview_size;                      // camera preview of the video page
        int left_width = 0;                       // carried, not read
        int right_width = 0;                      // width of every page
        wxSize tab_size;                          // one tab button
        wxSize item_size;                         // labels and device lists; separator width
        wxSize body_size;                         // the whole body
        wxSize speaker_test_size;                 // carried, not read
        bool with_view_page = false;              // adds the view tab as the first page

        // The launch-screen settings popup's light record at the current screen scale.
        static Config ForSettingPopup();
        // The meeting toolbox's dark record at the current screen scale.
        static Config ForToolbox();
    };

    // Window ids of the pages and of the controls whose events the body handles.
    enum Id {
        ID_VIDEO_PAGE = 16095,
        ID_PREVIEW = 16096,
        ID_CAMERA_LIST = 16097,
        ID_SELF_ACTIVE = 16101,
        ID_LOCAL_MIRROR = 16102,
        ID_AUDIO_PAGE = 16103,
        ID_MICROPHONE_LIST = 16104,
        ID_SPEAKER_LIST = 16105,
        ID_SPEAKER_TEST = 16109,
        ID_VIEW_PAGE = 16110,
        ID_GALLERY_VIEW = 16111,
        ID_SPEAKER_VIEW = 16112,
        // The toolbox's id for its body.
        ID_TOOLBOX_BODY = 16082,
    };

    // Copies the record and keeps the controller; no window yet.
    SettingBody(const Config& config, SettingController* controller);
    ~SettingBody() override;

    // A microphone level report (GUI thread): moves the audio page's meter.
    void OnAuditionVolume(int level);
    // Reads the self-view and mirror options back from the configuration file into the video
    // page and announces both to the application object again.
    void RestoreConfig();
    // Top-level windows of the body (none); the toolbox merges them into its own list.
    wxWindowList GetTopWindows() const;
    // Closes the pages' open drop-downs; only after Create.
    void Dismiss();

    const Config& GetConfig() const { return m_config; }
    BookCtrl& GetBook() { return m_book; }
    // The pages, or nullptr (before Create, or a page of another class at the index).
    VideoSettingPage* GetVideoPage() const;
    AudioSettingPage* GetAudioPage() const;
    ViewSettingPage* GetViewPage() const;

protected:
    // Builds the top line, the book and the pages.
    void PostCreation() override;

private:
    void OnShow(wxShowEvent& event);
    void OnPage(wxBookCtrlEvent& event);
    void OnCombobox(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);

    void OnVideoPage();
    void OnAudioPage();
    void OnVideoViewPage();
    void UpdateCamera();
    void UpdateMicrophone();
    void UpdateSpeaker();
    void OnCamera(int row);
    void OnMicroPhone(int row);
    void OnSpeaker(int row);
    void OnLocalActive();
    void OnLocalMirror();
    void OnSpeakerTest();
    void OnGallery();
    void OnSpeakerMode();
    void DeferPreviewStart();
    void DeferPreviewStop();

    // Expires when the body goes: deferred steps queued before then do nothing.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    Config m_config;
    SettingController* m_controller;
    BookCtrl m_book;
    wxPanel m_line;
};

}  // namespace Fenwyr
}  // namespace Veltrano
