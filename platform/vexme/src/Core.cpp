/*
 * Simulates a conference engine inside the process: one Core holds the meeting, devices and
 * drawings, and observers hear of changes through tasks queued on its dispatcher. Calls are logged
 * and kept in a list, and their results, delays and missing completions can be scripted per
 * operation name. A change of speakers picks the active video again, tells the observers and
 * pushes new frames to the renderers. Renderers taken out of the drawing map are handed to the
 * caller, so that they end after mu is released. Periodic work carries a generation number and
 * ends itself once that number is outdated.
 */
#include "Core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace VexME {
namespace detail {

// ---- argument texts ---------------------------------------------------------------------------

std::string Text(const std::string& s) {
    return s;
}
// A null pointer gives an empty text, since building a std::string from null is undefined.
std::string Text(const char* s) {
    return s ? s : "";
}
std::string Text(bool b) {
    return b ? "true" : "false";
}
std::string Text(int32_t v) {
    return std::to_string(v);
}
std::string Text(uint32_t v) {
    return std::to_string(v);
}
std::string Text(int64_t v) {
    return std::to_string(v);
}
// Stream formatting keeps the text short: 0.5 becomes "0.5", where std::to_string would give
// "0.500000".
std::string Text(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}
std::string Text(NativeWindow w) {
    std::ostringstream out;
    out << "0x" << std::hex << w.value;
    return out.str();
}
std::string Text(const StretchContext& s) {
    return "{" + Text(s.enabled) + "," + Text(s.mode) + "," + Text(s.option) + "," + Text(s.width) + "," +
           Text(s.height) + "}";
}
std::string Text(const ConferenceSettings& s) {
    return "code=" + s.code + ",number=" + s.number + ",domain=" + s.domain;
}
std::string Text(const VexConfiguration& c) {
    std::string res;
    for (size_t i = 0; i < c.video.resolutions.size(); ++i) {
        res += (i ? "," : "") + std::to_string(c.video.resolutions[i]);
    }
    return "resolutions=" + res + ",maxResolution=" + Text(c.maxResolution) +
           ",startVideoMuted=" + Text(c.video.startVideoMuted) +
           ",startAudioMuted=" + Text(c.startAudioMuted) + ",excludedAudioDevice=" + c.excludedAudioDevice +
           ",resourcePath=" + c.resourcePath;
}
std::string Text(const std::map<std::string, bool>& m) {
    std::string out = "{";
    // The opening brace is already in `out`, so a size above 1 means an entry precedes and a comma
    // is due: {a:true,b:false}.
    for (const auto& kv : m) {
        out += (out.size() > 1 ? "," : "") + kv.first + ":" + Text(kv.second);
    }
    return out + "}";
}

// ---- the engine's own log ---------------------------------------------------------------------

int EngineLog::open(Logginglevel level, const std::string& folder, const std::string& fileName) {
    // The name must be a bare file name; directories come in through `folder`. A rejected name
    // returns before the current log is touched, so that one stays open.
    if (fileName.empty() || fileName.find('/') != std::string::npos) return ErrorInvalidParameter;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old file is closed before the new one is tried. When opening fails, m_file ends up null
    // and write() drops its lines until a later open() succeeds.
    if (m_file) std::fclose(m_file);
    m_level = level;
    std::string path = folder.empty() ? fileName : folder + "/" + fileName;
    // Engine logs hold member names: a new file is created exclusively, readable by its owner
    // only; an existing one is appended to only when it is a regular file of this user (one
    // that another user made, or a link, could hand the lines to someone else).
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Without O_CREAT here: if the file disappears between the two attempts, the open fails
        // instead of creating it.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // The check goes through the descriptor, so it concerns the very file that was opened,
        // even if the path has been pointed elsewhere since.
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
            ::close(fd);
            fd = -1;
        }
    }
    m_file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
    // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours to
    // close.
    if (fd >= 0 && !m_file) ::close(fd);
    return m_file ? 0 : ErrorInvalidParameter;
}

void EngineLog::write(Logginglevel level, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Higher numbers are more detailed: a line passes when its level is at or below the one given
    // to open().
    if (!m_file || level > m_level) return;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The stamp below has whole seconds only, so the milliseconds are the remainder: 1234567 ms
    // since the epoch gives 567.
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // The level is the index into these letters, 0 to 6: level 3 prints W. A level outside that
    // range prints I.
    static const char* kNames = "NFEWIDT";
    std::fprintf(m_file, "%s.%03d [%c] [%zx] %s\n", stamp, ms, kNames[level < 0 || level > 6 ? 4 : level],
                 std::hash<std::thread::id>()(std::this_thread::get_id()) & 0xFFFFFF, text.c_str());
    // Flushed per line, so that what was logged is out of the process's buffer if it ends
    // abruptly.
    std::fflush(m_file);
}

// ---- core ---------------------------------------------------------------------------------------

Core& Core::get() {
    static Core core;
    return core;
}

Core::~Core() {
    // The order matters. The holder thread goes first, because a task waiting for mu could not
    // finish while it has the lock. The renderers are ended here rather than by the member
    // destructors: their callbacks use callsMu and anomalies, which are declared after `drawings`
    // and so would be destroyed before it.
    holdLock(false);
    control.reset();
    dispatcher.stop(true);
    for (auto& kv : drawings) kv.second.renderer.reset();
    DropKeptLinks();
}

bool Core::running() {
    // mu is not recursive, so a caller that already holds it must read `alive` directly.
    std::lock_guard<std::mutex> lock(mu);
    return alive;
}

void Core::record(const std::string& op, std::vector<std::string> args) {
    std::string line = op + "(";
    for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i];
    // The line is built and logged before `args` is moved into the list. Arguments 1 and 2 of
    // "a.b" read "a.b(1, 2)".
    log.write(LogInfo, line + ")");
    std::lock_guard<std::mutex> lock(callsMu);
    calls.push_back(Sim::Call{op, std::move(args), std::this_thread::get_id()});
}

Sim::Outcome Core::take(const std::string& op) {
    // An operation without a script yields a default Outcome; a caller that must tell the
    // difference uses lookup().
    Sim::Outcome o;
    lookup(op, o);
    return o;
}

bool Core::lookup(const std::string& op, Sim::Outcome& out) {
    std::lock_guard<std::mutex> lock(scriptMu);
    // The full name wins over the part after its first dot: "Audio.mute" is tried before "mute".
    // For a name without a dot, find() gives npos and npos + 1 wraps to 0, so the same name is
    // merely tried twice.
    for (const std::string& key : {op, op.substr(op.find('.') + 1)}) {
        auto it = scripts.find(key);
        if (it == scripts.end() || it->second.empty()) continue;
        auto& front = it->second.front();
        out = front.first;
        // The number beside an outcome is how many times it still applies; zero or less means it
        // stays for good. With {A, 2} followed by {B, 0}, two calls get A and later ones get B.
        // `out` was copied before the erase that invalidates `front`.
        if (front.second > 0 && --front.second == 0) it->second.erase(it->second.begin());
        return true;
    }
    return false;
}

int Core::delayOf(const Sim::Outcome& o) {
    // A negative delay stands for the default; 0 is a delay in its own right.
    return o.delayMs >= 0 ? o.delayMs : defaultDelay.load();
}

void Core::anomaly(const std::string& text) {
    // Takes the log's mutex and then callsMu, one after the other and never mu, so a renderer's
    // callback can report here while another thread holds mu.
    log.write(LogWarning, "anomaly: " + text);
    std::lock_guard<std::mutex> lock(callsMu);
    anomalies.push_back(text);
}

void Core::complete(const Sim::Outcome& o, std::function<void(int32_t)> task) {
    if (o.neverComplete) return;
    int32_t code = o.code;
    // The code is copied into the task, which may run long after the caller's outcome is gone.
    dispatcher.post([task, code] { task(code); }, delayOf(o));
}

int Core::syncResult(const std::string& op, int32_t defaultCode) {
    Sim::Outcome o;
    if (!lookup(op, o)) return defaultCode;
    // A negative delay means no wait here; unlike complete(), the default delay is not applied.
    // The wait is capped at 10 seconds, and lookup() has already released scriptMu, so other calls
    // can read their scripts meanwhile.
    if (o.delayMs > 0) {
        ++delayedCalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(o.delayMs, 10000)));
        --delayedCalls;
    }
    return o.code;
}

void Core::restart(int threads) {
    // The holder thread must let go first, or locking mu below would block forever.
    holdLock(false);
    dispatcher.stop(true);
    // Renderers are only moved out under mu and are destroyed by stale.clear() once it is
    // released.
    std::vector<std::unique_ptr<Renderer>> stale;
    {
        std::lock_guard<std::mutex> lock(mu);
        for (auto& kv : drawings) stale.push_back(std::move(kv.second.renderer));
        drawings.clear();
        {
            std::lock_guard<std::mutex> calls(asyncMu);
            peerPending.clear();  // their completions are dropped with the queue
            peerSubscribed.clear();
            cancelledGeneration = joinGeneration;
        }
        meeting = MeetingState{};
        // The plain values from here on repeat the initial values in the class declaration; a
        // default changed in one place has to be changed in the other.
        nextTag = 100;
        mirror = activeWithSelf = auditioning = talk = cancelLate = false;
        localAudioOn = localVideoOn = true;
        // Raised, not reset: a talk task queued with generation 4 finds 5 and stops, whereas a
        // reset could bring its number back into use.
        ++auditionGeneration;
        ++talkGeneration;
        unmuteAnswer = Sim::UnmuteAnswer::Accept;
        simulatedMembers = 3;
        avatarBase.clear();
        defaultDelay = 50;
        configuration = VexConfiguration{};
        cameras = {DeviceInfo{0, "Sim Camera A", "sim:camera:a"},
                   DeviceInfo{1, "Sim Camera B", "sim:camera:b"}};
        microphones = {{0, "Sim Mic"}, {1, "Sim Mic 2"}};
        speakers = {{0, "Sim Speaker"}};
        camera = microphone = speaker = 0;
        speakerVolume = 1.0f;
        excluded.clear();
    }
    stale.clear();
    {
        std::lock_guard<std::mutex> lock(scriptMu);
        scripts.clear();
    }
    {
        std::lock_guard<std::mutex> lock(callsMu);
        calls.clear();
        anomalies.clear();
    }
    {
        std::lock_guard<std::mutex> lock(busMu);
        // Only the locks and the sent data go; `streams` and nextStream are kept, so stream
        // numbers carry on across a restart.
        channelLocks.clear();
        dataSent.clear();
    }
    // A drawing that was stopping may have queued its first-frame callback meanwhile.
    dispatcher.stop(true);
    if (threads > 0) dispatcher.start(threads);
}

void Core::holdLock(bool hold) {
    // The caller must not hold mu: with `hold` set it waits for a thread that first has to get mu.
    // The holder takes mu and then m_holdMutex, and nothing here takes them the other way round.
    std::unique_lock<std::mutex> lock(m_holdMutex);
    if (hold) {
        if (m_holder.joinable()) return;
        m_holdWanted = true;
        m_holder = std::thread([this] {
            std::lock_guard<std::mutex> held(mu);
            std::unique_lock<std::mutex> state(m_holdMutex);
            m_holding = true;
            m_holdChanged.notify_all();
            // Waiting releases m_holdMutex but not mu, which is what keeps the engine locked.
            m_holdChanged.wait(state, [this] { return !m_holdWanted; });
            // Cleared on the way out, so that the next hold waits for its own thread instead of
            // seeing the previous one's flag.
            m_holding = false;
        });
        m_holdChanged.wait(lock, [this] { return m_holding; });
        return;
    }
    if (!m_holder.joinable()) return;
    m_holdWanted = false;
    // Moved to a local so that the join can happen without m_holdMutex: the holder needs that
    // mutex to wake up, and joining under it would deadlock. m_holder is then empty, which marks
    // the lock as not held.
    std::thread holder = std::move(m_holder);
    lock.unlock();
    m_holdChanged.notify_all();
    holder.join();
}

// ---- meeting ------------------------------------------------------------------------------------

Member* Core::findMember(const std::string& uid) {
    // The result points into meeting.members, so it is good only under mu and until that vector is
    // changed or replaced. An unknown uid gives null.
    for (auto& m : meeting.members) {
        if (m.uid == uid) return &m;
    }
    return nullptr;
}

bool Core::videoOn(const std::string& uid) {
    const Member* m = findMember(uid);
    // Someone who is not in the meeting counts as having the camera off.
    return m && m->videoOn;
}

std::vector<Member> Core::membersForReport() {
    std::vector<Member> list = meeting.members;
    // The local member first in our list; a server reports it wherever it likes: second here.
    auto self = std::find_if(list.begin(), list.end(), [](const Member& m) { return m.local; });
    // Works on the copy: {local, sim-1, sim-2} is reported as {sim-1, local, sim-2}, while the
    // meeting keeps its own order. A member list with only the local one stays as it is.
    if (self == list.begin() && list.size() > 1) std::iter_swap(list.begin(), list.begin() + 1);
    return list;
}

ConferenceStatus Core::statusNow() {
    ConferenceStatus s = meeting.status;
    // The duration is worked out at each request from the steady clock, so setting the system time
    // does not shift it.
    if (meeting.active) {
        s.elapsedSeconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                            meeting.started)
                               .count();
    }
    return s;
}

void Core::beginMeeting(bool host, const std::string& number) {
    meeting = MeetingState{};
    meeting.active = true;
    meeting.started = std::chrono::steady_clock::now();
    meeting.number = number;
    // Guarded by the mu that callers hold. Process id and counter make each meeting's own uid
    // differ: the third meeting of process 1234 gets "local-1234-3".
    static uint32_t counter = 0;
    char uid[32];
    std::snprintf(uid, sizeof uid, "local-%u-%u", static_cast<unsigned>(getpid()), ++counter);
    meeting.selfUid = uid;
    meeting.ownRole = host ? Role::Host : Role::Participant;
    meeting.options = {{"locked", false}, {"muted", false}, {"unmuteSelfEnabled", true}};
    localAudioOn = !configuration.startAudioMuted;
    localVideoOn = !configuration.video.startVideoMuted;
    Member self;
    self.uid = meeting.selfUid;
    {
        // asyncMu inside mu is the permitted order; it is held just long enough to read hostName.
        std::lock_guard<std::mutex> calls(asyncMu);
        self.displayName = hostName.empty() ? "Sim Device" : hostName;
    }
    self.audioOn = localAudioOn;
    self.videoOn = localVideoOn;
    self.local = 1;
    self.clientType = 5;
    self.role = meeting.ownRole;
    // The local member goes in first, and membersForReport() relies on that position.
    meeting.members.push_back(self);
    // The members are the same for each meeting: with three of them, sim-1 and sim-2 have sound
    // and picture on and sim-3 has both off. When we join as a participant, sim-1 is the host.
    for (int i = 1; i <= simulatedMembers; ++i) {
        Member m;
        m.uid = "sim-" + std::to_string(i);
        m.displayName = "Sim " + std::to_string(i);
        m.clientType = i % 2 == 0 ? 5 : 1;
        m.audioOn = i % 3 != 0;
        m.videoOn = i % 3 != 0;
        m.role = !host && i == 1 ? Role::Host : Role::Participant;
        // Nothing is put between base and uid, so the base has to end with its own separator.
        if (!avatarBase.empty()) m.avatarUrl = avatarBase + m.uid + ".png";
        meeting.members.push_back(m);
    }
    meeting.status.viewState = ConferenceStatus::Video;
    // Must follow the filling of the member list: with no speakers yet, the choice falls on the
    // first member that is not local.
    meeting.activeVideoUid = chooseActiveVideo();
}

std::vector<std::unique_ptr<Renderer>> Core::endMeeting() {
    {
        std::lock_guard<std::mutex> calls(asyncMu);
        peerSubscribed.clear();  // pending subscribes stay pending: their completions still come
    }
    std::vector<std::unique_ptr<Renderer>> stale;
    for (auto it = drawings.begin(); it != drawings.end();) {
        // A preview shows the local camera and not the meeting, so it outlives it.
        if (it->second.kind == "preview") {
            ++it;
            continue;
        }
        stale.push_back(std::move(it->second.renderer));
        it = drawings.erase(it);
    }
    meeting = MeetingState{};
    // Outdates the queued talk task, which then ends without posting a successor; the `talk` flag
    // itself is left alone.
    ++talkGeneration;
    ReleaseKeptLinks();
    return stale;
}

std::string Core::chooseActiveVideo() {
    // Speakers come first, in their order. With {self, sim-2} and activeWithSelf off, sim-2 is
    // chosen.
    for (const auto& uid : meeting.activeSpeakers) {
        if (uid != meeting.selfUid || activeWithSelf) return uid;
    }
    // With no suitable speaker the current one is kept while still a member, so the picture does
    // not jump in silence.
    if (!meeting.activeVideoUid.empty() && findMember(meeting.activeVideoUid) &&
        (meeting.activeVideoUid != meeting.selfUid || activeWithSelf)) {
        return meeting.activeVideoUid;
    }
    for (const auto& m : meeting.members) {
        if (!m.local) return m.uid;
    }
    // Alone in the meeting: an empty uid means there is no active video.
    return activeWithSelf ? meeting.selfUid : std::string();
}

void Core::setActiveSpeakers(const std::vector<std::string>& uids, bool announce) {
    // Stored before the choice below, because chooseActiveVideo() reads this list. `announce`
    // silences only the audio callback; changes of the active video are still posted.
    meeting.activeSpeakers = uids;
    if (announce) post(audioObs, [uids](VexAudioManagerObserver& o) { o.onActiveAudiosChanged(uids); });
    std::string active = chooseActiveVideo();
    if (active != meeting.activeVideoUid) {
        meeting.activeVideoUid = active;
        bool on = videoOn(active);
        for (const auto& kv : drawings) {
            if (kv.second.kind != "active") continue;
            // An active drawing's key is its tag in decimal, so each such drawing gets callbacks
            // under its own tag.
            uint32_t tag = static_cast<uint32_t>(std::stoul(kv.second.key));
            post(videoObs, [tag, active, on](VexVideoManagerObserver& o) {
                o.onActiveVideoUserChanged(tag, active);
                o.onActiveVideoEnabled(tag, active, on);
            });
        }
    }
    refreshDrawings();
}

void Core::scheduleTalk() {
    // Read under the caller's mu. Each run queues the next one 300 ms later, so there is one chain
    // per generation; starting a second without raising talkGeneration would double the callbacks.
    uint64_t generation = talkGeneration;
    dispatcher.post(
        [this, generation] {
            std::lock_guard<std::mutex> lock(mu);
            // Returning here ends the chain, since the next run is queued only at the bottom.
            if (!talk || generation != talkGeneration || !meeting.active) return;
            ++talkTick;
            std::vector<std::string> speaking;
            for (const auto& m : meeting.members) {
                if (m.local || !m.audioOn) continue;
                // In the engine's range, 0 to kMaxAudioLevel.
                int level = static_cast<int>((std::hash<std::string>()(m.uid) + talkTick * 37) % 100 *
                                             kMaxAudioLevel / 99);
                post(audioObs,
                     [uid = m.uid, level](VexAudioManagerObserver& o) { o.onSpeakerVolume(uid, level); });
                speaking.push_back(m.uid);
            }
            if (localAudioOn) {
                // The remainder is 0 to 59 and is divided by 99, so the microphone stays below
                // about 60 percent of kMaxAudioLevel.
                int level = static_cast<int>((talkTick * 13) % 60 * kMaxAudioLevel / 99);
                post(audioObs, [level](VexAudioManagerObserver& o) { o.onMicrophoneVolume(level); });
            }
            // One speaker at a time, a new one about every two seconds.
            std::vector<std::string> active;
            // Seven runs of 300 ms make 2.1 seconds per speaker: with two speaking, runs 7 to 13
            // pick index 1 and runs 14 to 20 index 0. The empty check also prevents a remainder by
            // zero.
            if (!speaking.empty()) active.push_back(speaking[(talkTick / 7) % speaking.size()]);
            // Observers hear of speakers only when the list differs; when nobody has sound on, it
            // becomes empty.
            if (active != meeting.activeSpeakers) setActiveSpeakers(active);
            scheduleTalk();
        },
        300, true);
}

// ---- drawing ------------------------------------------------------------------------------------

std::string Core::cameraName() {
    for (const auto& c : cameras) {
        if (std::get<0>(c) == camera) return std::get<1>(c);
    }
    // No listed camera has the selected number; frameFor() then shows the preview as not live.
    return std::string();
}

FrameInfo Core::frameFor(const Drawing& d) {
    FrameInfo f;
    if (d.kind == "peer" || d.kind == "active") {
        std::string uid = d.kind == "peer" ? d.key : meeting.activeVideoUid;
        const Member* m = findMember(uid);
        f.rgb = Sim::patternColour(uid);
        // A uid that is no longer a member is shown as the uid itself. The quality becomes a text
        // such as "720p".
        f.lines = {m ? m->displayName : uid, std::to_string(d.quality) + "p"};
        f.live = videoOn(uid);
        f.badge = d.kind == "active" ? "ACTIVE" : uid;
    } else if (d.kind == "preview") {
        std::string name = cameraName();
        f.rgb = Sim::patternColour(name);
        f.lines = {"LOCAL " + d.key, name};
        f.mirrored = mirror;
        // Reached for the desktop kind: outside the Desktop view state the owner is taken as
        // empty, which makes the frame not live.
        f.live = !name.empty();
    } else {
        std::string uid =
            meeting.status.viewState == ConferenceStatus::Desktop ? meeting.status.ownerUid : "";
        const Member* m = findMember(uid);
        f.rgb = Sim::patternColour(uid);
        f.lines = {m ? m->displayName : uid, "SHARE"};
        f.bars = true;
        f.live = !uid.empty();
        f.badge = "DESKTOP " + d.key;
    }
    return f;
}

void Core::refreshDrawings() {
    for (auto& kv : drawings) {
        if (kv.second.renderer) kv.second.renderer->update(frameFor(kv.second));
    }
}

std::unique_ptr<Renderer> Core::startDrawing(const std::string& kind, const std::string& key,
                                             NativeWindow window, uint32_t quality) {
    // Erases the entry under the same key as well, so the new Drawing starts with default stretch
    // and generation.
    std::unique_ptr<Renderer> replaced = stopDrawing(kind, key);
    Drawing& d = drawings[kind + ":" + key];
    d.kind = kind;
    d.key = key;
    d.window = window.xid();
    d.quality = quality;
    // Stays empty for a preview, which therefore reports no first frame. For active and desktop
    // the key must be a decimal tag, as std::stoul throws on other text.
    std::function<void()> onLive;
    if (kind == "peer") {
        onLive = [this, key] {
            post(videoObs, [key](VexVideoManagerObserver& o) { o.onVideoFirstFrameRender(key); });
        };
    } else if (kind == "active") {
        uint32_t tag = static_cast<uint32_t>(std::stoul(key));
        onLive = [this, tag] {
            post(videoObs, [tag](VexVideoManagerObserver& o) { o.onActiveVideoFirstFrameRender(tag); });
        };
    } else if (kind == "desktop") {
        uint32_t tag = static_cast<uint32_t>(std::stoul(key));
        onLive = [this, tag] {
            post(desktopObs, [tag](VexDesktopManagerObserver& o) { o.onActiveDesktopFirstFrameRender(tag); });
        };
    }
    std::string what = kind + " " + key + " in window " + Text(window);
    // frameFor() reads kind, key and quality from `d`, so these have to be set before this point.
    d.renderer = std::make_unique<Renderer>(window.xid(), frameFor(d), onLive, [this, what] {
        anomaly("window vanished while drawing " + what);
    });
    return replaced;
}

std::unique_ptr<Renderer> Core::stopDrawing(const std::string& kind, const std::string& key,
                                            const std::function<bool(const Drawing&)>& ours) {
    auto it = drawings.find(kind + ":" + key);
    // Null is returned both when nothing is drawn under the key and when `ours` declines; in the
    // latter case the drawing goes on.
    if (it == drawings.end() || (ours && !ours(it->second))) return nullptr;
    // Moved out before the erase, which would otherwise destroy the renderer while the caller
    // still holds mu.
    std::unique_ptr<Renderer> r = std::move(it->second.renderer);
    drawings.erase(it);
    return r;
}

}  // namespace detail
}  // namespace VexME
