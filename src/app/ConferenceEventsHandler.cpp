// The conference observer: members, roles and the view state; lost connections with
// the rejoin prompt, the end of the meeting and its options.
#include <algorithm>

#include <wx/log.h>

#include "app/EngineEvents.h"
#include "app/MeetingCommands.h"
#include "app/MeetingFlow.h"
#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

// The one answer of AskRejoin that starts a rejoin; any other value leaves the meeting.
constexpr int PROMPT_REJOIN = 5100;

// Manager and Host count alike here: the arrival or departure of either makes the host mark be
// worked out again.
bool HasHostRights(VexME::Role::Type role) {
    return role == VexME::Role::Manager || role == VexME::Role::Host;
}

}  // namespace

// Builds the complete list for the panel. The mark follows the single uid from HostUid and not
// each member's role, so a Manager and a Host in one meeting do not both carry it.
std::vector<Participant> EngineEvents::Rows() const {
    const std::string host = m_meeting.HostUid();
    std::vector<Participant> rows;
    rows.reserve(m_meeting.m_members.size());
    for (const VexME::Member& member : m_meeting.m_members) {
        rows.push_back(Participant::FromMemberList(member));
        rows.back().isHost = member.uid == host;  // one mark, the tiles' too
    }
    return rows;
}

// Gives the panel and the tiles the same uid, asked for anew at each call. Callers change the
// member list first, otherwise the former host would be shown.
void EngineEvents::ShowHost() {
    const std::string host = m_meeting.HostUid();
    if (HasPanel()) {
        m_host.PanelOnMemberRoleChanged(host, VexME::Role::Host);
    }
    if (MeetingStreams* streams = m_host.Streams()) {
        streams->SetHost(host);
    }
}

// ---- Members and roles --------------------------------------------------------------

void EngineEvents::onMembers(const std::vector<VexME::Member>& members) {
    // The queued step needs a list of its own, as the caller's is just borrowed for this call.
    std::vector<VexME::Member> copy(members);
    Queue([this, copy] { Members(copy); });
}

// Replaces the whole list and then renews what hangs on it: the own identity, the panel's rows and
// count, the tiles, the host mark, the mute states and the sharer's name.
void EngineEvents::Members(std::vector<VexME::Member> members) {
    VLOG_INFO("members size = %ld", static_cast<long>(members.size()));
    // Pointers from an earlier FindMember end with the old list, which is why the own member is
    // looked up again further down.
    m_meeting.m_members = std::move(members);
    std::vector<VexME::Member>& list = m_meeting.m_members;
    auto local = std::find_if(list.begin(), list.end(), [](const VexME::Member& m) { return m.local != 0; });
    if (local != list.end()) {
        // Moves the own member to the front and keeps the others in order: A, B, own, C becomes
        // own, A, B, C. The lines below rely on it when they read list.front(). Without a local
        // member the list and the known own identity stay as they are.
        std::rotate(list.begin(), local, local + 1);
        m_meeting.m_selfUid = list.front().uid;
        m_meeting.m_selfName = list.front().displayName;
        SetSelfUid(m_meeting.m_selfUid);
    }

    const bool panel = HasPanel();
    if (panel) {
        m_host.PanelSetSelfUid(m_meeting.m_selfUid);
        m_host.PanelOnParticipants(static_cast<int>(list.size()));
        m_host.PanelOnParticipantsUpdate(Rows());
        m_host.PanelOnUnmuteSelfEnabled(m_meeting.m_unmuteSelfEnabled);
        const VexME::Member* self = FindMember(m_meeting.m_selfUid);
        // With no own entry in the list the camera counts as on, the same default RejoinDone uses.
        m_host.PanelOnSelfVideoStateChange(self ? self->videoOn != 0 : true);
    }
    MeetingStreams* streams = m_host.Streams();
    if (streams) {
        // The tiles learn of the new list before the host mark and the mute states, which refer to
        // its uids.
        streams->OnParticipantsChanged();
    }
    ShowHost();
    for (const VexME::Member& member : list) {
        if (panel) {
            if (member.uid == m_meeting.m_selfUid) {
                m_host.PanelOnRoleChanged(member.role);
            }
            m_host.PanelOnUnmuteSelfEnabled(m_meeting.m_unmuteSelfEnabled);
        }
        if (streams) {
            streams->SetAudioMuted(member.uid, member.audioOn == 0);
        }
        // Catches up on a share reported before its owner was listed. If member 7 shares while
        // unknown, OnPeerSharing finds no name and leaves the flag down; the next full list
        // containing 7 raises it and gives the panel the name.
        if (!m_sharingFlag && member.uid == m_meeting.m_status.ownerUid) {
            m_sharingFlag = true;
            if (panel) {
                m_host.PanelSetSharingOwner(wxString::FromUTF8(member.displayName));
            }
        }
    }
}

// Gathers joins that come close together into one step, so that three joins reported before the
// step runs cause one refresh of the tiles and one notice. The mutex guards m_openJoins and the
// vector behind it, which this call and the step share.
void EngineEvents::onUserJoin(const VexME::Member& member) {
    std::lock_guard<std::mutex> held(m_queueMutex);
    // A step for this batch is already posted and will pick the member up, so nothing more is
    // posted.
    if (m_openJoins) {
        m_openJoins->push_back(member);
        return;
    }
    // Open for the joins that follow until its step runs or another step is queued.
    auto joins = std::make_shared<std::vector<VexME::Member>>(1, member);
    m_openJoins = joins;
    // Posted with the mutex still held: the step takes the mutex first and so cannot empty the
    // batch before this call is done with it.
    PostStep([this, joins] {
        std::vector<VexME::Member> members;
        {
            std::lock_guard<std::mutex> held(m_queueMutex);
            // By now m_openJoins may be empty or belong to a later batch. With join A, a role
            // change and join B, B opens a second batch, and the step of A must leave that one
            // open.
            if (m_openJoins == joins) {
                m_openJoins.reset();
            }
            // Taken out under the mutex but handled after it is released, so further joins can be
            // reported while UserJoins works.
            members.swap(*joins);
        }
        UserJoins(members);
    });
}

// Applies the batch member by member in the order reported, while the count, the notice, the tiles
// and the host mark are brought up to date once, after the loop.
void EngineEvents::UserJoins(const std::vector<VexME::Member>& members) {
    const bool panel = HasPanel();
    bool listChanged = false;
    bool hostChanged = false;
    const VexME::Member* lastNew = nullptr;
    for (const VexME::Member& member : members) {
        hostChanged = hostChanged || HasHostRights(member.role);
        // Clears the roles before the newcomer's entry is stored below, so its own Host role
        // survives even when it was already in the list.
        if (member.role == VexME::Role::Host) {
            for (VexME::Member& other : m_meeting.m_members) {
                other.role = VexME::Role::Participant;
            }
        }
        if (VexME::Member* known = FindMember(member.uid)) {
            // Announced again (after a reconnection): the entry is replaced, the list
            // shown anew, no second row or tile.
            *known = member;
            listChanged = true;
            continue;
        }
        m_meeting.m_members.push_back(member);
        // Points into the batch and not into m_members, where a later push_back may move the
        // entries.
        lastNew = &member;
        // Once a known member has been replaced, single rows are no longer announced: the full
        // list sent after the loop holds these newcomers too.
        if (panel && !listChanged) {
            m_host.PanelOnParticipantJoin(Participant::FromJoiningMember(member));
        }
    }
    if (panel) {
        if (listChanged) {
            m_host.PanelOnParticipantsUpdate(Rows());
        }
        m_host.PanelOnParticipants(static_cast<int>(m_meeting.m_members.size()));
    }
    // Each notice would replace the one before: the last newcomer's is the one shown.
    if (lastNew) {
        m_host.ShowBottomToast(wxString::FromUTF8(lastNew->displayName) + _("加入会议"));
    }
    if (MeetingStreams* streams = m_host.Streams()) {
        streams->OnParticipantsChanged();
    }
    // Done last, when all members of the batch are in the list HostUid looks at.
    if (hostChanged) {
        ShowHost();
    }
}

void EngineEvents::onUserLeave(const std::string& uid) {
    Queue([this, uid] { UserLeave(uid); });
}

void EngineEvents::UserLeave(const std::string& uid) {
    if (uid != m_meeting.m_selfUid) {
        MemberGone(uid, _(" 已离开"));
        return;
    }
    // The engine has let the own member go: nothing of the meeting reaches this client any
    // more, so it ends here as a removal by the host ends it.
    SelfGone(uid, _(" 已离开"), "The engine reports the own member gone from the meeting.");
}

void EngineEvents::onKickOut(const std::string& uid) {
    Queue([this, uid] { KickOut(uid); });
}

void EngineEvents::KickOut(const std::string& uid) {
    if (uid != m_meeting.m_selfUid) {
        // A removed member's tile and share go like a leaver's.
        MemberGone(uid, _(" 已被踢出"));
        return;
    }
    SelfGone(uid, _(" 已被踢出"), "Removed from the meeting by the host.");
}

// Shared by leaving and removal, which differ in the notice and the log line. If the own member is
// not in the list, the step ends with neither a toast nor a leave.
void EngineEvents::SelfGone(const std::string& uid, const wxString& notice, const char* log) {
    const VexME::Member* self = FindMember(uid);
    if (!self) {
        return;
    }
    // The notice, then the way out of every meeting (launch screen, "MeetingStatus" 0, the
    // state report), as after a dismissal.
    VLOG_INFO("%s", log);
    // The name is read through self before OnLeave runs, so the pointer is not needed once the
    // flow has ended the meeting.
    ShowToast({wxString::FromUTF8(self->displayName) + notice}, RES_TOAST_POINT_PNG);
    if (m_parts.flow) {
        m_parts.flow->OnLeave();
    }
}

// Takes one other member out of the list, the panel and the tiles. A uid that is not listed, such
// as one reported gone twice, changes nothing and shows no notice.
void EngineEvents::MemberGone(const std::string& uid, const wxString& notice) {
    auto& list = m_meeting.m_members;
    auto member = std::find_if(list.begin(), list.end(), [&](const VexME::Member& m) { return m.uid == uid; });
    if (member == list.end()) {
        return;
    }
    // The name and the role are copied out here because the erase below invalidates the iterator.
    // The uid belongs to the queued step, not to the erased entry, and can still be used
    // afterwards.
    const wxString text = wxString::FromUTF8(member->displayName) + notice;
    const bool host = HasHostRights(member->role);
    list.erase(member);
    if (HasPanel()) {
        m_host.PanelOnParticipantLeave(uid);
        m_host.PanelOnParticipants(static_cast<int>(list.size()));
    }
    m_host.ShowBottomToast(text);
    MeetingStreams* streams = m_host.Streams();
    if (streams) {
        streams->OnParticipantsChanged();
        streams->OnParticipantsLeave(uid);
    }
    if (host) {
        ShowHost();  // the mark goes to whoever has the rights now, or nobody
    }
    if (m_meeting.m_status.viewState == VexME::ConferenceStatus::Desktop && uid == m_meeting.m_status.ownerUid) {
        // The sharer is gone: back to the video view.
        m_meeting.m_status.viewState = VexME::ConferenceStatus::Video;
        if (HasPanel()) {
            m_host.PanelOnVideo();
        }
        if (streams) {
            streams->OnViewChanged(false);
        }
    }
}

// A recovery is logged and changes neither the list nor the display.
void EngineEvents::onMemberRecovered(const std::string& uid) {
    Queue([uid] { VLOG_INFO("user = %s", wxString::FromUTF8(uid)); });
}

void EngineEvents::onHostChanged(const std::string& uid) {
    VLOG_WARNING("Should not call this function. host =  %s", wxString::FromUTF8(uid));
}

// Queues one step per change in the order given, so a later change for the same member builds on
// the earlier one.
void EngineEvents::onRoleChanged(const std::vector<VexME::RoleArguments>& changes) {
    for (const VexME::RoleArguments& change : changes) {
        UpdateRole(change);
    }
}

void EngineEvents::UpdateRole(const VexME::RoleArguments& change) {
    const VexME::RoleArguments copy(change);
    Queue([this, copy] { RoleChanged(copy); });
}

// Renews the list first, since the host mark is derived from it, then the own role with its
// notices, and last the display. A uid that is not listed still takes the Host role away from its
// former holder.
void EngineEvents::RoleChanged(const VexME::RoleArguments& change) {
    const VexME::Role::Type role = change.role;
    const std::string& uid = change.uid;
    if (VexME::Member* member = FindMember(uid)) {
        member->role = role;
    }
    if (role == VexME::Role::Host) {
        // One host, as a joining host makes it: whoever held the role before holds it no more.
        for (VexME::Member& other : m_meeting.m_members) {
            // Roles other than Host stay: with A as Host and B as Manager, a change that makes C
            // Host turns A into a Participant and leaves B a Manager.
            if (other.uid != uid && other.role == VexME::Role::Host) other.role = VexME::Role::Participant;
        }
    }
    // Affects the notices alone, not the roles: it adds a line when the own member becomes Host
    // and is required for the toast when that role is taken back.
    const bool temporary = change.marker == 1;
    const bool panel = HasPanel();
    if (uid == m_meeting.m_selfUid) {
        if (role == VexME::Role::Host) {
            std::vector<wxString> lines;
            if (temporary) {
                lines.push_back(_("主持人已离开"));
            }
            lines.push_back(_("你已被指定为临时主持人"));
            ShowToast(lines, RES_TOAST_ACTING_HOST_PNG);
        } else if (role == VexME::Role::Participant && m_meeting.m_role == VexME::Role::Host && temporary) {
            ShowToast({_("主持人返回会议"), _("已收回你的临时主持人身份")}, RES_TOAST_ACTING_HOST_R_PNG);
        }
        // Stored after the notices because the test above needs the former own role: going from
        // Host to Participant is recognised by m_role still being Host.
        m_meeting.m_role = role;
        if (panel) {
            m_host.PanelOnRoleChanged(role);
        }
    } else if (role == VexME::Role::Host) {
        m_host.ShowBottomToast(wxString::FromUTF8(m_meeting.GetName(uid)) + _(" 已成为主持人"));
    }
    ShowHost();
    // Tests the own role, not the changed member's. It is up to date by now, so somebody who has
    // just become a Participant gets the present unmute permission.
    if (m_meeting.m_role == VexME::Role::Participant && panel) {
        m_host.PanelOnUnmuteSelfEnabled(m_meeting.m_unmuteSelfEnabled);
    }
    VLOG_INFO("role of %s is now %d", wxString::FromUTF8(m_meeting.GetName(uid)), static_cast<int>(role));
}

// ---- View state ---------------------------------------------------------------------

void EngineEvents::onConferenceUpdated(const VexME::ConferenceStatus& status) {
    // The comparison happens before anything is queued, so it uses a copy of the own uid and
    // leaves m_meeting to the steps.
    const std::string self = SelfUidCopy();
    VLOG_INFO("uuid = %s, selfId= %s, viewState = %d", wxString::FromUTF8(status.ownerUid), wxString::FromUTF8(self),
              static_cast<int>(status.viewState));
    // Reports of the own view (the own share) are the client's own doing, except the
    // whiteboard.
    if (status.ownerUid == self && status.viewState != VexME::ConferenceStatus::Whiteboard) {
        // While the own uid is unknown the comparison fails and an own share gets through;
        // StatusUpdated deals with that case in its Desktop branch.
        return;
    }
    const VexME::ConferenceStatus copy(status);
    Queue([this, copy] { StatusUpdated(copy); });
}

// Compares the reported view with the stored one, stores the report, then acts on it. The order
// matters: the handlers called below read the new owner from m_status.
void EngineEvents::StatusUpdated(const VexME::ConferenceStatus& status) {
    const int32_t view = status.viewState;
    // Read before m_status is replaced. Toasts mark a change alone: Video to Whiteboard announces
    // the opening, Whiteboard to Desktop the closing, and Whiteboard reported again says nothing.
    const bool wasWhiteboard = m_meeting.m_status.viewState == VexME::ConferenceStatus::Whiteboard;
    const wxString name = ToastName(m_meeting.GetName(status.ownerUid));
    if (view == VexME::ConferenceStatus::Whiteboard && !wasWhiteboard) {
        ShowToast({name + _("  已开启互动白板")}, RES_TOAST_ENTER_WB_PNG);
    } else if (view != VexME::ConferenceStatus::Whiteboard && wasWhiteboard) {
        ShowToast({name + _("  已关闭互动白板")}, RES_TOAST_EXIT_WB_PNG);
    }
    m_meeting.m_status = status;

    switch (view) {
        case VexME::ConferenceStatus::Desktop:
            if (status.ownerUid == m_meeting.m_selfUid) {
                // The own share, reported before the own uid was known: start it.
                if (MeetingCommands* commands = m_parts.commands) {
                    // Queued as a step of its own instead of being called from within this one.
                    Queue([commands] { commands->OnSwitchView(VexME::ConferenceStatus::Desktop); });
                }
            } else {
                // With the flag down, the next full member list hands the sharer's name to the
                // panel.
                m_sharingFlag = false;
                OnPeerSharing();
            }
            break;
        case VexME::ConferenceStatus::Whiteboard:
            if (m_parts.commands) {
                m_parts.commands->OnWhiteboard();
            }
            break;
        case VexME::ConferenceStatus::Video:
            OnVideoStatus();
            break;
        default:
            VLOG_ERROR("Server error.");
            break;
    }
}

// The frame is told of the share even when the owner is not in the list yet; the name is then
// empty.
void EngineEvents::OnPeerSharing() {
    const std::string& owner = m_meeting.m_status.ownerUid;
    VLOG_INFO("handle peer sharing. owner = %s", wxString::FromUTF8(owner));
    const std::string name = m_meeting.GetName(owner);
    if (name.empty()) {
        m_sharingFlag = false;  // the next full list names the sharer
    }
    m_host.FrameOnRecvSharing(name);
    if (MeetingStreams* streams = m_host.Streams()) {
        streams->OnViewChanged(false);
    }
}

void EngineEvents::OnVideoStatus() {
    m_host.FrameOnVideo();
    if (MeetingStreams* streams = m_host.Streams()) {
        streams->OnViewChanged(false);
    }
}

// ---- Connection, dismissal, options -------------------------------------------------

void EngineEvents::onConnected(VexME::NetworkType) {
    Queue([this] { m_host.FrameOnConnected(); });
}

// Signal trouble is ignored here, whereas onDisconnect acts on audio and signal alike.
void EngineEvents::onReconnecting(VexME::NetworkType type) {
    if (type != VexME::NetworkAudio) {
        return;
    }
    VLOG_WARNING("On audio reconnecting.");
    Queue([this] { m_host.FrameOnReconnecting(); });
}

void EngineEvents::onDisconnect(VexME::NetworkType type, const std::string&) {
    if (type != VexME::NetworkAudio && type != VexME::NetworkSignal) {
        return;
    }
    // Reading and setting in one step lets a single caller through: when audio and signal are lost
    // together, the second report finds true and returns. Each way out of RejoinPrompt and
    // RejoinDone that ends the attempt must clear the flag, or no later loss would bring up a
    // prompt.
    if (m_promptPending.exchange(true)) {
        return;  // a prompt is already on its way
    }
    VLOG_WARNING("Disconnect, type = %s", type == VexME::NetworkAudio ? "audio" : "signal");
    Queue([this] { RejoinPrompt(); });
}

// Asks the user and then either leaves or rejoins. Other steps can run while the prompt is open,
// so whether the meeting is still active is checked before it and again after it.
void EngineEvents::RejoinPrompt() {
    if (!MeetingActive()) {
        VLOG_INFO("Connection lost after the meeting ended: no prompt.");
        m_promptPending.store(false);
        return;
    }
    m_host.FrameThaw();
    m_host.FrameOnDisconnect();
    m_host.HideBottomToast();
    const int answer = m_host.AskRejoin();
    if (!MeetingActive()) {
        // The meeting ended while the prompt was open (which closed it): nothing to leave.
        VLOG_INFO("The meeting ended meanwhile: no rejoin.");
        m_promptPending.store(false);
        return;
    }
    // Covers the wxID_CANCEL with which Application::Quit ends an open box, so quitting during the
    // prompt leaves the meeting.
    if (answer != PROMPT_REJOIN) {
        if (m_parts.flow) {
            m_parts.flow->DoLeave();
        }
        m_promptPending.store(false);
        return;
    }
    // The prompt flag stays set here; RejoinDone clears it when the attempt is over.
    Rejoin();
}

// Leaves the broken conference first, then joins the same number again. The answer comes later and
// is handled in RejoinDone, which also closes the box shown here.
void EngineEvents::Rejoin() {
    m_host.ShowRejoiningBox();
    VexME::VexConferenceManagerI* conference = Conference();
    conference->leaveConference();
    VexME::ConferenceSettings settings;
    settings.code = m_meeting.m_number;
    // The number ties an answer to its attempt; 0 stands for no rejoin pending. It is stored
    // before joinConference is called, so even a very early answer finds its match.
    const uint64_t attempt = ++m_rejoinAttempts;
    m_pendingRejoin = attempt;
    conference->joinConference(settings, [this, attempt](VexME::Result result) {
        const int32_t code = result.code;
        Queue([this, attempt, code] { RejoinDone(attempt, code); });
    });
    // Limits the wait, since the box and the prompt flag are released in RejoinDone and an engine
    // that never answers would hold both.
    m_rejoinTimer.StartOnce(m_parts.rejoinTimeoutMs);
}

// Ends a rejoin by success, failure or timeout. If attempt 3 times out, m_pendingRejoin becomes 0,
// and a later answer for 3 no longer matches. The test for 0 keeps a call without an attempt from
// matching the idle value.
void EngineEvents::RejoinDone(uint64_t attempt, int32_t code) {
    if (attempt == 0 || attempt != m_pendingRejoin) {
        // The answer of a rejoin that already timed out: the client has moved on.
        VLOG_WARNING("Late rejoin result %d dropped.", code);
        // A late success has put the client into a conference nobody waits for any more.
        if (code == 0) {
            Conference()->leaveConference();
        }
        return;
    }
    // Cleared before anything else, so a second answer to the same attempt is dropped above.
    m_pendingRejoin = 0;
    m_rejoinTimer.Stop();
    m_host.CloseRejoiningBox();
    if (code == REJOIN_TIMED_OUT) {
        VLOG_WARNING("Rejoin did not complete within %d ms.", m_parts.rejoinTimeoutMs);
        // After a timeout the engine may still be busy joining, so the join is called off.
        Conference()->cancelJoin();
    }
    if (!MeetingActive()) {
        // The meeting was left meanwhile (a pushed cancel, a dismissal): neither back in
        // nor a failure to tell; a join that got through is left again.
        VLOG_INFO("Rejoin result %d after the meeting ended: dropped.", code);
        if (code == 0) {
            Conference()->leaveConference();
        }
        m_promptPending.store(false);
        return;
    }
    if (code != 0) {
        VLOG_WARNING("Rejoin failed, code = %d", code);
        m_host.FrameOnRejoinFailed();
        if (m_parts.flow) {
            m_parts.flow->OnLeave();
        }
    } else if (m_parts.flow) {
        // The list from before the lost connection still holds the own microphone and camera
        // states, and the meeting resumes with them. Without an own entry both count as on.
        const VexME::Member* self = FindMember(m_meeting.m_selfUid);
        m_parts.flow->OnJoined(self ? self->audioOn != 0 : true, self ? self->videoOn != 0 : true);
        // The frame was raised for the prompt: the meeting's own windows go back above it.
        m_host.FrameOnRejoined();
    }
    // Lowered last: connection losses reported during the attempt did not open a second prompt,
    // and from here on a new loss may.
    m_promptPending.store(false);
}

void EngineEvents::onDismiss() {
    Queue([this] { Dismissed(); });
}

// A report that arrives after the meeting has already been left stops here, so the flow is not run
// a second time.
void EngineEvents::Dismissed() {
    if (!MeetingActive()) {
        VLOG_INFO("Meeting end reported outside a meeting: nothing to do.");
        return;
    }
    // The number is logged before OnLeave ends the meeting it belongs to.
    VLOG_INFO("Meeting ended, number = %s", wxString::FromUTF8(m_meeting.m_number));
    m_parts.flow->OnLeave();
    ShowToast({_("视频会议已结束")}, RES_TOAST_END_PNG);
}

void EngineEvents::onOptionsChanged(int64_t, const std::string&, const std::map<std::string, bool>& options) {
    const std::map<std::string, bool> copy(options);
    Queue([this, copy] { OptionsChanged(copy); });
}

void EngineEvents::OptionsChanged(const std::map<std::string, bool>& options) {
    // In key order: "locked", "muted", "unmuteSelfEnabled".
    for (const auto& option : options) {
        const bool on = option.second;
        // The toasts are meant for Participants; the new value is stored whatever the own role is.
        const bool participant = m_meeting.m_role == VexME::Role::Participant;
        if (option.first == "locked") {
            m_meeting.m_locked = on;
            if (participant) {
                ShowToast({on ? _("主持人已锁定会议") : _("主持人已解除锁定会议")},
                          on ? RES_TOAST_LOCKED_PNG : RES_TOAST_UNLOCKED_PNG);
                if (HasPanel()) {
                    m_host.PanelOnLocked(on);
                }
            }
        } else if (option.first == "muted") {
            m_meeting.m_muted = on;
            if (participant) {
                ShowToast({on ? _("主持人已将所有人静音") : _("主持人已解除所有人静音")},
                          on ? RES_TOAST_MUTE_PNG : RES_TOAST_MIC_PNG);
                // Muting everybody also switches the own microphone off. Lifting it does not
                // switch it on again: the user gets the toast and decides.
                if (on) {
                    Conference()->getAudioManager()->muteLocalAsync([this](int32_t code) {
                        if (code != 0) {
                            VLOG_WARNING("mute local failed.");
                            return;
                        }
                        // Record and display change after the engine has confirmed, and in a
                        // queued step, since this is the engine's callback.
                        Queue([this] { SelfAudioChanged(false); });
                    });
                }
            }
        } else if (option.first == "unmuteSelfEnabled") {
            m_meeting.m_unmuteSelfEnabled = on;
            if (participant) {
                ShowToast({on ? _("主持人已允许参会人") : _("主持人已禁止参会人"), _("自行解除静音")}, RES_TOAST_POINT_PNG);
            }
            // Outside the role test: the panel learns this permission whatever the own role,
            // unlike the lock state above.
            if (HasPanel()) {
                m_host.PanelOnUnmuteSelfEnabled(on);
            }
        }
    }
}

void EngineEvents::onDesktopNetworkEvent(VexME::DesktopNetworkEvent event) {
    VLOG_INFO("onDesktopNetworkEvent: %d", static_cast<int>(event));
    Queue([this, event] { DesktopNetwork(event); });
}

// Weak network notices matter while a share is being sent or received; in other media states, or
// without a panel, the event is dropped.
void EngineEvents::DesktopNetwork(VexME::DesktopNetworkEvent event) {
    if (!HasPanel()) {
        return;
    }
    const int state = m_host.PanelMediaState();
    VLOG_INFO("mediaState: %d", state);
    if (state != MEDIA_STATE_SENDING_SHARE && state != MEDIA_STATE_RECEIVING_SHARE) {
        return;
    }
    // Each side hears of its own kind of trouble: while sharing, a weak local network; while
    // watching, a weak network at the sharer. A weak local network reported to a watcher shows
    // nothing.
    if (m_meeting.m_status.ownerUid == m_meeting.m_selfUid) {
        if (event == VexME::DesktopLocalNetworkWeak) {
            m_host.ShowBottomToast(_("你的网络不稳定，共享可能暂停或延迟"));
        }
    } else if (event == VexME::DesktopSharerNetworkWeak) {
        m_host.ShowBottomToast(_("共享方的网络不稳定"));
    }
}

}  // namespace Fenwyr
}  // namespace Veltrano
