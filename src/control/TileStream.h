#pragma once

// What the media engine plays into each video tile of the meeting screen, one owner per tile.
//
// A TileStream is made with its tile (TileStreams::Make) and owns, for that tile: its place
// in the controller's layout (its role), what the engine plays into the tile's window (the
// local preview, a member's video, the active speaker's video, a received share) with the
// subscription's quality and the tag the engine gave, and the engine calls that start,
// change and end that play. Its state moves one way:
//
//   Made ──Start…/Subscribe…──▶ Playing ──tile stopped──▶ Stopping ──engine let go──▶ Ended
//     └──────────────────────────tile stopped (nothing played)──────────────────────▶ Ended
//
// The tile's stop-play function (run when a box or the controller destroys the tile, or by
// VideoRender::StopPlay when the tile is handed to another member) only reports to the
// stream: the stream then ends its play and counts as gone. The controller never keeps a
// pointer to a tile of its own: it asks TileStreams for the live tile of a role, so nothing it
// holds is changed under it when a box drops a tile in the middle of one of its steps. Gone
// streams are dropped from TileStreams only when the next tile is made, never while the
// controller walks them.
//
// Threads: everything here runs on the GUI thread, except what is marked otherwise. The
// engine's completions come on its threads; they touch only a stream's atomics and its
// TaggedSubscription, and anything for the GUI they send back as a step that does nothing
// once the controller has gone (PostWhileAlive).
//
// The tile's window: the engine is handed the tile's video window (VideoRender::
// GetVideoHandle), which is the same for the tile's whole life: a move between boxes or
// parents replaces nothing, so a move neither stops nor subscribes anything again. A tile
// handed to another member keeps its window; its new subscription follows the end of the old
// play (behind the queued preview stop when the old play was the local preview).
//
// When the engine lets go: a preview stop is queued on the controller's engine-call queue
// (behind every start asked for before it); a member's video ends with unsubscribeVideoAsync;
// the active video and a received share end with their tag, which the engine gives only in the
// subscription's completion, so a stop that comes first is made from that completion. In every
// case the tile's window is held (VideoRender::HoldWindow) until the engine has let go of it: a
// tile that goes meanwhile leaves the screen at once, its window, hidden, later. The hold is
// released (and the stream Ended) in the stop's completion, on whichever thread it comes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/any.h>

#include "VexMediaEngine.h"

class wxWindow;

namespace Veltrano {

class VideoRender;
class VideoRenderProvider;

namespace Fenwyr {

class EngineCallQueue;
class TaggedSubscription;

// Tags: a member's uid (std::string) or an unsigned number (previews, active video, shares).
bool StringTag(const wxAny& tag, std::string* value = nullptr);
bool UnsignedTag(const wxAny& tag, unsigned* value = nullptr);
bool HasStringTag(VideoRender* tile, const std::string& uid);
bool SameUnsigned(const wxAny& tag, unsigned value);

// Gives the tile to the member (or preview) of `tag` as if it were new: nothing of its last
// member stays (name, pictures, the avatar shown, microphone, volume, network and host marks,
// quality). Every tile the controller places passes through here when it takes a member: when
// it is made and when it is handed over. GUI thread.
void ResetTile(VideoRender* tile, const wxAny& tag);

// Runs `step` on the GUI thread (as the application runs every closure of an engine thread)
// unless `alive` has expired meanwhile; any thread.
void PostWhileAlive(const std::weak_ptr<int>& alive, std::function<void()> step);

// Where the controller shows a tile. Every role but Paged has at most one live tile. (No
// enumerator is called None: Xlib defines that name as a macro.)
enum class TileRole {
    Unplaced,      // no longer the controller's (another tile took its role)
    Local,         // the local preview of the main display (big box, paged box or focus)
    Active,        // the active speaker's video in the big box
    Desktop,       // a received share in the big box
    FlatActive,    // the active speaker's video in the floating box
    FlatPreview,   // the local preview in the floating box
    Peer,          // the only peer's video in a big box (two members)
    Focus,         // the focused tile
    SecondLocal,   // the local preview on the second display
    SecondActive,  // the active speaker's video on the second display
    Paged          // a member's video on a page of a paged box
};

// What the engine plays into the tile, and so what the tile's stop ends.
enum class TilePlay { Nothing, Preview, Member, ActiveVideo, Desktop };

// The engine and the queue the tiles' calls go through.
struct TileEngine {
    VexME::VexVideoManagerI* video = nullptr;
    VexME::VexDesktopManagerI* desk = nullptr;
    std::shared_ptr<EngineCallQueue> calls;
    std::weak_ptr<int> alive;  // expires with the controller
};

class TileStream : public std::enable_shared_from_this<TileStream> {
public:
    enum class State { Made, Playing, Stopping, Ended };

    TileStream(VideoRender* tile, TileRole role, TileEngine engine);
    TileStream(const TileStream&) = delete;
    TileStream& operator=(const TileStream&) = delete;

    // The tile while it is the controller's (Made or Playing), else null.
    VideoRender* Tile() const { return Gone() ? nullptr : m_tile; }
    TileRole Role() const { return m_role; }
    TilePlay Play() const { return m_play; }
    State GetState() const { return m_state.load(); }
    // Stopping or Ended: the tile has been destroyed or handed over. Any thread.
    bool Gone() const { return m_state.load() >= State::Stopping; }
    // The member whose video plays (Member), and at which quality (lines; 0 before).
    const std::string& Uid() const { return m_uid; }
    uint32_t Quality() const { return m_quality; }

    // ---- The local preview ----
    // The tile shows the local preview: its stop ends the preview of its tag, behind the calls
    // queued before (`stopLog`, a format with the tag, is logged then).
    void AsPreview(const char* stopLog = nullptr);
    // Starts the preview into the tile's window at its current size (queued; not made when
    // the tile has gone by its turn).
    void StartPreview();
    // The preview's stretch for the tile's current size (queued).
    void ResetPreviewStretch();
    // Ends the preview of `tag` (camera off; queued). The tile stays a preview tile.
    void StopPreview(unsigned tag);

    // ---- A member's video ----
    // Subscribes the member's video into the tile at `quality`; a paged tile's video gets the
    // fixed stretch once the engine has taken it. Behind the queued preview stop when the tile
    // came from a preview (handed over), unless the tile has gone by then.
    void SubscribeMember(const std::string& uid, const std::string& name, uint32_t quality, bool paged,
                         std::function<void()> show = nullptr);
    // A new quality of the member's subscription (queued; nothing when unchanged or gone).
    void UpdateQuality(uint32_t quality);
    // The member's video shows in the tile: the engine reports the member's first frame or
    // camera on (by uid only). Whether the tile may hide its avatar now: not before the engine
    // has taken this tile's subscription, as the report may be of an earlier play of the member
    // (another tile's, or this tile's before it was handed over). A report that comes first is
    // kept, and `show` (set with SubscribeMember) runs once the subscription is taken.
    bool VideoShows();
    // The member's camera went off: a kept report no longer holds.
    void VideoOff() { m_shownBeforeTaken = false; }

    // ---- The active speaker's video and a received share ----
    // `onTag` runs on the GUI thread with the engine's tag once the subscription has been
    // made, unless the controller has gone; it is told whether the tile is still this stream's.
    using OnTag = std::function<void(uint32_t tag, bool live)>;
    // `answerLog` (a format given the engine's tag and code, both %d) replaces the default lines
    // logged on the engine's answer.
    void SubscribeActiveVideo(uint32_t quality, OnTag onTag, const char* answerLog = nullptr);
    void SubscribeDesktop(OnTag onTag);
    // The active video of the engine's `tag` stretched to the tile's current size (toTileSize)
    // or to the fixed 16:9 form (queued).
    void StretchActiveVideo(uint32_t tag, bool toTileSize);

    // The tile's stop-play function: the play ends (see the file's comment). GUI thread.
    void OnTileStopped(const wxAny& tag);

private:
    // The engine's success answer to the member's subscription, on the GUI thread.
    void Taken();
    // The play's start: state Playing with `play`.
    void Begin(TilePlay play);
    // Stopping → Ended once the engine has let go; any thread.
    std::function<void()> EndWith(std::function<void()> hold);
    std::shared_ptr<TaggedSubscription> NewTagged(TilePlay play);
    // Ends the tagged subscription with `unsubscribe` (given the engine's tag and its completion).
    using Unsubscribe = std::function<void(uint32_t tag, VexME::Completion done)>;
    void StopTagged(Unsubscribe unsubscribe, const char* what);

    VideoRender* m_tile;
    TileRole m_role;
    TileEngine m_engine;
    TilePlay m_play = TilePlay::Nothing;
    std::atomic<State> m_state{State::Made};
    std::string m_uid;
    std::string m_name;   // the member's display name (UTF-8), for the log
    bool m_paged = false;  // a tile of a paged box
    uint32_t m_quality = 0;
    bool m_behindQueuedStop = false;
    bool m_subscribeQueued = false;   // the subscription went to the engine-call queue (GUI thread)
    std::atomic<bool> m_queuedSubscribed{false};  // and the queue's worker made it
    bool m_taken = false;             // the engine took the member's subscription (GUI thread)
    bool m_shownBeforeTaken = false;  // VideoShows came before that
    std::function<void()> m_show;     // hides the avatar once taken after such a report
    const char* m_previewStopLog = nullptr;
    std::shared_ptr<TaggedSubscription> m_tagged;  // the active video or share subscription, until the stop
    friend class TileStreams;
};

// The streams of one controller's tiles; the controller makes every tile through it.
class TileStreams {
public:
    TileStreams(VideoRenderProvider* provider, TileEngine engine);

    // A new tile in `role` (the role's previous tile, if still live, is no longer the
    // controller's), its stream Made.
    VideoRender* Make(TileRole role, const wxAny& tag, unsigned style, wxWindow* parent);
    // The live tile of a role (null when none).
    VideoRender* Tile(TileRole role) const;
    // The live stream of a tile (null when the tile is none of the controller's, or gone).
    TileStream* Of(VideoRender* tile) const;
    // Hands a live tile over to the member of `tag` (a uid, or the local preview's tag) in
    // `role`: its play ends (the tile keeps its window), it takes the tag, and a new Made
    // stream owns it from now on.
    TileStream& HandOver(VideoRender* tile, const wxAny& tag, TileRole role);

private:
    std::shared_ptr<TileStream> Own(VideoRender* tile, TileRole role);
    void DropGone();

    VideoRenderProvider* m_provider;
    TileEngine m_engine;
    std::vector<std::shared_ptr<TileStream>> m_streams;
};

}  // namespace Fenwyr
}  // namespace Veltrano
