// The data stream loopback: two streams of one channel talk to each other on engine threads.
#include <atomic>
#include <chrono>
#include <memory>

#include "EngineFixture.h"

using namespace VexME;
using VexMETest::EngineTest;

namespace {

class StreamRecorder : public VexDataStreamObserver,
                       public VexDataStreamConnectOberver,
                       public VexMETest::Recorder {
public:
    void onError(int code) override { add("onError", std::to_string(code)); }
    void onSyncDataSucceed(bool noNeedWait) override { add("onSyncDataSucceed", noNeedWait ? "1" : "0"); }
    void onLockNotification(const std::string& uid) override { add("onLockNotification", uid); }
    void onUnlockNotification(const std::string& uid) override { add("onUnlockNotification", uid); }
    void onLockSucceed() override { add("onLockSucceed"); }
    void onUnlockSucceed() override { add("onUnlockSucceed"); }
    void onHistorySyncReq(const std::string& channel, const std::string& uid) override {
        add("onHistorySyncReq", channel + " " + uid);
    }
    void onBroadcast(const std::string& data, const std::string& sender) override {
        add("onBroadcast", data + " " + sender);
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        add("onBroadcast.end");
    }
    void onUnicast(const std::string& data, const std::string& sender) override {
        add("onUnicast", data + " " + sender);
    }
    void onDataServerConnected() override { add("onDataServerConnected"); }
    void onDataServerReconnecting() override { add("onDataServerReconnecting"); }
    void onDataServerDisConnected() override { add("onDataServerDisConnected"); }
    std::atomic<bool> slow{false};
};

struct Party {
    // The recorder outlives the stream whose callbacks it receives.
    StreamRecorder rec;
    std::unique_ptr<VexDataStreamI> stream{VexMediaEngineI::createVexDataStream()};
    explicit Party(const std::string& uid, const std::string& channel = "12345678mark") {
        stream->setConnectObserver(&rec);
        stream->setDataObserver(&rec);
        stream->setChannel(channel, uid);
        stream->connect("vexme-sim://data/12345678");
        EXPECT_TRUE(rec.waitFor("onDataServerConnected"));
    }
};

}  // namespace

TEST_F(EngineTest, DataStreamCarriesBroadcastsAndUnicastsBetweenParticipants) {
    Party a("alice"), b("bob"), other("carol", "another channel");
    const std::string bytes("\x08\x01\x00\xff", 4);
    a.stream->broadcast(bytes, 0);
    ASSERT_TRUE(b.rec.waitFor("onBroadcast", bytes + " alice"));
    b.stream->unicast("reply", "alice");
    ASSERT_TRUE(a.rec.waitFor("onUnicast", "reply bob"));
    ASSERT_TRUE(Sim::waitIdle());
    EXPECT_EQ(a.rec.count("onBroadcast"), 0);      // not back to its sender
    EXPECT_EQ(other.rec.count("onBroadcast"), 0);  // nor into another channel
    EXPECT_EQ(Sim::dataSent(), std::vector<std::string>{bytes});

    // A simulated participant's broadcast reaches everybody; a lost server tells everybody.
    Sim::dataBroadcast("", "sim-1", "stroke");
    ASSERT_TRUE(other.rec.waitFor("onBroadcast", "stroke sim-1"));
    Sim::dataServerTrouble(true);
    ASSERT_TRUE(Sim::waitIdle());
    EXPECT_EQ(a.rec.names().back(), "onDataServerDisConnected");
    a.stream->broadcast("late", 0);  // not connected: dropped
    ASSERT_TRUE(Sim::waitIdle());
    EXPECT_EQ(b.rec.count("onBroadcast"), 2);  // the first one and the simulated stroke
}

TEST_F(EngineTest, DataStreamLockSyncAndHistoryRequest) {
    Party a("alice"), b("bob");
    a.stream->lock();
    ASSERT_TRUE(a.rec.waitFor("onLockSucceed"));
    ASSERT_TRUE(b.rec.waitFor("onLockNotification", "alice"));
    b.stream->lock();
    ASSERT_TRUE(b.rec.waitFor("onError", std::to_string(kDataStreamLockFailed)));
    b.stream->unlock();
    ASSERT_TRUE(b.rec.waitFor("onError", std::to_string(kDataStreamUnlockFailed)));
    a.stream->unlock();
    ASSERT_TRUE(b.rec.waitFor("onUnlockNotification", "alice"));
    b.stream->lock();
    ASSERT_TRUE(b.rec.waitFor("onLockSucceed"));

    // Sync with another participant present: it is asked for the board, the asker waits.
    a.stream->sync("");
    ASSERT_TRUE(b.rec.waitFor("onHistorySyncReq", "12345678mark alice"));
    ASSERT_TRUE(a.rec.waitFor("onSyncDataSucceed", "0"));
    // A lock holder that goes away frees the lock.
    b.stream.reset();
    a.rec.clear();  // its first lock was recorded already
    a.stream->lock();
    EXPECT_TRUE(a.rec.waitFor("onLockSucceed"));
}

TEST_F(EngineTest, DeletingAStreamWaitsForItsRunningCallback) {
    Party a("alice");
    auto b = std::make_unique<Party>("bob");
    b->rec.slow = true;
    a.stream->broadcast("x", 0);
    ASSERT_TRUE(b->rec.waitFor("onBroadcast"));
    b->stream.reset();  // waits for the callback in flight
    EXPECT_EQ(b->rec.count("onBroadcast.end"), 1);
    a.stream->broadcast("y", 0);
    ASSERT_TRUE(Sim::waitIdle());
    EXPECT_EQ(b->rec.count("onBroadcast"), 1);
}
