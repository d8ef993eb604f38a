#pragma once

#include <cstddef>

#include <wx/log.h>
#include <wx/string.h>

namespace Veltrano {

// The client's log front. Every line of the client goes through the VLOG_* macros, from
// any thread; they take the toolkit's format and arguments, as wxLogError and its kin do.
//
// The toolkit's own log functions make a per-thread record on every thread that calls
// them and free it only on threads the toolkit started itself; the client's workers
// (Poco's pool, the push channel, per-call threads) are not such threads. So a line of
// another thread never touches the toolkit's log there: it is queued here, with its own
// time, place and thread, and handed to the toolkit's log on the GUI thread when the
// active target is flushed (at the next idle time, which the line asks for). Targets take
// part in this by being a DeliveringTarget. A line of the GUI thread is logged at once,
// after the queued ones.
//
// The queue holds at most kMaxQueuedLines; what comes beyond that while the GUI thread
// does not flush is dropped and counted, and the count is logged with the next delivery.
namespace Log {

constexpr size_t kMaxQueuedLines = 10000;

// Whether a line at `level` would be logged: the toolkit's log level for `component`; on
// the GUI thread also whether logging is on there (a wxLogNull).
bool Enabled(wxLogLevel level, const char* component);

// Logs `message` as a record of `info` (made on the calling thread). Any thread.
void Write(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info);

// GUI thread: hands the queued lines of other threads to the toolkit's log, oldest first.
// Does nothing on another thread.
void Deliver();

// How many lines of other threads wait for Deliver (for tests).
size_t Queued();

// For the one thread whose lines must not wait for the GUI thread: the crash reporter's, as
// the GUI thread may be the one that crashed. While it lives, the lines of the thread that
// made it go to `target` at once, through the toolkit's target for that thread. That makes the
// toolkit's per-thread record there: only for a thread the toolkit started, which frees it.
class DirectLines {
public:
    explicit DirectLines(wxLog* target);
    ~DirectLines();
    DirectLines(const DirectLines&) = delete;
    DirectLines& operator=(const DirectLines&) = delete;

private:
    wxLog* m_previous;
};

// A toolkit log target that also delivers the lines of other threads whenever the
// toolkit flushes it.
template <class Target>
class DeliveringTarget : public Target {
public:
    using Target::Target;
    void Flush() override {
        Deliver();
        Target::Flush();
    }
};

}  // namespace Log
}  // namespace Veltrano

#define VELTRANO_LOG_AT(level, ...)                                                                       \
    do {                                                                                                  \
        if (::Veltrano::Log::Enabled(level, wxLOG_COMPONENT)) {                                           \
            ::Veltrano::Log::Write(level, ::wxString::Format(__VA_ARGS__),                                \
                                   ::wxLogRecordInfo(__FILE__, __LINE__, __func__, wxLOG_COMPONENT));     \
        }                                                                                                 \
    } while (false)

#define VLOG_ERROR(...) VELTRANO_LOG_AT(wxLOG_Error, __VA_ARGS__)
#define VLOG_WARNING(...) VELTRANO_LOG_AT(wxLOG_Warning, __VA_ARGS__)
#define VLOG_MESSAGE(...) VELTRANO_LOG_AT(wxLOG_Message, __VA_ARGS__)
#define VLOG_INFO(...) VELTRANO_LOG_AT(wxLOG_Info, __VA_ARGS__)
#define VLOG_DEBUG(...) VELTRANO_LOG_AT(wxLOG_Debug, __VA_ARGS__)
