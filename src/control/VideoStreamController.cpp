/*
 * Decides which video tiles a meeting shows and in which box, and rebuilds that layout as the
 * view, the members or the media change. OnViewChanged is the hub: it reads the meeting's state
 * and hands over to OnVideo, OnSharing or OnWhiteboard, which leave the former medium and build
 * the new layout. Two fields carry state between calls: m_mediaMode, the medium last shown, and
 * m_videoViewState, the layout last built. The exit methods test them, so they must run before new
 * values are stored. Tiles come from TileStreams, which shares a queue of engine calls with this
 * class.
 */
#include "control/VideoStreamController.h"

#include <algorithm>
#include <chrono>

#include <wx/intl.h>
#include <wx/log.h>

#include "control/EngineCallQueue.h"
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

// Message ids, translated where they are shown.
const char* const kWaitingTip = wxTRANSLATE("等待其他人加入");

}  // namespace

// ---- construction -------------------------------------------------------------------

VideoStreamController::VideoStreamController()
    : m_previewTag(kPreviewTag),
      m_activeTag(0u),
      m_desktopTag(kDesktopTag),
      m_secondPreviewTag(kSecondPreviewTag),
      m_secondActiveTag(0u) {}

// Delegates to the default constructor so that the tags have their starting values before anything
// else is set. The boxes and agents are kept as plain pointers and are not deleted here.
VideoStreamController::VideoStreamController(Meeting& meeting, VexME::VexVideoManagerI* video,
                                             VexME::VexDesktopManagerI* desktop,
                                             VexME::VexAudioManagerI* audio, VideoRenderProvider* vrp,
                                             StaticVideoBox* stvb, MultiPageVideoBox* svb, FlatVideoBox* fvb,
                                             MultiPageVideoBox* gvb, StaticVideoBox* focusBox)
    : VideoStreamController() {
    m_meeting = &meeting;
    m_videoAgent = video;
    m_deskAgent = desktop;
    m_audioAgent = audio;
    m_stvb = stvb;
    m_svb = svb;
    m_fvb = fvb;
    m_gvb = gvb;
    m_focusBox = focusBox;
    const std::pair<const void*, const char*> needed[] = {{video, "m_videoAgent"},
                                                          {desktop, "m_deskAgent"},
                                                          {audio, "m_audioAgent"},
                                                          {vrp, "vrp"},
                                                          {stvb, "stvb"},
                                                          {svb, "svb"},
                                                          {fvb, "fvb"},
                                                          {gvb, "gvb"},
                                                          {focusBox, "focusBox"}};
    m_usable = true;
    // The loop goes on after a missing argument, so the log names each one that is null, not just
    // the first.
    for (const auto& arg : needed) {
        if (!arg.first) {
            VLOG_ERROR("Video stream controller: no %s; no video is shown in this meeting.", arg.second);
            m_usable = false;
        }
    }
    // The queue and the tile store exist only in a usable controller, and the queue comes first
    // because TileEngine takes a copy of the pointer to it.
    if (m_usable) {
        m_calls = std::make_shared<EngineCallQueue>("Video engine call");
        m_tiles = std::make_unique<TileStreams>(vrp, TileEngine{video, desktop, m_calls, m_alive});
    }
}

VideoStreamController::~VideoStreamController() {
    // ClearAll dereferences the boxes, so an unusable controller must skip it. It also has to run
    // before Close, while the queue still takes the calls that end the streams.
    if (m_usable) {
        ClearAll();
        m_calls->Close();  // the stops just asked for are still made
    }
}

void VideoStreamController::Reset() {
    // The tiles go first, then the state returns to gallery with no medium, so the next
    // OnViewChanged finds nothing of the former medium to leave.
    if (!Usable()) return;
    ClearAll();
    m_mediaMode = MEDIA_NONE;
    m_videoViewState = VIEW_GALLERY;
}

bool VideoStreamController::WaitEngineCalls(int timeoutMs) {
    // Without a queue no call can be pending, so an unusable controller answers true at once.
    return !m_calls || m_calls->WaitIdle(std::chrono::milliseconds(timeoutMs));
}

// ---- helpers ------------------------------------------------------------------------

int VideoStreamController::GetViewMode() const {
    return m_meeting->m_viewMode;
}

// Returns null when nobody has this uid. The pointer leads into the meeting's own member list, so
// do not keep it across a change to that list.
const VexME::Member* VideoStreamController::FindMember(const std::string& uid) const {
    for (const auto& m : m_meeting->m_members) {
        if (m.uid == uid) return &m;
    }
    return nullptr;
}

const VexME::Member* VideoStreamController::LocalMember() const {
    return FindMember(m_meeting->m_selfUid);
}

VideoRender* VideoStreamController::MakeTile(TileRole role, const wxAny& tag, unsigned style,
                                             wxWindow* parent) {
    // One live tile per role: the last one goes (from its box, its play ended) first.
    if (role != TileRole::Paged) DeleteTile(role);
    return m_tiles->Make(role, tag, style, parent);
}

TileStream& VideoStreamController::StreamOf(VideoRender* tile) {
    TileStream* stream = m_tiles->Of(tile);
    // Every tile the controller asks about is one of its live tiles.
    wxASSERT(stream);
    return *stream;
}

// Null means that neither paged box holds the tile; DeleteTile then knows that it must delete the
// tile itself.
MultiPageVideoBox* VideoStreamController::PagedBoxOf(VideoRender* tile) {
    for (MultiPageVideoBox* box : {m_gvb, m_svb}) {
        const std::vector<VideoRender*> held = box->GetRenders();
        if (std::find(held.begin(), held.end(), tile) != held.end()) return box;
    }
    return nullptr;
}

// Accepts a null box because m_stvb2, unlike the other boxes, is not among those the constructor
// requires.
void VideoStreamController::EmptyBox(StaticVideoBox* box) {
    if (box && box->GetRender()) box->SetRender(nullptr);
}

void VideoStreamController::DeleteTile(VideoRender* tile) {
    if (!tile) return;
    // A tile that a paged box holds is destroyed by that box (it keeps the others).
    if (MultiPageVideoBox* box = PagedBoxOf(tile)) {
        // The box is given the list without this tile. When it was the only one, Clear is used
        // instead of handing over an empty list.
        std::vector<VideoRender*> rest = box->GetRenders();
        rest.erase(std::remove(rest.begin(), rest.end(), tile), rest.end());
        if (rest.empty()) {
            box->Clear();
        } else {
            box->SetRenders(rest);
        }
        return;
    }
    // The box stops showing the tile, then the tile goes.
    for (StaticVideoBox* box : {m_stvb, m_focusBox, m_stvb2}) {
        if (box && box->GetRender() == tile) box->SetRender(nullptr);
    }
    if (m_fvb->GetRender() == tile) m_fvb->SetRender(nullptr);
    delete tile;
}

void VideoStreamController::RefreshHost() {
    SetHost(m_meeting->HostUid());
}

// ---- layout -------------------------------------------------------------------------

void VideoStreamController::OnViewChanged(bool keepFocus) {
    if (!Usable()) return;
    const int viewState = m_meeting->m_status.viewState;
    const int viewMode = GetViewMode();
    VLOG_INFO("view = %d", viewState);
    VLOG_DEBUG("viewState : %d", viewState);
    VLOG_DEBUG("m_curPageMemberUids.size : %d", static_cast<int>(m_curPageMemberUids.size()));
    VLOG_DEBUG("m_multiDisplay : %d", m_multiDisplay ? 1 : 0);
    VLOG_DEBUG("viewMode : %d", viewMode);
    VLOG_DEBUG("m_videoViewState : %d", m_videoViewState);

    // The focus has to go before the layout is chosen: while a Focus tile exists, OnVideo returns
    // early and the gallery branches of OnSharing and OnWhiteboard build no page.
    if (!keepFocus && m_videoViewState == VIEW_FOCUS) {
        RemoveFocusVideo();
    }
    // The remembered page is dropped when it no longer fits: on one display as soon as something
    // other than video is shown, otherwise when the view mode crosses between the gallery or focus
    // layouts and the speaker layouts. For example, speaker view with m_videoViewState still at
    // VIEW_GALLERY clears it, while gallery view with VIEW_FOCUS keeps it.
    if (viewState != VexME::ConferenceStatus::Video && !m_multiDisplay) {
        m_curPageMemberUids.clear();
    } else if ((viewMode == Meeting::kGalleryView && m_videoViewState != VIEW_FOCUS &&
                m_videoViewState != VIEW_GALLERY) ||
               (viewMode == Meeting::kSpeakerView &&
                (m_videoViewState == VIEW_FOCUS || m_videoViewState == VIEW_GALLERY))) {
        m_curPageMemberUids.clear();
    }
    switch (viewState) {
        case VexME::ConferenceStatus::Video:
            OnVideo();
            break;
        case VexME::ConferenceStatus::Desktop:
            OnSharing();
            break;
        case VexME::ConferenceStatus::Whiteboard:
            OnWhiteboard();
            break;
        default:
            VLOG_INFO("Only fast-sharing mode would enter this case.");
            break;
    }
    // Comes after the layout step, so the tiles just built already exist when SetHost is told the
    // host's uid.
    RefreshHost();
}

void VideoStreamController::OnParticipantsChanged() {
    // Keeps the focus, so a member joining or leaving does not by itself end a focused view;
    // OnParticipantsLeave handles the case where the focused member is the one who left.
    OnViewChanged(true);
}

void VideoStreamController::OnParticipantsLeave(const std::string& uid) {
    if (!Usable()) return;
    std::string focused;
    if (StringTag(m_focusTag, &focused) && focused == uid) {
        UnFocusVideo(wxAny(uid), true);
    }
}

void VideoStreamController::OnVideo() {
    // Each of these three acts only if m_mediaMode still names its own medium, so they must
    // precede the assignment of MEDIA_VIDEO; after it they would return without cleaning up.
    ExitWhiteboardMode();
    StopSharingSending();
    ExitRecvSharingMode();
    ResetFlatVideo();
    m_mediaMode = MEDIA_VIDEO;
    const int viewMode = GetViewMode();
    if (viewMode == Meeting::kGalleryView) {
        if (m_videoViewState != VIEW_GALLERY) m_curPageMemberUids.clear();
        if (Tile(TileRole::Focus)) return;
        GalleryMode();
        return;
    }
    if (viewMode == Meeting::kSpeakerView && m_videoViewState == VIEW_GALLERY) {
        m_curPageMemberUids.clear();
    }
    if (Tile(TileRole::Focus)) return;
    // The member list includes the local user, so 1 means alone, 2 one peer, and 3 or more the big
    // picture with a strip.
    const size_t n = m_meeting->m_members.size();
    if (n == 1) {
        ShowLocalVideoOnly();
    } else if (n == 2) {
        P2PMode();
    } else if (n >= 3) {
        // B1S4Mode clears with ClearAllExceptSlide, which leaves the paged boxes filled; coming
        // from the gallery, its tiles must therefore be removed here.
        if (m_videoViewState == VIEW_GALLERY) ClearAll();
        B1S4Mode();
    } else {
        VLOG_WARNING("should not run to this.");
    }
}

void VideoStreamController::ShowLocalVideoOnly() {
    m_curPageMemberUids.clear();
    ClearAll();
    if (m_multiDisplay) {
        ShowTipsOnStaticVideoBox();
        PreviewSecondStaticLocalVideo();
    } else {
        DoPreview();
    }
    m_videoViewState = VIEW_LOCAL_ONLY;
}

void VideoStreamController::P2PMode() {
    m_curPageMemberUids.clear();
    // On one display an existing two-member layout is kept: only a missing peer is subscribed and
    // the preview renewed, so repeated calls do not restart the peer's stream.
    if (m_videoViewState == VIEW_TWO_MEMBERS) {
        if (!m_multiDisplay) {
            if (!Tile(TileRole::Peer)) SubSinglePeer(false);
            PreviewInVideobox();
            return;
        }
        // Two displays keep their layout unless a whiteboard or a share moved the peer to
        // the second display: then it is laid out again.
        VideoRender* peer = Tile(TileRole::Peer);
        if (peer && m_stvb->GetRender() == peer && Tile(TileRole::SecondLocal)) return;
    }
    ClearAll();
    m_videoViewState = VIEW_TWO_MEMBERS;
    SubSinglePeer(false);
    if (m_multiDisplay) {
        PreviewSecondStaticLocalVideo();
    } else {
        PreviewInVideobox();
    }
}

void VideoStreamController::B1S4Mode() {
    // The clearing happens only on entering this layout. Later calls just add what is missing and
    // refill the page, so running streams are left alone.
    if (m_videoViewState != VIEW_BIG_AND_STRIP) {
        ClearAllExceptSlide();
        // ClearAllExceptSlide does not touch the Local tile, so the one left from the one-member
        // layout is deleted here, for instance when the count goes from 1 straight to 3.
        if (m_videoViewState == VIEW_LOCAL_ONLY) DeleteTile(TileRole::Local);
        m_videoViewState = VIEW_BIG_AND_STRIP;
    }
    if (!Tile(TileRole::Active)) SubscriberStaticActiveVideo();
    if (!m_multiDisplay) {
        RefillCurrentPage();
    } else if (!Tile(TileRole::SecondLocal)) {
        PreviewSecondStaticLocalVideo();
    }
}

void VideoStreamController::RefillCurrentPage() {
    // Tiles that are no longer valid go before the pages are counted. If the current page then
    // lies past the last one, say page 3 with a maximum of 2, PageLeft takes over; otherwise the
    // page is filled in place and the speaker highlighted.
    RemoveInvalidVideo();
    if (CalcMaxPages() < GetCurPage()) {
        PageLeft();
    } else {
        SubscriberPeerVideo(-1);
        HighlightByActiveAudio();
    }
}

// Also called by OnSharing and OnWhiteboard for the second display, so m_mediaMode need not be
// MEDIA_VIDEO here.
void VideoStreamController::GalleryMode() {
    if (!m_multiDisplay) {
        if (m_mediaMode != MEDIA_VIDEO) {
            ClearVideoBoxVideo(BOX_GALLERY);
            return;
        }
        // When the gallery is already up, its tiles stay and only the big box and the active video
        // are cleared; a full ClearAll would end each stream on every member change.
        if (m_videoViewState == VIEW_GALLERY) {
            ClearMainScreenVideos();
        } else {
            if (m_videoViewState == VIEW_FOCUS) {
                UnsubscribeVideosOnSecondDisplay();
            } else {
                ClearAll();
            }
            m_videoViewState = VIEW_GALLERY;
        }
    } else if (m_videoViewState != VIEW_GALLERY) {
        // ClearAll would also delete the Desktop tile and empty the big box, so it is kept to
        // plain video; over a share or whiteboard the narrower call is used.
        if (m_mediaMode == MEDIA_VIDEO && m_videoViewState != VIEW_FOCUS) {
            ClearAll();
        } else {
            UnsubscribeVideosOnSecondDisplay();
        }
        m_videoViewState = VIEW_GALLERY;
    }
    DeHighlightAllRenderer();
    RefillCurrentPage();
    // Under a share or whiteboard the main display belongs to that medium, so the big box is left
    // as it is.
    if (m_mediaMode != MEDIA_VIDEO) return;
    const size_t n = m_meeting->m_members.size();
    // With two displays and at least two members the main display shows the active speaker beside
    // the gallery; a user who is alone gets the waiting tip there instead.
    if (m_multiDisplay && n >= 2) {
        if (!Tile(TileRole::Active)) SubscriberStaticActiveVideo();
        return;
    }
    if (m_multiDisplay) ShowTipsOnStaticVideoBox();
    UnsubscriberActiveVideo();
}

void VideoStreamController::OnSharing() {
    ExitWhiteboardMode();
    // The owner of the share decides the side: someone else's uid means receiving, our own means
    // sending. The m_mediaMode checks below make the switch happen once, so later member changes
    // do not subscribe to the desktop again.
    if (m_meeting->m_status.ownerUid != m_meeting->m_selfUid) {
        if (m_mediaMode != MEDIA_RECEIVING_SHARE) RecvShareMode();
        if (!m_multiDisplay) {
            SubscriberFlatVideo();
            return;
        }
    } else {
        ResetFlatVideo();
        if (m_mediaMode != MEDIA_SENDING_SHARE) SendShareMode();
        if (!m_multiDisplay) return;
    }
    // Only two displays get here. The main one is taken by the share, and the videos are laid out
    // on the second according to the view mode.
    ResetFlatVideo();
    if (GetViewMode() == Meeting::kGalleryView) {
        if (!Tile(TileRole::Focus)) GalleryMode();
    } else if (GetViewMode() == Meeting::kSpeakerView) {
        if (m_videoViewState == VIEW_GALLERY) ClearVideoBoxVideo(BOX_GALLERY);
        SubscriberVideosOnSecondDisplay();
        HighlightByActiveAudio();
    }
}

void VideoStreamController::OnWhiteboard() {
    // Runs only on entering the whiteboard; the exit calls need the former m_mediaMode, so it is
    // overwritten last.
    if (m_mediaMode != MEDIA_WHITEBOARD) {
        ExitVideoMode();
        ExitRecvSharingMode();
        StopSharingSending();
        m_mediaMode = MEDIA_WHITEBOARD;
    }
    if (!m_multiDisplay) {
        SubscriberFlatVideo();
        return;
    }
    ResetFlatVideo();
    if (GetViewMode() == Meeting::kGalleryView) {
        // A focused tile stays alone, as over a share: no page is built around it.
        if (!Tile(TileRole::Focus)) GalleryMode();
    } else {
        ClearVideoBoxVideo(BOX_GALLERY);
        SubscriberVideosOnSecondDisplay();
    }
}

void VideoStreamController::RecvShareMode() {
    ExitVideoMode();
    StopSharingSending();
    m_mediaMode = MEDIA_RECEIVING_SHARE;
    SubscriberDesktop();
}

void VideoStreamController::SubscriberDesktop() {
    // The local preview or the active video in the big box makes way for the share;
    // the box lets go of the tile before it is destroyed.
    if (VideoRender* shown = m_stvb->GetRender()) {
        unsigned tag = 0;
        unsigned preview = 0;
        unsigned active = 0;
        // Only a tile whose numeric tag equals the preview's or the active video's is deleted; a
        // tag that is not an unsigned number fails the first test.
        if (UnsignedTag(shown->Tag(), &tag) && ((UnsignedTag(m_previewTag, &preview) && tag == preview) ||
                                                (UnsignedTag(m_activeTag, &active) && tag == active))) {
            DeleteTile(shown);
        }
    }
    DeleteTile(TileRole::Desktop);
    VideoRender* tile = MakeTile(TileRole::Desktop, m_desktopTag, kStaticStyle, m_stvb->GetContainer());
    m_stvb->SetRender(tile);
    // The id reported back replaces m_desktopTag, so the next Desktop tile is created with that id
    // instead of the starting tag.
    StreamOf(tile).SubscribeDesktop(
        [this](uint32_t id, bool) { m_desktopTag = wxAny(static_cast<unsigned>(id)); });
}

void VideoStreamController::SendShareMode() {
    ExitVideoMode();
    ExitRecvSharingMode();
    EmptyFlatBox();
    DeleteTile(TileRole::FlatActive);
    DeleteTile(TileRole::FlatPreview);
    m_mediaMode = MEDIA_SENDING_SHARE;
}

void VideoStreamController::StopSharingSending() {
    if (m_mediaMode != MEDIA_SENDING_SHARE) return;
    // The result is only logged; the layout below is cleaned up without waiting for it.
    m_deskAgent->stopDesktopShareAsync(
        [](int32_t code) { VLOG_INFO("stop sharing when peer sharing, ec = %d", code); });
    if (m_multiDisplay && m_videoViewState == VIEW_BIG_AND_STRIP) {
        EmptyBox(m_stvb2);
        DeleteTile(TileRole::SecondActive);
        DeleteTile(TileRole::SecondLocal);
        ClearVideoBoxVideo(BOX_STRIP);
    }
}

// ---- emptying -----------------------------------------------------------------------

void VideoStreamController::ExitVideoMode() {
    RemoveFocusVideo();
    // Clears according to the layout last built and does not change m_videoViewState itself, so
    // the exit methods that run next can still test it.
    switch (m_videoViewState) {
        case VIEW_LOCAL_ONLY:
            EmptyBox(m_stvb);
            DeleteTile(TileRole::Local);
            break;
        case VIEW_TWO_MEMBERS:
            // With two displays the strip is emptied only when leaving plain video; on a change
            // between share and whiteboard this step leaves it in place.
            if (!m_multiDisplay || m_mediaMode == MEDIA_VIDEO) ClearVideoBoxVideo(BOX_STRIP);
            EmptyBox(m_stvb);
            DeleteTile(TileRole::Peer);
            break;
        case VIEW_BIG_AND_STRIP:
            if (!m_multiDisplay || m_mediaMode == MEDIA_VIDEO) ClearVideoBoxVideo(BOX_STRIP);
            EmptyBox(m_stvb);
            DeleteTile(TileRole::Active);
            CheckAndClearActivePart();
            break;
        case VIEW_GALLERY:
            if (!m_multiDisplay) {
                ClearVideoBoxVideo(BOX_GALLERY);
            } else if (Tile(TileRole::Active)) {
                EmptyBox(m_stvb);
                UnsubscriberActiveVideo();
            }
            break;
        default:
            break;
    }
}

void VideoStreamController::ExitRecvSharingMode() {
    // Leaves m_mediaMode unchanged; the caller stores the new medium afterwards.
    if (m_mediaMode != MEDIA_RECEIVING_SHARE) return;
    EmptyBox(m_stvb);
    DeleteTile(TileRole::Desktop);
    if (m_multiDisplay && m_videoViewState == VIEW_BIG_AND_STRIP) {
        EmptyBox(m_stvb2);
        DeleteTile(TileRole::SecondActive);
        DeleteTile(TileRole::SecondLocal);
        CheckAndClearActivePart();
        ClearVideoBoxVideo(BOX_STRIP);
    }
}

void VideoStreamController::ExitWhiteboardMode() {
    if (m_mediaMode != MEDIA_WHITEBOARD || !m_multiDisplay || m_videoViewState != VIEW_BIG_AND_STRIP) return;
    EmptyBox(m_stvb2);
    DeleteTile(TileRole::SecondActive);
    DeleteTile(TileRole::SecondLocal);
    ClearVideoBoxVideo(BOX_STRIP);
}

void VideoStreamController::ClearVideoBoxVideo(int type) {
    MultiPageVideoBox* box = type == BOX_GALLERY ? m_gvb : type == BOX_STRIP ? m_svb : nullptr;
    // An unknown type or an already empty box changes nothing: the remembered page and the Local
    // and Focus tiles then stay.
    if (!box || box->GetRenders().empty()) return;
    m_curPageMemberUids.clear();
    box->Clear();
    DeleteTile(TileRole::Local);
    DeleteTile(TileRole::Focus);
}

void VideoStreamController::ClearAll() {
    // Boxes are emptied before the tiles are deleted, so that none still points to a destroyed
    // tile. The layout state and the remembered page are not reset here; callers do that where
    // needed.
    m_svb->Clear();
    m_gvb->Clear();
    EmptyBox(m_stvb);
    EmptyBox(m_focusBox);
    EmptyBox(m_stvb2);
    for (TileRole role : {TileRole::Local, TileRole::Active, TileRole::Desktop, TileRole::Peer,
                          TileRole::SecondLocal, TileRole::SecondActive, TileRole::Focus}) {
        DeleteTile(role);
    }
    // Comes last because it also clears m_activeVideoUid, which happens only once the Active and
    // SecondActive tiles are gone.
    ResetFlatVideo();
}

void VideoStreamController::ClearAllExceptSlide() {
    // Leaves both paged boxes and the Local tile alone, so a strip that is already filled survives
    // the change of layout.
    EmptyBox(m_stvb);
    EmptyBox(m_stvb2);
    for (TileRole role : {TileRole::Active, TileRole::Desktop, TileRole::Peer, TileRole::SecondLocal,
                          TileRole::SecondActive, TileRole::Focus}) {
        DeleteTile(role);
    }
    ResetFlatVideo();
}

void VideoStreamController::ClearMainScreenVideos() {
    UnsubscriberActiveVideo();
    EmptyBox(m_stvb);
}

void VideoStreamController::EmptyFlatBox() {
    if (m_fvb->GetRender()) m_fvb->SetRender(nullptr);
}

void VideoStreamController::ResetFlatVideo() {
    EmptyFlatBox();
    DeleteTile(TileRole::FlatPreview);
    DeleteTile(TileRole::FlatActive);
    CheckAndClearActivePart();
}

void VideoStreamController::CheckAndClearActivePart() {
    // The three active tiles share one uid, so it is forgotten only when none of them is left.
    if (!Tile(TileRole::Active) && !Tile(TileRole::SecondActive) && !Tile(TileRole::FlatActive)) {
        m_activeVideoUid.clear();
    }
}

void VideoStreamController::ShowTipsOnStaticVideoBox() {
    if (VideoRender* shown = m_stvb->GetRender()) {
        DeleteTile(shown);
    }
    // The id is UTF-8 text and is converted explicitly before the lookup; without a translation
    // wxGetTranslation returns the id itself.
    m_stvb->ShowTips(wxGetTranslation(wxString::FromUTF8(kWaitingTip)));
}

}  // namespace Fenwyr
}  // namespace Veltrano
