#include "support/DesktopServices.h"

#include <stdexcept>

#include "service/hostname1.h"
#include "service/screen_saver.h"

namespace Veltrano {
namespace Test {

// The setup lambda and the handlers keep `this`, so the object must stay in place while the
// service runs. Setup runs again at each start of the service and makes a fresh skeleton.
FakeScreenSaver::FakeScreenSaver(const DBusTestBuses& buses) {
    m_service = std::make_unique<DBusServiceThread>(
        buses.SessionAddress(), "org.freedesktop.ScreenSaver", [this](GDBusConnection* connection) {
            OrgFreedesktopScreenSaver* skeleton = org_freedesktop_screen_saver_skeleton_new();
            // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can
            // cast; `this` travels as the user data instead of a capture.
            g_signal_connect(
                skeleton, "handle-inhibit",
                G_CALLBACK(+[](OrgFreedesktopScreenSaver* object, GDBusMethodInvocation* invocation,
                               const gchar* name, const gchar* reason, gpointer self) -> gboolean {
                    auto* fake = static_cast<FakeScreenSaver*>(self);
                    // Recorded before the answer goes out, so a client that has its reply can
                    // count on the call being in the log.
                    fake->m_calls.Add(std::string("Inhibit(") + name + "," + reason + ")");
                    if (fake->m_refuseInhibit) {
                        g_dbus_method_invocation_return_dbus_error(
                            invocation, "org.freedesktop.DBus.Error.AccessDenied", "inhibit refused");
                    } else {
                        org_freedesktop_screen_saver_complete_inhibit(object, invocation, fake->m_cookie);
                    }
                    // TRUE tells GDBus that the call was handled. Either branch above has answered
                    // the invocation, and it must be answered once.
                    return TRUE;
                }),
                this);
            g_signal_connect(
                skeleton, "handle-un-inhibit",
                G_CALLBACK(+[](OrgFreedesktopScreenSaver* object, GDBusMethodInvocation* invocation,
                               guint cookie, gpointer self) -> gboolean {
                    // With the default cookie, releasing an inhibit is logged as "UnInhibit(7)".
                    static_cast<FakeScreenSaver*>(self)->m_calls.Add("UnInhibit(" + std::to_string(cookie) +
                                                                     ")");
                    org_freedesktop_screen_saver_complete_un_inhibit(object, invocation);
                    return TRUE;
                }),
                this);
            g_signal_connect(
                skeleton, "handle-set-timeout",
                G_CALLBACK(+[](OrgFreedesktopScreenSaver* object, GDBusMethodInvocation* invocation,
                               guint seconds, guint interval, gboolean blank, gpointer self) -> gboolean {
                    // For example, 600 seconds, interval 0 and blanking on are logged as
                    // "SetTimeout(600,0,true)".
                    static_cast<FakeScreenSaver*>(self)->m_calls.Add("SetTimeout(" + std::to_string(seconds) +
                                                                     "," + std::to_string(interval) + "," +
                                                                     (blank ? "true" : "false") + ")");
                    org_freedesktop_screen_saver_complete_set_timeout(object, invocation);
                    return TRUE;
                }),
                this);
            g_signal_connect(skeleton, "handle-simulate-user-activity",
                             G_CALLBACK(+[](OrgFreedesktopScreenSaver* object,
                                            GDBusMethodInvocation* invocation, gpointer self) -> gboolean {
                                 static_cast<FakeScreenSaver*>(self)->m_calls.Add("SimulateUserActivity()");
                                 org_freedesktop_screen_saver_complete_simulate_user_activity(object,
                                                                                              invocation);
                                 return TRUE;
                             }),
                             this);
            return ExportSkeleton(skeleton, connection, "/org/freedesktop/ScreenSaver");
        });
}

// Joins the service thread before the members go, since a handler may still be using the log.
FakeScreenSaver::~FakeScreenSaver() {
    Stop();
}
void FakeScreenSaver::Start() {
    m_service->Start();
}
void FakeScreenSaver::Stop() {
    m_service->Stop();
}

FakeHostname1::FakeHostname1(const DBusTestBuses& buses, std::string staticHostname,
                             std::string prettyHostname)
    : m_static(std::move(staticHostname)), m_pretty(std::move(prettyHostname)) {
    m_service = std::make_unique<DBusServiceThread>(
        buses.SystemAddress(), "org.freedesktop.hostname1", [this](GDBusConnection* connection) {
            OrgFreedesktopHostname1* skeleton = org_freedesktop_hostname1_skeleton_new();
            // Set before the export, so the first client to read the properties finds both. The
            // skeleton answers property reads by itself, without handlers.
            org_freedesktop_hostname1_set_static_hostname(skeleton, m_static.c_str());
            org_freedesktop_hostname1_set_pretty_hostname(skeleton, m_pretty.c_str());
            return ExportSkeleton(skeleton, connection, "/org/freedesktop/hostname1");
        });
}

FakeHostname1::~FakeHostname1() {
    Stop();
}
void FakeHostname1::Start() {
    m_service->Start();
}
void FakeHostname1::Stop() {
    m_service->Stop();
}

}  // namespace Test
}  // namespace Veltrano
