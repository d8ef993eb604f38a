#pragma once

// Which member's video is shown in which tile of the meeting screen, at which quality.
//
// One controller per meeting screen: the application makes it when the meeting panel with its
// boxes exists and deletes it when the meeting ends, and hands it to the engine's observers and
// the in-meeting commands as their MeetingStreams. It lays the screen out (video, a share sent
// or received, the whiteboard; one member, two, the big tile with a strip, the gallery, a
// focused tile; one display or two), pages the paged boxes, and keeps the members' marks on
// the tiles.
//
// Tiles: the controller makes every tile through its TileStreams, each with a TileStream that
// owns what the engine plays into the tile (see TileStream.h for its states, the engine calls
// and when a tile's window is let go). The controller keeps no pointer to a tile: it asks for
// the live tile of a role, and releases a stream only by destroying its tile (or handing the
// tile to another member), whether by its own hand or a box's.
//
// Threads: every public operation runs on the GUI thread. Engine completions that record a tag
// come back as RunFunctionEvent closures queued on the application and do nothing once the
// controller has gone. Preview starts, stops and stretches, quality changes and statistics
// queries go to the engine through one ordered call queue of the controller, so a stop never
// overtakes the start it ends and the GUI thread never waits for the engine; a start whose tile
// has gone meanwhile is not made.
//
// The code: layouts and emptying in VideoStreamController.cpp; paging, subscriptions, previews
// and quality in VideoStreamPaging.cpp; member marks, focus, the second display and statistics
// in VideoStreamMembers.cpp.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/any.h>
#include <wx/string.h>

#include "VexMediaEngine.h"
#include "control/MeetingStreams.h"
#include "control/TileStream.h"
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

class VideoStreamController : public MeetingStreams {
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

    // ---- MeetingStreams ------------------------------------------------------------
    // Layout.
    void OnViewChanged(bool keepFocus) override;
    void OnParticipantsChanged() override;
    void OnParticipantsLeave(const std::string& uid) override;
    void PageLeft() override;
    void PageRight() override;
    // Member state on tiles.
    void SetAudioMuted(const std::string& uid, bool muted) override;
    void SetAllAudioMuted() override;
    void SetVolume(const std::string& uid, int level) override;
    void SetVideoMuted(const std::string& uid, bool muted) override;
    void SetActiveVideoMuted(bool muted) override;
    void SetHost(const std::string& hostUid) override;
    void OnActiveVideo(const std::string& uid, bool videoMuted) override;
    void OnActiveAudio(const std::vector<std::string>& uids) override;
    void OnVideoQuality(const std::string& uid, bool good) override;
    void OnActiveVideoQuality(bool good) override;
    void OnAvatarDownloaded(const std::string& url) override;
    // Focus.
    bool CanFocusVideo(const wxAny& tag) const override;
    void FocusVideo(const wxAny& tag) override;
    void UnFocusVideo(const wxAny& tag, bool force) override;
    // The second display and statistics.
    void EnableMultiDisplay(bool enable, StaticVideoBox* box) override;
    bool ToggleStatistics() override;

    // ---- more of the member state -------------------------------------------------
    virtual void SetLocalMuted(bool muted);
    virtual void SetLocalVideoMuted(bool muted);
    void HighlightByActiveAudio();
    void DeHighlightAllRenderer();
    bool HasFocusVideo() const { return Tile(TileRole::Focus) != nullptr; }
    // The statistics timer: queries the engine's statistics while they are on.
    virtual void UpdateStatistics();

    // ---- state, for the application and tests -------------------------------------
    int MediaMode() const { return m_mediaMode; }
    int ViewState() const { return m_videoViewState; }
    bool MultiDisplay() const { return m_multiDisplay; }
    // The members whose video plays on the current page of the current paged box, in page order.
    std::vector<std::string> SubscribedUids() const;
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
    // The live tile of a role (null when none, and in a controller without boxes).
    VideoRender* Tile(TileRole role) const { return m_tiles ? m_tiles->Tile(role) : nullptr; }
    // A new tile in `role` (see TileStreams::Make) and its stream.
    VideoRender* MakeTile(TileRole role, const wxAny& tag, unsigned style, wxWindow* parent);
    TileStream& StreamOf(VideoRender* tile);

    // ---- layouts (VideoStreamController.cpp) ----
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
    void EmptyFlatBox();
    void EmptyBox(StaticVideoBox* box);
    // Takes the tile out of the box that shows it and destroys it (a paged box destroys its
    // own); nothing for null.
    void DeleteTile(VideoRender* tile);
    void DeleteTile(TileRole role) { DeleteTile(Tile(role)); }
    MultiPageVideoBox* PagedBoxOf(VideoRender* tile);
    int GetViewMode() const;
    void RefreshHost();
    const VexME::Member* FindMember(const std::string& uid) const;
    const VexME::Member* LocalMember() const;

    // ---- paging, subscriptions and previews (VideoStreamPaging.cpp) ----
    void DoPreview();
    // A local preview tile (large default avatar, name, mark, preview) in `role`, shown in `box`.
    void ShowLocalPreviewIn(StaticVideoBox* box, const wxAny& tag, TileRole role);
    void PreviewInVideobox();
    // The local member's microphone mark (setMuted) and camera: its avatar, or the preview.
    void ApplyLocalMember(VideoRender* tile, bool setMuted);
    unsigned CalcMaxPages();
    unsigned GetPageSize();
    unsigned GetCurPage();
    MultiPageVideoBox* GetVideoBox() const;
    void SubscriberPeerVideo(int page);
    bool CheckCachePageMembersSame(const std::vector<VexME::Member>& members) const;
    void RemoveInvalidVideo();
    void UnsubscriberPeerVideos();
    // A paged tile's member marks and its subscription at `quality`.
    void DoSubscriberPeer(VideoRender* tile, const VexME::Member& member, uint32_t quality);
    void SetPeerDefaultAvatar(VideoRender* tile, const VexME::Member& member);
    // A paged tile leaving the page (a peer's, or the local one), handed to the peer `uid`: its
    // stream or preview ended, its tag `uid`, its old member's marks cleared. DoSubscriberPeer
    // follows.
    void HandOverPagedTile(VideoRender* tile, const wxAny& tag, TileRole role);
    void SubSinglePeer(bool secondDisplay);
    // Marks and the 720-line subscription of a single peer's tile.
    void SubscribePeerInto(VideoRender* tile, const VexME::Member& member);
    // A member tile's avatar for the member's camera: shown when off; hidden when on once the
    // engine plays into this tile (see TileStream::VideoShows).
    void ShowMemberCamera(VideoRender* tile, bool muted);
    void SubscriberFlatVideo();
    void SubscriberStaticActiveVideo();
    void SubscriberStaticActiveVideo2();
    // The active video in `box`, in the tile of `role` (made when there is none); its tag,
    // once the engine gives it, in `tagField` and on the tile.
    void DoSubscriberStaticActiveVideo(StaticVideoBox* box, TileRole role, wxAny& tagField);
    void UnsubscriberActiveVideo();
    void DoUpdateSubscriberVideosQuality(const std::vector<VideoRender*>& tiles, uint32_t quality);

    // ---- member marks, focus and the second display (VideoStreamMembers.cpp) ----
    // A uid's tiles: the active ones when it is the active video's, the single peer's and
    // the focused one by tag, the local ones for the local uid, the first paged one.
    std::vector<VideoRender*> TilesOf(const std::string& uid);
    VideoRender* FindPagedTile(const std::string& uid);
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

    Meeting* m_meeting = nullptr;
    VexME::VexVideoManagerI* m_videoAgent = nullptr;
    VexME::VexDesktopManagerI* m_deskAgent = nullptr;
    VexME::VexAudioManagerI* m_audioAgent = nullptr;
    StaticVideoBox* m_stvb = nullptr;
    MultiPageVideoBox* m_svb = nullptr;
    FlatVideoBox* m_fvb = nullptr;
    MultiPageVideoBox* m_gvb = nullptr;  // the gallery
    StaticVideoBox* m_focusBox = nullptr;
    StaticVideoBox* m_stvb2 = nullptr;  // the second display's big box, while it is used
    // The tags of the tiles; the active video's and the share's are the engine's, once given.
    wxAny m_previewTag;
    wxAny m_activeTag;
    wxAny m_desktopTag;
    wxAny m_secondPreviewTag;
    wxAny m_secondActiveTag;
    wxAny m_focusTag;
    std::string m_activeVideoUid;
    std::string m_activeAudioUid;
    int m_mediaMode = MEDIA_NONE;
    int m_videoViewState = VIEW_GALLERY;
    std::atomic<bool> m_statistics{false};
    bool m_multiDisplay = false;
    int m_pageBeforeFocus = 1;
    // The members of the page last built (its peers), to see when a page is the same.
    std::vector<std::string> m_curPageMemberUids;

    bool m_usable = false;
    std::shared_ptr<EngineCallQueue> m_calls;
    std::unique_ptr<TileStreams> m_tiles;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // its weak copies see the controller go
};

}  // namespace Fenwyr
}  // namespace Veltrano
