#include <clocale>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/thread.h>

#include "util/LogFormatter.h"

using Veltrano::LogFormatter;

namespace {

std::string Format(wxLogLevel level, const wxString& msg, const char* file = "src/app/Application.cpp",
                   int line = 42, const char* func = "OnInit", const char* component = "") {
    wxLogRecordInfo info(file, line, func, component);
    info.timestampMS = 0;  // no time of its own: the time it is formatted
    return std::string(LogFormatter().Format(level, msg, info).utf8_str());
}

// Sets the C library's character locale for the life of the object.
class CharacterLocale {
public:
    explicit CharacterLocale(const char* name) : m_previous(std::setlocale(LC_CTYPE, nullptr)) {
        std::setlocale(LC_CTYPE, name);
    }
    ~CharacterLocale() { std::setlocale(LC_CTYPE, m_previous.c_str()); }

private:
    std::string m_previous;
};

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string kTime = R"(\[(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3})\])";

}  // namespace

TEST(LogFormatter, EachLevelHasItsNameInTheExactLayout) {
    const char* names[] = {"Fatal", "Error", "Warning", "Message", "Status", "Info", "Debug", "Trace"};
    const std::string thread = std::to_string(static_cast<unsigned long long>(wxThread::GetCurrentId()));
    for (wxLogLevel level = 0; level < 8; ++level) {
        const std::string line = Format(level, "Version: 3.0.1.1959");
        const std::regex shape("\\[" + std::string(names[level]) + "\\]\\[\\]" + kTime + "\\[" + thread +
                               "\\]OnInit:Version: 3\\.0\\.1\\.1959\\[Application\\.cpp:42\\]");
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    }
    // Levels without a name show their number.
    EXPECT_EQ(Format(wxLOG_User, "x").rfind("[100][][", 0), 0u);
}

TEST(LogFormatter, LinesCarryTheTimeTheyWereLoggedNotTheTimeTheyWereWritten) {
    // A worker's record flushed five minutes later by the GUI thread.
    wxLogRecordInfo info("src/app/LoginFlow.cpp", 7, "Run", "");
    const wxDateTime logged(4, wxDateTime::Mar, 2026, 5, 6, 7, 890);
    info.timestampMS = logged.GetValue().GetValue();
    const std::string line = std::string(LogFormatter().Format(wxLOG_Info, "m", info).utf8_str());
    EXPECT_NE(line.find("[2026-03-04 05.06.07.890]"), std::string::npos) << line;
}

TEST(LogFormatter, RecordWithoutTimeTakesTheFormattingTimeWithMilliseconds) {
    const wxDateTime before = wxDateTime::UNow();
    const std::string line = Format(wxLOG_Info, "m");
    const wxDateTime after = wxDateTime::UNow();

    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, std::regex(kTime))) << line;
    wxDateTime shown;
    ASSERT_TRUE(shown.ParseFormat(wxString(match[1].str()), "%Y-%m-%d %H.%M.%S.%l")) << line;
    EXPECT_FALSE(shown.IsEarlierThan(before)) << line;
    EXPECT_FALSE(shown.IsLaterThan(after)) << line;
}

TEST(LogFormatter, MessageIsCopiedUnescapedAndFileLosesItsFolders) {
    CharacterLocale utf8("C.UTF-8");
    struct Case {
        wxString msg;
        const char* file;
        const char* func;
        const char* component;
        std::string tail;
    } cases[] = {
        {"", "/home/b/src/service/LogService.cpp", "SetupMeetingLog", "",
         "]SetupMeetingLog:[LogService.cpp:42]"},
        {"a [b]: c\nsecond line", "Http.cpp", "Get", "", "]Get:a [b]: c\nsecond line[Http.cpp:42]"},
        {wxString::FromUTF8("会议已锁定"), "dir/no_extension", "f", "", "]f:会议已锁定[no_extension:42]"},
        {"m", "a/b.c.cpp", "f", "wx/net", "]f:m[b.c.cpp:42]"},
        {"m", nullptr, nullptr, nullptr, "]:m[:42]"},
    };
    for (const auto& c : cases) {
        const std::string line = Format(wxLOG_Warning, c.msg, c.file, 42, c.func, c.component);
        EXPECT_TRUE(EndsWith(line, c.tail)) << line;
        const std::string head = "[Warning][" + std::string(c.component ? c.component : "") + "][";
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    }
}

TEST(LogFormatter, TextTheLocaleCannotEncodeIsLeftOut) {
    CharacterLocale plain("C");
    const std::string line = Format(wxLOG_Info, wxString::FromUTF8("会议已锁定"));
    EXPECT_TRUE(EndsWith(line, "]OnInit:[Application.cpp:42]")) << line;
}

TEST(LogFormatter, ProgramRecordsStartWithAnEmptyComponent) {
    std::ostringstream out;
    wxLogStream target(&out);
    delete target.SetFormatter(new LogFormatter());  // the replaced one is ours
    wxLog* previous = wxLog::SetActiveTarget(&target);
    const wxLogLevel previousLevel = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Info);
    wxLogInfo("Bootstrap complete.");
    const int line = __LINE__ - 1;
    wxLogDebug("not written at level Info");
    wxLog::SetLogLevel(previousLevel);
    wxLog::SetActiveTarget(previous);

    const std::regex shape("\\[Info\\]\\[\\]" + kTime +
                           "\\[\\d+\\]TestBody:Bootstrap complete\\.\\[LogFormatter_test\\.cpp:" +
                           std::to_string(line) + "\\]\n");
    EXPECT_TRUE(std::regex_match(out.str(), shape)) << out.str();
}

TEST(LogFormatter, OutsideValuesAreCutAndUrlsLoseWhatMayIdentifyTheDevice) {
    EXPECT_EQ(Veltrano::LogValue("room-1"), "room-1");
    const std::string host(100000, 'h');
    EXPECT_EQ(Veltrano::LogValue(host), std::string(1024, 'h') + "... (100000 bytes)");
    // Never cut inside a UTF-8 sequence: 1023 ASCII bytes, then a three-byte character.
    const std::string chinese = std::string(1023, 'a') + "\xe4\xbc\x9a" + "tail";
    EXPECT_EQ(Veltrano::LogValue(chinese), std::string(1023, 'a') + "... (1030 bytes)");

    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://assets.example/api/v1/by-sn?assetType=0&serialNo=SN123", "https://assets.example/api/v1/by-sn"},
        {"http://u:secret@host:8080/a/b#frag", "http://host:8080/a/b"},
        {"https://host/path@x?q=1", "https://host/path@x"},
        {"https://host", "https://host"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Veltrano::UrlForLog(c.url), c.shown) << c.url;
    }
}

// Whatever a call site hands over (a 2 MB address or answer), the line stays within its
// bound, keeps its prefix and source position, and says that and how much was cut.
TEST(LogFormatter, EveryLineIsBoundedAndACutOneSaysSo) {
    const std::string whole(Veltrano::kMaxLoggedMessage, 'w');
    const std::string line = Format(wxLOG_Info, wxString(whole));
    EXPECT_NE(line.find(":" + whole + "[Application.cpp:42]"), std::string::npos);

    const std::string huge = "GET https://host/" + std::string(2000000, 'a');
    const std::string cut = Format(wxLOG_Warning, wxString(huge), "src/webpage/WebPageView.cpp", 20);
    EXPECT_LT(cut.size(), Veltrano::kMaxLoggedMessage + 200);
    EXPECT_EQ(cut.rfind("[Warning][][", 0), 0u) << cut.substr(0, 100);
    EXPECT_TRUE(EndsWith(cut, "OnInit:" + huge.substr(0, Veltrano::kMaxLoggedMessage) + "... (" +
                                  std::to_string(huge.size()) + " bytes)[WebPageView.cpp:20]"))
        << cut.substr(cut.size() - 200);
}
