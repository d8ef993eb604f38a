/*
 * Shows meeting members as pages of video tiles, and places the local preview, a single peer and
 * the active-speaker video in the static and floating boxes. A page request goes through
 * PageWindow, which turns a page number into a slice of the peers. SubscriberPeerVideo compares
 * that slice with the cached uids, reuses or makes tiles, hands the list to the current box and
 * then subscribes the new ones. Each tile has a TileStream that runs its preview or subscription,
 * and roles such as Local or Active let later calls find it. The box must hold a tile before its
 * video starts, and must let go of it before it is deleted.
 */
#include "control/VideoStreamController.h"

#include <algorithm>

#include <wx/intl.h>
#include <wx/log.h>

#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/VideoRender.h"
#include "view/widget/VideoRendererFactory.h"
#include "view/comp/FlatVideoBox.h"
#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/StaticVideoBox.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr uint32_t kSinglePeerQuality = 720;
constexpr uint32_t kActiveQuality = 720;
// The floating box gets a far smaller stream than the static boxes, which ask for 720.
constexpr uint32_t kFlatActiveQuality = 180;

// Copies the converted bytes into a string at once, because utf8_str may return a temporary
// buffer.
std::string PathUtf8(const wxString& path) {
    return std::string(path.utf8_str());
}

}  // namespace

// ---- page maths -----------------------------------------------------------------------

unsigned MaxPages(size_t members, unsigned pageSize) {
    // Rounds up, so 10 members at 4 per page give (10 + 3) / 4 = 3 pages. An empty meeting and a
    // page size of 0 both count as one page, so callers can always clamp to a valid page.
    if (pageSize == 0) return 1;
    const size_t pages = (members + pageSize - 1) / pageSize;
    return pages < 1 ? 1u : static_cast<unsigned>(pages);
}

// Maps a page to a range of peer indices. The local member takes the first place of page 1 and is
// not among the peers, so later pages start one peer earlier than their tile count suggests. With
// 9 peers plus the local member at 4 per page, page 1 shows the local tile and peers 0 to 2, page
// 2 peers 3 to 6, and page 3 peers 5 to 8.
PageWindowResult PageWindow(size_t members, size_t peers, unsigned pageSize, unsigned page) {
    PageWindowResult w;
    if (pageSize == 0) return w;
    const unsigned last = MaxPages(members, pageSize);
    if (page < 1) page = 1;
    w.shownPage = std::min(page, last);
    w.hasLocal = w.shownPage == 1;
    // The final -1 accounts for the local tile on page 1: page 2 at 4 per page starts at peer 1 *
    // 4 - 1 = 3.
    size_t first = w.hasLocal ? 0 : static_cast<size_t>(w.shownPage - 1) * pageSize - 1;
    // The last page is filled backwards from the end rather than left partly empty, so it can
    // repeat peers of the page before: 9 peers at 4 per page start at 5, not 7. The condition
    // means peers >= pageSize, which keeps the unsigned subtraction from wrapping.
    if (page >= last && peers + 1 > pageSize) {
        first = peers - pageSize;
    }
    const size_t room = w.hasLocal ? pageSize - 1 : pageSize;
    w.firstPeer = first;
    // Testing first < peers before subtracting keeps the count at 0, not a huge unsigned value,
    // when the start lies at or past the end.
    w.peerCount = first < peers ? std::min(room, peers - first) : 0;
    return w;
}

// Picks the resolution from the whole meeting's size, local member included, not from the tiles on
// the page. In the gallery 2 members get 720, 3 or 4 get 360, and 5 or more get 180; outside the
// gallery it is 180 regardless of size.
uint32_t PagedTileQuality(bool gallery, size_t members) {
    if (!gallery) return 180;
    if (members > 4) return 180;
    if (members > 2) return 360;
    return 720;
}

// ---- local previews -----------------------------------------------------------------

void VideoStreamController::ApplyLocalMember(VideoRender* tile, bool setMuted) {
    const VexME::Member* local = LocalMember();
    if (setMuted) tile->SetMuted(local ? !local->audioOn : false);
    if (local && !local->videoOn) {
        tile->ShowAvatar();
    } else {
        StreamOf(tile).StartPreview();
    }
}

void VideoStreamController::DoPreview() {
    if (Tile(TileRole::Local)) return;
    ShowLocalPreviewIn(m_stvb, m_previewTag, TileRole::Local);
}

// Marks the stream as a preview before the box takes the tile, and starts the camera or shows the
// avatar last, through ApplyLocalMember.
void VideoStreamController::ShowLocalPreviewIn(StaticVideoBox* box, const wxAny& tag, TileRole role) {
    VideoRender* tile = MakeTile(role, tag, kStaticStyle, box->GetContainer());
    StreamOf(tile).AsPreview();
    box->SetRender(tile);
    tile->SetName(m_meeting->m_selfName);
    tile->SetDefaultAvatar(PathUtf8(RES_MEETING_DEFAULT_DEV_L_PNG));
    ApplyLocalMember(tile, true);
}

// Adds the local tile to the paged box without rebuilding the page. It does nothing when a Local
// tile exists, wherever that tile is shown.
void VideoStreamController::PreviewInVideobox() {
    if (Tile(TileRole::Local)) return;
    VideoRender* tile = MakeTile(TileRole::Local, m_previewTag, kPagedStyle, GetVideoBox()->GetContainer());
    tile->SetName(m_meeting->m_selfName);
    StreamOf(tile).AsPreview();
    // A refused tile is deleted before the preview has started; keeping it would leave a Local
    // tile that no box shows and that blocks later calls at the check above.
    if (!GetVideoBox()->AddRender(tile)) {
        VLOG_WARNING("The paged box is full; the local preview is not shown.");
        DeleteTile(tile);
        return;
    }
    const VexME::Member* local = LocalMember();
    tile->SetMuted(local ? !local->audioOn : false);
    tile->SetDefaultAvatar(PathUtf8(RES_MEETING_DEFAULT_DEV_S_PNG));
    ApplyLocalMember(tile, false);
}

// ---- paging and subscriptions -------------------------------------------------------

MultiPageVideoBox* VideoStreamController::GetVideoBox() const {
    if (m_videoViewState == VIEW_GALLERY) return m_gvb;
    return m_svb;
}

unsigned VideoStreamController::GetPageSize() {
    return GetVideoBox()->GetPageSize();
}

unsigned VideoStreamController::GetCurPage() {
    return GetVideoBox()->GetCurPage();
}

unsigned VideoStreamController::CalcMaxPages() {
    return MaxPages(m_meeting->m_members.size(), GetPageSize());
}

// Asks for the page before the current one, stopping at 1. The audio highlight and host mark are
// applied again afterwards because the tiles may now belong to other members.
void VideoStreamController::PageLeft() {
    if (!Usable()) return;
    const unsigned cur = GetCurPage();
    SubscriberPeerVideo(cur > 1 ? static_cast<int>(cur - 1) : 1);
    HighlightByActiveAudio();
    RefreshHost();
}

void VideoStreamController::PageRight() {
    if (!Usable()) return;
    const unsigned cur = GetCurPage();
    const unsigned last = CalcMaxPages();
    // On the last page this asks for last + 1, which PageWindow brings back to the last page, so
    // pressing next there stays put. A current page already past the end asks for the last page
    // directly.
    SubscriberPeerVideo(static_cast<int>(cur <= last ? cur + 1 : last));
    HighlightByActiveAudio();
    RefreshHost();
}

// Compares by uid only and ignores order, so a changed name or mute state does not count as
// another page. An empty cache never matches; SubscriberPeerVideo handles the page with only the
// local tile separately.
bool VideoStreamController::CheckCachePageMembersSame(const std::vector<VexME::Member>& members) const {
    if (m_curPageMemberUids.empty() || m_curPageMemberUids.size() != members.size()) return false;
    for (const auto& m : members) {
        if (std::find(m_curPageMemberUids.begin(), m_curPageMemberUids.end(), m.uid) ==
            m_curPageMemberUids.end()) {
            return false;
        }
    }
    return true;
}

// Rebuilds the current box for a page, where -1 means the page it is on and other values below 1
// mean page 1. The order is: compute the slice, return early if its members are unchanged, assign
// tiles, give them to the box, then adjust and start streams.
void VideoStreamController::SubscriberPeerVideo(int page) {
    MultiPageVideoBox* box = GetVideoBox();
    const unsigned pageSize = box->GetPageSize();
    const unsigned requested = page == -1 ? box->GetCurPage() : static_cast<unsigned>(std::max(page, 1));
    std::vector<VexME::Member> peers;
    for (const auto& m : m_meeting->m_members) {
        if (!m.local) peers.push_back(m);
    }
    const size_t n = m_meeting->m_members.size();
    const PageWindowResult window = PageWindow(n, peers.size(), pageSize, requested);
    const std::vector<VexME::Member> onPage(
        peers.begin() + static_cast<std::ptrdiff_t>(window.firstPeer),
        peers.begin() + static_cast<std::ptrdiff_t>(window.firstPeer + window.peerCount));

    const bool isMemberSame = CheckCachePageMembersSame(onPage);
    // Covers the case that the cache check reports as different: no peers before, none now, and
    // the local tile already present.
    const bool isOnlyLocalRender = m_curPageMemberUids.empty() && onPage.empty() && Tile(TileRole::Local);
    VLOG_DEBUG("isMemberSame: %d", isMemberSame ? 1 : 0);
    VLOG_DEBUG("isOnlyLocalRender: %d", isOnlyLocalRender ? 1 : 0);
    if (isMemberSame || isOnlyLocalRender) {
        // The tiles stay, but the box shows the page asked for within the pages there are now:
        // members leaving from the pages before the last leave its members where they were, and
        // a box left on a page past the last would make every previous-page press ask for that
        // same page again.
        if (box->GetCurPage() != static_cast<int>(window.shownPage)) {
            box->SetCurPage(static_cast<int>(window.shownPage));
        }
        return;
    }

    std::vector<std::string> uids;
    for (const auto& m : onPage) uids.push_back(m.uid);
    m_curPageMemberUids = uids;

    const std::vector<VideoRender*> held = box->GetRenders();
    // Tiles leaving the page (peers no longer on it, the local tile when the page has none) go
    // to peers new on the page before any tile is made: a tile ends its stream or preview first
    // and keeps its windows, so a page change neither destroys nor makes the tiles' native
    // windows. A peer gets the leaving tile of its own place on the page where there is one,
    // so the tiles (and their strips, which are top-level windows) stay where they are.
    const size_t firstPlace = window.hasLocal ? 1 : 0;
    // Tiles free to be given to someone else. The local tile is recognised by its role and leaves
    // when the page has no place for it; tiles whose tag is not a string are left out, since they
    // name no member.
    std::vector<VideoRender*> leaving;
    for (VideoRender* t : held) {
        std::string uid;
        if (t == Tile(TileRole::Local)) {
            if (!window.hasLocal) leaving.push_back(t);
            continue;
        }
        if (!StringTag(t->Tag(), &uid)) continue;
        const bool stays = std::any_of(onPage.begin(), onPage.end(),
                                       [&uid](const VexME::Member& m) { return m.uid == uid; });
        if (!stays) leaving.push_back(t);
    }
    const auto heldTileOf = [&held](const std::string& uid) -> VideoRender* {
        auto it =
            std::find_if(held.begin(), held.end(), [&uid](VideoRender* t) { return HasStringTag(t, uid); });
        return it != held.end() ? *it : nullptr;
    };
    // Hands out a tile only while it is still in the leaving list and removes it, so no tile is
    // given twice.
    const auto takeLeaving = [&leaving](VideoRender* tile) -> VideoRender* {
        auto it = std::find(leaving.begin(), leaving.end(), tile);
        if (it == leaving.end()) return nullptr;
        leaving.erase(it);
        return tile;
    };
    // The local tile coming back to page 1 takes the first place's leaving tile.
    VideoRender* localGiven = nullptr;
    // The local tile is served before the peers, so it can get the first place. Going from page 2
    // back to page 1 at 4 per page, it takes the tile of place 0, and the peers then take those of
    // places 1 to 3.
    if (window.hasLocal && !Tile(TileRole::Local) && !leaving.empty()) {
        localGiven = takeLeaving(held.front());
        if (!localGiven) localGiven = takeLeaving(leaving.front());
    }
    // First the leaving tiles of the new members' own places, then any other in page order.
    std::vector<VideoRender*> given(onPage.size(), nullptr);
    // This pass finishes before leftovers are shared out, so a member without a tile at its own
    // place cannot take one that belongs to a later member's place. From peers 3-6 to peers 5-8,
    // places 2 and 3 hold staying tiles, so peers 7 and 8 get nothing here and receive the tiles
    // of 3 and 4 in the next loop.
    for (size_t i = 0; i < onPage.size(); ++i) {
        if (!heldTileOf(onPage[i].uid) && firstPlace + i < held.size())
            given[i] = takeLeaving(held[firstPlace + i]);
    }
    // The box's new list in page order. Kept tiles already have a stream and at most need another
    // quality; created ones, handed over or new, still need a subscription. Leaving tiles that
    // nobody took are absent from this list.
    std::vector<VideoRender*> tiles;
    std::vector<VideoRender*> kept;
    std::vector<std::pair<VideoRender*, VexME::Member>> created;
    if (window.hasLocal && Tile(TileRole::Local)) tiles.push_back(Tile(TileRole::Local));
    for (size_t i = 0; i < onPage.size(); ++i) {
        const VexME::Member& m = onPage[i];
        VideoRender* tile = heldTileOf(m.uid);
        if (tile) {
            kept.push_back(tile);
        } else {
            tile = given[i] ? given[i] : (leaving.empty() ? nullptr : takeLeaving(leaving.front()));
            if (tile) {
                HandOverPagedTile(tile, wxAny(m.uid), TileRole::Paged);
            } else {
                tile = MakeTile(TileRole::Paged, wxAny(m.uid), kPagedStyle, box->GetContainer());
            }
            created.emplace_back(tile, m);
        }
        tiles.push_back(tile);
    }

    box->SetCurPage(static_cast<int>(window.shownPage));
    if (window.hasLocal) {
        // The user is alone on the page, on more than one display, with no media other than video.
        if (onPage.empty() && m_multiDisplay && (m_mediaMode == MEDIA_NONE || m_mediaMode == MEDIA_VIDEO)) {
            ShowTipsOnStaticVideoBox();
        }
        // The local tile stayed and is already first in the list; its preview is only fitted again
        // after the box has taken the tiles.
        if (VideoRender* local = Tile(TileRole::Local)) {
            box->SetRenders(tiles);
            StreamOf(local).ResetPreviewStretch();
        } else {
            VideoRender* preview = localGiven;
            if (preview) {
                HandOverPagedTile(preview, m_previewTag, TileRole::Local);
            } else {
                // In the paged look from the start: the boxes show every paged tile in it, and a
                // tile made in another rebuilds its strips and avatar part when the box sets it.
                preview = MakeTile(TileRole::Local, m_previewTag, kPagedStyle, box->GetContainer());
            }
            preview->SetName(m_meeting->m_selfName);
            StreamOf(preview).AsPreview();
            // The list holds peers only at this point, so the local tile goes in front to take the
            // first place. It has to be in the box before ApplyLocalMember starts the preview.
            tiles.insert(tiles.begin(), preview);
            box->SetRenders(tiles);
            const VexME::Member* self = LocalMember();
            preview->SetMuted(self ? !self->audioOn : false);
            preview->SetDefaultAvatar(PathUtf8(RES_MEETING_DEFAULT_DEV_S_PNG));
            ApplyLocalMember(preview, false);
        }
    } else {
        box->SetRenders(tiles);
    }

    const bool gallery = m_videoViewState == VIEW_GALLERY;
    // Kept tiles change resolution as the meeting grows or shrinks, for example from 360 to 180
    // when a fifth member joins. Outside the gallery the paged quality is a constant 180, so there
    // is nothing to update.
    if (gallery) DoUpdateSubscriberVideosQuality(kept, PagedTileQuality(true, n));
    const uint32_t quality = PagedTileQuality(gallery, n);
    for (const auto& c : created) {
        if (!c.second.local) DoSubscriberPeer(c.first, c.second, quality);
    }
}

// Lists the members whose streams play in the current box, leaving out the local preview. The
// result is a separate copy, so callers can remove tiles from the box while walking it. It is
// empty when the controller is not usable.
std::vector<std::string> VideoStreamController::SubscribedUids() const {
    std::vector<std::string> uids;
    if (!Usable()) return uids;
    for (VideoRender* tile : GetVideoBox()->GetRenders()) {
        const TileStream* stream = m_tiles->Of(tile);
        if (stream && stream->Role() == TileRole::Paged && stream->Play() == TilePlay::Member) {
            uids.push_back(stream->Uid());
        }
    }
    return uids;
}

void VideoStreamController::HandOverPagedTile(VideoRender* tile, const wxAny& tag, TileRole role) {
    // The old member's stream (or the local preview) ends before the window is given again,
    // and the tile is then as new (ResetTile).
    m_tiles->HandOver(tile, tag, role);
}

void VideoStreamController::SetPeerDefaultAvatar(VideoRender* tile, const VexME::Member& member) {
    tile->SetDefaultAvatar(PathUtf8(member.clientType == Participant::kDeviceClientType
                                        ? RES_MEETING_DEFAULT_DEV_L_PNG
                                        : RES_MEETING_DEFAULT_USER_L_PNG));
}

// Fills a paged tile and subscribes its member. The avatar is shown first and stays until the
// stream's callback hides it, so the tile is not blank while waiting for video. The callback keeps
// the bare tile pointer and so depends on the stream not calling it after the tile is gone.
void VideoStreamController::DoSubscriberPeer(VideoRender* tile, const VexME::Member& member,
                                             uint32_t quality) {
    tile->SetName(member.displayName);
    const bool small = GetViewMode() == Meeting::kSpeakerView;
    const bool device = member.clientType == Participant::kDeviceClientType;
    tile->SetDefaultAvatar(
        PathUtf8(device ? (small ? RES_MEETING_DEFAULT_DEV_S_PNG : RES_MEETING_DEFAULT_DEV_L_PNG)
                        : (small ? RES_MEETING_DEFAULT_USER_S_PNG : RES_MEETING_DEFAULT_USER_L_PNG)));
    tile->SetAvatar(member.avatarUrl);
    tile->SetMuted(!member.audioOn);
    tile->ShowAvatar();
    tile->SetQuality(static_cast<VideoRender::VideoQuality>(quality));
    StreamOf(tile).SubscribeMember(member.uid, member.displayName, quality, true, [tile] { tile->HideAvatar(); });
}

void VideoStreamController::DoUpdateSubscriberVideosQuality(const std::vector<VideoRender*>& tiles,
                                                            uint32_t quality) {
    for (VideoRender* tile : tiles) {
        std::string uid;
        // Tiles without a member uid and tiles already at this quality are skipped, which avoids
        // needless requests to the stream.
        if (!StringTag(tile->Tag(), &uid) || static_cast<uint32_t>(tile->Quality()) == quality) continue;
        tile->SetQuality(static_cast<VideoRender::VideoQuality>(quality));
        if (TileStream* stream = m_tiles->Of(tile)) stream->UpdateQuality(quality);
    }
}

// Removes tiles of members no longer found from the current page's start to the end of the list.
// The search does not stop at the page's end, so a member who moved to a later page keeps the tile
// here.
void VideoStreamController::RemoveInvalidVideo() {
    const auto& members = m_meeting->m_members;
    const size_t n = members.size();
    const unsigned cur = GetCurPage();
    const unsigned s = GetPageSize();
    const unsigned last = CalcMaxPages();
    size_t start = 0;
    if (cur == last) {
        // Matches PageWindow's backward-filled last page: 10 members at 4 per page start at index
        // 6. When all fit on one page, cur is 1 and the start is 0. Indices count the local
        // member, so they agree with the peer slices when that member is first in the list.
        start = s < n ? n - s : static_cast<size_t>(cur - 1) * s;
    } else if (cur < last) {
        start = static_cast<size_t>(cur - 1) * s;
    }
    for (const std::string& uid : SubscribedUids()) {
        bool valid = false;
        for (size_t i = start; i < n && !valid; ++i) valid = members[i].uid == uid;
        if (!valid) GetVideoBox()->RemoveRender(uid);
    }
}

void VideoStreamController::UnsubscriberPeerVideos() {
    for (const std::string& uid : SubscribedUids()) {
        GetVideoBox()->RemoveRender(uid);
    }
}

void VideoStreamController::SubscribePeerInto(VideoRender* tile, const VexME::Member& member) {
    SetPeerDefaultAvatar(tile, member);
    tile->SetAvatar(member.avatarUrl);
    tile->SetMuted(!member.audioOn);
    tile->ShowAvatar();
    StreamOf(tile).SubscribeMember(member.uid, member.displayName, kSinglePeerQuality, false,
                                   [tile] { tile->HideAvatar(); });
}

// Shows the first non-local member in a static box, on the second display if asked. Without a peer
// or that box it returns before touching an existing Peer tile.
void VideoStreamController::SubSinglePeer(bool secondDisplay) {
    const VexME::Member* peer = nullptr;
    for (const auto& m : m_meeting->m_members) {
        if (!m.local) {
            peer = &m;
            break;
        }
    }
    StaticVideoBox* box = secondDisplay ? m_stvb2 : m_stvb;
    if (!peer || !box) return;
    DeleteTile(TileRole::Peer);  // one subscription per member
    VideoRender* tile = MakeTile(TileRole::Peer, wxAny(peer->uid), kStaticStyle, box->GetContainer());
    tile->SetName(peer->displayName);
    box->SetRender(tile);
    SubscribePeerInto(tile, *peer);
}

// Keeps the floating box on the local preview while at most one member is present, and on the
// active speaker from two members on. Each branch runs only if its tile is missing, so repeated
// calls do not restart the video.
void VideoStreamController::SubscriberFlatVideo() {
    const size_t n = m_meeting->m_members.size();
    if (n <= 1 && !Tile(TileRole::FlatPreview)) {
        // The box is emptied before the other role's tile is deleted, so it does not keep a
        // pointer to a deleted tile.
        EmptyFlatBox();
        DeleteTile(TileRole::FlatActive);
        VideoRender* tile = MakeTile(TileRole::FlatPreview, m_previewTag, kPagedStyle, m_fvb->GetContainer());
        StreamOf(tile).AsPreview("remove flat preview video. %d");
        m_fvb->SetRender(tile);
        tile->SetDefaultAvatar(PathUtf8(RES_MEETING_DEFAULT_DEV_S_PNG));
        tile->SetName(m_meeting->m_selfName);
        ApplyLocalMember(tile, false);
        m_fvb->SetSpeaker(m_meeting->m_selfName);
    } else if (n >= 2 && !Tile(TileRole::FlatActive)) {
        EmptyFlatBox();
        DeleteTile(TileRole::FlatPreview);
        VideoRender* tile = MakeTile(TileRole::FlatActive, m_activeTag, kPagedStyle, m_fvb->GetContainer());
        m_fvb->SetRender(tile);
        StreamOf(tile).SubscribeActiveVideo(
            kFlatActiveQuality,
            [this](uint32_t tag, bool) {
                // Remembered so that the next tile made for the active video carries the current
                // tag.
                m_activeTag = wxAny(static_cast<unsigned>(tag));
                // The floating tile shown now (it may be another) takes the video at its size.
                if (VideoRender* shown = Tile(TileRole::FlatActive))
                    StreamOf(shown).StretchActiveVideo(tag, true);
            },
            "subscriberAcitveVideo in FlatVideobox %d return %d");
    }
}

void VideoStreamController::SubscriberStaticActiveVideo() {
    DoSubscriberStaticActiveVideo(m_stvb, TileRole::Active, m_activeTag);
}

void VideoStreamController::SubscriberStaticActiveVideo2() {
    DoSubscriberStaticActiveVideo(m_stvb2, TileRole::SecondActive, m_secondActiveTag);
}

// Shared by both displays, each with its own box, role and tag member. An existing tile of the
// role is put back into the box and subscribed again rather than replaced.
void VideoStreamController::DoSubscriberStaticActiveVideo(StaticVideoBox* box, TileRole role,
                                                          wxAny& tagField) {
    if (!box) return;
    VideoRender* tile = Tile(role);
    if (!tile) tile = MakeTile(role, tagField, kStaticStyle, box->GetContainer());
    box->SetRender(tile);
    // Points at the controller's own member, so the callback can update the tag after this method
    // has returned.
    wxAny* tagPtr = &tagField;
    StreamOf(tile).SubscribeActiveVideo(kActiveQuality, [this, tile, role, tagPtr](uint32_t tag, bool live) {
        if (!live) return;  // ended with its tile
        *tagPtr = wxAny(static_cast<unsigned>(tag));
        // The role may have passed to another tile by the time the callback runs; only the tile
        // that still holds it takes the new tag.
        if (Tile(role) == tile) tile->SetTag(wxAny(static_cast<unsigned>(tag)));
        StreamOf(tile).StretchActiveVideo(tag, false);
    });
}

// The active tile may sit in either static box, so both are checked and cleared before it is
// deleted. The second box may be absent.
void VideoStreamController::UnsubscriberActiveVideo() {
    if (VideoRender* active = Tile(TileRole::Active)) {
        if (m_stvb->GetRender() == active) m_stvb->SetRender(nullptr);
        if (m_stvb2 && m_stvb2->GetRender() == active) m_stvb2->SetRender(nullptr);
    }
    DeleteTile(TileRole::Active);
    CheckAndClearActivePart();
}

}  // namespace Fenwyr
}  // namespace Veltrano
