/*
 * Wires the meeting's three handlers together through raw pointers, so each construction step
 * needs the one before it. The observers exist first, the flow receives them, the commands receive
 * the flow, and the final attach closes the circle by giving the observers both.
 */
#include "app/MeetingHandlers.h"

#include "app/InMeetingHost.h"

namespace Veltrano {
namespace Fenwyr {

void MeetingHandlers::MakeEvents(InMeetingHost& host, Meeting& meeting, bool& sharingFlag,
                                 VexME::VexMediaEngineI* engine, int rejoinTimeoutMs) {
    EngineEvents::Parts parts;
    parts.engine = engine;
    parts.rejoinTimeoutMs = rejoinTimeoutMs;
    events = std::make_unique<EngineEvents>(host, meeting, sharingFlag, parts);
}

void MeetingHandlers::MakeFlowAndCommands(InMeetingHost& host, MeetingFlowState state,
                                          const Outside& outside) {
    MeetingFlow::Parts flowParts;
    flowParts.engine = outside.engine;
    flowParts.navigator = outside.navigator;
    flowParts.settings = outside.settings;
    flowParts.updates = outside.updates;
    flowParts.agent = outside.agent;
    // One EngineEvents object fills all three observer roles, and the later Attach dereferences it
    // too, so MakeEvents must have run.
    flowParts.observers.conference = events.get();
    flowParts.observers.video = events.get();
    flowParts.observers.desktop = events.get();
    flow = std::make_unique<MeetingFlow>(host, state, flowParts);
    MeetingCommands::Parts commandParts;
    commandParts.engine = outside.engine;
    commandParts.flow = flow.get();
    commandParts.updates = outside.updates;
    commandParts.statisticsTimer = outside.statisticsTimer;
    // The state arrives by value but holds references, so the commands work on the owner's meeting
    // and share flag.
    commands = std::make_unique<MeetingCommands>(host, state.meeting, state.shareOnJoin, commandParts);
    events->Attach(flow.get(), commands.get());
}

}  // namespace Fenwyr
}  // namespace Veltrano
