/*
 * Supplies a wxDataView list with participants from a borrowed vector and makes bitmap cells
 * clickable. The model maps each row to a vector index so that the host comes first, then builds
 * the cell's value from that entry at each request. The renderer holds one cell's picture at a
 * time: SetValue loads it, and GetSize and Render use it. A press in a cell goes to the receiver
 * as a queued button event, not through the model.
 */
#include "view/meeting/Toolbox/ParticipantsListModel.h"

#include <wx/dc.h>

#include "service/AvatarService.h"
#include "util/Avatar.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// Must match the Column enum: the view asks for this many columns, and GetAttrByRow styles only
// those.
constexpr int COLUMN_COUNT = 4;
constexpr int DEFAULT_CELL_SIDE = 20;

}  // namespace

ParticipantsVirtualListMode::ParticipantsVirtualListMode(const std::vector<Participant>* participants)
    : wxDataViewVirtualListModel(0), m_participants(participants) {
    // The order is what StateIconIndex counts on: muted first, then the open microphone from quiet
    // to loud. Loading the pictures once spares a file access for each volume change.
    for (const wxString& path :
         {RES_MEETING_MIC_CLOSED_PNG, RES_MEETING_MIC_PNG, RES_MEETING_MIC_Q_PNG, RES_MEETING_MIC_HALF_PNG,
          RES_MEETING_MIC_3Q_PNG, RES_MEETING_MIC_FULL_PNG}) {
        m_stateIcons.push_back(LoadScaledBitmap(path));
    }
}

ParticipantsVirtualListMode::~ParticipantsVirtualListMode() = default;

unsigned int ParticipantsVirtualListMode::GetColumnCount() const {
    return COLUMN_COUNT;
}

// Each type must agree with what GetValueByRow puts into the variant for that column, as the
// renderers depend on it.
wxString ParticipantsVirtualListMode::GetColumnType(unsigned int col) const {
    switch (col) {
        case COLUMN_NAME:
            return "wxDataViewIconText";
        case COLUMN_AVATAR:
        case COLUMN_AUDIO:
        case COLUMN_MORE:
            return "wxBitmap";
        default:
            return "string";
    }
}

// With the host at index 2 of five entries, rows 0 to 4 show indexes 2, 0, 1, 3, 4. Entries behind
// the host keep their place, and a host at index 0 changes nothing.
unsigned int ParticipantsVirtualListMode::RowToIndex(unsigned int row, unsigned int hostIndex) {
    if (row == 0) {
        return hostIndex;
    }
    if (hostIndex != 0 && row <= hostIndex) {
        return row - 1;
    }
    return row;
}

// The inverse of RowToIndex for the same host index: with the host at 2, indexes 0 to 4 are in
// rows 1, 2, 0, 3, 4.
unsigned int ParticipantsVirtualListMode::IndexToRow(unsigned int index, unsigned int hostIndex) {
    if (index == hostIndex) {
        return 0;
    }
    if (index < hostIndex) {
        return index + 1;
    }
    return index;
}

int ParticipantsVirtualListMode::StateIconIndex(const Participant& p) {
    if (p.audioState == PARTICIPANT_AUDIO_MUTED) {
        return 0;
    }
    // Any state other than muted or on has no icon, whatever the volume says.
    if (p.audioState != PARTICIPANT_AUDIO_ON) {
        return -1;
    }
    // The upper bounds are inclusive: 999 gives 1, 1000 gives 2, 8192 gives 3, 16384 gives 4 and
    // 24574 gives 5. Zero falls into the first band, so an open but silent microphone still has an
    // icon.
    const int v = p.speakVolume;
    if (v <= 999) {
        return 1;
    }
    if (v <= 8191) {
        return 2;
    }
    if (v <= 16383) {
        return 3;
    }
    if (v <= 24573) {
        return 4;
    }
    return 5;
}

wxBitmap ParticipantsVirtualListMode::GetStateBitmap(const Participant& p) const {
    const int index = StateIconIndex(p);
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    return index < 0 ? wxNullBitmap : m_stateIcons[static_cast<size_t>(index)];
}

void ParticipantsVirtualListMode::GetValueByRow(wxVariant& variant, unsigned int row,
                                                unsigned int col) const {
    const size_t count = m_participants ? m_participants->size() : 0;
    // The view may still ask for a row the vector has lost, until the page resets the row count.
    // The variant then stays untouched; a null vector counts as empty.
    if (row >= count) {
        return;
    }
    // The page keeps the host index inside the list; a stale one shows the list's order.
    const unsigned int host = m_hostIndex < count ? m_hostIndex : 0;
    // Both row and host are below the count here, so the mapped index is too. With three entries
    // and a stale host index of 3, host is 0 and row 2 shows index 2.
    const Participant p = (*m_participants)[RowToIndex(row, host)];
    switch (col) {
        case COLUMN_AVATAR: {
            wxBitmap source = AvatarService::Get()->GetAvatar(p.avatarUrl, true);
            // Without a usable avatar a default picture is chosen by terminal kind; it goes
            // through the same GenerateAvatar call as a real one.
            if (!source.IsOk()) {
                source = LoadScaledBitmap(p.terminalKind == 1 ? RES_MEETING_DEFAULT_DEV_S_PNG
                                                              : RES_MEETING_DEFAULT_USER_S_PNG);
            }
            variant << GenerateAvatar(source, VTStyle::avatar_size, VTStyle::color_primary);
            break;
        }
        case COLUMN_NAME: {
            wxIcon icon;
            // For other participants the icon stays empty, but the value keeps the icon-and-text
            // type that the column declares.
            if (p.isHost) {
                icon.LoadFile(CalcScreenScale() > 1.5 ? RES_MEETING_HOST_INDICATOR_4K_ICO
                                                      : RES_MEETING_HOST_INDICATOR_ICO,
                              wxBITMAP_TYPE_ICO);
            }
            variant << wxDataViewIconText(wxString::FromUTF8(p.displayName), icon);
            break;
        }
        case COLUMN_AUDIO:
            variant << GetStateBitmap(p);
            break;
        case COLUMN_MORE:
            // The null bitmap leaves the cell blank where there are no host actions to offer.
            variant << ((m_localIsHost && !p.isSelf) ? LoadScaledBitmap(RES_MEETING_MORE_PNG) : wxNullBitmap);
            break;
        default:
            break;
    }
}

// Stores nothing: the data changes only in the page's vector.
bool ParticipantsVirtualListMode::SetValueByRow(const wxVariant&, unsigned int, unsigned int) {
    return true;
}

bool ParticipantsVirtualListMode::GetAttrByRow(unsigned int, unsigned int col,
                                               wxDataViewItemAttr& attr) const {
    if (col >= COLUMN_COUNT) {
        return false;
    }
    attr.SetBackgroundColour(VTStyle::color_primary);
    attr.SetColour(*wxWHITE);
    return true;
}

// ---- Clickable bitmap cells ----

DataViewBitmapButtonRenderer::DataViewBitmapButtonRenderer(wxEvtHandler& receiver,
                                                           const wxString& varianttype,
                                                           wxDataViewCellMode mode, int align)
    : wxDataViewCustomRenderer(varianttype, mode, align), m_receiver(receiver) {}

DataViewBitmapButtonRenderer::~DataViewBitmapButtonRenderer() = default;

bool DataViewBitmapButtonRenderer::SetValue(const wxVariant& value) {
    // One renderer serves many cells in turn, so both pictures are cleared first; otherwise a cell
    // without one would show its predecessor's.
    m_icon = wxNullIcon;
    m_bitmap = wxNullBitmap;
    if (value.GetType() == "wxBitmap") {
        m_bitmap << value;
    } else if (value.GetType() == "wxIcon") {
        m_icon << value;
    }
    return true;
}

bool DataViewBitmapButtonRenderer::GetValue(wxVariant&) const {
    return false;
}

bool DataViewBitmapButtonRenderer::Render(wxRect cell, wxDC* dc, int) {
    if (m_bitmap.IsOk()) {
        dc->DrawBitmap(m_bitmap, cell.GetTopLeft(), true);
    } else if (m_icon.IsOk()) {
        dc->DrawIcon(m_icon, cell.GetTopLeft());
    }
    return true;
}

wxSize DataViewBitmapButtonRenderer::GetSize() const {
    if (m_bitmap.IsOk()) {
        return m_bitmap.GetSize();
    }
    if (m_icon.IsOk()) {
        return m_icon.GetSize();
    }
    // A cell with a null bitmap still needs a size for the layout.
    return wxSize(DEFAULT_CELL_SIDE, DEFAULT_CELL_SIDE);
}

bool DataViewBitmapButtonRenderer::ActivateCell(const wxRect&, wxDataViewModel*, const wxDataViewItem& item,
                                                unsigned int col, const wxMouseEvent* mouseEvent) {
    // wxWidgets passes no mouse event when a cell is activated from the keyboard, so such an
    // activation is declined.
    if (!mouseEvent || mouseEvent->GetEventType() != wxEVT_LEFT_DOWN) {
        return false;
    }
    wxCommandEvent click(wxEVT_BUTTON, 0);
    click.SetInt(static_cast<int>(col));
    // The id is passed on as a plain pointer value; wrapped in a wxDataViewItem again, it lets the
    // model tell the row.
    click.SetClientData(item.GetID());
    click.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    // The local event ends with this call, so a copy is queued. The receiver is held by reference
    // and must outlive the renderer.
    m_receiver.QueueEvent(click.Clone());
    return true;
}

}  // namespace Fenwyr
}  // namespace Veltrano
