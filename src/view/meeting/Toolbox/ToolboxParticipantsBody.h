#pragma once

#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/popupwin.h>

#include "model/Meeting.h"
#include "view/meeting/Toolbox/ParticipantsListModel.h"
#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {
namespace Fenwyr {

class MeetingController;

// The toolbox's participants page: one row per participant with the host first. A click on a
// microphone mutes or unmutes through the meeting controller (completions on an engine thread
// only queue events); a host's "more" opens a popup that hands the host role over. Scrolls and
// touches travel up to the toolbox so it stays open while the list is used.
class ToolboxParticipantsBody : public wxDataViewCtrl {
public:
    // The popup under a host's "more": one owner-drawn button whose window name carries the
    // target's user id.
    class TransferButton : public OwnerDrawWindow<wxPopupTransientWindow> {
    public:
        TransferButton();
        void SetLabel(const wxString& label) override { m_label = label; }
        wxString GetLabel() const override { return m_label; }
        wxBitmap DrawContent() override;

        double m_radius = 0;

    private:
        void OnLeftDown(wxMouseEvent& event);
        void OnLeftUp(wxMouseEvent& event);
        void OnCaptureLost(wxMouseCaptureLostEvent&) {}

        wxString m_label;
    };

    ToolboxParticipantsBody();
    ~ToolboxParticipantsBody() override;

    // Columns, popup window, native touch and scroll signals; once, after Create.
    void InitMode();
    void Update(const std::vector<Participant>& participants);
    void AddParticipant(const Participant& participant);
    void RemoveParticipant(const std::string& uid);
    void UpdateParticipant(const std::string& uid, ParticipantState state);
    void UpdateHost(const std::string& uid);
    void OnParticipantVolume(const std::string& uid, int volume);
    void OnAvatarDownloaded(const std::string& url);
    void EnableUnmuteSelf(bool enable);

    // Borrowed; set before InitMode.
    MeetingController* m_meetingController = nullptr;

    const std::vector<Participant>& GetParticipantList() const { return m_participants; }
    ParticipantsVirtualListMode* GetModel() const { return m_model.get(); }
    TransferButton* GetTransferButton() const { return m_transferBtn; }
    bool IsUnmuteSelfEnabled() const { return m_unmuteSelfEnabled; }
    // The index shown in a row; -1 past the end.
    long GetRowIndex(long row) const;
    // The cell (row, column) last repainted on its own; (-1, -1) before the first.
    std::pair<long, int> GetLastRefreshedCell() const { return m_lastRefreshedCell; }

private:
    void RecomputeHost();
    void ResetRows();
    // Repaints every row.
    void RefreshAll();
    void RefreshCell(long row, int col);
    void HandleStateClick(const Participant& participant);
    void OnItemClick(wxCommandEvent& event);
    void OnDataViewEvent(wxDataViewEvent& event);
    void OnScrollWindow(wxScrollWinEvent& event);
    void OnTransfer(wxCommandEvent& event);
    void OnTransferKillFocus(wxFocusEvent& event);

    std::vector<Participant> m_participants;
    wxObjectDataPtr<ParticipantsVirtualListMode> m_model;
    TransferButton* m_transferBtn;
    bool m_unmuteSelfEnabled = true;
    int m_avatarWidth;
    int m_nameWidth;
    int m_audioWidth;
    int m_moreWidth;
    int m_rowHeight;
    std::pair<long, int> m_lastRefreshedCell{-1, -1};
};

}  // namespace Fenwyr
}  // namespace Veltrano
