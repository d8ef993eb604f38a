// The engine's interfaces over the core state. Every entry point logs itself, takes its
// scripted outcome, and completes on an engine thread; state changes happen when the
// operation completes, followed by the observer callbacks it causes.
#include <fstream>
#include <random>

#include "Core.h"

namespace VexME {
namespace detail {
namespace {

using Lock = std::lock_guard<std::mutex>;
using After = std::function<void()>;

// Takes op's scripted outcome and, when the operation completes, runs `change` under the core
// lock; it may lower the code to an error and may hand back work to run after the completion
// (observer callbacks).
void Finish(Core& c, const char* op, Completion done, std::function<After(int32_t&)> change) {
    // The outcome is taken on the caller's thread, so scripted outcomes are used up in the order
    // of the calls. op is not captured, which lets SetLocalMedia pass the buffer of a local
    // string.
    c.complete(c.take(op), [&c, done, change](int32_t code) {
        After after;
        if (code == 0 && change) {
            Lock lock(c.mu);
            // change gets the code by reference. If it sets ErrorNotInMeeting, for example, done
            // receives that error and the work handed back is skipped, so observers hear only of
            // changes that took place.
            after = change(code);
        }
        // Both run with mu released, since client code may call straight back into the engine. The
        // completion comes first: the caller learns the result before its observers hear of the
        // effects.
        if (done) done(code);
        if (code == 0 && after) after();
    });
}

// The caller holds mu, and must keep it while it acts on the answer: the meeting may end as soon
// as the lock is released.
int32_t NeedMeeting(Core& c) {
    return c.meeting.active ? 0 : ErrorNotInMeeting;
}

// With no meeting the answer is ErrorNotInMeeting, even for an unknown uid. After a 0, the caller
// may use findMember(uid) without a null check as long as it still holds the same lock on mu.
int32_t NeedMember(Core& c, const std::string& uid) {
    if (!c.meeting.active) return ErrorNotInMeeting;
    return c.findMember(uid) ? 0 : ErrorMemberNotFound;
}

// Tags rise by one and pass over three values; the test is repeated for each candidate. With
// nextTag at 1602 the call returns 1603 and leaves 1604 for the next. The caller holds mu.
uint32_t NewTag(Core& c) {
    uint32_t tag = c.nextTag++;
    while (tag == 1602 || tag == 2016 || tag == 2020) tag = c.nextTag++;
    return tag;
}

// Merges option changes into the meeting; the work handed back announces them as the local
// member's.
After ChangeOptions(Core& c, const std::map<std::string, bool>& changed) {
    // Options not named in changed keep their values. The caller holds mu; the returned work runs
    // without it and therefore carries copies of the id, the uid and the changes instead of
    // reading the meeting again.
    for (const auto& kv : changed) c.meeting.options[kv.first] = kv.second;
    int64_t id = c.meeting.nextRequestId++;
    std::string self = c.meeting.selfUid;
    return [&c, changed, id, self] {
        c.confObs.call([&](VexConferenceManagerObserver& o) { o.onOptionsChanged(id, self, changed); });
    };
}

template <class T>
void SetObserver(Core& c, const char* op, ObserverSlot<T>& slot, T* observer) {
    c.record(op, {Text(NativeWindow(static_cast<const void*>(observer)))});
    slot.set(observer);
}

// Stops a drawing (only when `ours` says it is the one to stop, where given); nothing is drawn
// into its window once this returns. The lock goes first, then the renderer: it is ended off
// the lock, as it waits for a frame's copy into the window under way.
void StopDrawing(Core& c, const std::string& kind, const std::string& key,
                 const std::function<bool(const Drawing&)>& ours = nullptr) {
    // Must stay declared above the lock: locals are destroyed in reverse order, so mu is released
    // before the renderer ends. The other way round, the wait for a frame would happen with mu
    // held and block everything else that needs it.
    std::unique_ptr<Renderer> stopped;
    Lock lock(c.mu);
    stopped = c.stopDrawing(kind, key, ours);
}

// An unsubscribe's stop of a drawing, run once: by its own task, or by the completion when
// that comes first or while the task runs on another engine thread (which it then waits for).
class StopOnce {
public:
    // `ours` (under mu) tells whether the drawing under kind and key is the one to stop.
    StopOnce(Core& c, std::string kind, std::string key, std::function<bool(const Drawing&)> ours)
        : m_core(c), m_kind(std::move(kind)), m_key(std::move(key)), m_ours(std::move(ours)) {}

    void run() {
        // call_once makes a second caller wait until the first has returned. A plain flag would
        // let the completion go ahead while the other thread was still ending the renderer, and
        // the client could drop a window that is being drawn into.
        std::call_once(m_once, [this] { StopDrawing(m_core, m_kind, m_key, m_ours); });
    }

private:
    Core& m_core;
    const std::string m_kind;
    const std::string m_key;
    const std::function<bool(const Drawing&)> m_ours;
    std::once_flag m_once;
};

// An unsubscribe: the drawing stops on an engine thread at once, whatever the outcome, and
// the completion (at the outcome's time, so completions keep their order) comes after the
// stop: once it runs, nothing more is drawn into the window, which the client may then let
// go. Nothing of it runs on the caller's thread.
void StopThenFinish(Core& c, const char* op, std::string kind, std::string key, Completion done,
                    std::function<bool(const Drawing&)> ours = nullptr) {
    // Shared by the task and the completion, whichever of them ends last; each may run first when
    // there are several engine threads.
    auto stop = std::make_shared<StopOnce>(c, std::move(kind), std::move(key), std::move(ours));
    // Posted on its own and without a delay, so the drawing ends promptly even when the scripted
    // outcome puts the completion off.
    c.dispatcher.post([stop] { stop->run(); });
    c.complete(c.take(op), [stop, done](int32_t code) {
        // Runs for an error code too: a failed unsubscribe still ends the drawing.
        stop->run();
        if (done) done(code);
    });
}

// The local microphone (audio) or camera on or off; the state changes when the operation
// completes. A participant cannot turn the microphone on while the host holds everybody muted.
void SetLocalMedia(Core& c, bool audio, bool on, Completion done) {
    std::string op =
        std::string(audio ? "AudioManager." : "VideoManager.") + (on ? "unmuteLocalAsync" : "muteLocalAsync");
    c.record(op, {});
    Finish(c, op.c_str(), std::move(done), [&c, audio, on](int32_t& code) -> After {
        const auto& opts = c.meeting.options;
        // find, not operator[], so that an option nobody has set is not added. Either option being
        // absent means no restriction.
        auto selfUnmute = opts.find("unmuteSelfEnabled"), muted = opts.find("muted");
        // Muting is never refused, and neither is the camera. With muted true and
        // unmuteSelfEnabled false, a participant's unmute ends in ErrorAudioLockedByHost and the
        // microphone keeps its state; roles below Participant in value pass.
        if (audio && on && c.meeting.active && c.meeting.ownRole >= Role::Participant &&
            selfUnmute != opts.end() && !selfUnmute->second && muted != opts.end() && muted->second) {
            code = ErrorAudioLockedByHost;
            return nullptr;
        }
        (audio ? c.localAudioOn : c.localVideoOn) = on;
        // The core's flag is set with or without a meeting. The member entry is a second copy of
        // it, updated only when the local member is found, so the two must be changed together.
        if (Member* self = c.findMember(c.meeting.selfUid)) (audio ? self->audioOn : self->videoOn) = on;
        c.refreshDrawings();
        return nullptr;
    });
}

// A subscription that the engine keys by a tag of its own (active video, received share): the
// completion gives the tag; `started` runs under the lock once the drawing runs and may hand
// back work for after the completion.
void SubscribeTagged(Core& c, const char* op, const char* kind, NativeWindow window, uint32_t quality,
                     TagCompletion done, std::function<After(uint32_t tag)> started = nullptr) {
    // Finish does not fit here because the completion also carries a tag. An outcome that never
    // completes is dropped at this point: done is not called and no drawing starts.
    Sim::Outcome o = c.take(op);
    if (o.neverComplete) return;
    // The lambda is mutable because the checks below may turn its own copy of the code from 0 into
    // an error.
    c.dispatcher.post(
        [&c, kind, window, quality, done, started, code = o.code]() mutable {
            uint32_t tag = 0;
            After after;
            if (code == 0) {
                Lock lock(c.mu);
                // The window is checked before the meeting, so a null window gives
                // ErrorInvalidParameter whether or not there is a meeting. On an error no tag is
                // used up and the completion gets tag 0.
                code = window ? NeedMeeting(c) : ErrorInvalidParameter;
                if (code == 0) {
                    tag = NewTag(c);
                    // The tag becomes the drawing's key: kind active with tag 7 is later looked up
                    // as active:7 by the stretch call and stopped under the same kind and tag.
                    c.startDrawing(kind, std::to_string(tag), window, quality);  // a new tag replaces none
                    if (started) after = started(tag);
                }
            }
            // The client gets its tag before any observer callback names it; otherwise it could
            // not match that callback to this subscription.
            if (done) done(code, tag);
            if (after) after();
        },
        c.delayOf(o));
}

// ---------------------------------------------------------------------------------------------

// The level of the microphone test's step: 0, 2978, ..., 32767, then again from 0.
int32_t AuditionLevel(int step) {
    // Multiplying before dividing keeps the top step exact: 11 * 32767 / 11 is 32767, while
    // dividing first would give 11 * 2978 = 32758. step must not be negative; it may grow past 11,
    // as the remainder brings it back.
    return static_cast<int32_t>(static_cast<int64_t>(step % 12) * kMaxAudioLevel / 11);
}

// Completions and ticks capture this without owning it. They may do so because Core::destroy stops
// the engine threads before it releases the engine that contains the managers.
class AudioManager : public VexAudioManagerI {
public:
    explicit AudioManager(Core& c) : c(c) {}

    void muteLocalAsync(Completion done) override { SetLocalMedia(c, true, false, std::move(done)); }
    void unmuteLocalAsync(Completion done) override { SetLocalMedia(c, true, true, std::move(done)); }

    void muteOtherAsync(const std::string& uid, Completion done) override {
        c.record("AudioManager.muteOtherAsync", {uid});
        Finish(c, "AudioManager.muteOtherAsync", std::move(done), [this, uid](int32_t& code) -> After {
            if ((code = NeedMember(c, uid))) return nullptr;
            // Not null: NeedMember has just found the member under the lock that is still held.
            c.findMember(uid)->audioOn = 0;
            std::string self = c.meeting.selfUid;
            return [this, uid, self] {
                c.audioObs.call(
                    [&](VexAudioManagerObserver& o) { o.onAudioMute(uid, MuteByHost, self, ""); });
            };
        });
    }

    // A code of 0 means only that the request went out. Whether the member's microphone comes on
    // is decided by the simulated answer, which arrives as a separate callback.
    void unmuteOtherAsync(const std::string& uid, Completion done) override {
        c.record("AudioManager.unmuteOtherAsync", {uid});
        Finish(c, "AudioManager.unmuteOtherAsync", std::move(done), [this, uid](int32_t& code) -> After {
            if ((code = NeedMember(c, uid))) return nullptr;
            int64_t request = c.meeting.nextRequestId++;
            // The answer is fixed when the operation completes; changing the setting during the
            // wait that follows does not affect this request.
            Sim::UnmuteAnswer answer = c.unmuteAnswer;
            return [this, uid, request, answer] {
                // The member answers the request a moment later.
                if (answer == Sim::UnmuteAnswer::Ignore) return;
                // A task of its own: waiting here would block the engine thread and hold up the
                // callbacks queued behind it.
                c.dispatcher.post(
                    [this, uid, request, answer] {
                        std::string self;
                        {
                            Lock lock(c.mu);
                            // Looked up again because mu was free during the 200 ms. If the member
                            // or the meeting has gone by then, the request ends without any
                            // callback.
                            Member* m = c.findMember(uid);
                            if (!m) return;
                            if (answer == Sim::UnmuteAnswer::Accept) m->audioOn = 1;
                            self = c.meeting.selfUid;
                        }
                        c.audioObs.call([&](VexAudioManagerObserver& o) {
                            if (answer == Sim::UnmuteAnswer::Accept) {
                                o.onAudioUnmute(uid, MuteByHost, self, "");
                            } else {
                                o.onRejectUnmute(request, uid);
                            }
                        });
                    },
                    200);
            };
        });
    }

    // Changes the members and the two options that SetLocalMedia checks. The calling member and
    // roles below Participant are left as they are. After mute true and allowSelfUnmute false, a
    // local participant is refused the microphone.
    void muteAllAsync(Completion done, bool mute, bool allowSelfUnmute) override {
        c.record("AudioManager.muteAllAsync", {Text(mute), Text(allowSelfUnmute)});
        Finish(c, "AudioManager.muteAllAsync", std::move(done),
               [this, mute, allowSelfUnmute](int32_t& code) -> After {
                   if ((code = NeedMeeting(c))) return nullptr;
                   for (auto& m : c.meeting.members) {
                       // With mute false this turns the microphones on directly, without the
                       // request and answer that unmuteOtherAsync goes through. No callback goes
                       // out per member; observers see the option change.
                       if (!m.local && m.role >= Role::Participant) m.audioOn = !mute;
                   }
                   return ChangeOptions(c, {{"muted", mute}, {"unmuteSelfEnabled", allowSelfUnmute}});
               });
    }

    // Nothing is decoded: once the scripted result is 0 and the file can be opened, the end of
    // playing is reported after 1000 ms, whatever the file's length. loops is only logged.
    int playFile(const std::string& path, int loops) override {
        c.record("AudioManager.playFile", {path, Text(loops)});
        int code = c.syncResult("AudioManager.playFile");
        if (code) return code;
        if (!std::ifstream(path).good()) return ErrorInvalidParameter;
        c.post(
            c.audioObs, [](VexAudioManagerObserver& o) { o.onAudioFilePlayEnd(); }, 1000);
        return 0;
    }

    int startAudition() override {
        c.record("AudioManager.startAudition", {});
        Lock lock(c.mu);
        if (c.microphones.empty()) return ErrorInvalidDevice;
        c.auditioning = true;
        // The new generation ends a ramp already running, whose next task carries the old number.
        // Without it, a second start would leave two chains of ticks and deliver levels twice as
        // often. tick only posts, so it can be called with mu held.
        tick(++c.auditionGeneration, 0);
        return 0;
    }

    // A tick that has passed its check just before may still deliver one level after this returns;
    // later ones find the flag cleared and do not post a successor.
    int stopAudition() override {
        c.record("AudioManager.stopAudition", {});
        Lock lock(c.mu);
        c.auditioning = false;
        ++c.auditionGeneration;
        return 0;
    }

    void setObserver(VexAudioManagerObserver* observer) override {
        SetObserver(c, "AudioManager.setObserver", c.audioObs, observer);
    }

private:
    // Microphone test levels: every 100 ms, until stopAudition, a ramp from silence to full
    // scale in twelve steps (through every band a level meter shows), as a voice into a
    // real microphone rises and falls.
    void tick(uint64_t generation, int step) {
        c.dispatcher.post(
            [this, generation, step] {
                {
                    Lock lock(c.mu);
                    if (!c.auditioning || generation != c.auditionGeneration) return;
                    // The next step is posted before this one is delivered, so the time spent in
                    // the observer does not add to the interval. It happens under mu, in one piece
                    // with the check, so a stop cannot come between the two.
                    tick(generation, step + 1);
                }
                AudioDataContext data{AuditionLevel(step), 48000, 1};
                // Called with mu released, so the observer may call stopAudition from here.
                c.audioObs.call([&](VexAudioManagerObserver& o) { o.onMicrophoneDeviceData(data); });
            },
            100, true);
    }

    Core& c;
};

// ---------------------------------------------------------------------------------------------

class VideoManager : public VexVideoManagerI {
public:
    explicit VideoManager(Core& c) : c(c) {}

    void muteLocalAsync(Completion done) override { SetLocalMedia(c, false, false, std::move(done)); }
    void unmuteLocalAsync(Completion done) override { SetLocalMedia(c, false, true, std::move(done)); }

    // Bookkeeping is done at once on the caller's thread under asyncMu; the drawing starts when
    // the operation completes. A per-uid generation, raised by each subscribe and unsubscribe,
    // tells a completion whether it is still the latest call.
    void subscribeVideoAsync(const std::string& uid, NativeWindow window, uint32_t quality,
                             Completion done) override {
        c.record("VideoManager.subscribeVideoAsync", {uid, Text(window), Text(quality)});
        uint64_t generation;
        bool again;
        {
            Lock lock(c.asyncMu);
            // A repeated subscribe is only reported as an anomaly. It still goes ahead and, on
            // success, replaces the drawing in place.
            again = c.peerSubscribed.count(uid) || c.peerPending.count(uid);
            generation = ++c.peerGeneration[uid];
            c.peerPending.insert(uid);
        }
        if (again) c.anomaly("uid " + uid + " subscribed again while subscribed");
        // Pending until it completes, whatever its code.
        Completion settled = [this, uid, generation, done](int32_t code) {
            {
                Lock lock(c.asyncMu);
                // Only the latest call may clear the mark. With subscribe 1, unsubscribe 2 and
                // subscribe 3, the late completion of 1 must leave the pending mark that belongs
                // to 3.
                if (c.peerGeneration[uid] == generation) c.peerPending.erase(uid);
            }
            if (done) done(code);
        };
        Finish(c, "VideoManager.subscribeVideoAsync", std::move(settled),
               [this, uid, window, quality, generation](int32_t& code) -> After {
                   if (!window) code = ErrorInvalidParameter;
                   if (!code) code = NeedMember(c, uid);
                   if (code) return nullptr;
                   {
                       // asyncMu is taken while mu is held, as in joining and authenticating. Keep
                       // that order: code that holds asyncMu must not go on to take mu, or two
                       // threads could block each other.
                       Lock calls(c.asyncMu);
                       // The completion still reports 0 but starts no drawing. A newer subscribe
                       // has the same effect as an unsubscribe here: it will start its own drawing
                       // when it completes.
                       if (c.peerGeneration[uid] != generation) return nullptr;  // unsubscribed meanwhile
                       c.peerSubscribed.insert(uid);
                   }
                   // shared_ptr because the returned work is a std::function, which needs a
                   // copyable capture; a unique_ptr could not be captured in it.
                   std::shared_ptr<Renderer> old(c.startDrawing("peer", uid, window, quality));
                   // The stamp is what an unsubscribe compares with its own number. It is set
                   // under the same lock as the start, so no stop can see the new drawing without
                   // it.
                   c.drawings["peer:" + uid].generation = generation;
                   return [old] {};  // the replaced drawing stops off the lock
               });
    }

    void unsubscribeVideoAsync(const std::string& uid, Completion done) override {
        c.record("VideoManager.unsubscribeVideoAsync", {uid});
        uint64_t generation;
        {
            Lock lock(c.asyncMu);
            // Raising the number does two things: a subscribe still under way finds itself
            // outdated and draws nothing, and the stop below gets its limit. With subscribe 1,
            // unsubscribe 2, subscribe 3, the stop ends a drawing stamped 1 and spares one stamped
            // 3.
            generation = ++c.peerGeneration[uid];
            c.peerPending.erase(uid);
            c.peerSubscribed.erase(uid);
        }
        // Only a drawing of an earlier subscription: one that a later subscribe started (on
        // another engine thread, before this stop ran) stays.
        StopThenFinish(c, "VideoManager.unsubscribeVideoAsync", "peer", uid, std::move(done),
                       [generation](const Drawing& d) { return d.generation < generation; });
    }

    void subscribeActiveVideoAsync(NativeWindow window, uint32_t quality, TagCompletion done) override {
        c.record("VideoManager.subscribeActiveVideoAsync", {Text(window), Text(quality)});
        SubscribeTagged(c, "VideoManager.subscribeActiveVideoAsync", "active", window, quality,
                        std::move(done), [this](uint32_t tag) -> After {
                            std::string uid = c.meeting.activeVideoUid;
                            // With no active speaker yet, the subscription succeeds and no
                            // callback is made for it here.
                            if (uid.empty()) return nullptr;
                            // The camera state is read under mu together with the uid, so the two
                            // callbacks below describe the same moment.
                            bool on = c.videoOn(uid);
                            return [this, tag, uid, on] {
                                c.videoObs.call([&](VexVideoManagerObserver& o) {
                                    o.onActiveVideoUserChanged(tag, uid);
                                    o.onActiveVideoEnabled(tag, uid, on);
                                });
                            };
                        });
    }

    void unsubscribeActiveVideoAsync(uint32_t tag, Completion done) override {
        c.record("VideoManager.unsubscribeActiveVideoAsync", {Text(tag)});
        // No check of the drawing is passed: each subscription has its own tag, so this key cannot
        // belong to a later one, unlike a member's uid.
        StopThenFinish(c, "VideoManager.unsubscribeActiveVideoAsync", "active", std::to_string(tag),
                       std::move(done));
    }

    int updateSubscribeQuality(const std::string& uid, uint32_t quality, int flags) override {
        c.record("VideoManager.updateSubscribeQuality", {uid, Text(quality), Text(flags)});
        if (int code = c.syncResult("VideoManager.updateSubscribeQuality")) return code;
        Lock lock(c.mu);
        // The drawing exists only once the subscription has completed, so a call made right after
        // subscribeVideoAsync can get ErrorInvalidParameter.
        auto it = c.drawings.find("peer:" + uid);
        if (it == c.drawings.end()) return ErrorInvalidParameter;
        it->second.quality = quality;
        c.refreshDrawings();
        return 0;
    }

    int setVideoOutputStretch(const std::string& uid, const StretchContext& s) override {
        return stretch("VideoManager.setVideoOutputStretch", "peer:" + uid, uid, s);
    }
    int setActiveVideoOutputStretch(uint32_t tag, const StretchContext& s) override {
        return stretch("VideoManager.setActiveVideoOutputStretch", "active:" + std::to_string(tag), Text(tag),
                       s);
    }
    int setVideoPreviewStretch(uint32_t tag, const StretchContext& s) override {
        return stretch("VideoManager.setVideoPreviewStretch", "preview:" + std::to_string(tag), Text(tag), s);
    }

    // Works without a meeting: it needs only a window and a camera. Unlike the subscriptions it is
    // synchronous, so the result is final when it returns.
    int startPreview(NativeWindow window, uint32_t tag) override {
        c.record("VideoManager.startPreview", {Text(window), Text(tag)});
        if (int code = c.syncResult("VideoManager.startPreview")) return code;
        // Declared outside the locked block, so a preview replaced under the same tag ends after
        // mu is released.
        std::unique_ptr<Renderer> old;
        {
            Lock lock(c.mu);
            if (!window) return ErrorInvalidParameter;
            if (c.cameraName().empty()) return ErrorCameraStart;
            old = c.startDrawing("preview", std::to_string(tag), window, 0);
        }
        return 0;
    }

    int stopPreview(uint32_t tag) override {
        c.record("VideoManager.stopPreview", {Text(tag)});
        // The drawing stops before the scripted result is looked at, so a scripted error does not
        // leave the preview running.
        StopDrawing(c, "preview", std::to_string(tag));
        return c.syncResult("VideoManager.stopPreview");
    }

    int enableLocalVideoMirroringPreview(bool enable) override {
        c.record("VideoManager.enableLocalVideoMirroringPreview", {Text(enable)});
        Lock lock(c.mu);
        c.mirror = enable;
        c.refreshDrawings();
        return 0;
    }

    int enableActiveVideoWithSelf(bool enable) override {
        c.record("VideoManager.enableActiveVideoWithSelf", {Text(enable)});
        Lock lock(c.mu);
        c.activeWithSelf = enable;
        // Passing in the speakers the meeting already has applies the new setting at once, without
        // waiting for somebody else to speak.
        if (c.meeting.active) c.setActiveSpeakers(c.meeting.activeSpeakers, false);
        return 0;
    }

    int enableVideoPostProcessing(bool denoise, bool enhance, int level) override {
        c.record("VideoManager.enableVideoPostProcessing", {Text(denoise), Text(enhance), Text(level)});
        return c.syncResult("VideoManager.enableVideoPostProcessing");
    }

    // Only the camera's on or off comes from the engine's state; the remaining figures are fixed
    // text.
    std::string getSendStatistics() override {
        c.record("VideoManager.getSendStatistics", {});
        Lock lock(c.mu);
        return std::string("send: camera ") + (c.localVideoOn ? "on" : "off") + ", 720p 15fps 1200kbps";
    }

    std::string getReceiveStatistics() override {
        c.record("VideoManager.getReceiveStatistics", {});
        Lock lock(c.mu);
        int n = 0;
        // The comparison adds 1 or 0. Two members, one received share and one preview give 3
        // streams, as a preview receives nothing.
        for (const auto& kv : c.drawings) n += kv.second.kind != "preview";
        return "receive: " + std::to_string(n) + " streams";
    }

    void setObserver(VexVideoManagerObserver* observer) override {
        SetObserver(c, "VideoManager.setObserver", c.videoObs, observer);
    }

private:
    // key finds the drawing, while what is the caller's own name for it and goes only into the
    // log. A drawing that has not started yet gives ErrorInvalidParameter, and the stretch is not
    // kept for later.
    int stretch(const char* op, const std::string& key, const std::string& what, const StretchContext& s) {
        c.record(op, {what, Text(s)});
        if (int code = c.syncResult(op)) return code;
        Lock lock(c.mu);
        auto it = c.drawings.find(key);
        if (it == c.drawings.end()) return ErrorInvalidParameter;
        it->second.stretch = s;
        return 0;
    }

    Core& c;
};

// ---------------------------------------------------------------------------------------------

class DesktopManager : public VexDesktopManagerI {
public:
    explicit DesktopManager(Core& c) : c(c) {}

    void startDesktopShareAsync(Completion done) override { share(true, std::move(done)); }
    void stopDesktopShareAsync(Completion done) override { share(false, std::move(done)); }

    void subscribeActiveDesktopAsync(NativeWindow window, TagCompletion done) override {
        c.record("DesktopManager.subscribeActiveDesktopAsync", {Text(window)});
        SubscribeTagged(c, "DesktopManager.subscribeActiveDesktopAsync", "desktop", window, 0,
                        std::move(done));
    }

    void unsubscribeActiveDesktopAsync(uint32_t shareId, Completion done) override {
        c.record("DesktopManager.unsubscribeActiveDesktopAsync", {Text(shareId)});
        StopThenFinish(c, "DesktopManager.unsubscribeActiveDesktopAsync", "desktop", std::to_string(shareId),
                       std::move(done));
    }

    // A window given twice is listed twice. Entries leave the list only all together, through
    // clearExcludedWindows.
    int excludeWindow(NativeWindow window) override {
        c.record("DesktopManager.excludeWindow", {Text(window)});
        Lock lock(c.mu);
        c.excluded.push_back(window.value);
        return 0;
    }

    int clearExcludedWindows() override {
        c.record("DesktopManager.clearExcludedWindows", {});
        Lock lock(c.mu);
        c.excluded.clear();
        return 0;
    }

    void setObserver(VexDesktopManagerObserver* observer) override {
        SetObserver(c, "DesktopManager.setObserver", c.desktopObs, observer);
    }

private:
    void share(bool on, Completion done) {
        const char* op =
            on ? "DesktopManager.startDesktopShareAsync" : "DesktopManager.stopDesktopShareAsync";
        c.record(op, {});
        Finish(c, op, std::move(done), [this, on](int32_t& code) -> After {
            // Only starting needs a meeting. Stopping outside one succeeds, so a client can stop
            // as part of its clean-up without checking first.
            if (on && (code = NeedMeeting(c))) return nullptr;
            bool changed = c.meeting.localSharing != on;
            c.meeting.localSharing = on;
            std::string self = c.meeting.selfUid;
            // Starting twice, or stopping when nothing is shared, completes with 0 but makes no
            // callback: observers hear of changes only.
            if (!changed || self.empty()) return nullptr;
            return [this, self, on] {
                c.desktopObs.call([&](VexDesktopManagerObserver& o) { o.onDesktopShareEnabled(self, on); });
            };
        });
    }

    Core& c;
};

// ---------------------------------------------------------------------------------------------

class DeviceManager : public VexDeviceManagerI {
public:
    explicit DeviceManager(Core& c) : c(c) {}

    int getCameras(std::vector<DeviceInfo>& cameras) override {
        c.record("DeviceManager.getCameras", {});
        Lock lock(c.mu);
        cameras = c.cameras;
        return 0;
    }
    int getMicrophones(std::map<int32_t, std::string>& list) override {
        c.record("DeviceManager.getMicrophones", {});
        Lock lock(c.mu);
        list = c.microphones;
        return 0;
    }
    int getSpeakers(std::map<int32_t, std::string>& list) override {
        c.record("DeviceManager.getSpeakers", {});
        Lock lock(c.mu);
        list = c.speakers;
        return 0;
    }
    int getMicrophone(int32_t index, char* detail, int flags) override {
        c.record("DeviceManager.getMicrophone", {Text(index), Text(flags)});
        Lock lock(c.mu);
        return Detail(c.microphones, "microphone", index, detail);
    }
    int getSpeaker(int32_t index, char* detail, int flags) override {
        c.record("DeviceManager.getSpeaker", {Text(index), Text(flags)});
        Lock lock(c.mu);
        return Detail(c.speakers, "speaker", index, detail);
    }

    int selectCamera(int32_t index) override {
        c.record("DeviceManager.selectCamera", {Text(index)});
        if (int code = c.syncResult("DeviceManager.selectCamera")) return code;
        Lock lock(c.mu);
        // Cameras are a list of tuples with the index as first element, not a map, so the index is
        // searched for; it need not equal the position. The selection changes only on a match.
        for (const auto& cam : c.cameras) {
            if (std::get<0>(cam) == index) {
                c.camera = index;
                c.refreshDrawings();
                return 0;
            }
        }
        return ErrorInvalidDevice;
    }
    int selectMicrophone(int32_t index) override {
        c.record("DeviceManager.selectMicrophone", {Text(index)});
        Lock lock(c.mu);
        if (!c.microphones.count(index)) return ErrorInvalidDevice;
        c.microphone = index;
        return 0;
    }
    int selectSpeaker(int32_t index) override {
        c.record("DeviceManager.selectSpeaker", {Text(index)});
        Lock lock(c.mu);
        if (!c.speakers.count(index)) return ErrorInvalidDevice;
        c.speaker = index;
        return 0;
    }
    int currentCamera() override {
        Lock lock(c.mu);
        // The current device is -1 when the list is empty, though the stored index is kept. For
        // microphones and speakers, the selected calls below return that stored index even then.
        return c.cameras.empty() ? -1 : c.camera;
    }
    int currentMicrophone() override {
        Lock lock(c.mu);
        return c.microphones.empty() ? -1 : c.microphone;
    }
    int currentSpeaker() override {
        Lock lock(c.mu);
        return c.speakers.empty() ? -1 : c.speaker;
    }
    int selectedMicrophone() override {
        Lock lock(c.mu);
        return c.microphone;
    }
    int selectedSpeaker() override {
        Lock lock(c.mu);
        return c.speaker;
    }
    void setMasterSpeakerVolume(float volume) override {
        c.record("DeviceManager.setMasterSpeakerVolume", {Text(volume)});
        Lock lock(c.mu);
        c.speakerVolume = volume;
    }
    void setObserver(VexDeviceManagerObserver* observer) override {
        SetObserver(c, "DeviceManager.setObserver", c.deviceObs, observer);
    }

private:
    // detail must have room for kDeviceDetailSize characters. Microphone 2 gives sim:microphone:2;
    // a longer text would be cut to fit.
    static int Detail(const std::map<int32_t, std::string>& list, const char* kind, int32_t index,
                      char* detail) {
        if (!detail) return ErrorInvalidParameter;
        // Set before the lookup, so that the caller has an empty string and not old contents after
        // ErrorInvalidDevice.
        detail[0] = '\0';
        if (!list.count(index)) return ErrorInvalidDevice;
        std::snprintf(detail, kDeviceDetailSize, "sim:%s:%d", kind, index);
        return 0;
    }

    Core& c;
};

// ---------------------------------------------------------------------------------------------

class ConferenceManager : public VexConferenceManagerI {
public:
    explicit ConferenceManager(Core& c) : c(c), m_audio(c), m_video(c), m_desktop(c) {}

    void startConference(const ConferenceSettings& settings, JoinCompletion done) override {
        join(true, settings, std::move(done));
    }
    void joinConference(const ConferenceSettings& settings, JoinCompletion done) override {
        join(false, settings, std::move(done));
    }

    // Marks every join called so far as cancelled; nothing is stopped here, the join's own task
    // checks the mark. A later join gets a higher number and is unaffected, so cancelling with no
    // join under way does no harm.
    void cancelJoin() override {
        c.record("ConferenceManager.cancelJoin", {});
        Lock lock(c.asyncMu);
        c.cancelledGeneration = c.joinGeneration;
    }

    void leaveConference() override { leave("ConferenceManager.leaveConference"); }
    void endConference() override { leave("ConferenceManager.endConference"); }

    void setConfiguration(const VexConfiguration& configuration) override {
        c.record("ConferenceManager.setConfiguration", {Text(configuration)});
        Lock lock(c.mu);
        c.configuration = configuration;
    }

    void transferHost(const std::string& uid, Completion done) override {
        c.record("ConferenceManager.transferHost", {uid});
        Finish(c, "ConferenceManager.transferHost", std::move(done), [this, uid](int32_t& code) -> After {
            if ((code = NeedMember(c, uid))) return nullptr;
            std::string self = c.meeting.selfUid;
            c.findMember(uid)->role = Role::Host;
            if (Member* me = c.findMember(self)) me->role = Role::Participant;
            // ownRole repeats the local member's role and has to change with it: SetLocalMedia
            // reads it, so from now on the former host is bound by the mute-all rule.
            c.meeting.ownRole = Role::Participant;
            std::vector<RoleArguments> changes(2);
            changes[0].role = Role::Host;
            changes[0].uid = uid;
            changes[1].role = Role::Participant;
            changes[1].uid = self;
            // Both changes go in one callback, the new host first, so observers are not shown a
            // meeting with two hosts or none in between.
            return [this, changes] {
                c.confObs.call([&](VexConferenceManagerObserver& o) { o.onRoleChanged(changes); });
            };
        });
    }

    void updateOptions(const std::map<std::string, bool>& options, Completion done) override {
        c.record("ConferenceManager.updateOptions", {Text(options)});
        Finish(c, "ConferenceManager.updateOptions", std::move(done),
               [this, options](int32_t& code) -> After {
                   if ((code = NeedMeeting(c))) return nullptr;
                   // Checked after the meeting: an empty map gives ErrorInvalidParameter inside a
                   // meeting and ErrorNotInMeeting outside one.
                   if (options.empty()) {
                       code = ErrorInvalidParameter;
                       return nullptr;
                   }
                   return ChangeOptions(c, options);
               });
    }

    void switchView(int32_t view, Completion done) override {
        c.record("ConferenceManager.switchView", {Text(view)});
        Finish(c, "ConferenceManager.switchView", std::move(done), [this, view](int32_t& code) -> After {
            if ((code = NeedMeeting(c))) return nullptr;
            // Both ends of the range are allowed. A refused view leaves the status and its owner
            // untouched.
            if (view < ConferenceStatus::Video || view > ConferenceStatus::Whiteboard) {
                code = ErrorInvalidParameter;
                return nullptr;
            }
            c.meeting.status.viewState = view;
            c.meeting.status.ownerUid = c.meeting.selfUid;
            c.refreshDrawings();
            // A copy taken under mu, after the change and the refresh; the observers then get this
            // state even if another switch follows before they are called.
            ConferenceStatus status = c.statusNow();
            return [this, status] {
                c.confObs.call([&](VexConferenceManagerObserver& o) { o.onConferenceUpdated(status); });
            };
        });
    }

    ConferenceInfoEx getConferenceInfo() override {
        c.record("ConferenceManager.getConferenceInfo", {});
        Lock lock(c.mu);
        ConferenceInfoEx info;
        // Outside a meeting the caller gets a default-constructed value, not an error.
        if (!c.meeting.active) return info;
        info.ownRole = c.meeting.ownRole;
        info.meetingNumber = c.meeting.number;
        info.status = c.statusNow();
        info.dataServerAddress = "vexme-sim://data/" + c.meeting.number;
        info.options = c.meeting.options;
        info.hostReturned = c.meeting.hostReturned;
        return info;
    }

    // The managers are members of this object, so the pointers stay valid only as long as the
    // engine does; the client does not delete them.
    VexAudioManagerI* getAudioManager() override { return &m_audio; }
    VexVideoManagerI* getVideoManager() override { return &m_video; }
    VexDesktopManagerI* getDesktopManager() override { return &m_desktop; }

    void setObserver(VexConferenceManagerObserver* observer) override {
        SetObserver(c, "ConferenceManager.setObserver", c.confObs, observer);
    }

private:
    // Does the work of Finish by hand, because a join can be cancelled and its completion takes a
    // Result with a message. The number and the generation are settled on the caller's thread, the
    // meeting begins on an engine thread.
    void join(bool start, const ConferenceSettings& settings, JoinCompletion done) {
        const char* op = start ? "ConferenceManager.startConference" : "ConferenceManager.joinConference";
        c.record(op, {Text(settings)});
        Sim::Outcome o = c.take(op);
        // A scripted error wins over the check for an empty code, so a test sees the error it
        // asked for.
        if (!start && settings.code.empty() && o.code == 0) o.code = ErrorInvalidParameter;
        std::string number = start ? settings.number : settings.code;
        if (number.empty()) {
            std::random_device rd;
            // The sum lies between 10000000 and 99999999, so a generated number has eight digits.
            number = std::to_string(10000000 + rd() % 90000000);
        }
        uint64_t generation;
        {
            Lock lock(c.asyncMu);
            // Numbered at the time of the call, before any delay, so a cancelJoin that follows
            // directly covers this join.
            generation = ++c.joinGeneration;
            if (!settings.displayName.empty()) c.hostName = settings.displayName;
        }
        if (o.neverComplete) return;
        c.dispatcher.post(
            [this, start, number, generation, done, o] {
                int32_t code = o.code;
                std::vector<Member> list;
                ConferenceStatus status;
                {
                    Lock lock(c.mu);
                    bool cancelled;
                    {
                        Lock calls(c.asyncMu);
                        // If this join has number 3, a cancelJoin made since has stored at least 3
                        // and the join is dropped; the next one, number 4, passes.
                        cancelled = generation <= c.cancelledGeneration;
                    }
                    // A dropped join does not call done at all. With cancelLate set, the join goes
                    // on as if it had not been cancelled, like a cancel that came too late.
                    if (cancelled && !c.cancelLate) return;  // dropped
                    // Tested when the join completes, not when it is called: of two joins under
                    // way at once, the second to complete gets this error.
                    if (code == 0 && c.meeting.active) code = ErrorAlreadyInMeeting;
                    if (code == 0) {
                        c.beginMeeting(start, number);
                        // Both are copied under mu after the meeting has begun, so the two
                        // callbacks below report the same state although they run without the
                        // lock.
                        list = c.membersForReport();
                        status = c.statusNow();
                        if (c.talk) c.scheduleTalk();
                    }
                }
                // The message is empty on success. On an error it is the scripted one, or join
                // failed when the script gives none.
                if (done) done(Result{code, code ? (o.message.empty() ? "join failed" : o.message) : ""});
                if (code == 0) {
                    c.confObs.call([&](VexConferenceManagerObserver& ob) {
                        ob.onMembers(list);
                        ob.onConferenceUpdated(status);
                    });
                }
            },
            c.delayOf(o));
    }

    // Takes effect on the caller's thread before it returns, with no scripted outcome and no
    // completion; leaving and ending differ only in the logged name.
    void leave(const char* op) {
        c.record(op, {});
        // Declared above the lock so that mu is released before the renderers end, as in
        // StopDrawing.
        std::vector<std::unique_ptr<Renderer>> stopped;
        Lock lock(c.mu);
        stopped = c.endMeeting();
    }

    Core& c;
    AudioManager m_audio;
    VideoManager m_video;
    DesktopManager m_desktop;
};

class MediaEngine : public VexMediaEngineI {
public:
    explicit MediaEngine(Core& c) : c(c), m_conference(c), m_devices(c) {}

    int setServerAddress(const std::string& conferenceUrl, const std::string& metricsUrl,
                         const std::string& extra) override {
        c.record("MediaEngine.setServerAddress", {conferenceUrl, metricsUrl, extra});
        Lock lock(c.mu);
        c.conferenceUrl = conferenceUrl;
        return 0;
    }

    int setIdCard(int& product, int& platform, const std::string& extra) override {
        c.record("MediaEngine.setIdCard", {Text(product), Text(platform), extra});
        return c.syncResult("MediaEngine.setIdCard");
    }

    int authenticate(const std::string& accessToken, const std::string& hostName) override {
        // The token is a secret: the log keeps its first characters and its length only.
        c.record("MediaEngine.authenticate",
                 {accessToken.substr(0, 4) + "...(" + std::to_string(accessToken.size()) + ")", hostName});
        if (int code = c.syncResult("MediaEngine.authenticate")) return code;
        if (accessToken.empty()) return ErrorInvalidParameter;
        Lock lock(c.mu);
        c.accessToken = accessToken;
        if (!hostName.empty()) {
            // hostName belongs to asyncMu, not mu: joining also writes it, under asyncMu alone. An
            // empty name keeps the one already set.
            Lock calls(c.asyncMu);
            c.hostName = hostName;
        }
        return 0;
    }

    VexConferenceManagerI* getConferenceManager() override { return &m_conference; }
    VexDeviceManagerI* getDeviceManager() override { return &m_devices; }

private:
    Core& c;
    ConferenceManager m_conference;
    DeviceManager m_devices;
};

}  // namespace

std::shared_ptr<VexMediaEngineI> Core::create() {
    {
        Lock lock(mu);
        // A second create returns the running engine, and the environment variables below are not
        // read again.
        if (alive) return engine;
    }
    restart(1);
    std::shared_ptr<VexMediaEngineI> made = std::make_shared<MediaEngine>(*this);
    {
        Lock lock(mu);
        alive = true;
        engine = made;
    }
    // The settings from the environment are applied after the engine is in place, as script lines
    // may act on it. A socket that cannot be opened is logged and does not make create fail.
    if (const char* socket = std::getenv("VEXME_SIM_SOCKET"); socket && *socket) {
        std::string error;
        if (!Sim::startControlSocket(socket, &error)) log.write(LogError, "control socket: " + error);
    }
    if (const char* avatars = std::getenv("VEXME_SIM_AVATARS"); avatars && *avatars) {
        Sim::setAvatarBase(avatars);
    }
    // Only the exact value 1 turns this on; for the other variables any non-empty value counts.
    if (const char* talk = std::getenv("VEXME_SIM_TALK"); talk && std::string(talk) == "1") {
        Sim::setTalkSimulation(true);
    }
    if (const char* script = std::getenv("VEXME_SIM_SCRIPT"); script && *script) {
        std::ifstream in(script);
        for (std::string line; std::getline(in, line);) {
            // Empty lines and lines starting with # are passed over. The rest run in file order
            // before create returns, so their effects are in place for the client's first call.
            if (!line.empty() && line[0] != '#')
                log.write(LogInfo, "script: " + line + " -> " + Sim::execute(line));
        }
    }
    return made;
}

void Core::destroy() {
    holdLock(false);  // a test's hold of mu (Sim::holdEngineLock) ends with the engine
    Sim::stopControlSocket();
    {
        Lock lock(mu);
        if (!alive) return;
        // Set in a locked block of its own, ended before the threads are stopped: a running task
        // may need mu to finish, and waiting for it with mu held would never end.
        alive = false;
    }
    // Tasks on the engine threads use the engine's managers: the threads stop (a running
    // task ends, queued ones are dropped) before the engine is released.
    restart(0);
    std::shared_ptr<VexMediaEngineI> released;
    {
        Lock lock(mu);
        // Taken out under mu but released outside it, so the engine's destructor does not run with
        // the lock held. A client that still has its shared_ptr keeps the object alive beyond
        // this.
        released.swap(engine);
    }
    released.reset();
    // Cleared after the threads have stopped, so no queued callback can reach a client's observer
    // once destroy has returned.
    confObs.set(nullptr);
    audioObs.set(nullptr);
    videoObs.set(nullptr);
    desktopObs.set(nullptr);
    deviceObs.set(nullptr);
    log.write(LogInfo, "engine destroyed");
}

}  // namespace detail

// ---- statics of the engine root ------------------------------------------------------------

std::shared_ptr<VexMediaEngineI> VexMediaEngineI::create() {
    return detail::Core::get().create();
}

void VexMediaEngineI::destroy() {
    detail::Core::get().destroy();
}

int VexMediaEngineI::initLogger(Logginglevel level, bool console, bool async, const std::string& folder,
                                const std::string& fileName, int maxSizeMb) {
    auto& c = detail::Core::get();
    // Opened before the call is recorded, so that the record below goes to the new log. console,
    // async and maxSizeMb are only recorded; the level, folder and file name are what open
    // receives.
    int code = c.log.open(level, folder, fileName);
    c.record("MediaEngine.initLogger", {detail::Text(static_cast<int32_t>(level)), detail::Text(console),
                                        detail::Text(async), folder, fileName, detail::Text(maxSizeMb)});
    c.log.write(LogInfo, "VexME " + version() + " logging to " + folder + "/" + fileName);
    return code;
}

std::string VexMediaEngineI::version() {
    return "0.0.0-sim";
}

}  // namespace VexME
