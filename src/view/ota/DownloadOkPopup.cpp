#include "view/ota/DownloadOkPopup.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "view/widget/ODBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

DownloadOkPopup::DownloadOkPopup() : m_imageSize(ScaleSize(90, 90, CalcScreenScale())) {}

void DownloadOkPopup::PostCreation() {
    OtaPopup::PostCreation();
    const double scale = CalcScreenScale();

    m_title = new wxStaticText(this, wxID_ANY, _("应用更新"));
    m_title->SetFont(DesignFont(26));
    m_title->SetForegroundColour(VTStyle::text_secondary);
    const wxBitmap picture = LoadScaledBitmap(RES_MEETING_HOME_DOWNLOAD_OK_PNG);
    m_image = new wxStaticBitmap(this, wxID_ANY, picture.IsOk() ? picture : wxBitmap(), wxDefaultPosition, m_imageSize);
    m_message = new wxStaticText(this, wxID_ANY, _("下载完成"), wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    m_message->SetFont(DesignFont(24));
    m_message->SetForegroundColour(VTStyle::text_secondary);

    m_cancel = MakeButton(false);
    CreateButton(m_cancel, DOWNLOADED_CANCEL, _("稍后提醒"));
    m_confirm = MakeButton(true);
    CreateButton(m_confirm, DOWNLOADED_CONFIRM, _("立即更新"));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer(1);
    row->Add(m_cancel, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(m_confirm, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, VTStyle::padding_more);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_title, 0, wxTOP | wxLEFT, VTStyle::padding_more);
    column->Add(m_image, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, ScaleInt(70, scale));
    column->Add(m_message, 0, wxEXPAND | wxTOP, ScaleInt(18, scale));
    column->AddStretchSpacer(1);
    column->Add(row, 0, wxEXPAND | wxBOTTOM, VTStyle::padding_more);
    SetSizer(column);
    CallAfter([this] { Layout(); });
}

}  // namespace Fenwyr
}  // namespace Veltrano
