#pragma once

#include <wx/panel.h>

namespace Veltrano {
namespace Fenwyr {

// The home screen's top bar (application name, device name).
//
// Minimal stand-in until the bars land: an empty strip in the home screen's colour.
class IndexTopPanel : public wxPanel {
public:
    IndexTopPanel() = default;
    ~IndexTopPanel() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                long style = wxBORDER_NONE | wxTAB_TRAVERSAL, const wxString& name = wxPanelNameStr);
};

}  // namespace Fenwyr
}  // namespace Veltrano
