// The ordered engine-call worker: order, nobody waiting, failures and closing.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "control/EngineCallQueue.h"
#include "support/LogCapture.h"

using namespace Veltrano::Fenwyr;
using Veltrano::Test::LogCapture;

namespace {

// What the calls made, in order, from any thread.
struct Record {
    std::mutex mutex;
    std::vector<std::string> made;
    void Add(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        made.push_back(what);
    }
    std::vector<std::string> Made() {
        std::lock_guard<std::mutex> lock(mutex);
        return made;
    }
};

}  // namespace

// A slow first call (a camera that takes long to open) holds the ones behind it, not the
// caller: a stop asked for meanwhile returns at once, is made after the start, and what must
// follow it (the release of a window) comes after it.
TEST(EngineCallQueue, CallsRunInOrderOffTheCallersThreadAndNobodyWaits) {
    EngineCallQueue queue("Test call");
    Record record;
    std::atomic<bool> open{false};
    const auto caller = std::this_thread::get_id();
    std::thread::id worker;
    queue.Post([&] {
        worker = std::this_thread::get_id();
        while (!open.load()) std::this_thread::yield();
        record.Add("start");
    });
    queue.Post([&] { record.Add("stop"); }, [&] { record.Add("release"); });
    EXPECT_TRUE(record.Made().empty()) << "the caller waited for the engine";
    open = true;
    ASSERT_TRUE(queue.WaitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(record.Made(), (std::vector<std::string>{"start", "stop", "release"}));
    EXPECT_NE(worker, caller);
}

TEST(EngineCallQueue, AFailingCallIsLoggedItsFollowerStillRunsAndTheNextCallsToo) {
    LogCapture log;
    EngineCallQueue queue("Test call");
    std::atomic<int> after{0};
    queue.Post([] { throw std::runtime_error("engine gone"); }, [&] { ++after; });
    queue.Post([&] { ++after; });
    ASSERT_TRUE(queue.WaitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(after.load(), 2);
    EXPECT_TRUE(log.Contains("Test call failed: engine gone", wxLOG_Error));
}

// Closing (the controller going) does not wait for a slow call: the worker makes what was
// queued and ends on its own, and the engine's end can wait for it.
TEST(EngineCallQueue, ClosingDoesNotWaitTheQueuedCallsAreStillMadeAndLaterOnesRunOnTheCaller) {
    auto record = std::make_shared<Record>();
    auto open = std::make_shared<std::atomic<bool>>(false);
    {
        EngineCallQueue queue;
        queue.Post([record, open] {
            while (!open->load()) std::this_thread::yield();
            record->Add("start");
        });
        queue.Post([record] { record->Add("stop"); });
        queue.Close();
        std::thread::id ranOn;
        queue.Post([&ranOn] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    }  // the queue goes while its worker is still inside the first call
    EXPECT_TRUE(record->Made().empty());
    EXPECT_FALSE(EngineCallQueue::WaitAllEnded(std::chrono::milliseconds(0)));
    *open = true;
    EXPECT_TRUE(EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));
    EXPECT_EQ(record->Made(), (std::vector<std::string>{"start", "stop"}));
}
