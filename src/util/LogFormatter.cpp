/*
 * Builds the text of a log record and shortens long values for it. Format gathers the fields in
 * one std::string, with the message cut by LogValue, and makes a wxString of it at the end.
 * UrlForLog strips a URL first and then cuts it through the same LogValue. No state is kept
 * between calls.
 */
#include "util/LogFormatter.h"

#include <string>

#include <wx/datetime.h>
#include <wx/filename.h>

namespace Veltrano {

namespace {

// Indexed by wxLogLevel, so the order must follow wx's values: 0 is Fatal, 1 is Error, up to 7 for
// Trace.
const char* const kLevelNames[] = {"Fatal",  "Error", "Warning", "Message",
                                   "Status", "Info",  "Debug",   "Trace"};

// Levels without a name (wx's progress level, user levels) show their number.
std::string LevelName(wxLogLevel level) {
    if (level < sizeof(kLevelNames) / sizeof(kLevelNames[0])) {
        return kLevelNames[level];
    }
    return std::to_string(level);
}

// Text in the locale's multibyte encoding; text the encoding cannot represent
// becomes empty.
std::string Narrow(const wxString& text) {
    const wxCharBuffer buffer = text.mb_str();
    return buffer.data() ? std::string(buffer.data(), buffer.length()) : std::string();
}

// Building a std::string from a null pointer is undefined, so null record fields become "".
const char* OrEmpty(const char* text) {
    return text ? text : "";
}

}  // namespace

wxString LogFormatter::Format(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) const {
    const wxString time =
        (info.timestampMS != 0 ? wxDateTime(wxLongLong(info.timestampMS)) : wxDateTime::UNow())
            .Format("%Y-%m-%d %H.%M.%S.%l");

    wxString name, ext;
    bool hasExt = false;
    wxFileName::SplitPath(wxString(OrEmpty(info.filename)), nullptr, nullptr, &name, &ext, &hasExt);
    const wxString file = hasExt ? name + "." + ext : name;

    std::string line;
    const std::string message = LogValue(Narrow(msg), kMaxLoggedMessage);
    line.reserve(96 + message.size());
    line += "[" + LevelName(level) + "]";
    line += "[" + std::string(OrEmpty(info.component)) + "]";
    line += "[" + Narrow(time) + "]";
    line += "[" + std::to_string(static_cast<unsigned long long>(info.threadId)) + "]";
    line += OrEmpty(info.func);
    line += ":" + message;
    line += "[" + Narrow(file) + ":" + std::to_string(info.line) + "]";
    return wxString::FromUTF8(line);
}

std::string LogValue(const std::string& value, size_t limit) {
    if (value.size() <= limit) {
        return value;
    }
    // With limit 2, "a" followed by a two-byte character (3 bytes) has a continuation byte at
    // index 2, so the cut moves back to 1 and gives "a... (3 bytes)".
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
        --cut;  // a continuation byte: the sequence starts before
    }
    return value.substr(0, cut) + "... (" + std::to_string(value.size()) + " bytes)";
}

std::string UrlForLog(const std::string& url) {
    std::string shown = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = shown.find("://");
    const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t path = shown.find('/', authority);
    const size_t at = shown.rfind('@', path == std::string::npos ? std::string::npos : path);
    if (at != std::string::npos && at >= authority) {
        shown.erase(authority, at + 1 - authority);
    }
    return LogValue(shown);
}

}  // namespace Veltrano
