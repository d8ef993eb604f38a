#pragma once

#include <cstdint>

#include <wx/string.h>

#include "view/ota/OtaPopup.h"

class wxStaticText;

namespace Veltrano {
namespace Fenwyr {

// Shows a package download: title, status line, a bar and "<done>M / <total>M", with the
// cancel (16070) and confirm (16071) buttons. The forced variant hides cancel and its
// confirm ("退出应用") carries the integer 1, the ordinary one ("在后台下载") 0.
class DownloadProgressPopup : public OtaPopup {
public:
    DownloadProgressPopup();

    // Written by the owner before each SetDownloadedSize.
    int64_t m_totalSize = 1;

    void SetDownloadedSize(long downloaded);
    void SetForceUpdate(bool force);

    const wxString& ProgressText() const { return m_progressText; }
    // The fill's width for the current sizes: within the track, 0 for a total of 0.
    int FillWidth() const;
    const wxRect& TrackRect() const { return m_trackRect; }
    ODBmpButton* CancelButton() const { return m_cancel; }
    ODBmpButton* ConfirmButton() const { return m_confirm; }

    static wxString ProgressTextFor(int64_t downloaded, int64_t total);

protected:
    void PostCreation() override;
    void PaintOver(wxDC& dc) override;
    void Prepare(wxCommandEvent& event) override;

private:
    wxStaticText* m_title = nullptr;
    wxStaticText* m_status = nullptr;
    ODBmpButton* m_cancel = nullptr;
    ODBmpButton* m_confirm = nullptr;
    int64_t m_downloadedSize = 0;
    wxString m_progressText;
    wxRect m_trackRect;
};

}  // namespace Fenwyr
}  // namespace Veltrano
