/*
 * Builds the card that reports a finished package, stacking its title, picture, message and two
 * buttons in one vertical sizer. The only state set before the window's children exist is the
 * picture's size. Painting and click handling come from OtaPopup, so a press on either button
 * leaves through Forward with the id given here.
 */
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

    m_title = MakeText(_("应用更新"), 26);
    const wxBitmap picture = LoadScaledBitmap(RES_MEETING_HOME_DOWNLOAD_OK_PNG);
    // A picture that fails to load becomes an empty bitmap, while the control is still created at
    // m_imageSize.
    m_image = new wxStaticBitmap(this, wxID_ANY, picture.IsOk() ? picture : wxBitmap(), wxDefaultPosition, m_imageSize);
    m_message = MakeText(_("下载完成"), 24, wxALIGN_CENTRE_HORIZONTAL);

    m_cancel = MakeButton(false);
    CreateButton(m_cancel, DOWNLOADED_CANCEL, _("稍后提醒"));
    m_confirm = MakeButton(true);
    CreateButton(m_confirm, DOWNLOADED_CONFIRM, _("立即更新"));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_title, 0, wxTOP | wxLEFT, VTStyle::padding_more);
    column->Add(m_image, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, ScaleInt(70, scale));
    column->Add(m_message, 0, wxEXPAND | wxTOP, ScaleInt(18, scale));
    // Takes up the spare height, which keeps the button row at the bottom.
    column->AddStretchSpacer(1);
    column->Add(RightButtonRow(m_cancel, m_confirm), 0, wxEXPAND | wxBOTTOM, VTStyle::padding_more);
    SetSizer(column);
    CallAfter([this] { Layout(); });
}

}  // namespace Fenwyr
}  // namespace Veltrano
