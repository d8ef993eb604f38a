/*
 * Ties the start and stop of each video shown in a tile to one stream object, so that an engine
 * call still under way never draws into a window that has gone. A tile's stop-play function holds
 * its stream and leads to OnTileStopped, which picks the engine call matching what the stream
 * plays. Previews, stretches and quality changes go through the shared call queue in the order
 * asked; subscriptions mostly go straight to the engine and answer later. Queued calls and
 * completions keep the stream by shared pointer and consult its atomic state, while work for the
 * GUI thread is posted back there. The list of streams finds the live stream for a role or a tile.
 */
#include "control/TileStream.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <wx/app.h>
#include <wx/log.h>

#include "control/EngineCallQueue.h"
#include "model/Events.h"
#include "util/Log.h"
#include "view/widget/VideoRender.h"
#include "view/widget/VideoRendererFactory.h"

namespace Veltrano {
namespace Fenwyr {

// The type must match exactly, with no conversion: a tag holding a wxString or a number gives
// false. On false `*value` keeps what it had, and `value` may be null when just the check is
// wanted.
bool StringTag(const wxAny& tag, std::string* value) {
    if (tag.IsNull() || !tag.CheckType<std::string>()) return false;
    if (value) *value = tag.As<std::string>();
    return true;
}

// A signed tag such as int 5 is refused rather than converted, so tags have to be stored as
// unsigned from the start.
bool UnsignedTag(const wxAny& tag, unsigned* value) {
    if (tag.IsNull() || !tag.CheckType<unsigned>()) return false;
    if (value) *value = tag.As<unsigned>();
    return true;
}

// A tag that is no string matches nothing, not even an empty `uid`, because the type check comes
// before the comparison.
bool HasStringTag(VideoRender* tile, const std::string& uid) {
    std::string tag;
    return tile && StringTag(tile->Tag(), &tag) && tag == uid;
}

// Testing the type first matters for 0: without it, a tag that is no number would leave `v` at 0
// and seem equal to `value` 0.
bool SameUnsigned(const wxAny& tag, unsigned value) {
    unsigned v = 0;
    return UnsignedTag(tag, &v) && v == value;
}

// Also used on a tile passed from one member to the next (HandOver), so whatever the last user
// left on it, such as name, avatar, mute and volume, has to be put back here. A new per-member
// property of the tile needs a line here too.
void ResetTile(VideoRender* tile, const wxAny& tag) {
    tile->SetTag(tag);
    tile->SetName(std::string());
    tile->SetDefaultAvatar(std::string());
    tile->SetAvatar(std::string());
    tile->HideAvatar();  // a new tile shows its video area until told the camera is off
    tile->SetMuted(false);
    tile->SetVolume(0);
    tile->SetNetworkState(true);
    tile->SetHost(false);
    tile->SetQuality(VideoRender::QNone);
}

// Callable from engine threads, since QueueEvent may be used from any thread. The token is tested
// when the step runs, not when it is posted, so a step already waiting is dropped if its owner
// goes first. Without an application object the step is dropped at once.
void PostWhileAlive(const std::weak_ptr<int>& alive, std::function<void()> step) {
    wxApp* app = wxTheApp;
    if (!app) return;
    app->QueueEvent(new RunFunctionEvent([alive, step = std::move(step)] {
        if (alive.lock()) step();
    }));
}

namespace {

// Fixed stretch of a member's and the active video; the size form of previews.
VexME::StretchContext FixedTileStretch() {
    // These values don't depend on the tile's size, so this stretch needs no renewal when the tile
    // is resized.
    VexME::StretchContext s;
    s.enabled = true;
    s.mode = 0;
    s.option = 1;
    s.width = 16;
    s.height = 9;
    return s;
}

// The size is a snapshot: after a resize the engine keeps the old one until a stretch is sent
// again, as ResetPreviewStretch does.
VexME::StretchContext SizeTileStretch(const wxSize& size) {
    VexME::StretchContext s;
    s.enabled = true;
    s.mode = 2;
    s.option = 1;
    s.width = size.GetWidth();
    s.height = size.GetHeight();
    return s;
}

}  // namespace

// A subscription whose tag comes with the engine's completion (any thread), ended by the tile's
// stop (the GUI thread). The engine draws into the window from the moment it takes the
// subscription, so ending it needs the tag; a stop that comes before the engine has answered is
// made by the completion when it comes. A failed subscription has nothing to end.
class TaggedSubscription {
public:
    using End = std::function<void(uint32_t tag, std::function<void()> release)>;

    // The engine's answer.
    void Answer(int32_t code, uint32_t tag) {
        // The parked functions are moved out under the lock and run after it is released, because
        // they call into the engine and the mutex is not recursive. With no earlier stop both are
        // empty and Finish does nothing. Example: Stop, then Answer(0, 7) runs end(7, release);
        // Stop, then Answer(5, 0) runs just release.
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
    // completion; without a subscription to end, `release` runs at once. Once only.
    void Stop(End end, std::function<void()> release) {
        {
            // Deciding and parking under one lock leaves no gap: either the answer is already
            // recorded and the stop is made below, or the answer will find the parked functions.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_stopped && !m_answered) {
                m_stopped = true;
                m_end = std::move(end);
                m_release = std::move(release);
                return;
            }
            // A repeated stop loses its `end`, so the engine is not asked twice, but its own
            // `release` still runs and its window is not held for good.
            if (m_stopped) end = nullptr;
            m_stopped = true;
        }
        Finish(end, release);
    }

private:
    // Must be called without the mutex held, as it locks it itself. When `end` runs, the duty to
    // call `release` passes to it.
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
    // Filled just between a stop that came early and the engine's answer, which empties it again.
    End m_end;
    std::function<void()> m_release;
};

// ---- TileStream ----------------------------------------------------------------------

TileStream::TileStream(VideoRender* tile, TileRole role, TileEngine engine)
    : m_tile(tile), m_role(role), m_engine(std::move(engine)) {}

// The exchange succeeds from Made alone, so a stream already stopping or ended is not brought back
// to Playing by a late start.
void TileStream::Begin(TilePlay play) {
    m_play = play;
    State made = State::Made;
    m_state.compare_exchange_strong(made, State::Playing);
}

// The returned function keeps the stream alive until the engine call it is attached to has
// finished. Until it runs, the state stays at Stopping and the tile's window stays held.
std::function<void()> TileStream::EndWith(std::function<void()> hold) {
    std::shared_ptr<TileStream> self = shared_from_this();
    return [self, hold = std::move(hold)] {
        if (hold) hold();
        self->m_state.store(State::Ended);
    };
}

// Records how the tile is to be stopped without starting anything; the state is left as it is.
// `stopLog` is kept as a pointer and used as a format string with the tag, so it must outlive the
// stream and take one unsigned number.
void TileStream::AsPreview(const char* stopLog) {
    m_play = TilePlay::Preview;
    m_previewStopLog = stopLog;
}

void TileStream::StartPreview() {
    unsigned tag = 0;
    if (!UnsignedTag(m_tile->Tag(), &tag)) {
        VLOG_ERROR("A preview tile's tag is not an unsigned number; no preview started.");
        return;
    }
    Begin(TilePlay::Preview);
    // Read here, on the GUI thread; the worker touches no tile.
    const VexME::NativeWindow window(m_tile->GetVideoHandle());
    const VexME::StretchContext stretch = SizeTileStretch(m_tile->GetVideoSize());
    std::shared_ptr<TileStream> self = shared_from_this();
    VexME::VexVideoManagerI* video = m_engine.video;
    m_engine.calls->Post([video, self, window, tag, stretch] {
        // A stop arriving just after this check is still harmless to the order: its stopPreview is
        // queued behind this step.
        if (self->Gone()) return;  // the tile went before its turn
        const int ret = video->startPreview(window, tag);
        video->setVideoPreviewStretch(tag, stretch);
        VLOG_INFO("add preview return ret = %d", ret);
    });
}

void TileStream::ResetPreviewStretch() {
    unsigned tag = 0;
    if (!UnsignedTag(m_tile->Tag(), &tag)) return;
    const VexME::StretchContext stretch = SizeTileStretch(m_tile->GetVideoSize());
    VexME::VexVideoManagerI* video = m_engine.video;
    m_engine.calls->Post([video, tag, stretch] { video->setVideoPreviewStretch(tag, stretch); });
}

// Ends the engine's preview but leaves the stream's state alone and holds no window, so the tile
// itself must stay until the call is made. A tile that is going away uses OnTileStopped instead.
void TileStream::StopPreview(unsigned tag) {
    VexME::VexVideoManagerI* video = m_engine.video;
    m_engine.calls->Post([video, tag] { video->stopPreview(tag); });
}

void TileStream::SubscribeMember(const std::string& uid, const std::string& name, uint32_t quality,
                                 bool paged, std::function<void()> show) {
    Begin(TilePlay::Member);
    m_uid = uid;
    m_name = name;
    m_paged = paged;
    m_quality = quality;
    m_show = std::move(show);
    VexME::VexVideoManagerI* video = m_engine.video;
    const VexME::NativeWindow window(m_tile->GetVideoHandle());
    std::shared_ptr<TileStream> taker = shared_from_this();
    std::weak_ptr<int> alive = m_engine.alive;
    // The success lines are the ones the tour reads to see the members subscribed.
    VexME::Completion done = [video, uid, name, quality, paged, taker, alive](int32_t code) {
        // The completion may run on an engine thread, so Taken is posted; m_taken and
        // m_shownBeforeTaken are then touched on the GUI thread alone and need no lock.
        if (code == 0) PostWhileAlive(alive, [taker] { taker->Taken(); });
        const wxString shown = wxString::FromUTF8(name);
        if (!paged) {
            if (code == 0) {
                VLOG_INFO("subscribeVideoAsync(%s[%s]) success.", shown, uid);
            } else {
                VLOG_WARNING("subscribeVideoAsync(%d[%s]) return unsuccess: %s", code, shown, uid);
            }
            return;
        }
        if (code != 0) {
            VLOG_WARNING("subscribeVideoAsync(%s[%s]) quality %d failed with %d", shown, uid,
                         static_cast<int>(quality), code);
            return;
        }
        video->setVideoOutputStretch(uid, FixedTileStretch());
        VLOG_INFO("subscribeVideo(%s[%s]) quality %d success.", shown, uid, static_cast<int>(quality));
    };
    // A tile taken over from a preview still has its stopPreview waiting in the queue. Subscribing
    // directly would overtake that stop, and two videos would have the same window; in all other
    // cases there is nothing to wait for.
    if (!m_behindQueuedStop) {
        video->subscribeVideoAsync(uid, window, quality, done);
        return;
    }
    // The end of this play goes to the same queue (OnTileStopped), so it never overtakes the
    // subscription; the worker alone reads and writes m_queuedSubscribed.
    m_subscribeQueued = true;
    std::shared_ptr<TileStream> self = shared_from_this();
    m_engine.calls->Post([video, self, uid, window, quality, done] {
        // Leaving here keeps m_queuedSubscribed false, which tells the stop queued behind this
        // step that there is nothing to unsubscribe.
        if (self->Gone()) return;
        self->m_queuedSubscribed = true;
        video->subscribeVideoAsync(uid, window, quality, done);
    });
}

void TileStream::Taken() {
    if (Gone() || m_taken) return;
    m_taken = true;
    // The flag is cleared as it is read, so a show that was put off is made up for once.
    if (std::exchange(m_shownBeforeTaken, false) && m_show) m_show();
}

// Asks whether the video area may be shown now. For a member not yet taken by the engine it
// answers false and notes the wish, and Taken later runs m_show; other kinds of play are never put
// off.
bool TileStream::VideoShows() {
    if (m_play != TilePlay::Member || m_taken) return true;
    m_shownBeforeTaken = true;
    return false;
}

void TileStream::UpdateQuality(uint32_t quality) {
    if (m_play != TilePlay::Member || m_quality == quality || Gone()) return;
    // Stored before the engine is asked, so a repeated request for the same quality queues
    // nothing. It is not set back if the engine returns an error.
    m_quality = quality;
    VexME::VexVideoManagerI* video = m_engine.video;
    std::shared_ptr<TileStream> self = shared_from_this();
    const std::string uid = m_uid;
    m_engine.calls->Post([video, self, uid, quality] {
        if (self->Gone()) return;  // unsubscribed meanwhile
        const int ret = video->updateSubscribeQuality(uid, quality, 0);
        VLOG_DEBUG("update %d subscribeVideo(%s) ret: %d", static_cast<int>(quality), uid, ret);
    });
}

std::shared_ptr<TaggedSubscription> TileStream::NewTagged(TilePlay play) {
    Begin(play);
    m_tagged = std::make_shared<TaggedSubscription>();  // the latest one is the one a stop ends
    return m_tagged;
}

// `onTag` runs on the GUI thread after success alone; its second argument is false when the tile
// was stopped in the meantime. `answerLog`, if given, is a format string that takes the tag and
// then the code, both as int, and must live until the engine answers.
void TileStream::SubscribeActiveVideo(uint32_t quality, OnTag onTag, const char* answerLog) {
    std::shared_ptr<TaggedSubscription> subscription = NewTagged(TilePlay::ActiveVideo);
    m_quality = quality;
    std::shared_ptr<TileStream> self = shared_from_this();
    std::weak_ptr<int> alive = m_engine.alive;
    m_engine.video->subscribeActiveVideoAsync(
        m_tile->GetVideoHandle(), quality,
        [self, alive, subscription, onTag, answerLog](int32_t code, uint32_t tag) {
            // Comes before the GUI step is posted, so a stop that was waiting for the tag is made
            // right away and not delayed by the event loop.
            subscription->Answer(code, tag);
            if (answerLog) VLOG_INFO(answerLog, static_cast<int>(tag), static_cast<int>(code));
            if (code != 0) {
                VLOG_WARNING("subscribeActiveVideoAsync failed with %d", code);
                return;
            }
            if (!answerLog) VLOG_INFO("subscribeActiveVideoAsync success. tag=%u", tag);
            PostWhileAlive(alive, [self, onTag, tag] {
                if (onTag) onTag(tag, !self->Gone());
            });
        });
}

void TileStream::SubscribeDesktop(OnTag onTag) {
    std::shared_ptr<TaggedSubscription> subscription = NewTagged(TilePlay::Desktop);
    std::shared_ptr<TileStream> self = shared_from_this();
    std::weak_ptr<int> alive = m_engine.alive;
    m_engine.desk->subscribeActiveDesktopAsync(
        m_tile->GetVideoHandle(), [self, alive, subscription, onTag](int32_t code, uint32_t id) {
            VLOG_INFO("subscribeActiveDesktopAsync return  %d, activeId = %u", code, id);
            subscription->Answer(code, id);
            if (code != 0) return;
            PostWhileAlive(alive, [self, onTag, id] {
                if (onTag) onTag(id, !self->Gone());
            });
        });
}

// The tile's size is read here on the GUI thread; the queued step carries a finished copy and
// touches no tile.
void TileStream::StretchActiveVideo(uint32_t tag, bool toTileSize) {
    const VexME::StretchContext stretch =
        toTileSize ? SizeTileStretch(m_tile->GetVideoSize()) : FixedTileStretch();
    VexME::VexVideoManagerI* video = m_engine.video;
    m_engine.calls->Post([video, tag, stretch] { video->setActiveVideoOutputStretch(tag, stretch); });
}

void TileStream::OnTileStopped(const wxAny& tag) {
    // A second stop of the same stream ends here, so the engine is asked to end the play once.
    if (Gone()) return;
    m_state.store(State::Stopping);  // a start still queued for this tile is not made
    VideoRender* tile = m_tile;
    switch (m_play) {
        case TilePlay::Nothing:
            m_state.store(State::Ended);
            return;
        case TilePlay::Preview: {
            unsigned value = 0;
            if (!UnsignedTag(tag, &value)) {
                VLOG_ERROR("A preview tile's tag is not an unsigned number; its preview is not stopped.");
                m_state.store(State::Ended);
                return;
            }
            // Behind the calls asked for before it; the tile's window stays until it is made.
            VexME::VexVideoManagerI* video = m_engine.video;
            // Posted even if the queued start was skipped. EndWith runs after stopPreview has been
            // made, and then lets the window go.
            m_engine.calls->Post([video, value] { video->stopPreview(value); }, EndWith(tile->HoldWindow()));
            if (m_previewStopLog) VLOG_INFO(m_previewStopLog, value);
            return;
        }
        case TilePlay::Member: {
            std::string gone;
            if (!StringTag(tag, &gone)) {
                m_state.store(State::Ended);
                return;
            }
            std::function<void()> ended = EndWith(tile->HoldWindow());
            const wxString name = wxString::FromUTF8(m_name);
            const bool paged = m_paged;
            VexME::VexVideoManagerI* video = m_engine.video;
            // `ended` travels into the completion, so the window is held until the engine has
            // answered the unsubscription, whatever its code.
            auto unsubscribe = [video, gone, name, paged, ended] {
                video->unsubscribeVideoAsync(gone, [gone, name, paged, ended](int32_t code) {
                    if (paged) {
                        VLOG_INFO("unsubscribeVideoAsync(%s) return %d.", gone, code);
                    } else {
                        VLOG_INFO("unsubscribeVideoAsync(%s[%s]) success.", name, gone);
                    }
                    ended();
                });
            };
            if (!m_subscribeQueued) {
                unsubscribe();
                return;
            }
            // Behind the queued subscription: made only when that was made.
            std::shared_ptr<TileStream> self = shared_from_this();
            m_engine.calls->Post([self, unsubscribe, ended] {
                // Read on the same worker that wrote it, and after the subscription's turn, so the
                // value is final and needs no lock.
                if (self->m_queuedSubscribed) {
                    unsubscribe();
                } else {
                    ended();
                }
            });
            return;
        }
        case TilePlay::ActiveVideo: {
            VexME::VexVideoManagerI* video = m_engine.video;
            StopTagged(
                [video](uint32_t engineTag, VexME::Completion done) {
                    video->unsubscribeActiveVideoAsync(engineTag, done);
                },
                "unsubscribeActiveVideoAsync");
            return;
        }
        case TilePlay::Desktop: {
            VexME::VexDesktopManagerI* desk = m_engine.desk;
            StopTagged(
                [desk](uint32_t engineTag, VexME::Completion done) {
                    desk->unsubscribeActiveDesktopAsync(engineTag, done);
                },
                "unsubscribeActiveDesktopAsync");
            return;
        }
    }
}

// The engine's tag may not be known yet, so the call is handed to the subscription, which makes it
// now or on the answer. If the subscription failed, the window is released without any engine
// call.
void TileStream::StopTagged(Unsubscribe unsubscribe, const char* what) {
    m_tagged->Stop(
        [unsubscribe, what](uint32_t engineTag, std::function<void()> release) {
            unsubscribe(engineTag, [engineTag, release, what](int32_t code) {
                VLOG_INFO("%s return  %d, tag=%u", what, code, engineTag);
                if (release) release();
            });
        },
        EndWith(m_tile->HoldWindow()));
    m_tagged.reset();  // the subscription's completion keeps it until the engine answers
}

// ---- TileStreams ---------------------------------------------------------------------

TileStreams::TileStreams(VideoRenderProvider* provider, TileEngine engine)
    : m_provider(provider), m_engine(std::move(engine)) {}

// Removing a stream from the list doesn't cut short its ending: pending engine calls hold their
// own shared pointer to it.
void TileStreams::DropGone() {
    m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                   [](const std::shared_ptr<TileStream>& s) { return s->Gone(); }),
                    m_streams.end());
}

std::shared_ptr<TileStream> TileStreams::Own(VideoRender* tile, TileRole role) {
    DropGone();
    if (role != TileRole::Paged) {
        // The controller lets the role's tile go before it makes another (MakeTile); one still
        // live here is no longer the controller's, and nothing plays into it any more.
        for (const auto& s : m_streams) {
            if (s->m_role != role || s->Gone()) continue;
            // Changed before StopPlay, so a lookup by role no longer finds this tile while it is
            // being stopped.
            s->m_role = TileRole::Unplaced;
            VLOG_WARNING("A tile was left in place of its successor; its video is ended.");
            s->m_tile->StopPlay();
        }
    }
    auto stream = std::make_shared<TileStream>(tile, role, m_engine);
    // The function holds the stream strongly, so the stream stays available for the stop even when
    // the list has dropped it.
    tile->SetStopPlayFunction([stream](wxAny tag) { stream->OnTileStopped(tag); });
    m_streams.push_back(stream);
    return stream;
}

VideoRender* TileStreams::Make(TileRole role, const wxAny& tag, unsigned style, wxWindow* parent) {
    VideoRender* tile = m_provider->NewRender(tag, style, parent);
    ResetTile(tile, tag);
    Own(tile, role);
    return tile;
}

// Searches from the newest stream back, since several paged tiles may share a role; the result is
// null when no live stream has it.
VideoRender* TileStreams::Tile(TileRole role) const {
    for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it) {
        if ((*it)->m_role == role && !(*it)->Gone()) return (*it)->m_tile;
    }
    return nullptr;
}

// A tile handed over several times may have older streams in the list; those are gone and skipped,
// leaving the current one. The pointer is borrowed and may dangle after the next DropGone.
TileStream* TileStreams::Of(VideoRender* tile) const {
    if (!tile) return nullptr;
    for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it) {
        if ((*it)->m_tile == tile && !(*it)->Gone()) return it->get();
    }
    return nullptr;
}

TileStream& TileStreams::HandOver(VideoRender* tile, const wxAny& tag, TileRole role) {
    TileStream* old = Of(tile);
    // Read into a plain value first, because `old` may be destroyed once the tile is stopped and
    // Own has cleared the list.
    const bool fromPreview = old && old->Play() == TilePlay::Preview;
    // Has to precede Own, which replaces the tile's stop function; after that the old stream could
    // no longer be reached through the tile, and its video would go on.
    tile->StopPlay();  // the old member's stream (or the local preview) ends first
    ResetTile(tile, tag);
    std::shared_ptr<TileStream> stream = Own(tile, role);
    stream->m_behindQueuedStop = fromPreview;  // that stop went to the engine-call queue
    return *stream;
}

}  // namespace Fenwyr
}  // namespace Veltrano
