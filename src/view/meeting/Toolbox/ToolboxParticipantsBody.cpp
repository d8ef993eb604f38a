/*
 * Shows the participants in a native list and turns clicks on its cells into mute, unmute and
 * host-transfer requests. m_participants is the one store: the model reads it through a pointer
 * and keeps the host's index beside it. The host is shown first whatever its place in the list, so
 * rows and list positions differ and are converted before use. Joins and departures reset or
 * append rows, while state, host and volume changes only redraw. InitMode needs the native
 * widgets, so it must run after the control has been created.
 */
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"

#include <cmath>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/display.h>

#include "control/MeetingController.h"
#include "model/Events.h"
#include "view/meeting/Toolbox/ToolboxEvents.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int COLUMN_FLAGS = wxDATAVIEW_COL_SORTABLE;

// Touches and wheel turns on the native list: the toolbox hears of them as a scroll, while
// the list still scrolls as usual.
gboolean QueueScrollFromNative(GtkWidget*, GdkEvent*, gpointer data) {
    auto* list = static_cast<ToolboxParticipantsBody*>(data);
    // Only the arrival of this event matters, so its position is a plain 0. Queuing it lets the
    // handlers run after GTK has finished with the signal.
    list->GetEventHandler()->QueueEvent(new wxScrollWinEvent(wxEVT_SCROLLWIN_THUMBRELEASE, 0, 0));
    // FALSE tells GTK that the event was not consumed, so its own scrolling goes on.
    return FALSE;
}

// Queues a copy of `event` when the engine reports success.
MeetingController::Completion QueueOnSuccess(const AudioMuteEvent& event) {
    // The lambda holds its own copy, because the caller's temporary event is gone by the time a
    // later answer comes. On an error nothing is queued.
    return [event](int err) {
        if (err == 0) {
            QueueToApplication(event.Clone());
        }
    };
}

}  // namespace

// ---- The host-transfer popup ----

ToolboxParticipantsBody::TransferButton::TransferButton() {
    Bind(wxEVT_LEFT_DOWN, &TransferButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &TransferButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &TransferButton::OnCaptureLost, this);
}

void ToolboxParticipantsBody::TransferButton::OnLeftDown(wxMouseEvent&) {
    // The capture brings the release to this button even if the pointer has moved off it; the test
    // avoids capturing twice.
    if (!HasCapture()) {
        CaptureMouse();
    }
}

void ToolboxParticipantsBody::TransferButton::OnLeftUp(wxMouseEvent&) {
    // Without a capture the press did not start here, so the release is no click.
    if (!HasCapture()) {
        return;
    }
    ReleaseMouse();
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    // The name holds the user id that OnItemClick stored when it showed the button; this is how
    // OnTransfer learns whom to appoint.
    click.SetString(GetName());
    click.SetEventObject(this);
    click.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    // QueueEvent takes ownership and so needs a heap copy. OnTransfer, which hides the button,
    // then runs after this handler has returned.
    QueueEvent(click.Clone());
}

wxBitmap ToolboxParticipantsBody::TransferButton::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        gc.SetBrush(wxBrush(GetBackgroundColour()));
        gc.SetPen(wxPen(VTStyle::color_border, 1));
        gc.DrawRoundedRectangle(0, 0, size.x, size.y, m_radius);
        gc.SetFont(GetFont(), GetForegroundColour());
        double tw = 0, th = 0;
        gc.GetTextExtent(m_label, &tw, &th);
        gc.DrawText(m_label, (size.x - tw) * 0.5, (size.y - th) * 0.5);
    });
}

// ---- The list ----

ToolboxParticipantsBody::ToolboxParticipantsBody()
    : m_model(new ParticipantsVirtualListMode(&m_participants)), m_transferBtn(new TransferButton()) {
    const wxSize display = wxGetDisplaySize();
    // The root of the area ratio gives a linear scale. A display of 1920 by 1080 has 2073600
    // pixels, so s is 1 and a row is 58 high; 3840 by 2160 has four times as many, so s is 2 and a
    // row is 116.
    const double s = std::sqrt(static_cast<double>(display.x) * display.y / 2073600.0);
    m_avatarWidth = static_cast<int>(s * 70);
    m_nameWidth = static_cast<int>(s * 199);
    m_audioWidth = static_cast<int>(s * 50);
    m_moreWidth = static_cast<int>(s * 40);
    m_rowHeight = static_cast<int>(s * 58);
    Bind(wxEVT_BUTTON, &ToolboxParticipantsBody::OnItemClick, this);
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &ToolboxParticipantsBody::OnDataViewEvent, this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &ToolboxParticipantsBody::OnDataViewEvent, this);
    for (wxEventType type : std::initializer_list<wxEventType>{
             wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
             wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBRELEASE,
             wxEVT_SCROLLWIN_THUMBTRACK}) {
        // Bind needs a typed tag, while the loop holds plain event type values, so the tag is
        // built for each.
        Bind(wxEventTypeTag<wxScrollWinEvent>(type), &ToolboxParticipantsBody::OnScrollWindow, this);
    }
    m_transferBtn->Bind(wxEVT_BUTTON, &ToolboxParticipantsBody::OnTransfer, this);
    m_transferBtn->Bind(wxEVT_KILL_FOCUS, &ToolboxParticipantsBody::OnTransferKillFocus, this);
}

ToolboxParticipantsBody::~ToolboxParticipantsBody() {
    // The GTK handlers hold this object as a bare pointer and must be cut while the widgets still
    // exist, or a late signal would call into a destroyed list. Without m_widget nothing was
    // connected.
    if (m_widget) {
        g_signal_handlers_disconnect_by_data(m_widget, this);
        if (GtkWidget* tree = GtkGetTreeView()) {
            g_signal_handlers_disconnect_by_data(tree, this);
        }
    }
    if (!m_transferBtn->GetHandle()) {
        // Never created: not a child window, so nobody else deletes it.
        delete m_transferBtn;
    }
}

void ToolboxParticipantsBody::InitMode() {
    SetCanFocus(false);
    AssociateModel(m_model.get());
    // RefreshCell and OnItemClick pass the model's column numbers to GetColumn, which expects a
    // position, so the columns must be appended in the order of those numbers.
    AppendBitmapColumn("Avatar", ParticipantsVirtualListMode::COLUMN_AVATAR, wxDATAVIEW_CELL_INERT,
                       m_avatarWidth, wxALIGN_RIGHT, COLUMN_FLAGS);
    AppendIconTextColumn("Name", ParticipantsVirtualListMode::COLUMN_NAME, wxDATAVIEW_CELL_INERT, m_nameWidth,
                         wxALIGN_LEFT, COLUMN_FLAGS);
    AppendColumn(new wxDataViewColumn("Audio", new DataViewBitmapButtonRenderer(*this),
                                      ParticipantsVirtualListMode::COLUMN_AUDIO, m_audioWidth, wxALIGN_RIGHT,
                                      COLUMN_FLAGS));
    AppendColumn(new wxDataViewColumn("more", new DataViewBitmapButtonRenderer(*this),
                                      ParticipantsVirtualListMode::COLUMN_MORE, m_moreWidth, wxALIGN_LEFT,
                                      COLUMN_FLAGS));
    SetFont(VTStyle::font_default);
    SetRowHeight(m_rowHeight);

    m_transferBtn->SetBackgroundColour(VTStyle::color_deep);
    m_transferBtn->SetForegroundColour(VTStyle::text_primary);
    m_transferBtn->SetLabel(_("指定为主持人"));
    m_transferBtn->m_radius = VTStyle::radius_default;
    m_transferBtn->Create(this, wxBORDER_NONE);
    m_transferBtn->SetSize(Style::TOOLBOX_TRANSFER_BTN_SIZE);
    m_transferBtn->Draw();

    // Scrolling is heard on the outer widget, touches on the tree view inside it. Both connections
    // pass this object as data, by which the destructor finds them again.
    g_signal_connect(m_widget, "scroll-event", G_CALLBACK(QueueScrollFromNative), this);
    if (GtkWidget* tree = GtkGetTreeView()) {
        g_signal_connect(tree, "touch-event", G_CALLBACK(QueueScrollFromNative), this);
    }
    m_transferBtn->Hide();
}

// Turns a row on screen into a position in m_participants, or -1 for a row outside the list. With
// the host at position 2, row 0 gives 2.
long ToolboxParticipantsBody::GetRowIndex(long row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_participants.size()) {
        return -1;
    }
    return ParticipantsVirtualListMode::RowToIndex(static_cast<unsigned int>(row), m_model->m_hostIndex);
}

// The host is remembered as a position, so an insertion in front of it makes the value stale: when
// the local user is inserted at the front, a host at 2 moves to 3.
void ToolboxParticipantsBody::RecomputeHost() {
    for (size_t i = 0; i < m_participants.size(); ++i) {
        if (m_participants[i].isHost) {
            m_model->m_hostIndex = static_cast<unsigned int>(i);
            m_model->m_localIsHost = m_participants[i].isSelf;
            return;
        }
    }
    // No host in the list (it left): the first row shows the list's first participant.
    m_model->m_hostIndex = 0;
    m_model->m_localIsHost = false;
}

void ToolboxParticipantsBody::ResetRows() {
    m_model->Reset(static_cast<unsigned int>(m_participants.size()));
    Layout();
}

void ToolboxParticipantsBody::RefreshAll() {
    Refresh();
    // The control's own refresh leaves the native tree view's rows as they were drawn.
    GtkWidget* tree = GtkGetTreeView();
    if (tree && gtk_widget_get_realized(tree)) {
        gtk_widget_queue_draw(tree);
    }
}

void ToolboxParticipantsBody::Update(const std::vector<Participant>& participants) {
    // The list and the host index must both be new before the rows are reset, because the control
    // then reads its rows through the model.
    m_participants = participants;
    RecomputeHost();
    ResetRows();
    RefreshAll();
}

void ToolboxParticipantsBody::AddParticipant(const Participant& participant) {
    for (const Participant& p : m_participants) {
        // A user id already in the list is ignored, and the existing entry keeps its data.
        if (p.userId == participant.userId) {
            return;
        }
    }
    // The local user goes to the front, which shifts every position, so the host is looked up
    // again and the rows are reset.
    if (participant.isSelf) {
        m_participants.insert(m_participants.begin(), participant);
        RecomputeHost();
        ResetRows();
        return;
    }
    // A row after every other (the host's row stays first): the rows shown are kept, not
    // built anew for each newcomer.
    m_participants.push_back(participant);
    // The entry has to be in the list before the model announces the row, since its data may be
    // asked for at once.
    m_model->RowAppended();
    Layout();
}

void ToolboxParticipantsBody::RemoveParticipant(const std::string& uid) {
    std::vector<Participant> rest;
    rest.reserve(m_participants.size());
    bool removed = false;
    for (const Participant& p : m_participants) {
        if (!removed && p.userId == uid) {
            removed = true;
            continue;
        }
        rest.push_back(p);
    }
    // An unknown user id leaves the rows alone. Otherwise Update finds the host anew, which covers
    // the case that the host was the one removed.
    if (removed) {
        Update(rest);
    }
}

void ToolboxParticipantsBody::UpdateParticipant(const std::string& uid, ParticipantState state) {
    for (Participant& p : m_participants) {
        if (p.userId == uid) {
            p.audioState = state;
            // No row moves when an audio state changes, so a redraw is enough.
            RefreshAll();
            return;
        }
    }
}

void ToolboxParticipantsBody::UpdateHost(const std::string& uid) {
    // The local user is moved to the front before the host is marked, so that the index stored
    // below is the final one. For A, B, self with B as the new host, the list becomes self, A, B
    // and the host index 2.
    if (!m_participants.empty() && !m_participants.front().isSelf) {
        for (size_t i = 1; i < m_participants.size(); ++i) {
            if (m_participants[i].isSelf) {
                // Copied first, because erase destroys or overwrites the element.
                Participant self = m_participants[i];
                m_participants.erase(m_participants.begin() + static_cast<long>(i));
                m_participants.insert(m_participants.begin(), self);
                break;
            }
        }
    }
    for (size_t i = 0; i < m_participants.size(); ++i) {
        Participant& p = m_participants[i];
        p.isHost = p.userId == uid;
        if (p.isHost) {
            m_model->m_hostIndex = static_cast<unsigned int>(i);
            m_model->m_localIsHost = p.isSelf;
        }
    }
    // The number of rows is unchanged, so they are redrawn without a reset.
    RefreshAll();
}

void ToolboxParticipantsBody::OnParticipantVolume(const std::string& uid, int volume) {
    for (size_t i = 0; i < m_participants.size(); ++i) {
        if (m_participants[i].userId == uid) {
            m_participants[i].speakVolume = volume;
            // Only this participant's audio cell is redrawn, after its list position has been
            // turned into a row.
            RefreshCell(
                ParticipantsVirtualListMode::IndexToRow(static_cast<unsigned int>(i), m_model->m_hostIndex),
                ParticipantsVirtualListMode::COLUMN_AUDIO);
            return;
        }
    }
}

void ToolboxParticipantsBody::OnAvatarDownloaded(const std::string& url) {
    for (size_t i = 0; i < m_participants.size(); ++i) {
        if (m_participants[i].avatarUrl == url) {
            RefreshCell(
                ParticipantsVirtualListMode::IndexToRow(static_cast<unsigned int>(i), m_model->m_hostIndex),
                ParticipantsVirtualListMode::COLUMN_AVATAR);
            return;
        }
    }
}

void ToolboxParticipantsBody::EnableUnmuteSelf(bool enable) {
    // Nothing is redrawn; the value counts at the next click in HandleStateClick.
    m_unmuteSelfEnabled = enable;
}

void ToolboxParticipantsBody::RefreshCell(long row, int col) {
    GtkWidget* tree = GtkGetTreeView();
    if (!tree || !gtk_widget_get_realized(tree)) {
        return;
    }
    // Recorded even when the cell turns out to have no visible area and nothing is drawn.
    m_lastRefreshedCell = {row, col};
    const wxRect rect = GetItemRect(m_model->GetItem(static_cast<unsigned int>(row)), GetColumn(col));
    if (!rect.IsEmpty()) {
        gtk_widget_queue_draw_area(tree, rect.x, rect.y, rect.width, rect.height);
    }
}

// A host may mute and unmute anyone, others only themselves. A participant who clicks the own
// muted microphone while unmuting is disabled gets a toast, and a click on somebody else's does
// nothing. Other audio states ignore the click. The list is not changed here: the event queued on
// success reports the new state to the application.
void ToolboxParticipantsBody::HandleStateClick(const Participant& p) {
    if (!m_meetingController) {
        return;
    }
    const bool host = m_model->m_localIsHost;
    if (p.audioState == PARTICIPANT_AUDIO_ON) {
        if (host || p.isSelf) {
            m_meetingController->Mute(p.userId, QueueOnSuccess(MakeAudioMuteEvent(0, p.userId, true)));
        }
    } else if (p.audioState == PARTICIPANT_AUDIO_MUTED) {
        if (p.isSelf) {
            if (m_unmuteSelfEnabled || host) {
                // Unmuting oneself uses the overload without a user id; the one below names the
                // participant.
                m_meetingController->Demute(QueueOnSuccess(MakeAudioMuteEvent(0, p.userId, false)));
            } else {
                QueueToast({_("主持人已禁止参会人"), _("自行解除静音")}, RES_TOAST_POINT_PNG);
            }
        } else if (host) {
            m_meetingController->Demute(p.userId, QueueOnSuccess(MakeAudioMuteEvent(0, p.userId, false)));
        }
    }
}

void ToolboxParticipantsBody::OnItemClick(wxCommandEvent& event) {
    event.Skip();
    const int column = event.GetInt();
    // The client data holds the row plus one: 3 means row 2. A button event without client data
    // gives row -1, which GetRowIndex rejects.
    const long row = static_cast<long>(reinterpret_cast<wxUIntPtr>(event.GetClientData())) - 1;
    const long index = GetRowIndex(row);
    if (index < 0) {
        return;
    }
    // A copy, so that it stays valid whatever the calls below do to the list.
    const Participant p = m_participants[static_cast<size_t>(index)];
    if (column == ParticipantsVirtualListMode::COLUMN_AUDIO) {
        HandleStateClick(p);
    } else if (column == ParticipantsVirtualListMode::COLUMN_MORE && m_model->m_localIsHost && !p.isSelf) {
        wxRect rect = GetItemRect(m_model->GetItem(static_cast<unsigned int>(row)),
                                  GetColumn(ParticipantsVirtualListMode::COLUMN_MORE));
        // The popup is placed in screen coordinates with its right edge on the cell's: for a cell
        // at x 900, 40 wide, and a button 160 wide, it starts at 780 and both end at 940.
        rect.SetPosition(GetMainWindow()->ClientToScreen(rect.GetPosition()));
        m_transferBtn->SetName(wxString::FromUTF8(p.userId));
        m_transferBtn->Move(rect.x + rect.width - m_transferBtn->GetSize().x, rect.y);
        m_transferBtn->Show();
        // Losing the focus is what closes the popup when the user turns elsewhere, so it must have
        // the focus first.
        m_transferBtn->SetFocus();
    }
}

void ToolboxParticipantsBody::OnDataViewEvent(wxDataViewEvent& event) {
    // Clearing the selection at once keeps clicked rows from staying highlighted.
    UnselectAll();
    event.Skip();
}

void ToolboxParticipantsBody::OnScrollWindow(wxScrollWinEvent& event) {
    // Scroll window events do not climb to parent windows by themselves; this lets the toolbox
    // receive them.
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    event.Skip();
}

void ToolboxParticipantsBody::OnTransfer(wxCommandEvent& event) {
    m_transferBtn->Hide();
    const std::string uid(event.GetString().ToUTF8());
    // Only a request: the host marks in this list change when UpdateHost or Update is called.
    QueueToApplication(new TransferHostEvent(fwEVT_TRANSFER_HOST, 0, uid));
    event.Skip();
}

void ToolboxParticipantsBody::OnTransferKillFocus(wxFocusEvent& event) {
    m_transferBtn->Hide();
    event.Skip();
}

}  // namespace Fenwyr
}  // namespace Veltrano
