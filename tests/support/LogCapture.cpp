/*
 * Installs itself as the active wx log target and stores every record it receives under a mutex,
 * so that tests can search the text or block until it turns up. Lines() hands out copies for the
 * searches, while WaitFor() scans the shared store itself and is woken by each new record.
 */
#include "support/LogCapture.h"

namespace Veltrano {
namespace Test {

LogCapture::LogCapture() {
    m_previousLevel = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Max);
    m_previous = wxLog::SetActiveTarget(this);
}

LogCapture::~LogCapture() {
    // Flushing has to come before the switch: records still queued from other threads would
    // otherwise go to the previous target.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(m_previous);
    wxLog::SetLogLevel(m_previousLevel);
}

void LogCapture::DoLogTextAtLevel(wxLogLevel level, const wxString& msg) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({level, std::string(msg.utf8_str())});
    }
    m_arrived.notify_all();
}

bool LogCapture::WaitFor(const std::string& text, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, bound, [&] {
        for (const auto& line : m_lines) {
            if (line.text.find(text) != std::string::npos) return true;
        }
        return false;
    });
}

std::vector<LogCapture::Line> LogCapture::Lines() {
    wxLog::FlushActive();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

// wxLOG_Max acts as a wildcard here and matches a line of any level.
bool LogCapture::Contains(const std::string& text, wxLogLevel level) {
    for (const auto& line : Lines()) {
        if ((level == wxLOG_Max || line.level == level) && line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string LogCapture::All() {
    std::string all;
    for (const auto& line : Lines()) {
        all += line.text + "\n";
    }
    return all;
}

}  // namespace Test
}  // namespace Veltrano
