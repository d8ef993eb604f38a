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
    workers.Start("gated", [gate, held = std::move(held)] { gate->Pass(); });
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
    workers.Start("nudged", [&nudges] {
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
    workers.Start("quick", [] {}, [&stopsAfterEnd] { ++stopsAfterEnd; });
    ASSERT_TRUE(workers.Wait(20s));

    auto gate = std::make_shared<Gate>();
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> heldByStop = held;
    workers.Start("gated", [gate] { gate->Pass(); }, [gate, held = std::move(held)] { gate->Open(); });
    workers.Start("quick", [] {});  // no stop of its own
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
        workers.Start("failing", [] { throw std::runtime_error("disk gone"); });
    }
    // Something that is no standard exception (a library's own type) ends the worker too,
    // not the program.
    workers.Start("failing", [] { throw 42; });
    EXPECT_TRUE(workers.Wait(20s));
    EXPECT_EQ(workers.Running(), 0);
    EXPECT_TRUE(log.Contains("A worker failed: disk gone", wxLOG_Error));
    EXPECT_TRUE(log.Contains("A worker failed.", wxLOG_Error));
}

// The group goes while its workers still run: it asks them to stop and waits until they
// have ended, naming each it waits for; one that does not end in time is named and left.
TEST(WorkerGroup, AGroupThatGoesStopsAndWaitsForItsWorkers) {
    Veltrano::Test::LogCapture log;
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> stopped{false};
    std::atomic<bool> ended{false};
    {
        WorkerGroup workers;
        workers.Start("quick", [] {});
        ASSERT_TRUE(workers.Wait(20s));
        workers.Start(
            "stoppable",
            [gate, &ended, &log] {
                gate->Pass();
                // Its end comes only once the group has said it waits for it (bounded).
                log.WaitFor("Waiting for the worker \"stoppable\"", 10s);
                ended = true;
            },
            [gate, &stopped] {
                stopped = true;
                gate->Open();
            });
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(ended) << "the group went before its worker had ended";
    EXPECT_TRUE(log.Contains("Waiting for the worker \"stoppable\""));
    EXPECT_FALSE(log.Contains("quick")) << "an ended worker is not waited for";
    EXPECT_FALSE(log.Contains("left running"));
}

TEST(WorkerGroup, AWorkerThatDoesNotEndInTimeIsNamedAndLeft) {
    Veltrano::Test::LogCapture log;
    auto gate = std::make_shared<Gate>();
    const auto started = std::chrono::steady_clock::now();
    {
        WorkerGroup workers(300ms);
        workers.Start("deaf", [gate] { gate->Pass(); });  // no stop: it ends only with the gate
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 10s);
    EXPECT_TRUE(log.Contains("The worker \"deaf\" did not end within 300 ms; it is left running.", wxLOG_Warning));
    gate->Open();  // it ends on the state it shares
}

// A worker may let go of its own group (the owner is destroyed from the worker's callback):
// the group waits for the others, never for the worker it is destroyed on.
TEST(WorkerGroup, AGroupDestroyedOnItsOwnWorkerDoesNotWaitForThatOne) {
    auto group = std::make_shared<std::unique_ptr<WorkerGroup>>(std::make_unique<WorkerGroup>());
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> otherEnded{false};
    std::atomic<bool> destroyedInside{false};
    (*group)->Start("other", [gate, &otherEnded] {
        gate->Pass();
        otherEnded = true;
    }, [gate] { gate->Open(); });
    auto done = std::make_shared<Gate>();
    (*group)->Start("self", [group, done, &destroyedInside, &otherEnded] {
        const auto started = std::chrono::steady_clock::now();
        group->reset();
        destroyedInside = otherEnded && std::chrono::steady_clock::now() - started < WorkerGroup::DESTROY_WAIT;
        done->Open();
    });
    ASSERT_TRUE(done->Pass());
    EXPECT_TRUE(destroyedInside) << "it did not wait for the other worker, or waited for itself";
}

}  // namespace
