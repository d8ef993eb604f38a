// Remote join latency: from a join request reaching the meeting flow (as a remote join command
// arrives) to the engine's join call, with the real launch screen, whose joining box the flow
// builds for every request, and the engine stand-in. Each request is withdrawn again (the
// cancel path) before the next one.
//
//   join_bench [--runs N]
//
// Prints one JSON line: {"join_call_ms":…,"joining_box_ms":…,"runs":…} (medians; the box time is
// what the flow spends after the engine call) or {"error":…}. Needs DISPLAY.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "VexMediaEngine.h"
#include "app/Application.h"
#include "app/MeetingFlow.h"
#include "app/MeetingWindows.h"
#include "control/NavigateController.h"
#include "model/Events.h"
#include "model/Meeting.h"
#include "view/MainFrame.h"
#include "view/widget/Style.h"

#include "pump.h"
#include "report.h"

using namespace Veltrano::Fenwyr;
using Clock = std::chrono::steady_clock;

namespace {

using Bench::Fail;
using Bench::Median;
using Bench::PumpFor;
using Bench::PumpUntil;

// The navigator notes when the flow calls the engine.
class TimedNavigator : public NavigateControllerImpl {
public:
    using NavigateControllerImpl::NavigateControllerImpl;
    using NavigateControllerImpl::Join;
    void Join(const std::string& code, Completion done) override {
        called = Clock::now();
        NavigateControllerImpl::Join(code, std::move(done));
    }
    Clock::time_point called;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));
    }
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        return Fail("cannot start the toolkit (is DISPLAY valid?)");
    }
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxLog::SetLogLevel(wxLOG_Error);  // the withdrawn requests' late results are expected
    // res/ is found beside the program, as the client finds it.
    wxSetWorkingDirectory(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    wxInitAllImageHandlers();
    wxTheApp->Bind(fwEVT_RUN_FUNCTION, &RunClosure);
    Veltrano::LoadFontAliases();
    Veltrano::VTStyle::Init();
    Style::Init();

    std::vector<double> joinCall, box;
    {
        // Timers, X events, repaints and the flow's queued steps run in Pump() through this loop.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        auto engine = VexME::VexMediaEngineI::create();
        TimedNavigator navigator(engine->getConferenceManager());
        auto* frame = new MainFrame();
        frame->SetNavigateController(&navigator);
        frame->Create(nullptr, wxID_ANY, "join_bench", wxDefaultPosition, wxGetDisplaySize(), wxDEFAULT_FRAME_STYLE);
        frame->Show();
        frame->CreateIndex();
        PumpFor(300);

        WindowMeetingHost::Services services;
        services.frame = [frame] { return frame; };
        WindowMeetingHost host(services);
        Meeting meeting;
        VideoStreamController* streams = nullptr;
        bool shareOnJoin = false;
        wxLongLong joinTime = 0;
        std::atomic<bool> hangingUp{false};
        MeetingFlow::Parts parts;
        parts.engine = engine.get();
        parts.navigator = &navigator;
        {
            MeetingFlow flow(host, MeetingFlowState{meeting, streams, shareOnJoin, joinTime, hangingUp}, parts);
            const auto state = flow.RequestStateReader();
            // The first round only warms the caches.
            for (int run = 0; run <= runs; ++run) {
                JoinMeetingEvent join;
                join.m_action = JoinMeetingEvent::JOIN;
                join.m_code = "12345678";
                const auto start = Clock::now();
                flow.OnJoinMeeting(join);
                const auto end = Clock::now();
                if (run > 0) {
                    joinCall.push_back(std::chrono::duration<double, std::milli>(navigator.called - start).count());
                    box.push_back(std::chrono::duration<double, std::milli>(end - navigator.called).count());
                }
                JoinMeetingEvent cancel;
                cancel.m_action = JoinMeetingEvent::CANCEL;
                flow.OnJoinMeeting(cancel);
                if (!PumpUntil([&] { return state() == MEETING_STATUS_IDLE; }, 10000)) {
                    return Fail("a withdrawn request did not end");
                }
                PumpFor(20);
            }
            flow.UnregisterVexMEObserver();
        }
        frame->Destroy();
        PumpFor(50);
        engine.reset();
        VexME::VexMediaEngineI::destroy();
    }
    std::printf("{\"join_call_ms\":%.2f,\"joining_box_ms\":%.2f,\"runs\":%d}\n", Median(joinCall), Median(box),
                runs);
    std::fflush(stdout);
    wxEntryCleanup();
    return 0;
}
