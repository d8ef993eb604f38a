// The simulated meeting as the client drives it: join and leave flows, scripted results,
// the callbacks each command causes, and the threads they arrive on.
#include <atomic>
#include <chrono>
#include <future>
#include <fstream>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "EngineFixture.h"

using namespace VexME;
using VexMETest::EngineTest;

namespace {

// Catches the result of one start or join together with the thread it arrived on. The completion
// holds a pointer to this object, so the object must outlive the call, and a second completion
// would throw because a promise can be set only once.
struct JoinResult {
    std::promise<std::pair<Result, std::thread::id>> promise;
    JoinCompletion completion() {
        return [this](Result r) { promise.set_value({r, std::this_thread::get_id()}); };
    }
};

// Bounded, so that a completion that does not come fails the test; calling get straight away would
// block without end.
std::future_status WaitFor(std::future<std::pair<Result, std::thread::id>>& f, int ms) {
    return f.wait_for(std::chrono::milliseconds(ms));
}

}  // namespace

TEST_F(EngineTest, StartCompletesOnEngineThreadThenReportsMembersAndStatus) {
    JoinResult join;
    auto result = join.promise.get_future();
    Sim::setDefaultDelay(0);
    conf->startConference(ConferenceSettings{}, join.completion());
    ASSERT_EQ(WaitFor(result, 3000), std::future_status::ready);
    auto [res, thread] = result.get();
    EXPECT_EQ(res.code, 0);
    // The completion comes from a thread of the engine, not from inside the call on the test's
    // thread.
    EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_TRUE(rec.waitFor("onConferenceUpdated"));

    // onConferenceUpdated is the later of the two callbacks, so once it has been waited for, both
    // are recorded.
    auto events = rec.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "onMembers");
    EXPECT_EQ(events[0].thread, thread);  // one ordered engine thread by default
    // Four members; the local one is reported second, not first.
    const std::string self = Sim::selfUid();
    EXPECT_EQ(events[0].args, "sim-1," + self + "*,sim-2,sim-3");
    // The number is the view and the uid after it names the member shown, empty here. A share by
    // sim-9 is recorded as "1 sim-9" further down.
    EXPECT_EQ(events[1].args, "0 ");

    ConferenceInfoEx info = conf->getConferenceInfo();
    EXPECT_EQ(info.ownRole, Role::Host);
    EXPECT_EQ(info.meetingNumber.size(), 8u);
    EXPECT_EQ(info.meetingNumber, Sim::meetingNumber());
    EXPECT_EQ(info.status.viewState, ConferenceStatus::Video);
    EXPECT_EQ(info.options, (std::map<std::string, bool>{
                                {"locked", false}, {"muted", false}, {"unmuteSelfEnabled", true}}));
    EXPECT_FALSE(info.dataServerAddress.empty());
}

TEST_F(EngineTest, JoinByCodeEntersThatMeetingAsParticipantWithTheConfiguredMediaState) {
    VexConfiguration config;
    config.startAudioMuted = true;
    // Set before the join, because it decides the media state the local member enters with.
    conf->setConfiguration(config);
    ConferenceSettings settings;
    settings.code = "12345678";
    JoinResult join;
    auto result = join.promise.get_future();
    conf->joinConference(settings, join.completion());
    ASSERT_EQ(WaitFor(result, 3000), std::future_status::ready);
    EXPECT_EQ(result.get().first.code, 0);
    EXPECT_EQ(conf->getConferenceInfo().meetingNumber, "12345678");
    EXPECT_EQ(conf->getConferenceInfo().ownRole, Role::Participant);
    for (const auto& m : Sim::members()) {
        if (m.local) {
            // Only the audio was configured to start muted; the video keeps its default and is on.
            EXPECT_EQ(m.audioOn, 0);
            EXPECT_EQ(m.videoOn, 1);
        }
        // Joining by code enters a meeting that already has a host, whereas startConference makes
        // the local member the host.
        if (m.uid == "sim-1") {
            EXPECT_EQ(m.role, Role::Host);
        }
    }
}

// Destroying the engine stops and joins its threads before it releases the engine: a
// join task still running on an engine thread keeps using its conference manager.
TEST_F(EngineTest, DestroyWaitsForRunningTasksBeforeReleasingTheEngine) {
    // Watches the engine without keeping it alive, so expired() tells when the last reference is
    // gone.
    std::weak_ptr<VexMediaEngineI> weak = engine;
    std::promise<void> entered;
    std::atomic<bool> releasedWhileRunning{false};
    ConferenceSettings settings;
    settings.code = "12345678";
    // This completion occupies an engine thread for up to 500 ms (50 rounds of 10 ms), or until
    // the engine is gone, and then notes which of the two ended the loop.
    conf->joinConference(settings, [&](Result) {
        entered.set_value();
        // Time for the destroy on the test thread to release whatever it releases early.
        for (int i = 0; i < 50 && !weak.expired(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        releasedWhileRunning = weak.expired();
    });
    // Only when the completion is known to be running does the destroy below meet a busy thread;
    // otherwise the test could pass without testing anything.
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(3)), std::future_status::ready);
    // The fixture's own reference goes first: while it is held, weak could not expire, and the
    // last check would fail.
    engine.reset();
    conf = nullptr;
    VexMediaEngineI::destroy();
    // The destroy returns after the engine's threads were joined, so the completion has written
    // its flag by now.
    EXPECT_FALSE(releasedWhileRunning);
    EXPECT_TRUE(weak.expired()) << "released once the threads stopped";
}

TEST_F(EngineTest, ScriptedFailureNeverCompletionAndSecondJoin) {
    // A scripted failure completes with its code and leaves no meeting.
    Sim::script("startConference", Sim::Outcome{4003103, 0, false, "room does not exist"});
    JoinResult failed;
    auto f1 = failed.promise.get_future();
    conf->startConference(ConferenceSettings{}, failed.completion());
    ASSERT_EQ(WaitFor(f1, 3000), std::future_status::ready);
    Result r = f1.get().first;
    EXPECT_EQ(r.code, 4003103);
    EXPECT_EQ(r.message, "room does not exist");
    EXPECT_FALSE(Sim::inMeeting());

    // A join that never completes: nothing arrives, nothing is joined.
    Sim::script("joinConference", Sim::Outcome{0, 0, true, ""});
    std::atomic<int> calls{0};
    ConferenceSettings byCode;
    byCode.code = "11112222";
    conf->joinConference(byCode, [&](Result) { ++calls; });
    // Once the simulation is idle nothing is left to deliver, so the zero below means that no
    // completion comes, not that it is late.
    ASSERT_TRUE(Sim::waitIdle());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Sim::inMeeting());

    // Once in a meeting, a second start is refused.
    Start();
    JoinResult again;
    auto f2 = again.promise.get_future();
    conf->startConference(ConferenceSettings{}, again.completion());
    ASSERT_EQ(WaitFor(f2, 3000), std::future_status::ready);
    EXPECT_EQ(f2.get().first.code, ErrorAlreadyInMeeting);
    // A successful start reports the members, but Start leaves the recorder empty; an onMembers
    // found here would come from the refused start.
    EXPECT_EQ(rec.count("onMembers"), 0);
}

TEST_F(EngineTest, CancelledJoinIsDroppedUnlessScriptedToArriveLate) {
    // The delay keeps the completion back for 100 ms, so that cancelJoin reaches the join while it
    // is still pending.
    Sim::setDefaultDelay(100);
    std::atomic<int> completions{0};
    conf->startConference(ConferenceSettings{}, [&](Result) { ++completions; });
    conf->cancelJoin();
    ASSERT_TRUE(Sim::waitIdle());
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(Sim::inMeeting());
    EXPECT_EQ(rec.count("onMembers"), 0);

    // From here on a cancel no longer holds back the completion: it still arrives with code 0 and
    // the meeting is entered, a case the client has to cope with.
    Sim::setCancelDeliversLate(true);
    conf->startConference(ConferenceSettings{}, [&](Result r) { completions += r.code == 0; });
    conf->cancelJoin();
    ASSERT_TRUE(Sim::waitIdle());
    // The first start added nothing, so the 1 comes from the late completion alone, and only
    // because its code was 0.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(Sim::inMeeting());
}

TEST_F(EngineTest, LeaveEndsTheMeetingWithoutCallbacks) {
    Start();
    conf->leaveConference();
    EXPECT_FALSE(Sim::inMeeting());
    EXPECT_EQ(conf->getConferenceInfo().meetingNumber, "");
    // Commands after the leave fail with "not in a meeting".
    std::promise<int32_t> code;
    conf->switchView(1, [&](int32_t c) { code.set_value(c); });
    EXPECT_EQ(code.get_future().get(), ErrorNotInMeeting);
    ASSERT_TRUE(Sim::waitIdle());
    // The recorder was empty after Start, so anything found here would come from the leave or from
    // the refused switchView.
    EXPECT_TRUE(rec.events().empty());
}

// Each host command: its completion first, then the callbacks it causes, in order.
TEST_F(EngineTest, HostCommandsCompleteThenReportTheirEffect) {
    Start();
    const std::string self = Sim::selfUid();
    auto* audio = conf->getAudioManager();
    // One command to run and the callbacks it has to cause, each as a name and its recorded
    // arguments, in the order of their arrival.
    struct Case {
        std::function<void(Completion)> run;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The cases share one meeting, so their order counts. transferHost stands last because it
    // turns the local member into a participant, and the checks after the loop rely on that as
    // well as on the lock and the mute-all set before it.
    std::vector<Case> cases = {
        {[&](Completion d) { audio->muteOtherAsync("sim-2", d); }, {{"onAudioMute", "sim-2 1 " + self}}},
        {[&](Completion d) {
             conf->updateOptions({{"locked", true}}, d);
         },
         {{"onOptionsChanged", "locked=1"}}},
        {[&](Completion d) { audio->muteAllAsync(d, true, false); },
         {{"onOptionsChanged", "muted=1,unmuteSelfEnabled=0"}}},
        {[&](Completion d) { conf->switchView(2, d); }, {{"onConferenceUpdated", "2 " + self}}},
        {[&](Completion d) { conf->getDesktopManager()->startDesktopShareAsync(d); },
         {{"onDesktopShareEnabled", self + " 1"}}},
        {[&](Completion d) { conf->transferHost("sim-1", d); },
         {{"onRoleChanged", "sim-1=2," + self + "=3"}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        rec.clear();
        // The completion goes into the same recorder as the callbacks, which is what makes their
        // order comparable.
        cases[i].run([&](int32_t code) { rec.add("done", std::to_string(code)); });
        ASSERT_TRUE(Sim::waitIdle());
        auto events = rec.events();
        // One entry for the completion plus the expected callbacks: the exact count also catches a
        // callback that should not have come.
        ASSERT_EQ(events.size(), 1 + cases[i].expected.size());
        EXPECT_EQ(events[0].name, "done");
        EXPECT_EQ(events[0].args, "0");
        for (size_t k = 0; k < cases[i].expected.size(); ++k) {
            // Shifted by one, since entry 0 is the completion.
            EXPECT_EQ(events[k + 1].name, cases[i].expected[k].first);
            EXPECT_EQ(events[k + 1].args, cases[i].expected[k].second);
        }
    }
    EXPECT_EQ(conf->getConferenceInfo().ownRole, Role::Participant);
    EXPECT_TRUE(Sim::options()["locked"]);
    // Muted by mute-all, with self-unmute forbidden: the participant cannot unmute.
    std::promise<int32_t> unmute;
    audio->unmuteLocalAsync([&](int32_t c) { unmute.set_value(c); });
    EXPECT_EQ(unmute.get_future().get(), 9996);
}

TEST_F(EngineTest, UnmuteRequestIsAnsweredByTheMember) {
    Start();
    auto* audio = conf->getAudioManager();
    const std::string self = Sim::selfUid();
    // The completion is ignored here because the outcome is up to the member: its answer comes as
    // a callback of its own, onAudioUnmute when it accepts, as it does by default.
    audio->unmuteOtherAsync("sim-3", [](int32_t) {});
    ASSERT_TRUE(rec.waitFor("onAudioUnmute", "sim-3 1 " + self));
    // Changed only after the answer of sim-3 has arrived, so the new setting cannot affect the
    // earlier request.
    Sim::setUnmuteAnswer(Sim::UnmuteAnswer::Reject);
    audio->unmuteOtherAsync("sim-2", [](int32_t) {});
    ASSERT_TRUE(rec.waitFor("onRejectUnmute", "sim-2"));
    // An unknown member is refused in the completion and nobody answers.
    std::promise<int32_t> code;
    audio->unmuteOtherAsync("nobody", [&](int32_t c) { code.set_value(c); });
    EXPECT_EQ(code.get_future().get(), ErrorMemberNotFound);
}

TEST_F(EngineTest, ScriptedCommandFailureChangesNothing) {
    Start();
    Sim::script("transferHost", Sim::Outcome{99997, 0, false, ""});
    std::promise<int32_t> code;
    conf->transferHost("sim-1", [&](int32_t c) { code.set_value(c); });
    EXPECT_EQ(code.get_future().get(), 99997);
    // Without this wait, a role change that is merely late would pass for one that did not happen.
    ASSERT_TRUE(Sim::waitIdle());
    EXPECT_EQ(rec.count("onRoleChanged"), 0);
    EXPECT_EQ(conf->getConferenceInfo().ownRole, Role::Host);
}

TEST_F(EngineTest, AFailedSubscriptionDoesNotCountAsSubscribed) {
    Start();
    // The count of 2 makes the outcome hold for both calls of the loop.
    Sim::script("subscribeVideoAsync", Sim::Outcome{11001, 0, false, ""}, 2);
    for (int i = 0; i < 2; ++i) {
        std::promise<int32_t> code;
        conf->getVideoManager()->subscribeVideoAsync("sim-1", NativeWindow(0x2a00007u), 360,
                                                     [&](int32_t c) { code.set_value(c); });
        EXPECT_EQ(code.get_future().get(), 11001);
    }
    // The loop subscribes the same member into the same window twice. As the first attempt failed,
    // the second is a plain retry and must not be noted as an anomaly.
    EXPECT_TRUE(Sim::anomalies().empty());
}

TEST_F(EngineTest, SimulatedMeetingEventsReachTheObserver) {
    Start();
    Member m;
    m.uid = "sim-9";
    m.displayName = "Guest";
    Sim::addMember(m);
    Sim::startShare("sim-9");
    Sim::kickOut("sim-2");
    Sim::dismiss();
    ASSERT_TRUE(Sim::waitIdle());
    // Four simulated events give five callbacks, because startShare causes two: the share itself
    // and the change of view that follows from it.
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"onUserJoin", "onDesktopShareEnabled",
                                                     "onConferenceUpdated", "onKickOut", "onDismiss"}));
    // Entry 2 is the view change of the share: view 1, showing sim-9.
    EXPECT_EQ(rec.events()[2].args, "1 sim-9");
    EXPECT_FALSE(Sim::inMeeting());
}

TEST_F(EngineTest, CallLogRecordsArgumentsAndThreads) {
    Start();
    conf->getVideoManager()->subscribeVideoAsync("sim-1", NativeWindow(0x2a00007u), 360, [](int32_t) {});
    engine->getDeviceManager()->setMasterSpeakerVolume(0.7f);
    ASSERT_TRUE(Sim::waitIdle());
    // A call is found by its method name alone or, as further down, with the manager in front; the
    // recorded op has the long form.
    auto sub = Sim::calls("subscribeVideoAsync");
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub[0].op, "VideoManager.subscribeVideoAsync");
    // Arguments are kept as text: the window handle in hexadecimal, and the volume 0.7f below as
    // "0.7".
    EXPECT_EQ(sub[0].args, (std::vector<std::string>{"sim-1", "0x2a00007", "360"}));
    // The log notes the thread that made the call, not the engine thread that completes it.
    EXPECT_EQ(sub[0].thread, std::this_thread::get_id());
    EXPECT_EQ(Sim::calls("DeviceManager.setMasterSpeakerVolume")[0].args[0], "0.7");
    EXPECT_FLOAT_EQ(Sim::speakerVolume(), 0.7f);
}

TEST_F(EngineTest, TwoDispatchThreadsDeliverCallbacksConcurrently) {
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        Sim::setDispatchThreads(threads);
        rec.clear();
        std::mutex m;
        std::condition_variable cv;
        int inside = 0, most = 0;
        // Each callback counts itself in and waits up to 300 ms for a second one. With one
        // dispatch thread the second cannot enter before the first returns, so the wait runs out
        // and most stays 1; with two threads both are inside at once and most becomes 2.
        rec.duringDisconnect = [&] {
            std::unique_lock<std::mutex> lock(m);
            // Taken on entry, so the peak is kept even after one callback has left again.
            most = std::max(most, ++inside);
            cv.notify_all();
            cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return inside == 2; });
            --inside;
        };
        Sim::disconnect(NetworkAudio);
        Sim::disconnect(NetworkSignal);
        ASSERT_TRUE(Sim::waitIdle());
        // The hook refers to the mutex, the condition and the counters of this round, so it has to
        // go before they do.
        rec.duringDisconnect = nullptr;
        EXPECT_EQ(most, threads);
        // Both disconnects ran to their end in either round; the number of threads changes only
        // whether they overlap.
        EXPECT_EQ(rec.count("onDisconnect.end"), 2);
    }
}

TEST_F(EngineTest, ClearingAnObserverWaitsForItsRunningCallback) {
    std::atomic<bool> entered{false}, finished{false};
    rec.duringDisconnect = [&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        finished = true;
    };
    Sim::disconnect(NetworkAudio);
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returns only after the running onDisconnect has returned. An owner may therefore destroy its
    // observer right after this call; without the wait, the callback could go on in a destroyed
    // object.
    conf->setObserver(nullptr);
    EXPECT_TRUE(finished);
    Sim::disconnect(NetworkAudio);
    ASSERT_TRUE(Sim::waitIdle());
    // The second disconnect found no observer, so the count is still that of the first.
    EXPECT_EQ(rec.count("onDisconnect"), 1);
}

// Another observer's callback may clear this one while this one's callback runs elsewhere.
TEST_F(EngineTest, ClearingAnObserverFromAnotherCallbackWaitsForItsRunningCallback) {
    // Two threads are needed so that the video callback can still be running while onDisconnect
    // clears its observer; on one thread they would run one after the other.
    Sim::setDispatchThreads(2);
    struct SlowVideo : VexVideoManagerObserver {
        std::atomic<bool> entered{false}, finished{false};
        void onVideoMute(const std::string&) override {
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            finished = true;
        }
    } video;
    conf->getVideoManager()->setObserver(&video);
    std::atomic<bool> finishedBeforeClear{false};
    rec.duringDisconnect = [&] {
        // Waits up to a second (200 rounds of 5 ms) for the video callback to begin, so that the
        // clear meets it in the middle of its 150 ms sleep.
        for (int i = 0; i < 200 && !video.entered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        conf->getVideoManager()->setObserver(nullptr);
        // Read directly after the clear: it is true only if setObserver waited for the callback on
        // the other thread.
        finishedBeforeClear = video.finished.load();
    };
    Sim::injectVideo([](VexVideoManagerObserver& o) { o.onVideoMute("sim-1"); });
    Sim::disconnect(NetworkAudio);
    ASSERT_TRUE(Sim::waitIdle());
    // The hook refers to video and the flag, both locals of this test, so it is taken out before
    // they go.
    rec.duringDisconnect = nullptr;
    EXPECT_TRUE(video.entered);
    EXPECT_TRUE(finishedBeforeClear);
}

TEST_F(EngineTest, AuditionReportsLevelsUntilStopped) {
    auto* audio = conf->getAudioManager();
    // The audition needs no meeting: nothing was started or joined before it.
    ASSERT_EQ(audio->startAudition(), 0);
    // A voice's levels in the engine's range: from silence up to full scale.
    ASSERT_TRUE(rec.waitFor("onMicrophoneDeviceData", std::to_string(kMaxAudioLevel)));
    EXPECT_GE(rec.count("onMicrophoneDeviceData"), 5);
    audio->stopAudition();
    // Gives a report that was already under way when the audition stopped time to arrive, so that
    // the count taken next is final.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    int n = rec.count("onMicrophoneDeviceData");
    // Long enough for further levels to show up if the reports still went on.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(rec.count("onMicrophoneDeviceData"), n);
}

TEST_F(EngineTest, PlayFileEndsWithCallbackAndRefusesMissingFile) {
    auto* audio = conf->getAudioManager();
    EXPECT_EQ(audio->playFile("/nonexistent/TestSound.mp3", 0), ErrorInvalidParameter);
    std::string path = std::string(std::getenv("HOME")) + "/sound.mp3";
    // An empty file will do: playFile returns 0 for it and reports its end once.
    std::fclose(std::fopen(path.c_str(), "w"));
    EXPECT_EQ(audio->playFile(path, 0), 0);
    EXPECT_TRUE(rec.waitFor("onAudioFilePlayEnd"));
    EXPECT_EQ(rec.count("onAudioFilePlayEnd"), 1);
}

TEST_F(EngineTest, DevicesListSelectAndEmptyMode) {
    auto* dev = engine->getDeviceManager();
    std::vector<DeviceInfo> cams;
    dev->getCameras(cams);
    ASSERT_EQ(cams.size(), 2u);
    EXPECT_EQ(std::get<1>(cams[1]), "Sim Camera B");
    std::map<int32_t, std::string> mics;
    dev->getMicrophones(mics);
    EXPECT_EQ(mics, (std::map<int32_t, std::string>{{0, "Sim Mic"}, {1, "Sim Mic 2"}}));
    char detail[kDeviceDetailSize];
    // Filled with characters and no terminator, so the comparison below holds only if the call
    // writes the end of the string itself.
    std::memset(detail, 'x', sizeof detail);
    EXPECT_EQ(dev->getMicrophone(1, detail, 0), 0);
    EXPECT_STREQ(detail, "sim:microphone:1");
    EXPECT_EQ(dev->getSpeaker(7, detail, 0), ErrorInvalidDevice);
    // A refused index also empties the buffer; otherwise the caller would read the microphone's
    // detail from the call before.
    EXPECT_STREQ(detail, "");

    EXPECT_EQ(dev->selectCamera(1), 0);
    EXPECT_EQ(dev->currentCamera(), 1);
    EXPECT_EQ(dev->selectCamera(5), ErrorInvalidDevice);
    // The refused selection leaves the earlier one in place, so camera 1 is still current.
    EXPECT_EQ(dev->currentCamera(), 1);
    dev->selectMicrophone(1);
    EXPECT_EQ(dev->selectedMicrophone(), 1);

    Sim::setCameras({});
    Sim::setSpeakers({});
    // Camera 1 was selected, but with the list empty there is no current camera, and -1 says so.
    // The preview then fails with an error of its own instead of using a stale index.
    EXPECT_EQ(dev->currentCamera(), -1);
    EXPECT_EQ(dev->currentSpeaker(), -1);
    EXPECT_EQ(conf->getVideoManager()->startPreview(NativeWindow(0x100u), 1602), ErrorCameraStart);
}

TEST_F(EngineTest, EngineLogFileAndVersion) {
    std::string folder = std::string(std::getenv("HOME")) + "/vexme";
    mkdir(folder.c_str(), 0700);
    ASSERT_EQ(VexMediaEngineI::initLogger(LogTrace, false, true, folder, "vexme.log", 10), 0);
    int product = 5, platform = 3;
    EXPECT_EQ(engine->setIdCard(product, platform, ""), 0);
    EXPECT_EQ(engine->authenticate("secret-token-value", "room-7"), 0);
    std::ifstream in(folder + "/vexme.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("MediaEngine.setIdCard(5, 3, )"), std::string::npos);
    // The token is logged as its first four characters and its length: "secret-token-value" has 18
    // characters and becomes "secr...(18)". The room name is logged in full.
    EXPECT_NE(text.find("MediaEngine.authenticate(secr...(18), room-7)"), std::string::npos);
    EXPECT_EQ(text.find("secret-token-value"), std::string::npos);
    EXPECT_EQ(VexMediaEngineI::version(), "0.0.0-sim");
    // A name that leads out of the given folder is refused.
    EXPECT_EQ(VexMediaEngineI::initLogger(LogInfo, false, true, folder, "../escape.log", 10),
              ErrorInvalidParameter);

    // A file planted under the log's name by another user, or a link there, is never
    // written into: the engine runs without a log instead.
    const std::string target = folder + "/elsewhere";
    // Created empty, so that its size at the end of the test tells whether anything was written
    // through the link.
    std::ofstream(target).flush();
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/linked.log").c_str()), 0);
    EXPECT_EQ(VexMediaEngineI::initLogger(LogInfo, false, true, folder, "linked.log", 10), ErrorInvalidParameter);
    // Giving a file to another user takes root's rights, so this part is left out for ordinary
    // users.
    if (::geteuid() == 0) {
        std::ofstream(folder + "/planted.log").flush();
        ASSERT_EQ(::chown((folder + "/planted.log").c_str(), 65534, 65534), 0);
        EXPECT_EQ(VexMediaEngineI::initLogger(LogInfo, false, true, folder, "planted.log", 10),
                  ErrorInvalidParameter);
        EXPECT_EQ(std::filesystem::file_size(folder + "/planted.log"), 0u);
    }
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// A reset from inside a callback stops the engine thread that runs the callback: once the
// callback returns, that thread serves no further task beside its successor and ends (to be
// joined by the next stop), instead of running on unowned.
TEST_F(EngineTest, AResetFromACallbackEndsTheThreadThatRanIt) {
    // The kernel keeps one entry in this folder for each thread of the process, so this counts
    // every thread, whoever started it.
    const auto threadCount = [] {
        int n = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task");
             it != std::filesystem::directory_iterator(); ++it) {
            ++n;
        }
        return n;
    };
    // Counted with the engine's threads in place. The reset puts a successor beside the old
    // thread, so the count returns to this number only once the old one has ended.
    const int before = threadCount();
    std::atomic<bool> reset{false};
    rec.duringDisconnect = [&] {
        // The exchange lets only the first callback do the reset, should another one arrive.
        if (!reset.exchange(true)) {
            Sim::reset();
        }
    };
    Sim::disconnect(NetworkAudio);
    ASSERT_TRUE(rec.waitFor("onDisconnect.end"));
    int now = threadCount();
    // Right after the callback the old thread may still be ending, so the count gets up to 20
    // seconds (2000 rounds of 10 ms) to settle.
    for (int i = 0; i < 2000 && now != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = threadCount();
    }
    EXPECT_EQ(now, before) << "the thread that ran the reset still runs beside its successor";
    rec.duringDisconnect = nullptr;
}
