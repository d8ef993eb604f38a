/*
 * Checks that event type numbers rise in a fixed order, that cloned events keep their type, id and
 * fields, and that events queued from a second thread reach their handlers in order. The clone
 * test is table driven: a case builds an event, the loop clones it, destroys the original and only
 * then inspects the copy. The closure tests count shared_ptr owners to tell how many copies of a
 * capture exist. The queue test depends on its order of steps: bind the handlers, run and join the
 * poster, then pump the sink by hand, because no event loop runs here.
 */
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "model/Events.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;

namespace {

// Types are made by one initialiser each, in the order the numbers must come out.
TEST(EventTypes, AreDistinctAndMadeInTheirFixedOrder) {
    // The order is tested inside each group only; nothing here says whether the fw numbers come
    // before or after the vt ones. A new type has to be listed at the position where its number is
    // handed out, or the ascent check fails.
    const std::vector<std::vector<wxEventType>> groups = {
        {fwEVT_JOIN_MEETING,
         fwEVT_RUN_FUNCTION,
         fwEVT_LOGIN,
         fwEVT_HANG_UP,
         fwEVT_SWITCH_VIEW,
         fwEVT_CAMERA_MUTE,
         fwEVT_VIDEO_PAGE_ROLL,
         fwEVT_AUDIO_MUTE,
         fwEVT_TOGGLE_STATISTICS,
         fwEVT_DISPLAY_MAY_CHANGE,
         fwEVT_MEETING_LOCK,
         fwEVT_UNMUTESELF_DISABLE,
         fwEVT_TRANSFER_HOST,
         fwEVT_SHOW_TOAST,
         fwEVT_SHOW_SLEF_WITH_ACTIVE,
         fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT,
         fwEVT_TOGGLE_VPP,
         fwEVT_FOCUS_VIDEO,
         fwEVT_VIEW_MODE_CHANGE,
         fwEVT_GALLERY_PAGE_BTN_ACTIVE,
         fwEVT_GALLERY_PAGE_BTN_DOWN,
         fwEVT_MEETING_PANEL_VIEW_CLICK,
         fwEVT_SERVER_CHANGE,
         fwEVT_QUIT_APP},
        {vtEVT_AVATAR_DOWNLOADED, vtEVT_UPDATE_CHECK_COMPLETE, vtEVT_UPDATE_DOWNLOADING,
         vtEVT_UPDATE_DOWNLOADED, vtEVT_UPDATE_INSTALL, vtEVT_UPDATE_POST_INSTALL},
    };
    for (const auto& group : groups) {
        for (size_t i = 1; i < group.size(); ++i) {
            // Strict ascent between neighbours also proves that a whole group is distinct, since
            // less-than is transitive: 10, 11, 11 would fail at i = 2.
            EXPECT_LT(group[i - 1], group[i]) << "type " << i;
        }
    }
    // Inequality rather than less-than, so either group may have been numbered first.
    EXPECT_NE(groups[0].back(), groups[1].front());
}

// One case per event class: a poster-made event with every field off its default,
// and a check that a clone carries each of them.
struct CloneCase {
    const char* name;
    // Expected on the original as well as on the clone, so a constructor that sets the wrong type
    // is told apart from a Clone that loses it.
    wxEventType type;
    int id;
    // Returns a raw pointer that the caller must own. The loop calls it twice per case, so it has
    // to build a fresh event each time and keep no state.
    std::function<wxEvent*()> make;
    // Gets the clone as a plain wxEvent and downcasts it through As. It stays empty for events
    // that have no field to compare.
    std::function<void(const wxEvent&)> check;
};

// The cast is to a reference, so a clone of the wrong class throws std::bad_cast and fails the
// test instead of yielding a null pointer that would be read.
template <class E>
const E& As(const wxEvent& e) {
    return dynamic_cast<const E&>(e);
}

TEST(EventClone, KeepsTypeIdAndEveryField) {
    // Field values matter here: one that equals the constructor's default would still pass if
    // Clone dropped the field, so a new case should pick something else wherever the field allows
    // it.
    const std::vector<CloneCase> cases = {
        {"JoinMeeting", fwEVT_JOIN_MEETING, 0,
         [] {
             // Built with the default constructor and filled in afterwards, so the type and id
             // expected by this row must come from that constructor.
             auto* e = new JoinMeetingEvent();
             e->m_rspCode = 7;
             e->m_rspText = "rsp";
             e->m_code = "12345678";
             e->m_domain = "teams.meeting";
             e->m_number = "87654321";
             e->m_cameraOn = false;
             e->m_micOn = false;
             e->m_action = JoinMeetingEvent::CANCEL;
             return e;
         },
         [](const wxEvent& w) {
             const auto& e = As<JoinMeetingEvent>(w);
             EXPECT_EQ(e.m_rspCode, 7);
             EXPECT_EQ(e.m_rspText, "rsp");
             EXPECT_EQ(e.m_code, "12345678");
             EXPECT_EQ(e.m_domain, "teams.meeting");
             EXPECT_EQ(e.m_number, "87654321");
             EXPECT_FALSE(e.m_cameraOn);
             EXPECT_FALSE(e.m_micOn);
             EXPECT_EQ(e.m_action, JoinMeetingEvent::CANCEL);
         }},
        {"Login", fwEVT_LOGIN, 0, [] { return new LoginEvent(); }, [](const wxEvent&) {}},
        {"SwitchView", fwEVT_SWITCH_VIEW, 0, [] { return new SwitchViewEvent(fwEVT_SWITCH_VIEW, 0, 2); },
         [](const wxEvent& w) { EXPECT_EQ(As<SwitchViewEvent>(w).m_view, 2); }},
        {"Hangup", fwEVT_HANG_UP, 0, [] { return new HangupEvent(); }, [](const wxEvent&) {}},
        {"CameraMute", fwEVT_CAMERA_MUTE, 0, [] { return new CameraMuteEvent(fwEVT_CAMERA_MUTE, 0, true); },
         [](const wxEvent& w) { EXPECT_TRUE(As<CameraMuteEvent>(w).m_muted); }},
        {"VideoPageRoll", fwEVT_VIDEO_PAGE_ROLL, 0,
         [] { return new VideoPageRollEvent(fwEVT_VIDEO_PAGE_ROLL, 0, wxRIGHT); },
         [](const wxEvent& w) { EXPECT_EQ(As<VideoPageRollEvent>(w).m_direction, 32); }},
        {"AudioMute", fwEVT_AUDIO_MUTE, 0,
         [] {
             auto* e = new AudioMuteEvent();
             e->m_type = 1;
             // Non-ASCII text goes through FromUTF8 because a plain char literal would be
             // converted with the current locale and might not come out as the same characters.
             e->m_uid = wxString::FromUTF8("ü-42");
             e->m_muted = true;
             return e;
         },
         [](const wxEvent& w) {
             const auto& e = As<AudioMuteEvent>(w);
             EXPECT_EQ(e.m_type, 1);
             EXPECT_EQ(e.m_uid, wxString::FromUTF8("ü-42"));
             EXPECT_TRUE(e.m_muted);
         }},
        {"ToggleStatistics", fwEVT_TOGGLE_STATISTICS, 0, [] { return new ToggleStatisticsEvent(); },
         [](const wxEvent&) {}},
        {"DisplayMayChange", fwEVT_DISPLAY_MAY_CHANGE, 0, [] { return new DisplayMayChangeEvent(); },
         [](const wxEvent&) {}},
        {"MeetingLock", fwEVT_MEETING_LOCK, 0,
         [] { return new MeetingLockEvent(fwEVT_MEETING_LOCK, 0, true); },
         [](const wxEvent& w) { EXPECT_TRUE(As<MeetingLockEvent>(w).m_locked); }},
        {"UnmuteSelfDisable", fwEVT_UNMUTESELF_DISABLE, 0,
         [] { return new UnmuteSelfDisableEvent(fwEVT_UNMUTESELF_DISABLE, 0, true); },
         [](const wxEvent& w) { EXPECT_TRUE(As<UnmuteSelfDisableEvent>(w).m_disabled); }},
        {"TransferHost", fwEVT_TRANSFER_HOST, 0,
         [] { return new TransferHostEvent(fwEVT_TRANSFER_HOST, 0, "u-9"); },
         [](const wxEvent& w) { EXPECT_EQ(As<TransferHostEvent>(w).m_uid, "u-9"); }},
        {"Toast", fwEVT_SHOW_TOAST, 0,
         [] {
             auto* e = new ToastEvent();
             e->m_messages = {wxString::FromUTF8("第一行"), "second"};
             e->m_icon = "res/toast/mute.png";
             e->m_secondDisplay = true;
             return e;
         },
         [](const wxEvent& w) {
             const auto& e = As<ToastEvent>(w);
             // The size is asserted before indexing. ASSERT leaves only this lambda, so the loop
             // still goes on to the next case.
             ASSERT_EQ(e.m_messages.size(), 2u);
             EXPECT_EQ(e.m_messages[0], wxString::FromUTF8("第一行"));
             EXPECT_EQ(e.m_messages[1], "second");
             EXPECT_EQ(e.m_icon, "res/toast/mute.png");
             EXPECT_TRUE(e.m_secondDisplay);
         }},
        {"ShowSelfWithActive", fwEVT_SHOW_SLEF_WITH_ACTIVE, 0,
         [] { return new ShowSelfWithActiveEvent(fwEVT_SHOW_SLEF_WITH_ACTIVE, 0, true); },
         [](const wxEvent& w) { EXPECT_TRUE(As<ShowSelfWithActiveEvent>(w).m_show); }},
        {"ShowMirror", fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT, 0,
         [] { return new ShowMirrorInLocalVideoEvent(fwEVT_SHOW_MIRROR_IN_LOCAL_VIDEO_EVENT, 0, true); },
         [](const wxEvent& w) { EXPECT_TRUE(As<ShowMirrorInLocalVideoEvent>(w).m_mirror); }},
        {"ToggleVPP", fwEVT_TOGGLE_VPP, 0, [] { return new ToggleVPPEvent(fwEVT_TOGGLE_VPP, 0, true); },
         [](const wxEvent& w) { EXPECT_TRUE(As<ToggleVPPEvent>(w).m_flag); }},
        {"FocusVideo", fwEVT_FOCUS_VIDEO, 0,
         [] { return new FocusVideoEvent(fwEVT_FOCUS_VIDEO, 0, wxAny(std::string("uid-3"))); },
         [](const wxEvent& w) {
             const auto& tag = As<FocusVideoEvent>(w).m_tag;
             // The type is checked before As is called, because As on a wxAny holding an unrelated
             // type triggers a wx assertion. The row stores an explicit std::string; a bare
             // literal would be held under a different type and fail this check.
             ASSERT_TRUE(tag.CheckType<std::string>());
             EXPECT_EQ(tag.As<std::string>(), "uid-3");
         }},
        {"ViewModeChange", fwEVT_VIEW_MODE_CHANGE, 0,
         [] { return new OnViewModeChangeEvent(fwEVT_VIEW_MODE_CHANGE, 0, 0); },
         [](const wxEvent& w) { EXPECT_EQ(As<OnViewModeChangeEvent>(w).m_viewMode, 0); }},
        {"GalleryPageBtnActive", fwEVT_GALLERY_PAGE_BTN_ACTIVE, 0,
         [] { return new OnGalleryPageBtnActiveEvent(); }, [](const wxEvent&) {}},
        {"GalleryPageBtnDown", fwEVT_GALLERY_PAGE_BTN_DOWN, 0,
         [] { return new OnGalleryPageBtnDownEvent(fwEVT_GALLERY_PAGE_BTN_DOWN, 0, 1); },
         [](const wxEvent& w) { EXPECT_EQ(As<OnGalleryPageBtnDownEvent>(w).m_action, 1); }},
        {"MeetingPanelViewClick", fwEVT_MEETING_PANEL_VIEW_CLICK, 0,
         [] { return new MeetingPanelViewClickEvent(); }, [](const wxEvent&) {}},
        {"ChangeServer", fwEVT_SERVER_CHANGE, 0,
         [] { return new ChangeServerEvent(fwEVT_SERVER_CHANGE, 0, false); },
         [](const wxEvent& w) { EXPECT_FALSE(As<ChangeServerEvent>(w).relogin); }},
        {"QuitApp", fwEVT_QUIT_APP, 0, [] { return new QuitAppEvent(); }, [](const wxEvent&) {}},
        {"AvatarDownloaded", vtEVT_AVATAR_DOWNLOADED, 0,
         [] { return new AvatarDownloadedEvent(vtEVT_AVATAR_DOWNLOADED, 0, "https://a/b.png"); },
         [](const wxEvent& w) { EXPECT_EQ(As<AvatarDownloadedEvent>(w).m_url, "https://a/b.png"); }},
        {"UpdateCheckCompleted", vtEVT_UPDATE_CHECK_COMPLETE, 0,
         [] { return new UpdateCheckCompletedEvent(); }, [](const wxEvent&) {}},
        {"UpdateDownloading", vtEVT_UPDATE_DOWNLOADING, 0,
         [] { return new UpdateDownloadingEvent(vtEVT_UPDATE_DOWNLOADING, 0, 4000000000u, 4100000000u); },
         [](const wxEvent& w) {
             // 4000000000 lies above the signed 32-bit limit of 2147483647, so a field or a copy
             // narrowed to int would show up here. The total differs from the downloaded count,
             // which also exposes swapped arguments.
             EXPECT_EQ(As<UpdateDownloadingEvent>(w).m_downloaded, 4000000000u);
             EXPECT_EQ(As<UpdateDownloadingEvent>(w).m_total, 4100000000u);
         }},
        {"UpdateDownloaded", vtEVT_UPDATE_DOWNLOADED, 0,
         [] { return new UpdateDownloadedEvent(vtEVT_UPDATE_DOWNLOADED, 0, true); },
         [](const wxEvent& w) { EXPECT_TRUE(As<UpdateDownloadedEvent>(w).m_success); }},
        {"UpdateInstall", vtEVT_UPDATE_INSTALL, -1, [] { return new UpdateInstallEvent(); },
         [](const wxEvent&) {}},
        {"UpdatePostInstall", vtEVT_UPDATE_POST_INSTALL, -1,
         [] { return new UpdatePostInstallEvent(vtEVT_UPDATE_POST_INSTALL, -1, true); },
         [](const wxEvent& w) { EXPECT_TRUE(As<UpdatePostInstallEvent>(w).m_success); }},
    };
    for (const auto& c : cases) {
        // Adds the case name to failures raised in this iteration, including those from inside the
        // check lambda.
        SCOPED_TRACE(c.name);
        std::unique_ptr<wxEvent> original(c.make());
        // A default-built event carries its own type and the posters' window id.
        EXPECT_EQ(original->GetEventType(), c.type);
        // Most rows expect 0; UpdateInstall and UpdatePostInstall expect -1.
        EXPECT_EQ(original->GetId(), c.id);
        // Clone hands back a heap object that the caller must delete, hence the second unique_ptr.
        std::unique_ptr<wxEvent> copy(original->Clone());
        original.reset();  // the copy owns everything it holds
        // Unlike an ASSERT inside a check lambda, this one ends the whole test, so later cases do
        // not run after a null clone.
        ASSERT_TRUE(copy);
        // typeid of a dereferenced polymorphic object gives its dynamic type, so a class that
        // merely inherits its parent's Clone is caught here. The original is gone by now, so a
        // throwaway event supplies the type to compare with.
        EXPECT_EQ(typeid(*copy).name(), typeid(*std::unique_ptr<wxEvent>(c.make())).name());
        EXPECT_EQ(copy->GetEventType(), c.type);
        EXPECT_EQ(copy->GetId(), c.id);
        c.check(*copy);
    }
}

TEST(RunFunctionEvent, EachCopyRunsItsOwnClosureOnce) {
    // The counter sits behind a shared_ptr so that copies of the closure add to the same int, and
    // so that its owners can be counted.
    auto runs = std::make_shared<int>(0);
    RunFunctionEvent event([runs] { ++*runs; });
    EXPECT_EQ(event.GetEventType(), fwEVT_RUN_FUNCTION);
    EXPECT_EQ(event.GetId(), 0);
    std::unique_ptr<wxEvent> copy(event.Clone());
    auto& clone = dynamic_cast<RunFunctionEvent&>(*copy);
    // Calling an empty std::function throws std::bad_function_call, so the clone's closure is
    // checked before it is used.
    ASSERT_TRUE(clone.m_function);
    event.m_function();
    clone.m_function();
    // One call through each event, both on the shared counter: 0 + 1 + 1 = 2.
    EXPECT_EQ(*runs, 2);
    // The two copies share nothing but what the closure captured.
    event.m_function = nullptr;
    EXPECT_TRUE(clone.m_function);
    // Before the reset there were three owners: runs, the event's closure and the clone's closure.
    // Clearing the event's function drops one and leaves 2.
    EXPECT_EQ(runs.use_count(), 2);
}

TEST(RunFunctionEvent, MovesTheClosureIn) {
    auto token = std::make_shared<int>(1);
    std::function<void()> fn = [token] {};
    // The two owners are token itself and the capture held by fn.
    EXPECT_EQ(token.use_count(), 2);
    // If the constructor copied instead of moving, fn would keep its capture alive next to the
    // event's and the count would rise to 3.
    RunFunctionEvent event(std::move(fn));
    EXPECT_EQ(token.use_count(), 2);  // no extra copy of the captures
}

// The meeting screen's requests are built on one thread (engine completions among them)
// and handled on another: each arrives once, whole, after the poster let go of it.
TEST(InMeetingEvents, QueuedFromAnotherThreadArriveWhole) {
    wxEvtHandler sink;
    // Needs no lock: the handlers that write to it run inside ProcessPendingEvents on the test's
    // own thread, after the poster has been joined.
    std::vector<std::string> got;
    // Handlers are bound before the thread starts, so the binding table is not changed while the
    // poster uses the sink. Each one turns its event into a line of text, which lets one
    // comparison cover arrival, order and field values.
    sink.Bind(fwEVT_VIDEO_PAGE_ROLL,
              [&](VideoPageRollEvent& e) { got.push_back("roll " + std::to_string(e.m_direction)); });
    sink.Bind(fwEVT_CAMERA_MUTE, [&](CameraMuteEvent& e) {
        got.push_back(std::string("camera ") + (e.m_muted ? "off" : "on"));
    });
    sink.Bind(fwEVT_HANG_UP, [&](HangupEvent&) { got.push_back("hangup"); });
    sink.Bind(fwEVT_AUDIO_MUTE, [&](AudioMuteEvent& e) {
        got.push_back("audio " + std::to_string(e.m_type) + " " + e.m_uid.utf8_string() +
                      (e.m_muted ? " muted" : " open"));
    });
    sink.Bind(fwEVT_SHOW_TOAST, [&](ToastEvent& e) {
        std::string text = "toast " + e.m_icon.utf8_string() + (e.m_secondDisplay ? " second" : " main");
        // Message lines are appended in their stored order, so a swapped or missing line changes
        // the text.
        for (const wxString& line : e.m_messages) text += " | " + line.utf8_string();
        got.push_back(text);
    });
    sink.Bind(fwEVT_TRANSFER_HOST, [&](TransferHostEvent& e) { got.push_back("host " + e.m_uid); });
    sink.Bind(fwEVT_MEETING_LOCK,
              [&](MeetingLockEvent& e) { got.push_back(std::string("lock ") + (e.m_locked ? "1" : "0")); });
    sink.Bind(fwEVT_UNMUTESELF_DISABLE, [&](UnmuteSelfDisableEvent& e) {
        // The wording is inverted against the flag: m_disabled true reads as "off".
        got.push_back(std::string("unmute-self ") + (e.m_disabled ? "off" : "on"));
    });

    std::thread poster([&sink] {
        // Each built on the stack and handed over as a heap copy, as the posters do.
        VideoPageRollEvent roll(fwEVT_VIDEO_PAGE_ROLL, 0, wxRIGHT);
        // QueueEvent takes ownership of the heap copy and may be called from another thread. The
        // stack event dies when the lambda ends, before any handler runs, so the copy cannot lean
        // on it.
        sink.QueueEvent(roll.Clone());
        CameraMuteEvent camera(fwEVT_CAMERA_MUTE, 0, true);
        sink.QueueEvent(camera.Clone());
        // Carries no fields, so it is created on the heap and handed over directly; the sink
        // deletes it after processing.
        sink.QueueEvent(new HangupEvent());
        AudioMuteEvent audio;
        audio.m_type = 0;
        audio.m_uid = wxString::FromUTF8("user-ü");
        audio.m_muted = true;
        sink.QueueEvent(audio.Clone());
        ToastEvent toast;
        toast.m_messages = {wxString::FromUTF8("已静音"), "line 2"};
        toast.m_icon = "res/toast/mute.png";
        toast.m_secondDisplay = true;
        sink.QueueEvent(toast.Clone());
        TransferHostEvent host(fwEVT_TRANSFER_HOST, 0, "uid-7");
        sink.QueueEvent(host.Clone());
        MeetingLockEvent lock(fwEVT_MEETING_LOCK, 0, true);
        sink.QueueEvent(lock.Clone());
        UnmuteSelfDisableEvent unmute(fwEVT_UNMUTESELF_DISABLE, 0, true);
        sink.QueueEvent(unmute.Clone());
    });
    // Joining first means that all eight events are queued before got is read or the queue is
    // pumped.
    poster.join();
    EXPECT_TRUE(got.empty());  // nothing runs inside the poster's call
    // One pending event per call, as wx hands them out.
    for (int i = 0; i < 100 && got.size() < 8; ++i) {
        sink.ProcessPendingEvents();
    }
    // Comparing whole vectors also proves first-in, first-out delivery. wxRIGHT is 0x20, hence
    // "roll 32". The escapes are UTF-8 bytes: \xC3\xBC is the ü of the uid, and the nine bytes in
    // the toast are its three Chinese characters.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "roll 32", "camera off", "hangup", "audio 0 user-\xC3\xBC muted",
                       "toast res/toast/mute.png second | \xE5\xB7\xB2\xE9\x9D\x99\xE9\x9F\xB3 | line 2",
                       "host uid-7", "lock 1", "unmute-self off"}));
}

}  // namespace
