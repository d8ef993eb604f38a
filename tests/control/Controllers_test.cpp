#include <atomic>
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
        VexME::Sim::clearCalls();
    }
    void TearDown() override {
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
    controller.HandOver("x", done);
    controller.MuteVideo("x", done);
    controller.EnterWhiteBoard(done);
    ASSERT_TRUE(VexME::Sim::waitIdle(5000));
    EXPECT_EQ(called, 0);
    EXPECT_EQ(Ops(), (std::vector<std::string>{"ConferenceManager.leaveConference",
                                               "ConferenceManager.endConference"}));

    EXPECT_EQ(controller.GetMeetingViewMode(), 1);
    meeting.m_viewMode = 0;
    EXPECT_EQ(controller.GetMeetingViewMode(), 0);
}

TEST_F(EngineCalls, NavigateControllerFillsOnlyTheFieldsOfItsRequest) {
    NavigateControllerImpl controller(m_conference);
    controller.FastVideo(nullptr);
    controller.Join("12345678", nullptr);
    controller.Join("87654321", "teams.meeting", nullptr);
    const auto calls = VexME::Sim::calls();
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

}  // namespace
