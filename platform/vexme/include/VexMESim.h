// Control of the stand-in engine, for tests and for scripts that drive a running client.
//
// The stand-in simulates a meeting on one machine: a local member plus simulated members,
// completions after a short delay on engine threads, test patterns drawn into the windows it
// is given. These functions script its results, change the simulated meeting, inject any
// observer callback and show what the client asked of it. They act on the engine that
// VexMediaEngineI::create made (most need one) and are safe from any thread except where noted.
//
// The same commands are available as text lines (`execute`) and over a Unix socket
// (`startControlSocket`, or the environment variable VEXME_SIM_SOCKET read by create()).
// VEXME_SIM_SCRIPT names a file of command lines that create() runs, one per line.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VexMediaEngine.h"

namespace VexME {
namespace Sim {

// The result of one call of an operation. delayMs < 0 takes the default delay.
struct Outcome {
    int32_t code = 0;
    int delayMs = -1;
    bool neverComplete = false;  // the completion is dropped
    std::string message;         // Result message of a start or join
};

// One entry point call as the engine saw it.
struct Call {
    std::string op;  // "VideoManager.subscribeVideoAsync", "ConferenceManager.startConference", ...
    std::vector<std::string> args;  // arguments as text, in order
    std::thread::id thread;
};

// A stream the engine is drawing (or was asked to draw).
struct Drawing {
    std::string kind;  // "peer", "active", "preview", "desktop"
    std::string key;   // uid, or the tag as text
    uint32_t window = 0;
    uint32_t quality = 0;
    uint64_t frames = 0;
    bool running = false;  // false once its window disappeared
    bool held = false;     // its render thread waits inside a drawn frame (holdFrames)
    bool liveDue = false;  // its video is live and not drawn yet: the first-frame callback is to come
};

// ---- set-up --------------------------------------------------------------------------------
// Back to a fresh state: no meeting, no scripts, default devices and timing, empty call log.
void reset();
// Scripts the next `times` calls of op (the op name of the call log, or its part after the
// dot); times < 0 scripts every later call. Later scripts queue behind earlier ones.
void script(const std::string& op, const Outcome& outcome, int times = 1);
void setDefaultDelay(int ms);  // default 50 ms
// Frames per second the test patterns are drawn at (1 to 100; default 10).
void setFrameRate(int fps);
// While set, every render thread stops inside its next frame, drawn but not yet in the window,
// as one does whose X server is slow to answer; cleared by reset.
void holdFrames(bool hold);
// While set, a thread of the engine holds the lock of its state, as one of its own threads
// does through a long step (drawings starting, a change that every drawing takes up): the
// asynchronous calls return all the same, and their completions wait. Returns once the lock
// is held, or given back; cleared by reset. Meanwhile the functions here that read or change
// the meeting, the devices or the drawings wait too. Not from an engine thread.
void holdEngineLock(bool hold);
// Number of engine dispatch threads (1, the default, keeps callbacks in order).
// Not from an engine thread.
void setDispatchThreads(int count);
// Number of simulated members a new meeting starts with (default 3).
void setSimulatedMembers(int count);
// Web address under which a new meeting's simulated members have their avatars: a member's
// avatar address is base + uid + ".png" (the service stand-in serves "/avatars/<name>.png").
// Empty (the default): no avatars. Also read from VEXME_SIM_AVATARS by create().
void setAvatarBase(const std::string& base);
// A cancelled join completes all the same (with its scripted code) instead of never.
void setCancelDeliversLate(bool late);
// How simulated members answer the host's unmute request.
enum class UnmuteAnswer { Accept, Reject, Ignore };
void setUnmuteAnswer(UnmuteAnswer answer);
// Periodic speaking levels and active-speaker changes (every 300 ms).
void setTalkSimulation(bool on);
void setCameras(const std::vector<DeviceInfo>& cameras);
void setMicrophones(const std::map<int32_t, std::string>& microphones);
void setSpeakers(const std::map<int32_t, std::string>& speakers);

// ---- waiting and inspection ----------------------------------------------------------------
// Waits until every completion and callback already due or scheduled (periodic simulation
// excepted) has run. Returns false on timeout. Not from an engine thread.
bool waitIdle(int timeoutMs = 5000);
// Whether a call waits out its scripted delay right now (on the caller's thread: the calls
// queued behind it have not reached the engine yet).
bool delayedCallUnderWay();
std::vector<Call> calls(const std::string& op = std::string());
void clearCalls();
bool inMeeting();
std::string selfUid();
std::string meetingNumber();
std::vector<Member> members();
std::map<std::string, bool> options();
std::vector<Drawing> drawings();
std::vector<uint64_t> excludedWindows();
float speakerVolume();
// Faults seen in the client's use of the engine (a uid subscribed twice, a window that
// vanished while the engine drew into it, ...), one text each.
std::vector<std::string> anomalies();
// Background colour of a test pattern, 0xRRGGBB: peer and active video use the member's
// uid, the local preview the selected camera's name, a received share the sharer's uid.
uint32_t patternColour(const std::string& key);

// ---- the simulated meeting -----------------------------------------------------------------
void addMember(const Member& member);                      // onUserJoin
void removeMember(const std::string& uid);                 // onUserLeave
void kickOut(const std::string& uid);                      // onKickOut
void setRoles(const std::vector<RoleArguments>& changes);  // onRoleChanged
// A member's own microphone or camera change (reason MuteBySelf, from the member itself).
void memberAudio(const std::string& uid, bool on);
void memberVideo(const std::string& uid, bool on);
void conferenceStatus(int32_t view, const std::string& ownerUid);  // onConferenceUpdated
void startShare(const std::string& uid);                           // a member shares its desktop
void stopShare();
void setOptions(const std::map<std::string, bool>& options);  // onOptionsChanged from the host
void muteAllByHost();  // the host mutes everybody: the local member's mute with reason MuteAll
void dismiss();        // onDismiss; the meeting ends
void connected(NetworkType type);
void reconnecting(NetworkType type);
void disconnect(NetworkType type, const std::string& reason = std::string());
void requestUnmute(const std::string& requesterUid);        // onRequestUnmute
void rejectUnmute(const std::string& uid);                  // onRejectUnmute
void activeSpeakers(const std::vector<std::string>& uids);  // onActiveAudiosChanged, active video
void videoQuality(const std::string& uid, Quality quality, BadReason reason = BadNetwork);
void activeVideoQuality(Quality quality, BadReason reason = BadNetwork);
void desktopNetwork(DesktopNetworkEvent event);

// Runs f with the current observer on an engine thread (nothing when none is set).
void injectConference(std::function<void(VexConferenceManagerObserver&)> f);
void injectAudio(std::function<void(VexAudioManagerObserver&)> f);
void injectVideo(std::function<void(VexVideoManagerObserver&)> f);
void injectDesktop(std::function<void(VexDesktopManagerObserver&)> f);
void injectDevice(std::function<void(VexDeviceManagerObserver&)> f);

// ---- the data stream -----------------------------------------------------------------------
// A simulated participant broadcasts on every connected stream of the channel ("" = all).
void dataBroadcast(const std::string& channel, const std::string& senderUid, const std::string& data);
// The data server connection of every stream drops (onDataServerReconnecting, then, when
// `lost`, onDataServerDisConnected).
void dataServerTrouble(bool lost);
// Bytes the client broadcast, in order.
std::vector<std::string> dataSent();

// ---- text commands -------------------------------------------------------------------------
// Runs one command line; the reply's last line begins with "ok" or "error". "help" lists them.
std::string execute(const std::string& line);
// Serves command lines on a Unix socket at path (its folder is made 0700 or must be private;
// the socket is 0600 and only this user's processes are answered). One socket at a time.
bool startControlSocket(const std::string& path, std::string* error = nullptr);
void stopControlSocket();

}  // namespace Sim
}  // namespace VexME
