/*
 * Builds the view settings tab, where two buttons act as one choice between gallery and speaker
 * view. PostCreation creates both buttons and only then binds them, so OnButton can use both
 * pointers without a null check. A click is let through to the windows above, and the page sets
 * both marks anew. The choice shows in the button images alone: no member stores it.
 */
#include "view/setting/ViewSettingPage.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "view/setting/SettingPageParts.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

wxStaticText* MakeText(wxWindow* parent, const wxString& text, const wxColour& colour, const SettingBody::Config& config) {
    auto* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
    label->SetForegroundColour(colour);
    label->SetBackgroundColour(config.color_background);
    label->SetFont(config.font_default);
    // Measured after SetFont, because GetTextExtent uses the label's current font; measured
    // earlier, the minimum size would fit the default font instead.
    label->SetMinSize(label->GetTextExtent(text));
    return label;
}

}  // namespace

ViewSettingPage::ViewSettingPage(const SettingBody::Config& config) : m_config(&config) {}

ViewSettingPage::~ViewSettingPage() = default;

void ViewSettingPage::PostCreation() {
    const SettingBody::Config& config = *m_config;
    const int margin = config.page_margin;

    auto* speakerPicture = new wxStaticBitmap(this, wxID_ANY, LoadScaledBitmap(RES_MEETING_SETTING_SPEAKER_PNG),
                                              wxDefaultPosition, wxDefaultSize, 0);
    speakerPicture->SetBackgroundColour(config.color_background);
    auto* galleryPicture = new wxStaticBitmap(this, wxID_ANY, LoadScaledBitmap(RES_MEETING_SETTING_GALLERY_PNG),
                                              wxDefaultPosition, wxDefaultSize, 0);
    galleryPicture->SetBackgroundColour(config.color_background);
    wxStaticText* galleryTitle = MakeText(this, _("画廊视图"), config.color_text, config);
    wxStaticText* galleryText = MakeText(this, _("将参会人的画面平铺展示"), VTStyle::color_light, config);
    wxStaticText* speakerTitle = MakeText(this, _("主讲人视图"), config.color_text, config);
    wxStaticText* speakerText = MakeText(this, _("全屏展示当前音量最大的参会人"), VTStyle::color_light, config);
    // The starting marks are fixed here, not read from a setting.
    m_galleryButton = new wxBitmapButton(this, SettingBody::ID_GALLERY_VIEW, LoadScaledBitmap(OptionMarkPath(true)),
                                         wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    m_galleryButton->SetBackgroundColour(config.color_background);
    m_speakerButton = new wxBitmapButton(this, SettingBody::ID_SPEAKER_VIEW, LoadScaledBitmap(OptionMarkPath(false)),
                                         wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    m_speakerButton->SetBackgroundColour(config.color_background);
    auto* separator = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(config.item_size.x, 1),
                                  wxTAB_TRAVERSAL | wxBORDER_NONE);
    separator->SetBackgroundColour(config.color_separator);

    auto makeRow = [&](wxWindow* picture, wxWindow* title, wxWindow* button) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(picture, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, margin);
        row->AddSpacer(VTStyle::padding_less);
        row->Add(title, 0, wxALIGN_CENTER_VERTICAL, 0);
        // The stretch spacer takes the spare width and pushes the button to the right edge. This
        // works only because the row itself is added with wxEXPAND; otherwise the row would be no
        // wider than its contents.
        row->AddStretchSpacer(1);
        row->Add(button, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, margin);
        return row;
    };
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(VTStyle::padding_less + margin);
    sizer->Add(makeRow(galleryPicture, galleryTitle, m_galleryButton), 0, wxEXPAND, 0);
    sizer->AddSpacer(VTStyle::padding_middle);
    sizer->Add(galleryText, 0, wxLEFT, margin);
    sizer->Add(separator, 0, wxLEFT | wxTOP, margin);
    sizer->AddSpacer(VTStyle::padding_less + margin);
    sizer->Add(makeRow(speakerPicture, speakerTitle, m_speakerButton), 0, wxEXPAND, 0);
    sizer->AddSpacer(VTStyle::padding_middle);
    sizer->Add(speakerText, 0, wxLEFT, margin);
    SetSizer(sizer, true);
    // Deferred to the event loop, so the page is laid out again once creation is over.
    CallAfter([this] { Layout(); });

    m_galleryButton->Bind(wxEVT_BUTTON, &ViewSettingPage::OnButton, this);
    m_speakerButton->Bind(wxEVT_BUTTON, &ViewSettingPage::OnButton, this);
}

void ViewSettingPage::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    // This only allows the event to climb; the climb starts after the handler returns, so both
    // marks are already new when the body sees the click.
    PassToBody(event);
    // Each image follows its own comparison with the clicked id, so exactly one is on. A speaker
    // click gives false for the gallery and true for the speaker; clicking the marked button again
    // leaves it marked.
    m_galleryButton->SetBitmap(LoadScaledBitmap(OptionMarkPath(id == SettingBody::ID_GALLERY_VIEW)), wxLEFT);
    m_speakerButton->SetBitmap(LoadScaledBitmap(OptionMarkPath(id == SettingBody::ID_SPEAKER_VIEW)), wxLEFT);
}

}  // namespace Fenwyr
}  // namespace Veltrano
