#pragma once

#include <wx/log.h>

namespace Veltrano {

// The line format of the application and meeting logs:
// [Level][component][YYYY-MM-DD hh.mm.ss.mmm][thread id]function:message[file.ext:line]
// The time is taken when the line is formatted (with milliseconds), not the
// record's own whole-second time stamp. Nothing in the message is escaped.
class LogFormatter : public wxLogFormatter {
public:
    ~LogFormatter() override = default;

    wxString Format(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) const override;
};

}  // namespace Veltrano
