// The generated bindings against services made from their own skeletons on a
// private pair of buses: names, signatures and property names of the interface
// descriptions, and how the proxies behave when a service or a bus is missing.
#include <gtest/gtest.h>

#include "service/hostname1.h"
#include "service/screen_saver.h"
#include "support/DBusTestBus.h"
#include "support/DesktopServices.h"

using namespace Veltrano::Test;

namespace {

// Creates the proxy synchronously. The caller owns the returned reference and drops it with
// g_object_unref. On failure the result is null and the reason goes to *error, which GLib requires
// to be null on entry.
OrgFreedesktopScreenSaver* ScreenSaverProxy(GError** error) {
    return org_freedesktop_screen_saver_proxy_new_for_bus_sync(
        G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_NONE, "org.freedesktop.ScreenSaver",
        "/org/freedesktop/ScreenSaver", nullptr, error);
}

OrgFreedesktopHostname1* HostnameProxy(GError** error) {
    return org_freedesktop_hostname1_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE,
                                                            "org.freedesktop.hostname1",
                                                            "/org/freedesktop/hostname1", nullptr, error);
}

}  // namespace

TEST(DBusBindings, ProxiesReachServicesBuiltFromTheSkeletons) {
    DBusTestBuses buses;
    buses.Start();
    FakeScreenSaver screenSaver(buses);
    screenSaver.SetCookie(42);
    screenSaver.Start();
    FakeHostname1 hostname(buses, "static-host", "Pretty Host");
    hostname.Start();

    GError* error = nullptr;
    OrgFreedesktopHostname1* host = HostnameProxy(&error);
    // The streamed message is evaluated only when the assertion fails, so error is not
    // dereferenced while it is still null.
    ASSERT_NE(host, nullptr) << error->message;
    // Both getters return strings from the proxy's property cache, still owned by the proxy, so
    // they are compared before the unref.
    EXPECT_STREQ(org_freedesktop_hostname1_get_static_hostname(host), "static-host");
    EXPECT_STREQ(org_freedesktop_hostname1_get_pretty_hostname(host), "Pretty Host");
    g_object_unref(host);

    OrgFreedesktopScreenSaver* proxy = ScreenSaverProxy(&error);
    ASSERT_NE(proxy, nullptr) << error->message;
    guint cookie = 0;
    ASSERT_TRUE(
        org_freedesktop_screen_saver_call_inhibit_sync(proxy, "app", "why", &cookie, nullptr, &error));
    EXPECT_EQ(cookie, 42u);
    ASSERT_TRUE(org_freedesktop_screen_saver_call_set_timeout_sync(proxy, 300, 60, TRUE, nullptr, &error));
    ASSERT_TRUE(org_freedesktop_screen_saver_call_simulate_user_activity_sync(proxy, nullptr, &error));
    ASSERT_TRUE(org_freedesktop_screen_saver_call_un_inhibit_sync(proxy, 42, nullptr, &error));
    g_object_unref(proxy);

    // The recorded list is compared whole, so the order counts too: the cookie 42 handed out by
    // Inhibit has to come back as UnInhibit(42), and TRUE arrives as true.
    EXPECT_EQ(screenSaver.Calls().Calls(),
              (std::vector<std::string>{"Inhibit(app,why)", "SetTimeout(300,60,true)",
                                        "SimulateUserActivity()", "UnInhibit(42)"}));
}

TEST(DBusBindings, AbsentServicesGiveProxiesWithNothingBehindThem) {
    DBusTestBuses buses;
    buses.Start();

    GError* error = nullptr;
    OrgFreedesktopHostname1* host = HostnameProxy(&error);
    // GDBus builds a proxy even when nobody owns the name. The absence shows only afterwards, as a
    // null cached property here and as a failed method call below.
    ASSERT_NE(host, nullptr) << error->message;
    EXPECT_EQ(org_freedesktop_hostname1_get_pretty_hostname(host), nullptr);
    g_object_unref(host);

    OrgFreedesktopScreenSaver* proxy = ScreenSaverProxy(&error);
    ASSERT_NE(proxy, nullptr) << error->message;
    // A value the service never sends: finding 12345 again after the failed call shows that the
    // out parameter was left untouched.
    guint cookie = 12345;
    EXPECT_FALSE(
        org_freedesktop_screen_saver_call_inhibit_sync(proxy, "app", "why", &cookie, nullptr, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->message), "");
    EXPECT_EQ(cookie, 12345u);
    g_clear_error(&error);
    g_object_unref(proxy);
}

TEST(DBusBindings, UnreachableBusesGiveNoProxy) {
    DBusTestBuses buses;
    buses.MakeUnreachable(G_BUS_TYPE_SESSION);
    buses.MakeUnreachable(G_BUS_TYPE_SYSTEM);

    GError* error = nullptr;
    EXPECT_EQ(HostnameProxy(&error), nullptr);
    ASSERT_NE(error, nullptr);
    // Frees the first error and sets the pointer back to null. Without this the second call would
    // start with an error already set, and the assertion after it could pass on the old one.
    g_clear_error(&error);
    EXPECT_EQ(ScreenSaverProxy(&error), nullptr);
    ASSERT_NE(error, nullptr);
    g_clear_error(&error);
}
