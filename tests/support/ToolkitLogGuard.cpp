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

// The toolkit's own parts that log from inside on whichever thread calls them, and that the
// client still calls on its workers: its file configuration (the settings are read and
// written by the login and other workers). Their lines are not the client's to route; they
// are let through here (and stay a known remainder).
constexpr const char* kToolkitInternal[] = {"wxFileConfig"};

// The file of the program or library that holds `address` ("" when unknown).
const char* ObjectOf(void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fname ? info.dli_fname : "";
}

// Whether the call comes from the start routine of a thread the toolkit started: it logs a
// line there before the thread is named as the toolkit's (wxThread::This), and the toolkit
// ends that thread's record with the thread all the same. Then the first frame of the
// toolkit in the stack is called by the thread's start itself (the C library's, or the
// sanitizer's that stands in for it).
bool FromToolkitThreadStart(void* const* frames, int depth) {
    for (int i = 1; i + 1 < depth; ++i) {
        if (std::strstr(ObjectOf(frames[i]), "/libwx_")) {
            const char* caller = ObjectOf(frames[i + 1]);
            return std::strstr(caller, "/libc.so") || std::strstr(caller, "/libasan.so") ||
                   std::strstr(caller, "/libtsan.so");
        }
    }
    return false;
}

void NoteIfForeign(const char* entry) {
    if (wxThread::IsMain() || wxThread::This() != nullptr) {
        return;
    }
    void* frames[24];
    const int depth = backtrace(frames, 24);
    if (FromToolkitThreadStart(frames, depth)) {
        return;
    }
    std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, depth), &std::free);
    for (int i = 1; names && i < depth; ++i) {
        for (const char* part : kToolkitInternal) {
            if (std::strstr(names.get()[i], part)) {
                return;
            }
        }
    }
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
