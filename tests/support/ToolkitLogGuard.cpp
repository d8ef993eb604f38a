#include "support/ToolkitLogGuard.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/thread.h>

namespace Veltrano {
namespace Test {
namespace {

constexpr size_t kKeptCalls = 3;

struct ForeignCalls {
    std::mutex mutex;
    std::vector<std::string> calls;
    size_t more = 0;
};

ForeignCalls& Foreign() {
    static ForeignCalls* calls = new ForeignCalls();  // threads may still log at exit
    return *calls;
}

// The toolkit's own definition of `name`, which ours stands before.
void* Toolkit(const char* name) {
    void* found = dlvsym(RTLD_NEXT, name, "WXU_3.2");
    if (!found) {
        found = dlsym(RTLD_NEXT, name);
    }
    if (!found) {
        std::fprintf(stderr, "the toolkit's log has no %s\n", name);
        std::abort();
    }
    return found;
}

constexpr int kFrames = 24;

// Whether the thread's entry routine, the outermost frame inside the C library's (and a
// sanitizer's) thread start, is the toolkit's own: a thread the toolkit is starting, which
// logs its start before wxThread::This() knows it.
bool EnteredThroughToolkit(void* const* frames, int depth) {
    if (depth >= kFrames) {
        return false;  // the outermost frames are cut off
    }
    for (int i = depth - 1; i > 0; --i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) {
            return false;
        }
        const char* file = info.dli_fname;
        if (std::strstr(file, "/libc.so") || std::strstr(file, "/libasan") || std::strstr(file, "/libtsan") ||
            std::strstr(file, "/libubsan")) {
            continue;
        }
        return std::strstr(file, "/libwx_base") != nullptr;
    }
    return false;
}

void NoteIfForeign(const char* entry) {
    if (wxThread::IsMain() || wxThread::This() != nullptr) {
        return;
    }
    void* frames[kFrames];
    const int depth = backtrace(frames, kFrames);
    if (EnteredThroughToolkit(frames, depth)) {
        return;
    }
    std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, depth), &std::free);
    std::string call = std::string(entry) + " on a thread the toolkit did not start";
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        call += std::string(", during ") + test->test_suite_name() + "." + test->name();
    }
    for (int i = 1; names && i < depth; ++i) {
        call += std::string("\n    ") + names.get()[i];
    }
    ForeignCalls& foreign = Foreign();
    std::lock_guard<std::mutex> lock(foreign.mutex);
    if (foreign.calls.size() < kKeptCalls) {
        foreign.calls.push_back(call);
    } else {
        ++foreign.more;
    }
}

}  // namespace

void WatchToolkitLogThreads() {
    // Resolved now, on the main thread, not first on a worker.
    Toolkit("_ZN5wxLog22IsThreadLoggingEnabledEv");
}

std::vector<std::string> TakeForeignToolkitLogCalls() {
    ForeignCalls& foreign = Foreign();
    std::lock_guard<std::mutex> lock(foreign.mutex);
    std::vector<std::string> calls;
    calls.swap(foreign.calls);
    if (foreign.more > 0) {
        calls.push_back(std::to_string(foreign.more) + " more such calls");
        foreign.more = 0;
    }
    return calls;
}

}  // namespace Test
}  // namespace Veltrano

// The entries of the toolkit's log that make a thread's record. Defined in the program, they
// stand before the toolkit's own for every caller, the toolkit's library included.
bool wxLog::IsThreadLoggingEnabled() {
    using Entry = bool (*)();
    static const auto toolkit = reinterpret_cast<Entry>(
        Veltrano::Test::Toolkit("_ZN5wxLog22IsThreadLoggingEnabledEv"));
    Veltrano::Test::NoteIfForeign("a toolkit log call");
    return toolkit();
}

bool wxLog::EnableThreadLogging(bool enable) {
    using Entry = bool (*)(bool);
    static const auto toolkit = reinterpret_cast<Entry>(
        Veltrano::Test::Toolkit("_ZN5wxLog19EnableThreadLoggingEb"));
    Veltrano::Test::NoteIfForeign("a toolkit log silencer");
    return toolkit(enable);
}

void wxLog::OnLog(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) {
    using Entry = void (*)(wxLogLevel, const wxString&, const wxLogRecordInfo&);
    static const auto toolkit = reinterpret_cast<Entry>(
        Veltrano::Test::Toolkit("_ZN5wxLog5OnLogEmRK8wxStringRK15wxLogRecordInfo"));
    Veltrano::Test::NoteIfForeign("a toolkit log record");
    toolkit(level, message, info);
}
