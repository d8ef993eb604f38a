// The monkey's steps: what the engine, the application's own commands, the service's push
// channel and a user do to the client, each with when it can be taken and how its
// parameters are chosen.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/filefn.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "app/MeetingCommands.h"
#include "control/VideoStreamController.h"
#include "model/Events.h"
#include "monkey/Client.h"
#include "monkey/Gui.h"
#include "monkey/Monkey.h"
#include "support/DisplayLayout.h"
#include "support/TestEnv.h"
#include "view/AppButton.h"
#include "view/MainFrame.h"
#include "view/launch/JoinDial.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/StaticVideoBoxImpl.h"
#include "view/launch/AgreementMenu.h"
#include "view/launch/IndexBottomPanel.h"
#include "view/launch/IndexPanel.h"
#include "view/launch/Navigator.h"
#include "view/launch/more/MorePopup.h"
#include "view/launch/more/SettingPopup.h"
#include "view/meeting/MeetingPanel.h"
#include "view/meeting/Sharingbar.h"
#include "view/meeting/Toolbox/ControlPopup.h"
#include "view/meeting/Toolbox/Toolbox.h"
#include "view/meeting/Toolbox/ToolboxFooter.h"
#include "view/meeting/Toolbox/ToolboxHeader.h"
#include "view/meeting/Toolbox/ToolboxHome.h"
#include "view/meeting/Toolbox/ToolboxParticipantsBody.h"
#include "view/meeting/Toolbox/ToolboxStateEvent.h"
#include "view/meeting/Toolbox/ParticipantsListModel.h"
#include "view/setting/SettingBody.h"
#include "view/widget/BookCtrl.h"
#include "view/widget/MessageBox.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/VideoRenderImpl.h"

namespace Veltrano {
namespace Monkey {

using Fenwyr::Application;
using Fenwyr::MeetingPanel;
using Fenwyr::Toolbox;

namespace {

// ---- when ---------------------------------------------------------------------------------

bool Free(const State& s) {
    // No modal box may be up. Steps that press the client's own windows ask for this, because what
    // a user can do with a question on screen is to answer it, which is the work of "user.answer".
    return s.boxes == 0;
}
// The user waits with a question open while the meeting goes on.
bool GoesOnAsked(const State& s) {
    // Weaker than Free: an open box is no hindrance once the driver has set `questionsStayOpen`.
    // It suits steps that come from outside the windows (engine, push channel, queued commands),
    // which can arrive while a question waits for its answer.
    return s.boxes == 0 || s.questionsStayOpen;
}
// The request state must be idle as well as the meeting flag down. While a join is under way
// (`request` 1, `inMeeting` still false) neither Launch nor Meeting holds, so no launch screen
// button is pressed in between.
bool Launch(const State& s) {
    return s.frame && !s.inMeeting && s.request == 0;
}
// Both flags are needed: the steps behind this reach into the meeting panel, and being in a
// meeting does not by itself say that the panel exists.
bool Meeting(const State& s) {
    return s.inMeeting && s.panel;
}
// Asks the simulated engine itself beside the snapshot `s`, since the two can differ: the client
// may still show its panel when the engine's meeting is over, and an engine step then has no
// meeting to act on.
bool EngineMeeting(const State& s) {
    return Meeting(s) && VexME::Sim::inMeeting() && GoesOnAsked(s);
}
// Built on Free, not GoesOnAsked, so a toolbox step stays out while any box is open, even in a run
// that lets questions wait. `page` is compared with the snapshot; ToolboxClick looks at the
// toolbox again when the step is carried out.
bool ToolboxPage(const State& s, int page) {
    return Meeting(s) && Free(s) && s.toolbox && s.page == page;
}

// ---- helpers ------------------------------------------------------------------------------

const std::string& Any(Driver& d, const std::vector<std::string>& items) {
    // `items` must not be empty, because Pick takes a remainder by its size. The callers see to it
    // with a `!s.peers.empty()` condition, by adding this device to the list first, or by passing
    // a fixed list. The result refers into `items`, so callers copy it into a string of their own.
    return items[d.Pick(items.size())];
}

// A command of the application, queued to it as the windows queue theirs.
void Queue(Driver& d, wxEvent* event) {
    // wxQueueEvent takes ownership of the event, so the caller must hand over a fresh one from
    // `new` and not touch it again. The work merely queues it: the application's handler runs
    // later from the event loop, so the command is not yet carried out when this returns.
    d.OnGui([event] { wxQueueEvent(wxTheApp, event); });
}

// A layout change (`change`, on the GUI thread) is laid out by the client's commands a moment
// after the application takes it, from a timer that the settling does not see. Waits (bounded)
// until the application has taken it and the timer is due, so that the settling which follows
// sees the new layout's engine calls: the GUI thread may take the change late when it is busy.
void AwaitLayoutChange(Driver& d, std::function<void()> change) {
    // Zero stands for "not taken yet". The value is shared, not a local variable, because the wait
    // below can give up while the callback is still queued; the callback then writes to memory
    // that it keeps alive itself.
    auto takenAt = std::make_shared<std::atomic<long long>>(0);
    d.OnGui([change, takenAt] {
        change();
        // Queued behind what the change queued to the application.
        if (wxTheApp) wxTheApp->CallAfter([takenAt] { takenAt->store(NowMs()); });
    });
    // The wait ends after 20 seconds at the latest, and at once when the program is stopping, as
    // the callback may then never run. Running out of time is not reported here: the function
    // simply returns and leaves the judgement to the settling and checks that follow.
    const long long end = NowMs() + 20000;
    while (NowMs() < end && !Gui::Stopping()) {
        const long long taken = takenAt->load();
        // The delay counts from the moment the application took the change, not from the call.
        // With the change asked for at 1000 and taken at 1700, the wait lasts until 1700 +
        // VIEW_MODE_DELAY_MS + 50; counted from 1000 it could end before the timer had fired. The
        // 50 ms are a margin for the timer itself.
        if (taken != 0 && NowMs() >= taken + Fenwyr::VIEW_MODE_DELAY_MS + 50) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A click on a button of the shown toolbox, found when the step is taken.
Action ToolboxClick(Driver& d, const std::string& text, std::function<wxWindow*(Toolbox&)> button) {
    // Builds the action of the toolbox steps. `button` is called on the GUI thread when the step
    // runs, not when it is chosen, so it sees the toolbox as it is then. It may return null for
    // "not there now", and the step then presses nothing, as it does when the toolbox has gone or
    // is hidden. `text` goes to the journal.
    Application& app = d.App();
    return {text, [&d, &app, button] {
                d.OnGui([&app, button] {
                    Toolbox* toolbox = ToolboxOf(app);
                    if (toolbox && toolbox->IsShown()) {
                        if (wxWindow* b = button(*toolbox)) Click(b);
                    }
                });
            }};
}

// Counts the members made in this process and is not set back when a member leaves or a meeting
// ends, so a uid such as "m-12" stands for one member throughout the journal. NewMember is its one
// user and is called while a step is being chosen, which is why a plain int will do.
int g_memberCounter = 0;

// Makes a member with a fresh uid and random properties. The draws come in a fixed order (name,
// microphone, camera, client type), one statement each, so the same random numbers give the same
// member. The first one made is "m-1" and its name ends in 1 whichever prefix is drawn; `Pick(4)`
// must keep to the number of prefixes.
VexME::Member NewMember(Driver& d) {
    VexME::Member m;
    const int n = ++g_memberCounter;
    m.uid = "m-" + std::to_string(n);
    static const char* const names[] = {"Member ", "会议室 ", "A very long member name that needs shortening ", "Ünïcødé "};
    m.displayName = names[d.Pick(4)] + std::to_string(n);
    m.audioOn = d.Chance(60) ? 1 : 0;
    m.videoOn = d.Chance(70) ? 1 : 0;
    m.clientType = d.Chance(50) ? 5 : 1;
    m.role = VexME::Role::Participant;
    return m;
}

// Builds the table of steps. All of them share one division of work: `choose` draws every random
// number and fixes the journal text, and the closure it returns draws none. What was journalled is
// therefore what is carried out, and the random sequence does not depend on how the step went.
// Closures copy what they need out of the State and hold the driver and application by reference,
// so these two must outlive the action. A new step should keep to this.
std::vector<StepKind> MakeKinds() {
    std::vector<StepKind> k;

    // ---- questions ---------------------------------------------------------------------
    k.push_back({"user.answer", "user", 60, [](const State& s) { return s.boxes > 0; },
                 [](Driver& d, const State& s) -> Action {
                     // The action's text is the kind of box seen when choosing, while the closure
                     // looks the boxes up again. With its weight of 60, the largest in the table,
                     // this step is a likely choice as soon as a box is open, which keeps a
                     // question from blocking the Free steps for long.
                     Application& app = d.App();
                     // Drawn before the number of buttons is known and reduced once it is. With
                     // 457 drawn and three buttons shown, 457 % 3 = 1 takes the second; with two
                     // buttons, 457 % 2 = 1 takes the second as well.
                     const size_t choice = d.Pick(1000);
                     return {BoxName(s.box), [&d, &app, choice] {
                                 d.OnGui([&app, choice] {
                                     const auto boxes = ModalBoxes();
                                     // The box may have closed by itself between the choice and
                                     // this moment, for example because the meeting ended. Then
                                     // there is nothing to answer, and `back()` on an empty list
                                     // would be undefined.
                                     if (boxes.empty()) return;
                                     // One step answers one box, the last of the list. Where boxes
                                     // are nested, the others are left for later steps.
                                     vtMessageBox* box = boxes.back();
                                     if (KindOf(app, box) == Box::Agreement) {
                                         // Refusing it quits the program.
                                         if (wxWindow* accept = box->FindWindow(Fenwyr::AgreementMenu::ID_ACCEPT)) {
                                             Click(accept);
                                         }
                                         return;
                                     }
                                     // Collects the box's direct children that are shown bitmap
                                     // buttons. Texts, pictures and hidden buttons are passed
                                     // over, so each candidate is something a user could press.
                                     std::vector<wxWindow*> buttons;
                                     for (wxWindow* child : box->GetChildren()) {
                                         if (dynamic_cast<ODBmpButton*>(child) && child->IsShown()) {
                                             buttons.push_back(child);
                                         }
                                     }
                                     // Sorting by window id makes the choice independent of the
                                     // order in which the box created its children: the same drawn
                                     // number then presses the same button as long as the same
                                     // buttons are shown.
                                     std::sort(buttons.begin(), buttons.end(),
                                               [](wxWindow* a, wxWindow* b) { return a->GetId() < b->GetId(); });
                                     if (!buttons.empty()) Click(buttons[choice % buttons.size()]);
                                 });
                             }};
                 }});
    // The user leaves the question open; the meeting goes on meanwhile.
    k.push_back({"user.leave-question-open", "user", 10,
                 [](const State& s) { return s.boxes > 0 && s.questionsStayOpen; },
                 [](Driver&, const State& s) -> Action { return {BoxName(s.box), nullptr}; }});

    // ---- engine: members -----------------------------------------------------------------
    k.push_back({"engine.member-joins", "engine", 30, EngineMeeting, [](Driver& d, const State&) -> Action {
                     // The member is made here, at the choice, so that its uid and name stand in
                     // the journal before the engine reports it. The closure keeps its own copy.
                     const VexME::Member m = NewMember(d);
                     return {m.uid + " \"" + m.displayName + "\"", [m] { VexME::Sim::addMember(m); }};
                 }});
    // The limit is looked at before the burst, not after it: with 149 members the step can still
    // be taken and the meeting grows to 199. Single joins do not look at the limit.
    k.push_back({"engine.members-join-50", "engine", 4,
                 [](const State& s) { return EngineMeeting(s) && s.members < 150; },
                 [](Driver& d, const State&) -> Action {
                     std::vector<VexME::Member> burst;
                     // Nothing else draws from the counter meanwhile, so the uids are consecutive
                     // and the first and last describe the whole burst: with seven members made so
                     // far the text reads "m-8 to m-57".
                     for (int i = 0; i < 50; ++i) burst.push_back(NewMember(d));
                     return {burst.front().uid + " to " + burst.back().uid, [burst] {
                                 // The joins follow one another without any settling in between,
                                 // so the client gets fifty changes of its member list in one go
                                 // instead of one at a time.
                                 for (const auto& m : burst) VexME::Sim::addMember(m);
                             }};
                 }});
    // Needs at least one other member. `peers` leaves this device out, so this step cannot take
    // the client out of its own meeting; that is done by the removal and dismissal steps further
    // down.
    k.push_back({"engine.member-leaves", "engine", 25,
                 [](const State& s) { return EngineMeeting(s) && !s.peers.empty(); },
                 [](Driver& d, const State& s) -> Action {
                     const std::string uid = Any(d, s.peers);
                     return {uid, [uid] { VexME::Sim::removeMember(uid); }};
                 }});
    k.push_back({"engine.members-leave-50", "engine", 4,
                 [](const State& s) { return EngineMeeting(s) && s.peers.size() > 3; },
                 [](Driver& d, const State& s) -> Action {
                     // A copy to cut down. Half the time one to three members are spared, and
                     // because the list is shortened at its end, the spared ones are the last in
                     // order. With 10 peers and 2 spared, the first 8 leave. The step asks for
                     // more than three peers, so somebody leaves in either case.
                     std::vector<std::string> gone = s.peers;
                     // All of them, or all but a few.
                     if (d.Chance(50)) gone.resize(gone.size() - std::min<size_t>(gone.size(), 1 + d.Pick(3)));
                     // Caps the burst after the sparing. From 60 peers with 2 spared, 58 remain in
                     // the list and the first 50 of them leave, so 10 stay.
                     if (gone.size() > 50) gone.resize(50);
                     return {std::to_string(gone.size()) + " members", [gone] {
                                 for (const auto& uid : gone) VexME::Sim::removeMember(uid);
                             }};
                 }});
    // The new state is drawn without a look at the present one, so a microphone that is on can be
    // reported as on again. The client has to take such a repeated notice as well as a real
    // change.
    k.push_back({"engine.member-microphone", "engine", 12,
                 [](const State& s) { return EngineMeeting(s) && !s.peers.empty(); },
                 [](Driver& d, const State& s) -> Action {
                     const std::string uid = Any(d, s.peers);
                     const bool on = d.Chance(50);
                     return {uid + (on ? " on" : " off"), [uid, on] { VexME::Sim::memberAudio(uid, on); }};
                 }});
    // Like the microphone step, this may repeat the state the camera already has.
    k.push_back({"engine.member-camera", "engine", 12,
                 [](const State& s) { return EngineMeeting(s) && !s.peers.empty(); },
                 [](Driver& d, const State& s) -> Action {
                     const std::string uid = Any(d, s.peers);
                     const bool on = d.Chance(50);
                     return {uid + (on ? " on" : " off"), [uid, on] { VexME::Sim::memberVideo(uid, on); }};
                 }});
    // No peers are needed, because this device is added to the candidates and the list is thus
    // never empty. Zero to two names are drawn with repetition: in a meeting with "m-1" as the one
    // peer, the report can be empty ("nobody"), name both, or name "m-1" twice.
    k.push_back({"engine.active-speaker", "engine", 12, EngineMeeting, [](Driver& d, const State& s) -> Action {
                     std::vector<std::string> speakers;
                     std::vector<std::string> all = s.peers;
                     all.push_back(s.self);
                     const size_t n = d.Pick(3);
                     for (size_t i = 0; i < n; ++i) speakers.push_back(Any(d, all));
                     std::string text;
                     for (const auto& u : speakers) text += (text.empty() ? "" : " ") + u;
                     return {text.empty() ? "nobody" : text, [speakers] { VexME::Sim::activeSpeakers(speakers); }};
                 }});
    // The condition does not ask whether somebody shares already, so a second member can start a
    // share over the first one's and the client must cope with the change of sharer.
    k.push_back({"engine.member-shares", "engine", 8,
                 [](const State& s) { return EngineMeeting(s) && !s.peers.empty(); },
                 [](Driver& d, const State& s) -> Action {
                     const std::string uid = Any(d, s.peers);
                     return {uid, [uid] { VexME::Sim::startShare(uid); }};
                 }});
    // The engine call takes no uid; the sharer goes to the journal alone. `sharer` names a
    // received share, so a share that this device sends does not make the step available.
    k.push_back({"engine.share-ends", "engine", 8, [](const State& s) { return EngineMeeting(s) && !s.sharer.empty(); },
                 [](Driver&, const State& s) -> Action { return {s.sharer, [] { VexME::Sim::stopShare(); }}; }});
    // A member's whiteboard is announced as a conference status that carries the member's uid, and
    // not through `startShare`, so it takes another way into the client than a share does.
    k.push_back({"engine.member-whiteboard", "engine", 4,
                 [](const State& s) { return EngineMeeting(s) && !s.peers.empty(); },
                 [](Driver& d, const State& s) -> Action {
                     const std::string uid = Any(d, s.peers);
                     return {uid, [uid] {
                                 VexME::Sim::conferenceStatus(VexME::ConferenceStatus::Whiteboard, uid);
                             }};
                 }});
    // Switches a member between manager and participant. The host role is handed out by the next
    // step alone, where the old host is stepped down with it. The draw does not pass over a member
    // who is the host at the moment.
    k.push_back({"engine.role-change", "engine", 6,
                 [](const State& s) { return EngineMeeting(s) && !s.peers.empty(); },
                 [](Driver& d, const State& s) -> Action {
                     VexME::RoleArguments r;
                     r.uid = Any(d, s.peers);
                     r.role = d.Chance(50) ? VexME::Role::Manager : VexME::Role::Participant;
                     return {r.uid + " role " + std::to_string(r.role), [r] { VexME::Sim::setRoles({r}); }};
                 }});
    // The role can go to any member or to this device, which is how the client comes to gain and
    // lose host rights. The candidates are never empty since this device is among them.
    k.push_back({"engine.host-transfer", "engine", 6, EngineMeeting, [](Driver& d, const State& s) -> Action {
                     std::vector<std::string> all = s.peers;
                     all.push_back(s.self);
                     VexME::RoleArguments to;
                     to.uid = Any(d, all);
                     to.role = VexME::Role::Host;
                     // The new host's entry comes first and the former hosts follow. With "m-3" as
                     // host and this device drawn, the list is {this device: Host, m-3:
                     // Participant}. It goes out in one setRoles call, so the engine is given the
                     // whole change together and not as two steps with two hosts or none between
                     // them.
                     std::vector<VexME::RoleArguments> changes{to};
                     // The host before loses the role.
                     for (const auto& m : VexME::Sim::members()) {
                         // Leaving out `to.uid` matters when the role is drawn for the member who
                         // holds it already: a second entry for the same uid would take away the
                         // role that the first one gave. In that case the step repeats the present
                         // role.
                         if (m.role == VexME::Role::Host && m.uid != to.uid) {
                             VexME::RoleArguments from;
                             from.uid = m.uid;
                             from.role = VexME::Role::Participant;
                             changes.push_back(from);
                         }
                     }
                     return {"to " + (to.uid == s.self ? std::string("this device") : to.uid),
                             [changes] { VexME::Sim::setRoles(changes); }};
                 }});
    // Puts a peer out with kickOut, where "engine.member-leaves" uses removeMember. The engine can
    // thus report the same loss in two ways, and the client must drop the member in both.
    k.push_back({"engine.member-removed", "engine", 5,
                 [](const State& s) { return EngineMeeting(s) && !s.peers.empty(); },
                 [](Driver& d, const State& s) -> Action {
                     const std::string uid = Any(d, s.peers);
                     return {uid, [uid] { VexME::Sim::kickOut(uid); }};
                 }});
    // The same kickOut aimed at this device. Together with the dismissal below it has the lowest
    // weight, 1: each takes the client out of the meeting, and a higher weight would leave the
    // meeting steps little time in one.
    k.push_back({"engine.this-device-removed", "engine", 1, EngineMeeting, [](Driver&, const State& s) -> Action {
                     const std::string self = s.self;
                     return {"", [self] { VexME::Sim::kickOut(self); }};
                 }});
    k.push_back({"engine.dismissed", "engine", 1, EngineMeeting,
                 [](Driver&, const State&) -> Action { return {"", [] { VexME::Sim::dismiss(); }}; }});
    // Comes from the engine whoever is host, so it can also reach a client that has host rights
    // itself. The user's own way to mute everybody is "user.footer-mute-all".
    k.push_back({"engine.host-mutes-all", "engine", 3, EngineMeeting,
                 [](Driver&, const State&) -> Action { return {"", [] { VexME::Sim::muteAllByHost(); }}; }});
    // Both options are drawn and sent in a single setOptions call, even where one or both keep
    // their value. The client therefore meets all four combinations, with both, one or neither of
    // them changed.
    k.push_back({"engine.host-options", "engine", 4, EngineMeeting, [](Driver& d, const State&) -> Action {
                     const bool locked = d.Chance(50);
                     const bool unmuteSelf = d.Chance(50);
                     return {std::string("locked ") + (locked ? "1" : "0") + ", self-unmute " + (unmuteSelf ? "1" : "0"),
                             [locked, unmuteSelf] {
                                 VexME::Sim::setOptions({{"locked", locked}, {"unmuteSelfEnabled", unmuteSelf}});
                             }};
                 }});
    // In about three of ten cases the quality of the active video changes, otherwise that of one
    // member's. The first branch returns before a member is drawn and so uses one random number
    // less. `Pick(3)` gives 0 to 2, and the journal shows this number.
    k.push_back({"engine.video-quality", "engine", 6,
                 [](const State& s) { return EngineMeeting(s) && !s.peers.empty(); },
                 [](Driver& d, const State& s) -> Action {
                     const auto quality = static_cast<VexME::Quality>(d.Pick(3));
                     if (d.Chance(30)) {
                         return {"active " + std::to_string(quality),
                                 [quality] { VexME::Sim::activeVideoQuality(quality); }};
                     }
                     const std::string uid = Any(d, s.peers);
                     return {uid + " " + std::to_string(quality),
                             [uid, quality] { VexME::Sim::videoQuality(uid, quality); }};
                 }});
    // The signalling connection drops: the rejoin prompt follows; the rejoin then succeeds or fails.
    k.push_back({"engine.connection-lost", "engine", 2, EngineMeeting, [](Driver& d, const State&) -> Action {
                     // Whether the rejoin will succeed is settled here, long before the client
                     // tries it, so that the journal names the outcome ahead of the drop.
                     const bool rejoinFails = d.Chance(40);
                     return {rejoinFails ? "the rejoin will fail" : "the rejoin will succeed", [rejoinFails] {
                                 if (rejoinFails) {
                                     // The failing outcome has to be scripted before the
                                     // connection goes. The client may start its rejoin as a
                                     // result of the disconnect notices, and an outcome scripted
                                     // after them could come too late for that join and hit a
                                     // later one.
                                     VexME::Sim::Outcome fails;
                                     fails.code = 9;
                                     VexME::Sim::script("joinConference", fails);
                                 }
                                 VexME::Sim::disconnect(VexME::NetworkSignal);
                                 VexME::Sim::disconnect(VexME::NetworkAudio);
                             }};
                 }});
    k.push_back({"engine.reconnecting", "engine", 3, EngineMeeting, [](Driver&, const State&) -> Action {
                     return {"and connected again", [] {
                                 // Both notices are sent back to back, so the client is told of
                                 // the recovery with no settling after the loss. The step does not
                                 // leave the connection down; a lasting loss is the business of
                                 // "engine.connection-lost".
                                 VexME::Sim::reconnecting(VexME::NetworkSignal);
                                 VexME::Sim::connected(VexME::NetworkSignal);
                             }};
                 }});
    // The next call of one engine operation takes seconds.
    k.push_back({"engine.slow-call", "engine", 3, [](const State& s) { return s.frame && GoesOnAsked(s); },
                 [](Driver& d, const State&) -> Action {
                     // One operation is drawn from the list and its outcome scripted with a delay;
                     // the step itself returns at once. The delay shows when the client next makes
                     // that call, possibly several steps later. Since the condition asks for the
                     // frame and not for a meeting, starting a meeting or a preview can be slowed
                     // from the launch screen too.
                     static const std::vector<std::string> ops = {
                         "startPreview",        "stopPreview",          "subscribeVideoAsync",
                         "unsubscribeVideoAsync", "subscribeActiveVideoAsync", "switchView",
                         "muteLocalAsync",      "leaveConference",      "startConference"};
                     const std::string op = Any(d, ops);
                     VexME::Sim::Outcome slow;
                     // `Pick(1500)` gives 0 to 1499, so the delay lies between 2000 and 3499 ms. A
                     // client that made such a call on its GUI thread would miss its heartbeat for
                     // that long, which the watchdog sees.
                     slow.delayMs = 2000 + static_cast<int>(d.Pick(1500));
                     return {op + " takes " + std::to_string(slow.delayMs) + " ms",
                             [op, slow] { VexME::Sim::script(op, slow); }};
                 }});

    // ---- the application's commands -----------------------------------------------------
    // The layouts, as the settings ask for them; the layout follows a moment later (a timer of
    // the commands).
    for (const int mode : {0, 1}) {
        // One step kind for each layout. Mode 0 is the gallery, the same value by which
        // "user.page-button" recognises it. `mode` is captured by value because the closures
        // outlive the loop.
        k.push_back({mode == 0 ? "app.layout-gallery" : "app.layout-speaker", "app", 5,
                     [](const State& s) { return Meeting(s) && GoesOnAsked(s); },
                     [mode](Driver& d, const State&) -> Action {
                         return {"", [&d, mode] {
                                     // Goes through AwaitLayoutChange and not through Queue: the
                                     // layout follows from a timer, and a step that returned at
                                     // once could be settled and checked before the new layout had
                                     // made its engine calls. The event is created inside the
                                     // closure, on the GUI thread.
                                     AwaitLayoutChange(d, [mode] {
                                         wxQueueEvent(wxTheApp, new Fenwyr::OnViewModeChangeEvent(
                                                                    Fenwyr::fwEVT_VIEW_MODE_CHANGE, 0, mode));
                                     });
                                 }};
                     }});
    }
    // The views: video, this device's share, the whiteboard.
    static const char* const views[] = {"app.view-video", "app.view-sharing", "app.view-whiteboard"};
    // `view` is at once the index of the name and the value sent in the event, so the order of
    // `views` must not change without the other. The step does not ask which view is up, and may
    // request the one already shown.
    for (const int view : {0, 1, 2}) {
        k.push_back({views[view], "app", view == 2 ? 3 : 4, [](const State& s) { return Meeting(s) && GoesOnAsked(s); },
                     [view](Driver& d, const State&) -> Action {
                         return {"", [&d, view] {
                                     Queue(d, new Fenwyr::SwitchViewEvent(Fenwyr::fwEVT_SWITCH_VIEW, 0, view));
                                 }};
                     }});
    }
    // The whiteboard program ends as soon as it starts. The switch may come to nothing (the
    // engine refuses it): the program's environment stays set until the client has done all
    // that follows from the switch, not until a start that may never come.
    k.push_back({"app.whiteboard-ends-at-once", "app", 3,
                 [](const State& s) { return Meeting(s) && Free(s) && s.media != MeetingPanel::MEDIA_WHITEBOARD; },
                 [](Driver& d, const State&) -> Action {
                     // The order carries the step. The variable is set on the GUI thread before
                     // the switch is queued, so it is there when the switch is handled. SettleStep
                     // then holds the closure back, because Queue returns before the command has
                     // run; without it the variable could be gone before the program started. It
                     // is removed at the end so that later whiteboards run normally.
                     return {"", [&d] {
                                 d.OnGui([] { ::setenv("VELTRANO_WHITEBOARD_EXIT", "0", 1); });
                                 Queue(d, new Fenwyr::SwitchViewEvent(Fenwyr::fwEVT_SWITCH_VIEW, 0, 2));
                                 d.SettleStep();
                                 d.OnGui([] { ::unsetenv("VELTRANO_WHITEBOARD_EXIT"); });
                             }};
                 }});
    k.push_back({"app.whiteboard-killed", "app", 3,
                 [](const State& s) { return Meeting(s) && s.media == MeetingPanel::MEDIA_WHITEBOARD; },
                 [](Driver& d, const State&) -> Action {
                     // The condition looks at the media state alone and not at open boxes, as a
                     // program can die at any time, a question on screen or not.
                     Application& app = d.App();
                     return {"SIGKILL", [&d, &app] {
                                 d.OnGui([&app] {
                                     MeetingPanel* panel = Panel(app);
                                     // The check for a positive pid is essential: kill with 0
                                     // signals the caller's own process group and with -1 every
                                     // process it may signal, so a whiteboard that is not running
                                     // would cost the client and the driver their lives. It is
                                     // read on the GUI thread, right before the signal.
                                     if (panel && panel->GetWhiteboardPid() > 0) {
                                         ::kill(static_cast<pid_t>(panel->GetWhiteboardPid()), SIGKILL);
                                     }
                                 });
                             }};
                 }});

    // ---- the push channel ---------------------------------------------------------------
    static const std::vector<std::string> controllers = {"controller/alpha", "controller/beta", "phone/7"};
    // The push steps need the channel and nothing more: no meeting, no idle request state. A
    // create command can thus arrive on the launch screen, while a join is under way or inside a
    // meeting. `controllers` is static, so the closures kept in the table can go on using it after
    // this function has returned.
    k.push_back({"push.create", "push", 4, [](const State& s) { return s.pushReady && GoesOnAsked(s); },
                 [](Driver& d, const State&) -> Action {
                     const std::string from = Any(d, controllers);
                     return {"from " + from, [&d, from] { d.Push("create_video", "", from); }};
                 }});
    k.push_back({"push.join", "push", 4, [](const State& s) { return s.pushReady && GoesOnAsked(s); },
                 [](Driver& d, const State&) -> Action {
                     // The sender is drawn before the form of the command. About a quarter of the
                     // joins go by number, which ends in a refusal and the failure path, and the
                     // rest go by code.
                     const std::string from = Any(d, controllers);
                     if (d.Chance(25)) {
                         // By number and domain: the engine refuses a join without a code.
                         return {"12345678 by number from " + from, [&d, from] {
                                     d.Push("join_meeting", R"({"source":"teams.meeting","alias":"12345678"})", from);
                                 }};
                     }
                     return {"12345678 from " + from,
                             [&d, from] { d.Push("join_meeting_by_code", R"({"meeting_code":"12345678"})", from); }};
                 }});
    // Nothing is asked about a request being under way, so the cancel may hit a running create or
    // join, an established meeting, or nothing at all, and the client has to take each of them.
    k.push_back({"push.cancel", "push", 2, [](const State& s) { return s.pushReady && GoesOnAsked(s); },
                 [](Driver& d, const State&) -> Action {
                     const std::string from = Any(d, controllers);
                     return {"from " + from, [&d, from] { d.Push("cancel_create_or_join", "", from); }};
                 }});
    // The same few names are used over and over, so a controller often registers again when it is
    // already known to the client.
    k.push_back({"push.register", "push", 3, [](const State& s) { return s.pushReady && GoesOnAsked(s); },
                 [](Driver& d, const State&) -> Action {
                     const std::string from = Any(d, controllers);
                     return {"from " + from, [&d, from] { d.Push("register", "", from); }};
                 }});

    // ---- the user: launch screen --------------------------------------------------------
    k.push_back({"user.start-meeting", "user", 8,
                 [](const State& s) { return Launch(s) && Free(s) && !s.settingPopup && s.loggedIn && !s.navigatorLocked; },
                 [](Driver& d, const State&) -> Action {
                     // The launch screen can have changed since the choice, so the closure checks
                     // the frame and the index panel again before it follows their pointers.
                     Application& app = d.App();
                     const bool share = d.Chance(25);
                     return {share ? "and share" : "", [&d, &app, share] {
                                 d.OnGui([&app, share] {
                                     if (!app.m_mainFrame || !app.m_mainFrame->m_indexPanel) return;
                                     Fenwyr::Navigator* n = app.m_mainFrame->m_indexPanel->GetNavigator();
                                     // The casts bring two different button types to the one type
                                     // that a conditional expression needs.
                                     wxWindow* button = share ? static_cast<wxWindow*>(n->GetShareButton())
                                                              : static_cast<wxWindow*>(n->GetCreateButton());
                                     // The snapshot said that the navigator was not locked, but a
                                     // pushed command may have locked it meanwhile. A disabled
                                     // button cannot be pressed by a user, so the step then does
                                     // nothing.
                                     if (button->IsEnabled()) Click(button);
                                 });
                             }};
                 }});
    k.push_back({"user.settings-popup", "user", 3, [](const State& s) { return Launch(s) && Free(s); },
                 [](Driver& d, const State& s) -> Action {
                     Application& app = d.App();
                     // The direction comes from the snapshot: a popup that was open gets closed
                     // and the other way round. As the start and join steps ask for a closed
                     // popup, they stay out until this step has been taken a second time.
                     const bool open = !s.settingPopup;
                     return {open ? "open" : "close", [&d, &app, open] {
                                 d.OnGui([&app, open] {
                                     if (!app.m_mainFrame || !app.m_mainFrame->m_indexPanel) return;
                                     Fenwyr::MorePopup* more =
                                         app.m_mainFrame->m_indexPanel->m_bottomPanel->GetMorePopup();
                                     if (!more) return;
                                     if (open) {
                                         // The More button, then the menu's settings item as the pointer
                                         // presses and lets go of it.
                                         Click(app.m_mainFrame->m_indexPanel->m_bottomPanel->GetMoreButton());
                                         // The events are made by hand, so they need the item set
                                         // as their source for a handler that asks for it.
                                         // ProcessEvent runs the handlers before it returns, so
                                         // the press is fully dealt with before the release is
                                         // made.
                                         wxMouseEvent down(wxEVT_LEFT_DOWN);
                                         down.SetEventObject(&more->GetSettingButton());
                                         more->GetSettingButton().GetEventHandler()->ProcessEvent(down);
                                         wxMouseEvent up(wxEVT_LEFT_UP);
                                         up.SetEventObject(&more->GetSettingButton());
                                         more->GetSettingButton().GetEventHandler()->ProcessEvent(up);
                                     } else if (more->GetSettingPopup()) {
                                         // Reached when the popup was open at the choice. The
                                         // pointer is tested because the popup may not exist any
                                         // more by now, and closing is then already done.
                                         Click(&more->GetSettingPopup()->GetCloseButton());
                                     }
                                 });
                             }};
                 }});

    // The join dial: a number typed on its pad and joined, or the dial closed again.
    k.push_back({"user.join-dial", "user", 4,
                 [](const State& s) { return Launch(s) && Free(s) && !s.settingPopup && s.loggedIn && !s.navigatorLocked; },
                 [](Driver& d, const State&) -> Action {
                     Application& app = d.App();
                     // One number selects both the text and the behaviour: 0 joins as the dial
                     // stands, 1 presses the camera button first, 2 types a short number and
                     // closes, 3 presses the microphone button first. The entries of `names` must
                     // keep this order.
                     const size_t how = d.Pick(4);
                     static const char* const names[] = {"12345678 joined", "12345678 joined without camera",
                                                         "1234 and closed", "12345678 joined without microphone"};
                     return {names[how], [&d, &app, how] {
                                 d.OnGui([&app, how] {
                                     if (!app.m_mainFrame || !app.m_mainFrame->m_indexPanel) return;
                                     Fenwyr::Navigator* n = app.m_mainFrame->m_indexPanel->GetNavigator();
                                     if (!n->GetJoinButton()->IsEnabled()) return;
                                     Click(n->GetJoinButton());
                                     // Fetched after the press on the Join button, since that
                                     // press is what brings the dial up.
                                     Fenwyr::JoinDial* dial = n->GetJoinDial();
                                     const auto press = [dial](int id) {
                                         // A key that the dial does not have is passed over
                                         // without a crash; the number typed is then simply
                                         // shorter.
                                         if (wxWindow* key = dial->FindWindow(id)) Click(key);
                                     };
                                     // The dial may still hold digits from an earlier visit. If
                                     // "1234" had been left by a dial that was closed, the next
                                     // number would come out as "123412345678".
                                     press(Fenwyr::JoinDial::ID_KEY_CLEAR);
                                     const std::string digits = how == 2 ? "1234" : "12345678";
                                     // Each character is used directly as a window id, so the keys
                                     // are found by the code of their digit: '1' looks for the
                                     // window with id 49.
                                     for (char c : digits) press(c);
                                     // The camera or microphone button must be pressed before the
                                     // Join button, as the join takes up the dial's settings when
                                     // it starts.
                                     if (how == 1) Click(dial->GetCameraButton());
                                     if (how == 3) Click(dial->GetMicrophoneButton());
                                     if (how == 2) {
                                         Click(dial->GetCloseButton());
                                     } else {
                                         Click(dial->GetJoinButton());
                                     }
                                 });
                             }};
                 }});
    // The window manager minimises the window (to the floating restore button in a meeting),
    // and the restore button brings it back.
    k.push_back({"user.minimise", "user", 3, [](const State& s) { return s.frame && Free(s) && !s.minimised; },
                 [](Driver& d, const State&) -> Action {
                     // The window manager is left out of it: the step gives the frame the same
                     // iconize event that a minimised window gets, and the client's own handler
                     // does the rest. The test server thus needs no window manager for it.
                     Application& app = d.App();
                     return {"", [&d, &app] {
                                 d.OnGui([&app] {
                                     if (!app.m_mainFrame) return;
                                     wxIconizeEvent iconized(app.m_mainFrame->GetId(), true);
                                     iconized.SetEventObject(app.m_mainFrame);
                                     app.m_mainFrame->GetEventHandler()->ProcessEvent(iconized);
                                 });
                             }};
                 }});
    k.push_back({"user.restore", "user", 6, [](const State& s) { return s.frame && Free(s) && s.minimised; },
                 [](Driver& d, const State&) -> Action {
                     // Its weight is twice that of minimising, so the window tends to come back
                     // soon.
                     Application& app = d.App();
                     return {"", [&d, &app] {
                                 d.OnGui([&app] {
                                     Fenwyr::AppButton* button = app.m_mainFrame ? app.m_mainFrame->GetAppButton() : nullptr;
                                     // The floating button is looked up again at the press. If the
                                     // client has brought its window back by itself in the
                                     // meantime, the button is hidden and there is nothing to
                                     // restore.
                                     if (!button || !button->IsShown()) return;
                                     wxCommandEvent click(wxEVT_COMMAND_LEFT_CLICK, 0);
                                     click.SetEventObject(button);
                                     button->GetEventHandler()->ProcessEvent(click);
                                 });
                             }};
                 }});
    // A second display plugged in or pulled out (only on a server whose displays can change:
    // the suite's run and scripts/monkey use one); the client moves its meeting windows.
    k.push_back({"user.displays", "user", 2, [](const State& s) { return s.frame && Test::OnTwoDisplayServer(); },
                 [](Driver& d, const State&) -> Action {
                     // The present number of displays is not looked at, so half the time or so the
                     // step asks for what is there already; the wait below then succeeds at once.
                     const int count = d.Chance(50) ? 2 : 1;
                     return {count == 2 ? "two" : "one", [&d, count] {
                                 // Runs on the driver's thread, and a refusal by the server is
                                 // reported apart from the toolkit's failure to notice, since the
                                 // two point to different causes. After a refusal there is no new
                                 // count to wait for, hence the return.
                                 if (!Test::PlugDisplays(count)) {
                                     d.Fail("the display server did not take " + std::to_string(count) + " display(s)");
                                     return;
                                 }
                                 if (!d.WaitGui(
                                         [count] {
                                             // wxDisplay keeps the list of displays it once read.
                                             // Unless the cache is thrown away at each look, the
                                             // count could stay at the old number and the wait
                                             // would run into its bound although the display had
                                             // changed.
                                             wxDisplay::InvalidateCache();
                                             return static_cast<int>(wxDisplay::GetCount()) == count;
                                         },
                                         Test::WaitBoundMs(10000))) {
                                     d.Fail("the toolkit did not count " + std::to_string(count) + " display(s)");
                                 }
                             }};
                 }});
    // The program started a second time: it hands over to this one (which shows itself) and ends.
    k.push_back({"user.second-start", "user", 1, [](const State& s) { return s.frame && GoesOnAsked(s); },
                 [](Driver& d, const State&) -> Action {
                     return {"", [&d] {
                                 // The path is put together before the fork. This process has
                                 // several threads, and in the child of such a process only
                                 // async-signal-safe functions may be called until exec: building
                                 // a string could wait for ever on an allocator lock that another
                                 // thread held. The program is looked for in the current
                                 // directory, so the monkey has to be started where the client was
                                 // built.
                                 const std::string program = wxGetCwd().utf8_string() + "/meeting-client";
                                 const pid_t pid = ::fork();
                                 // The child goes straight to exec. If that fails it leaves with
                                 // _exit, which skips the exit handlers and static destructors of
                                 // the client it is a copy of, and the code 127 comes out as a
                                 // failure below.
                                 if (pid == 0) {
                                     ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
                                     ::_exit(127);
                                 }
                                 // The start value does not read as a normal exit. If fork fails,
                                 // the loop is skipped and the status stays -1, so the step ends
                                 // in a failure and not in a false success; the same holds if
                                 // waitpid itself fails.
                                 int status = -1;
                                 const long long end = NowMs() + Test::WaitBoundMs(60000);
                                 // With WNOHANG, waitpid gives 0 as long as the child runs, which
                                 // allows a bounded wait. The GUI thread stays free during it, and
                                 // it must, because it is this client that has to answer the
                                 // second one.
                                 while (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
                                     // A child past the bound is killed and then waited for
                                     // without WNOHANG, so that no dead process is left behind.
                                     // The return keeps the killed child from being reported a
                                     // second time below.
                                     if (NowMs() > end) {
                                         ::kill(pid, SIGKILL);
                                         ::waitpid(pid, &status, 0);
                                         d.Fail("a second start did not end within a minute");
                                         return;
                                     }
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 }
                                 // The number reported is the raw wait status and not the exit
                                 // code: on Linux an exit code of 1 reads as 256 and the 127 of a
                                 // failed exec as 32512, while a death by signal 11 without a core
                                 // dump reads as 11.
                                 if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                                     d.Fail("a second start ended with status " + std::to_string(status));
                                 }
                             }};
                 }});

    // ---- the user: the meeting screen ---------------------------------------------------
    k.push_back({"user.toolbox-menu", "user", 14, [](const State& s) { return Meeting(s) && Free(s); },
                 [](Driver& d, const State&) -> Action {
                     // Either button can open or close the toolbox from its own side, and this is
                     // the way most toolbox steps become possible at all, hence the weight of 14.
                     Application& app = d.App();
                     const bool left = d.Chance(50);
                     return {left ? "left" : "right", [&d, &app, left] {
                                 d.OnGui([&app, left] {
                                     const auto menus = MenuButtons(app);
                                     // Index 0 is the left button and 1 the right one. Any other
                                     // number of buttons means that the meeting screen is not
                                     // there in full, and the step then presses nothing.
                                     if (menus.size() == 2) Click(menus[left ? 0 : 1]);
                                 });
                             }};
                 }});
    // Leads from the home page to the participants list, on which the mute-all, host control and
    // row steps depend. The button is returned by address and belongs to the header.
    k.push_back({"user.header-participants", "user", 8,
                 [](const State& s) { return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_HOME); },
                 [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetHeader()->GetParticipantsButton(); });
                 }});
    k.push_back({"user.header-invite", "user", 4,
                 [](const State& s) { return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_HOME); },
                 [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetHeader()->GetInviteButton(); });
                 }});
    // Open on each page but home, so that no page is a dead end for the monkey. At weight 8 it
    // matches the way into the participants list.
    k.push_back({"user.header-back", "user", 8,
                 [](const State& s) {
                     return Meeting(s) && Free(s) && s.toolbox && s.page != Fenwyr::TOOLBOX_STATE_HOME;
                 },
                 [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetHeader()->GetBreadButton(); });
                 }});
    // This press can bring up the home page's share question, which then stays for "user.answer".
    k.push_back({"user.home-share", "user", 6,
                 [](const State& s) { return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_HOME); },
                 [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return t.GetHome()->GetSharingButton(); });
                 }});
    // The footer's buttons for the microphone, camera, settings and leaving are offered on the
    // home and settings pages. On the participants page the host's buttons take part instead, with
    // conditions of their own. The lambda captures nothing and is copied into each of the four
    // steps that use it.
    const auto footerPage = [](const State& s) {
        return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_HOME) || ToolboxPage(s, Fenwyr::TOOLBOX_STATE_SETTINGS);
    };
    k.push_back({"user.footer-microphone", "user", 8, footerPage, [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetFooter()->GetMicButton(); });
                 }});
    k.push_back({"user.footer-camera", "user", 8, footerPage, [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetFooter()->GetCameraButton(); });
                 }});
    k.push_back({"user.footer-settings", "user", 5, footerPage, [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetFooter()->GetSettingButton(); });
                 }});
    // For a host the press asks whether to leave or to end the meeting, and the step finishes with
    // that box open: OnGui does not wait for a box to close. The weight is low because it leads
    // out of the meeting.
    k.push_back({"user.footer-leave", "user", 3, footerPage, [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetFooter()->GetLeaveButton(); });
                 }});
    // Host rights are read from the snapshot, and a role change can take them away before the
    // press. The press may open the mute-all question, which a later step answers.
    k.push_back({"user.footer-mute-all", "user", 5,
                 [](const State& s) { return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_PARTICIPANTS) && s.host; },
                 [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetFooter()->GetMuteAllButton(); });
                 }});
    // Calls up the popup with the host's controls. The next step needs that popup, so the two work
    // as a pair with other steps possibly in between.
    k.push_back({"user.footer-host-controls", "user", 5,
                 [](const State& s) { return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_PARTICIPANTS) && s.host; },
                 [](Driver& d, const State&) -> Action {
                     return ToolboxClick(d, "", [](Toolbox& t) { return &t.GetFooter()->GetMoreButton(); });
                 }});
    k.push_back({"user.host-control-item", "user", 6,
                 [](const State& s) { return Meeting(s) && Free(s) && s.controlPopup; },
                 [](Driver& d, const State&) -> Action {
                     const bool lock = d.Chance(50);
                     return ToolboxClick(d, lock ? "lock" : "forbid self-unmute", [lock](Toolbox& t) -> wxWindow* {
                         // The toolbox was checked by ToolboxClick, but the popup can have closed
                         // by itself since the choice. Null tells ToolboxClick to press nothing.
                         // The lambda names its return type because it returns both a null pointer
                         // and buttons.
                         Fenwyr::ControlPopup* popup = t.GetFooter()->GetControlPopup();
                         if (!popup || !popup->IsShown()) return nullptr;
                         return lock ? popup->GetLockButton() : popup->GetForbidButton();
                     });
                 }});
    // A row of the participants list: its microphone, or a host's "more" (the host transfer).
    k.push_back({"user.participant-row", "user", 8,
                 [](const State& s) { return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_PARTICIPANTS); },
                 [](Driver& d, const State& s) -> Action {
                     Application& app = d.App();
                     // The lower bound of 1 keeps Pick from dividing by zero if the count was read
                     // as 0. With 5 members the rows are 0 to 4. The list can shrink before the
                     // click arrives, so the row may be past its end by then.
                     const long row = static_cast<long>(d.Pick(static_cast<size_t>(std::max(s.members, 1))));
                     const bool more = d.Chance(40);
                     return {"row " + std::to_string(row) + (more ? " more" : " microphone"), [&d, &app, row, more] {
                                 d.OnGui([&app, row, more] {
                                     Toolbox* toolbox = ToolboxOf(app);
                                     if (!toolbox || !toolbox->IsShown()) return;
                                     Fenwyr::ToolboxParticipantsBody* list = toolbox->GetParticipants();
                                     // The rows are drawn by the list and are no windows that
                                     // could be clicked. The step therefore sends the event that
                                     // stands for a press in a cell: the list as source, the
                                     // column as its number and the row as client data.
                                     wxCommandEvent click(wxEVT_BUTTON, list->GetId());
                                     click.SetEventObject(list);
                                     click.SetInt(more ? Fenwyr::ParticipantsVirtualListMode::COLUMN_MORE
                                                       : Fenwyr::ParticipantsVirtualListMode::COLUMN_AUDIO);
                                     // The row travels as a pointer and is counted from 1: row 0
                                     // becomes 1 and row 4 becomes 5, so the first row is not
                                     // mistaken for a null pointer.
                                     click.SetClientData(reinterpret_cast<void*>(static_cast<wxUIntPtr>(row + 1)));
                                     list->GetEventHandler()->ProcessEvent(click);
                                 });
                             }};
                 }});
    // Possible once a host's "more" in a row has brought the transfer button up, which takes an
    // earlier "user.participant-row" step.
    k.push_back({"user.transfer-host", "user", 6,
                 [](const State& s) { return Meeting(s) && Free(s) && s.transferButton; },
                 [](Driver& d, const State&) -> Action {
                     Application& app = d.App();
                     return {"", [&d, &app] {
                                 d.OnGui([&app] {
                                     Toolbox* toolbox = ToolboxOf(app);
                                     if (!toolbox) return;
                                     auto* button = toolbox->GetParticipants()->GetTransferButton();
                                     if (!button || !button->IsShown()) return;
                                     wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                                     // The event is put together by hand because it also has to
                                     // carry the button's name as its string, next to its id and
                                     // source.
                                     click.SetString(button->GetName());
                                     click.SetEventObject(button);
                                     button->GetEventHandler()->ProcessEvent(click);
                                 });
                             }};
                 }});
    // The settings page of the toolbox: a tab, or a button of the page shown.
    k.push_back({"user.settings-page", "user", 6,
                 [](const State& s) { return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_SETTINGS); },
                 [](Driver& d, const State&) -> Action {
                     Application& app = d.App();
                     // 0 to 2 are tabs and 3 to 5 are buttons. `names` covers all six and `ids`
                     // the last three, so a new entry must be put into both in the same place.
                     const size_t what = d.Pick(6);
                     static const char* const names[] = {"tab 0",          "tab 1",        "tab 2",
                                                         "self with active", "mirror",     "speaker test"};
                     return {names[what], [&d, &app, what] {
                                 d.OnGui([&app, what] {
                                     Toolbox* toolbox = ToolboxOf(app);
                                     if (!toolbox || !toolbox->IsShown() || !toolbox->GetSettingsPage()) return;
                                     Fenwyr::SettingBody* body = toolbox->GetSettingsPage();
                                     if (what < 3) {
                                         // The book may have fewer than three tabs. A number past
                                         // the last one is dropped, as selecting a page that does
                                         // not exist is an error in wxWidgets.
                                         if (what < body->GetBook().GetPageCount()) body->GetBook().SetSelection(what);
                                         return;
                                     }
                                     static const int ids[] = {Fenwyr::SettingBody::ID_SELF_ACTIVE,
                                                               Fenwyr::SettingBody::ID_LOCAL_MIRROR,
                                                               Fenwyr::SettingBody::ID_SPEAKER_TEST};
                                     // The three tab numbers are taken off: 4, "mirror" in the
                                     // journal, becomes ids[1].
                                     wxWindow* button = body->FindWindow(ids[what - 3]);
                                     // IsShownOnScreen also looks at the parents. A button on a
                                     // tab that is not selected counts as shown by itself, and
                                     // IsShown would let the monkey press what a user cannot see.
                                     if (button && button->IsShownOnScreen()) Click(button);
                                 });
                             }};
                 }});
    // A press on the bar that names a share or the whiteboard: it calls up the toolbox.
    k.push_back({"user.sharing-bar", "user", 4,
                 [](const State& s) { return Meeting(s) && Free(s) && s.media != MeetingPanel::MEDIA_VIDEO; },
                 [](Driver& d, const State&) -> Action {
                     // Open while a share or whiteboard fills the meeting screen. It is a second
                     // way to the toolbox beside the menu buttons.
                     Application& app = d.App();
                     return {"", [&d, &app] {
                                 d.OnGui([&app] {
                                     MeetingPanel* panel = Panel(app);
                                     Fenwyr::Sharingbar* bar = panel ? panel->GetSharingbar() : nullptr;
                                     if (!bar || !bar->IsShown()) return;
                                     // The press goes first and the release second, each a fresh
                                     // event handled in full before the next, so the bar sees a
                                     // complete click whichever of the two it acts on.
                                     for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
                                         wxMouseEvent press(type);
                                         press.SetEventObject(bar);
                                         bar->GetEventHandler()->ProcessEvent(press);
                                     }
                                 });
                             }};
                 }});
    // The settings page's layout buttons (its view tab).
    k.push_back({"user.settings-layout", "user", 3,
                 [](const State& s) { return ToolboxPage(s, Fenwyr::TOOLBOX_STATE_SETTINGS); },
                 [](Driver& d, const State&) -> Action {
                     Application& app = d.App();
                     const bool gallery = d.Chance(50);
                     return {gallery ? "gallery" : "speaker", [&d, &app, gallery] {
                                 // Like the application's layout commands, the press has to be
                                 // waited for until the layout timer is due. If the closure finds
                                 // no settings page and returns early, the wait still ends in
                                 // time, since AwaitLayoutChange queues its callback in either
                                 // case.
                                 AwaitLayoutChange(d, [&app, gallery] {
                                     Toolbox* toolbox = ToolboxOf(app);
                                     if (!toolbox || !toolbox->IsShown() || !toolbox->GetSettingsPage()) return;
                                     Fenwyr::SettingBody* body = toolbox->GetSettingsPage();
                                     // The layout buttons are on the first tab. Another one may
                                     // have been selected by "user.settings-page", and the buttons
                                     // would then fail the on-screen test below.
                                     body->GetBook().SetSelection(0);
                                     wxWindow* button = body->FindWindow(gallery ? Fenwyr::SettingBody::ID_GALLERY_VIEW
                                                                                 : Fenwyr::SettingBody::ID_SPEAKER_VIEW);
                                     if (button && button->IsShownOnScreen()) Click(button);
                                 });
                             }};
                 }});
    // The speaker layout's page buttons, or the gallery's.
    k.push_back({"user.page-button", "user", 8,
                 [](const State& s) { return Meeting(s) && Free(s) && s.pages > 1 && !s.focusing; },
                 [](Driver& d, const State& s) -> Action {
                     Application& app = d.App();
                     // Keeps to a direction that exists. With 3 pages, page 1 gives "next", page 3
                     // gives "previous", and page 2 gives "next" in 60 of 100 cases. The condition
                     // of more than one page makes sure that page 1 has a next one. A random
                     // number is used up just for the pages in between.
                     const bool next = s.curPage == 1 || (s.curPage < s.pages && d.Chance(60));
                     return {next ? "next" : "previous", [&d, &app, next] {
                                 // Waits on the driver's thread, outside the GUI work, so the
                                 // client keeps running meanwhile. Without it a second press
                                 // within the guard time would be ignored by the client, and the
                                 // journal would tell of a page change that did not happen.
                                 d.WaitPageGuard();
                                 d.OnGui([&app, next] {
                                     MeetingPanel* panel = Panel(app);
                                     if (!panel) return;
                                     // The two layouts number their buttons differently. The
                                     // gallery's pager sits between its buttons, so previous and
                                     // next are 0 and 2 there, while the speaker layout has them
                                     // at 0 and 1. The layout is read at the press, as it can have
                                     // changed since the choice.
                                     if (panel->GetMeetingViewMode() == 0) {
                                         // up, pager, down
                                         ODBmpButton* button = panel->GetGalleryVideoBox()->GetPageButton(next ? 2 : 0);
                                         if (button && button->IsShown() && button->IsEnabled()) Click(button);
                                         return;
                                     }
                                     wxWindow* button = PageButtons(app)[next ? 1 : 0];
                                     if (button && button->IsShown() && button->IsEnabled()) Click(button);
                                 });
                                 // Noted after the GUI work, so the guard time is counted from the
                                 // press or a little later, not from before it. It is noted even
                                 // if no button could be pressed, which costs the next page step a
                                 // short wait at most.
                                 d.PagePressed();
                             }};
                 }});
    // A double-click on a tile: the focus on it, or its end.
    k.push_back({"user.double-click-tile", "user", 6,
                 [](const State& s) { return Meeting(s) && Free(s) && s.members >= 2; },
                 [](Driver& d, const State&) -> Action {
                     Application& app = d.App();
                     // Reduced in two stages, as the number of tiles is known only at the click.
                     // With 803 drawn, the journal says "tile 3" (803 % 8); if two tiles can be
                     // clicked then, 3 % 2 = 1 takes the second. The journal's number is thus not
                     // always the index of the tile that was hit.
                     const size_t choice = d.Pick(1000);
                     return {"tile " + std::to_string(choice % 8), [&d, &app, choice] {
                                 d.OnGui([&app, choice] {
                                     const auto tiles = ClickableTiles(app);
                                     if (tiles.empty()) return;
                                     // The list holds general windows. One that is no video tile
                                     // gives null here and is left alone.
                                     auto* tile = dynamic_cast<VideoRenderImpl*>(tiles[(choice % 8) % tiles.size()]);
                                     if (!tile) return;
                                     // One double-click event is sent, without the single clicks
                                     // that come before it from a real mouse. The same step sets
                                     // the focus and ends it, depending on what the client shows
                                     // at the time.
                                     wxMouseEvent click(wxEVT_LEFT_DCLICK);
                                     click.SetEventObject(tile);
                                     tile->GetEventHandler()->ProcessEvent(click);
                                 });
                             }};
                 }});
    return k;
}

}  // namespace

// The table is built at the first call, which the language guards against two threads arriving
// together, and stays unchanged until the program ends, so references into it remain valid. A
// seed's run depends on the table: adding, moving or reweighting a step can turn an old seed into
// a different sequence.
const std::vector<StepKind>& StepKinds() {
    static const std::vector<StepKind> kinds = MakeKinds();
    return kinds;
}

}  // namespace Monkey
}  // namespace Veltrano
