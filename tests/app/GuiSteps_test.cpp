// The meeting's queue of steps for the GUI thread: order across threads, priority over the
// toolkit's painting, nested loops, and what happens to steps when the queue goes.
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include "app/GuiSteps.h"
#include "support/GuiTest.h"

using namespace Veltrano::Fenwyr;
using Veltrano::Test::GuiTest;

namespace {

class GuiStepsTest : public GuiTest {};

TEST_F(GuiStepsTest, StepsFromManyThreadsRunOnTheGuiThreadEachThreadInItsOrder) {
    GuiSteps steps;
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);  // GUI thread only
    std::atomic<int> offThread{0};
    const auto gui = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                steps.Post([&, t, i] {
                    if (std::this_thread::get_id() != gui) ++offThread;
                    seen[t].push_back(i);
                });
            }
        });
    }
    for (auto& p : posters) p.join();
    ASSERT_TRUE(Pump(
        [&] {
            for (const auto& s : seen) {
                if (s.size() != kEach) return false;
            }
            return true;
        },
        10000));
    EXPECT_EQ(offThread.load(), 0);
    for (const auto& s : seen) {
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(s[i], i);
    }
}

// A step posted while a repaint is pending runs before the paint: what it changes is
// painted once, in its new state.
TEST_F(GuiStepsTest, AStepRunsBeforeThePendingPaint) {
    GuiSteps steps;
    wxPanel* panel = MakeHost(wxPoint(0, 0), wxSize(200, 150));
    std::vector<std::string> order;
    panel->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(panel);
        order.push_back("paint");
    });
    ShowFrame();
    ASSERT_TRUE(Pump([&] { return !order.empty(); }, 5000));
    for (int round = 0; round < 3; ++round) {
        order.clear();
        panel->Refresh();
        steps.Post([&] { order.push_back("step"); });
        ASSERT_TRUE(Pump([&] { return order.size() >= 2; }, 5000)) << round;
        EXPECT_EQ(order[0], "step") << round;
    }
}

// A step that runs a nested loop (as a modal prompt does) lets the steps after it run
// inside that loop, in order.
TEST_F(GuiStepsTest, StepsAfterOneInANestedLoopRunInsideIt) {
    GuiSteps steps;
    std::vector<int> order;
    bool nestedDone = false;
    steps.Post([&] {
        order.push_back(1);
        const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (order.size() < 3 && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
        nestedDone = true;
        order.push_back(-1);
    });
    steps.Post([&] { order.push_back(2); });
    steps.Post([&] { order.push_back(3); });
    ASSERT_TRUE(Pump([&] { return nestedDone; }, 10000));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, -1}));
}

// Steps that keep posting steps do not hold the loop: a timer runs while they go on.
TEST_F(GuiStepsTest, AFloodOfStepsLeavesTheLoopToTimers) {
    GuiSteps steps;
    constexpr int kFlood = 20000;
    int ran = 0;
    int ranWhenTimerFired = -1;
    std::function<void()> step = [&] {
        if (++ran < kFlood) steps.Post(step);
    };
    steps.Post(step);
    struct Seen {
        int* ran;
        int* whenFired;
    } seen{&ran, &ranWhenTimerFired};
    g_timeout_add(
        2,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Seen*>(data);
            *s->whenFired = *s->ran;
            return G_SOURCE_REMOVE;
        },
        &seen);
    ASSERT_TRUE(Pump([&] { return ran == kFlood && ranWhenTimerFired >= 0; }, 30000));
    EXPECT_LT(ranWhenTimerFired, kFlood);
}

TEST_F(GuiStepsTest, AThrowingStepIsLoggedAndTheNextStillRuns) {
    GuiSteps steps;
    bool after = false;
    steps.Post([] { throw std::runtime_error("step failed"); });
    steps.Post([&] { after = true; });
    EXPECT_TRUE(Pump([&] { return after; }, 5000));
}

// Steps not run when the queue goes are dropped, their captures released, also when one of
// its steps destroys it.
TEST_F(GuiStepsTest, StepsWaitingWhenTheQueueGoesAreDroppedAndReleased) {
    auto life = std::make_shared<int>(0);
    bool ran = false;
    auto steps = std::make_unique<GuiSteps>();
    steps->Post([life, &ran] { ran = true; });
    // A step that destroys the queue: the step after it does not run.
    auto doomed = std::make_unique<GuiSteps>();
    bool afterDestroy = false;
    doomed->Post([&] { doomed.reset(); });
    doomed->Post([life, &afterDestroy] { afterDestroy = true; });
    steps.reset();
    EXPECT_EQ(life.use_count(), 2) << "the dropped step's capture is released";
    ASSERT_TRUE(Pump([&] { return !doomed; }, 5000));
    PumpFor(50);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(afterDestroy);
    EXPECT_EQ(life.use_count(), 1);
}

}  // namespace
