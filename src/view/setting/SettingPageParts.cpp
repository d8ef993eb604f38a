/*
 * Builds and updates the controls that the settings pages have in common. MakeDeviceList makes an
 * empty list, FillDeviceList fills it, and only then can SelectDeviceRow pick a row, because it
 * checks the index against the rows present. No state is kept here; the caller holds the on/off
 * value of an option.
 */
#include "view/setting/SettingPageParts.h"

#include <wx/app.h>

#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

ComboBox* MakeDeviceList(wxWindow* parent, wxWindowID id, const SettingBody::Config& config) {
    auto* list = new ComboBox(LoadScaledBitmap(RES_MEETING_SETTING_EXPAND_PNG), LoadScaledBitmap(RES_MEETING_SELECTED_PNG),
                              -1, Style::TOOLBOX_COMBOBOX_HEIGHT, wxEmptyString, wxEmptyString);
    list->Create(parent, id, wxEmptyString, wxDefaultPosition, config.item_size, wxArrayString(),
                 wxBORDER_NONE | wxCB_READONLY);
    list->SetItemColours(config.color_item_background, config.color_item_selected_background, config.color_item_text,
                         config.color_item_selected_text);
    // The drop-down takes its background when it is made, which setting the border does.
    list->SetPopupBackground(config.color_background);
    list->SetPopupBorder(config.color_popup_border);
    list->SetBackgroundColour(config.color_background);
    list->SetForegroundColour(config.color_combo_text);
    list->SetFont(config.font_default);
    return list;
}

void FillDeviceList(ComboBox& list, const SettingDeviceList& devices) {
    list.Clear();
    for (const auto& device : devices) {
        const int index = std::get<0>(device);
        // Rows must arrive without a gap: indices 0, 2, 1 give two rows, since 2 is dropped while
        // the count is 1. A repeated index goes in above the earlier row.
        if (index < 0 || static_cast<unsigned>(index) > list.GetCount()) {
            continue;
        }
        list.Insert(wxString::FromUTF8(std::get<1>(device).c_str()), static_cast<unsigned>(index));
    }
    list.Refresh();
}

void SelectDeviceRow(ComboBox& list, int index) {
    if (index == -1 || (index >= 0 && static_cast<unsigned>(index) < list.GetCount())) {
        list.SetSelection(index);
        list.Refresh();
    }
}

wxString OptionMarkPath(bool on) { return on ? RES_MEETING_SELECTED_PNG : RES_MEETING_NOSELECT_PNG; }

void ShowOptionMark(wxBitmapButton& button, bool on) {
    const wxBitmap mark = LoadScaledBitmap(OptionMarkPath(on));
    button.SetBitmap(mark, wxLEFT);
    // The pointer still rests on the button after a click, so without this the hover image would
    // keep the old mark.
    button.SetBitmapCurrent(mark);
}

void QueueToApplication(const wxEvent& event) {
    if (wxTheApp) {
        // QueueEvent takes ownership and deletes the event after handling, so callers may pass a
        // temporary.
        wxTheApp->QueueEvent(event.Clone());
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
