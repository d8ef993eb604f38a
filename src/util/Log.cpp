#include "util/Log.h"

#include <atomic>
#include <deque>
#include <mutex>

#include <wx/app.h>
#include <wx/thread.h>

namespace Veltrano {
namespace Log {

namespace {

struct Record {
    wxLogLevel level;
    wxString message;
    wxLogRecordInfo info;
};

struct Lines {
    std::mutex mutex;
    std::deque<Record> queue;
    size_t dropped = 0;
    // Lines or a drop count wait: the GUI thread's own lines look here without the lock.
    std::atomic<bool> waiting{false};
};

// Never destroyed: workers may still log while the program's statics go.
Lines& TheLines() {
    static Lines* lines = new Lines();
    return *lines;
}

thread_local bool t_direct = false;

// The GUI thread's lines, and those of a thread that logs directly, go to the toolkit's log
// at once; every other thread's wait for the GUI thread.
bool ThroughTheToolkit() {
    return t_direct || wxThread::IsMain();
}

}  // namespace

bool Enabled(wxLogLevel level, const char* component) {
    if (ThroughTheToolkit()) {
        return wxLog::IsLevelEnabled(level, wxASCII_STR(component));
    }
    // Not wxLog::IsEnabled: off the GUI thread it reads the thread's own record.
    return level <= wxLog::GetComponentLevel(wxASCII_STR(component));
}

void Write(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) {
    if (ThroughTheToolkit()) {
        Deliver();  // the waiting lines first, in their order (the GUI thread only)
        wxLog::OnLog(level, message, info);
        return;
    }
    Lines& lines = TheLines();
    {
        std::lock_guard<std::mutex> lock(lines.mutex);
        lines.waiting = true;
        if (lines.queue.size() >= kMaxQueuedLines) {
            ++lines.dropped;
            return;
        }
        lines.queue.push_back({level, message, info});
    }
    wxWakeUpIdle();
}

void Deliver() {
    // Within a wxLogNull the lines would be lost, not silenced: they wait for its end.
    Lines& lines = TheLines();
    if (!lines.waiting || !wxThread::IsMain() || !wxLog::IsEnabled()) {
        return;
    }
    std::deque<Record> taken;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(lines.mutex);
        lines.waiting = false;
        taken.swap(lines.queue);
        std::swap(dropped, lines.dropped);
    }
    for (const Record& line : taken) {
        wxLog::OnLog(line.level, line.message, line.info);
    }
    if (dropped > 0) {
        wxLog::OnLog(wxLOG_Warning,
                     wxString::Format("%zu log lines of other threads were dropped: the GUI thread took none",
                                      dropped),
                     wxLogRecordInfo(__FILE__, __LINE__, __func__, wxLOG_COMPONENT));
    }
}

size_t Queued() {
    Lines& lines = TheLines();
    std::lock_guard<std::mutex> lock(lines.mutex);
    return lines.queue.size();
}

DirectLines::DirectLines(wxLog* target) : m_previous(wxLog::SetThreadActiveTarget(target)) {
    t_direct = true;
}

DirectLines::~DirectLines() {
    wxLog::SetThreadActiveTarget(m_previous);
    t_direct = false;
}

}  // namespace Log
}  // namespace Veltrano
