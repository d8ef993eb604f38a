#pragma once

// Which member's video is shown in which tile of the meeting screen, at which quality.
//
// One controller per meeting screen: the application makes it when the meeting panel
// with its boxes exists and deletes it when the meeting ends. It creates the tiles
// through the tile factory, hands each tile's native window to the media engine as a
// subscription or a camera preview, and releases a stream only by destroying its tile
// (every tile runs its stop-play function when it goes, by the controller's hand or by
// a box's).
//
// Threads: every public operation runs on the GUI thread. Engine completions that
// record a tag or touch a tile come back as RunFunctionEvent closures queued on the
// application and do nothing once the controller has gone. Preview starts, stops and
// stretches, quality changes and statistics queries go to the engine through one ordered call
// queue of the controller, so a stop never overtakes the start it ends and the GUI thread never
// waits for the engine; a start whose tile has gone meanwhile is not made. A tile whose stop is
// still on its way (queued behind a slow call, or an active video or share subscription whose
// tag the engine has not given yet, which it ends when the tag comes) holds its window: the
// tile goes from the screen at once, its window, hidden, once the engine has let go of it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/any.h>
#include <wx/string.h>

#include "VexMediaEngine.h"
#include "model/Meeting.h"

class wxWindow;

namespace Veltrano {

class VideoRender;
class VideoRenderProvider;
class StaticVideoBox;
class MultiPageVideoBox;

namespace Fenwyr {

class FlatVideoBox;
class EngineCallQueue;
class TaggedSubscription;

// The peers of one page of a paged box.
struct PageWindowResult {
    unsigned shownPage = 1;  // the page actually shown (a request past the end shows the last)
    size_t firstPeer = 0;    // index into the peers (members without the local one)
    size_t peerCount = 0;    // how many peers from firstPeer on
    bool hasLocal = false;   // page 1 begins with the local tile
};

// The page window of a paged box of page size `pageSize` over `members` members (the
// local one included) of whom `peers` are peers, for the requested page (from 1). The
// last page is always full: it may repeat peers of the page before it.
PageWindowResult PageWindow(size_t members, size_t peers, unsigned pageSize, unsigned page);

// Pages of a paged box: members / pageSize rounded up, at least 1.
unsigned MaxPages(size_t members, unsigned pageSize);

// Subscription quality (lines) of the peer tiles of a paged box with `members` members.
uint32_t PagedTileQuality(bool gallery, size_t members);

class VideoStreamController {
public:
    // Fixed tags of the client's own tiles.
    static constexpr unsigned kPreviewTag = 1602;        // local preview tiles of the main display
    static constexpr unsigned kSecondPreviewTag = 2020;  // local preview tile of the second display
    static constexpr unsigned kDesktopTag = 2016;        // first received-share tile
    // Style flags of new tiles (bit 0 header, bit 1 footer, bit 2 avatar).
    static constexpr unsigned kStaticStyle = 5;  // big, focus and second-display tiles
    static constexpr unsigned kPagedStyle = 7;   // paged and floating tiles

    // What the meeting screen shows (MediaMode()).
    enum MediaMode {
        MEDIA_NONE = 0,
        MEDIA_VIDEO = 1,
        MEDIA_SENDING_SHARE = 2,
        MEDIA_RECEIVING_SHARE = 3,
        MEDIA_WHITEBOARD = 4
    };
    // The layout of the video view (ViewState()).
    enum ViewState {
        VIEW_FOCUS = 0,
        VIEW_LOCAL_ONLY = 1,
        VIEW_TWO_MEMBERS = 2,
        VIEW_BIG_AND_STRIP = 3,
        VIEW_GALLERY = 4
    };
    // ClearVideoBoxVideo's boxes.
    enum VideoBoxType { BOX_GALLERY = 0, BOX_STRIP = 1 };

    // `gvb` is the gallery (a GalleryVideoBox), `svb` the slide strip. The boxes belong
    // to the meeting panel and the managers to the engine; all must
    // outlive the controller. A missing one is refused with an Error line: the
    // controller then shows nothing and calls nothing.
    VideoStreamController(Meeting& meeting, VexME::VexVideoManagerI* video,
                          VexME::VexDesktopManagerI* desktop, VexME::VexAudioManagerI* audio,
                          VideoRenderProvider* vrp, StaticVideoBox* stvb, MultiPageVideoBox* svb,
                          FlatVideoBox* fvb, MultiPageVideoBox* gvb, StaticVideoBox* focusBox);
    // Releases every tile (and so every subscription and preview) of the meeting.
    virtual ~VideoStreamController();
    VideoStreamController(const VideoStreamController&) = delete;
    VideoStreamController& operator=(const VideoStreamController&) = delete;

    // ---- layout -------------------------------------------------------------------
    // Lays the screen out again for the meeting's view state and view mode; keepFocus
    // keeps a focused tile (the member list changed).
    virtual void OnViewChanged(bool keepFocus);
    // The member list changed (keeps a focus).
    virtual void OnParticipantsChanged();
    // A member left: ends the focus on that member.
    virtual void OnParticipantsLeave(const std::string& uid);
    // Page buttons of the current paged box.
    virtual void PageLeft();
    virtual void PageRight();

    // ---- member state on tiles ----------------------------------------------------
    virtual void SetAudioMuted(const std::string& uid, bool muted);
    virtual void SetLocalMuted(bool muted);
    virtual void SetAllAudioMuted();
    virtual void SetVolume(const std::string& uid, int level);
    virtual void SetVideoMuted(const std::string& uid, bool muted);
    virtual void SetLocalVideoMuted(bool muted);
    virtual void SetActiveVideoMuted(bool muted);
    // Marks the member of `hostUid` as the host on the tiles ("" for none).
    virtual void SetHost(const std::string& hostUid);
    virtual void OnActiveVideo(const std::string& uid, bool videoMuted);
    virtual void OnActiveAudio(const std::vector<std::string>& uids);
    virtual void OnVideoQuality(const std::string& uid, bool good);
    virtual void OnActiveVideoQuality(bool good);
    virtual void OnAvatarDownloaded(const std::string& url);
    void HighlightByActiveAudio();
    void DeHighlightAllRenderer();

    // ---- focus --------------------------------------------------------------------
    // A double-click on the tile of `tag`: shows it alone in the focus box.
    virtual void FocusVideo(const wxAny& tag);
    // Ends the focus when `tag` is the focused tile's (or always with force).
    virtual void UnFocusVideo(const wxAny& tag, bool force);
    bool HasFocusVideo() const { return m_focusRender != nullptr; }

    // ---- second display and statistics --------------------------------------------
    // Uses (enable with the second display's big box) or stops using the second display.
    virtual void EnableMultiDisplay(bool enable, StaticVideoBox* box);
    // Inverts the statistics switch; returns the new value.
    virtual bool ToggleStatistics();
    // The statistics timer: queries the engine's statistics while they are on.
    virtual void UpdateStatistics();

    // ---- state, for the application and tests -------------------------------------
    int MediaMode() const { return m_mediaMode; }
    int ViewState() const { return m_videoViewState; }
    bool MultiDisplay() const { return m_multiDisplay; }
    const std::vector<std::string>& SubscribedUids() const { return m_subscribedUids; }
    const std::string& ActiveVideoUid() const { return m_activeVideoUid; }
    // Waits until the engine calls queued so far have been made (tests).
    bool WaitEngineCalls(int timeoutMs = 5000);

    // Back to the initial state (nothing shown).
    void Reset();

    // A controller without boxes that shows nothing and calls nothing (a meeting screen
    // without video boxes, doubles in the application's tests).
    VideoStreamController();

private:
    bool Usable() const { return m_usable; }
    // Layouts.
    void OnVideo();
    void OnSharing();
    void OnWhiteboard();
    void GalleryMode();
    // Drops the tiles of members no longer in the page window and fills the current page
    // (the last page when the current one is gone).
    void RefillCurrentPage();
    void B1S4Mode();
    void P2PMode();
    void ShowLocalVideoOnly();
    void SendShareMode();
    void RecvShareMode();
    void SubscriberDesktop();
    void StopSharingSending();
    // Emptying.
    void ExitVideoMode();
    void ExitRecvSharingMode();
    void ExitWhiteboardMode();
    void ClearVideoBoxVideo(int type);
    void ClearAll();
    void ClearAllExceptSlide();
    void ClearMainScreenVideos();
    void ResetFlatVideo();
    void CheckAndClearActivePart();
    void ShowTipsOnStaticVideoBox();
    // Local previews.
    void DoPreview();
    // A local preview tile (large default avatar, name, mark, preview) shown in `box`.
    void ShowLocalPreviewIn(StaticVideoBox* box, const wxAny& tag, VideoRender** field);
    void PreviewInVideobox();
    void DoPreviewInVideobox(VideoRender* tile);
    void AddPreviewAsync(VideoRender* tile);
    void ResetPreviewRendererStretch(VideoRender* tile);
    void ApplyLocalMember(VideoRender* tile, bool setMuted);
    // stopPreview after every preview call asked for before it.
    void StopPreviewLater(unsigned tag);
    void EmptyFlatBox();
    int GetViewMode() const;
    // Paging and subscriptions.
    unsigned CalcMaxPages();
    unsigned GetPageSize();
    unsigned GetCurPage();
    MultiPageVideoBox* GetVideoBox();
    void SubscriberPeerVideo(int page);
    bool CheckCachePageMembersSame(const std::vector<VexME::Member>& members) const;
    void RemoveInvalidVideo();
    void UnsubscriberPeerVideos();
    // afterQueuedStop: the tile's last play was a preview, whose stop went to the engine-call
    // worker; the subscription queues behind it.
    void DoSubscriberPeer(VideoRender* tile, const VexME::Member& member, uint32_t quality,
                          bool alreadyInBox, bool afterQueuedStop = false);
    void SetPeerDefaultAvatar(VideoRender* tile, const VexME::Member& member);
    // A paged tile leaving the page (a peer's, or the local one), made ready for the peer
    // `uid`: its stream or preview ended, its tag `uid`, its old member's marks cleared.
    // DoSubscriberPeer follows (name, avatar, microphone mark, quality, subscription). True
    // when the old play was the local preview (its stop queued on the engine-call worker).
    bool HandOverPagedTile(VideoRender* tile, const std::string& uid);
    void SubSinglePeer(bool secondDisplay);
    // Marks, the 720-line subscription and the stop-play of a single peer's tile held in `field`.
    void SubscribePeerInto(VideoRender* tile, const VexME::Member& member, VideoRender** field);
    // The engine subscriptions into a tile's window.
    void SubscribePagedPeer(VideoRender* tile, const std::string& uid, const std::string& name,
                            uint32_t quality, bool afterQueuedStop);
    void SubscribeSinglePeer(VideoRender* tile, const std::string& uid, const std::string& name);
    void SubscribeFlatActive(VideoRender* tile);
    void SubscribeActiveInto(VideoRender* tile, VideoRender** field, wxAny* tagField);
    void SubscribeDesktop(VideoRender* tile);
    void SubscriberFlatVideo();
    void SubscriberStaticActiveVideo();
    void SubscriberStaticActiveVideo2();
    void DoSubscriberStaticActiveVideo(StaticVideoBox* box, VideoRender*& field, wxAny& tagField);
    void UnsubscriberActiveVideo();
    void UnsubscriberActiveVideo2();
    void DoUpdateSubscriberVideosQuality(std::vector<VideoRender*> tiles, uint32_t quality);
    // Focus and second display.
    void DoFocusVideo(const wxAny& tag);
    void RemoveFocusVideo();
    void OnDisplayModeChanged();
    void ToMultiDisplay();
    void ToSingleDisplay();
    void SubscriberVideosOnSecondDisplay();
    void SubscriberStaticVideoOnSecondDisplay();
    void PreviewLocalVideoOnSecondDisplay();
    void PreviewSecondStaticLocalVideo();
    void UnsubscribeVideosOnSecondDisplay();
    // Helpers.
    void RefreshHost();
    const VexME::Member* FindMember(const std::string& uid) const;
    const VexME::Member* LocalMember() const;
    // Takes the tile out of `box` when shown there, destroys it and nulls the field.
    void DeleteTile(VideoRender*& field);
    void EmptyBox(StaticVideoBox* box);
    // The field that holds `tile`, or null.
    VideoRender** FieldOf(VideoRender* tile);
    MultiPageVideoBox* PagedBoxOf(VideoRender* tile);
    VideoRender* FindPagedTile(const std::string& uid);
    // A uid's tiles: the active ones when it is the active video's, the single peer's and
    // the focused one by tag, the local ones for the local uid, the first paged one.
    std::vector<VideoRender*> TilesOf(const std::string& uid);
    // A tile's life flag: true from its creation until its stop-play function runs.
    using TileLife = std::shared_ptr<std::atomic<bool>>;
    TileLife LifeOf(VideoRender* tile);
    // The subscription into a tile whose tag the engine gives only in its completion (the
    // active video, a received share): the latest one made for the tile, kept from the
    // tile's creation until its stop-play function runs.
    using TagSlot = std::shared_ptr<std::shared_ptr<TaggedSubscription>>;
    TagSlot TagSlotOf(VideoRender* tile);
    // A new subscription into the tile, now the one its stop-play function ends.
    std::shared_ptr<TaggedSubscription> NewTaggedSubscription(VideoRender* tile);
    // Gives the tile its stop-play function: `onController` runs first while the
    // controller exists (fields, lists), then `release` (the engine calls, given the tile
    // to hold its window while a stop is on its way) in any case.
    void SetStopPlay(VideoRender* tile, std::function<void(const wxAny& tag)> onController,
                     std::function<void(const wxAny& tag, VideoRender* tile)> release);
    // The stop-play of a local preview tile held in `field`.
    void SetPreviewStopPlay(VideoRender* tile, VideoRender** field, const char* logText = nullptr);

    Meeting* m_meeting = nullptr;
    VexME::VexVideoManagerI* m_videoAgent = nullptr;
    VexME::VexDesktopManagerI* m_deskAgent = nullptr;
    VexME::VexAudioManagerI* m_audioAgent = nullptr;
    VideoRenderProvider* m_vrp = nullptr;
    StaticVideoBox* m_stvb = nullptr;
    MultiPageVideoBox* m_svb = nullptr;
    FlatVideoBox* m_fvb = nullptr;
    MultiPageVideoBox* m_gvb = nullptr;  // the gallery
    StaticVideoBox* m_focusBox = nullptr;
    wxAny m_previewTag;
    wxAny m_activeTag;
    wxAny m_desktopTag;
    VideoRender* m_localRender = nullptr;
    VideoRender* m_activeRender = nullptr;
    VideoRender* m_desktopRender = nullptr;
    VideoRender* m_flatActiveRender = nullptr;
    VideoRender* m_flatPreviewRender = nullptr;
    VideoRender* m_peerRender = nullptr;
    VideoRender* m_focusRender = nullptr;
    VideoRender* m_secondLocalRender = nullptr;
    wxAny m_secondPreviewTag;
    VideoRender* m_secondActiveRender = nullptr;
    wxAny m_secondActiveTag;
    wxAny m_focusTag;
    std::vector<std::string> m_subscribedUids;
    std::string m_activeVideoUid;
    int m_mediaMode = MEDIA_NONE;
    int m_videoViewState = VIEW_GALLERY;
    std::string m_activeAudioUid;
    std::atomic<bool> m_statistics{false};
    bool m_multiDisplay = false;
    StaticVideoBox* m_stvb2 = nullptr;
    int m_pageBeforeFocus = 1;
    std::vector<std::string> m_curPageMemberUids;

    bool m_usable = false;
    std::shared_ptr<EngineCallQueue> m_calls;  // shared with the tiles' stop-play functions
    std::vector<std::pair<VideoRender*, TileLife>> m_tileLives;
    std::vector<std::pair<VideoRender*, TagSlot>> m_tagSlots;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // its weak copies see the controller go
};

}  // namespace Fenwyr
}  // namespace Veltrano
