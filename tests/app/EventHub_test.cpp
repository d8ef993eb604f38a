/*
 * Checks that closures handed to PostToGui on another thread run on the GUI thread in posting
 * order. One test starts from simulated engine callbacks passing through an observer, the other
 * from a plain worker thread. In both, a HubBinding must live while events are pumped, because it
 * connects the posted event to RunClosure.
 */
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VexMESim.h"
#include "app/Application.h"
#include "support/TestApp.h"

using namespace Veltrano::Fenwyr;
using Veltrano::Test::PumpUntil;

namespace {

// Binds the closure runner on the test's application object, as the client binds it.
class HubBinding {
public:
    HubBinding() { wxTheApp->Bind(fwEVT_RUN_FUNCTION, &RunClosure); }
    ~HubBinding() { wxTheApp->Unbind(fwEVT_RUN_FUNCTION, &RunClosure); }
};

// An engine observer that does what the client's observers do: copy the arguments
// into a closure and post it.
class PostingObserver : public VexME::VexAudioManagerObserver {
public:
    void onMicrophoneVolume(int level) override {
        engineThread = std::this_thread::get_id();
        // The level is copied, as the callback has returned by the time the closure runs; the raw
        // this means the observer must outlive pumping.
        PostToGui(wxTheApp, [this, level] {
            levels.push_back(level);
            guiThreads.push_back(std::this_thread::get_id());
        });
    }

    // Atomic because the engine thread writes it and the test thread reads it.
    std::atomic<std::thread::id> engineThread{};
    std::vector<int> levels;  // GUI thread only
    std::vector<std::thread::id> guiThreads;
};

TEST(EventHub, EngineCallbacksRunOnTheGuiThreadInArrivalOrder) {
    HubBinding hub;
    PostingObserver observer;
    auto engine = VexME::VexMediaEngineI::create();
    VexME::VexAudioManagerI* audio = engine->getConferenceManager()->getAudioManager();
    audio->setObserver(&observer);

    constexpr int kCallbacks = 50;
    for (int i = 0; i < kCallbacks; ++i) {
        VexME::Sim::injectAudio([i](VexME::VexAudioManagerObserver& o) { o.onMicrophoneVolume(i); });
    }
    // Without this wait, the thread check below could pass on a default id, before any callback
    // had run.
    ASSERT_TRUE(VexME::Sim::waitIdle(10000));
    EXPECT_NE(observer.engineThread.load(), std::this_thread::get_id());
    // Nothing ran on the engine thread: the closures wait for the GUI thread.
    ASSERT_TRUE(PumpUntil([&] { return observer.levels.size() == kCallbacks; }, 10000));
    for (int i = 0; i < kCallbacks; ++i) {
        EXPECT_EQ(observer.levels[i], i);
        EXPECT_EQ(observer.guiThreads[i], std::this_thread::get_id());
    }

    audio->setObserver(nullptr);
    engine.reset();
    VexME::VexMediaEngineI::destroy();
}

TEST(EventHub, ClosuresFromAWorkerRunInOrderAndAnEmptyOneIsSkipped) {
    HubBinding hub;
    std::vector<int> ran;
    constexpr int kClosures = 1000;
    std::thread worker([&ran] {
        for (int i = 0; i < kClosures; ++i) {
            PostToGui(wxTheApp, [&ran, i] { ran.push_back(i); });
            // Posted after closure 500, so 501 to 999 and the final -1 show that skipping it does
            // not stop the queue.
            if (i == kClosures / 2) {
                PostToGui(wxTheApp, nullptr);
            }
        }
        PostToGui(wxTheApp, [&ran] { ran.push_back(-1); });
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return !ran.empty() && ran.back() == -1; }, 10000));
    // 1000 numbered closures plus the -1 marker; the empty one adds nothing.
    ASSERT_EQ(ran.size(), kClosures + 1u);
    for (int i = 0; i < kClosures; ++i) {
        ASSERT_EQ(ran[i], i);
    }
}

}  // namespace
