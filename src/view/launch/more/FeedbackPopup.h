#pragma once

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>

#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

// The feedback card of the More menu: "扫码反馈", this device's feedback QR code with the product
// mark over its centre, two lines of instructions and a close button. Hosted in a ModalPopup mask
// that creates, sizes and shows it. The code is drawn anew on every paint. GUI thread only.
class FeedbackPopup : public TwoStepWindow<wxPopupTransientWindow> {
public:
    FeedbackPopup();
    ~FeedbackPopup() override;

    wxPanel* GetQrPanel() const { return m_qrPanel; }
    wxBitmapButton* GetCloseButton() const { return m_closeButton; }
    wxStaticText* GetTitle() const { return m_title; }
    // Paints of the code so far (a re-layout after each card paint must not start a paint loop).
    int GetQrPaintCount() const { return m_qrPaints; }

protected:
    void PostCreation() override;

private:
    void SetComponent();
    void SetBoxSizer();
    void OnPaint(wxPaintEvent& event);
    void OnQrPaint(wxPaintEvent& event);
    void OnClose(wxCommandEvent& event);

    wxStaticText* m_title = nullptr;
    wxBitmapButton* m_closeButton = nullptr;
    wxPanel* m_qrPanel = nullptr;
    wxStaticText* m_prompt = nullptr;
    wxStaticText* m_recommend = nullptr;
    double m_scale;
    int m_gapTop;
    int m_gapTitle;
    int m_gapQr;
    int m_gapPrompt;
    wxPoint m_closePos;
    wxSize m_closeSize;
    wxPoint m_logoPos;
    wxSize m_qrSize;
    int m_qrPaints = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
