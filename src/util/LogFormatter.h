#pragma once

#include <string>

#include <wx/log.h>

namespace Veltrano {

// The line format of the application and meeting logs:
// [Level][component][YYYY-MM-DD hh.mm.ss.mmm][thread id]function:message[file.ext:line]
// The time is the record's own, with milliseconds: a line logged on a worker thread
// and flushed later by the GUI thread still shows when it was logged. A record
// without a time (0) shows the time it is formatted. Nothing in the message is escaped.
class LogFormatter : public wxLogFormatter {
public:
    ~LogFormatter() override = default;

    wxString Format(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) const override;
};

// The longest value from outside (a host name, a URL) that a log line shows whole.
constexpr size_t kMaxLoggedValue = 1024;
// The longest message (in the locale's encoding) that a log line shows whole.
constexpr size_t kMaxLoggedMessage = 8 * 1024;

// `value` as a log line shows it: whole up to `limit` bytes, else cut there (never inside
// a UTF-8 sequence) with a note of its full length: "... (<n> bytes)".
std::string LogValue(const std::string& value, size_t limit = kMaxLoggedValue);

// A URL as a log line shows it: without user information, query and fragment, which may
// carry device serials and tokens, and cut as LogValue does.
std::string UrlForLog(const std::string& url);

}  // namespace Veltrano
