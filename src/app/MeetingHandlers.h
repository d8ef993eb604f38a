#pragma once

// The meeting's three handlers wired to each other: the engine's observers
// (EngineEvents), the join and leave flows (MeetingFlow) and the in-meeting commands
// (MeetingCommands). The application, the window tests and the bench programs put the
// meeting together here, each handing over only what differs: the outside objects and
// the observers' rejoin time limit. Nothing is registered with the engine here; that
// stays with the owner (the audio observer) and the flow (the others, for each meeting).
//
// Order, in two steps: MakeEvents makes the observers (the application does it right
// after the engine, so that their audio side can be registered for the engine's whole
// life); MakeFlowAndCommands then makes the flow over the observers (it registers them
// for each meeting), the commands over the flow (they ask it whether a meeting is
// active), and last hands the flow and the commands to the observers.
//
// Threads: both steps on the GUI thread, before the first meeting. The audio side may
// already be registered during the second step: the observers' callbacks only queue
// steps to the GUI thread, where the flow and the commands are read. The owner
// destroys the three in the order its shutdown needs, each once no engine thread can
// reach it any more (the engine stopped, or idle with the observers unregistered).
// Left to this object's own end they go observers, commands, flow.

#include <functional>
#include <memory>

#include "VexMediaEngine.h"
#include "app/EngineEvents.h"
#include "app/MeetingCommands.h"
#include "app/MeetingFlow.h"

class wxTimer;

namespace Veltrano {

class UpdateController;

namespace Fenwyr {

class InMeetingHost;
class NavigateController;
class NotificationAgentI;
class SettingController;

struct MeetingHandlers {
    // What the flow and the commands use besides the host and the state; not owned.
    struct Outside {
        VexME::VexMediaEngineI* engine = nullptr;
        NavigateController* navigator = nullptr;
        SettingController* settings = nullptr;                       // may be null
        UpdateController* updates = nullptr;                         // may be null
        std::function<std::shared_ptr<NotificationAgentI>()> agent;  // may be null
        wxTimer* statisticsTimer = nullptr;                          // may be null
    };

    // The observers over `engine`; until MakeFlowAndCommands they know no flow and no
    // commands.
    void MakeEvents(InMeetingHost& host, Meeting& meeting, bool& sharingFlag, VexME::VexMediaEngineI* engine,
                    int rejoinTimeoutMs = REJOIN_TIMEOUT_MS);
    // After MakeEvents: the flow and the commands, then both handed to the observers.
    void MakeFlowAndCommands(InMeetingHost& host, MeetingFlowState state, const Outside& outside);

    // Declared in the reverse of the order they go in when this object goes whole.
    std::unique_ptr<MeetingFlow> flow;
    std::unique_ptr<MeetingCommands> commands;
    std::unique_ptr<EngineEvents> events;
};

}  // namespace Fenwyr
}  // namespace Veltrano
