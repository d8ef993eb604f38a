/*
 * Draws a download's bar and megabyte text directly on the card, while the title, status line and
 * buttons are child controls. SetDownloadedSize stores the new size, rebuilds the text and
 * requests a repaint; PaintOver then derives the bar from the stored sizes. Since the text is
 * built there, a change to m_totalSize alone does not reach it. SetForceUpdate uses the buttons,
 * so it may run only after PostCreation has made them.
 */
#include "view/ota/DownloadProgressPopup.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "view/widget/ODBmpButton.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

DownloadProgressPopup::DownloadProgressPopup() {
    const double scale = CalcScreenScale();
    m_trackRect = wxRect(ScalePoint(70, 203, scale), ScaleSize(540, 12, scale));
    m_progressText = ProgressTextFor(m_downloadedSize, m_totalSize);
}

wxString DownloadProgressPopup::ProgressTextFor(int64_t downloaded, int64_t total) {
    // Integer division rounds down: 5000000 of 10485760 bytes reads "4M / 10M".
    return wxString::Format("%ldM / %ldM", static_cast<long>(downloaded / 1048576), static_cast<long>(total / 1048576));
}

int DownloadProgressPopup::FillWidth() const {
    // Guards the division below against a zero total.
    if (m_totalSize <= 0) {
        return 0;
    }
    // A size reported past the announced total never draws past the track.
    const int64_t width = static_cast<int64_t>(m_trackRect.width) * m_downloadedSize / m_totalSize;
    // On a track 540 wide, 30 of 40 bytes give 405, while 50 of 40 give 675 and are cut to 540.
    return static_cast<int>(std::clamp<int64_t>(width, 0, m_trackRect.width));
}

void DownloadProgressPopup::PostCreation() {
    OtaPopup::PostCreation();
    const double scale = CalcScreenScale();

    m_title = MakeText(_("应用更新"), 26);
    m_status = MakeText(_("正在下载"), 24, wxALIGN_CENTRE_HORIZONTAL);

    m_cancel = MakeButton(false);
    CreateButton(m_cancel, PROGRESS_CANCEL, _("取消下载"));
    m_confirm = MakeButton(true);
    CreateButton(m_confirm, PROGRESS_CONFIRM, _("在后台下载"));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_title, 0, wxTOP | wxLEFT, VTStyle::padding_more);
    column->Add(m_status, 0, wxEXPAND | wxTOP, ScaleInt(90, scale));
    column->AddStretchSpacer(1);
    column->Add(RightButtonRow(m_cancel, m_confirm), 0, wxEXPAND | wxBOTTOM, VTStyle::padding_more);
    SetSizer(column);
    CallAfter([this] { Layout(); });
}

void DownloadProgressPopup::SetDownloadedSize(long downloaded) {
    m_downloadedSize = downloaded;
    m_progressText = ProgressTextFor(m_downloadedSize, m_totalSize);
    Refresh(false);
}

void DownloadProgressPopup::SetForceUpdate(bool force) {
    // The cancel button's visibility is also the record of the forced mode, which Prepare reads
    // back on a confirm click.
    m_cancel->Show(!force);
    m_confirm->SetLabel(force ? _("退出应用") : _("在后台下载"));
    m_confirm->Draw();
    Layout();
}

void DownloadProgressPopup::Prepare(wxCommandEvent& event) {
    if (event.GetId() == PROGRESS_CONFIRM) {
        // IsShown reports the button's own flag, not whether its parents are visible, so it tells
        // the forced mode even on a hidden card.
        event.SetInt(m_cancel->IsShown() ? 0 : 1);
    }
}

void DownloadProgressPopup::PaintOver(wxDC& dc) {
    // Half the shorter side rounds the ends fully: a track 12 high gets a radius of 6. The white
    // pen selected in OtaPopup::OnPaint still outlines both bars.
    const int radius = std::min(m_trackRect.width, m_trackRect.height) / 2;
    dc.SetBrush(wxBrush(Style::OTA_PROGRESS_BG));
    dc.DrawRoundedRectangle(m_trackRect, radius);
    const int fill = FillWidth();
    if (fill > 0) {
        dc.SetBrush(wxBrush(Style::OTA_PROGRESS));
        dc.DrawRoundedRectangle(m_trackRect.x, m_trackRect.y, fill, m_trackRect.height, radius);
    }
    dc.SetFont(VTStyle::font_middle);
    dc.SetTextForeground(VTStyle::color_active);
    // Measured after the font is set, since the extent depends on it and centres the text.
    const wxSize text = dc.GetTextExtent(m_progressText);
    dc.DrawText(m_progressText, (GetClientSize().x - text.x) / 2,
                m_trackRect.y + m_trackRect.height + VTStyle::padding_default);
    CallAfter([this] { Layout(); });
}

}  // namespace Fenwyr
}  // namespace Veltrano
