#pragma once

#include <wx/string.h>

#include "view/ota/OtaPopup.h"

class wxStaticText;
class wxTextCtrl;

namespace Veltrano {
namespace Fenwyr {

// What the update tip shows.
struct OtaUpdateInfo {
    bool forceUpdate = false;
    wxString version;
    wxString description;
    // What went wrong with the download, in the client's error texts; "" when nothing did.
    // The version line shows it in place of the version.
    wxString failure;
};

// Announces an update: the title (ordinary or important), a line about the version, the
// release notes, and the cancel (16066) and confirm (16067) buttons, whose labels the About
// box sets. A click hides the tip and reaches the About box through the mask.
class UpdateTipPopup : public OtaPopup {
public:
    UpdateTipPopup() = default;

    void SetOtaUpdateInfo(const OtaUpdateInfo& info);
    void SetConfirmLabel(const wxString& label);
    void SetCancleLabel(const wxString& label);

    const OtaUpdateInfo& Info() const { return m_info; }
    wxStaticText* TitleText() const { return m_title; }
    wxStaticText* VersionText() const { return m_version; }
    wxTextCtrl* Notes() const { return m_description; }
    ODBmpButton* CancelButton() const { return m_cancel; }
    ODBmpButton* ConfirmButton() const { return m_confirm; }

    // The version line of a record.
    static wxString VersionLine(const OtaUpdateInfo& info);

protected:
    void PostCreation() override;

private:
    wxStaticText* m_title = nullptr;
    wxStaticText* m_version = nullptr;
    wxTextCtrl* m_description = nullptr;
    ODBmpButton* m_cancel = nullptr;
    ODBmpButton* m_confirm = nullptr;
    OtaUpdateInfo m_info;
};

}  // namespace Fenwyr
}  // namespace Veltrano
