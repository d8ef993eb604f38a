#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "util/Workers.h"
#include "support/LogCapture.h"

using namespace Veltrano::Fenwyr;
using namespace std::chrono_literals;

namespace {

// A gate the workers of a test wait at until it opens (bounded).
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool Pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

TEST(WorkerGroup, WaitIsBoundedAndEndsOnlyOnceTheBodyReleasedWhatItHeld) {
    WorkerGroup workers;
    EXPECT_TRUE(workers.Wait(0ms)) << "nothing to wait for";

    auto gate = std::make_shared<Gate>();
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> heldByWorker = held;
    workers.Start([gate, held = std::move(held)] { gate->Pass(); });
    EXPECT_EQ(workers.Running(), 1);
    EXPECT_FALSE(workers.Wait(200ms)) << "a worker that does not end is not waited for past the bound";
    EXPECT_FALSE(heldByWorker.expired());

    gate->Open();
    ASSERT_TRUE(workers.Wait(20s));
    EXPECT_EQ(workers.Running(), 0);
    EXPECT_TRUE(heldByWorker.expired()) << "what the worker held outlived its end";
}

// A nudge that ends a request may come before the worker started that request: it
// is repeated until the worker has ended.
TEST(WorkerGroup, NudgeRepeatsUntilTheWorkersEnd) {
    WorkerGroup workers;
    std::atomic<int> nudges{0};
    workers.Start([&nudges] {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (nudges < 3 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(5ms);
        }
    });
    EXPECT_TRUE(workers.Wait(20s, [&nudges] { ++nudges; }, 10ms));
    EXPECT_GE(nudges.load(), 3);
    EXPECT_EQ(workers.Running(), 0);
}

// Stop reaches the running workers that have a stop, and only those; what a stop
// holds goes with its worker's end.
TEST(WorkerGroup, StopAsksOnlyTheRunningWorkersToEnd) {
    WorkerGroup workers;
    std::atomic<int> stopsAfterEnd{0};
    workers.Start([] {}, [&stopsAfterEnd] { ++stopsAfterEnd; });
    ASSERT_TRUE(workers.Wait(20s));

    auto gate = std::make_shared<Gate>();
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> heldByStop = held;
    workers.Start([gate] { gate->Pass(); }, [gate, held = std::move(held)] { gate->Open(); });
    workers.Start([] {});  // no stop of its own
    EXPECT_FALSE(workers.Wait(200ms)) << "nothing asked the gated worker to end";
    workers.Stop();
    EXPECT_TRUE(workers.Wait(5s)) << "the stop did not reach the running worker";
    EXPECT_EQ(stopsAfterEnd.load(), 0);
    EXPECT_TRUE(heldByStop.expired()) << "the stop outlived its worker";
}

TEST(WorkerGroup, AFailingBodyIsLoggedAndCountsAsEnded) {
    Veltrano::Test::LogCapture log;
    WorkerGroup workers;
    for (int i = 0; i < 3; ++i) {
        workers.Start([] { throw std::runtime_error("disk gone"); });
    }
    // Something that is no standard exception (a library's own type) ends the worker too,
    // not the program.
    workers.Start([] { throw 42; });
    EXPECT_TRUE(workers.Wait(20s));
    EXPECT_EQ(workers.Running(), 0);
    EXPECT_TRUE(log.Contains("A worker failed: disk gone", wxLOG_Error));
    EXPECT_TRUE(log.Contains("A worker failed.", wxLOG_Error));
}

// The group goes while a worker still runs: the worker ends later on shared state
// (run under the address sanitizer to see a use after free).
TEST(WorkerGroup, AWorkerMayOutliveItsGroup) {
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> done{false};
    {
        WorkerGroup workers;
        workers.Start([] {});
        EXPECT_TRUE(workers.Wait(20s));
        workers.Start([gate, &done] {
            gate->Pass();
            done = true;
        });
    }
    gate->Open();
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(done);
    // The worker's own epilogue (marking itself ended) follows; give it a moment
    // before the test's process state goes.
    std::this_thread::sleep_for(50ms);
}

}  // namespace
