#include "control/VideoStreamController.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "control/EngineCallQueue.h"
#include "model/Events.h"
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
const char* const kFocusHint = wxTRANSLATE("再次双击即可取消选定");

constexpr uint32_t kSinglePeerQuality = 720;
constexpr uint32_t kActiveQuality = 720;
constexpr uint32_t kFlatActiveQuality = 180;

std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Tags: a member's uid (std::string) or an unsigned number.
bool StringTag(const wxAny& tag, std::string* value = nullptr) {
    std::string text;
    if (tag.IsNull() || !tag.CheckType<std::string>()) {
        return false;
    }
    text = tag.As<std::string>();
    if (value) *value = text;
    return true;
}

bool UnsignedTag(const wxAny& tag, unsigned* value = nullptr) {
    if (tag.IsNull() || !tag.CheckType<unsigned>()) {
        return false;
    }
    if (value) *value = tag.As<unsigned>();
    return true;
}

bool HasStringTag(VideoRender* tile, const std::string& uid) {
    std::string tag;
    return tile && StringTag(tile->Tag(), &tag) && tag == uid;
}

bool SameUnsigned(const wxAny& a, unsigned value) {
    unsigned v = 0;
    return UnsignedTag(a, &v) && v == value;
}

// Fixed stretch of peer and active video; the size form of previews and the floating
// active video.
VexME::StretchContext FixedStretch() {
    VexME::StretchContext s;
    s.enabled = true;
    s.mode = 0;
    s.option = 1;
    s.width = 16;
    s.height = 9;
    return s;
}

VexME::StretchContext SizeStretch(const wxSize& size) {
    VexME::StretchContext s;
    s.enabled = true;
    s.mode = 2;
    s.option = 1;
    s.width = size.GetWidth();
    s.height = size.GetHeight();
    return s;
}

// Runs `step` on the GUI thread (as the application runs every closure of an engine
// thread) unless the controller of `alive` has gone meanwhile; any thread.
void PostWhileAlive(const std::weak_ptr<int>& alive, std::function<void()> step) {
    wxApp* app = wxTheApp;
    if (!app) return;
    app->QueueEvent(new RunFunctionEvent([alive, step = std::move(step)] {
        if (alive.lock()) step();
    }));
}

}  // namespace

// A subscription whose tag comes with the engine's completion (any thread), ended by the tile's
// stop-play function (the GUI thread). The engine draws into the window from the moment it takes
// the subscription, so ending it needs the tag; a stop that comes before the engine has answered
// is made by the completion when it comes. Nothing waits for the engine: the tile's window is held
// (hidden, if the tile goes) until the subscription has been ended.
class TaggedSubscription {
public:
    using End = std::function<void(uint32_t tag, std::function<void()> release)>;

    // The engine's answer.
    void Answer(int32_t code, uint32_t tag) {
        End end;
        std::function<void()> release;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_answered = true;
            m_ok = code == 0;
            m_tag = tag;
            end = std::move(m_end);
            release = std::move(m_release);
        }
        Finish(end, release);
    }

    // Ends the subscription with `end` (given the tag and `release`, which it runs once the
    // engine has let go of the window), now when the engine has answered, else from its
    // completion. A failed subscription has nothing to end: `release` runs at once. Once only.
    void Stop(End end, std::function<void()> release) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_stopped && !m_answered) {
                m_stopped = true;
                m_end = std::move(end);
                m_release = std::move(release);
                return;
            }
            if (m_stopped) end = nullptr;
            m_stopped = true;
        }
        Finish(end, release);
    }

private:
    void Finish(const End& end, const std::function<void()>& release) {
        bool ok = false;
        uint32_t tag = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ok = m_ok;
            tag = m_tag;
        }
        if (end && ok) {
            end(tag, release);
        } else if (release) {
            release();
        }
    }

    std::mutex m_mutex;
    bool m_answered = false;
    bool m_stopped = false;
    bool m_ok = false;
    uint32_t m_tag = 0;
    End m_end;
    std::function<void()> m_release;
};

namespace {

// Ends the tile's latest tagged subscription, if it made one; `release` runs once the engine
// has let go of the tile's window.
void StopTagged(const std::shared_ptr<std::shared_ptr<TaggedSubscription>>& slot, TaggedSubscription::End end,
                std::function<void()> release) {
    if (*slot) {
        (*slot)->Stop(std::move(end), std::move(release));
    } else if (release) {
        release();
    }
}

void EndActiveVideo(VexME::VexVideoManagerI* video, uint32_t tag, std::function<void()> release) {
    video->unsubscribeActiveVideoAsync(tag, [tag, release](int32_t code) {
        wxLogInfo("unsubscribeActiveVideoAsync return  %d, tag=%u", code, tag);
        if (release) release();
    });
}

void EndDesktop(VexME::VexDesktopManagerI* desk, uint32_t tag, std::function<void()> release) {
    desk->unsubscribeActiveDesktopAsync(tag, [tag, release](int32_t code) {
        wxLogInfo("unsubscribeActiveDesktopAsync return  %d, tag=%u", code, tag);
        if (release) release();
    });
}

}  // namespace

// ---- page maths -----------------------------------------------------------------------

unsigned MaxPages(size_t members, unsigned pageSize) {
    if (pageSize == 0) return 1;
    const size_t pages = (members + pageSize - 1) / pageSize;
    return pages < 1 ? 1u : static_cast<unsigned>(pages);
}

PageWindowResult PageWindow(size_t members, size_t peers, unsigned pageSize, unsigned page) {
    PageWindowResult w;
    if (pageSize == 0) return w;
    const unsigned last = MaxPages(members, pageSize);
    if (page < 1) page = 1;
    w.shownPage = std::min(page, last);
    w.hasLocal = w.shownPage == 1;
    size_t first = w.hasLocal ? 0 : static_cast<size_t>(w.shownPage - 1) * pageSize - 1;
    if (page >= last && peers + 1 > pageSize) {
        first = peers - pageSize;
    }
    const size_t room = w.hasLocal ? pageSize - 1 : pageSize;
    w.firstPeer = first;
    w.peerCount = first < peers ? std::min(room, peers - first) : 0;
    return w;
}

uint32_t PagedTileQuality(bool gallery, size_t members) {
    if (!gallery) return 180;
    if (members > 4) return 180;
    if (members > 2) return 360;
    return 720;
}

// ---- construction -------------------------------------------------------------------

VideoStreamController::VideoStreamController()
    : m_previewTag(kPreviewTag),
      m_activeTag(0u),
      m_desktopTag(kDesktopTag),
      m_secondPreviewTag(kSecondPreviewTag),
      m_secondActiveTag(0u) {}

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
    m_vrp = vrp;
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
    for (const auto& arg : needed) {
        if (!arg.first) {
            wxLogError("Video stream controller: no %s; no video is shown in this meeting.", arg.second);
            m_usable = false;
        }
    }
    if (m_usable) {
        m_calls = std::make_shared<EngineCallQueue>("Video engine call");
    }
}

VideoStreamController::~VideoStreamController() {
    if (m_usable) {
        ClearAll();
        m_calls->Close();  // the stops just asked for are still made
    }
}

void VideoStreamController::Reset() {
    if (!Usable()) return;
    ClearAll();
    m_mediaMode = MEDIA_NONE;
    m_videoViewState = VIEW_GALLERY;
}

bool VideoStreamController::WaitEngineCalls(int timeoutMs) {
    return !m_calls || m_calls->WaitIdle(std::chrono::milliseconds(timeoutMs));
}

// ---- helpers ------------------------------------------------------------------------

int VideoStreamController::GetViewMode() const {
    return m_meeting->m_viewMode;
}

const VexME::Member* VideoStreamController::FindMember(const std::string& uid) const {
    for (const auto& m : m_meeting->m_members) {
        if (m.uid == uid) return &m;
    }
    return nullptr;
}

const VexME::Member* VideoStreamController::LocalMember() const {
    return FindMember(m_meeting->m_selfUid);
}

VideoStreamController::TileLife VideoStreamController::LifeOf(VideoRender* tile) {
    for (const auto& entry : m_tileLives) {
        if (entry.first == tile) return entry.second;
    }
    TileLife life = std::make_shared<std::atomic<bool>>(true);
    m_tileLives.emplace_back(tile, life);
    return life;
}

VideoStreamController::TagSlot VideoStreamController::TagSlotOf(VideoRender* tile) {
    for (const auto& entry : m_tagSlots) {
        if (entry.first == tile) return entry.second;
    }
    TagSlot slot = std::make_shared<std::shared_ptr<TaggedSubscription>>();
    m_tagSlots.emplace_back(tile, slot);
    return slot;
}

std::shared_ptr<TaggedSubscription> VideoStreamController::NewTaggedSubscription(VideoRender* tile) {
    TagSlot slot = TagSlotOf(tile);
    *slot = std::make_shared<TaggedSubscription>();
    return *slot;
}

void VideoStreamController::SetStopPlay(VideoRender* tile, std::function<void(const wxAny&)> onController,
                                        std::function<void(const wxAny&, VideoRender*)> release) {
    TileLife life = LifeOf(tile);
    std::weak_ptr<int> alive = m_alive;
    tile->SetStopPlayFunction([this, alive, life, tile, onController, release](wxAny tag) {
        life->store(false);  // a start still queued for this tile is not made
        if (alive.lock()) {
            const auto sameTile = [tile](const auto& e) { return e.first == tile; };
            m_tileLives.erase(std::remove_if(m_tileLives.begin(), m_tileLives.end(), sameTile),
                              m_tileLives.end());
            m_tagSlots.erase(std::remove_if(m_tagSlots.begin(), m_tagSlots.end(), sameTile), m_tagSlots.end());
            if (onController) onController(tag);
        }
        if (release) release(tag, tile);
    });
}

void VideoStreamController::SetPreviewStopPlay(VideoRender* tile, VideoRender** field, const char* logText) {
    std::shared_ptr<EngineCallQueue> calls = m_calls;
    VexME::VexVideoManagerI* video = m_videoAgent;
    SetStopPlay(
        tile,
        [field, tile](const wxAny&) {
            if (*field == tile) *field = nullptr;
        },
        [calls, video, logText](const wxAny& tag, VideoRender* stopped) {
            unsigned value = 0;
            if (!UnsignedTag(tag, &value)) {
                wxLogError("A preview tile's tag is not an unsigned number; its preview is not stopped.");
                return;
            }
            // Behind the calls asked for before it; the tile's window stays until it is made.
            std::function<void()> release = stopped->HoldWindow();
            calls->Post([video, value] { video->stopPreview(value); }, std::move(release));
            if (logText) wxLogInfo(logText, value);
        });
}

VideoRender** VideoStreamController::FieldOf(VideoRender* tile) {
    VideoRender** fields[] = {&m_localRender,      &m_activeRender,      &m_desktopRender,
                              &m_flatActiveRender, &m_flatPreviewRender, &m_peerRender,
                              &m_focusRender,      &m_secondLocalRender, &m_secondActiveRender};
    for (VideoRender** f : fields) {
        if (tile && *f == tile) return f;
    }
    return nullptr;
}

MultiPageVideoBox* VideoStreamController::PagedBoxOf(VideoRender* tile) {
    for (MultiPageVideoBox* box : {m_gvb, m_svb}) {
        const std::vector<VideoRender*> held = box->GetRenders();
        if (std::find(held.begin(), held.end(), tile) != held.end()) return box;
    }
    return nullptr;
}

void VideoStreamController::EmptyBox(StaticVideoBox* box) {
    if (box && box->GetRender()) box->SetRender(nullptr);
}

void VideoStreamController::DeleteTile(VideoRender*& field) {
    VideoRender* tile = field;
    if (!tile) return;
    // A tile that a paged box holds is destroyed by that box (it keeps the others).
    if (MultiPageVideoBox* box = PagedBoxOf(tile)) {
        std::vector<VideoRender*> rest = box->GetRenders();
        rest.erase(std::remove(rest.begin(), rest.end(), tile), rest.end());
        if (rest.empty()) {
            box->Clear();
        } else {
            box->SetRenders(rest);
        }
        field = nullptr;
        return;
    }
    // The box stops showing the tile, then the tile goes, then the field is null.
    for (StaticVideoBox* box : {m_stvb, m_focusBox, m_stvb2}) {
        if (box && box->GetRender() == tile) box->SetRender(nullptr);
    }
    if (m_fvb->GetRender() == tile) m_fvb->SetRender(nullptr);
    delete tile;
    field = nullptr;
}

VideoRender* VideoStreamController::FindPagedTile(const std::string& uid) {
    for (VideoRender* tile : GetVideoBox()->GetRenders()) {
        if (HasStringTag(tile, uid)) return tile;
    }
    return nullptr;
}

void VideoStreamController::RefreshHost() {
    std::string host;
    for (const auto& m : m_meeting->m_members) {
        if (m.role == VexME::Role::Manager || m.role == VexME::Role::Host) {
            host = m.uid;
            break;
        }
    }
    SetHost(host);
}

// ---- layout -------------------------------------------------------------------------

void VideoStreamController::OnViewChanged(bool keepFocus) {
    if (!Usable()) return;
    const int viewState = m_meeting->m_status.viewState;
    const int viewMode = GetViewMode();
    wxLogInfo("view = %d", viewState);
    wxLogDebug("viewState : %d", viewState);
    wxLogDebug("m_curPageMemberUids.size : %d", static_cast<int>(m_curPageMemberUids.size()));
    wxLogDebug("m_multiDisplay : %d", m_multiDisplay ? 1 : 0);
    wxLogDebug("viewMode : %d", viewMode);
    wxLogDebug("m_videoViewState : %d", m_videoViewState);

    if (!keepFocus && m_videoViewState == VIEW_FOCUS) {
        RemoveFocusVideo();
    }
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
            wxLogInfo("Only fast-sharing mode would enter this case.");
            break;
    }
    RefreshHost();
}

void VideoStreamController::OnParticipantsChanged() {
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
    ExitWhiteboardMode();
    StopSharingSending();
    ExitRecvSharingMode();
    ResetFlatVideo();
    m_mediaMode = MEDIA_VIDEO;
    const int viewMode = GetViewMode();
    if (viewMode == Meeting::kGalleryView) {
        if (m_videoViewState != VIEW_GALLERY) m_curPageMemberUids.clear();
        if (m_focusRender) return;
        GalleryMode();
        return;
    }
    if (viewMode == Meeting::kSpeakerView && m_videoViewState == VIEW_GALLERY) {
        m_curPageMemberUids.clear();
    }
    if (m_focusRender) return;
    const size_t n = m_meeting->m_members.size();
    if (n == 1) {
        ShowLocalVideoOnly();
    } else if (n == 2) {
        P2PMode();
    } else if (n >= 3) {
        if (m_videoViewState == VIEW_GALLERY) ClearAll();
        B1S4Mode();
    } else {
        wxLogWarning("should not run to this.");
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
    if (m_videoViewState == VIEW_TWO_MEMBERS) {
        if (m_multiDisplay) return;
        if (!m_peerRender) SubSinglePeer(false);
        PreviewInVideobox();
        return;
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
    if (m_videoViewState != VIEW_BIG_AND_STRIP) {
        ClearAllExceptSlide();
        if (m_videoViewState == VIEW_LOCAL_ONLY) DeleteTile(m_localRender);
        m_videoViewState = VIEW_BIG_AND_STRIP;
    }
    if (!m_activeRender) SubscriberStaticActiveVideo();
    if (!m_multiDisplay) {
        RefillCurrentPage();
    } else if (!m_secondLocalRender) {
        PreviewSecondStaticLocalVideo();
    }
}

void VideoStreamController::RefillCurrentPage() {
    RemoveInvalidVideo();
    if (CalcMaxPages() < GetCurPage()) {
        PageLeft();
    } else {
        SubscriberPeerVideo(-1);
        HighlightByActiveAudio();
    }
}

void VideoStreamController::GalleryMode() {
    if (!m_multiDisplay) {
        if (m_mediaMode != MEDIA_VIDEO) {
            ClearVideoBoxVideo(BOX_GALLERY);
            return;
        }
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
        if (m_mediaMode == MEDIA_VIDEO && m_videoViewState != VIEW_FOCUS) {
            ClearAll();
        } else {
            UnsubscribeVideosOnSecondDisplay();
        }
        m_videoViewState = VIEW_GALLERY;
    }
    DeHighlightAllRenderer();
    RefillCurrentPage();
    if (m_mediaMode != MEDIA_VIDEO) return;
    const size_t n = m_meeting->m_members.size();
    if (m_multiDisplay && n >= 2) {
        if (!m_activeRender) SubscriberStaticActiveVideo();
        return;
    }
    if (m_multiDisplay) ShowTipsOnStaticVideoBox();
    UnsubscriberActiveVideo();
}

void VideoStreamController::OnSharing() {
    ExitWhiteboardMode();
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
    ResetFlatVideo();
    if (GetViewMode() == Meeting::kGalleryView) {
        if (!m_focusRender) GalleryMode();
    } else if (GetViewMode() == Meeting::kSpeakerView) {
        if (m_videoViewState == VIEW_GALLERY) ClearVideoBoxVideo(BOX_GALLERY);
        SubscriberVideosOnSecondDisplay();
        HighlightByActiveAudio();
    }
}

void VideoStreamController::OnWhiteboard() {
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
        if (!m_focusRender) GalleryMode();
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
        if (UnsignedTag(shown->Tag(), &tag) && ((UnsignedTag(m_previewTag, &preview) && tag == preview) ||
                                                (UnsignedTag(m_activeTag, &active) && tag == active))) {
            if (VideoRender** field = FieldOf(shown)) {
                DeleteTile(*field);
            } else {
                m_stvb->SetRender(nullptr);
                delete shown;
            }
        }
    }
    if (m_desktopRender) DeleteTile(m_desktopRender);
    VideoRender* tile = m_vrp->NewRender(m_desktopTag, kStaticStyle, m_stvb->GetContainer());
    m_desktopRender = tile;
    m_stvb->SetRender(tile);
    VexME::VexDesktopManagerI* desk = m_deskAgent;
    SetStopPlay(
        tile,
        [this, tile](const wxAny&) {
            if (m_desktopRender == tile) m_desktopRender = nullptr;
        },
        [desk, slot = TagSlotOf(tile)](const wxAny&, VideoRender* stopped) {
            StopTagged(
                slot, [desk](uint32_t tag, std::function<void()> release) { EndDesktop(desk, tag, release); },
                stopped->HoldWindow());
        });
    SubscribeDesktop(tile);
}

void VideoStreamController::SubscribeDesktop(VideoRender* tile) {
    std::shared_ptr<TaggedSubscription> subscription = NewTaggedSubscription(tile);
    std::weak_ptr<int> alive = m_alive;
    m_deskAgent->subscribeActiveDesktopAsync(
        tile->GetVideoHandle(), [this, alive, subscription](int32_t code, uint32_t id) {
            wxLogInfo("subscribeActiveDesktopAsync return  %d, activeId = %u", code, id);
            subscription->Answer(code, id);
            if (code != 0) return;
            PostWhileAlive(alive, [this, id] { m_desktopTag = wxAny(static_cast<unsigned>(id)); });
        });
}

void VideoStreamController::SendShareMode() {
    ExitVideoMode();
    ExitRecvSharingMode();
    EmptyFlatBox();
    DeleteTile(m_flatActiveRender);
    DeleteTile(m_flatPreviewRender);
    m_mediaMode = MEDIA_SENDING_SHARE;
}

void VideoStreamController::StopSharingSending() {
    if (m_mediaMode != MEDIA_SENDING_SHARE) return;
    m_deskAgent->stopDesktopShareAsync(
        [](int32_t code) { wxLogInfo("stop sharing when peer sharing, ec = %d", code); });
    if (m_multiDisplay && m_videoViewState == VIEW_BIG_AND_STRIP) {
        EmptyBox(m_stvb2);
        DeleteTile(m_secondActiveRender);
        DeleteTile(m_secondLocalRender);
        ClearVideoBoxVideo(BOX_STRIP);
    }
}

// ---- emptying -----------------------------------------------------------------------

void VideoStreamController::ExitVideoMode() {
    RemoveFocusVideo();
    switch (m_videoViewState) {
        case VIEW_LOCAL_ONLY:
            EmptyBox(m_stvb);
            DeleteTile(m_localRender);
            break;
        case VIEW_TWO_MEMBERS:
            if (!m_multiDisplay || m_mediaMode == MEDIA_VIDEO) ClearVideoBoxVideo(BOX_STRIP);
            EmptyBox(m_stvb);
            DeleteTile(m_peerRender);
            break;
        case VIEW_BIG_AND_STRIP:
            if (!m_multiDisplay || m_mediaMode == MEDIA_VIDEO) ClearVideoBoxVideo(BOX_STRIP);
            EmptyBox(m_stvb);
            DeleteTile(m_activeRender);
            CheckAndClearActivePart();
            break;
        case VIEW_GALLERY:
            if (!m_multiDisplay) {
                ClearVideoBoxVideo(BOX_GALLERY);
            } else if (m_activeRender) {
                EmptyBox(m_stvb);
                UnsubscriberActiveVideo();
            }
            break;
        default:
            break;
    }
}

void VideoStreamController::ExitRecvSharingMode() {
    if (m_mediaMode != MEDIA_RECEIVING_SHARE) return;
    EmptyBox(m_stvb);
    DeleteTile(m_desktopRender);
    if (m_multiDisplay && m_videoViewState == VIEW_BIG_AND_STRIP) {
        EmptyBox(m_stvb2);
        DeleteTile(m_secondActiveRender);
        DeleteTile(m_secondLocalRender);
        CheckAndClearActivePart();
        ClearVideoBoxVideo(BOX_STRIP);
    }
}

void VideoStreamController::ExitWhiteboardMode() {
    if (m_mediaMode != MEDIA_WHITEBOARD || !m_multiDisplay || m_videoViewState != VIEW_BIG_AND_STRIP) return;
    EmptyBox(m_stvb2);
    DeleteTile(m_secondActiveRender);
    DeleteTile(m_secondLocalRender);
    ClearVideoBoxVideo(BOX_STRIP);
}

void VideoStreamController::ClearVideoBoxVideo(int type) {
    MultiPageVideoBox* box = type == BOX_GALLERY ? m_gvb : type == BOX_STRIP ? m_svb : nullptr;
    if (!box || box->GetRenders().empty()) return;
    m_curPageMemberUids.clear();
    box->Clear();
    m_subscribedUids.clear();
    DeleteTile(m_localRender);
    DeleteTile(m_focusRender);
}

void VideoStreamController::ClearAll() {
    m_svb->Clear();
    m_gvb->Clear();
    m_subscribedUids.clear();
    EmptyBox(m_stvb);
    EmptyBox(m_focusBox);
    EmptyBox(m_stvb2);
    for (VideoRender** field : {&m_localRender, &m_activeRender, &m_desktopRender, &m_peerRender,
                                &m_secondLocalRender, &m_secondActiveRender, &m_focusRender}) {
        DeleteTile(*field);
    }
    ResetFlatVideo();
}

void VideoStreamController::ClearAllExceptSlide() {
    EmptyBox(m_stvb);
    EmptyBox(m_stvb2);
    for (VideoRender** field : {&m_activeRender, &m_desktopRender, &m_peerRender, &m_secondLocalRender,
                                &m_secondActiveRender, &m_focusRender}) {
        DeleteTile(*field);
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
    DeleteTile(m_flatPreviewRender);
    DeleteTile(m_flatActiveRender);
    CheckAndClearActivePart();
}

void VideoStreamController::CheckAndClearActivePart() {
    if (!m_activeRender && !m_secondActiveRender && !m_flatActiveRender) {
        m_activeVideoUid.clear();
    }
}

void VideoStreamController::ShowTipsOnStaticVideoBox() {
    if (VideoRender* shown = m_stvb->GetRender()) {
        if (VideoRender** field = FieldOf(shown)) {
            DeleteTile(*field);
        } else {
            m_stvb->SetRender(nullptr);
            delete shown;
        }
    }
    m_stvb->ShowTips(wxGetTranslation(wxString::FromUTF8(kWaitingTip)));
}

// ---- local previews -----------------------------------------------------------------

void VideoStreamController::ApplyLocalMember(VideoRender* tile, bool setMuted) {
    const VexME::Member* local = LocalMember();
    if (setMuted) tile->SetMuted(local ? !local->audioOn : false);
    if (local && !local->videoOn) {
        tile->ShowAvatar();
    } else {
        AddPreviewAsync(tile);
    }
}

void VideoStreamController::DoPreview() {
    if (m_localRender) return;
    ShowLocalPreviewIn(m_stvb, m_previewTag, &m_localRender);
}

void VideoStreamController::ShowLocalPreviewIn(StaticVideoBox* box, const wxAny& tag, VideoRender** field) {
    VideoRender* tile = m_vrp->NewRender(tag, kStaticStyle, box->GetContainer());
    *field = tile;
    SetPreviewStopPlay(tile, field);
    box->SetRender(tile);
    tile->SetName(m_meeting->m_selfName);
    tile->SetDefaultAvatar(Utf8(RES_MEETING_DEFAULT_DEV_L_PNG));
    ApplyLocalMember(tile, true);
}

void VideoStreamController::PreviewInVideobox() {
    if (m_localRender) return;
    VideoRender* tile = m_vrp->NewRender(m_previewTag, kPagedStyle, GetVideoBox()->GetContainer());
    DoPreviewInVideobox(tile);
}

void VideoStreamController::DoPreviewInVideobox(VideoRender* tile) {
    m_localRender = tile;
    tile->SetName(m_meeting->m_selfName);
    SetPreviewStopPlay(tile, &m_localRender);
    if (!GetVideoBox()->AddRender(tile)) {
        wxLogWarning("The paged box is full; the local preview is not shown.");
        DeleteTile(m_localRender);
        return;
    }
    const VexME::Member* local = LocalMember();
    tile->SetMuted(local ? !local->audioOn : false);
    tile->SetDefaultAvatar(Utf8(RES_MEETING_DEFAULT_DEV_S_PNG));
    ApplyLocalMember(tile, false);
}

void VideoStreamController::AddPreviewAsync(VideoRender* tile) {
    unsigned tag = 0;
    if (!UnsignedTag(tile->Tag(), &tag)) {
        wxLogError("A preview tile's tag is not an unsigned number; no preview started.");
        return;
    }
    // Read here, on the GUI thread; the worker touches no tile.
    const VexME::NativeWindow window(tile->GetVideoHandle());
    const VexME::StretchContext stretch = SizeStretch(tile->GetVideoSize());
    TileLife life = LifeOf(tile);
    VexME::VexVideoManagerI* video = m_videoAgent;
    m_calls->Post([video, life, window, tag, stretch] {
        if (!life->load()) return;  // the tile went before its turn
        const int ret = video->startPreview(window, tag);
        video->setVideoPreviewStretch(tag, stretch);
        wxLogInfo("add preview return ret = %d", ret);
    });
}

void VideoStreamController::ResetPreviewRendererStretch(VideoRender* tile) {
    unsigned tag = 0;
    if (!tile || !UnsignedTag(tile->Tag(), &tag)) return;
    const VexME::StretchContext stretch = SizeStretch(tile->GetVideoSize());
    VexME::VexVideoManagerI* video = m_videoAgent;
    m_calls->Post([video, tag, stretch] { video->setVideoPreviewStretch(tag, stretch); });
}

void VideoStreamController::StopPreviewLater(unsigned tag) {
    VexME::VexVideoManagerI* video = m_videoAgent;
    m_calls->Post([video, tag] { video->stopPreview(tag); });
}

// ---- paging and subscriptions -------------------------------------------------------

MultiPageVideoBox* VideoStreamController::GetVideoBox() {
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
    SubscriberPeerVideo(static_cast<int>(cur <= last ? cur + 1 : last));
    HighlightByActiveAudio();
    RefreshHost();
}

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
    const bool isOnlyLocalRender = m_curPageMemberUids.empty() && onPage.empty() && m_localRender;
    wxLogDebug("isMemberSame: %d", isMemberSame ? 1 : 0);
    wxLogDebug("isOnlyLocalRender: %d", isOnlyLocalRender ? 1 : 0);
    if (isMemberSame || isOnlyLocalRender) return;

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
    std::vector<VideoRender*> leaving;
    for (VideoRender* t : held) {
        std::string uid;
        if (t == m_localRender) {
            if (!window.hasLocal) leaving.push_back(t);
            continue;
        }
        if (!StringTag(t->Tag(), &uid)) continue;
        const bool stays =
            std::any_of(onPage.begin(), onPage.end(), [&uid](const VexME::Member& m) { return m.uid == uid; });
        if (!stays) leaving.push_back(t);
    }
    const auto heldTileOf = [&held](const std::string& uid) -> VideoRender* {
        auto it = std::find_if(held.begin(), held.end(), [&uid](VideoRender* t) { return HasStringTag(t, uid); });
        return it != held.end() ? *it : nullptr;
    };
    const auto takeLeaving = [&leaving](VideoRender* tile) -> VideoRender* {
        auto it = std::find(leaving.begin(), leaving.end(), tile);
        if (it == leaving.end()) return nullptr;
        leaving.erase(it);
        return tile;
    };
    // First the leaving tiles of the new members' own places, then any other in page order.
    std::vector<VideoRender*> given(onPage.size(), nullptr);
    for (size_t i = 0; i < onPage.size(); ++i) {
        if (!heldTileOf(onPage[i].uid) && firstPlace + i < held.size()) given[i] = takeLeaving(held[firstPlace + i]);
    }
    std::vector<VideoRender*> tiles;
    std::vector<VideoRender*> kept;
    std::vector<std::pair<VideoRender*, VexME::Member>> created;
    std::vector<VideoRender*> afterQueuedStop;  // handed-over tiles whose old play ends on the worker
    if (window.hasLocal && m_localRender) tiles.push_back(m_localRender);
    for (size_t i = 0; i < onPage.size(); ++i) {
        const VexME::Member& m = onPage[i];
        VideoRender* tile = heldTileOf(m.uid);
        if (tile) {
            kept.push_back(tile);
        } else {
            tile = given[i] ? given[i] : (leaving.empty() ? nullptr : takeLeaving(leaving.front()));
            if (tile) {
                if (HandOverPagedTile(tile, m.uid)) afterQueuedStop.push_back(tile);
            } else {
                tile = m_vrp->NewRender(wxAny(m.uid), kPagedStyle, box->GetContainer());
            }
            created.emplace_back(tile, m);
        }
        tiles.push_back(tile);
    }

    box->SetCurPage(static_cast<int>(window.shownPage));
    if (window.hasLocal) {
        if (onPage.empty() && m_multiDisplay && (m_mediaMode == MEDIA_NONE || m_mediaMode == MEDIA_VIDEO)) {
            ShowTipsOnStaticVideoBox();
        }
        if (m_localRender) {
            box->SetRenders(tiles);
            ResetPreviewRendererStretch(m_localRender);
        } else {
            // In the paged look from the start: the boxes show every paged tile in it, and a
            // tile made in another rebuilds its strips and avatar part when the box sets it.
            VideoRender* local = m_vrp->NewRender(m_previewTag, kPagedStyle, box->GetContainer());
            m_localRender = local;
            local->SetName(m_meeting->m_selfName);
            SetPreviewStopPlay(local, &m_localRender);
            tiles.insert(tiles.begin(), local);
            box->SetRenders(tiles);
            const VexME::Member* self = LocalMember();
            local->SetMuted(self ? !self->audioOn : false);
            local->SetDefaultAvatar(Utf8(RES_MEETING_DEFAULT_DEV_S_PNG));
            ApplyLocalMember(local, false);
        }
    } else {
        box->SetRenders(tiles);
    }

    const bool gallery = m_videoViewState == VIEW_GALLERY;
    if (gallery) DoUpdateSubscriberVideosQuality(kept, PagedTileQuality(true, n));
    const uint32_t quality = PagedTileQuality(gallery, n);
    for (const auto& c : created) {
        const bool behind =
            std::find(afterQueuedStop.begin(), afterQueuedStop.end(), c.first) != afterQueuedStop.end();
        if (!c.second.local) DoSubscriberPeer(c.first, c.second, quality, true, behind);
    }
    m_subscribedUids = uids;
}

bool VideoStreamController::HandOverPagedTile(VideoRender* tile, const std::string& uid) {
    // The old member's stream (or the local preview) ends before the window is given again.
    const bool preview = UnsignedTag(tile->Tag());  // its stop goes to the engine-call worker
    tile->StopPlay();
    tile->SetTag(wxAny(uid));
    // Marks of the old member that the new one's subscription does not set again.
    tile->SetVolume(0);
    tile->SetNetworkState(true);
    tile->SetHost(false);
    return preview;
}

void VideoStreamController::SetPeerDefaultAvatar(VideoRender* tile, const VexME::Member& member) {
    tile->SetDefaultAvatar(Utf8(member.clientType == Participant::kDeviceClientType
                                    ? RES_MEETING_DEFAULT_DEV_L_PNG
                                    : RES_MEETING_DEFAULT_USER_L_PNG));
}

void VideoStreamController::DoSubscriberPeer(VideoRender* tile, const VexME::Member& member, uint32_t quality,
                                             bool alreadyInBox, bool afterQueuedStop) {
    (void)alreadyInBox;  // the page build hands over tiles already in the box
    const std::string uid = member.uid;
    const std::string name = member.displayName;
    tile->SetName(name);
    const bool small = GetViewMode() == Meeting::kSpeakerView;
    const bool device = member.clientType == Participant::kDeviceClientType;
    tile->SetDefaultAvatar(
        Utf8(device ? (small ? RES_MEETING_DEFAULT_DEV_S_PNG : RES_MEETING_DEFAULT_DEV_L_PNG)
                    : (small ? RES_MEETING_DEFAULT_USER_S_PNG : RES_MEETING_DEFAULT_USER_L_PNG)));
    tile->SetAvatar(member.avatarUrl);
    tile->SetMuted(!member.audioOn);
    tile->ShowAvatar();
    VexME::VexVideoManagerI* video = m_videoAgent;
    SetStopPlay(
        tile,
        [this](const wxAny& tag) {
            std::string gone;
            if (!StringTag(tag, &gone)) return;
            auto it = std::find(m_subscribedUids.begin(), m_subscribedUids.end(), gone);
            if (it != m_subscribedUids.end()) m_subscribedUids.erase(it);
        },
        [video](const wxAny& tag, VideoRender*) {
            std::string gone;
            if (!StringTag(tag, &gone)) return;
            video->unsubscribeVideoAsync(gone, [gone](int32_t code) {
                wxLogInfo("unsubscribeVideoAsync(%s) return %d.", gone, code);
            });
        });
    tile->SetQuality(static_cast<VideoRender::VideoQuality>(quality));
    SubscribePagedPeer(tile, uid, name, quality, afterQueuedStop);
    m_subscribedUids.push_back(uid);
}

void VideoStreamController::SubscribePagedPeer(VideoRender* tile, const std::string& uid,
                                               const std::string& name, uint32_t quality, bool afterQueuedStop) {
    VexME::VexVideoManagerI* video = m_videoAgent;
    const VexME::NativeWindow window(tile->GetVideoHandle());
    VexME::Completion done = [video, uid, name, quality](int32_t code) {
        if (code == 0) {
            video->setVideoOutputStretch(uid, FixedStretch());
            wxLogInfo("subscribeVideo(%s[%s]) quality %d success.", wxString::FromUTF8(name), uid,
                      static_cast<int>(quality));
        } else {
            wxLogWarning("subscribeVideoAsync(%s[%s]) quality %d failed with %d", wxString::FromUTF8(name),
                         uid, static_cast<int>(quality), code);
        }
    };
    if (!afterQueuedStop) {
        video->subscribeVideoAsync(uid, window, quality, done);
        return;
    }
    // Behind the preview stop of the window's last play, unless the tile has gone meanwhile.
    TileLife life = LifeOf(tile);
    m_calls->Post([video, life, uid, window, quality, done] {
        if (life->load()) video->subscribeVideoAsync(uid, window, quality, done);
    });
}

void VideoStreamController::DoUpdateSubscriberVideosQuality(std::vector<VideoRender*> tiles,
                                                            uint32_t quality) {
    VexME::VexVideoManagerI* video = m_videoAgent;
    for (VideoRender* tile : tiles) {
        std::string uid;
        if (!StringTag(tile->Tag(), &uid) || static_cast<uint32_t>(tile->Quality()) == quality) continue;
        tile->SetQuality(static_cast<VideoRender::VideoQuality>(quality));
        TileLife life = LifeOf(tile);
        m_calls->Post([video, life, uid, quality] {
            if (!life->load()) return;  // unsubscribed meanwhile
            const int ret = video->updateSubscribeQuality(uid, quality, 0);
            wxLogDebug("update %d subscribeVideo(%s) ret: %d", static_cast<int>(quality), uid, ret);
        });
    }
}

void VideoStreamController::RemoveInvalidVideo() {
    const auto& members = m_meeting->m_members;
    const size_t n = members.size();
    const unsigned cur = GetCurPage();
    const unsigned s = GetPageSize();
    const unsigned last = CalcMaxPages();
    size_t start = 0;
    if (cur == last) {
        start = s < n ? n - s : static_cast<size_t>(cur - 1) * s;
    } else if (cur < last) {
        start = static_cast<size_t>(cur - 1) * s;
    }
    const std::vector<std::string> subscribed = m_subscribedUids;
    for (const std::string& uid : subscribed) {
        bool valid = false;
        for (size_t i = start; i < n && !valid; ++i) valid = members[i].uid == uid;
        if (valid) continue;
        auto it = std::find(m_subscribedUids.begin(), m_subscribedUids.end(), uid);
        if (it != m_subscribedUids.end()) m_subscribedUids.erase(it);
        GetVideoBox()->RemoveRender(uid);
    }
}

void VideoStreamController::UnsubscriberPeerVideos() {
    const std::vector<std::string> subscribed = m_subscribedUids;  // each destroyed tile erases its uid
    for (const std::string& uid : subscribed) {
        GetVideoBox()->RemoveRender(uid);
    }
    m_subscribedUids.clear();
}

void VideoStreamController::SubscribePeerInto(VideoRender* tile, const VexME::Member& member,
                                              VideoRender** field) {
    const std::string uid = member.uid;
    const std::string name = member.displayName;
    SetPeerDefaultAvatar(tile, member);
    tile->SetAvatar(member.avatarUrl);
    tile->SetMuted(!member.audioOn);
    tile->ShowAvatar();
    VexME::VexVideoManagerI* video = m_videoAgent;
    SubscribeSinglePeer(tile, uid, name);
    SetStopPlay(
        tile,
        [field, tile](const wxAny&) {
            if (*field == tile) *field = nullptr;
        },
        [video, name](const wxAny& tag, VideoRender*) {
            std::string gone;
            if (!StringTag(tag, &gone)) return;
            video->unsubscribeVideoAsync(gone, [gone, name](int32_t) {
                wxLogInfo("unsubscribeVideoAsync(%s[%s]) success.", wxString::FromUTF8(name), gone);
            });
        });
}

void VideoStreamController::SubscribeSinglePeer(VideoRender* tile, const std::string& uid,
                                                const std::string& name) {
    m_videoAgent->subscribeVideoAsync(
        uid, tile->GetVideoHandle(), kSinglePeerQuality, [uid, name](int32_t code) {
            if (code == 0) {
                wxLogInfo("subscribeVideoAsync(%s[%s]) success.", wxString::FromUTF8(name), uid);
            } else {
                wxLogWarning("subscribeVideoAsync(%d[%s]) return unsuccess: %s", code,
                             wxString::FromUTF8(name), uid);
            }
        });
}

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
    DeleteTile(m_peerRender);  // one subscription per member
    VideoRender* tile = m_vrp->NewRender(wxAny(peer->uid), kStaticStyle, box->GetContainer());
    m_peerRender = tile;
    tile->SetName(peer->displayName);
    box->SetRender(tile);
    SubscribePeerInto(tile, *peer, &m_peerRender);
}

void VideoStreamController::SubscriberFlatVideo() {
    const size_t n = m_meeting->m_members.size();
    if (n <= 1 && !m_flatPreviewRender) {
        EmptyFlatBox();
        DeleteTile(m_flatActiveRender);
        VideoRender* tile = m_vrp->NewRender(m_previewTag, kPagedStyle, m_fvb->GetContainer());
        m_flatPreviewRender = tile;
        SetPreviewStopPlay(tile, &m_flatPreviewRender, "remove flat preview video. %d");
        m_fvb->SetRender(tile);
        tile->SetDefaultAvatar(Utf8(RES_MEETING_DEFAULT_DEV_S_PNG));
        tile->SetName(m_meeting->m_selfName);
        ApplyLocalMember(tile, false);
        m_fvb->SetSpeaker(m_meeting->m_selfName);
    } else if (n >= 2 && !m_flatActiveRender) {
        EmptyFlatBox();
        DeleteTile(m_flatPreviewRender);
        VideoRender* tile = m_vrp->NewRender(m_activeTag, kPagedStyle, m_fvb->GetContainer());
        m_flatActiveRender = tile;
        VexME::VexVideoManagerI* video = m_videoAgent;
        std::weak_ptr<int> alive = m_alive;
        SetStopPlay(
            tile,
            [this, tile](const wxAny&) {
                if (m_flatActiveRender == tile) m_flatActiveRender = nullptr;
            },
            [video, slot = TagSlotOf(tile)](const wxAny&, VideoRender* stopped) {
                StopTagged(
                    slot, [video](uint32_t tag, std::function<void()> release) { EndActiveVideo(video, tag, release); },
                    stopped->HoldWindow());
            });
        m_fvb->SetRender(tile);
        SubscribeFlatActive(tile);
    }
}

void VideoStreamController::SubscribeFlatActive(VideoRender* tile) {
    std::shared_ptr<TaggedSubscription> subscription = NewTaggedSubscription(tile);
    std::weak_ptr<int> alive = m_alive;
    m_videoAgent->subscribeActiveVideoAsync(
        tile->GetVideoHandle(), kFlatActiveQuality, [this, alive, subscription](int32_t code, uint32_t tag) {
            wxLogInfo("subscriberAcitveVideo in FlatVideobox %d return %d", static_cast<int>(tag), code);
            subscription->Answer(code, tag);
            if (code != 0) return;
            PostWhileAlive(alive, [this, tag] {
                m_activeTag = wxAny(static_cast<unsigned>(tag));
                if (m_flatActiveRender) {
                    VexME::VexVideoManagerI* video = m_videoAgent;
                    const VexME::StretchContext stretch = SizeStretch(m_flatActiveRender->GetVideoSize());
                    m_calls->Post([video, tag, stretch] { video->setActiveVideoOutputStretch(tag, stretch); });
                }
            });
        });
}

void VideoStreamController::SubscriberStaticActiveVideo() {
    DoSubscriberStaticActiveVideo(m_stvb, m_activeRender, m_activeTag);
}

void VideoStreamController::SubscriberStaticActiveVideo2() {
    DoSubscriberStaticActiveVideo(m_stvb2, m_secondActiveRender, m_secondActiveTag);
}

void VideoStreamController::DoSubscriberStaticActiveVideo(StaticVideoBox* box, VideoRender*& field,
                                                          wxAny& tagField) {
    if (!box) return;
    if (!field) field = m_vrp->NewRender(tagField, kStaticStyle, box->GetContainer());
    VideoRender* tile = field;
    box->SetRender(tile);
    VexME::VexVideoManagerI* video = m_videoAgent;
    VideoRender** fieldPtr = &field;
    wxAny* tagPtr = &tagField;
    SetStopPlay(
        tile,
        [fieldPtr, tile](const wxAny&) {
            if (*fieldPtr == tile) *fieldPtr = nullptr;
        },
        [video, slot = TagSlotOf(tile)](const wxAny&, VideoRender* stopped) {
            StopTagged(
                slot, [video](uint32_t tag, std::function<void()> release) { EndActiveVideo(video, tag, release); },
                stopped->HoldWindow());
        });
    SubscribeActiveInto(tile, fieldPtr, tagPtr);
}

void VideoStreamController::SubscribeActiveInto(VideoRender* tile, VideoRender** fieldPtr, wxAny* tagPtr) {
    VexME::VexVideoManagerI* video = m_videoAgent;
    TileLife life = LifeOf(tile);
    std::shared_ptr<TaggedSubscription> subscription = NewTaggedSubscription(tile);
    std::weak_ptr<int> alive = m_alive;
    std::shared_ptr<EngineCallQueue> calls = m_calls;
    video->subscribeActiveVideoAsync(
        tile->GetVideoHandle(), kActiveQuality,
        [alive, life, subscription, calls, video, fieldPtr, tagPtr, tile](int32_t code, uint32_t tag) {
            subscription->Answer(code, tag);
            if (code != 0) {
                wxLogWarning("subscribeActiveVideoAsync failed with %d", code);
                return;
            }
            PostWhileAlive(alive, [life, calls, video, fieldPtr, tagPtr, tile, tag] {
                if (!life->load()) return;  // ended with its tile
                *tagPtr = wxAny(static_cast<unsigned>(tag));
                if (*fieldPtr == tile) tile->SetTag(wxAny(static_cast<unsigned>(tag)));
                calls->Post([video, tag] { video->setActiveVideoOutputStretch(tag, FixedStretch()); });
                wxLogInfo("subscribeActiveVideoAsync success. tag=%u", tag);
            });
        });
}

void VideoStreamController::UnsubscriberActiveVideo() {
    if (m_activeRender) {
        if (m_stvb->GetRender() == m_activeRender) m_stvb->SetRender(nullptr);
        if (m_stvb2 && m_stvb2->GetRender() == m_activeRender) m_stvb2->SetRender(nullptr);
    }
    DeleteTile(m_activeRender);
    CheckAndClearActivePart();
}

void VideoStreamController::UnsubscriberActiveVideo2() {
    DeleteTile(m_secondActiveRender);
    CheckAndClearActivePart();
}

// ---- member state on tiles ----------------------------------------------------------

std::vector<VideoRender*> VideoStreamController::TilesOf(const std::string& uid) {
    std::vector<VideoRender*> tiles;
    if (uid == m_activeVideoUid) {
        for (VideoRender* t : {m_activeRender, m_flatActiveRender, m_secondActiveRender}) {
            if (t) tiles.push_back(t);
        }
    }
    if (HasStringTag(m_peerRender, uid)) tiles.push_back(m_peerRender);
    const bool local = uid == m_meeting->m_selfUid;
    if (local) {
        for (VideoRender* t : {m_localRender, m_secondLocalRender, m_flatPreviewRender}) {
            if (t) tiles.push_back(t);
        }
    }
    if (m_focusRender && (HasStringTag(m_focusRender, uid) || (local && UnsignedTag(m_focusRender->Tag())))) {
        tiles.push_back(m_focusRender);
    }
    VideoRender* paged = FindPagedTile(uid);
    if (paged && std::find(tiles.begin(), tiles.end(), paged) == tiles.end()) tiles.push_back(paged);
    return tiles;
}

void VideoStreamController::SetAudioMuted(const std::string& uid, bool muted) {
    if (!Usable()) return;
    for (VideoRender* t : TilesOf(uid)) t->SetMuted(muted);
}

void VideoStreamController::SetLocalMuted(bool muted) {
    if (!Usable()) return;
    for (VideoRender* t : {m_localRender, m_secondLocalRender, m_flatPreviewRender}) {
        if (t) t->SetMuted(muted);
    }
}

void VideoStreamController::SetVolume(const std::string& uid, int level) {
    if (!Usable()) return;
    for (VideoRender* t : TilesOf(uid)) t->SetVolume(level);
}

void VideoStreamController::SetAllAudioMuted() {
    if (!Usable()) return;
    const std::string& self = m_meeting->m_selfUid;
    if (m_peerRender) m_peerRender->SetMuted(true);
    for (VideoRender* t : GetVideoBox()->GetRenders()) {
        std::string uid;
        if (StringTag(t->Tag(), &uid) && uid != self) t->SetMuted(true);
    }
    std::string focused;
    if (m_focusRender && StringTag(m_focusRender->Tag(), &focused) && focused != self)
        m_focusRender->SetMuted(true);
}

void VideoStreamController::OnVideoQuality(const std::string& uid, bool good) {
    if (!Usable()) return;
    if (VideoRender* t = FindPagedTile(uid)) t->SetNetworkState(good);
    if (HasStringTag(m_peerRender, uid)) m_peerRender->SetNetworkState(good);
    if (HasStringTag(m_focusRender, uid)) m_focusRender->SetNetworkState(good);
}

void VideoStreamController::OnActiveVideoQuality(bool good) {
    if (!Usable()) return;
    for (VideoRender* t : {m_activeRender, m_flatActiveRender, m_secondActiveRender}) {
        if (t) t->SetNetworkState(good);
    }
}

namespace {
void ShowOrHideAvatar(VideoRender* tile, bool muted) {
    if (!tile) return;
    if (muted) {
        tile->ShowAvatar();
    } else {
        tile->HideAvatar();
    }
}
}  // namespace

void VideoStreamController::SetVideoMuted(const std::string& uid, bool muted) {
    if (!Usable()) return;
    const bool local = uid == m_meeting->m_selfUid;
    if (HasStringTag(m_peerRender, uid)) ShowOrHideAvatar(m_peerRender, muted);
    if (local) ShowOrHideAvatar(m_localRender, muted);
    if (HasStringTag(m_focusRender, uid)) ShowOrHideAvatar(m_focusRender, muted);
    if (uid == m_activeVideoUid) SetActiveVideoMuted(muted);
    if (local) SetLocalVideoMuted(muted);
    ShowOrHideAvatar(FindPagedTile(uid), muted);
}

void VideoStreamController::SetActiveVideoMuted(bool muted) {
    if (!Usable()) return;
    for (VideoRender* t : {m_activeRender, m_secondActiveRender, m_flatActiveRender}) {
        ShowOrHideAvatar(t, muted);
    }
}

void VideoStreamController::SetLocalVideoMuted(bool muted) {
    if (!Usable()) return;
    unsigned previewTag = kPreviewTag;
    unsigned secondTag = kSecondPreviewTag;
    UnsignedTag(m_previewTag, &previewTag);
    UnsignedTag(m_secondPreviewTag, &secondTag);
    for (VideoRender* t : {m_localRender, m_secondLocalRender, m_flatPreviewRender}) {
        if (!t) continue;
        if (!muted) {
            AddPreviewAsync(t);
            t->HideAvatar();
        } else {
            t->ShowAvatar();
            StopPreviewLater(t == m_secondLocalRender ? secondTag : previewTag);
        }
    }
    if (m_focusRender && UnsignedTag(m_focusRender->Tag())) {
        if (!muted) {
            m_focusRender->HideAvatar();
            AddPreviewAsync(m_focusRender);
        } else {
            StopPreviewLater(previewTag);
            m_focusRender->ShowAvatar();
        }
    }
}

void VideoStreamController::SetHost(const std::string& hostUid) {
    if (!Usable()) return;
    const bool some = !hostUid.empty();
    const bool localHost = some && hostUid == m_meeting->m_selfUid;
    for (VideoRender* t : {m_localRender, m_secondLocalRender, m_flatPreviewRender}) {
        if (t) t->SetHost(localHost);
    }
    const bool activeHost = some && hostUid == m_activeVideoUid;
    for (VideoRender* t : {m_activeRender, m_flatActiveRender, m_secondActiveRender}) {
        if (t) t->SetHost(activeHost);
    }
    if (m_peerRender) m_peerRender->SetHost(HasStringTag(m_peerRender, hostUid));
    if (m_focusRender) {
        m_focusRender->SetHost(UnsignedTag(m_focusRender->Tag()) ? localHost
                                                                 : HasStringTag(m_focusRender, hostUid));
    }
    for (VideoRender* t : GetVideoBox()->GetRenders()) {
        std::string uid;
        if (t != m_localRender && StringTag(t->Tag(), &uid)) t->SetHost(some && uid == hostUid);
    }
}

void VideoStreamController::OnActiveVideo(const std::string& uid, bool videoMuted) {
    if (!Usable()) return;
    m_activeVideoUid = uid;
    VexME::Member member;
    if (const VexME::Member* found = FindMember(uid)) member = *found;
    for (VideoRender* t : {m_activeRender, m_flatActiveRender, m_secondActiveRender}) {
        if (!t) continue;
        t->SetMuted(!member.audioOn);
        t->SetName(member.displayName);
        SetPeerDefaultAvatar(t, member);
        t->SetAvatar(member.avatarUrl);
        if (t == m_flatActiveRender) {
            m_fvb->SetSpeaker(member.displayName);
            wxLogInfo("active video uuid = %s", uid);
        }
    }
    SetActiveVideoMuted(videoMuted);
    RefreshHost();
    if (uid == m_meeting->m_selfUid) {
        GetVideoBox()->Highlight();
    } else {
        GetVideoBox()->Highlight(uid);
    }
    HighlightByActiveAudio();
}

void VideoStreamController::OnActiveAudio(const std::vector<std::string>& uids) {
    if (!Usable()) return;
    m_activeAudioUid = uids.empty() ? std::string() : uids.front();
    HighlightByActiveAudio();
    if (!uids.empty() && m_flatActiveRender) {
        m_fvb->SetSpeaker(m_meeting->GetName(uids.front()));
    }
}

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

void VideoStreamController::OnAvatarDownloaded(const std::string& url) {
    if (!Usable()) return;
    std::vector<VideoRender*> tiles = {m_localRender,  m_secondLocalRender,  m_flatPreviewRender,
                                       m_activeRender, m_secondActiveRender, m_flatActiveRender,
                                       m_peerRender,   m_focusRender};
    for (VideoRender* t : GetVideoBox()->GetRenders()) {
        if (std::find(tiles.begin(), tiles.end(), t) == tiles.end()) tiles.push_back(t);
    }
    for (VideoRender* t : tiles) {
        if (t && t->GetAvatar() == url) t->SetAvatar(url);
    }
}

// ---- focus --------------------------------------------------------------------------

void VideoStreamController::FocusVideo(const wxAny& tag) {
    if (!Usable()) return;
    if (m_meeting->m_members.size() < 2) return;
    unsigned number = 0;
    std::string uid;
    if (UnsignedTag(tag, &number)) {
        wxLogDebug("focus intUuid: %d", static_cast<int>(number));
        const bool refused = SameUnsigned(m_activeTag, number) || SameUnsigned(m_secondActiveTag, number) ||
                             SameUnsigned(m_desktopTag, number) ||
                             (m_desktopRender && SameUnsigned(m_desktopRender->Tag(), number)) ||
                             (m_flatActiveRender && SameUnsigned(m_flatActiveRender->Tag(), number)) ||
                             (m_flatPreviewRender && SameUnsigned(m_flatPreviewRender->Tag(), number)) ||
                             (m_multiDisplay && SameUnsigned(m_secondPreviewTag, number));
        if (refused) return;
    } else if (StringTag(tag, &uid)) {
        bool present = false;
        for (const auto& m : m_meeting->m_members) present = present || (!m.local && m.uid == uid);
        if (!present) {
            wxLogInfo("focus refused: member %s is not in the meeting.", uid);
            return;
        }
    } else {
        wxLogInfo("focus refused: the tile has no member tag.");
        return;
    }

    m_curPageMemberUids.clear();
    m_pageBeforeFocus = static_cast<int>(GetCurPage());
    GetVideoBox()->Clear();
    UnsubscriberPeerVideos();
    if (m_multiDisplay) {
        UnsubscribeVideosOnSecondDisplay();
    } else {
        ClearAll();
    }
    DoFocusVideo(tag);

    if (wxApp* app = wxTheApp) {
        auto* toast = new ToastEvent();
        toast->m_messages.push_back(wxGetTranslation(wxString::FromUTF8(kFocusHint)));
        toast->m_icon = RES_TOAST_DCLICK_SCREEN_PNG;
        toast->m_secondDisplay = m_multiDisplay;
        app->QueueEvent(toast);
    }
}

void VideoStreamController::DoFocusVideo(const wxAny& tag) {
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
        VideoRender* tile = m_vrp->NewRender(wxAny(member->uid), kStaticStyle, m_focusBox->GetContainer());
        m_focusRender = tile;
        tile->SetName(member->displayName);
        m_focusBox->SetRender(tile);
        SubscribePeerInto(tile, *member, &m_focusRender);
    } else {
        ShowLocalPreviewIn(m_focusBox, tag, &m_focusRender);
    }
    RefreshHost();
}

void VideoStreamController::RemoveFocusVideo() {
    m_focusTag = wxAny(0);
    EmptyBox(m_focusBox);
    DeleteTile(m_focusRender);
}

void VideoStreamController::UnFocusVideo(const wxAny& tag, bool force) {
    if (!Usable()) return;
    std::string a;
    std::string b;
    unsigned x = 0;
    unsigned y = 0;
    const bool match = (StringTag(tag, &a) && StringTag(m_focusTag, &b) && a == b) ||
                       (UnsignedTag(tag, &x) && UnsignedTag(m_focusTag, &y) && x == y);
    if (!match && !force) return;
    RemoveFocusVideo();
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
    if ((enable && !box) || (!enable && box)) {
        wxLogError("should set display mode with second static video box correct.");
        if (enable) return;  // two displays need the second box
        box = nullptr;
    }
    if (enable == m_multiDisplay) return;
    if (!enable) {
        // The second display's tiles go (their previews and subscriptions with them)
        // before its box is forgotten: nothing keeps drawing into an unused window.
        if (m_stvb2) {
            if (VideoRender* shown = m_stvb2->GetRender()) {
                m_stvb2->SetRender(nullptr);
                if (VideoRender** field = FieldOf(shown)) DeleteTile(*field);
            }
        }
        DeleteTile(m_secondLocalRender);
        DeleteTile(m_secondActiveRender);
        CheckAndClearActivePart();
    }
    m_multiDisplay = enable;
    m_stvb2 = box;
    OnDisplayModeChanged();
}

void VideoStreamController::OnDisplayModeChanged() {
    m_curPageMemberUids.clear();
    if (m_multiDisplay) {
        ToMultiDisplay();
    } else {
        ToSingleDisplay();
    }
}

void VideoStreamController::ToMultiDisplay() {
    const size_t n = m_meeting->m_members.size();
    if (m_mediaMode == MEDIA_VIDEO) {
        switch (m_videoViewState) {
            case VIEW_GALLERY:
                if (n <= 1) {
                    ShowTipsOnStaticVideoBox();
                    UnsubscriberActiveVideo();
                } else if (!m_activeRender) {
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
                if (m_focusRender) RemoveFocusVideo();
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
    RefreshHost();
}

void VideoStreamController::ToSingleDisplay() {
    if (m_focusRender) RemoveFocusVideo();
    if (m_mediaMode == MEDIA_VIDEO) {
        switch (m_videoViewState) {
            case VIEW_LOCAL_ONLY:
                DoPreview();
                break;
            case VIEW_TWO_MEMBERS:
                PreviewInVideobox();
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
        UnsubscriberPeerVideos();
        m_svb->Clear();
        m_gvb->Clear();
        DeleteTile(m_localRender);
        SubscriberFlatVideo();
    }
}

void VideoStreamController::SubscriberVideosOnSecondDisplay() {
    if (!m_stvb2) {
        wxLogError("m_stvb2: the second display's box is missing; nothing is shown there.");
        return;
    }
    if (m_multiDisplay && m_focusRender) return;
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
            if (!m_peerRender) {
                EmptyBox(m_stvb2);
                DeleteTile(m_secondActiveRender);
                DeleteTile(m_secondLocalRender);
                CheckAndClearActivePart();
                m_svb->Clear();
                m_gvb->Clear();
                SubSinglePeer(true);
            }
            PreviewInVideobox();
        } else {
            PreviewLocalVideoOnSecondDisplay();
            if (!m_peerRender) SubSinglePeer(false);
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
    if (m_secondActiveRender && m_stvb2->GetRender() == m_secondActiveRender) return;
    EmptyBox(m_stvb2);
    DeleteTile(m_secondLocalRender);
    DeleteTile(m_peerRender);
    SubscriberStaticActiveVideo2();
}

void VideoStreamController::PreviewLocalVideoOnSecondDisplay() {
    if (m_secondLocalRender) return;
    EmptyBox(m_stvb2);
    DeleteTile(m_secondActiveRender);
    DeleteTile(m_peerRender);
    CheckAndClearActivePart();
    m_svb->Clear();
    m_gvb->Clear();
    PreviewSecondStaticLocalVideo();
}

void VideoStreamController::PreviewSecondStaticLocalVideo() {
    if (!m_stvb2 || m_secondLocalRender) return;
    ShowLocalPreviewIn(m_stvb2, m_secondPreviewTag, &m_secondLocalRender);
}

void VideoStreamController::UnsubscribeVideosOnSecondDisplay() {
    EmptyBox(m_stvb2);
    DeleteTile(m_secondActiveRender);
    DeleteTile(m_peerRender);
    DeleteTile(m_secondLocalRender);
    m_svb->Clear();
    DeleteTile(m_localRender);
    CheckAndClearActivePart();
}

// ---- statistics ---------------------------------------------------------------------

bool VideoStreamController::ToggleStatistics() {
    const bool on = !m_statistics.load();
    m_statistics.store(on);
    return on;
}

void VideoStreamController::UpdateStatistics() {
    if (!Usable() || !m_statistics.load()) return;
    if (m_mediaMode == MEDIA_SENDING_SHARE || m_mediaMode == MEDIA_RECEIVING_SHARE) return;
    VexME::VexVideoManagerI* video = m_videoAgent;
    m_calls->Post([video] {
        video->getSendStatistics();
        video->getReceiveStatistics();
    });
}

}  // namespace Fenwyr
}  // namespace Veltrano
