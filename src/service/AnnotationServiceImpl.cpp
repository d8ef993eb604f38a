/*
 * Turns local drawing actions into encoded messages on a data stream, and turns what arrives there
 * into calls on one DrawEventObserver. Strokes, erases and page clears leave through Broadcast,
 * which numbers them from m_seq; onBroadcast checks incoming numbers against the same counter,
 * then passes the payload to a handler that decodes it and notifies. A history reply travels apart
 * from these, through SendData and onUnicast, and carries the counter with it. Observer calls go
 * through ObserverCall or DelayBlockCall, which share m_mutex and the m_callingThread mark, so
 * they run one at a time and may call back into the service.
 */
#include "service/AnnotationServiceImpl.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <variant>

#include <wx/log.h>

#include "service/whiteboard/WhiteboardMessages.h"
#include "util/Log.h"

namespace Veltrano {

namespace wb = Whiteboard;

namespace {

// For log lines only. FromUTF8 gives an empty string for bytes that are not valid UTF-8, so such
// an id is logged as blank.
wxString Text(const std::string& s) {
    return wxString::FromUTF8(s.data(), s.size());
}

std::vector<wb::Point> ToPoints(const std::vector<std::tuple<int32_t, int32_t>>& points) {
    std::vector<wb::Point> out;
    out.reserve(points.size());
    for (const auto& p : points) {
        out.push_back({std::get<0>(p), std::get<1>(p)});
    }
    return out;
}

// Copies what goes over the wire; bounds and reserved stay behind, and the receiver works out the
// box again in ToDrawPath.
wb::Path ToPath(const DrawPath& path) {
    wb::Path out{path.id, path.penSize, path.color, {}};
    out.points.reserve(path.points.size());
    for (const wxPoint& p : path.points) {
        out.points.push_back({p.x, p.y});
    }
    return out;
}

// A side of the bounding box: 2 for a box without extent, else the span of its points. Computed
// wide: the points of another participant may lie as far apart as 32 bits go.
int32_t Extent(int64_t low, int64_t high) {
    // Points from 10 to 14 give 14 - 10 + 1 = 5, and a single value gives 2. The full 32-bit span
    // would give 4294967296, which the clamp brings down to 2147483647 before the cast.
    const int64_t extent = high == low ? 2 : high - low + 1;
    return static_cast<int32_t>(std::clamp<int64_t>(extent, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A received path with its bounding box (a path without points gets 9999999, 9999999,
// -9999998, -9999998).
DrawPath ToDrawPath(const wb::Path& path) {
    DrawPath out;
    out.id = path.id;
    out.penSize = path.penSize;
    out.color = path.color;
    out.reserved = 0;
    // The minimums start high so that the first ordinary point replaces them. Points (10, 20) and
    // (14, 20) give a box at 10, 20 with width 5 and height 2, the height coming from the rule for
    // a side without extent.
    int64_t minX = 9999999, minY = 9999999, maxX = 0, maxY = 0;
    out.points.reserve(path.points.size());
    for (const wb::Point& p : path.points) {
        out.points.emplace_back(p.x, p.y);
        minX = std::min<int64_t>(minX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxX = std::max<int64_t>(maxX, p.x);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    out.bounds = wxRect(static_cast<int>(minX), static_cast<int>(minY), Extent(minX, maxX), Extent(minY, maxY));
    return out;
}

// The payload of a handled pair, decoded strictly; false (with the handler's Warning) for input
// that does not decode or that lacks a point or a colour.
template <class T>
bool Decode(wb::CommandType type, int32_t subType, const std::string& data, T& out, const char* warning) {
    // A handler gets only the payload, so the envelope is put together again from the type and
    // subtype it stands for; DecodeCommand needs them to pick the format. The seq is left out
    // because onBroadcast has already dealt with it.
    wb::Envelope envelope;
    envelope.type = type;
    envelope.subType = subType;
    envelope.data = data;
    wb::DrawCommand command;
    const wb::DecodeStatus status = wb::DecodeCommand(envelope, command);
    // The variant must also hold the type the caller asked for, otherwise std::get below would
    // throw. On failure out is left untouched.
    if (status != wb::DecodeStatus::Ok || !std::holds_alternative<T>(command)) {
        VLOG_WARNING("%s", warning);
        return false;
    }
    out = std::get<T>(std::move(command));
    return true;
}

// Runs an observer call; what it throws is logged and goes no further (never into the engine).
void RunContained(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        VLOG_WARNING("annotation observer failed: %s", e.what());
    } catch (...) {
        VLOG_WARNING("annotation observer failed");
    }
}

}  // namespace

// Registers this object for both kinds of stream callback and takes ownership of the stream, which
// the destructor deletes. A null stream is accepted here and in the destructor, but the operations
// that use the stream need a real one.
AnnotationServiceImpl::AnnotationServiceImpl(VexME::VexDataStreamI* stream) : m_stream(stream) {
    if (m_stream) {
        m_stream->setConnectObserver(this);
        m_stream->setDataObserver(this);
    }
}

AnnotationServiceImpl::AnnotationServiceImpl(VexME::VexDataStreamI* stream, double scale)
    : AnnotationServiceImpl(stream) {
    m_scale = scale;
}

AnnotationServiceImpl::~AnnotationServiceImpl() {
    // Disconnects only while the connection counts as up; after Disconnect or a dropped connection
    // m_connected is already false. The observer is not told about this disconnect.
    if (m_connected && m_stream) {
        m_stream->disconnect();
    }
    // The stream waits for its callbacks in flight before it goes.
    delete m_stream;
}

// ---- observer calls ----

void AnnotationServiceImpl::ObserverCall(const std::function<void()>& fn) {
    // Only this thread ever stores its own id here, so the test is reliable without the lock. A
    // match means m_mutex is already held further up this same stack, and locking a std::mutex
    // twice from one thread would hang.
    const std::thread::id self = std::this_thread::get_id();
    if (m_callingThread.load() == self) {  // called back from inside an observer call
        RunContained(fn);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set only while the lock is held and cleared before it is released. An id left behind would
    // let this thread skip the lock on its next call.
    m_callingThread = self;
    RunContained(fn);
    m_callingThread = std::thread::id();
}

// Like ObserverCall, but holds the delivery back for about ms milliseconds and blocks the calling
// thread meanwhile. The due time is taken before the lock, so time spent waiting for the mutex
// counts towards the delay. A nested call runs at once, without the delay.
void AnnotationServiceImpl::DelayBlockCall(const std::function<void()>& fn, int ms) {
    // A steady clock: a change of the wall clock neither stalls nor hurries the delivery.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const std::thread::id self = std::this_thread::get_id();
    if (m_callingThread.load() == self) {
        RunContained(fn);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait releases m_mutex, so other threads can deliver their observer calls during the
    // pause; it is held again before fn runs.
    m_cond.wait_until(lock, due);  // one wait: an early wake-up delivers at once
    m_callingThread = self;
    RunContained(fn);
    m_callingThread = std::thread::id();
}

// Calls f with the current observer, or does nothing when none is set. The pointer is read inside
// ObserverCall, under the lock, because a SetObserver on another thread may change it while this
// call waits its turn.
template <class F>
void AnnotationServiceImpl::Notify(F&& f) {
    ObserverCall([&] {
        if (DrawEventObserver* observer = m_observer.load()) {
            f(*observer);
        }
    });
}

// ---- operations ----

void AnnotationServiceImpl::SetObserver(DrawEventObserver* observer) {
    // Goes through the same lock as the deliveries. When this returns to a thread outside an
    // observer call, no call to the old observer is still running and none will start, so the
    // caller may then destroy it.
    ObserverCall([&] { m_observer = observer; });
}

void AnnotationServiceImpl::EnableReconnect(const std::string& a, const std::string& b, const std::string& c) {
    m_stream->enableReconnect(a, b, c);
}

void AnnotationServiceImpl::SetScale(double scale) {
    m_scale = scale;
}

void AnnotationServiceImpl::Connect(const std::string& address, const std::string& channel, const std::string& uid,
                                    const std::string& token) {
    VLOG_INFO("connect ds server.");
    // The suffix keeps the drawing channel apart from the meeting's own name: "12345678" becomes
    // "12345678mark". Channel, uid and token are all handed over before the connection is opened.
    m_stream->setChannel(channel + "mark", uid);
    m_stream->setToken(token);
    m_stream->connect(address);
}

void AnnotationServiceImpl::Disconnect() {
    VLOG_INFO("disconnect ds server.");
    // Cleared before the observer is told, so IsConnected already answers false from inside
    // OnDisconnected. The observer hears of the disconnect before the stream is asked for it.
    m_connected = false;
    Notify([](DrawEventObserver& o) { o.OnDisconnected(true); });
    VLOG_INFO("call disconnect");
    m_stream->disconnect();
}

bool AnnotationServiceImpl::IsConnected() {
    return m_connected;
}

void AnnotationServiceImpl::Lock() {
    VLOG_INFO("Lock request;");
    m_stream->lock();
}

void AnnotationServiceImpl::Unlock() {
    VLOG_INFO("UnLock request;");
    m_stream->unlock();
}

void AnnotationServiceImpl::Sync() {
    m_stream->sync(std::string());
}

void AnnotationServiceImpl::SendData(const PageInfo& page, const std::list<std::string>& receivers) {
    // Null paths send nothing at all, while an empty list still sends a reply for a page without
    // paths.
    if (!page.paths) {
        return;
    }
    std::vector<wb::Path> paths;
    paths.reserve(page.paths->size());
    for (const DrawPath& path : *page.paths) {
        paths.push_back(ToPath(path));
    }
    // The reply carries the current counter without raising it. With m_seq at 7 the receiver takes
    // over 7 in onUnicast, and the next broadcast, number 8, passes its check. The bytes are
    // encoded once and go unchanged to each receiver.
    const std::string bytes = wb::EncodeSyncReply(m_seq.load(), page.pageId, page.zoomScale, paths);
    for (const std::string& receiver : receivers) {
        m_stream->unicast(bytes, receiver);
        VLOG_INFO("unicast data %s", Text(receiver));
    }
}

// Shared way out for the drawing operations. The counter is raised before use, so with m_seq at 7
// the message goes out as 8. Since onBroadcast raises the same counter, a new message is numbered
// above those already accepted from others.
void AnnotationServiceImpl::Broadcast(const wb::Command& command) {
    const int32_t seq = ++m_seq;  // one atomic step: two senders never share a number
    m_stream->broadcast(wb::EncodeEnvelope(seq, command), 0);
}

void AnnotationServiceImpl::PageClear(const std::string& pageId) {
    Broadcast(wb::EncodePageClear(pageId));
}

void AnnotationServiceImpl::PenBegin(const std::string& pageId, const std::string& shapeId, int32_t penSize,
                                     int32_t x, int32_t y, uint32_t color) {
    Broadcast(wb::EncodePenBegin(pageId, shapeId, penSize, {x, y}, color));
    VLOG_INFO("pageId:%s,shapeId:%s", Text(pageId), Text(shapeId));
}

void AnnotationServiceImpl::PenMove(const std::string& pageId, const std::string& shapeId,
                                    const std::vector<std::tuple<int32_t, int32_t>>& points) {
    Broadcast(wb::EncodePenMove(pageId, shapeId, ToPoints(points)));
}

// Sends the last position too, although the receiving side passes only the shape id on to its
// observer.
void AnnotationServiceImpl::PenEnd(const std::string& pageId, const std::string& shapeId, int32_t x, int32_t y) {
    Broadcast(wb::EncodePenEnd(pageId, shapeId, {x, y}));
    VLOG_INFO("pageId:%s,shapeId:%s", Text(pageId), Text(shapeId));
}

void AnnotationServiceImpl::BeginErase(const std::string& pageId, const std::string& shapeId, int32_t x, int32_t y,
                                       int32_t width, int32_t height) {
    Broadcast(wb::EncodeEraseBegin(pageId, shapeId, {x, y}, width, height));
    VLOG_INFO("pageId:%s,shapeId:%s", Text(pageId), Text(shapeId));
}

void AnnotationServiceImpl::Erasing(const std::string& pageId, const std::string& shapeId,
                                    const std::vector<std::tuple<int32_t, int32_t>>& points) {
    Broadcast(wb::EncodeEraseMove(pageId, shapeId, ToPoints(points)));
}

void AnnotationServiceImpl::EndErase(const std::string& pageId, const std::string& shapeId,
                                     const std::vector<DrawPath>& added, const std::vector<DrawPath>& removed,
                                     const std::tuple<int32_t, int32_t>& point) {
    std::vector<wb::Path> addedPaths;
    addedPaths.reserve(added.size());
    for (const DrawPath& path : added) {
        addedPaths.push_back(ToPath(path));
    }
    // Added shapes travel whole because the receivers have to draw them; for removed ones the id
    // is enough to find them.
    std::vector<std::string> removedIds;
    removedIds.reserve(removed.size());
    for (const DrawPath& path : removed) {
        removedIds.push_back(path.id);
    }
    Broadcast(wb::EncodeEraseEnd(pageId, shapeId, addedPaths, removedIds, {std::get<0>(point), std::get<1>(point)}));
    VLOG_INFO("pageId:%s,shapeId:%s", Text(pageId), Text(shapeId));
}

// ---- data stream callbacks ----

void AnnotationServiceImpl::onError(int code) {
    // Only failed locks and unlocks reach the observer; other codes are dropped here without a log
    // line.
    if (code == VexME::kDataStreamLockFailed) {
        VLOG_INFO("On Lock Failed!");
        Notify([](DrawEventObserver& o) { o.OnLockError(1); });
    } else if (code == VexME::kDataStreamUnlockFailed) {
        VLOG_INFO("On UnLock Failed!");
        Notify([](DrawEventObserver& o) { o.OnLockError(2); });
    }
}

void AnnotationServiceImpl::onSyncDataSucceed(bool noNeedWait) {
    VLOG_INFO("onSyncDataSucceed noNeedWait %d !", noNeedWait ? 1 : 0);
    // The stream reports that no wait is needed, while the observer is told whether one is, hence
    // the negation: true here arrives as false there.
    Notify([&](DrawEventObserver& o) { o.OnSyncSucceed(!noNeedWait); });
}

void AnnotationServiceImpl::onSyncDataFromServerSucceed(bool noNeedWait) {
    VLOG_INFO("onConnected!");
    // The observer gets the same event as from onSyncDataSucceed and cannot tell the two sources
    // apart.
    Notify([&](DrawEventObserver& o) { o.OnSyncSucceed(!noNeedWait); });
}

void AnnotationServiceImpl::onLockNotification(const std::string& text) {
    VLOG_INFO("On other Lock Successed! %s", Text(text));
    Notify([&](DrawEventObserver& o) { o.OnLockNotification(text); });
}

void AnnotationServiceImpl::onUnlockNotification(const std::string& text) {
    VLOG_INFO("On other UnLock Successed! %s", Text(text));
    Notify([&](DrawEventObserver& o) { o.OnUnlockNotification(text); });
}

void AnnotationServiceImpl::onLockSucceed() {
    VLOG_INFO("On Lock Successed!");
    Notify([](DrawEventObserver& o) { o.OnLockSucceed(); });
}

void AnnotationServiceImpl::onUnlockSucceed() {
    VLOG_INFO("On UnLock Successed!");
    Notify([](DrawEventObserver& o) { o.OnUnlockSucceed(); });
}

void AnnotationServiceImpl::onHistorySyncReq(const std::string& /*channel*/, const std::string& requester) {
    VLOG_INFO("On onHistorySyncReq!");
    Notify([&](DrawEventObserver& o) { o.OnHistorySyncRequest(requester); });
}

void AnnotationServiceImpl::onBroadcast(const std::string& data, const std::string& sender) {
    wb::Envelope envelope;
    if (wb::DecodeEnvelope(data, envelope) != wb::DecodeStatus::Ok) {
        VLOG_WARNING("Recive unkonw broadcast meesage.");
        return;
    }
    // Compare and raise in one step: never lowered, an equal number counts as new.
    int32_t current = m_seq.load();
    do {
        // With m_seq at 5, number 4 is dropped, 5 passes and 7 passes and raises the counter to 7.
        // Equal numbers must pass: two participants at 5 who draw at the same moment both send 6,
        // and each already stands at 6 when the other's message arrives.
        if (envelope.seq < current) {
            VLOG_WARNING("m_seq > cmd.seq cmd.seq is %d", envelope.seq);
            return;
        }
    } while (!m_seq.compare_exchange_weak(current, envelope.seq));

    // The counter has been raised by now, so a message that is unhandled or fails to decode in its
    // handler still uses up its number.
    switch (wb::KindOf(envelope)) {
        case wb::CommandKind::PenBegin:
            OnPenBegin(envelope.data, sender);
            break;
        case wb::CommandKind::PenMove:
            OnPenMove(envelope.data, sender);
            break;
        case wb::CommandKind::PenEnd:
            OnPenEnd(envelope.data, sender);
            break;
        case wb::CommandKind::EraseBegin:
            OnEraseBegin(envelope.data, sender);
            break;
        case wb::CommandKind::EraseMove:
            OnEraseMove(envelope.data, sender);
            break;
        case wb::CommandKind::EraseEnd:
            OnEraseEnd(envelope.data, sender);
            break;
        case wb::CommandKind::PageClear:
            OnPageClear(envelope.data, sender);
            break;
        case wb::CommandKind::Unhandled:  // selections, transforms, other page commands: counted only
            break;
    }
}

void AnnotationServiceImpl::OnPenBegin(const std::string& data, const std::string&) {
    wb::PenBegin cmd;
    if (!Decode(wb::CommandType::Pen, wb::SubCommand::kStart, data, cmd, "parse pen start comannd exception.")) {
        return;
    }
    Notify([&](DrawEventObserver& o) { o.OnRemotePenBegin(cmd.shapeId, cmd.penSize, cmd.at.x, cmd.at.y, cmd.color); });
}

void AnnotationServiceImpl::OnPenMove(const std::string& data, const std::string&) {
    wb::PenMove cmd;
    if (!Decode(wb::CommandType::Pen, wb::SubCommand::kProcessing, data, cmd,
                "parse pen processing comannd exception.")) {
        return;
    }
    // The captures by reference hold because DelayBlockCall returns only after the lambda has run.
    // All points of one message are delivered under a single hold of the lock, so no other
    // thread's observer call falls between them. If the observer throws at one point, the
    // remaining points of the message are lost.
    DelayBlockCall(
        [&] {
            for (const wb::Point& p : cmd.points) {
                DrawEventObserver* observer = m_observer.load();  // a callback may have detached it
                if (!observer) {
                    break;
                }
                observer->OnRemotePenMove(cmd.shapeId, p.x, p.y);
            }
        },
        kPaceMs);
}

void AnnotationServiceImpl::OnPenEnd(const std::string& data, const std::string&) {
    wb::PenEnd cmd;
    if (!Decode(wb::CommandType::Pen, wb::SubCommand::kEnd, data, cmd, "parse pen end comannd exception.")) {
        return;
    }
    Notify([&](DrawEventObserver& o) { o.OnRemotePenEnd(cmd.shapeId); });
}

void AnnotationServiceImpl::OnEraseBegin(const std::string& data, const std::string&) {
    wb::EraseBegin cmd;
    if (!Decode(wb::CommandType::GestureEraser, wb::SubCommand::kStart, data, cmd,
                "parse erase begin comannd exception.")) {
        return;
    }
    Notify([&](DrawEventObserver& o) { o.OnRemoteEraseBegin(cmd.shapeId, cmd.at.x, cmd.at.y, cmd.width, cmd.height); });
}

void AnnotationServiceImpl::OnEraseMove(const std::string& data, const std::string&) {
    wb::EraseMove cmd;
    if (!Decode(wb::CommandType::GestureEraser, wb::SubCommand::kProcessing, data, cmd,
                "parse erase processing comannd exception.")) {
        return;
    }
    // Paced like pen movement in OnPenMove, with the observer read again before each point for the
    // same reason.
    DelayBlockCall(
        [&] {
            for (const wb::Point& p : cmd.points) {
                DrawEventObserver* observer = m_observer.load();
                if (!observer) {
                    break;
                }
                observer->OnRemoteEraseMove(cmd.shapeId, p.x, p.y);
            }
        },
        kPaceMs);
}

void AnnotationServiceImpl::OnEraseEnd(const std::string& data, const std::string&) {
    static const char* const kWarning = "parse erase end comannd exception.";
    wb::EraseEnd cmd;
    if (!Decode(wb::CommandType::GestureEraser, wb::SubCommand::kEnd, data, cmd, kWarning)) {
        return;
    }
    // One such shape rejects the whole message, deletions included: of three added shapes with one
    // lacking its colour, none is delivered and no id is reported as deleted.
    if (cmd.shapesWithoutLook > 0) {  // a shape without a path or a colour: nothing to draw it by
        VLOG_WARNING("%s", kWarning);
        return;
    }
    // Built before Notify, so the conversion does not hold up other observer calls.
    std::list<DrawPath> added;
    for (const wb::Path& path : cmd.added) {
        added.push_back(ToDrawPath(path));
    }
    const std::list<std::string> deleted(cmd.deletedIds.begin(), cmd.deletedIds.end());
    Notify([&](DrawEventObserver& o) { o.OnRemoteEraseEnd(cmd.shapeId, added, deleted); });
}

void AnnotationServiceImpl::OnPageClear(const std::string& data, const std::string&) {
    wb::PageClear cmd;
    if (!Decode(wb::CommandType::Page, wb::SubCommand::kClearPage, data, cmd,
                "parse page clear comannd exception.")) {
        return;
    }
    Notify([&](DrawEventObserver& o) { o.OnRemotePageClear(cmd.pageId); });
}

void AnnotationServiceImpl::onUnicast(const std::string& data, const std::string& sender) {
    VLOG_INFO("On Receive Unicast form %s!", Text(sender));
    // Without an observer the reply is not even decoded, and m_seq keeps its value.
    if (!m_observer.load()) {
        return;
    }
    wb::SyncReply reply;
    if (wb::DecodeSyncReply(data, reply) != wb::DecodeStatus::Ok ||
        (reply.hasPage && reply.page.shapesWithoutLook > 0)) {
        VLOG_WARNING("onUncast Parse faild!");
        return;
    }
    // A plain store, unlike the raise in onBroadcast: with m_seq at 9, a reply carrying 4 sets it
    // to 4, and broadcasts from 4 upwards are accepted again.
    m_seq = reply.counter;  // the sender's counter, also when it is lower
    if (reply.hasPage) {
        // The page comes first, then its paths, then OnSyncFinished. Each is a separate Notify, so
        // the lock is free in between and other events may arrive in the middle of a reply.
        Notify([&](DrawEventObserver& o) { o.OnSyncPage(reply.page.pageId, reply.page.zoomScale); });
        for (const wb::Path& path : reply.page.paths) {
            if (!m_observer.load()) {
                // Skips the conversion while nobody listens but keeps going, so an observer set
                // during the loop receives the paths that are left.
                continue;
            }
            const DrawPath drawPath = ToDrawPath(path);
            Notify([&](DrawEventObserver& o) { o.OnSyncPath(drawPath); });
        }
    }
    // Also sent for a reply without a page, but not for one that failed to parse.
    Notify([](DrawEventObserver& o) { o.OnSyncFinished(); });
}

// ---- connection callbacks ----

void AnnotationServiceImpl::onDataServerConnected() {
    // Set before the sync request, so callbacks that follow from it find IsConnected true. The
    // board is requested on each connection, without the drawing view having to call Sync.
    m_connected = true;
    VLOG_INFO("onDataServerConnected");
    m_stream->sync(std::string());
}

void AnnotationServiceImpl::onDataServerReconnecting() {
    // Cleared before the notification, so an observer that asks IsConnected from OnReconnecting
    // gets false. It becomes true again only through onDataServerConnected.
    m_connected = false;
    Notify([](DrawEventObserver& o) { o.OnReconnecting(); });
    VLOG_INFO("comment service reconnection.");
}

void AnnotationServiceImpl::onDataServerDisConnected() {
    m_connected = false;
    // False marks a dropped connection; Disconnect reports true itself and does not pass through
    // here to do so.
    Notify([](DrawEventObserver& o) { o.OnDisconnected(false); });
    VLOG_INFO("Comment service disconnected.");
}

}  // namespace Veltrano
