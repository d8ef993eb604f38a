#include "service/SystemServiceLinux.h"

#include <condition_variable>
#include <mutex>

#include <gio/gio.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "service/GErrorHolder.h"
#include "service/hostname1.h"
#include "service/screen_saver.h"
#include "util/ChildProcess.h"
#include "util/Log.h"

namespace Veltrano {

namespace {

const char* const SCREEN_SAVER_NAME = "org.freedesktop.ScreenSaver";
const char* const SCREEN_SAVER_PATH = "/org/freedesktop/ScreenSaver";
const char* const INHIBIT_APPLICATION = "veltrano";
const char* const INHIBIT_REASON = "In meeting";
const char* const HOSTNAME_NAME = "org.freedesktop.hostname1";
const char* const HOSTNAME_PATH = "/org/freedesktop/hostname1";

const char* const DOCK_SCHEMA = "com.deepin.dde.dock";

// Whether the desktop has the dock's settings (its schema is installed). Looked up once per
// process; without them, said once in the log.
bool DesktopHasDock() {
    static const bool has = [] {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, DOCK_SCHEMA, TRUE) : nullptr;
        if (!schema) {
            VLOG_INFO("The desktop has no dock settings (no schema %s): the dock's hide mode is left alone.",
                      DOCK_SCHEMA);
            return false;
        }
        g_settings_schema_unref(schema);
        return true;
    }();
    return has;
}

void LogProxyFailure(const wxString& reason) {
    VLOG_ERROR("Failed to create proxy. Reason: %s.", reason);
}

void LogProxyFailure(const GErrorHolder& error) {
    LogProxyFailure(error.Message());
}

// A proxy of the given binding for one call; logs why when it cannot be made.
template <typename T>
class Proxy {
public:
    Proxy(T* proxy, const GErrorHolder& error) : m_proxy(proxy) {
        if (!m_proxy) {
            LogProxyFailure(error);
        }
    }
    ~Proxy() {
        if (m_proxy) {
            g_object_unref(m_proxy);
        }
    }
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    T* get() const { return m_proxy; }
    explicit operator bool() const { return m_proxy != nullptr; }

private:
    T* m_proxy;
};

// A screen-saver proxy on the session bus.
OrgFreedesktopScreenSaver* NewScreenSaverProxy(GErrorHolder& error) {
    return org_freedesktop_screen_saver_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_NONE,
                                                               SCREEN_SAVER_NAME, SCREEN_SAVER_PATH, nullptr,
                                                               &error.error);
}

}  // namespace

const char* const SystemService::DOCK_SMART_HIDE = "smart-hide";
const char* const SystemService::DOCK_KEEP_SHOWING = "keep-showing";

void SystemService::SetDockHideMode(const char* mode) {
    if (DesktopHasDock()) {
        RunDetached({"gsettings", "set", DOCK_SCHEMA, "hide-mode", mode});
    }
}

struct SystemService::Inhibit {
    uint32_t cookie = 0;  // the worker's only
    std::atomic<bool> held{false};

    void Take();
    void Release();
};

SystemService::SystemService()
    : m_inhibit(std::make_shared<Inhibit>()), m_calls("Screen saver call", Fenwyr::CallQueue::Counted::No) {}

SystemService::~SystemService() = default;

void SystemService::InhibitScreenSaver() {
    SetDockHideMode(DOCK_SMART_HIDE);
    m_calls.Post([inhibit = m_inhibit] { inhibit->Take(); });
}

void SystemService::UnInhibitScreenSaver() {
    SetDockHideMode(DOCK_KEEP_SHOWING);
    m_calls.Post([inhibit = m_inhibit] { inhibit->Release(); });
}

bool SystemService::WaitIdle(std::chrono::milliseconds wait) {
    return m_calls.WaitIdle(wait);
}

bool SystemService::IsInhibited() const {
    return m_inhibit->held.load();
}

void SystemService::Inhibit::Take() {
    // One inhibit at a time: a second one would replace the cookie and leave the
    // first inhibit in force with nothing left to release it.
    if (held) {
        VLOG_INFO("Screen saver already inhibited (cookie %u).", cookie);
        return;
    }

    GErrorHolder error;
    Proxy<OrgFreedesktopScreenSaver> proxy(NewScreenSaverProxy(error), error);
    if (!proxy) {
        return;
    }
    guint newCookie = 0;
    if (!org_freedesktop_screen_saver_call_inhibit_sync(proxy.get(), INHIBIT_APPLICATION, INHIBIT_REASON,
                                                        &newCookie, nullptr, &error.error)) {
        VLOG_ERROR("Failed inhibit");
        return;
    }
    cookie = newCookie;
    held = true;
}

void SystemService::Inhibit::Release() {
    // Only a cookie that a successful Inhibit returned is ever sent back.
    if (!held) {
        return;
    }

    GErrorHolder error;
    Proxy<OrgFreedesktopScreenSaver> proxy(NewScreenSaverProxy(error), error);
    if (!proxy) {
        // Nothing was sent: the inhibit stays held and the next release tries again.
        return;
    }

    // The inhibit counts as released whatever the answer: a refused cookie is of no
    // further use, and keeping it would block the next meeting's inhibit.
    held = false;
    if (!org_freedesktop_screen_saver_call_un_inhibit_sync(proxy.get(), cookie, nullptr,
                                                           &error.error)) {
        VLOG_ERROR("Failed inhibit");
    }
}

namespace {

// The host name; when the system bus gives no proxy, an empty name and the reason in `failure`,
// for the caller to log: a worker the toolkit did not start logs nothing through it.
std::string ReadHostname(std::string& failure) {
    GErrorHolder error;
    OrgFreedesktopHostname1* made = org_freedesktop_hostname1_proxy_new_for_bus_sync(
        G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE, HOSTNAME_NAME, HOSTNAME_PATH, nullptr, &error.error);
    if (!made) {
        failure = error.Message().utf8_string();
        return std::string();
    }
    Proxy<OrgFreedesktopHostname1> proxy(made, error);
    const gchar* pretty = org_freedesktop_hostname1_get_pretty_hostname(proxy.get());
    if (pretty && *pretty) {
        return std::string(pretty);
    }
    return wxGetHostName().utf8_string();
}

void LogHostnameFailure(const std::string& failure) {
    if (!failure.empty()) {
        LogProxyFailure(wxString::FromUTF8(failure));
    }
}

}  // namespace

std::string SystemService::GetHostname() {
    std::string failure;
    const std::string name = ReadHostname(failure);
    LogHostnameFailure(failure);
    return name;
}

struct SystemService::HostnameLookup::State {
    std::mutex mutex;
    bool dropped = false;  // written on the GUI thread, under the mutex
    std::function<void(const std::string&)> done;
};

SystemService::HostnameLookup::HostnameLookup(std::shared_ptr<State> state) : m_state(std::move(state)) {}

SystemService::HostnameLookup::~HostnameLookup() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->dropped = true;
}

namespace {

// One worker for every lookup, in the order asked for; not counted: one stuck on a bus that
// does not answer holds up nothing at the end.
Fenwyr::CallQueue& Lookups() {
    static Fenwyr::CallQueue lookups("Host name lookup", Fenwyr::CallQueue::Counted::No);
    return lookups;
}

}  // namespace

struct SystemService::HostnameRead::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool abandoned = false;
    std::string name;
    std::string failure;
};

SystemService::HostnameRead::HostnameRead() : m_state(std::make_shared<State>()) {}

std::string SystemService::HostnameRead::Read() {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->abandoned) {
            return std::string();
        }
        m_state->done = false;
    }
    Lookups().Post([state = m_state] {
        std::string failure;
        const std::string name = ReadHostname(failure);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->name = name;
        state->failure = failure;
        state->done = true;
        state->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_state->done || m_state->abandoned; });
    if (!m_state->done) {
        return std::string();
    }
    const std::string failure = m_state->failure;
    const std::string name = m_state->name;
    lock.unlock();
    LogHostnameFailure(failure);
    return name;
}

void SystemService::HostnameRead::Abandon() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->abandoned = true;
    m_state->changed.notify_all();
}

std::unique_ptr<SystemService::HostnameLookup> SystemService::GetHostnameLater(
    std::function<void(const std::string&)> done) {
    Fenwyr::CallQueue& lookups = Lookups();
    auto state = std::make_shared<HostnameLookup::State>();
    state->done = std::move(done);
    lookups.Post([state] {
        std::string failure;
        const std::string name = ReadHostname(failure);
        // Under the lock, the lookup is still held, so the application (which outlives the
        // windows holding lookups) is there to take the step.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->dropped || !wxTheApp) {
            return;
        }
        wxTheApp->CallAfter([state, name, failure] {
            LogHostnameFailure(failure);
            // The GUI thread's own flag: no lock needed to read it here.
            if (!state->dropped && state->done) {
                state->done(name);
            }
        });
    });
    return std::make_unique<HostnameLookup>(state);
}

}  // namespace Veltrano
