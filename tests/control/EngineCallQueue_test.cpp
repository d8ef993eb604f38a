// The ordered engine-call worker: order, waiting stops, failures and shutdown.
#include <atomic>
#include <chrono>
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

TEST(EngineCallQueue, CallsRunInOrderOffTheCallersThreadAndAStopWaitsForThoseBeforeIt) {
    EngineCallQueue queue("Test call");
    std::mutex mutex;
    std::vector<std::string> made;
    std::atomic<bool> release{false};
    const auto caller = std::this_thread::get_id();
    std::thread::id worker;
    auto record = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        made.push_back(what);
    };
    // A slow first call (a camera that takes long to open) holds the ones behind it.
    queue.Post([&] {
        worker = std::this_thread::get_id();
        while (!release.load()) std::this_thread::yield();
        record("start 1");
    });
    queue.Post([&] { record("start 2"); });
    std::thread releaser([&] {
        std::this_thread::yield();
        release = true;
    });
    EXPECT_TRUE(queue.Call([&] { record("stop"); }));
    releaser.join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(made, (std::vector<std::string>{"start 1", "start 2", "stop"}));
    }
    EXPECT_NE(worker, caller);
    EXPECT_TRUE(queue.WaitIdle(std::chrono::seconds(5)));
}

TEST(EngineCallQueue, AFailingCallIsLoggedAndTheNextOnesStillRun) {
    LogCapture log;
    EngineCallQueue queue("Test call");
    std::atomic<int> after{0};
    queue.Post([] { throw std::runtime_error("engine gone"); });
    queue.Post([&] { ++after; });
    EXPECT_TRUE(queue.Call([&] { ++after; }));
    EXPECT_EQ(after.load(), 2);
    EXPECT_TRUE(log.Contains("Test call failed: engine gone", wxLOG_Error));
}

TEST(EngineCallQueue, AfterShutdownCallsRunOnTheCallersThread) {
    EngineCallQueue queue;
    std::atomic<int> made{0};
    queue.Post([&] { ++made; });
    queue.Shutdown();  // makes what was queued
    EXPECT_EQ(made.load(), 1);
    std::thread::id ranOn;
    queue.Post([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(queue.Call([&] { ++made; }));
    EXPECT_EQ(made.load(), 2);
}
