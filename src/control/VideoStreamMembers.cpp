/*
 * Updates the marks, avatars, previews and highlights of tiles that already exist, and rearranges
 * tiles when a member is focused or a second display comes or goes. Events arrive with a uid or a
 * tag. They are matched to live tiles by role and tag, where a string tag is a peer's uid and a
 * number is a tag of the client or the engine. Focus and display changes empty the old boxes first
 * and build the new view afterwards, because previews and subscriptions end with their tiles. The
 * active video's uid, the focus tag and the view state are kept between calls, and later events
 * read them.
 */
#include "control/VideoStreamController.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "control/EngineCallQueue.h"
#include "model/Events.h"
#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/VideoRender.h"
#include "view/widget/VideoRendererFactory.h"
#include "view/comp/FlatVideoBox.h"
#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/StaticVideoBox.h"

namespace Veltrano {
namespace Fenwyr {

// ---- member state on tiles ----------------------------------------------------------

std::vector<VideoRender*> VideoStreamController::TilesOf(const std::string& uid) {
    // One member can have several tiles at once, for example the big active tile and a paged one,
    // so marks go to the whole list. Active tiles are matched through m_activeVideoUid because
    // their own tag is the engine's and not a uid.
    std::vector<VideoRender*> tiles;
    if (uid == m_activeVideoUid) {
        for (VideoRender* t :
             {Tile(TileRole::Active), Tile(TileRole::FlatActive), Tile(TileRole::SecondActive)}) {
            if (t) tiles.push_back(t);
        }
    }
    VideoRender* peer = Tile(TileRole::Peer);
    if (HasStringTag(peer, uid)) tiles.push_back(peer);
    // The local tiles are found by role, since a local preview has a number as its tag and a uid
    // search would miss it.
    const bool local = uid == m_meeting->m_selfUid;
    if (local) {
        for (VideoRender* t :
             {Tile(TileRole::Local), Tile(TileRole::SecondLocal), Tile(TileRole::FlatPreview)}) {
            if (t) tiles.push_back(t);
        }
    }
    VideoRender* focus = Tile(TileRole::Focus);
    // A number as the focus tag means that the local preview is focused, so that tile belongs to
    // the local uid.
    if (focus && (HasStringTag(focus, uid) || (local && UnsignedTag(focus->Tag())))) tiles.push_back(focus);
    VideoRender* paged = FindPagedTile(uid);
    // The paged tile may already be in the list under its role; the check keeps a tile from being
    // marked twice.
    if (paged && std::find(tiles.begin(), tiles.end(), paged) == tiles.end()) tiles.push_back(paged);
    return tiles;
}

// Searches the paged box in use now, so the result can change with the layout. Null is a normal
// result: the member may be on another page, or be the local one, whose tile has a number as its
// tag. The pointer must not be kept, as paging and layout changes can destroy the tile.
VideoRender* VideoStreamController::FindPagedTile(const std::string& uid) {
    for (VideoRender* tile : GetVideoBox()->GetRenders()) {
        if (HasStringTag(tile, uid)) return tile;
    }
    return nullptr;
}

void VideoStreamController::SetAudioMuted(const std::string& uid, bool muted) {
    if (!Usable()) return;
    for (VideoRender* t : TilesOf(uid)) t->SetMuted(muted);
}

// Goes by role and not by uid, so it needs no lookup and also reaches local tiles outside the
// paged box.
void VideoStreamController::SetLocalMuted(bool muted) {
    if (!Usable()) return;
    for (VideoRender* t : {Tile(TileRole::Local), Tile(TileRole::SecondLocal), Tile(TileRole::FlatPreview)}) {
        if (t) t->SetMuted(muted);
    }
}

void VideoStreamController::SetVolume(const std::string& uid, int level) {
    if (!Usable()) return;
    for (VideoRender* t : TilesOf(uid)) t->SetVolume(level);
}

// Marks peers as muted and leaves out the local member. Tiles whose tag is a number fail StringTag
// and are skipped, which covers the local preview in a page and in focus; the comparison with self
// covers a tile tagged with the local uid.
void VideoStreamController::SetAllAudioMuted() {
    if (!Usable()) return;
    const std::string& self = m_meeting->m_selfUid;
    if (VideoRender* peer = Tile(TileRole::Peer)) peer->SetMuted(true);
    for (VideoRender* t : GetVideoBox()->GetRenders()) {
        std::string uid;
        if (StringTag(t->Tag(), &uid) && uid != self) t->SetMuted(true);
    }
    std::string focused;
    VideoRender* focus = Tile(TileRole::Focus);
    if (focus && StringTag(focus->Tag(), &focused) && focused != self) focus->SetMuted(true);
}

// Goes by uid tag, so the active video's tiles, which have engine tags, are not reached here.
// OnActiveVideoQuality reports for those.
void VideoStreamController::OnVideoQuality(const std::string& uid, bool good) {
    if (!Usable()) return;
    if (VideoRender* t = FindPagedTile(uid)) t->SetNetworkState(good);
    for (VideoRender* t : {Tile(TileRole::Peer), Tile(TileRole::Focus)}) {
        if (HasStringTag(t, uid)) t->SetNetworkState(good);
    }
}

void VideoStreamController::OnActiveVideoQuality(bool good) {
    if (!Usable()) return;
    for (VideoRender* t :
         {Tile(TileRole::Active), Tile(TileRole::FlatActive), Tile(TileRole::SecondActive)}) {
        if (t) t->SetNetworkState(good);
    }
}

namespace {

// Message ids, translated where they are shown.
const char* const kFocusHint = wxTRANSLATE("再次双击即可取消选定");

// Accepts null so that callers can pass the result of a role lookup directly. It changes the
// avatar and makes no engine call.
void ShowOrHideAvatar(VideoRender* tile, bool muted) {
    if (!tile) return;
    if (muted) {
        tile->ShowAvatar();
    } else {
        tile->HideAvatar();
    }
}
}  // namespace

// Splits the change by kind of tile, because each kind hides its avatar under a different
// condition: peer, focus and paged tiles wait for the engine, active tiles switch at once, and
// local tiles also start or stop their preview. If the local member is also the active video, both
// the active and the local branch run.
void VideoStreamController::SetVideoMuted(const std::string& uid, bool muted) {
    if (!Usable()) return;
    const bool local = uid == m_meeting->m_selfUid;
    VideoRender* peer = Tile(TileRole::Peer);
    VideoRender* focus = Tile(TileRole::Focus);
    if (HasStringTag(peer, uid)) ShowMemberCamera(peer, muted);
    if (local) ShowOrHideAvatar(Tile(TileRole::Local), muted);
    if (HasStringTag(focus, uid)) ShowMemberCamera(focus, muted);
    if (uid == m_activeVideoUid) SetActiveVideoMuted(muted);
    if (local) SetLocalVideoMuted(muted);
    ShowMemberCamera(FindPagedTile(uid), muted);
}

// Camera off takes effect at once: the stream is told first, then the avatar covers the tile.
// Camera on may leave the avatar up, so that the tile does not show an empty picture before its
// video plays. A tile without a stream has nothing to wait for and hides its avatar immediately.
void VideoStreamController::ShowMemberCamera(VideoRender* tile, bool muted) {
    if (!tile) return;
    TileStream* stream = m_tiles->Of(tile);
    if (muted) {
        if (stream) stream->VideoOff();
        tile->ShowAvatar();
        return;
    }
    if (stream && !stream->VideoShows()) return;  // hidden once the engine takes the tile's play
    tile->HideAvatar();
}

void VideoStreamController::SetActiveVideoMuted(bool muted) {
    if (!Usable()) return;
    for (VideoRender* t :
         {Tile(TileRole::Active), Tile(TileRole::SecondActive), Tile(TileRole::FlatActive)}) {
        ShowOrHideAvatar(t, muted);
    }
}

void VideoStreamController::SetLocalVideoMuted(bool muted) {
    if (!Usable()) return;
    // The fixed tags are set first and then replaced by the unsigned values in the tag fields. The
    // results of UnsignedTag are ignored on purpose, since the fixed tags are the fallback.
    unsigned previewTag = kPreviewTag;
    unsigned secondTag = kSecondPreviewTag;
    UnsignedTag(m_previewTag, &previewTag);
    UnsignedTag(m_secondPreviewTag, &secondTag);
    VideoRender* second = Tile(TileRole::SecondLocal);
    for (VideoRender* t : {Tile(TileRole::Local), second, Tile(TileRole::FlatPreview)}) {
        if (!t) continue;
        if (!muted) {
            StreamOf(t).StartPreview();
            t->HideAvatar();
        } else {
            t->ShowAvatar();
            // A preview is stopped under the tag of its display: the second display's tile uses
            // secondTag, the others previewTag. With the fixed tags that is 2020 and 1602.
            StreamOf(t).StopPreview(t == second ? secondTag : previewTag);
        }
    }
    VideoRender* focus = Tile(TileRole::Focus);
    // The focus tile is not in the loop above. It counts as local only when its tag is a number; a
    // focused peer has a string tag and must not get a local preview.
    if (focus && UnsignedTag(focus->Tag())) {
        if (!muted) {
            focus->HideAvatar();
            StreamOf(focus).StartPreview();
        } else {
            StreamOf(focus).StopPreview(previewTag);
            focus->ShowAvatar();
        }
    }
}

// An empty hostUid means that there is no host. `some` is then false, which clears the mark on the
// local, active and paged tiles instead of matching an empty active uid.
void VideoStreamController::SetHost(const std::string& hostUid) {
    if (!Usable()) return;
    const bool some = !hostUid.empty();
    const bool localHost = some && hostUid == m_meeting->m_selfUid;
    for (VideoRender* t : {Tile(TileRole::Local), Tile(TileRole::SecondLocal), Tile(TileRole::FlatPreview)}) {
        if (t) t->SetHost(localHost);
    }
    const bool activeHost = some && hostUid == m_activeVideoUid;
    for (VideoRender* t :
         {Tile(TileRole::Active), Tile(TileRole::FlatActive), Tile(TileRole::SecondActive)}) {
        if (t) t->SetHost(activeHost);
    }
    if (VideoRender* peer = Tile(TileRole::Peer)) peer->SetHost(HasStringTag(peer, hostUid));
    if (VideoRender* focus = Tile(TileRole::Focus)) {
        // A focused local preview has no uid in its tag, so it takes the result worked out for the
        // local member.
        focus->SetHost(UnsignedTag(focus->Tag()) ? localHost : HasStringTag(focus, hostUid));
    }
    VideoRender* localTile = Tile(TileRole::Local);
    for (VideoRender* t : GetVideoBox()->GetRenders()) {
        std::string uid;
        // The local tile got its mark above and is left out, so that this loop cannot overwrite
        // it. Other tiles with a number as their tag are skipped too.
        if (t != localTile && StringTag(t->Tag(), &uid)) t->SetHost(some && uid == hostUid);
    }
}

void VideoStreamController::OnActiveVideo(const std::string& uid, bool videoMuted) {
    if (!Usable()) return;
    // Must be set before the calls below: SetHost compares the host with it, and
    // HighlightByActiveAudio uses it to decide whether audio may set the highlight.
    m_activeVideoUid = uid;
    // If the uid is not among the members, the default-constructed member is used, so the previous
    // speaker's name and avatar do not stay on the tiles.
    VexME::Member member;
    if (const VexME::Member* found = FindMember(uid)) member = *found;
    VideoRender* flat = Tile(TileRole::FlatActive);
    for (VideoRender* t : {Tile(TileRole::Active), flat, Tile(TileRole::SecondActive)}) {
        if (!t) continue;
        t->SetMuted(!member.audioOn);
        t->SetName(member.displayName);
        SetPeerDefaultAvatar(t, member);
        t->SetAvatar(member.avatarUrl);
        if (t == flat) {
            m_fvb->SetSpeaker(member.displayName);
            VLOG_INFO("active video uuid = %s", uid);
        }
    }
    SetActiveVideoMuted(videoMuted);
    RefreshHost();
    // Highlight without an argument is used for the local member, whose paged tile has no uid tag;
    // peers are highlighted by uid.
    if (uid == m_meeting->m_selfUid) {
        GetVideoBox()->Highlight();
    } else {
        GetVideoBox()->Highlight(uid);
    }
    // Has an effect of its own when uid is empty: the highlight then falls back to the active
    // speaker. For a peer's uid it returns early and keeps the highlight just set.
    HighlightByActiveAudio();
}

void VideoStreamController::OnActiveAudio(const std::vector<std::string>& uids) {
    if (!Usable()) return;
    // The first uid counts as the speaker, so {a, b} gives a. An empty list forgets the speaker,
    // while the name in the flat box stays until another one comes.
    m_activeAudioUid = uids.empty() ? std::string() : uids.front();
    HighlightByActiveAudio();
    if (!uids.empty() && Tile(TileRole::FlatActive)) {
        m_fvb->SetSpeaker(m_meeting->GetName(uids.front()));
    }
}

// The active video takes precedence over the active audio. With a peer as active video this
// returns without touching the highlight; with no active video the audio uid decides. If both are
// empty, Highlight gets an empty uid, the same call that DeHighlightAllRenderer makes.
void VideoStreamController::HighlightByActiveAudio() {
    if (!Usable()) return;
    const std::string& self = m_meeting->m_selfUid;
    if (!m_activeVideoUid.empty() && m_activeVideoUid == self) {
        GetVideoBox()->Highlight();
    } else if (!m_activeVideoUid.empty()) {
        return;
    } else if (!m_activeAudioUid.empty() && m_activeAudioUid == self) {
        GetVideoBox()->Highlight();
    } else {
        GetVideoBox()->Highlight(m_activeAudioUid);
    }
}

void VideoStreamController::DeHighlightAllRenderer() {
    if (!Usable()) return;
    GetVideoBox()->Highlight(std::string());
}

// Sets the same URL again on the tiles that already use it, now that the picture has arrived.
// Tiles with another avatar are not touched.
void VideoStreamController::OnAvatarDownloaded(const std::string& url) {
    if (!Usable()) return;
    std::vector<VideoRender*> tiles;
    for (TileRole role : {TileRole::Local, TileRole::SecondLocal, TileRole::FlatPreview, TileRole::Active,
                          TileRole::SecondActive, TileRole::FlatActive, TileRole::Peer, TileRole::Focus}) {
        // Roles without a tile add null here, which the last loop skips. Paged tiles are added
        // after a check, because one of them may also hold a role.
        tiles.push_back(Tile(role));
    }
    for (VideoRender* t : GetVideoBox()->GetRenders()) {
        if (std::find(tiles.begin(), tiles.end(), t) == tiles.end()) tiles.push_back(t);
    }
    for (VideoRender* t : tiles) {
        if (t && t->GetAvatar() == url) t->SetAvatar(url);
    }
}

// ---- focus --------------------------------------------------------------------------

bool VideoStreamController::CanFocusVideo(const wxAny& tag) const {
    if (!Usable()) return false;
    // Focusing needs someone to choose between, so a member alone in the meeting is refused.
    if (m_meeting->m_members.size() < 2) return false;
    unsigned number = 0;
    std::string uid;
    if (UnsignedTag(tag, &number)) {
        const auto tileTagged = [this, number](TileRole role) {
            VideoRender* tile = Tile(role);
            return tile && SameUnsigned(tile->Tag(), number);
        };
        // A number can stand for the active video, a share or a local preview. The first two are
        // refused, by the stored tags and by the tags on live tiles. The second display's preview
        // tag is refused just while two displays are in use: with 2020 stored there, 2020 fails in
        // that mode, and with one display this condition does not apply to it.
        return !(SameUnsigned(m_activeTag, number) || SameUnsigned(m_secondActiveTag, number) ||
                 SameUnsigned(m_desktopTag, number) || tileTagged(TileRole::Desktop) ||
                 tileTagged(TileRole::FlatActive) || tileTagged(TileRole::FlatPreview) ||
                 (m_multiDisplay && SameUnsigned(m_secondPreviewTag, number)));
    }
    if (StringTag(tag, &uid)) {
        bool present = false;
        // Local members do not match, so the local member cannot be focused by uid; it is focused
        // by the number of its preview tile.
        for (const auto& m : m_meeting->m_members) present = present || (!m.local && m.uid == uid);
        if (!present) VLOG_INFO("focus refused: member %s is not in the meeting.", uid);
        return present;
    }
    VLOG_INFO("focus refused: the tile has no member tag.");
    return false;
}

void VideoStreamController::FocusVideo(const wxAny& tag) {
    unsigned number = 0;
    if (UnsignedTag(tag, &number)) VLOG_DEBUG("focus intUuid: %d", static_cast<int>(number));
    if (!CanFocusVideo(tag)) return;

    // Forgets the last built page, so that the next build does not take the page for unchanged and
    // skip tiles that are destroyed here.
    m_curPageMemberUids.clear();
    // Must be read before the box is cleared. UnFocusVideo returns to this page.
    m_pageBeforeFocus = static_cast<int>(GetCurPage());
    GetVideoBox()->Clear();
    UnsubscriberPeerVideos();
    // With two displays the second one is emptied and the main screen keeps its content; with one
    // display everything goes.
    if (m_multiDisplay) {
        UnsubscribeVideosOnSecondDisplay();
    } else {
        ClearAll();
    }
    DoFocusVideo(tag);

    if (wxApp* app = wxTheApp) {
        // QueueEvent takes ownership of the event, so it is not deleted here. Without an
        // application object no toast is made, and the focus still holds.
        auto* toast = new ToastEvent();
        toast->m_messages.push_back(wxGetTranslation(wxString::FromUTF8(kFocusHint)));
        toast->m_icon = RES_TOAST_DCLICK_SCREEN_PNG;
        toast->m_secondDisplay = m_multiDisplay;
        app->QueueEvent(toast);
    }
}

void VideoStreamController::DoFocusVideo(const wxAny& tag) {
    // State and tag are set before a tile exists. If the member is not found, the function returns
    // with the focus view and no tile; FocusVideo avoids this by calling CanFocusVideo first.
    m_videoViewState = VIEW_FOCUS;
    m_focusTag = tag;
    std::string uid;
    if (StringTag(tag, &uid)) {
        const VexME::Member* member = nullptr;
        for (const auto& m : m_meeting->m_members) {
            if (!m.local && m.uid == uid) {
                member = &m;
                break;
            }
        }
        if (!member) return;
        VideoRender* tile =
            MakeTile(TileRole::Focus, wxAny(member->uid), kStaticStyle, m_focusBox->GetContainer());
        tile->SetName(member->displayName);
        m_focusBox->SetRender(tile);
        SubscribePeerInto(tile, *member);
    } else {
        ShowLocalPreviewIn(m_focusBox, tag, TileRole::Focus);
    }
    RefreshHost();
}

// Leaves m_videoViewState unchanged, so the caller must choose the next layout. OnViewChanged,
// OnVideo and ToSingleDisplay's switch do this for the callers here.
void VideoStreamController::RemoveFocusVideo() {
    m_focusTag = wxAny(0);
    EmptyBox(m_focusBox);
    DeleteTile(TileRole::Focus);
}

void VideoStreamController::UnFocusVideo(const wxAny& tag, bool force) {
    if (!Usable()) return;
    std::string a;
    std::string b;
    unsigned x = 0;
    unsigned y = 0;
    // Tags match when both are strings or both are unsigned and their values are equal; a uid
    // never matches a number. With `force` the focus ends whatever the tag is.
    const bool match = (StringTag(tag, &a) && StringTag(m_focusTag, &b) && a == b) ||
                       (UnsignedTag(tag, &x) && UnsignedTag(m_focusTag, &y) && x == y);
    if (!match && !force) return;
    RemoveFocusVideo();
    // The page is set before OnViewChanged rebuilds the view, so that the rebuild can start from
    // it. After focusing from page 3, the box of the current view mode is set to 3 and the saved
    // page goes back to 1.
    if (GetViewMode() == Meeting::kSpeakerView) {
        m_svb->SetCurPage(m_pageBeforeFocus);
    } else if (GetViewMode() == Meeting::kGalleryView) {
        m_gvb->SetCurPage(m_pageBeforeFocus);
    }
    m_pageBeforeFocus = 1;
    OnViewChanged(false);
}

// ---- second display -----------------------------------------------------------------

void VideoStreamController::EnableMultiDisplay(bool enable, StaticVideoBox* box) {
    if (!Usable()) return;
    // The two mismatches are treated differently. Enabling without a box is refused; disabling
    // with a box is logged, the box is ignored and the switch goes on.
    if ((enable && !box) || (!enable && box)) {
        VLOG_ERROR("should set display mode with second static video box correct.");
        if (enable) return;  // two displays need the second box
        box = nullptr;
    }
    // Asking for the current mode changes nothing, so a different box passed while two displays
    // are already on is not taken over.
    if (enable == m_multiDisplay) return;
    if (!enable) {
        // The second display's tiles go (their previews and subscriptions with them)
        // before its box is forgotten: nothing keeps drawing into an unused window.
        if (m_stvb2) {
            // The big box can also show the single peer's tile, which the two role deletions below
            // would not find. The tile is taken out of the box before it is destroyed, so the box
            // keeps no pointer to it. A tile with no stream, or with an unplaced one, is not
            // deleted here.
            if (VideoRender* shown = m_stvb2->GetRender()) {
                m_stvb2->SetRender(nullptr);
                const TileStream* stream = m_tiles->Of(shown);
                if (stream && stream->Role() != TileRole::Unplaced) DeleteTile(shown);
            }
        }
        DeleteTile(TileRole::SecondLocal);
        DeleteTile(TileRole::SecondActive);
        CheckAndClearActivePart();
    }
    // Flag and box change together after the old tiles are gone and before the layout runs, since
    // the layout code reads both.
    m_multiDisplay = enable;
    m_stvb2 = box;
    OnDisplayModeChanged();
}

void VideoStreamController::OnDisplayModeChanged() {
    // The same members may now belong in another box, so the remembered page must not count as
    // already built.
    m_curPageMemberUids.clear();
    if (m_multiDisplay) {
        ToMultiDisplay();
    } else {
        ToSingleDisplay();
    }
}

// In the video view, the local preview moves from the strip to the second display, or the gallery
// stays and the big box gets the active video. During a share or whiteboard the flat box is
// emptied, and the videos go to the second display or the gallery, depending on the view mode.
void VideoStreamController::ToMultiDisplay() {
    const size_t n = m_meeting->m_members.size();
    if (m_mediaMode == MEDIA_VIDEO) {
        switch (m_videoViewState) {
            case VIEW_GALLERY:
                if (n <= 1) {
                    ShowTipsOnStaticVideoBox();
                    UnsubscriberActiveVideo();
                } else if (!Tile(TileRole::Active)) {
                    // An active tile that already exists is kept, so its subscription is not ended
                    // and started again.
                    SubscriberStaticActiveVideo();
                }
                break;
            case VIEW_LOCAL_ONLY:
                ShowTipsOnStaticVideoBox();
                ClearVideoBoxVideo(BOX_STRIP);
                PreviewSecondStaticLocalVideo();
                break;
            case VIEW_TWO_MEMBERS:
            case VIEW_BIG_AND_STRIP:
                ClearVideoBoxVideo(BOX_STRIP);
                PreviewSecondStaticLocalVideo();
                break;
            case VIEW_FOCUS:
                // The focus has to go before OnVideo chooses the layout, so that the old focus
                // tile does not stay beside the new one.
                if (Tile(TileRole::Focus)) RemoveFocusVideo();
                ShowTipsOnStaticVideoBox();
                UnsubscriberActiveVideo();
                OnVideo();
                break;
            default:
                break;
        }
    } else if (m_mediaMode != MEDIA_NONE) {
        ResetFlatVideo();
        if (GetViewMode() == Meeting::kSpeakerView) {
            SubscriberVideosOnSecondDisplay();
        } else if (GetViewMode() == Meeting::kGalleryView) {
            GalleryMode();
        }
    }
    // Tiles made above start without knowing the host, so the mark is applied once the layout is
    // complete.
    RefreshHost();
}

void VideoStreamController::ToSingleDisplay() {
    // Focus does not survive the switch. The view state still says VIEW_FOCUS after this, which
    // the switch below sends to GalleryMode.
    if (Tile(TileRole::Focus)) RemoveFocusVideo();
    if (m_mediaMode == MEDIA_VIDEO) {
        switch (m_videoViewState) {
            case VIEW_LOCAL_ONLY:
                DoPreview();
                break;
            case VIEW_TWO_MEMBERS:
                P2PMode();  // the peer may have been on the display that went
                break;
            case VIEW_FOCUS:
            case VIEW_GALLERY:
                GalleryMode();
                break;
            default:
                B1S4Mode();
                break;
        }
    } else if (m_mediaMode != MEDIA_NONE) {
        // In a share or whiteboard with one display, the videos move to the flat box, so the paged
        // tiles and the local one are released first.
        UnsubscriberPeerVideos();
        m_svb->Clear();
        m_gvb->Clear();
        DeleteTile(TileRole::Local);
        SubscriberFlatVideo();
    }
    RefreshHost();  // the tiles made here carry the host mark as those they replace did
}

// Chooses by member count, the local one included. During a share or whiteboard the main screen is
// taken, so the second display shows the peer (2 members) or the active video (3 or more), with
// the local preview in the paged box. Otherwise the second display shows the local preview.
// Calling it again keeps tiles that are already in place.
void VideoStreamController::SubscriberVideosOnSecondDisplay() {
    if (!m_stvb2) {
        VLOG_ERROR("m_stvb2: the second display's box is missing; nothing is shown there.");
        return;
    }
    // A focused tile takes precedence; a change of members must not build a layout over it.
    if (m_multiDisplay && Tile(TileRole::Focus)) return;
    RemoveInvalidVideo();
    const size_t n = m_meeting->m_members.size();
    const bool shareOrBoard = m_mediaMode == MEDIA_SENDING_SHARE || m_mediaMode == MEDIA_RECEIVING_SHARE ||
                              m_mediaMode == MEDIA_WHITEBOARD;
    if (n == 1) {
        m_videoViewState = VIEW_LOCAL_ONLY;
        PreviewLocalVideoOnSecondDisplay();
    } else if (n == 2) {
        m_videoViewState = VIEW_TWO_MEMBERS;
        if (shareOrBoard) {
            // The boxes are cleared only when there is no peer tile yet, so repeated calls do not
            // interrupt a peer that is playing.
            if (!Tile(TileRole::Peer)) {
                EmptyBox(m_stvb2);
                DeleteTile(TileRole::SecondActive);
                DeleteTile(TileRole::SecondLocal);
                CheckAndClearActivePart();
                m_svb->Clear();
                m_gvb->Clear();
                SubSinglePeer(true);
            }
            PreviewInVideobox();
        } else {
            PreviewLocalVideoOnSecondDisplay();
            // PreviewLocalVideoOnSecondDisplay deletes the peer tile when it builds a new preview,
            // so this check must follow it. The peer is then made again, this time not for the
            // second display.
            if (!Tile(TileRole::Peer)) SubSinglePeer(false);
        }
    } else {
        m_videoViewState = VIEW_BIG_AND_STRIP;
        if (shareOrBoard) {
            SubscriberStaticVideoOnSecondDisplay();
            PreviewInVideobox();
        } else {
            PreviewLocalVideoOnSecondDisplay();
        }
        SubscriberPeerVideo(-1);
    }
}

void VideoStreamController::SubscriberStaticVideoOnSecondDisplay() {
    VideoRender* active = Tile(TileRole::SecondActive);
    // Nothing to do when the box already shows the active tile. A tile that exists but is not in
    // the box does not count.
    if (active && m_stvb2->GetRender() == active) return;
    EmptyBox(m_stvb2);
    DeleteTile(TileRole::SecondLocal);
    DeleteTile(TileRole::Peer);
    SubscriberStaticActiveVideo2();
}

// An existing second local tile means that this layout stands, and the paged boxes and the peer
// are then left alone. Otherwise the other tiles are cleared before the preview is made.
void VideoStreamController::PreviewLocalVideoOnSecondDisplay() {
    if (Tile(TileRole::SecondLocal)) return;
    EmptyBox(m_stvb2);
    DeleteTile(TileRole::SecondActive);
    DeleteTile(TileRole::Peer);
    CheckAndClearActivePart();
    m_svb->Clear();
    m_gvb->Clear();
    PreviewSecondStaticLocalVideo();
}

void VideoStreamController::PreviewSecondStaticLocalVideo() {
    // Checks the box itself, because ToMultiDisplay calls this directly without going through the
    // check in SubscriberVideosOnSecondDisplay.
    if (!m_stvb2 || Tile(TileRole::SecondLocal)) return;
    ShowLocalPreviewIn(m_stvb2, m_secondPreviewTag, TileRole::SecondLocal);
}

// Also empties the strip and deletes the local tile, since the strip goes with the second
// display's big tile. FocusVideo clears the paged box in use before it calls this.
void VideoStreamController::UnsubscribeVideosOnSecondDisplay() {
    EmptyBox(m_stvb2);
    DeleteTile(TileRole::SecondActive);
    DeleteTile(TileRole::Peer);
    DeleteTile(TileRole::SecondLocal);
    m_svb->Clear();
    DeleteTile(TileRole::Local);
    CheckAndClearActivePart();
}

// ---- statistics ---------------------------------------------------------------------

bool VideoStreamController::ToggleStatistics() {
    // Flips the flag and returns the new state. No query is made here; the next UpdateStatistics
    // picks the change up.
    const bool on = !m_statistics.load();
    m_statistics.store(on);
    return on;
}

void VideoStreamController::UpdateStatistics() {
    if (!Usable() || !m_statistics.load()) return;
    // No queries while a share is sent or received; the whiteboard does not stop them.
    if (m_mediaMode == MEDIA_SENDING_SHARE || m_mediaMode == MEDIA_RECEIVING_SHARE) return;
    // The closure holds the manager's pointer and not `this`, so a call still waiting in the queue
    // does not touch the controller.
    VexME::VexVideoManagerI* video = m_videoAgent;
    m_calls->Post([video] {
        video->getSendStatistics();
        video->getReceiveStatistics();
    });
}

}  // namespace Fenwyr
}  // namespace Veltrano
