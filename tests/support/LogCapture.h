#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <wx/log.h>

#include "util/Log.h"

namespace Veltrano {
namespace Test {

// Captures the wx log records made while it lives (from any thread: records of
// other threads are flushed into it by Lines()).
class LogCapture : public Log::DeliveringTarget<wxLog> {
public:
    struct Line {
        wxLogLevel level;
        std::string text;
    };

    LogCapture();
    ~LogCapture() override;

    std::vector<Line> Lines();
    // True when a captured line at `level` contains `text`.
    bool Contains(const std::string& text, wxLogLevel level = wxLOG_Max);
    std::string All();
    // Waits (from any thread, at most `bound`) until a line containing `text` has arrived: one
    // logged on the main thread arrives at once, one of another thread once it is flushed.
    bool WaitFor(const std::string& text, std::chrono::milliseconds bound);

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Line> m_lines;
    wxLog* m_previous;
    wxLogLevel m_previousLevel;
};

}  // namespace Test
}  // namespace Veltrano
