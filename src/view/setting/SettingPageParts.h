#pragma once

#include <string>
#include <tuple>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/event.h>
#include <wx/string.h>

#include "view/setting/SettingBody.h"
#include "view/widget/ComboBox.h"

namespace Veltrano {
namespace Fenwyr {

// What the settings pages share: their device lists, the on/off marks of their options and the
// way their controls' events travel on to the settings body.

// One device as the controller lists it: index, UTF-8 display name, identifier.
using SettingDeviceList = std::vector<std::tuple<int, std::string, std::string>>;

// A read-only device list of a settings page, created as `id` on `parent` with the record's
// colours and font: expand arrow, check mark on the selected row, rows of the toolbox height,
// nothing shown when empty or unselected.
ComboBox* MakeDeviceList(wxWindow* parent, wxWindowID id, const SettingBody::Config& config);
// Empties the list, then inserts each name at the position its index gives; an index past the
// current row count is dropped. Never sorted.
void FillDeviceList(ComboBox& list, const SettingDeviceList& devices);
// Selects a row without an event: -1 clears, any other index outside the list is ignored.
void SelectDeviceRow(ComboBox& list, int index);

// The option mark: "selected" when on, "noselect" when off.
wxString OptionMarkPath(bool on);
// Shows the mark of `on` as the button's image, left of its label, also while hovered.
void ShowOptionMark(wxBitmapButton& button, bool on);

// Lets a control's event travel on, up to the settings body.
inline void PassToBody(wxCommandEvent& event) {
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    event.Skip();
}

// Queues a heap copy of the event on the application object; nothing without one.
void QueueToApplication(const wxEvent& event);

}  // namespace Fenwyr
}  // namespace Veltrano
