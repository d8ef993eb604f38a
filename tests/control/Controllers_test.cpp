/*
 * Checks how the meeting and navigation controllers turn their methods into media engine calls,
 * against a simulated engine that records the name and arguments of what it is asked to do. The
 * fixture makes an engine for the test and lends its conference manager to the controllers; the
 * test then calls controller methods and compares the record with the expected list. Completions
 * arrive on engine threads, so tests that look at them first wait for the simulator to go idle.
 */
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VexMESim.h"
#include "control/MeetingController.h"
#include "control/NavigateController.h"

using namespace Veltrano::Fenwyr;

namespace {

// The stand-in engine, with its call log cleared; each test process makes its own.
class EngineCalls : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = VexME::VexMediaEngineI::create();
        m_conference = m_engine->getConferenceManager();
        // Cleared after the engine is made, so whatever its creation recorded cannot show up in a
        // test's list.
        VexME::Sim::clearCalls();
    }
    void TearDown() override {
        // Engine threads may still be busy with a test's calls, so they get a bounded time to
        // finish first. The fixture then drops its own reference before asking for the engine to
        // be destroyed.
        VexME::Sim::waitIdle(5000);
        m_engine.reset();
        VexME::VexMediaEngineI::destroy();
    }
    static std::vector<std::string> Ops() {
        std::vector<std::string> ops;
        for (const auto& call : VexME::Sim::calls()) {
            ops.push_back(call.op);
        }
        return ops;
    }

    std::shared_ptr<VexME::VexMediaEngineI> m_engine;
    // Comes from m_engine and is not owned here. The controllers that use it are locals of the
    // test bodies, so they are gone before TearDown releases the engine.
    VexME::VexConferenceManagerI* m_conference = nullptr;
};

TEST_F(EngineCalls, MeetingControllerTellsTheOwnMicrophoneFromAnothersByUid) {
    Meeting meeting;
    meeting.m_selfUid = "me";
    MeetingControllerImpl controller(m_conference, meeting);
    controller.Mute("me", nullptr);
    controller.Mute("other", nullptr);
    controller.Demute("me", nullptr);
    controller.Demute("other", nullptr);
    // The controller already has this meeting, so the change shows that the uid is compared at
    // call time: a uid remembered as "me" would send the last call to muteOtherAsync.
    meeting.m_selfUid.clear();
    controller.Mute("", nullptr);  // two empty uids are equal
    EXPECT_EQ(Ops(),
              (std::vector<std::string>{"AudioManager.muteLocalAsync", "AudioManager.muteOtherAsync",
                                        "AudioManager.unmuteLocalAsync", "AudioManager.unmuteOtherAsync",
                                        "AudioManager.muteLocalAsync"}));
    EXPECT_EQ(VexME::Sim::calls("muteOtherAsync").at(0).args, std::vector<std::string>{"other"});
}

TEST_F(EngineCalls, MeetingControllerLeavesWithoutCallingBackAndFollowsTheViewMode) {
    Meeting meeting;
    MeetingControllerImpl controller(m_conference, meeting);
    std::atomic<int> called{0};
    auto done = [&called](int32_t) { ++called; };
    controller.Hangup(done);
    controller.End(done);
    // The eight methods from here on reach no engine operation: ten are called with a completion,
    // yet the log holds just the leave and the end.
    controller.HandOver("x", done);
    controller.MuteVideo("x", done);
    controller.DemuteVideo("x", done);
    controller.HandUp(done);
    controller.EnterWhiteBoard(done);
    controller.ExitWhiteBoard(done);
    controller.StartOverlayComment(done);
    controller.StopOverlayComment(done);
    // A count of zero proves something only once the engine has finished; read earlier, it would
    // miss a late completion.
    ASSERT_TRUE(VexME::Sim::waitIdle(5000));
    EXPECT_EQ(called, 0);
    EXPECT_EQ(Ops(), (std::vector<std::string>{"ConferenceManager.leaveConference",
                                               "ConferenceManager.endConference"}));

    // A fresh meeting gives 1, and the 0 set afterwards is seen through the same controller, so
    // the mode is read from the meeting at each query.
    EXPECT_EQ(controller.GetMeetingViewMode(), 1);
    meeting.m_viewMode = 0;
    EXPECT_EQ(controller.GetMeetingViewMode(), 0);
}

// Join with one argument puts a code into joinConference. Join with a domain goes through
// startConference, as FastVideo does, but with number and domain filled.
TEST_F(EngineCalls, NavigateControllerFillsOnlyTheFieldsOfItsRequest) {
    NavigateControllerImpl controller(m_conference);
    controller.FastVideo(nullptr);
    controller.Join("12345678", nullptr);
    controller.Join("87654321", "teams.meeting", nullptr);
    const auto calls = VexME::Sim::calls();
    // Ends the test on a wrong count, because the loop uses the call's position as an index into
    // expected.
    ASSERT_EQ(calls.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {
        {"ConferenceManager.startConference", "code=,number=,domain="},
        {"ConferenceManager.joinConference", "code=12345678,number=,domain="},
        {"ConferenceManager.startConference", "code=,number=87654321,domain=teams.meeting"},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].op, expected[i].first);
        ASSERT_EQ(calls[i].args.size(), 1u);
        EXPECT_EQ(calls[i].args[0], expected[i].second);
    }
}

// Collects the codes the engine hands to the completions, from its threads.
class Codes {
public:
    // The returned function copies the name but points back to this object, which must therefore
    // outlive any pending completion. An entry reads like "Mute=7".
    std::function<void(int32_t)> Completion(const std::string& name) {
        return [this, name](int32_t code) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_codes.push_back(name + "=" + std::to_string(code));
        };
    }
    // Returns a copy made under the lock and leaves the codes in place, so a second call would
    // return them again.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_codes;
};

// The caller's completion reaches the engine unchanged: the engine's code comes back.
TEST_F(EngineCalls, CompletionsReachTheEngineUnchanged) {
    const std::string ops[] = {"AudioManager.muteLocalAsync",   "AudioManager.unmuteLocalAsync",
                               "AudioManager.muteAllAsync",     "AudioManager.muteOtherAsync",
                               "AudioManager.unmuteOtherAsync", "VideoManager.muteLocalAsync",
                               "VideoManager.unmuteLocalAsync", "DesktopManager.startDesktopShareAsync",
                               "DesktopManager.stopDesktopShareAsync", "ConferenceManager.startConference",
                               "ConferenceManager.joinConference"};
    VexME::Sim::Outcome refused;
    refused.code = 7;
    // Eleven operations serve twelve completions, because FastVideo and the join by number share
    // startConference.
    for (const auto& op : ops) {
        VexME::Sim::script(op, refused, -1);
    }
    Meeting meeting;
    meeting.m_selfUid = "me";
    MeetingControllerImpl meetingController(m_conference, meeting);
    NavigateControllerImpl navigator(m_conference);
    Codes codes;
    meetingController.Mute(codes.Completion("Mute"));
    meetingController.Demute(codes.Completion("Demute"));
    meetingController.MuteAll(codes.Completion("MuteAll"), true, false);
    meetingController.Mute("other", codes.Completion("MuteOther"));
    meetingController.Demute("other", codes.Completion("DemuteOther"));
    meetingController.MuteVideo(codes.Completion("MuteVideo"));
    meetingController.DemuteVideo(codes.Completion("DemuteVideo"));
    meetingController.StartSharing(codes.Completion("StartSharing"));
    meetingController.StopSharing(codes.Completion("StopSharing"));
    // The navigator's completions take a whole Result where the meeting controller's take a bare
    // code, so this adapter passes on the code alone.
    auto joined = [&codes](const char* name) {
        return [&codes, name](VexME::Result result) { codes.Completion(name)(result.code); };
    };
    navigator.FastVideo(joined("FastVideo"));
    navigator.Join("12345678", joined("JoinByCode"));
    navigator.Join("87654321", "teams.meeting", joined("JoinByNumber"));
    ASSERT_TRUE(VexME::Sim::waitIdle(5000));

    auto got = codes.Take();
    // Completions from different threads have no fixed order; sorting makes the list comparable.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Demute=7", "DemuteOther=7", "DemuteVideo=7", "FastVideo=7",
                                             "JoinByCode=7", "JoinByNumber=7", "Mute=7", "MuteAll=7",
                                             "MuteOther=7", "MuteVideo=7", "StartSharing=7", "StopSharing=7"}));
    EXPECT_EQ(VexME::Sim::calls("muteAllAsync").at(0).args, (std::vector<std::string>{"true", "false"}));
}

}  // namespace
