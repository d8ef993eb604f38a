#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/dataview.h>
#include <wx/icon.h>

#include "model/Meeting.h"

namespace Veltrano {
namespace Fenwyr {

// The participants list's model over the page's vector (borrowed; the page edits it and
// resets the row count). Row 0 shows the host (m_hostIndex), the participants before it move
// down one row. Columns: 0 round avatar, 1 name with the host mark, 2 microphone, 3 "more"
// (host actions; only for a local host, never on the own row).
class ParticipantsVirtualListMode : public wxDataViewVirtualListModel {
public:
    enum Column { COLUMN_AVATAR = 0, COLUMN_NAME = 1, COLUMN_AUDIO = 2, COLUMN_MORE = 3 };

    explicit ParticipantsVirtualListMode(const std::vector<Participant>* participants);
    ~ParticipantsVirtualListMode() override;

    unsigned int GetColumnCount() const override;
    wxString GetColumnType(unsigned int col) const override;
    void GetValueByRow(wxVariant& variant, unsigned int row, unsigned int col) const override;
    bool SetValueByRow(const wxVariant& variant, unsigned int row, unsigned int col) override;
    bool GetAttrByRow(unsigned int row, unsigned int col, wxDataViewItemAttr& attr) const override;

    // The microphone icon: muted, or the band of the volume while open; null otherwise.
    wxBitmap GetStateBitmap(const Participant& participant) const;
    // The icon table entry (0 muted, 1..5 volume bands), -1 for no icon.
    static int StateIconIndex(const Participant& participant);
    // The index in the vector shown in `row` (the row itself when past the end).
    static unsigned int RowToIndex(unsigned int row, unsigned int hostIndex);
    // The row showing index `index`.
    static unsigned int IndexToRow(unsigned int index, unsigned int hostIndex);

    bool m_localIsHost = false;
    unsigned int m_hostIndex = 0;

private:
    const std::vector<Participant>* m_participants;
    std::vector<wxBitmap> m_stateIcons;
};

// The clickable bitmap cell: draws its bitmap (or icon) at the cell's corner; a left press on
// it queues a wxEVT_BUTTON (id 0, int = column, client data = item id) to the receiver that
// travels up through every parent.
class DataViewBitmapButtonRenderer : public wxDataViewCustomRenderer {
public:
    DataViewBitmapButtonRenderer(wxEvtHandler& receiver, const wxString& varianttype = "wxBitmap",
                                 wxDataViewCellMode mode = wxDATAVIEW_CELL_ACTIVATABLE, int align = -1);
    ~DataViewBitmapButtonRenderer() override;

    bool SetValue(const wxVariant& value) override;
    bool GetValue(wxVariant& value) const override;
    bool Render(wxRect cell, wxDC* dc, int state) override;
    wxSize GetSize() const override;
    bool ActivateCell(const wxRect& cell, wxDataViewModel* model, const wxDataViewItem& item,
                      unsigned int col, const wxMouseEvent* mouseEvent) override;

private:
    wxIcon m_icon;
    wxBitmap m_bitmap;
    wxEvtHandler& m_receiver;
};

}  // namespace Fenwyr
}  // namespace Veltrano
