// The annotation service on the stand-in engine's data stream: two participants of one channel
// exchange strokes, erasures, page clears and history replies; hostile bytes are dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VexMESim.h"
#include "service/AnnotationServiceImpl.h"
#include "service/whiteboard/MutatedInput.h"
#include "service/whiteboard/WhiteboardMessages.h"
#include "service/whiteboard/WhiteboardSDK.pb.h"
#include "support/LogCapture.h"

using namespace Veltrano;
namespace wb = Veltrano::Whiteboard;
namespace pb = com::qorn::selvane::whiteboard::protocol;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

namespace {

std::string Bounds(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

// The tests compare this text exactly. Size and colour are decimal and the bounds come last: a
// path s1a of size 3, colour 0xFF, points (1,1) and (4,9) reads "s1a 3 255 [ 1,1 4,9 ] 1,1,4,9".
// Without points the brackets hold one space.
std::string PathText(const DrawPath& p) {
    std::string text = p.id + " " + std::to_string(p.penSize) + " " + std::to_string(p.color) + " [";
    for (const wxPoint& pt : p.points) text += " " + std::to_string(pt.x) + "," + std::to_string(pt.y);
    return text + " ] " + Bounds(p.bounds);
}

// Records every observer call as one line, checks that no two calls overlap, and lets a test
// wait for a line or a number of lines.
class DrawRecorder : public DrawEventObserver {
public:
    void OnRemotePenBegin(const std::string& id, int32_t size, int32_t x, int32_t y, uint32_t color) override {
        Add("PenBegin " + id + " " + std::to_string(size) + " " + std::to_string(x) + "," + std::to_string(y) +
            " " + std::to_string(color));
    }
    void OnRemotePenMove(const std::string& id, int32_t x, int32_t y) override {
        Add("PenMove " + id + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnRemotePenEnd(const std::string& id) override { Add("PenEnd " + id); }
    void OnRemoteEraseBegin(const std::string& id, int32_t x, int32_t y, int32_t w, int32_t h) override {
        Add("EraseBegin " + id + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
            std::to_string(h));
    }
    void OnRemoteEraseMove(const std::string& id, int32_t x, int32_t y) override {
        Add("EraseMove " + id + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnRemoteEraseEnd(const std::string& id, const std::list<DrawPath>& added,
                          const std::list<std::string>& deleted) override {
        std::string text = "EraseEnd " + id;
        for (const DrawPath& p : added) text += " +(" + PathText(p) + ")";
        for (const std::string& d : deleted) text += " -" + d;
        Add(text);
    }
    void OnUnlockSucceed() override { Add("UnlockSucceed"); }
    void OnLockSucceed() override { Add("LockSucceed"); }
    void OnLockNotification(const std::string& t) override { Add("LockNotification " + t); }
    void OnUnlockNotification(const std::string& t) override { Add("UnlockNotification " + t); }
    void OnLockError(int32_t kind) override { Add("LockError " + std::to_string(kind)); }
    // std::to_string prints a float with six decimals, so a zoom of 1.5 is recorded as "1.500000".
    void OnSyncPage(const std::string& id, float zoom) override { Add("SyncPage " + id + " " + std::to_string(zoom)); }
    void OnRemotePageClear(const std::string& id) override { Add("PageClear " + id); }
    void OnSyncPath(const DrawPath& path) override { Add("SyncPath " + PathText(path)); }
    void OnSyncSucceed(bool needWait) override { Add(std::string("SyncSucceed ") + (needWait ? "1" : "0")); }
    void OnReconnecting() override { Add("Reconnecting"); }
    void OnDisconnected(bool byRequest) override { Add(std::string("Disconnected ") + (byRequest ? "1" : "0")); }
    void OnSyncFinished() override { Add("SyncFinished"); }
    void OnHistorySyncRequest(const std::string& requester) override { Add("HistorySyncRequest " + requester); }

    // Looks through what was recorded since the last Clear, so a line that is already there
    // returns true at once. A test that waits for a second occurrence of the same line has to call
    // Clear before it triggers it.
    bool WaitFor(const std::string& line, int timeoutMs = 3000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& l : m_lines) {
                if (l == line) return true;
            }
            return false;
        });
    }
    // Satisfied by at least this many lines; a test that needs an exact number compares Lines()
    // afterwards.
    bool WaitForCount(std::size_t count, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_lines.size() >= count; });
    }
    // A copy, so the caller can compare it while an engine thread goes on recording.
    Strings Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<Clock::time_point> Times() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }
    // Both lists are emptied under one lock, which keeps m_times[i] the moment of m_lines[i].
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        m_times.clear();
    }

    // Calls that began while another was still inside Add. A call nested in the during hook on the
    // same thread counts as well, so this number means something only in tests whose hook does not
    // call back into the service.
    std::atomic<int> overlaps{0};
    // Runs inside a call, on the calling thread, with the line that is being recorded.
    std::function<void(const std::string&)> during;

private:
    // The counter is raised before anything is locked: a second caller that arrives while the
    // first is inside gets 1 back from fetch_add and counts as an overlap. Taking m_mutex first
    // would line the callers up and hide it.
    void Add(const std::string& line) {
        if (m_inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();  // widens the window in which an overlapping call would show
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
            m_times.push_back(Clock::now());
        }
        m_cv.notify_all();
        // The guard lowers the counter even when the hook throws, as one test makes it do;
        // otherwise each later call would be taken for an overlap.
        struct Leave {
            std::atomic<int>& inside;
            ~Leave() { --inside; }
        } leave{m_inside};
        // The hook runs after the line is stored and with m_mutex released. It may therefore call
        // the service or this recorder again, and a line whose hook throws is still found in
        // Lines(). A waiting test can wake before the hook has finished.
        if (during) during(line);
    }

    std::atomic<int> m_inside{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    Strings m_lines;
    std::vector<Clock::time_point> m_times;
};

// One participant: the recorder outlives the service that calls it.
struct Participant {
    DrawRecorder rec;
    std::unique_ptr<AnnotationServiceImpl> service;

    explicit Participant(const std::string& uid)
        : service(std::make_unique<AnnotationServiceImpl>(VexME::VexMediaEngineI::createVexDataStream())) {
        // The observer is set before Connect, so the outcome of the connection, which the tests
        // wait for, cannot be reported before somebody listens.
        service->SetObserver(&rec);
        service->Connect("vexme-sim://data/12345678", "12345678", uid, "token-of-" + uid);
    }
};

class AnnotationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = VexME::VexMediaEngineI::create();
        // A fatal failure here keeps the test body from running without an engine.
        ASSERT_TRUE(engine);
        VexME::Sim::reset();
        VexME::Sim::setDefaultDelay(5);
    }
    void TearDown() override {
        // The fixture gives up its own reference before the engine is destroyed.
        engine.reset();
        VexME::VexMediaEngineI::destroy();
    }

    // Alice alone on the channel, then Bob, who asks her for the board on connecting.
    void ConnectBoth() {
        // The order matters: Alice has to be through her own sync before Bob exists. Only then
        // does she see "SyncSucceed 0", and Bob, who finds her on the channel, "SyncSucceed 1".
        alice = std::make_unique<Participant>("alice");
        ASSERT_TRUE(alice->rec.WaitFor("SyncSucceed 0"));  // alone: nobody to wait for
        bob = std::make_unique<Participant>("bob");
        ASSERT_TRUE(bob->rec.WaitFor("SyncSucceed 1"));
        ASSERT_TRUE(alice->rec.WaitFor("HistorySyncRequest bob"));
        // The stream is idle before the recorders are cleared, so no late line of the set-up shows
        // up among the lines a test compares exactly.
        ASSERT_TRUE(VexME::Sim::waitIdle());
        alice->rec.Clear();
        bob->rec.Clear();
    }

    // Sequence numbers of everything broadcast so far.
    static std::vector<int32_t> SentSeqs() {
        // Covers broadcasts alone: a history reply goes out as a unicast and adds no number here.
        // The decode is checked with EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        std::vector<int32_t> seqs;
        for (const std::string& bytes : VexME::Sim::dataSent()) {
            wb::Envelope env;
            EXPECT_EQ(wb::DecodeEnvelope(bytes, env), wb::DecodeStatus::Ok);
            seqs.push_back(env.seq);
        }
        return seqs;
    }

    std::shared_ptr<VexME::VexMediaEngineI> engine;
    std::unique_ptr<Participant> alice, bob;
};

// The bounds are left as they are by default. The ones the tests expect at the receiver are those
// that belong to the points.
DrawPath MakePath(const std::string& id, int32_t size, uint32_t color, std::vector<wxPoint> points) {
    DrawPath p;
    p.id = id;
    p.penSize = size;
    p.color = color;
    p.points = std::move(points);
    return p;
}

std::string Envelope(int32_t seq, const wb::Command& command) {
    return wb::EncodeEnvelope(seq, command);
}

// Takes the payload as it stands, without an encoder, so a test can pair a command with bytes that
// do not fit it.
wb::Command Raw(wb::CommandType type, int32_t sub, const std::string& data) {
    return wb::Command{type, sub, data};
}

}  // namespace

TEST_F(AnnotationServiceTest, CommandsReachTheOtherParticipantFieldForFieldAndNeverTheSender) {
    ConnectBoth();
    AnnotationService& a = *alice->service;
    struct Case {
        std::function<void()> send;
        Strings expected;
    };
    // Each row is one command and the lines it causes at Bob's side. A move with two points is one
    // command but two calls, and the end point given to PenEnd does not reach the observer. The
    // colour 0x12345678 arrives as 305419896, its top byte included.
    const std::vector<Case> cases = {
        {[&] { a.PenBegin("p1", "s1", 3, 10, -20, 0xFF); }, {"PenBegin s1 3 10,-20 255"}},
        {[&] { a.PenBegin("p1", "s2", 1, 0, 0, 0x12345678u); }, {"PenBegin s2 1 0,0 305419896"}},
        {[&] { a.PenMove("p1", "s1", {{11, 21}, {12, 22}}); }, {"PenMove s1 11,21", "PenMove s1 12,22"}},
        {[&] { a.PenMove("p1", "s1", {}); }, {}},  // sent all the same, calls nothing
        {[&] { a.PenEnd("p1", "s1", 12, 22); }, {"PenEnd s1"}},
        {[&] { a.BeginErase("p1", "e1", 5, 6, 30, 40); }, {"EraseBegin e1 5,6 30x40"}},
        {[&] { a.Erasing("p1", "e1", {{7, 8}}); }, {"EraseMove e1 7,8"}},
        {[&] {
             // The added pieces arrive whole, the deleted path as its id alone. The bounds count
             // both end points: 1 to 4 is 4 wide and 1 to 9 is 9 high, while the single point
             // (5,7) comes out as 2 by 2.
             a.EndErase("p1", "e1", {MakePath("s1a", 3, 0xFF, {{1, 1}, {4, 9}}), MakePath("s1b", 3, 0xFF, {{5, 7}})},
                        {MakePath("s1", 3, 0xFF, {})}, {7, 8});
         },
         {"EraseEnd e1 +(s1a 3 255 [ 1,1 4,9 ] 1,1,4,9) +(s1b 3 255 [ 5,7 ] 5,7,2,2) -s1"}},
        {[&] { a.EndErase("p1", "e2", {}, {}, {0, 0}); }, {"EraseEnd e2"}},
        {[&] { a.PageClear("p1"); }, {"PageClear p1"}},
    };
    Strings expected;
    for (const Case& c : cases) {
        c.send();
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    }
    // The page clear is the last command sent, so once it has arrived the earlier ones have too;
    // the idle wait then leaves time for anything surplus to show.
    ASSERT_TRUE(bob->rec.WaitFor("PageClear p1"));
    ASSERT_TRUE(VexME::Sim::waitIdle());
    EXPECT_EQ(bob->rec.Lines(), expected);
    EXPECT_TRUE(alice->rec.Lines().empty()) << "no echo of one's own broadcasts";
    std::vector<int32_t> seqs;
    // Ten rows make the numbers 1 to 10. The move without points is number 4, which is how the
    // test knows that it was sent although Bob's observer heard nothing.
    for (int32_t i = 1; i <= static_cast<int32_t>(cases.size()); ++i) seqs.push_back(i);
    EXPECT_EQ(SentSeqs(), seqs);
}

TEST_F(AnnotationServiceTest, HistoryReplyRestoresTheBoardAndTakesTheSendersCounter) {
    ConnectBoth();
    alice->service->PenEnd("p", "x", 0, 0);  // seq 1 and 2: Alice's counter is 2
    alice->service->PenEnd("p", "y", 0, 0);
    // Bob must have counted both commands before his counter is pushed up to 50 below.
    ASSERT_TRUE(bob->rec.WaitFor("PenEnd y"));
    // Bob's counter runs ahead of Alice's (a selection he heard of); her reply lowers it.
    bob->service->onBroadcast(Envelope(50, Raw(wb::CommandType::Select, wb::SubCommand::kStart, "x")), "sim");
    bob->rec.Clear();

    // Bob asks again; Alice's view answers with its page.
    bob->service->Sync();
    // The reply is sent by hand once the request is in, the way a view would answer it; the
    // service does not answer for the view.
    ASSERT_TRUE(alice->rec.WaitFor("HistorySyncRequest bob"));
    // One path for each kind of bounds: a single point, an ordinary pair, no points, and the two
    // ends of the int range. The lowest value is written as a subtraction because 2147483648 does
    // not fit an int.
    const std::list<DrawPath> paths = {
        MakePath("one", 2, 0xFF, {{5, 7}}),
        MakePath("two", 4, 0x00FF00, {{1, 1}, {4, 9}}),
        MakePath("empty", 1, 0, {}),
        MakePath("far", 1, 0, {{-2147483647 - 1, 0}, {2147483647, 0}}),
    };
    // The count is taken before the call with null paths and compared after it, which proves that
    // such a page sends no unicast at all.
    const auto unicastsBefore = VexME::Sim::calls("DataStream.unicast").size();
    alice->service->SendData(PageInfo{"page-1", nullptr, 1}, {"bob"});  // nothing to send
    EXPECT_EQ(VexME::Sim::calls("DataStream.unicast").size(), unicastsBefore);
    alice->service->SendData(PageInfo{"page-1", &paths, 1.5f}, {"bob"});
    ASSERT_TRUE(bob->rec.WaitFor("SyncFinished"));
    // The bounds of the empty path are what the untouched starting values give: 0 - 9999999 + 1 =
    // -9999998. For the far path the true width is 4294967296, which is held at 2147483647; its
    // single row counts as 2 high.
    EXPECT_EQ(bob->rec.Lines(), (Strings{
                                    "SyncSucceed 1",
                                    "SyncPage page-1 1.500000",
                                    "SyncPath one 2 255 [ 5,7 ] 5,7,2,2",
                                    "SyncPath two 4 65280 [ 1,1 4,9 ] 1,1,4,9",
                                    "SyncPath empty 1 0 [ ] 9999999,9999999,-9999998,-9999998",
                                    // the width does not wrap around
                                    "SyncPath far 1 0 [ -2147483648,0 2147483647,0 ] -2147483648,0,2147483647,2",
                                    "SyncFinished",
                                }));
    // Bob's counter is now Alice's: his next command is number 3, not 51.
    bob->service->PenEnd("p", "z", 0, 0);
    ASSERT_TRUE(alice->rec.WaitFor("PenEnd z"));
    // The numbers are what tells the outcomes apart. Alice's counter is 2, so she would accept
    // Bob's command as 51 just as well as 3, and her observer would hear the same line.
    EXPECT_EQ(SentSeqs(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(AnnotationServiceTest, LocksAndConnectionChangesReachTheObserver) {
    ConnectBoth();
    EXPECT_TRUE(alice->service->IsConnected());
    alice->service->Lock();
    ASSERT_TRUE(alice->rec.WaitFor("LockSucceed"));
    ASSERT_TRUE(bob->rec.WaitFor("LockNotification alice"));
    // Alice holds the lock, so Bob's attempt to take it fails with kind 1, and his attempt to
    // release what he does not hold fails with kind 2.
    bob->service->Lock();
    ASSERT_TRUE(bob->rec.WaitFor("LockError 1"));
    bob->service->Unlock();
    ASSERT_TRUE(bob->rec.WaitFor("LockError 2"));
    alice->service->Unlock();
    ASSERT_TRUE(alice->rec.WaitFor("UnlockSucceed"));
    ASSERT_TRUE(bob->rec.WaitFor("UnlockNotification alice"));

    alice->rec.Clear();
    // The trouble comes from the server, so the observer first hears of an attempt to reconnect
    // and then of a disconnection with 0, meaning not by request.
    VexME::Sim::dataServerTrouble(true);
    ASSERT_TRUE(alice->rec.WaitFor("Disconnected 0"));
    EXPECT_EQ(alice->rec.Lines(), (Strings{"Reconnecting", "Disconnected 0"}));
    EXPECT_FALSE(alice->service->IsConnected());

    // A reconnection syncs by itself, without telling the observer it connected.
    VexME::Sim::clearCalls();
    // The call log and the recorder are both emptied first: the calls checked by index below must
    // start with this Connect, and "SyncSucceed 0" was recorded before.
    alice->rec.Clear();
    alice->service->Connect("vexme-sim://data/12345678", "12345678", "alice", "t");
    ASSERT_TRUE(alice->rec.WaitFor("SyncSucceed 0"));  // Bob's connection is down: nobody to ask
    EXPECT_TRUE(alice->service->IsConnected());
    const auto setup = VexME::Sim::calls();
    // Fatal, because the checks below index up to setup[3]. The channel must be set before the
    // token, and both before the connect. The stream's channel is the meeting's with a suffix,
    // "12345678" becoming "12345678mark".
    ASSERT_GE(setup.size(), 4u);
    EXPECT_EQ(setup[0].op, "DataStream.setChannel");
    EXPECT_EQ(setup[0].args, (Strings{"12345678mark", "alice"}));
    EXPECT_EQ(setup[1].op, "DataStream.setToken");
    EXPECT_EQ(setup[2].op, "DataStream.connect");
    EXPECT_EQ(setup[3].op, "DataStream.sync");

    alice->rec.Clear();
    alice->service->Disconnect();
    // There is no wait here: Disconnect has to call the observer before it returns, with 1 for a
    // disconnection by request.
    EXPECT_EQ(alice->rec.Lines(), Strings{"Disconnected 1"});
    EXPECT_FALSE(alice->service->IsConnected());

    // A service that never connected leaves its stream without a disconnect.
    VexME::Sim::clearCalls();
    { AnnotationServiceImpl idle(VexME::VexMediaEngineI::createVexDataStream()); }
    // The inner scope has already destroyed the service, so its stream must be released exactly
    // once by now.
    EXPECT_TRUE(VexME::Sim::calls("DataStream.disconnect").empty());
    EXPECT_EQ(VexME::Sim::calls("DataStream.destroy").size(), 1u);
}

// The receive path driven as the engine drives it, on the test's thread.
class AnnotationReceiveTest : public AnnotationServiceTest {
protected:
    void SetUp() override {
        AnnotationServiceTest::SetUp();
        // This service is never connected. What it receives is what a test hands it directly, and
        // the call has done its work when it returns, so the tests read the recorder without
        // waiting.
        service = std::make_unique<AnnotationServiceImpl>(VexME::VexMediaEngineI::createVexDataStream());
        service->SetObserver(&rec);
    }
    void TearDown() override {
        // The service goes before the base class destroys the engine its stream came from.
        service.reset();
        AnnotationServiceTest::TearDown();
    }

    DrawRecorder rec;
    std::unique_ptr<AnnotationServiceImpl> service;
};

TEST_F(AnnotationReceiveTest, SequenceNumbersDropOnlyOlderCommands) {
    Veltrano::Test::LogCapture log;
    struct Case {
        int32_t seq;
        wb::Command command;
        const char* delivered;  // nullptr: nothing reaches the observer
        bool stale;
    };
    // The counter runs 0, 5, 5, 5, 6, 6, 6 through these rows. A command is dropped when the
    // counter is greater than its number, and commands nobody handles still raise the counter: the
    // ignored 6 is what makes the second 5 with "d" stale.
    const std::vector<Case> cases = {
        {0, wb::EncodePenEnd("p", "a", {}), "PenEnd a", false},  // a fresh counter takes 0
        {5, Raw(wb::CommandType::Select, wb::SubCommand::kStart, "x"), nullptr, false},  // counted, not handled
        {4, wb::EncodePenEnd("p", "b", {}), nullptr, true},
        {5, wb::EncodePenEnd("p", "c", {}), "PenEnd c", false},  // equal counts as new
        {6, Raw(wb::CommandType::Page, wb::SubCommand::kAddPage, "x"), nullptr, false},
        {5, wb::EncodePenEnd("p", "d", {}), nullptr, true},
        {-1, wb::EncodePenEnd("p", "e", {}), nullptr, true},
    };
    for (const Case& c : cases) {
        rec.Clear();
        service->onBroadcast(Envelope(c.seq, c.command), "peer");
        EXPECT_EQ(rec.Lines(), c.delivered ? Strings{c.delivered} : Strings{}) << c.seq;
        // One capture serves the whole table, so warnings of earlier rows are still in it. The row
        // in which 5 is stale must therefore stay below the rows in which 5 is accepted.
        EXPECT_EQ(log.Contains("m_seq > cmd.seq cmd.seq is " + std::to_string(c.seq), wxLOG_Warning), c.stale)
            << c.seq;
    }
    // A history reply replaces the counter, lower values included.
    rec.Clear();
    // The reply takes the counter from 6 down to 1, so the broadcast with number 2, which would
    // have been stale a moment ago, is delivered.
    service->onUnicast(wb::EncodeSyncReply(1, "p", 1, {}), "peer");
    service->onBroadcast(Envelope(2, wb::EncodePenEnd("p", "f", {})), "peer");
    EXPECT_EQ(rec.Lines(), (Strings{"SyncPage p 1.000000", "SyncFinished", "PenEnd f"}));

    // Without an observer a reply is not even read: the counter stays.
    service->SetObserver(nullptr);
    service->onUnicast(wb::EncodeSyncReply(-100, "p", 1, {}), "peer");
    service->SetObserver(&rec);
    rec.Clear();
    // The counter still stands at 2, so number 1 is stale. Had the reply been read, the counter
    // would be -100 and this line would be delivered.
    service->onBroadcast(Envelope(1, wb::EncodePenEnd("p", "g", {})), "peer");
    EXPECT_TRUE(rec.Lines().empty());
}

namespace {

// A payload of a handled pair with one thing missing that a receiver would otherwise read.
std::string Hostile(const std::function<void(pb::WBGestureEraserEndCmd&)>& edit) {
    // Starts from an erase end that has its shape, path and colour filled in; the edit takes one
    // thing away, so a refusal can only come from that.
    pb::WBGestureEraserEndCmd msg;
    msg.set_pageid("p");
    msg.set_shapeid("e");
    auto* shape = msg.add_addshapes();
    shape->set_shapeid("s");
    shape->set_type(pb::Path);
    shape->set_highlighted(false);
    shape->mutable_path()->set_pensize(2);
    shape->mutable_path()->set_color("#ff");
    edit(msg);
    // The partial form is used because the plain one checks that the required fields are set, and
    // these messages lack some on purpose.
    return Envelope(1, Raw(wb::CommandType::GestureEraser, wb::SubCommand::kEnd, msg.SerializePartialAsString()));
}

// The message has no points until the edit adds one, so an edit that does nothing gives the case
// without points.
std::string PenStart(const std::function<void(pb::WBPenStartCmd&)>& edit) {
    pb::WBPenStartCmd msg;
    msg.set_pageid("p");
    msg.set_shapeid("s");
    msg.set_pensize(2);
    msg.set_color("#ff0000");
    msg.set_pentype(pb::Pencil);
    edit(msg);
    return Envelope(1, Raw(wb::CommandType::Pen, wb::SubCommand::kStart, msg.SerializePartialAsString()));
}

// The shape says it is a path but carries none until the edit adds it. The result is not wrapped
// in an envelope: onUnicast takes the reply's bytes as they are.
std::string ReplyWithShape(const std::function<void(pb::WBShapeInfo&)>& edit) {
    pb::WBSyncData data;
    data.set_maxseq(9);
    data.set_currentpageid("p");
    auto* page = data.add_pages();
    page->set_pageid("p");
    page->set_zoomscale(1);
    auto* shape = page->add_shapelist();
    shape->set_shapeid("s");
    shape->set_type(pb::Path);
    shape->set_highlighted(false);
    edit(*shape);
    return data.SerializePartialAsString();
}

// Counts from the start of the capture, so a caller that feeds two inputs into one capture has to
// subtract.
int Warnings(Veltrano::Test::LogCapture& log) {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.level == wxLOG_Warning ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(AnnotationReceiveTest, HostileInputIsDroppedWithOneWarningEach) {
    struct Case {
        const char* what;
        std::string bytes;
        bool unicast;
        const char* warning;
    };
    // The warning texts are matched letter for letter with what the service logs, spelling
    // included. Byte strings with zeros in them are given an explicit length, since a literal
    // would otherwise end at the first zero.
    const std::vector<Case> cases = {
        {"garbage", std::string("\xff\xff\xff", 3), false, "Recive unkonw broadcast meesage."},
        {"pen start without points", PenStart([](auto&) {}), false, "parse pen start comannd exception."},
        {"pen start with an empty colour",
         PenStart([](auto& m) {
             // The row has a valid point, so the empty colour is the one thing left to refuse.
             m.set_color("");
             auto* at = m.add_points();
             at->set_x(1);
             at->set_y(1);
             at->set_pressure(1);
         }),
         false, "parse pen start comannd exception."},
        {"erase start without points",
         Envelope(1, Raw(wb::CommandType::GestureEraser, wb::SubCommand::kStart,
                         wb::EncodeEraseMove("p", "e", {}).data + std::string("\x22\x0a\x0d\0\0\0\0\x15\0\0\0\0", 12))),
         false, "parse erase begin comannd exception."},
        {"truncated pen move", Envelope(1, Raw(wb::CommandType::Pen, wb::SubCommand::kProcessing, "\x0a\x05p")), false,
         "parse pen processing comannd exception."},
        {"erase end shape without a path", Hostile([](auto& m) { m.mutable_addshapes(0)->clear_path(); }), false,
         "parse erase end comannd exception."},
        {"erase end shape with an empty colour",
         Hostile([](auto& m) { m.mutable_addshapes(0)->mutable_path()->clear_color(); }), false,
         "parse erase end comannd exception."},
        {"clear page without its page", Envelope(1, Raw(wb::CommandType::Page, wb::SubCommand::kClearPage, "")), false,
         "parse page clear comannd exception."},
        {"reply path without a colour", ReplyWithShape([](auto& s) { s.mutable_path()->set_pensize(1); }), true,
         "onUncast Parse faild!"},
        {"reply shape without a path", ReplyWithShape([](auto&) {}), true, "onUncast Parse faild!"},
        {"reply garbage", "\x0a", true, "onUncast Parse faild!"},
    };
    for (const Case& c : cases) {
        // A new capture for each row, so the count of one warning belongs to this input alone.
        Veltrano::Test::LogCapture log;
        rec.Clear();
        if (c.unicast) {
            service->onUnicast(c.bytes, "peer");
        } else {
            service->onBroadcast(c.bytes, "peer");
        }
        // A bad message is dropped as a whole: a reply with one bad shape must not even announce
        // its page, and an erase end must not deliver its good parts.
        EXPECT_TRUE(rec.Lines().empty()) << c.what;
        EXPECT_EQ(Warnings(log), 1) << c.what;
        EXPECT_TRUE(log.Contains(c.warning, wxLOG_Warning)) << c.what;
    }

    // The decoders' random corpus through the receive path: no crash, at most one Warning an
    // input, exactly one for every envelope that does not decode.
    const Strings seeds = WhiteboardTest::Seeds();
    // The seed is fixed, so input number n is the same in each run and the number printed on a
    // failure is enough to find it again. The time limit changes only how many inputs are tried.
    std::mt19937 rng(4242);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    int inputs = 0;
    for (; inputs < 3000 && Clock::now() < deadline; ++inputs) {
        const std::string input = WhiteboardTest::Mutate(seeds[static_cast<std::size_t>(inputs) % seeds.size()], rng);
        Veltrano::Test::LogCapture log;
        wb::Envelope env;
        // Decoded separately beforehand to learn whether a warning is due. An envelope that
        // decodes may still cause one, for its payload or a stale number, so there the test allows
        // none or one.
        const bool envelopeOk = wb::DecodeEnvelope(input, env) == wb::DecodeStatus::Ok;
        service->onBroadcast(input, "peer");
        const int broadcastWarnings = Warnings(log);
        ASSERT_LE(broadcastWarnings, 1) << inputs;
        if (!envelopeOk) ASSERT_EQ(broadcastWarnings, 1) << inputs;
        service->onUnicast(input, "peer");
        // The capture already holds the broadcast's warnings, so they are subtracted to judge the
        // unicast alone.
        ASSERT_LE(Warnings(log) - broadcastWarnings, 1) << inputs;
    }
    // Keeps the loop from passing on a handful of inputs when a slow machine uses up the two
    // seconds.
    EXPECT_GT(inputs, 100);
}

TEST_F(AnnotationServiceTest, MovementsArePacedInOrderAndObserverCallsNeverOverlap) {
    // One engine thread: each movement command waits its turn, in arrival order.
    Participant carol("carol");
    ASSERT_TRUE(carol.rec.WaitFor("SyncSucceed 0"));
    carol.rec.Clear();
    constexpr int kMoves = 8;
    Strings expected;
    for (int i = 0; i < kMoves; ++i) {
        // Even turns are pen moves of two points, odd ones erase moves of one, so eight commands
        // make 4 x 2 + 4 x 1 = 12 lines and both kinds share the same pacing.
        const auto kind = i % 2 ? wb::EncodeEraseMove("p", "e", {{i, 0}}) : wb::EncodePenMove("p", "s", {{i, 0}, {i, 1}});
        VexME::Sim::dataBroadcast("", "sim-1", Envelope(i + 1, kind));
        if (i % 2) {
            expected.push_back("EraseMove e " + std::to_string(i) + ",0");
        } else {
            expected.push_back("PenMove s " + std::to_string(i) + ",0");
            expected.push_back("PenMove s " + std::to_string(i) + ",1");
        }
    }
    ASSERT_TRUE(carol.rec.WaitForCount(expected.size()));
    EXPECT_EQ(carol.rec.Lines(), expected);
    const auto times = carol.rec.Times();  // each command waits its pace after the one before
    // Eight commands have seven gaps between them, so first and last line lie at least 7 x kPaceMs
    // apart. It is a lower bound only; a loaded machine may take longer.
    EXPECT_GE(times.back() - times.front(), std::chrono::milliseconds(AnnotationServiceImpl::kPaceMs * (kMoves - 1)));

    // Several engine threads deliver at once: the observer still hears one call at a time.
    VexME::Sim::setDispatchThreads(3);
    carol.rec.Clear();
    for (int i = 0; i < 30; ++i) {
        const auto kind = i % 3 == 0 ? wb::EncodePenEnd("p", "s", {}) : wb::EncodePenMove("p", "s", {{i, i}});
        // The same number is used throughout: with three threads the arrival order is open, and
        // rising numbers would lose the commands that were overtaken, while equal ones count as
        // new. Each command makes one line, hence the 30 waited for.
        VexME::Sim::dataBroadcast("", "sim-1", Envelope(1000, kind));
    }
    ASSERT_TRUE(carol.rec.WaitForCount(30));
    EXPECT_EQ(carol.rec.overlaps.load(), 0);
}

TEST_F(AnnotationReceiveTest, ObserverFaultsAndCallsBackStayInside) {
    Veltrano::Test::LogCapture log;
    // The first line makes the observer throw, the second removes the observer from inside its own
    // call, which must not deadlock on the service's lock.
    rec.during = [&](const std::string& line) {
        if (line == "PenBegin s 2 1,2 255") throw std::runtime_error("view failed");
        if (line == "PenEnd detach") service->SetObserver(nullptr);  // the lock is not taken again
    };
    service->onBroadcast(Envelope(1, wb::EncodePenBegin("p", "s", 2, {1, 2}, 0xFF)), "peer");
    // The exception must end inside onBroadcast, with its text in a warning. That "PenEnd s" is
    // delivered next shows that the fault left no lock held and the observer still in place.
    EXPECT_TRUE(log.Contains("view failed", wxLOG_Warning));
    service->onBroadcast(Envelope(2, wb::EncodePenEnd("p", "s", {})), "peer");
    service->onBroadcast(Envelope(3, wb::EncodePenEnd("p", "detach", {})), "peer");
    service->onBroadcast(Envelope(4, wb::EncodePenEnd("p", "after", {})), "peer");
    // The throwing call is listed because the recorder stores a line before it runs the hook;
    // "after" is missing because the observer was gone by then.
    EXPECT_EQ(rec.Lines(), (Strings{"PenBegin s 2 1,2 255", "PenEnd s", "PenEnd detach"}));

    // Disconnect from inside a callback of an engine thread.
    service->SetObserver(&rec);
    rec.during = [&](const std::string& line) {
        if (line == "PenEnd bye") service->Disconnect();
    };
    rec.Clear();
    // A thread of its own plays the engine's, so the disconnection happens within a callback on a
    // thread that is not the test's. "Disconnected 1" is recorded while "PenEnd bye" is still
    // running, and does not trigger the hook again.
    std::thread engineThread([&] { service->onBroadcast(Envelope(5, wb::EncodePenEnd("p", "bye", {})), "peer"); });
    ASSERT_TRUE(rec.WaitFor("Disconnected 1"));
    engineThread.join();
}

TEST_F(AnnotationServiceTest, LeavingWhileStrokesArriveIsClean) {
    ConnectBoth();
    std::atomic<bool> stop{false};
    std::thread drawer([&] {
        // Ends at the flag or after 2000 moves, whichever comes first. Until the join the test's
        // thread leaves Alice's service to this one.
        for (int i = 0; i < 2000 && !stop; ++i) alice->service->PenMove("p", "s", {{i, i}});
    });
    // Three lines prove that strokes are flowing, so the service is destroyed in the middle of
    // deliveries and not before the first.
    ASSERT_TRUE(bob->rec.WaitForCount(3));
    bob->service.reset();  // as the meeting panel does at leave
    // Counted as soon as the destructor has returned, while Alice may still be drawing: a callback
    // that was under way must have finished by then.
    const std::size_t heard = bob->rec.Lines().size();
    stop = true;
    drawer.join();
    // Broadcasts still queued for Bob are worked off first, so one that wrongly reached his
    // recorder would already be in the count.
    ASSERT_TRUE(VexME::Sim::waitIdle());
    EXPECT_EQ(bob->rec.Lines().size(), heard) << "nothing reaches the observer after the service is gone";
}
