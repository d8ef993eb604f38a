// The join and leave flows against the stand-in engine, with recording windows, a
// recording notification agent and the real configuration file.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/JSON/Object.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "app/MeetingFlow.h"
#include "control/EngineCallQueue.h"
#include "control/NavigateController.h"
#include "control/NotificationAgent.h"
#include "control/UpdateController.h"
#include "control/VideoStreamController.h"
#include "service/AnnotationServiceImpl.h"
#include "service/SystemServiceLinux.h"
#include "support/ConfigFixture.h"
#include "support/DBusTestBus.h"
#include "support/DesktopServices.h"
#include "support/FakeControllers.h"
#include "support/FakePrograms.h"
#include "support/SioPeer.h"
#include "support/TestApp.h"
#include "util/Config.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using Veltrano::Test::PumpUntil;
using Veltrano::Test::RecordingAgent;

namespace {

using Strings = std::vector<std::string>;

// Declared ahead because the two recorders need each other: the host creates RecordingStreams, and
// those write into the host's log. The RecordingStreams bodies therefore stand below
// RecordingHost, where its Add is known.
class RecordingHost;

// Stands in for the video stream controller and does no streaming: each call, and the destruction
// too, becomes a line in the host's log. The id in most lines tells the first controller from the
// one a rejoin puts in its place.
class RecordingStreams : public VideoStreamController {
public:
    RecordingStreams(RecordingHost& host, int id) : m_host(host), m_id(id) {}
    ~RecordingStreams() override;
    void EnableMultiDisplay(bool enable, StaticVideoBox*) override;
    void SetHost(const std::string& uid) override;

private:
    // Used even in the destructor, so the host must outlive every controller it hands out.
    // TearDown deletes the last one while the fixture's host still exists.
    RecordingHost& m_host;
    int m_id;
};

// The windows and services of the client as the flows use them; every call is one
// line of `log`.
class RecordingHost : public MeetingHost {
public:
    // Steps go through the wx event queue, so they run when a test pumps the loop. The fixture
    // binds fwEVT_RUN_FUNCTION to RunClosure for this; without that binding the queued closures
    // would have no handler.
    void Post(std::function<void()> step) override { PostToGui(wxTheApp, std::move(step)); }

    void ShowJoining() override {
        Add("ShowJoining");
        // What the engine had been asked by the time the joining box is built.
        engineCallsAtJoining.clear();
        for (const auto& call : VexME::Sim::calls()) {
            // rfind(prefix, 0) == 0 is a starts-with test. The getConferenceInfo reads are left
            // out, so the exact comparison in the tests covers just the remaining
            // ConferenceManager calls, in their order.
            if (call.op.rfind("ConferenceManager.", 0) == 0 && call.op != "ConferenceManager.getConferenceInfo") {
                engineCallsAtJoining.push_back(call.op);
            }
        }
    }
    void JoinDone() override { Add("JoinDone"); }
    void JoinCancelled() override { Add("JoinCancelled"); }
    void ShowJoinFailed(int code) override {
        Add("ShowJoinFailed " + std::to_string(code));
        // What runs while the failure box waits for the user (in its own loop).
        if (whileFailureShows) whileFailureShows();
    }

    // There is no real panel: the annotation service doubles as the sign that one exists.
    // BuildMeetingPanel sets it and LeaveMeetingScreen clears it, so on a rejoin this answers true
    // and the flow builds nothing twice.
    bool HasMeetingPanel() override { return annotation != nullptr; }
    void BuildMeetingPanel(const std::string& number, AnnotationService* service) override {
        Add("BuildMeetingPanel " + number);
        // The host takes ownership of the raw pointer here. A service left from an earlier panel
        // would be deleted by the reset.
        annotation.reset(service);
    }
    void LeaveMeetingScreen() override {
        Add("LeaveMeetingScreen");
        annotation.reset();
    }
    void ShowCenterToast(const std::vector<wxString>& lines, const wxString& icon) override {
        // Only the first line of the toast is logged. at(0) throws on an empty list, so a toast
        // without text fails the test instead of passing unnoticed.
        Add("Toast " + lines.at(0).utf8_string() + " " + icon.utf8_string());
    }
    AnnotationService* NewAnnotationService(VexME::VexDataStreamI* stream) override {
        Add("NewAnnotationService");
        // A real service on the engine's stream, not a recorder. The caller owns the result until
        // it passes it to BuildMeetingPanel.
        return new Veltrano::AnnotationServiceImpl(stream);
    }
    VideoStreamController* NewVideoStreamController(Meeting&, VexME::VexVideoManagerI* video,
                                                    VexME::VexDesktopManagerI* desktop,
                                                    VexME::VexAudioManagerI* audio) override {
        // Counted up before use, so ids start at 1: the first join logs "NewVideoStreamController
        // 1" and a rejoin in the same meeting logs 2. Tests that join several times set
        // streamsMade back to 0 to expect 1 again.
        const int id = ++streamsMade;
        Add("NewVideoStreamController " + std::to_string(id) + (video && desktop && audio ? "" : " without managers"));
        return new RecordingStreams(*this, id);
    }

    int PanelMediaState() override { return mediaState; }
    void PanelOnLocked(bool locked) override { Add(std::string("OnLocked ") + (locked ? "1" : "0")); }
    void PanelOnParticipantStateChange(const std::string& uid, ParticipantState state, bool self) override {
        // The state is logged as its number, with " self" added for the own user, for example
        // "OnParticipantStateChange me 4 self".
        Add("OnParticipantStateChange " + uid + " " + std::to_string(state) + (self ? " self" : ""));
    }
    void PanelOnSelfVideoStateChange(bool on) override { Add(std::string("OnSelfVideoStateChange ") + (on ? "1" : "0")); }
    bool PanelCheckDisplay() override {
        Add("CheckDisplay");
        return twoDisplays;
    }
    // A null box is enough, since RecordingStreams::EnableMultiDisplay ignores that argument.
    StaticVideoBox* PanelSecondDisplayBox() override { return nullptr; }
    void PanelSetNumberAndName(const wxString& number, const wxString& name) override {
        Add("SetNumberAndName " + number.utf8_string() + " " + name.utf8_string());
    }
    void PanelSetStartTime(long long startMs) override {
        // The time differs on each run, so it is kept in a field for a range check and the log
        // line carries no value.
        startTime = startMs;
        Add("SetStartTime");
    }
    void PanelShow() override { Add("Show"); }
    void PanelOnJoin() override { Add("OnJoin"); }
    void PanelSetDataServer(const std::string& address) override { Add("SetDataServer " + address); }
    void PanelOnRoleChanged(VexME::Role::Type role) override { Add("OnRoleChanged " + std::to_string(role)); }
    void PanelOnUnmuteSelfEnabled(bool on) override { Add(std::string("OnUnmuteSelfEnabled ") + (on ? "1" : "0")); }

    // Returns whatever the test put in `answer`. In the hang-up test 10000 stands for leaving,
    // 10001 for ending and 5101 for backing out; AskQuitWithUpdate shares the same field.
    int AskLeaveOrEnd() override {
        Add("AskLeaveOrEnd");
        return answer;
    }
    int AskQuitWithUpdate() override {
        Add("AskQuitWithUpdate");
        return answer;
    }

    void InhibitScreenSaver() override {
        Add("Inhibit");
        // Logged in any case, but passed on only when a test has set `system`. Most tests
        // therefore need no D-Bus.
        if (system) system->InhibitScreenSaver();
    }
    void UnInhibitScreenSaver() override {
        Add("UnInhibit");
        if (system) system->UnInhibitScreenSaver();
    }
    std::string SetupMeetingLog(const std::string& number) override {
        // The counter makes each log path its own: joining and rejoining one meeting gives
        // "meeting-log-N-1" and "meeting-log-N-2", so a test can see whether both were kept.
        const std::string path = "meeting-log-" + number + "-" + std::to_string(++logsMade);
        Add("SetupMeetingLog " + number);
        return path;
    }
    void SetupApplicationLog() override { Add("SetupApplicationLog"); }
    bool IsPrivateServer() override { return privateServer; }
    void UploadMeetingLogs(const std::vector<std::string>& logs) override {
        // All paths go into one line separated by spaces, so one upload is one entry however many
        // logs it holds, and Count("Upload") counts uploads.
        std::string line = "Upload";
        for (const auto& l : logs) line += " " + l;
        Add(line);
    }
    void StartSharing() override { Add("StartSharing"); }
    std::string ExecutableDir() override { return "/opt/veltrano"; }
    void ExitMainLoop() override { Add("ExitMainLoop"); }

    void Add(const std::string& line) { log.push_back(line); }
    // Compares whole lines, unlike Count and Index, which match a prefix: Has("Upload") is false
    // for the line "Upload a b", while Count("Upload") counts it.
    bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& l : log) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Position of the first line starting with `prefix`, or npos.
    size_t Index(const std::string& prefix) const {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind(prefix, 0) == 0) return i;
        }
        // npos is the largest size_t. In EXPECT_LT(Index(a), Index(b)) a missing `a` fails the
        // check, but a missing `b` compares as later than anything; where the presence of `b`
        // matters it needs its own check against npos.
        return std::string::npos;
    }

    Strings log;
    Strings engineCallsAtJoining;
    std::unique_ptr<AnnotationService> annotation;
    int streamsMade = 0;
    int logsMade = 0;
    int mediaState = 0;
    bool twoDisplays = false;
    bool privateServer = false;
    // The default is the backing-out answer, so a question a test did not plan for neither leaves,
    // ends nor installs.
    int answer = 5101;
    long long startTime = 0;
    std::function<void()> whileFailureShows;
    // Not owned. A test that points it at a local SystemService must set it back to null before
    // the local goes, because TearDown still pumps queued steps that may reach the host.
    SystemService* system = nullptr;
};

// The host must still be alive here. The line lets a test check that the old controller was gone
// before the new one was made.
RecordingStreams::~RecordingStreams() {
    m_host.Add("DeleteVideoStreamController " + std::to_string(m_id));
}
void RecordingStreams::EnableMultiDisplay(bool enable, StaticVideoBox*) {
    // The first number is the controller's id, the second the flag: "EnableMultiDisplay 1 1" means
    // controller 1 was switched on.
    m_host.Add("EnableMultiDisplay " + std::to_string(m_id) + (enable ? " 1" : " 0"));
}
void RecordingStreams::SetHost(const std::string& uid) {
    m_host.Add("SetHost " + uid);
}

// The conference observer of the meeting: records the member lists it is given.
class MemberObserver : public VexME::VexConferenceManagerObserver {
public:
    // The mutex lets the engine deliver a list on one thread while the test reads on another. The
    // new list replaces the old one, and `lists` counts deliveries, so an empty list still shows
    // as an arrival.
    void onMembers(const std::vector<VexME::Member>& list) override {
        std::lock_guard<std::mutex> lock(mutex);
        members = list;
        ++lists;
    }
    // Both fields are reset under one lock, so Lists() > 0 afterwards can only come from a
    // delivery made after this call.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        members.clear();
        lists = 0;
    }
    size_t Lists() {
        std::lock_guard<std::mutex> lock(mutex);
        return lists;
    }
    // Returns a copy made under the lock; a reference could change in the caller's hands with the
    // next delivery.
    std::vector<VexME::Member> Members() {
        std::lock_guard<std::mutex> lock(mutex);
        return members;
    }

private:
    std::mutex mutex;
    std::vector<VexME::Member> members;
    size_t lists = 0;
};

// An update source with fixed answers. `hasUpdate` and `ready` are separate, so a test can have an
// update that is known but not yet ready to install.
class RecordingUpdates : public UpdateController {
public:
    void Check(bool throttled) override { calls.push_back(throttled ? "Check throttled" : "Check"); }
    // The update is never a forced one, and the two string results are left as the caller passed
    // them.
    bool HasUpdate(bool& force, std::string&, std::string&) override {
        force = false;
        return hasUpdate;
    }
    void Install() override { calls.push_back("Install"); }
    bool ReadyToInstall() override { return ready; }

    bool hasUpdate = false;
    bool ready = false;
    Strings calls;
};

// Builds an event from the fields that select the kind of request. Anything else, such as the
// microphone and camera choice, keeps the event's own default unless the test sets it afterwards.
JoinMeetingEvent Request(JoinMeetingEvent::Action action, const std::string& code = "",
                         const std::string& number = "", const std::string& domain = "") {
    JoinMeetingEvent event;
    event.m_action = action;
    event.m_code = code;
    event.m_number = number;
    event.m_domain = domain;
    return event;
}

class MeetingFlowTest : public Veltrano::Test::ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        wxTheApp->Bind(fwEVT_RUN_FUNCTION, &RunClosure);
        engine = VexME::VexMediaEngineI::create();
        VexME::Sim::reset();
        navigator = std::make_unique<NavigateControllerImpl>(engine->getConferenceManager());
        agent = std::make_shared<RecordingAgent>();
        MeetingFlow::Parts parts;
        // Parts takes plain pointers to the engine, the navigator, the updates and the observers.
        // The fixture keeps them all alive until after flow.reset() in TearDown.
        parts.engine = engine.get();
        parts.navigator = navigator.get();
        parts.updates = &updates;
        // A function and not a pointer, so the flow gets the agent as it is at the moment of
        // asking. A test can drop the agent after SetUp and the flow then sees none.
        parts.agent = [this] { return agent; };
        parts.observers.conference = &members;
        parts.observers.video = &videoObserver;
        parts.observers.desktop = &desktopObserver;
        // The flow shares these variables with the fixture: a leave sets `streams` to null here,
        // and a role written to `meeting` by a test decides the next hang-up.
        flow = std::make_unique<MeetingFlow>(
            host, MeetingFlowState{meeting, streams, shareOnJoin, joinTime, hangingUp}, parts);
    }
    // The order matters: first let pending work run out, then destroy what uses the engine, then
    // detach the observers, and only then drop the engine itself.
    void TearDown() override {
        VexME::Sim::waitIdle(5000);
        // The condition is never true, so the loop is pumped until the time is up. This runs steps
        // the engine queued just before it went idle, while the flow they may refer to still
        // exists.
        Veltrano::Test::PumpUntil([] { return false; }, 50);
        // A test that ends inside a meeting leaves a controller behind, and nobody else deletes
        // it. After a leave the pointer is already null and the delete does nothing.
        delete streams;
        streams = nullptr;
        flow.reset();
        // The annotation service was built on a data stream of the engine, so it goes while the
        // engine is still there.
        host.annotation.reset();
        // The observers are members of this fixture. Detaching them keeps the engine from holding
        // pointers to objects that are about to be destroyed.
        engine->getConferenceManager()->setObserver(nullptr);
        engine->getConferenceManager()->getVideoManager()->setObserver(nullptr);
        engine->getConferenceManager()->getDesktopManager()->setObserver(nullptr);
        // Checked before the engine is released, so that no queued call is still running on it
        // when it goes.
        EXPECT_TRUE(EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));
        engine.reset();
        VexME::VexMediaEngineI::destroy();
        wxTheApp->Unbind(fwEVT_RUN_FUNCTION, &RunClosure);
        ConfigFixture::TearDown();
    }

    // Runs queued steps and engine callbacks until `done`.
    bool Settle(const std::function<bool()>& done, int timeoutMs = 10000) {
        return PumpUntil(
            [&] {
                // Pumps once more on each check, so work queued since the last look has a chance
                // to run before the condition is read.
                Veltrano::Test::PumpOnce();
                return done();
            },
            timeoutMs);
    }
    // Joins and waits for the meeting screen.
    void JoinAndWait(const JoinMeetingEvent& request) {
        // Forgets the lists of an earlier meeting; otherwise the wait below could be satisfied by
        // an old delivery.
        members.Clear();
        flow->OnJoinMeeting(request);
        // Both conditions are needed: the screen and the first member list are separate events. A
        // failed ASSERT returns only from this helper, so the calling test carries on after it.
        ASSERT_TRUE(Settle([&] { return flow->InMeeting() && members.Lists() > 0; }));
    }
    bool Idle() {
        // Anything still due (a late completion, a queued step) has run.
        VexME::Sim::waitIdle(5000);
        Veltrano::Test::PumpUntil([] { return false; }, 200);
        // The result is constant; what callers get from this method is the wait. It gives late
        // work the time to show itself, which matters for checks that something did not happen.
        return true;
    }
    // Lists the recorded calls whose name starts with `filter`, in the order made and without the
    // getConferenceInfo reads. An empty filter matches every name, which gives the order across
    // the managers.
    static Strings Ops(const std::string& filter = "ConferenceManager.") {
        Strings ops;
        for (const auto& call : VexME::Sim::calls()) {
            if (call.op.rfind(filter, 0) == 0 && call.op != "ConferenceManager.getConferenceInfo") {
                ops.push_back(call.op);
            }
        }
        return ops;
    }

    std::shared_ptr<VexME::VexMediaEngineI> engine;
    std::unique_ptr<NavigateControllerImpl> navigator;
    std::shared_ptr<RecordingAgent> agent;
    RecordingUpdates updates;
    MemberObserver members;
    VexME::VexVideoManagerObserver videoObserver;
    VexME::VexDesktopManagerObserver desktopObserver;
    RecordingHost host;
    Meeting meeting;
    // An owning raw pointer: the flow creates and deletes the controller through it during a
    // meeting, and TearDown deletes what is left.
    VideoStreamController* streams = nullptr;
    bool shareOnJoin = false;
    wxLongLong joinTime = 0;
    std::atomic<bool> hangingUp{false};
    // Declared last, so it would be destroyed first even without the explicit reset, before the
    // state and parts it refers to.
    std::unique_ptr<MeetingFlow> flow;
};

TEST(MakeJoinConfiguration, AllHeightsUpTo1080AndTheRequestsDevices) {
    // The first flag turns the camera on and the second the microphone, while the configuration
    // holds the opposite sense: false gives startVideoMuted true, and true gives startAudioMuted
    // false.
    const auto c = MakeJoinConfiguration(false, true, "/opt/veltrano");
    EXPECT_EQ(c.video.resolutions, (std::vector<uint32_t>{180, 360, 720, 1080}));
    EXPECT_EQ(c.video.resolutionEnabled, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(c.maxResolution, 1080);
    EXPECT_TRUE(c.video.startVideoMuted);
    EXPECT_FALSE(c.startAudioMuted);
    EXPECT_EQ(c.excludedAudioDevice, "Soundflower (2ch)");
    EXPECT_EQ(c.resourcePath, "/opt/veltrano");
    // The engine's own constants keep their defaults.
    EXPECT_EQ(c.requestTimeoutMs, VexME::VexConfiguration().requestTimeoutMs);
}

// Each request goes its own road to the engine and ends in the meeting with the
// stand-in's members, "MeetingStatus" 2 and the number stored.
TEST_F(MeetingFlowTest, RequestsReachTheMeetingWithTheEnginesMembers) {
    // One row per kind of request: what is asked, which engine call it must become, the settings
    // text of that call and the role the user ends up with.
    struct Case {
        const char* name;
        JoinMeetingEvent request;
        const char* op;
        const char* settings;
        VexME::Role::Type role;
    };
    // A code joins an existing conference as participant. A number, or neither code nor number,
    // starts one as host; the instant meeting is thus the start call with all three settings
    // empty.
    const Case cases[] = {
        {"by code", Request(JoinMeetingEvent::JOIN, "12345678"), "ConferenceManager.joinConference",
         "code=12345678,number=,domain=", VexME::Role::Participant},
        {"by number", Request(JoinMeetingEvent::JOIN, "", "87654321", "teams.meeting"),
         "ConferenceManager.startConference", "code=,number=87654321,domain=teams.meeting", VexME::Role::Host},
        {"instant", Request(JoinMeetingEvent::CREATE), "ConferenceManager.startConference", "code=,number=,domain=",
         VexME::Role::Host},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VexME::Sim::clearCalls();
        agent->reports.clear();
        host.log.clear();
        JoinAndWait(c.request);

        const auto join = VexME::Sim::calls(c.op);
        // An ASSERT, because the next check reads join[0]. Exactly one call also shows that the
        // request was not sent twice.
        ASSERT_EQ(join.size(), 1u);
        EXPECT_EQ(join[0].args.at(0), c.settings);
        const auto config = VexME::Sim::calls("setConfiguration");
        ASSERT_EQ(config.size(), 1u);
        EXPECT_NE(config[0].args.at(0).find("excludedAudioDevice=Soundflower (2ch),resourcePath=/opt/veltrano"),
                  std::string::npos);

        // The observers were registered before the request: the members arrived.
        EXPECT_EQ(members.Members().size(), VexME::Sim::members().size());
        // Without a lower bound the comparison above would also hold for two empty lists.
        EXPECT_GE(members.Members().size(), 2u);
        EXPECT_EQ(meeting.m_number, VexME::Sim::meetingNumber());
        EXPECT_EQ(meeting.m_role, c.role);
        EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IN_MEETING);
        {
            ConfigFile config;
            EXPECT_EQ(config.ReadString(ConfigAttr::MEETING_NUMBER), meeting.m_number);
            EXPECT_EQ(config.ReadString(ConfigAttr::LAST_MEETING_NUMBER), FormatLastMeetingNumber(meeting.m_number));
        }
        // Reported before anything changed, then in the meeting.
        EXPECT_EQ(agent->reports, (std::vector<long>{0, 2}));
        EXPECT_LT(host.Index("ShowJoining"), host.Index("JoinDone"));
        // The engine works on the request while the joining box is built: observers,
        // configuration and the request itself come first.
        EXPECT_EQ(host.engineCallsAtJoining,
                  (Strings{"ConferenceManager.setObserver", "ConferenceManager.setConfiguration", c.op}));
        EXPECT_LT(host.Index("Inhibit"), host.Index("SetupMeetingLog " + meeting.m_number));
        EXPECT_LT(host.Index("NewAnnotationService"), host.Index("BuildMeetingPanel " + meeting.m_number));
        EXPECT_LT(host.Index("BuildMeetingPanel"), host.Index("NewVideoStreamController 1"));
        EXPECT_TRUE(host.Has("SetDataServer vexme-sim://data/" + meeting.m_number));
        EXPECT_TRUE(host.Has("OnRoleChanged " + std::to_string(c.role)));
        EXPECT_FALSE(host.Has("StartSharing"));
        // The volume is a floating-point value, so it is compared within a small tolerance.
        EXPECT_NEAR(VexME::Sim::speakerVolume(), 0.7, 0.001);

        // OnLeave runs the client's side of the exit and does not ask the engine to leave, so the
        // test does that itself. Otherwise the engine would still be in this meeting when the next
        // case joins.
        flow->OnLeave();
        engine->getConferenceManager()->leaveConference();
        ASSERT_TRUE(Idle());
        // The next round again expects its controller to be number 1.
        host.streamsMade = 0;
    }
}

TEST_F(MeetingFlowTest, AShareRequestStartsSharingOnceTheScreenIsBuilt) {
    agent.reset();  // before any login there is no agent: the join goes the same
    JoinAndWait(Request(JoinMeetingEvent::SHARE));
    // Asserted on its own first: a missing line has the index npos, which would pass the order
    // check below.
    ASSERT_NE(host.Index("StartSharing"), std::string::npos);
    EXPECT_LT(host.Index("OnJoin"), host.Index("StartSharing"));
    // The flag is used up by this join, so a later ordinary join does not start sharing.
    EXPECT_FALSE(shareOnJoin);
}

TEST_F(MeetingFlowTest, AFailedRequestShowsTheCodeAndEndsIdle) {
    VexME::Sim::Outcome failure;
    failure.code = 7;
    // A share request with no code goes out as startConference, so that is the call made to fail.
    VexME::Sim::script("startConference", failure);
    flow->OnJoinMeeting(Request(JoinMeetingEvent::SHARE));
    ASSERT_TRUE(Settle([&] { return host.Has("ShowJoinFailed 7"); }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
    // The first report is the state before the request, the second the idle state after the
    // failure.
    EXPECT_EQ(agent->reports, (std::vector<long>{0, 0}));
    // A failure ends the joining box through ShowJoinFailed alone; JoinDone is not called as well.
    EXPECT_FALSE(host.Has("JoinDone"));
    EXPECT_EQ(host.Count("BuildMeetingPanel"), 0u);
    EXPECT_FALSE(flow->InMeeting());
    EXPECT_FALSE(shareOnJoin);  // a failed share request arms nothing
}

// A failed request's idle state reaches the remote controllers before its failure box shows:
// the box waits for the user in a loop of its own. Another request taken in that loop (its
// joining box ends the first box) fails too: the controllers are left with "idle", not with
// the "joining" the first request's end read while the second was under way.
TEST_F(MeetingFlowTest, AFailureIsReportedBeforeItsBoxWhateverTheBoxesLoopTakes) {
    VexME::Sim::Outcome failure;
    failure.code = 9;
    // The failure is scripted for two requests, as the one made from inside the first failure box
    // must fail too.
    VexME::Sim::script("joinConference", failure, 2);
    std::vector<std::vector<long>> seen;  // the reports sent by the time each box shows
    host.whileFailureShows = [&] {
        seen.push_back(agent->reports);
        // Only the first box issues another request. Without this condition the second box would
        // issue a third, which would no longer fail.
        if (seen.size() == 1) flow->OnJoinMeeting(Request(JoinMeetingEvent::JOIN, "87654321"));
    };
    flow->OnJoinMeeting(Request(JoinMeetingEvent::JOIN, "12345678"));
    ASSERT_TRUE(Settle([&] { return host.Count("ShowJoinFailed") == 2; }));
    ASSERT_TRUE(Idle());
    // The hook captures `seen` by reference, a local of this test, and must not outlive it.
    host.whileFailureShows = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    // Each snapshot was taken as its box opened, so its last entry shows what the remote
    // controllers knew by then, not what was corrected later.
    for (const auto& reports : seen) {
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), MEETING_STATUS_IDLE);
    }
    EXPECT_EQ(agent->reports.back(), MEETING_STATUS_IDLE);
    EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
}

// A cancel while the engine works on the request ends idle, whether the engine drops
// the request or still completes it later: a late success is left again at once.
TEST_F(MeetingFlowTest, CancelWhileJoiningEndsIdleAlsoWhenTheEngineCompletesLate) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late success" : "dropped");
        VexME::Sim::reset();
        VexME::Sim::setCancelDeliversLate(late);
        VexME::Sim::Outcome slow;
        // The delay keeps the request open in the engine, so the cancel that follows at once meets
        // a join still under way.
        slow.delayMs = 400;
        VexME::Sim::script("joinConference", slow);
        agent->reports.clear();
        host.log.clear();

        flow->OnJoinMeeting(Request(JoinMeetingEvent::JOIN, "12345678"));
        flow->OnJoinMeeting(Request(JoinMeetingEvent::CANCEL));
        ASSERT_TRUE(Settle([&] { return host.Has("JoinDone"); }));
        ASSERT_TRUE(Idle());

        EXPECT_EQ(VexME::Sim::calls("cancelJoin").size(), 1u);
        EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
        // Each accepted event first reports the state it finds: 0 before the join, 1 when the
        // cancel arrives during it. The last 0 is the end of the request.
        EXPECT_EQ(agent->reports, (std::vector<long>{0, 1, 0}));
        EXPECT_FALSE(flow->InMeeting());
        EXPECT_EQ(host.Count("BuildMeetingPanel"), 0u);
        EXPECT_EQ(host.Count("NewVideoStreamController"), 0u);
        EXPECT_FALSE(VexME::Sim::inMeeting());
        // A late success puts the engine into a meeting nobody wants, so the flow has to leave it
        // once. A dropped request leaves nothing to leave, and no leave call is expected.
        EXPECT_EQ(VexME::Sim::calls("leaveConference").size(), late ? 1u : 0u);
        EXPECT_EQ(members.Lists(), 0u);  // the observers went with the cancel
    }
}

TEST_F(MeetingFlowTest, CancelWhenIdleOnlyUnlocksTheNavigator) {
    flow->OnJoinMeeting(Request(JoinMeetingEvent::CANCEL));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(host.log, (Strings{"ShowJoining", "JoinCancelled"}));
    // No join, cancel or leave call reaches the conference manager; setting the observer is the
    // only trace.
    EXPECT_EQ(Ops(), (Strings{"ConferenceManager.setObserver"}));
    EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
}

TEST_F(MeetingFlowTest, CancelInAMeetingLeavesIt) {
    JoinAndWait(Request(JoinMeetingEvent::JOIN, "12345678"));
    agent->reports.clear();
    flow->OnJoinMeeting(Request(JoinMeetingEvent::CANCEL));
    ASSERT_TRUE(Settle([&] { return !flow->InMeeting(); }));
    EXPECT_TRUE(host.Has("JoinCancelled"));
    EXPECT_EQ(VexME::Sim::calls("leaveConference").size(), 1u);
    EXPECT_TRUE(host.Has("LeaveMeetingScreen"));
    EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
    // The cancel first reports the meeting it finds, 2, and then the idle state once it has left.
    EXPECT_EQ(agent->reports, (std::vector<long>{2, 0}));
}

// One meeting request at a time: a request while another is under way or while in a
// meeting is refused without touching the screen or the engine; a cancel is always taken.
TEST_F(MeetingFlowTest, OneMeetingRequestAtATime) {
    VexME::Sim::Outcome slow;
    // Long enough that the two requests issued below arrive while this one is still with the
    // engine.
    slow.delayMs = 300;
    VexME::Sim::script("joinConference", slow);
    // A home-screen click and a push queued before the first is handled.
    flow->OnJoinMeeting(Request(JoinMeetingEvent::JOIN, "12345678"));
    flow->OnJoinMeeting(Request(JoinMeetingEvent::CREATE));
    flow->OnJoinMeeting(Request(JoinMeetingEvent::JOIN, "87654321"));
    // The reader returns a function, hence the second pair of parentheses. The state is already
    // "joining" before any queued step has run, and this is what lets the flow refuse the next
    // request at once.
    EXPECT_EQ(flow->RequestStateReader()(), MEETING_STATUS_JOINING);
    ASSERT_TRUE(Settle([&] { return flow->InMeeting() && members.Lists() > 0; }));
    // Waits beyond the successful join, so a refused request that had been queued after all would
    // show up in the counts below.
    ASSERT_TRUE(Idle());
    EXPECT_EQ(VexME::Sim::calls("joinConference").size(), 1u);
    EXPECT_EQ(VexME::Sim::calls("startConference").size(), 0u);
    EXPECT_EQ(VexME::Sim::calls("leaveConference").size(), 0u);
    EXPECT_EQ(host.Count("ShowJoining"), 1u);  // one joining box
    EXPECT_EQ(host.Count("ShowJoinFailed"), 0u);
    EXPECT_TRUE(VexME::Sim::inMeeting());
    EXPECT_EQ(flow->RequestStateReader()(), MEETING_STATUS_IN_MEETING);

    // In the meeting: another request is refused, a cancel leaves.
    flow->OnJoinMeeting(Request(JoinMeetingEvent::SHARE));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(VexME::Sim::calls("startConference").size(), 0u);
    EXPECT_TRUE(flow->InMeeting());
    flow->OnJoinMeeting(Request(JoinMeetingEvent::CANCEL));
    ASSERT_TRUE(Settle([&] { return !flow->InMeeting(); }));
    EXPECT_EQ(flow->RequestStateReader()(), MEETING_STATUS_IDLE);

    // A failed request frees the way for the next.
    VexME::Sim::Outcome failure;
    failure.code = 7;
    VexME::Sim::script("startConference", failure);
    flow->OnJoinMeeting(Request(JoinMeetingEvent::CREATE));
    ASSERT_TRUE(Settle([&] { return host.Has("ShowJoinFailed 7"); }));
    EXPECT_EQ(flow->RequestStateReader()(), MEETING_STATUS_IDLE);
    // The scripted failure applied to one request only, so this one succeeds, provided the failed
    // one released the request state.
    JoinAndWait(Request(JoinMeetingEvent::CREATE));
}

namespace {

// Reads the resident memory of this process in kB from Linux's process status. From "VmRSS:
// 51200 kB" substr(6) drops the label, and stol skips the blanks and stops at the unit: 51200.
// Returns 0 when there is no such line.
long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// Builds a push as it travels on the channel. "fields" and the body's "data" are strings that hold
// JSON text themselves, while "properties" and "body" are real objects. `dataJson` is inserted as
// it stands, so it must be valid JSON; when it is empty the "data" key inside is left out.
std::string PushedCommand(const std::string& action, const std::string& dataJson) {
    Poco::JSON::Object fields;
    fields.set("routing-key", "meeting.simple-message.messaging.push");
    std::ostringstream fieldsText;
    fields.stringify(fieldsText);
    Poco::JSON::Object::Ptr headers = new Poco::JSON::Object;
    // The sender is set to a mobile client, one level down under properties.headers.
    headers->set("from", "mobile/flood");
    Poco::JSON::Object::Ptr properties = new Poco::JSON::Object;
    properties->set("headers", headers);
    Poco::JSON::Object::Ptr body = new Poco::JSON::Object;
    // Only the inner text is put together by hand. The quotes in it are escaped when the whole
    // message is stringified, as it is set as a string value.
    body->set("data", "{\"action\":\"" + action + "\"" + (dataJson.empty() ? "" : ",\"data\":" + dataJson) + "}");
    Poco::JSON::Object message;
    message.set("fields", fieldsText.str());
    message.set("properties", properties);
    message.set("body", body);
    std::ostringstream out;
    message.stringify(out);
    return out.str();
}

}  // namespace

// A thousand remote joins in a second, through a real push channel and the agent's idle
// check on the flow's own state: exactly one meeting, and a cancel afterwards is prompt.
TEST_F(MeetingFlowTest, AFloodOfRemoteJoinsEndsInOneMeeting) {
    Veltrano::Test::SioPeer peer;
    NotificationAgentImp remote(nullptr);
    // The agent reads the flow's request state directly, so its idle check sees a join as soon as
    // the flow has accepted it.
    remote.setMeetingStateReader(flow->RequestStateReader());
    remote.setupSocket("meeting_simple-message_v1", "sv/1", "token");
    remote.openSocket(peer.Url(), {{"accessToken", "token"}, {"endpointId", "sv/1"}});
    // Pushes sent before the channel stands could be lost, so the test waits for the peer to see
    // the connection first.
    ASSERT_TRUE(peer.WaitForEvent("nsp", 1, 10000));
    // Kept in a variable because wx finds a bound functor again by its object: Unbind at the end
    // needs the very same one.
    auto handler = [this](JoinMeetingEvent& event) { flow->OnJoinMeeting(event); };
    wxTheApp->Bind(fwEVT_JOIN_MEETING, handler);
    // The baseline for the growth check below, which allows 20 * 1024 kB, that is 20 MiB, for
    // handling the thousand pushes.
    const long rssBefore = RssKb();

    const std::string join = PushedCommand("join_meeting_by_code", R"({"meeting_code":"12345678"})");
    // The peer repeats the one push a thousand times and asks for acknowledgements. `join` is
    // spliced in without quotes, so it arrives as an object in "args" and not as a string.
    peer.Command(R"({"cmd":"push","event":"meeting.simple-message.messaging.push","args":[)" + join +
                 R"(],"ack":true,"id":1,"count":1000})");
    const auto sent = std::chrono::steady_clock::now();
    // Waiting for all acknowledgements ensures that the whole flood was taken in; the meeting
    // alone could be reached after the first few pushes.
    ASSERT_TRUE(Settle([&] { return peer.Records("ack").size() >= 1000 && flow->InMeeting(); }, 5000));
    ASSERT_TRUE(Idle());
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_EQ(VexME::Sim::calls("joinConference").size(), 1u);
    EXPECT_EQ(host.Count("ShowJoining"), 1u);
    EXPECT_TRUE(VexME::Sim::inMeeting());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (The address sanitizer keeps freed blocks in quarantine and the thread sanitizer keeps each
    // block's history beside it: resident memory says nothing there.)
    EXPECT_LT(RssKb() - rssBefore, 20 * 1024);
#else
    (void)rssBefore;
#endif

    peer.Command(R"({"cmd":"push","event":"meeting.simple-message.messaging.push","args":[)" +
                 PushedCommand("cancel_create_or_join", "") + R"(]})");
    const auto cancelled = std::chrono::steady_clock::now();
    ASSERT_TRUE(Settle([&] { return !flow->InMeeting(); }, 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
    // The handler and the agent both use the flow, so they are disconnected here, before TearDown
    // destroys it.
    wxTheApp->Unbind(fwEVT_JOIN_MEETING, handler);
    remote.closeSocket();
}

// The host's options, the request's devices and the returned host role reach the
// meeting screen.
TEST_F(MeetingFlowTest, OptionsDevicesAndAReturnedHostRoleReachTheScreen) {
    const std::string self = "me";
    // Set before joining, because the screen updates checked below name the own user by this id.
    meeting.m_selfUid = self;  // the member callback's part
    JoinMeetingEvent request = Request(JoinMeetingEvent::CREATE);
    request.m_micOn = false;
    request.m_cameraOn = false;
    JoinAndWait(request);
    EXPECT_TRUE(host.Has("OnParticipantStateChange " + self + " 4 self"));
    EXPECT_TRUE(host.Has("OnSelfVideoStateChange 0"));
    EXPECT_NE(VexME::Sim::calls("setConfiguration").at(0).args.at(0).find("startVideoMuted=true,startAudioMuted=true"),
              std::string::npos);

    // The host locked and muted the meeting and forbade self-unmute; then a rejoin.
    VexME::Sim::setOptions({{"locked", true}, {"muted", true}, {"unmuteSelfEnabled", false}});
    ASSERT_TRUE(VexME::Sim::waitIdle(5000));
    // From here on the counts and the log show only what the rejoin does.
    VexME::Sim::clearCalls();
    host.log.clear();
    // Called directly, as the rejoin comes from the engine side and not from a new request.
    flow->OnJoined(true, true);

    EXPECT_TRUE(host.Has("OnLocked 1"));
    EXPECT_TRUE(meeting.m_locked && meeting.m_muted && !meeting.m_unmuteSelfEnabled);
    // The host's mute is applied to the own microphone too, once, and the toast below tells the
    // user.
    EXPECT_EQ(VexME::Sim::calls("AudioManager.muteLocalAsync").size(), 1u);
    EXPECT_TRUE(host.Has("Toast 主持人已将你静音 res/toast/mute.png"));
    EXPECT_TRUE(host.Has("OnParticipantStateChange " + self + " 4 self"));
    EXPECT_TRUE(host.Has("OnUnmuteSelfEnabled 0"));
    EXPECT_LT(host.Index("OnRoleChanged"), host.Index("OnUnmuteSelfEnabled"));
    // The rejoin reuses the panel and its data stream and replaces the controller.
    EXPECT_EQ(host.Count("NewAnnotationService"), 0u);
    EXPECT_EQ(host.Count("BuildMeetingPanel"), 0u);
    // The ids show the order: the old controller is gone before its replacement is made, so the
    // two never exist side by side.
    EXPECT_LT(host.Index("DeleteVideoStreamController 1"), host.Index("NewVideoStreamController 2"));
    ASSERT_TRUE(VexME::Sim::waitIdle(5000));
}

TEST_F(MeetingFlowTest, ASecondDisplayGoesToTheControllerAndTheClockCountsTheElapsedTime) {
    host.twoDisplays = true;
    JoinAndWait(Request(JoinMeetingEvent::CREATE));
    EXPECT_TRUE(host.Has("EnableMultiDisplay 1 1"));
    EXPECT_LT(host.Index("CheckDisplay"), host.Index("EnableMultiDisplay"));
    // The clock starts at now minus the meeting's elapsed seconds.
    const long long wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // `wall` is read after the join, so the start time can only be at or before wall minus the
    // elapsed time. The lower bound allows ten seconds for a slow run: with 60 elapsed seconds the
    // start must lie between wall - 70000 and wall - 60000.
    EXPECT_LE(host.startTime, wall - 1000 * meeting.m_status.elapsedSeconds);
    EXPECT_GT(host.startTime, wall - 1000 * meeting.m_status.elapsedSeconds - 10000);
}

// Hang-up: an ordinary member leaves at once; a host chooses.
TEST_F(MeetingFlowTest, HangupLeavesOrEndsByRoleAndChoice) {
    // `answer` is what the question would return, and `prompt` whether it may be asked at all.
    struct Case {
        const char* name;
        VexME::Role::Type role;
        int answer;
        bool prompt;
        const char* engineCall;  // null: nothing
    };
    // The participant row carries 10001, the answer that ends the meeting for a host. Since a
    // leave is still expected, the row shows that the answer plays no part when no question is
    // asked.
    const Case cases[] = {
        {"participant", VexME::Role::Participant, 10001, false, "ConferenceManager.leaveConference"},
        {"host leaves", VexME::Role::Host, 10000, true, "ConferenceManager.leaveConference"},
        {"host ends", VexME::Role::Host, 10001, true, "ConferenceManager.endConference"},
        {"manager ends", VexME::Role::Manager, 10001, true, "ConferenceManager.endConference"},
        {"host cancels", VexME::Role::Host, 5101, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row that leaves needs a new meeting for the next one; a row that backs out keeps
        // its meeting.
        if (!flow->InMeeting()) {
            JoinAndWait(Request(JoinMeetingEvent::CREATE));
        }
        VexME::Sim::clearCalls();
        host.log.clear();
        agent->reports.clear();
        // Creating a meeting makes the user its host, so the role under test is written in after
        // the join.
        meeting.m_role = c.role;
        host.answer = c.answer;

        flow->OnHangup();
        // The flag must be clear again once OnHangup returns, whichever way was chosen; a
        // backed-out question must not block the next hang-up.
        EXPECT_FALSE(hangingUp.load());
        EXPECT_EQ(host.Has("AskLeaveOrEnd"), c.prompt);
        ASSERT_TRUE(Idle());
        if (!c.engineCall) {
            EXPECT_TRUE(flow->InMeeting());
            EXPECT_EQ(Ops(), Strings{});
            EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IN_MEETING);
            // After a cancelled question nothing may have changed, so the checks of the exit below
            // do not apply.
            continue;
        }
        // The engine is told first, and the conference observer is changed only after that.
        EXPECT_EQ(Ops(), (Strings{c.engineCall, "ConferenceManager.setObserver"}));
        EXPECT_FALSE(flow->InMeeting());
        EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
        EXPECT_EQ(agent->reports, std::vector<long>{0});
        // The role does not carry over: a host of this meeting must not be treated as host in the
        // next.
        EXPECT_EQ(meeting.m_role, VexME::Role::Participant);
        EXPECT_EQ(streams, nullptr);
        EXPECT_TRUE(host.Has("DeleteVideoStreamController 1"));
        host.streamsMade = 0;
        // The launch-screen state in its order, the report last.
        const Strings tail = {"LeaveMeetingScreen", "SetupApplicationLog", "UnInhibit"};
        size_t at = host.Index("Upload");
        ASSERT_NE(at, std::string::npos);
        for (const auto& line : tail) {
            const size_t next = host.Index(line);
            ASSERT_NE(next, std::string::npos) << line;
            EXPECT_LT(at, next) << line;
            at = next;
        }
        EXPECT_EQ(updates.calls.back(), "Check throttled");
    }
}

TEST_F(MeetingFlowTest, LeavingWhileSharingStopsTheShareFirst) {
    JoinAndWait(Request(JoinMeetingEvent::CREATE));
    // The flow asks the panel for its media state, so this alone makes it believe a share is
    // running.
    host.mediaState = MEDIA_STATE_SENDING_SHARE;
    VexME::Sim::clearCalls();
    flow->DoLeave();
    ASSERT_TRUE(Idle());
    // The empty filter gives the calls of all managers in one sequence: the share stops while
    // still in the conference, and the observers and the data stream go after the leave.
    EXPECT_EQ(Ops(""), (Strings{"DesktopManager.stopDesktopShareAsync", "ConferenceManager.leaveConference",
                                "ConferenceManager.setObserver", "VideoManager.setObserver",
                                "DesktopManager.setObserver", "DataStream.destroy"}));
}

// Every way out runs the same exit once: a dismissal (the conference observer calls
// OnLeave), a leave and an end queued together, a private server without upload.
TEST_F(MeetingFlowTest, EveryWayOutEndsIdleAndReportedOnce) {
    JoinAndWait(Request(JoinMeetingEvent::CREATE));
    agent->reports.clear();
    flow->OnLeave();  // dismissal, failed rejoin or kick-out
    EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
    EXPECT_EQ(agent->reports, std::vector<long>{0});
    EXPECT_EQ(host.Count("Upload"), 1u);

    // The exit through OnLeave sends no leave to the engine, so the test ends that conference
    // before joining again.
    engine->getConferenceManager()->leaveConference();
    ASSERT_TRUE(Idle());
    JoinAndWait(Request(JoinMeetingEvent::CREATE));
    agent->reports.clear();
    host.log.clear();
    host.privateServer = true;
    flow->DoLeave();
    // Both are issued before the loop is pumped, so the second finds the exit already done or
    // pending. The counts of one below show that it does not repeat any of it.
    flow->DoDismiss();  // a second way out queued behind the first
    ASSERT_TRUE(Idle());
    EXPECT_EQ(agent->reports, std::vector<long>{0});
    EXPECT_EQ(host.Count("UnInhibit"), 1u);
    EXPECT_EQ(host.Count("LeaveMeetingScreen"), 1u);
    EXPECT_EQ(host.Count("Upload"), 0u);
    EXPECT_EQ(ReadMeetingStatus(), MEETING_STATUS_IDLE);
}

// A rejoin keeps the one screen-saver inhibit and both meeting logs.
TEST_F(MeetingFlowTest, ARejoinKeepsOneInhibitAndBothMeetingLogs) {
    Veltrano::Test::DBusTestBuses buses;
    buses.Start();
    Veltrano::Test::FakePrograms programs;
    // The fake service is started on the test bus before SystemService is created, so the inhibit
    // of the join has something to answer it.
    Veltrano::Test::FakeScreenSaver screenSaver(buses);
    screenSaver.Start();
    SystemService system;
    host.system = &system;

    JoinAndWait(Request(JoinMeetingEvent::CREATE));
    // A copy, so the check after the leave does not depend on what the exit does to `meeting`.
    const std::string number = meeting.m_number;
    flow->OnJoined(true, true);  // the rejoin after a lost connection
    EXPECT_EQ(flow->MeetingLogs(), (Strings{"meeting-log-" + number + "-1", "meeting-log-" + number + "-2"}));
    flow->DoLeave();
    ASSERT_TRUE(Settle([&] { return !flow->InMeeting(); }));

    EXPECT_TRUE(host.Has("Upload meeting-log-" + number + "-1 meeting-log-" + number + "-2"));
    // The release may still be on its way after the meeting is over, so the calls are read only
    // once the service is idle.
    ASSERT_TRUE(system.WaitIdle(std::chrono::milliseconds(Veltrano::Test::WaitBoundMs(10000))));
    EXPECT_EQ(screenSaver.Calls().Calls(), (Strings{"Inhibit(veltrano,In meeting)", "UnInhibit(7)"}));
    EXPECT_FALSE(system.IsInhibited());
    host.system = nullptr;
}

// The user's quit offers a ready update only; a stop offers nothing.
TEST_F(MeetingFlowTest, QuitOffersOnlyADownloadedAndVerifiedUpdate) {
    // The two lists are the complete logs expected, so a row also shows what must not happen, such
    // as a question or an install.
    struct Case {
        bool hasUpdate;
        bool ready;
        int answer;
        Strings hostCalls;
        Strings updateCalls;
        bool stop = false;
    };
    // An update that is known but not ready is not mentioned. When one is ready, 5101 declines it
    // and quits, while 5100 starts the install and the main loop is not ended by this call.
    const Case cases[] = {
        {false, false, 5100, {"ExitMainLoop"}, {}},
        {true, false, 5100, {"ExitMainLoop"}, {}},
        {true, true, 5101, {"AskQuitWithUpdate", "ExitMainLoop"}, {}},
        {true, true, 5100, {"AskQuitWithUpdate"}, {"Install"}},
        // A stop builds no question that its hook would only refuse (under load that alone
        // held the stop for seconds).
        {true, true, 5100, {"ExitMainLoop"}, {}, true},
    };
    for (const auto& c : cases) {
        host.log.clear();
        updates.calls.clear();
        updates.hasUpdate = c.hasUpdate;
        updates.ready = c.ready;
        host.answer = c.answer;
        flow->QuitApp(c.stop);
        // Compared right after the call without pumping: QuitApp does its work before it returns.
        EXPECT_EQ(host.log, c.hostCalls);
        EXPECT_EQ(updates.calls, c.updateCalls);
    }
}

}  // namespace
