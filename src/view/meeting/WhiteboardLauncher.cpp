/*
 * Builds the whiteboard program's link from percent-encoded values and keeps the program running
 * while it is wanted. WhiteboardProgram asks for fresh link values at each start, and the child's
 * end comes back through OnExit. The restart policy turns that end into a delay or into giving up,
 * and a one-shot timer then leads back to Start.
 */
#include "view/meeting/WhiteboardLauncher.h"

#include <signal.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <Poco/URI.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/time.h>
#include <wx/log.h>
#include <wx/window.h>

#include "util/Deployment.h"
#include "util/Log.h"
#include "util/Secret.h"

namespace Veltrano {
namespace Fenwyr {

const char* const WHITEBOARD_PROGRAM = "kw/VexWhiteboard";

namespace {

// Every character a URI gives a meaning to, encoded on top of Poco's always-encoded set.
const char* const RESERVED = "!#$&'()*+,/:;=?@[]%\"<>\\^`{|} ";

}  // namespace

// Poco appends to its output string, so the result starts out empty.
std::string PercentEncode(const std::string& value) {
    std::string out;
    Poco::URI::encode(value, RESERVED, out);
    return out;
}

// The web domain goes in as it is and the owner as a plain number; the other values are encoded. A
// user name "A&B" becomes "A%26B" and so cannot start a parameter of its own.
std::string BuildWhiteboardLink(const WhiteboardLinkValues& v) {
    std::string link = "kw1602://" + v.webDomain + "/init";
    link += "?room_id=" + PercentEncode(v.inviteCode);
    link += "&srv_addr=" + PercentEncode(v.dataServer);
    link += "&user_name=" + PercentEncode(v.userName);
    link += "&rsc_host=" + PercentEncode(v.confServiceUrl);
    link += "&token=" + PercentEncode(v.accessToken);
    link += "&user_id=" + PercentEncode(v.deviceEndpointId);
    link += "&endpointid=" + PercentEncode(v.memberUid);
    link += "&owner=" + std::to_string(v.owner);
    return link;
}

// The token runs from behind "&token=" to the next "&" or to the end of the link. Encoded values
// hold no bare "&", so the cut cannot fall inside the token. A link without the key comes back
// unchanged.
std::string MaskWhiteboardLink(const std::string& link) {
    const std::string key = "&token=";
    const size_t start = link.find(key);
    if (start == std::string::npos) {
        return link;
    }
    const size_t value = start + key.size();
    const size_t end = link.find('&', value);
    const std::string token = link.substr(value, end == std::string::npos ? std::string::npos : end - value);
    return link.substr(0, value) + MaskSecret(token) + (end == std::string::npos ? "" : link.substr(end));
}

// A value with a host part yields its authority, so a port such as 8443 is kept. A bare host name
// parses without a host and is returned as configured, as is a value that Poco rejects.
std::string WhiteboardWebDomain() {
    const std::string webHost = Deployment::Current()->GetString("webHost");
    try {
        const Poco::URI uri(webHost);
        if (!uri.getHost().empty()) {
            return uri.getAuthority();
        }
    } catch (const std::exception& e) {
        VLOG_WARNING("webHost is no link: %s", e.what());
    }
    return webHost;
}

// An X11 id exists only once the widget is realized and only on the X11 backend; on Wayland, for
// one, the result is 0.
long NativeOwnerOf(wxWindow* window) {
    if (!window) {
        return 0;
    }
    GtkWidget* widget = window->GetHandle();
    if (!widget || !gtk_widget_get_realized(widget)) {
        return 0;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) {
        return 0;
    }
    return static_cast<long>(gdk_x11_window_get_xid(gdkWindow));
}

// With the default times, quick exits one to four give 1000, 2000, 4000 and 8000 ms, and the fifth
// gives -1. A run of 10000 ms or more clears the count.
long WhiteboardRestartPolicy::OnExited(wxLongLong nowMs) {
    if (nowMs - m_startedAt >= m_quickRun) {
        m_quickExits = 0;
        return m_baseDelay;
    }
    ++m_quickExits;
    if (m_quickExits >= MAX_QUICK_EXITS) {
        return -1;
    }
    return m_baseDelay << (m_quickExits - 1);
}

WhiteboardProgram::WhiteboardProgram(std::function<WhiteboardLinkValues()> values,
                                     std::function<bool()> wanted, std::function<void()> onExit)
    : m_values(std::move(values)),
      m_wanted(std::move(wanted)),
      m_onExit(std::move(onExit)),
      m_child([this](int exitCode) { OnExit(exitCode); }) {
    m_restartTimer.Bind(wxEVT_TIMER, &WhiteboardProgram::OnRestartTimer, this);
}

WhiteboardProgram::~WhiteboardProgram() {
    Kill();
}

bool WhiteboardProgram::Start() {
    if (m_child.IsRunning()) {
        return true;
    }
    if (m_restartTimer.IsRunning()) {
        return false;  // the restart comes with its delay
    }
    // A missing program would only show as an end right after the start: checked first.
    if (!wxFileName::IsFileExecutable(wxString(m_program.c_str(), *wxConvCurrent))) {
        VLOG_WARNING("Whiteboard program %s is missing or not executable.", m_program.c_str());
        return false;
    }
    // Noted before the launch, so that even an end right after it is measured from this start.
    m_restarts.OnStarted(wxGetLocalTimeMillis());
    if (!m_child.Start({m_program, BuildWhiteboardLink(m_values())}, true)) {
        return false;
    }
    VLOG_INFO("Open whiteboard.");
    return true;
}

void WhiteboardProgram::OnExit(int exitCode) {
    VLOG_INFO("Whiteboard exit with %d", exitCode);
    // An end nobody waits for is neither counted as a quick exit nor reported to the owner.
    if (!m_wanted()) {
        return;
    }
    const long delay = m_restarts.OnExited(wxGetLocalTimeMillis());
    if (delay < 0) {
        VLOG_WARNING(
            "Whiteboard ended %d times in a row right after its start: not started again until the "
            "whiteboard is entered again.",
            m_restarts.QuickExits());
    } else {
        m_restartTimer.StartOnce(static_cast<int>(delay));
    }
    if (m_onExit) {
        m_onExit();
    }
}

void WhiteboardProgram::OnRestartTimer(wxTimerEvent&) {
    // Asked again, because the whiteboard may have been left during the delay.
    if (m_wanted()) {
        Start();
    }
}

void WhiteboardProgram::Kill() {
    // Stopped before the running check: between an end and its restart there is no child, yet the
    // pending restart must still be dropped.
    m_restartTimer.Stop();
    if (!m_child.IsRunning()) {
        return;
    }
    // Forgotten by the kill: its end restarts nothing, and its watch still collects it.
    const int rc = m_child.Kill(SIGKILL);
    VLOG_INFO("kill whiteboard.rc = %d", rc);
}

}  // namespace Fenwyr
}  // namespace Veltrano
