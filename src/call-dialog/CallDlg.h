#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/string.h>

#include "call-dialog/RingTone.h"
#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

class ODBmpButton;

// The incoming-call card: product mark and name, the device avatar, the inviter's name and
// the invitation line, with the reject and answer circles. Answering ends the process with
// status ANSWER, rejecting with REJECT, at once (a waiting parent reads the low eight bits:
// 236 and 237). The ring tone loops from creation until the process ends.
//
// Built in two steps: construct with the inviter, then Create as a top-level frame.
class CallDlg : public OwnerDrawWindow<wxFrame> {
public:
    static constexpr int ANSWER = 5100;
    static constexpr int REJECT = 5101;

    explicit CallDlg(const wxString& inviter);
    ~CallDlg() override;

    wxBitmap DrawContent() override;

    // The name lines as drawn (after wrapping), for the card and its checks.
    std::vector<wxString> NameLines();

    // Seams for tests: what a click does (default: end the process with the status).
    void SetExitFunction(std::function<void(int)> exitFunction) { m_exit = std::move(exitFunction); }
    ODBmpButton* AnswerButton() const { return m_answer; }
    ODBmpButton* RejectButton() const { return m_reject; }
    RingTone& Ring() { return *m_ring; }

protected:
    void PostCreation() override;

private:
    void InitButtons();
    void OnAnswer(wxCommandEvent& event);
    void OnReject(wxCommandEvent& event);

    ODBmpButton* m_answer = nullptr;
    ODBmpButton* m_reject = nullptr;
    wxString m_inviter;
    std::unique_ptr<RingTone> m_ring;
    // Loaded once at creation; a missing picture keeps its design size.
    wxBitmap m_logo;
    wxSize m_logoSize;
    wxBitmap m_avatar;
    wxSize m_avatarSize;
    std::function<void(int)> m_exit;
};

}  // namespace Veltrano
