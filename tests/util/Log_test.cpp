/*
 * Checks that lines logged on a thread other than the GUI thread wait in a queue and reach the
 * toolkit's active target later, on the GUI thread. A test installs a recording target, logs
 * through OnWorker, and then drains the queue with a line of its own or with wxLog::FlushActive.
 * Log::Queued() is read around the drain to tell waiting lines from lost ones. The queue belongs
 * to the program, not to a test, so lines left in it would turn up in the next test's target.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/thread.h>

#include "util/Log.h"

namespace Veltrano {
namespace {

// The records the toolkit hands its active target, with where and when each was made.
class Records : public Log::DeliveringTarget<wxLog> {
public:
    struct Record {
        wxLogLevel level;
        std::string text;
        wxThreadIdType thread;
        wxLongLong_t ms;
    };
    std::vector<Record> records;

    // SetActiveTarget hands back the target it replaces; the destructor needs it to restore the
    // log, since this object lives only as long as its test.
    Records() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~Records() override { wxLog::SetActiveTarget(m_previous); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
        records.push_back({level, std::string(msg.utf8_str()), info.threadId, info.timestampMS});
    }

private:
    wxLog* m_previous;
};

// Logs from a thread of its own (not the toolkit's) and waits for it.
template <class F>
wxThreadIdType OnWorker(F&& f) {
    // A plain variable is enough: the join orders the worker's write before the read below.
    wxThreadIdType id = 0;
    std::thread worker([&] {
        id = wxThread::GetCurrentId();
        f();
    });
    worker.join();
    return id;
}

// (The test program fails when a thread of its own calls into the toolkit's log: these lines
// of workers never do.)
TEST(LogFront, AWorkersLinesWaitForTheGuiThreadAndKeepTheirOrderThreadAndTime) {
    Records target;
    const wxThreadIdType worker = OnWorker([] {
        for (int i = 0; i < 3; ++i) {
            VLOG_WARNING("worker line %d", i);
        }
    });
    EXPECT_TRUE(target.records.empty()) << "a worker's line reached the target on the worker";
    EXPECT_EQ(Log::Queued(), 3u);

    // A line logged on the GUI thread first delivers the waiting ones, so it ends up last, at
    // index 3.
    VLOG_MESSAGE("gui line");
    ASSERT_EQ(target.records.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(target.records[i].text, "worker line " + std::to_string(i));
        EXPECT_EQ(target.records[i].level, wxLOG_Warning);
        EXPECT_EQ(target.records[i].thread, worker);
        EXPECT_LE(target.records[i].ms, target.records[3].ms);
    }
    EXPECT_EQ(target.records[3].text, "gui line");
    EXPECT_EQ(target.records[3].thread, wxThread::GetMainId());
    EXPECT_EQ(Log::Queued(), 0u);
}

TEST(LogFront, TheToolkitsFlushDeliversAndALogNullOnTheGuiThreadHoldsTheLinesBackUntilItEnds) {
    Records target;
    OnWorker([] { VLOG_ERROR("from the worker"); });
    {
        // Logging is off on this thread while quiet lives, so a line delivered now would vanish;
        // the flush has to leave it queued.
        wxLogNull quiet;
        wxLog::FlushActive();
        EXPECT_TRUE(target.records.empty());
    }
    EXPECT_EQ(Log::Queued(), 1u) << "the line was lost inside the log silencer";
    wxLog::FlushActive();
    ASSERT_EQ(target.records.size(), 1u);
    EXPECT_EQ(target.records[0].text, "from the worker");
}

TEST(LogFront, LevelsBelowTheLogLevelAreNotQueued) {
    Records target;
    const wxLogLevel previous = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Info);
    OnWorker([] {
        VLOG_DEBUG("not at level Info");
        VLOG_INFO("at level Info");
    });
    // Restored before the flush, so the Debug line can only be missing because the worker already
    // left it out.
    wxLog::SetLogLevel(previous);
    EXPECT_EQ(Log::Queued(), 1u);
    wxLog::FlushActive();
    ASSERT_EQ(target.records.size(), 1u);
    EXPECT_EQ(target.records[0].text, "at level Info");
}

TEST(LogFront, AFloodTheGuiThreadDoesNotTakeStopsAtTheCeilingAndSaysHowManyLinesWereDropped) {
    Records target;
    OnWorker([] {
        for (size_t i = 0; i < Log::kMaxQueuedLines + 7; ++i) {
            VLOG_INFO("line %zu", i);
        }
    });
    EXPECT_EQ(Log::Queued(), Log::kMaxQueuedLines);
    wxLog::FlushActive();
    // The first lines are kept and the newest 7 refused; the extra record is the note about them.
    ASSERT_EQ(target.records.size(), Log::kMaxQueuedLines + 1);
    EXPECT_EQ(target.records[Log::kMaxQueuedLines - 1].text, "line " + std::to_string(Log::kMaxQueuedLines - 1));
    EXPECT_EQ(target.records.back().level, wxLOG_Warning);
    EXPECT_EQ(target.records.back().text, "7 log lines of other threads were dropped: the GUI thread took none");
}

}  // namespace
}  // namespace Veltrano
