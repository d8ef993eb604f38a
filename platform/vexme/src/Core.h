// The stand-in engine's state: one per process. Managers, the data stream, the test control
// and the control socket all work on it. `mu` guards the meeting, device and drawing state;
// observers are called without it, through their slots, on dispatcher threads. The
// asynchronous calls never take `mu` on their caller's thread (an engine thread may hold it
// long, while a drawing starts or a simulated change goes through every drawing): what they
// need there is under `asyncMu`, or atomic.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Dispatcher.h"
#include "ObserverSlot.h"
#include "Renderer.h"
#include "VexMESim.h"

namespace VexME {
namespace detail {

class ControlSocket;
struct StreamState;

// Argument texts for the call log.
std::string Text(const std::string& s);
std::string Text(const char* s);
std::string Text(bool b);
std::string Text(int32_t v);
std::string Text(uint32_t v);
std::string Text(int64_t v);
std::string Text(float v);
std::string Text(NativeWindow w);
std::string Text(const StretchContext& s);
std::string Text(const ConferenceSettings& s);
std::string Text(const VexConfiguration& c);
std::string Text(const std::map<std::string, bool>& m);

class EngineLog {
public:
    int open(Logginglevel level, const std::string& folder, const std::string& fileName);
    void write(Logginglevel level, const std::string& text);

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    Logginglevel m_level = LogInfo;
};

struct Drawing {
    std::string kind;  // peer, active, preview, desktop
    std::string key;
    uint32_t window = 0;
    uint32_t quality = 0;
    uint64_t generation = 0;  // a peer's: the subscription's generation (peerGeneration)
    StretchContext stretch;
    std::unique_ptr<Renderer> renderer;
};

struct MeetingState {
    bool active = false;
    std::string number;
    std::string selfUid;
    Role::Type ownRole = Role::Participant;
    bool hostReturned = false;
    std::vector<Member> members;
    ConferenceStatus status;
    std::map<std::string, bool> options;
    bool localSharing = false;
    std::chrono::steady_clock::time_point started;
    std::vector<std::string> activeSpeakers;
    std::string activeVideoUid;
    int64_t nextRequestId = 1;
};

class Core {
public:
    static Core& get();
    ~Core();  // at process exit: threads stop before the state they use goes

    // ---- life ----
    std::shared_ptr<VexMediaEngineI> create();
    void destroy();
    bool running();

    // ---- calls, scripts, logging ----
    void record(const std::string& op, std::vector<std::string> args);
    Sim::Outcome take(const std::string& op);
    bool lookup(const std::string& op, Sim::Outcome& out);  // false when op is not scripted
    int delayOf(const Sim::Outcome& o);
    void anomaly(const std::string& text);
    EngineLog log;

    // Runs `task` on an engine thread after the outcome's delay with the outcome's code;
    // nothing when the outcome never completes.
    void complete(const Sim::Outcome& o, std::function<void(int32_t)> task);
    // A synchronous call's result (its scripted delay is waited out on the caller's thread).
    int syncResult(const std::string& op, int32_t defaultCode = 0);
    // Calls that wait out a scripted delay on their caller's thread right now.
    std::atomic<int> delayedCalls{0};

    // ---- observers ----
    ObserverSlot<VexConferenceManagerObserver> confObs;
    ObserverSlot<VexAudioManagerObserver> audioObs;
    ObserverSlot<VexVideoManagerObserver> videoObs;
    ObserverSlot<VexDesktopManagerObserver> desktopObs;
    ObserverSlot<VexDeviceManagerObserver> deviceObs;
    template <class T, class F>
    void post(ObserverSlot<T>& slot, F f, int delayMs = 0, bool background = false) {
        dispatcher.post([&slot, f] { slot.call(f); }, delayMs, background);
    }

    // ---- meeting (callers hold mu unless noted) ----
    Member* findMember(const std::string& uid);
    bool videoOn(const std::string& uid);    // the member's camera (the local one's included)
    std::vector<Member> membersForReport();  // the local member second, as a server might order them
    ConferenceStatus statusNow();
    void beginMeeting(bool host, const std::string& number);
    // Ends the meeting and hands back the drawings to stop (stop them without mu).
    std::vector<std::unique_ptr<Renderer>> endMeeting();
    void setActiveSpeakers(const std::vector<std::string>& uids,
                           bool announce = true);  // posts the callbacks
    std::string chooseActiveVideo();
    void scheduleTalk();

    // ---- drawing (callers hold mu) ----
    FrameInfo frameFor(const Drawing& d);
    void refreshDrawings();
    // Starts drawing; the replaced drawing (if any) is handed back to be stopped without mu.
    std::unique_ptr<Renderer> startDrawing(const std::string& kind, const std::string& key,
                                           NativeWindow window, uint32_t quality);
    // Stops the drawing under kind and key (only when `ours` says it is the one to stop, where
    // given) and hands it back to be ended without mu.
    std::unique_ptr<Renderer> stopDrawing(const std::string& kind, const std::string& key,
                                          const std::function<bool(const Drawing&)>& ours = nullptr);
    std::string cameraName();

    std::mutex mu;
    // What the asynchronous calls keep on their callers' threads (marked below). Taken alone
    // there and, elsewhere, inside mu (mu first); never held across a drawing's start or stop,
    // a wait or a callback.
    std::mutex asyncMu;
    Dispatcher dispatcher;
    bool alive = false;
    std::shared_ptr<VexMediaEngineI> engine;
    MeetingState meeting;
    std::map<std::string, Drawing> drawings;  // by kind + ":" + key
    // Peer subscriptions (asyncMu): a generation per uid (an unsubscribe outdates a pending
    // subscribe), the uids whose subscribe has not completed yet, and those the engine draws
    // (a peer drawing's key is in `drawings` exactly while its uid is here, but for an
    // unsubscribe whose stop is on its way: its uid goes at the call).
    std::map<std::string, uint64_t> peerGeneration;
    std::set<std::string> peerPending;
    std::set<std::string> peerSubscribed;
    uint32_t nextTag = 100;
    bool mirror = false;
    bool activeWithSelf = false;
    bool localAudioOn = true;
    bool localVideoOn = true;
    bool auditioning = false;
    uint64_t auditionGeneration = 0;
    bool talk = false;
    uint64_t talkGeneration = 0;
    uint64_t talkTick = 0;
    uint64_t joinGeneration = 0;       // asyncMu
    uint64_t cancelledGeneration = 0;  // asyncMu
    bool cancelLate = false;
    Sim::UnmuteAnswer unmuteAnswer = Sim::UnmuteAnswer::Accept;
    int simulatedMembers = 3;
    // Web address the simulated members' avatars are served under ("" = none).
    std::string avatarBase;
    std::atomic<int> defaultDelay{50};
    std::string hostName;  // asyncMu
    std::string conferenceUrl;
    std::string accessToken;
    VexConfiguration configuration;
    std::vector<DeviceInfo> cameras;
    std::map<int32_t, std::string> microphones;
    std::map<int32_t, std::string> speakers;
    int camera = 0, microphone = 0, speaker = 0;
    float speakerVolume = 1.0f;
    std::vector<uint64_t> excluded;

    std::mutex scriptMu;
    std::map<std::string, std::vector<std::pair<Sim::Outcome, int>>> scripts;
    std::mutex callsMu;
    std::vector<Sim::Call> calls;
    std::vector<std::string> anomalies;

    // ---- data stream loopback (busMu) ----
    std::mutex busMu;
    std::map<uint64_t, std::weak_ptr<StreamState>> streams;
    std::map<std::string, std::string> channelLocks;  // channel -> uid holding the lock
    std::vector<std::string> dataSent;
    uint64_t nextStream = 1;

    std::unique_ptr<ControlSocket> control;

    // Back to a fresh state: the engine threads and drawings stop, nothing stays queued, and
    // `threads` engine threads start (none for 0). Takes mu itself.
    void restart(int threads);

    // A thread of the engine's own holds mu while `hold` is set (Sim::holdEngineLock).
    // Returns once the lock is held, or released and the thread has ended.
    void holdLock(bool hold);

private:
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_holdWanted = false;
    bool m_holding = false;
    std::thread m_holder;
};

// A simulated participant's broadcast to every connected stream of the channel ("" = all).
void DeliverData(Core& core, const std::string& channel, const std::string& sender, const std::string& data);
void DataServerTrouble(Core& core, bool lost);

class ControlSocket {
public:
    ~ControlSocket();
    bool start(const std::string& path, std::string* error);
    void stop();

private:
    void serve();
    void handle(int fd);
    int m_listen = -1;
    int m_wakeRead = -1, m_wakeWrite = -1;
    std::string m_path;
    std::thread m_thread;
};

}  // namespace detail
}  // namespace VexME
