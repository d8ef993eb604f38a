/*
 * Checks how the screen saver is inhibited and released, how the dock's hide mode is set, and
 * where the host name comes from, against fake D-Bus services and a fake gsettings. Inhibit and
 * release calls return at once and are carried out on the service's worker, so the tests wait with
 * Made() before they read what the fake screen saver recorded. Dock commands are separate programs
 * with a wait of their own. Faults are set up first: a bus out of reach, a refusing service, an
 * empty program path. The captured log then shows what was reported.
 */
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <wx/utils.h>

#include "service/SystemServiceLinux.h"
#include "support/DBusTestBus.h"
#include "support/DesktopServices.h"
#include "support/FakePrograms.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

const std::string SMART_HIDE = "set com.deepin.dde.dock hide-mode smart-hide";
const std::string KEEP_SHOWING = "set com.deepin.dde.dock hide-mode keep-showing";
const std::string INHIBIT = "Inhibit(veltrano,In meeting)";

using Calls = std::vector<std::string>;

// The calls asked for so far have been made on the service's worker.
::testing::AssertionResult Made(SystemService& service) {
    // WaitIdle reports false when the bound runs out, and that becomes a failed assertion with its
    // own text, so a stuck worker reads differently from a wrong list of calls.
    if (service.WaitIdle(std::chrono::milliseconds(WaitBoundMs(10000)))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the screen saver calls were not made in time";
}

// The buses must run before a fake service is put on them, so SetUp starts them ahead of the test
// body. Fakes and services made in the body are destroyed before these members, while the buses
// still exist.
class SystemService_ : public ::testing::Test {
protected:
    void SetUp() override { buses.Start(); }

    DBusTestBuses buses;
    FakePrograms programs;
};

}  // namespace

// The parameter is the cookie the fake hands out. Code that took some cookie value to mean
// "nothing held" would fail for that value.
class SystemServiceCookie : public SystemService_, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SystemServiceCookie, InhibitsWithTheDockHiddenAndReleasesTheSameCookie) {
    FakeScreenSaver screenSaver(buses);
    screenSaver.SetCookie(GetParam());
    screenSaver.Start();
    SystemService service;

    service.InhibitScreenSaver();
    ASSERT_TRUE(Made(service));
    EXPECT_EQ(screenSaver.Calls().Calls(), Calls{INHIBIT});
    EXPECT_TRUE(service.IsInhibited());
    // Made() covers the screen saver calls, not the gsettings program. Waiting here, before the
    // release starts the second command, also fixes the order that the last check compares:
    // smart-hide, then keep-showing.
    ASSERT_TRUE(programs.WaitForGsettingsCalls(1));

    service.UnInhibitScreenSaver();
    ASSERT_TRUE(Made(service));
    EXPECT_EQ(screenSaver.Calls().Calls(), (Calls{INHIBIT, "UnInhibit(" + std::to_string(GetParam()) + ")"}));
    EXPECT_FALSE(service.IsInhibited());
    ASSERT_TRUE(programs.WaitForGsettingsCalls(2));
    EXPECT_EQ(programs.GsettingsCalls(), (Calls{SMART_HIDE, KEEP_SHOWING}));
}

// Cookie 0 is a cookie like any other.
INSTANTIATE_TEST_SUITE_P(Cookies, SystemServiceCookie, ::testing::Values(0u, 7u));

TEST_F(SystemService_, SecondInhibitKeepsTheFirstCookieAndOneReleaseEndsIt) {
    FakeScreenSaver screenSaver(buses);
    screenSaver.Start();
    SystemService service;

    // Made() must come before the cookie changes to 8, or the first call could already get 8. A
    // second Inhibit on the bus would show as another entry in the list, and a replaced cookie as
    // UnInhibit(8).
    screenSaver.SetCookie(7);
    service.InhibitScreenSaver();
    ASSERT_TRUE(Made(service));
    screenSaver.SetCookie(8);
    service.InhibitScreenSaver();
    service.UnInhibitScreenSaver();
    service.UnInhibitScreenSaver();
    ASSERT_TRUE(Made(service));

    EXPECT_EQ(screenSaver.Calls().Calls(), (Calls{INHIBIT, "UnInhibit(7)"}));
    // The dock commands are not merged as the bus calls are: two inhibits and two releases start
    // four commands. Only their number is checked, since nothing here waits between them.
    ASSERT_TRUE(programs.WaitForGsettingsCalls(4));
}

TEST_F(SystemService_, FailedInhibitLeavesNothingToRelease) {
    FakeScreenSaver screenSaver(buses);
    screenSaver.Start();
    // A complete inhibit and release comes first, so that a used cookie exists which a careless
    // release after the refused inhibit could send again.
    SystemService service;
    service.InhibitScreenSaver();
    service.UnInhibitScreenSaver();
    ASSERT_TRUE(Made(service));

    screenSaver.SetRefuseInhibit(true);
    LogCapture log;
    service.InhibitScreenSaver();
    service.UnInhibitScreenSaver();
    ASSERT_TRUE(Made(service));

    EXPECT_TRUE(log.Contains("Failed inhibit", wxLOG_Error));
    // The earlier cookie 7 is not sent a second time.
    EXPECT_EQ(screenSaver.Calls().Calls(), (Calls{INHIBIT, "UnInhibit(7)", INHIBIT}));
}

TEST_F(SystemService_, MissingGsettingsDoesNotStopTheInhibit) {
    FakeScreenSaver screenSaver(buses);
    screenSaver.Start();
    // The path is emptied before the service gets its first call, so that the start of gsettings
    // fails. The bus calls must still come through in full.
    programs.UseEmptyPath();
    SystemService service;

    service.InhibitScreenSaver();
    service.UnInhibitScreenSaver();
    ASSERT_TRUE(Made(service));

    EXPECT_EQ(screenSaver.Calls().Calls(), (Calls{INHIBIT, "UnInhibit(7)"}));
}

// The common desktop has no such dock: nothing is run for it (no gsettings start is tried,
// so none can complain on the terminal), the log says so once at Info, and the screen saver
// is inhibited and released as usual.
TEST_F(SystemService_, ADesktopWithoutTheDockIsToldOnceInTheLogAndLeftAlone) {
    programs.WithoutDockSchema();
    programs.UseEmptyPath();  // a start of gsettings would now log that it failed
    FakeScreenSaver screenSaver(buses);
    screenSaver.Start();
    LogCapture log;
    SystemService service;

    // Five dock requests are made in all: two inhibits, two releases and one direct call to
    // SetDockHideMode. The single line expected below therefore shows that the notice is given
    // once for the whole run and not once per request.
    for (int meeting = 0; meeting < 2; ++meeting) {
        service.InhibitScreenSaver();
        service.UnInhibitScreenSaver();
    }
    SystemService::SetDockHideMode(SystemService::DOCK_SMART_HIDE);
    ASSERT_TRUE(Made(service));

    EXPECT_EQ(screenSaver.Calls().Calls(), (Calls{INHIBIT, "UnInhibit(7)", INHIBIT, "UnInhibit(7)"}));
    EXPECT_FALSE(log.Contains("gsettings")) << log.All();
    int said = 0;
    for (const auto& line : log.Lines()) {
        if (line.text.find("com.deepin.dde.dock") != std::string::npos) {
            EXPECT_EQ(line.level, wxLOG_Info) << line.text;
            ++said;
        }
    }
    EXPECT_EQ(said, 1) << log.All();
}

TEST_F(SystemService_, NoScreenSaverServiceLogsAndHoldsNothing) {
    // The session bus runs but no FakeScreenSaver is started on it, so the call itself fails. This
    // differs from the next test, where not even the proxy can be made.
    LogCapture log;
    SystemService service;
    service.InhibitScreenSaver();
    ASSERT_TRUE(Made(service));
    EXPECT_FALSE(service.IsInhibited());
    EXPECT_TRUE(log.Contains("Failed inhibit", wxLOG_Error));
    // The dock command was started all the same.
    ASSERT_TRUE(programs.WaitForGsettingsCalls(1));
    EXPECT_EQ(programs.GsettingsCalls(), Calls{SMART_HIDE});
}

// The fixture is not used because its SetUp would start the buses, while this test needs the
// session bus out of reach from the outset.
TEST(SystemService, UnreachableSessionBusLogsTheReasonAndStillSetsTheDock) {
    DBusTestBuses buses;
    buses.MakeUnreachable(G_BUS_TYPE_SESSION);
    FakePrograms programs;
    LogCapture log;
    SystemService service;

    service.InhibitScreenSaver();
    ASSERT_TRUE(Made(service));

    EXPECT_FALSE(service.IsInhibited());
    EXPECT_TRUE(log.Contains("Failed to create proxy. Reason: ", wxLOG_Error)) << log.All();
    ASSERT_TRUE(programs.WaitForGsettingsCalls(1));
}

// With expectSystemName the answer must equal wxGetHostName(), otherwise the pretty name byte for
// byte. The label becomes part of the test's name, where GoogleTest takes no spaces or
// punctuation, so it is kept to letters and digits.
struct HostnameCase {
    const char* label;
    bool serviceRuns;
    std::string pretty;
    bool expectSystemName;
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const HostnameCase& c, std::ostream* os) {
    *os << c.label;
}

class SystemServiceHostname : public SystemService_, public ::testing::WithParamInterface<HostnameCase> {};

TEST_P(SystemServiceHostname, PrettyNameWhenSetElseTheSystemName) {
    const HostnameCase& c = GetParam();
    // The static name differs from both accepted answers, so returning it would fail in every
    // case.
    FakeHostname1 hostname(buses, "static-name", c.pretty);
    if (c.serviceRuns) {
        hostname.Start();
    }
    EXPECT_EQ(SystemService::GetHostname(), c.expectSystemName ? wxGetHostName().utf8_string() : c.pretty);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemServiceHostname,
    ::testing::Values(HostnameCase{"Utf8WithSpaces", true,
                                   "Salle de r\xC3\xA9union \xE4\xBC\x9A\xE8\xAE\xAE 1", false},
                      HostnameCase{"QuotesAndBraces", true, "x\",\"sn\":\"OTHER{}", false},
                      HostnameCase{"Empty", true, "", true}, HostnameCase{"NoService", false, "", true}),
    [](const ::testing::TestParamInfo<HostnameCase>& info) { return std::string(info.param.label); });

// An unreachable bus is not treated like a missing service: there the system name stands in, here
// the result stays empty.
TEST(SystemService, UnreachableSystemBusGivesAnEmptyNameAndOneErrorLine) {
    DBusTestBuses buses;
    buses.MakeUnreachable(G_BUS_TYPE_SYSTEM);
    LogCapture log;

    EXPECT_EQ(SystemService::GetHostname(), "");

    size_t errors = 0;
    for (const auto& line : log.Lines()) {
        errors += line.level == wxLOG_Error ? 1 : 0;
    }
    EXPECT_EQ(errors, 1u);
    EXPECT_TRUE(log.Contains("Failed to create proxy. Reason: ", wxLOG_Error));
}

TEST_F(SystemService_, HostnameFromAWorkerThread) {
    FakeHostname1 hostname(buses, "static-name", "room-1");
    hostname.Start();
    std::string name;
    std::thread worker([&] { name = SystemService::GetHostname(); });
    // The join comes before name is read, so the worker's write is complete and visible to this
    // thread.
    worker.join();
    EXPECT_EQ(name, "room-1");
}

// Without a session bus GIO starts dbus-launch for one and waits for it (here one that hangs):
// the caller of the inhibit and the release never waits with it. The calls end once the
// launch does, with the failure in the log.
TEST(SystemService, AHangingStartOfTheSessionBusHoldsUpNoCaller) {
    // The hanging start is declared before the service and so outlives it. It must also be in
    // place before the first inhibit, which is what makes GIO look for a bus.
    HangingBusStart hanging(G_BUS_TYPE_SESSION);
    LogCapture log;
    SystemService service;

    // On a thread of the test's own, so that a caller that waits shows as one still inside.
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    std::thread caller([&] {
        service.InhibitScreenSaver();
        service.UnInhibitScreenSaver();
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
        changed.notify_all();
    });
    const auto bound = std::chrono::milliseconds(WaitBoundMs(10000));
    // The launch is under way (and hangs) ...
    ASSERT_GT(hanging.WaitLaunched(static_cast<int>(bound.count())), 0) << "GIO did not start dbus-launch: "
                                                                        << log.All();
    {
        // ... and the caller has come back all the same.
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a caller that finished before this wait began: its notification is
        // lost, but returned is already true.
        EXPECT_TRUE(changed.wait_for(lock, bound, [&] { return returned; })) << "the caller waits for the bus";
    }
    // The caller's return proves something only if the launch was still hanging at that moment.
    EXPECT_TRUE(hanging.Hangs()) << "dbus-launch ended before the check";
    // Releasing before the join lets even a caller that did wait for the bus come back, so a
    // failure is reported and the test does not hang.
    hanging.Release();
    caller.join();
    EXPECT_TRUE(Made(service));
    EXPECT_FALSE(service.IsInhibited());
    EXPECT_TRUE(log.Contains("Failed to create proxy. Reason: ", wxLOG_Error)) << log.All();
}
