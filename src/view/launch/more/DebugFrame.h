#pragma once

#include <functional>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "view/widget/TwoStepWindow.h"

namespace Veltrano {
namespace Fenwyr {

// A developer window: the public server environment, the default authentication flag and the
// automatic update interval, stored in the configuration file on Save, which then ends the
// client. Nothing in the client opens it; a developer creates it with Create(parent, id, title,
// ...) and shows it. Plain native controls, texts not translated. GUI thread only.
class DebugFrame : public TwoStepWindow<wxDialog> {
public:
    DebugFrame();

    wxComboBox* GetServerChoice() const { return m_serverChoice; }
    wxComboBox* GetAuthChoice() const { return m_authChoice; }
    wxTextCtrl* GetIntervalField() const { return m_intervalField; }
    wxButton* GetSaveButton() const { return m_saveButton; }
    wxButton* GetCancelButton() const { return m_cancelButton; }

    // What Save runs last; ends the client (the application's Exit) unless replaced.
    std::function<void()> m_exit;

protected:
    void PostCreation() override;

private:
    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxStaticText* m_serverLabel;
    wxComboBox* m_serverChoice;
    wxStaticText* m_authLabel;
    wxComboBox* m_authChoice;
    wxStaticText* m_intervalLabel;
    wxTextCtrl* m_intervalField;
    wxButton* m_saveButton;
    wxButton* m_cancelButton;
};

}  // namespace Fenwyr
}  // namespace Veltrano
