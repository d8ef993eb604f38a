#pragma once

// A meeting on the client's real windows (main frame, meeting panel, toolbox, prompts and
// rejoining box) under the virtual X server: the application's flow, commands and engine
// observers over the window host, against the stand-in engine. Header only; the test
// program links the application area.

#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "app/MeetingHandlers.h"
#include "app/MeetingWindows.h"
#include "control/NavigateController.h"
#include "control/VideoStreamController.h"
#include "support/FakeControllers.h"
#include "support/MainFrameFixture.h"
#include "support/TestEnv.h"
#include "view/MainFrame.h"

namespace Veltrano {
namespace Test {

class MeetingScreenTest : public MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        if (!Ready()) {
            return;
        }
        Fenwyr::WindowMeetingHost::Services services;
        services.frame = [this] { return mainFrame; };
        services.isPrivateServer = [] { return true; };
        services.streams = [this] { return streams; };
        services.renderProvider = [this] { return Tiles(); };
        services.exitMainLoop = [this] { ++exits; };
        host = std::make_unique<Fenwyr::WindowMeetingHost>(std::move(services));
        handlers.MakeEvents(*host, meeting, sharingFlag, engine.get(), RejoinTimeoutMs());
        Fenwyr::MeetingHandlers::Outside outside;
        outside.engine = engine.get();
        outside.navigator = navigator.get();
        outside.agent = [this] { return agent; };
        handlers.MakeFlowAndCommands(
            *host, Fenwyr::MeetingFlowState{meeting, streams, shareOnJoin, joinTime, hangingUp}, outside);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VexME::Sim::waitIdle(5000);
            Pump(100);
            handlers.flow->UnregisterVexMEObserver();
            engine->getConferenceManager()->leaveConference();
            VexME::Sim::waitIdle(5000);
            delete streams;
            streams = nullptr;
            handlers.commands.reset();
            handlers.flow.reset();
            StopWindows();
            // The engine's threads are gone: nothing reaches the observers any more.
            handlers.events.reset();
            host.reset();
        }
        GuiTest::TearDown();
    }

    virtual int RejoinTimeoutMs() const { return Fenwyr::REJOIN_TIMEOUT_MS; }
    // The members' video tiles; without them the meeting screen shows no video.
    virtual VideoRenderProvider* Tiles() { return nullptr; }

    // Creates a meeting (this device its host) and waits for its member list.
    void Enter() {
        Fenwyr::JoinMeetingEvent request;
        request.m_action = Fenwyr::JoinMeetingEvent::CREATE;
        handlers.flow->OnJoinMeeting(request);
        ASSERT_TRUE(Pump([&] { return handlers.flow->InMeeting() && !meeting.m_members.empty(); }, 15000));
        agent->reports.clear();
    }
    void ExpectLaunchScreen() {
        EXPECT_FALSE(handlers.flow->InMeeting());
        EXPECT_EQ(mainFrame->m_meetingPanel, nullptr);
        EXPECT_EQ(Fenwyr::ReadMeetingStatus(), Fenwyr::MEETING_STATUS_IDLE);
        EXPECT_EQ(agent->reports, std::vector<long>{0});
    }

    std::shared_ptr<RecordingAgent> agent = std::make_shared<RecordingAgent>();
    std::unique_ptr<Fenwyr::WindowMeetingHost> host;
    Fenwyr::MeetingHandlers handlers;
    Fenwyr::Meeting meeting;
    Fenwyr::VideoStreamController* streams = nullptr;
    bool shareOnJoin = false;
    bool sharingFlag = true;
    wxLongLong joinTime = 0;
    std::atomic<bool> hangingUp{false};
    int exits = 0;  // main loop exits asked for
};

}  // namespace Test
}  // namespace Veltrano
