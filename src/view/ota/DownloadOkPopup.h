#pragma once

#include "view/ota/OtaPopup.h"

class wxStaticBitmap;
class wxStaticText;

namespace Veltrano {
namespace Fenwyr {

// Tells that the update package is downloaded and verified: "稍后提醒" (16068) and
// "立即更新" (16069), forwarded to the About box.
class DownloadOkPopup : public OtaPopup {
public:
    DownloadOkPopup();

    ODBmpButton* CancelButton() const { return m_cancel; }
    ODBmpButton* ConfirmButton() const { return m_confirm; }

protected:
    void PostCreation() override;

private:
    wxStaticBitmap* m_image = nullptr;
    wxStaticText* m_title = nullptr;
    wxStaticText* m_message = nullptr;
    ODBmpButton* m_cancel = nullptr;
    ODBmpButton* m_confirm = nullptr;
    wxSize m_imageSize;
};

}  // namespace Fenwyr
}  // namespace Veltrano
