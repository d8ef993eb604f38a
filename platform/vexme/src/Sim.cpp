// The in-process control of the stand-in (VexMESim.h).
#include <algorithm>

#include "Core.h"

namespace VexME {
namespace Sim {

using detail::Core;
using Lock = std::lock_guard<std::mutex>;

namespace {
Core& C() {
    return Core::get();
}

// Walks the member list, so the caller must hold the engine lock. Roles rank by number, the lower
// the higher, and the first remote member at Host or above wins. Unknown is ruled out by name. The
// local user is skipped, so the result is empty when the local user is the only host.
std::string HostUid(Core& c) {
    for (const auto& m : c.meeting.members) {
        if (!m.local && m.role <= Role::Host && m.role != Role::Unknown) return m.uid;
    }
    return std::string();
}
}  // namespace

void reset() {
    C().holdLock(false);  // before anything takes the lock
    C().restart(C().running() ? 1 : 0);
    // The frame rate and the frame hold belong to the renderers as a whole, not to the engine
    // object, so they are put back here one by one; 10 is the renderers' own default.
    detail::SetFrameRate(10);
    detail::HoldFrames(false);
}

// Outcomes for one operation queue up in the order they were scripted, under a mutex of their own.
// A count of 0 is stored as 1, while a negative count is stored as it is.
void script(const std::string& op, const Outcome& outcome, int times) {
    Lock lock(C().scriptMu);
    C().scripts[op].emplace_back(outcome, times == 0 ? 1 : times);
}

void setDefaultDelay(int ms) {
    C().defaultDelay = ms < 0 ? 0 : ms;
}

void setFrameRate(int fps) {
    detail::SetFrameRate(fps);
}

void holdFrames(bool hold) {
    detail::HoldFrames(hold);
}

void holdEngineLock(bool hold) {
    C().holdLock(hold);
}

void setDispatchThreads(int count) {
    // With the engine stopped the count is dropped, not remembered for the next start.
    if (C().running()) C().dispatcher.start(count);
}

void setSimulatedMembers(int count) {
    Lock lock(C().mu);
    // Clamped to 0 to 64: 100 becomes 64 and -3 becomes 0.
    C().simulatedMembers = std::max(0, std::min(count, 64));
}

void setAvatarBase(const std::string& base) {
    Lock lock(C().mu);
    C().avatarBase = base;
}

void setCancelDeliversLate(bool late) {
    Lock lock(C().mu);
    C().cancelLate = late;
}

void setUnmuteAnswer(UnmuteAnswer answer) {
    Lock lock(C().mu);
    C().unmuteAnswer = answer;
}

void setTalkSimulation(bool on) {
    Core& c = C();
    Lock lock(c.mu);
    // Setting the same value again must not start a second round of talk, so it leaves before the
    // generation moves on.
    if (on == c.talk) return;
    c.talk = on;
    ++c.talkGeneration;
    // Outside a meeting only the flag is kept and nothing is scheduled here.
    if (on && c.meeting.active) c.scheduleTalk();
}

void setCameras(const std::vector<DeviceInfo>& cameras) {
    Lock lock(C().mu);
    C().cameras = cameras;
    // The name is asked for after the new list is in place, so the first camera is taken when the
    // chosen one has no name any more. An empty list leaves the choice alone.
    if (!cameras.empty() && C().cameraName().empty()) C().camera = std::get<0>(cameras.front());
    C().refreshDrawings();
}

void setMicrophones(const std::map<int32_t, std::string>& microphones) {
    Lock lock(C().mu);
    C().microphones = microphones;
    // A chosen id that is missing from the new map gives way to the lowest key: with 3 and 7
    // present and 5 chosen, 3 becomes the microphone. An empty map leaves the choice as it was.
    if (!microphones.empty() && !microphones.count(C().microphone))
        C().microphone = microphones.begin()->first;
}

void setSpeakers(const std::map<int32_t, std::string>& speakers) {
    Lock lock(C().mu);
    C().speakers = speakers;
    if (!speakers.empty() && !speakers.count(C().speaker)) C().speaker = speakers.begin()->first;
}

bool waitIdle(int timeoutMs) {
    // Waits without the engine lock, because an observer still running may call something here
    // that takes it, such as members().
    return C().dispatcher.waitIdle(timeoutMs);
}

bool delayedCallUnderWay() {
    return C().delayedCalls.load() > 0;
}

std::vector<Call> calls(const std::string& op) {
    Lock lock(C().callsMu);
    std::vector<Call> out;
    for (const auto& call : C().calls) {
        // Matches the full name or the part after the first dot: "audio.mute" is found by both
        // "audio.mute" and "mute". Without a dot, find() gives npos, and npos + 1 wraps to 0, so
        // the whole name is compared.
        if (op.empty() || call.op == op || call.op.substr(call.op.find('.') + 1) == op) out.push_back(call);
    }
    return out;
}

void clearCalls() {
    Lock lock(C().callsMu);
    // The anomalies share this mutex but are kept.
    C().calls.clear();
}

bool inMeeting() {
    Lock lock(C().mu);
    return C().meeting.active;
}

std::string selfUid() {
    Lock lock(C().mu);
    return C().meeting.selfUid;
}

std::string meetingNumber() {
    Lock lock(C().mu);
    return C().meeting.number;
}

std::vector<Member> members() {
    Lock lock(C().mu);
    return C().meeting.members;
}

std::map<std::string, bool> options() {
    Lock lock(C().mu);
    return C().meeting.options;
}

std::vector<Drawing> drawings() {
    Lock lock(C().mu);
    std::vector<Drawing> out;
    for (const auto& kv : C().drawings) {
        const auto& d = kv.second;
        // A drawing may have no renderer; it then reports 0 frames and false for the three flags.
        // The render threads go on while this reads, so the values of one entry need not be from
        // the same instant.
        out.push_back(Drawing{d.kind, d.key, d.window, d.quality, d.renderer ? d.renderer->frames() : 0,
                              d.renderer && d.renderer->running(), d.renderer && d.renderer->held(),
                              d.renderer && d.renderer->liveDue()});
    }
    return out;
}

std::vector<uint64_t> excludedWindows() {
    Lock lock(C().mu);
    return C().excluded;
}

float speakerVolume() {
    Lock lock(C().mu);
    return C().speakerVolume;
}

std::vector<std::string> anomalies() {
    Lock lock(C().callsMu);
    return C().anomalies;
}

uint32_t patternColour(const std::string& key) {
    uint32_t h = 2166136261u;  // FNV-1a
    // Unsigned char keeps bytes from 0x80 up from being sign-extended, and the product wraps
    // modulo 2^32.
    for (unsigned char ch : key) h = (h ^ ch) * 16777619u;
    auto channel = [](uint32_t v) { return 0x40 + v % 0xA0; };  // never near black or white
    // Every channel lies in 0x40 to 0xDF, so the shifted parts never overlap. For "a" the hash is
    // 0xE40C292C; the remainders 140, 41 and 140 give 0xCC69CC.
    return channel(h >> 16) << 16 | channel(h >> 8) << 8 | channel(h);
}

// ---- the simulated meeting ---------------------------------------------------------------------

void addMember(const Member& member) {
    Core& c = C();
    Lock lock(c.mu);
    if (!c.meeting.active || member.uid.empty() || c.findMember(member.uid)) return;
    Member m = member;
    // Whatever the caller passed, an added member is remote, so it can't be mistaken for the local
    // user.
    m.local = 0;
    c.meeting.members.push_back(m);
    c.refreshDrawings();
    c.post(c.confObs, [m](VexConferenceManagerObserver& o) { o.onUserJoin(m); });
}

namespace {
void dropMember(const std::string& uid, bool kicked) {
    Core& c = C();
    // Declared before the lock so that it is destroyed after the lock is released. A renderer's
    // destructor waits for a callback under way, and waiting with the lock held could deadlock if
    // that callback needs it.
    std::vector<std::unique_ptr<detail::Renderer>> stopped;
    Lock lock(c.mu);
    if (!c.meeting.active || !c.findMember(uid)) return;
    bool self = uid == c.meeting.selfUid;
    auto& list = c.meeting.members;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Member& m) { return m.uid == uid; }),
               list.end());
    // Posted before endMeeting(), so the leave or kick is queued ahead of anything the end of the
    // meeting posts.
    c.post(c.confObs, [uid, kicked](VexConferenceManagerObserver& o) {
        if (kicked) {
            o.onKickOut(uid);
        } else {
            o.onUserLeave(uid);
        }
    });
    if (self) {
        stopped = c.endMeeting();
        return;
    }
    // Edited as a copy, so that the old list is still there to compare with. From {a, b}, dropping
    // b passes {a} and true; dropping c passes the same list and false.
    auto speakers = c.meeting.activeSpeakers;
    speakers.erase(std::remove(speakers.begin(), speakers.end(), uid), speakers.end());
    if (c.meeting.activeVideoUid == uid) c.meeting.activeVideoUid.clear();
    c.setActiveSpeakers(speakers, speakers != c.meeting.activeSpeakers);
}
}  // namespace

void removeMember(const std::string& uid) {
    dropMember(uid, false);
}
void kickOut(const std::string& uid) {
    dropMember(uid, true);
}

void setRoles(const std::vector<RoleArguments>& changes) {
    Core& c = C();
    Lock lock(c.mu);
    if (!c.meeting.active) return;
    for (const auto& r : changes) {
        // A uid that is not in the meeting changes nobody here but still goes out in the event.
        if (Member* m = c.findMember(r.uid)) m->role = r.role;
        if (r.uid == c.meeting.selfUid) {
            c.meeting.hostReturned = false;
            // The own role is held both in the member list and here, and the two must change
            // together: muteAllByHost() reads both.
            c.meeting.ownRole = r.role;
        }
    }
    c.post(c.confObs, [changes](VexConferenceManagerObserver& o) { o.onRoleChanged(changes); });
}

void memberAudio(const std::string& uid, bool on) {
    Core& c = C();
    Lock lock(c.mu);
    Member* m = c.findMember(uid);
    if (!m) return;
    m->audioOn = on;
    // The local user's state is held twice, so the engine's own flag follows the member's.
    if (m->local) c.localAudioOn = on;
    c.post(c.audioObs, [uid, on](VexAudioManagerObserver& o) {
        if (on) {
            o.onAudioUnmute(uid, MuteBySelf, uid, "");
        } else {
            o.onAudioMute(uid, MuteBySelf, uid, "");
        }
    });
}

void memberVideo(const std::string& uid, bool on) {
    Core& c = C();
    Lock lock(c.mu);
    Member* m = c.findMember(uid);
    if (!m) return;
    m->videoOn = on;
    if (m->local) c.localVideoOn = on;
    // Comes after the flags are set, so that the drawings are refreshed from the new state.
    c.refreshDrawings();
    c.post(c.videoObs, [uid, on](VexVideoManagerObserver& o) {
        if (on) {
            o.onVideoUnmute(uid);
        } else {
            o.onVideoMute(uid);
        }
    });
}

void conferenceStatus(int32_t view, const std::string& ownerUid) {
    Core& c = C();
    Lock lock(c.mu);
    if (!c.meeting.active) return;
    c.meeting.status.viewState = view;
    c.meeting.status.ownerUid = ownerUid;
    c.refreshDrawings();
    // A copy taken under the lock, so observers get the status of this change even if another
    // follows before delivery.
    ConferenceStatus status = c.statusNow();
    c.post(c.confObs, [status](VexConferenceManagerObserver& o) { o.onConferenceUpdated(status); });
}

void startShare(const std::string& uid) {
    Core& c = C();
    {
        Lock lock(c.mu);
        if (!c.meeting.active || !c.findMember(uid)) return;
        c.post(c.desktopObs, [uid](VexDesktopManagerObserver& o) { o.onDesktopShareEnabled(uid, true); });
    }
    conferenceStatus(ConferenceStatus::Desktop, uid);
}

void stopShare() {
    Core& c = C();
    std::string owner;
    {
        Lock lock(c.mu);
        if (!c.meeting.active || c.meeting.status.viewState != ConferenceStatus::Desktop) return;
        // Copied out because the owner is needed again once the lock is gone.
        owner = c.meeting.status.ownerUid;
        c.post(c.desktopObs,
               [owner](VexDesktopManagerObserver& o) { o.onDesktopShareEnabled(owner, false); });
    }
    conferenceStatus(ConferenceStatus::Video, owner);
}

void setOptions(const std::map<std::string, bool>& options) {
    Core& c = C();
    Lock lock(c.mu);
    if (!c.meeting.active) return;
    // Merges: options not named keep their value, and the event carries only the named ones.
    for (const auto& kv : options) c.meeting.options[kv.first] = kv.second;
    // One counter serves option changes, unmute requests and rejections, so their ids don't repeat
    // within its run.
    int64_t id = c.meeting.nextRequestId++;
    std::string host = HostUid(c);
    c.post(c.confObs,
           [id, host, options](VexConferenceManagerObserver& o) { o.onOptionsChanged(id, host, options); });
}

void muteAllByHost() {
    Core& c = C();
    Lock lock(c.mu);
    if (!c.meeting.active) return;
    for (auto& m : c.meeting.members) {
        // Roles ranked above Participant keep their audio.
        if (m.role >= Role::Participant) m.audioOn = 0;
    }
    if (c.meeting.ownRole >= Role::Participant) c.localAudioOn = false;
    std::string self = c.meeting.selfUid, host = HostUid(c);
    // One event, addressed to the local user, stands for the whole mute; no event per member
    // follows.
    c.post(c.audioObs, [self, host](VexAudioManagerObserver& o) { o.onAudioMute(self, MuteAll, host, ""); });
}

void dismiss() {
    Core& c = C();
    // Outlives the lock for the same reason as in dropMember().
    std::vector<std::unique_ptr<detail::Renderer>> stopped;
    Lock lock(c.mu);
    if (!c.meeting.active) return;
    stopped = c.endMeeting();
    c.post(c.confObs, [](VexConferenceManagerObserver& o) { o.onDismiss(); });
}

void connected(NetworkType type) {
    C().post(C().confObs, [type](VexConferenceManagerObserver& o) { o.onConnected(type); });
}

void reconnecting(NetworkType type) {
    C().post(C().confObs, [type](VexConferenceManagerObserver& o) { o.onReconnecting(type); });
}

void disconnect(NetworkType type, const std::string& reason) {
    // Only tells the observers; the meeting stays active, unlike after dismiss().
    C().post(C().confObs, [type, reason](VexConferenceManagerObserver& o) { o.onDisconnect(type, reason); });
}

void requestUnmute(const std::string& requesterUid) {
    Core& c = C();
    Lock lock(c.mu);
    int64_t id = c.meeting.nextRequestId++;
    c.post(c.audioObs,
           [id, requesterUid](VexAudioManagerObserver& o) { o.onRequestUnmute(id, requesterUid, ""); });
}

void rejectUnmute(const std::string& uid) {
    Core& c = C();
    Lock lock(c.mu);
    int64_t id = c.meeting.nextRequestId++;
    c.post(c.audioObs, [id, uid](VexAudioManagerObserver& o) { o.onRejectUnmute(id, uid); });
}

void activeSpeakers(const std::vector<std::string>& uids) {
    Core& c = C();
    Lock lock(c.mu);
    c.setActiveSpeakers(uids);
}

void videoQuality(const std::string& uid, Quality quality, BadReason reason) {
    C().post(C().videoObs, [uid, quality, reason](VexVideoManagerObserver& o) {
        o.onVideoQualityChanged(uid, quality, reason);
    });
}

void activeVideoQuality(Quality quality, BadReason reason) {
    Core& c = C();
    Lock lock(c.mu);
    std::vector<uint32_t> tags;
    for (const auto& kv : c.drawings) {
        // An active drawing's key is its tag as decimal text; std::stoul throws on a key that
        // doesn't start with a number.
        if (kv.second.kind == "active") tags.push_back(static_cast<uint32_t>(std::stoul(kv.second.key)));
    }
    // With no active drawing, one event still goes out, with tag 0.
    if (tags.empty()) tags.push_back(0);
    for (uint32_t tag : tags) {
        c.post(c.videoObs, [tag, quality, reason](VexVideoManagerObserver& o) {
            o.onActiveVideoQualityChanged(tag, quality, reason);
        });
    }
}

void desktopNetwork(DesktopNetworkEvent event) {
    C().post(C().desktopObs, [event](VexDesktopManagerObserver& o) { o.onDesktopNetworkEvent(event); });
}

void injectConference(std::function<void(VexConferenceManagerObserver&)> f) {
    // Runs the given function on the observers as it is, with no check against the meeting, so a
    // test can send events that its state would not produce.
    C().post(C().confObs, f);
}
void injectAudio(std::function<void(VexAudioManagerObserver&)> f) {
    C().post(C().audioObs, f);
}
void injectVideo(std::function<void(VexVideoManagerObserver&)> f) {
    C().post(C().videoObs, f);
}
void injectDesktop(std::function<void(VexDesktopManagerObserver&)> f) {
    C().post(C().desktopObs, f);
}
void injectDevice(std::function<void(VexDeviceManagerObserver&)> f) {
    C().post(C().deviceObs, f);
}

void dataBroadcast(const std::string& channel, const std::string& senderUid, const std::string& data) {
    detail::DeliverData(C(), channel, senderUid, data);
}

void dataServerTrouble(bool lost) {
    detail::DataServerTrouble(C(), lost);
}

std::vector<std::string> dataSent() {
    Lock lock(C().busMu);
    return C().dataSent;
}

bool startControlSocket(const std::string& path, std::string* error) {
    Core& c = C();
    // The old socket goes first, so the same path can be used again. If the new one then fails to
    // start, none is left running.
    stopControlSocket();
    auto socket = std::make_unique<detail::ControlSocket>();
    if (!socket->start(path, error)) return false;
    {
        Lock lock(c.mu);
        std::swap(c.control, socket);
    }
    return true;  // a socket that a racing start put there stops here, off the lock
}

void stopControlSocket() {
    Core& c = C();
    std::unique_ptr<detail::ControlSocket> socket;
    {
        Lock lock(c.mu);
        socket = std::move(c.control);
    }
}  // its thread may be running a command that takes the lock: it stops off the lock

}  // namespace Sim
}  // namespace VexME
