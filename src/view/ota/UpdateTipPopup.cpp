/*
 * Builds the update tip's controls in PostCreation and refills them from an OtaUpdateInfo record.
 * SetOtaUpdateInfo may come before or after creation: early on the record just waits in m_info,
 * from which PostCreation takes the version line and the notes; later it goes straight into the
 * controls. The button labels take a separate path, through the two label setters, and those need
 * the buttons to exist.
 */
#include "view/ota/UpdateTipPopup.h"

#include <gtk/gtk.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "view/widget/ODBmpButton.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

wxString Title(bool forced) {
    return forced ? _("有重要更新") : _("有新版本可用");
}

}  // namespace

// The first match wins: a failure hides everything else, then a forced update hides the version
// number. With no failure, no force and version "2.1" the line reads "版本 2.1 已下载完成，可快速更新".
wxString UpdateTipPopup::VersionLine(const OtaUpdateInfo& info) {
    if (!info.failure.empty()) {
        return info.failure;
    }
    if (info.forceUpdate) {
        return _("当前版本已无法使用，请立即更新");
    }
    return _("版本 ") + info.version + _(" 已下载完成，可快速更新");
}

void UpdateTipPopup::PostCreation() {
    OtaPopup::PostCreation();
    const int padding = VTStyle::padding_default;

    m_title = new wxStaticText(this, wxID_ANY, Title(false));
    m_title->SetFont(DesignFont(30, wxFONTWEIGHT_MEDIUM));
    m_title->SetForegroundColour(VTStyle::text_secondary);
    m_title->SetBackgroundColour(*wxWHITE);

    m_version = new wxStaticText(this, wxID_ANY, VersionLine(m_info));
    m_version->SetFont(VTStyle::font_middle);
    m_version->SetForegroundColour(VTStyle::color_slight);
    m_version->SetBackgroundColour(*wxWHITE);

    m_description = new wxTextCtrl(this, wxID_ANY, m_info.description, wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxBORDER_NONE);
    m_description->SetFont(VTStyle::font_large);
    m_description->SetForegroundColour(VTStyle::text_secondary);
    m_description->SetBackgroundColour(*wxWHITE);
    // Notes to read, not to edit: no text caret.
    if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(m_description->GetHandle())); view && GTK_IS_TEXT_VIEW(view)) {
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    }

    // Both buttons start with an empty label; SetCancleLabel and SetConfirmLabel fill them in
    // later.
    m_cancel = MakeButton(false);
    CreateButton(m_cancel, TIP_CANCEL, wxEmptyString);
    m_confirm = MakeButton(true);
    CreateButton(m_confirm, TIP_CONFIRM, wxEmptyString);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer(1);
    row->Add(m_cancel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, padding);
    row->Add(m_confirm, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, padding);
    row->AddStretchSpacer(1);

    // The rows share the spare height 1:1:8:1, so the notes get 8 of 11 parts.
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_title, 1, wxEXPAND | wxTOP | wxLEFT, padding);
    column->Add(m_version, 1, wxEXPAND | wxLEFT | wxRIGHT, padding);
    column->Add(m_description, 8, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, padding);
    column->Add(row, 1, wxEXPAND | wxBOTTOM, VTStyle::padding_more);
    SetSizer(column);
    CallAfter([this] { Layout(); });
}

void UpdateTipPopup::SetOtaUpdateInfo(const OtaUpdateInfo& info) {
    m_info = info;
    // PostCreation makes the title together with the other controls, so this one test tells
    // whether there is anything to refill.
    if (!m_title) {
        return;
    }
    m_version->SetLabel(VersionLine(m_info));
    m_description->SetValue(m_info.description);
    m_title->SetLabel(Title(m_info.forceUpdate));
}

// Call only after creation: m_confirm is null until PostCreation has run.
void UpdateTipPopup::SetConfirmLabel(const wxString& label) {
    m_confirm->SetLabel(label);
    m_confirm->Draw();
}

void UpdateTipPopup::SetCancleLabel(const wxString& label) {
    m_cancel->SetLabel(label);
    m_cancel->Draw();
}

}  // namespace Fenwyr
}  // namespace Veltrano
