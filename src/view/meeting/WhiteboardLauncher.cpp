#include "view/meeting/WhiteboardLauncher.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <Poco/URI.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/time.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "util/Deployment.h"
#include "util/Secret.h"

namespace Veltrano {
namespace Fenwyr {

const char* const WHITEBOARD_PROGRAM = "kw/VexWhiteboard";

namespace {

// Every character a URI gives a meaning to, encoded on top of Poco's always-encoded set.
const char* const RESERVED = "!#$&'()*+,/:;=?@[]%\"<>\\^`{|} ";

}  // namespace

std::string PercentEncode(const std::string& value) {
    std::string out;
    Poco::URI::encode(value, RESERVED, out);
    return out;
}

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

std::string WhiteboardWebDomain() {
    const std::string webHost = Deployment::Current()->GetString("webHost");
    try {
        const Poco::URI uri(webHost);
        if (!uri.getHost().empty()) {
            return uri.getAuthority();
        }
    } catch (const std::exception& e) {
        wxLogWarning("webHost is no link: %s", e.what());
    }
    return webHost;
}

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

wxProcess* StartWhiteboardProgram(const std::string& program, const std::string& link, wxProcess* process) {
    // wx reports a program that cannot be run only as an early exit: check first.
    if (!wxFileName::IsFileExecutable(wxString(program.c_str(), *wxConvCurrent))) {
        wxLogWarning("Whiteboard program %s is missing or not executable.", program.c_str());
        delete process;
        return nullptr;
    }
    const char* const argv[] = {program.c_str(), link.c_str(), nullptr};
    const long pid = wxExecute(argv, wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER, process);
    if (pid <= 0) {
        wxLogWarning("Whiteboard program could not be started.");
        delete process;
        return nullptr;
    }
    return process;
}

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
    : m_values(std::move(values)), m_wanted(std::move(wanted)), m_onExit(std::move(onExit)) {
    m_restartTimer.Bind(wxEVT_TIMER, &WhiteboardProgram::OnRestartTimer, this);
}

WhiteboardProgram::~WhiteboardProgram() {
    Kill();
}

bool WhiteboardProgram::Start() {
    if (m_process) {
        return true;
    }
    if (m_restartTimer.IsRunning()) {
        return false;  // the restart comes with its delay
    }
    const std::string link = BuildWhiteboardLink(m_values());
    // Watched before it starts: the end of a program that has ended already is reported
    // inside wxExecute, which deletes a process object whose end nobody handles.
    auto* process = new wxProcess();
    process->Bind(wxEVT_END_PROCESS, &WhiteboardProgram::OnExit, this);
    m_process = process;
    m_restarts.OnStarted(wxGetLocalTimeMillis());
    if (!StartWhiteboardProgram(m_program, link, process)) {
        m_process = nullptr;  // deleted, never started
        return false;
    }
    wxLogInfo("Open whiteboard.");
    // m_process is no longer `process` when the program has ended already (OnExit ran).
    return true;
}

void WhiteboardProgram::OnExit(wxProcessEvent& event) {
    wxProcess* ended = m_process;
    m_process = nullptr;
    if (ended) {
        // This handler owns the ended process; it goes once the event is done with it.
        ended->Unbind(wxEVT_END_PROCESS, &WhiteboardProgram::OnExit, this);
        if (wxTheApp) {
            wxTheApp->ScheduleForDestruction(ended);
        }
    }
    wxLogInfo("Whiteboard exit with %d", event.GetExitCode());
    if (!m_wanted()) {
        return;
    }
    const long delay = m_restarts.OnExited(wxGetLocalTimeMillis());
    if (delay < 0) {
        wxLogWarning(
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
    if (m_wanted()) {
        Start();
    }
}

void WhiteboardProgram::Kill() {
    m_restartTimer.Stop();
    if (!m_process) {
        return;
    }
    // Unbound first: the kill must not restart it. wx deletes the process object when
    // it reports the end with no handler bound.
    m_process->Unbind(wxEVT_END_PROCESS, &WhiteboardProgram::OnExit, this);
    const long pid = m_process->GetPid();
    m_process = nullptr;
    const int rc = wxKill(pid, wxSIGKILL, nullptr, wxKILL_CHILDREN);
    wxLogInfo("kill whiteboard.rc = %d", rc);
}

}  // namespace Fenwyr
}  // namespace Veltrano
