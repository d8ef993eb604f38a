#pragma once

#include <string>

#include <wx/panel.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {
namespace Fenwyr {

// The toolbox's invite page: the QR code of the meeting-share link on a white card with an
// instruction under it; while the meeting is locked a dark veil, a lock and a notice cover it.
class ToolboxInviteBody : public OwnerDrawWindow<wxPanel> {
public:
    explicit ToolboxInviteBody(const wxString& inviteCode);
    ~ToolboxInviteBody() override;

    // Rebuilds the QR code (even for the same code) and redraws.
    void SetInviteCode(const wxString& code);
    // Redraws only when the value changes.
    void EnableInvite(bool enable);

    const std::string& GetInviteCode() const { return m_inviteCode; }
    bool IsInviteEnabled() const { return m_inviteEnabled; }
    // Renders since creation (tests count redraws).
    int GetDrawCount() const { return m_drawCount; }

    wxBitmap DrawContent() override;

private:
    void OnCreated(wxWindowCreateEvent& event);
    void Redraw();

    std::string m_inviteCode;
    wxBitmap m_qrCode;
    wxBitmap m_centerIcon;
    bool m_inviteEnabled = true;
    int m_drawCount = 0;
};

}  // namespace Fenwyr
}  // namespace Veltrano
