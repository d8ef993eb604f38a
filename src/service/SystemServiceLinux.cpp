#include "service/SystemServiceLinux.h"

#include <gio/gio.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "service/hostname1.h"
#include "service/screen_saver.h"

namespace Veltrano {

namespace {

const char* const SCREEN_SAVER_NAME = "org.freedesktop.ScreenSaver";
const char* const SCREEN_SAVER_PATH = "/org/freedesktop/ScreenSaver";
const char* const INHIBIT_APPLICATION = "veltrano";
const char* const INHIBIT_REASON = "In meeting";
const char* const HOSTNAME_NAME = "org.freedesktop.hostname1";
const char* const HOSTNAME_PATH = "/org/freedesktop/hostname1";

// Sets the Deepin dock's hide mode. The program runs without a shell and is not
// awaited; a desktop without the dock (or without gsettings) changes nothing.
void SetDockHideMode(const char* mode) {
    const char* const argv[] = {"gsettings", "set", "com.deepin.dde.dock", "hide-mode", mode, nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
}

// Owns a GObject reference or a GError for the length of one call.
struct ObjectRef {
    explicit ObjectRef(gpointer p) : object(p) {}
    ~ObjectRef() {
        if (object) {
            g_object_unref(object);
        }
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    gpointer object;
};

struct ErrorRef {
    ~ErrorRef() { g_clear_error(&error); }
    const char* Message() const { return error && error->message ? error->message : ""; }
    GError* error = nullptr;
};

void LogProxyFailure(const ErrorRef& error) {
    wxLogError("Failed to create proxy. Reason: %s.", wxString::FromUTF8(error.Message()));
}

OrgFreedesktopScreenSaver* NewScreenSaverProxy(ErrorRef& error) {
    return org_freedesktop_screen_saver_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_NONE,
                                                               SCREEN_SAVER_NAME, SCREEN_SAVER_PATH, nullptr,
                                                               &error.error);
}

}  // namespace

void SystemService::InhibitScreenSaver() {
    SetDockHideMode("smart-hide");

    // One inhibit at a time: a second one would replace the cookie and leave the
    // first inhibit in force with nothing left to release it.
    if (m_inhibitHeld) {
        wxLogInfo("Screen saver already inhibited (cookie %u).", m_inhibitCookie);
        return;
    }

    ErrorRef error;
    OrgFreedesktopScreenSaver* proxy = NewScreenSaverProxy(error);
    if (!proxy) {
        LogProxyFailure(error);
        return;
    }
    ObjectRef proxyRef(proxy);

    guint cookie = 0;
    if (!org_freedesktop_screen_saver_call_inhibit_sync(proxy, INHIBIT_APPLICATION, INHIBIT_REASON, &cookie,
                                                        nullptr, &error.error)) {
        wxLogError("Failed inhibit");
        return;
    }
    m_inhibitCookie = cookie;
    m_inhibitHeld = true;
}

void SystemService::UnInhibitScreenSaver() {
    SetDockHideMode("keep-showing");

    // Only a cookie that a successful Inhibit returned is ever sent back.
    if (!m_inhibitHeld) {
        return;
    }

    ErrorRef error;
    OrgFreedesktopScreenSaver* proxy = NewScreenSaverProxy(error);
    if (!proxy) {
        // Nothing was sent: the inhibit stays held and the next release tries again.
        LogProxyFailure(error);
        return;
    }
    ObjectRef proxyRef(proxy);

    // The inhibit counts as released whatever the answer: a refused cookie is of no
    // further use, and keeping it would block the next meeting's inhibit.
    m_inhibitHeld = false;
    if (!org_freedesktop_screen_saver_call_un_inhibit_sync(proxy, m_inhibitCookie, nullptr, &error.error)) {
        wxLogError("Failed inhibit");
    }
}

std::string SystemService::GetHostname() {
    ErrorRef error;
    OrgFreedesktopHostname1* proxy = org_freedesktop_hostname1_proxy_new_for_bus_sync(
        G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE, HOSTNAME_NAME, HOSTNAME_PATH, nullptr, &error.error);
    if (!proxy) {
        LogProxyFailure(error);
        return std::string();
    }
    ObjectRef proxyRef(proxy);

    const gchar* pretty = org_freedesktop_hostname1_get_pretty_hostname(proxy);
    if (pretty && *pretty) {
        return std::string(pretty);
    }
    return wxGetHostName().utf8_string();
}

}  // namespace Veltrano
