// Data streams of one process meet on an in-process bus: a broadcast reaches the other
// connected streams of the same channel, a unicast the stream of the named uid, and each
// channel has one lock. Deliveries run on engine threads.
#include "Core.h"

namespace VexME {
namespace detail {

// Owned by its DataStream; the core's table and the queued tasks hold weak references, so a
// delivery can find out that the stream has gone. The observer slots are used without busMu.
struct StreamState {
    uint64_t id = 0;
    ObserverSlot<VexDataStreamObserver> data;
    ObserverSlot<VexDataStreamConnectOberver> conn;
    // Under Core::busMu:
    std::string channel;
    std::string uid;
    std::string token;
    std::string server;
    bool connected = false;
};

namespace {

using BusLock = std::lock_guard<std::mutex>;

// Runs f on one of the stream's observer slots from an engine thread, while the stream lives.
template <class T, class F>
void Post(Core& c, const std::shared_ptr<StreamState>& s, ObserverSlot<T> StreamState::*slot, F f) {
    // A weak reference, so a queued delivery does not keep a destroyed stream alive; locking it
    // inside the task holds the state for the length of the callback.
    std::weak_ptr<StreamState> weak = s;
    c.dispatcher.post([weak, slot, f] {
        if (auto state = weak.lock()) ((*state).*slot).call(f);
    });
}

template <class F>
void ToStream(Core& c, const std::shared_ptr<StreamState>& s, F f) {
    Post(c, s, &StreamState::data, std::move(f));
}

// The other connected streams of a channel (callers hold busMu).
std::vector<std::shared_ptr<StreamState>> Peers(Core& c, const StreamState& self) {
    std::vector<std::shared_ptr<StreamState>> out;
    for (auto& kv : c.streams) {
        auto s = kv.second.lock();
        // The stream itself is told apart by id, since a uid comes from the client and two streams
        // may carry the same one. Streams that never set a channel share the empty one and so
        // count as peers.
        if (s && s->id != self.id && s->connected && s->channel == self.channel) out.push_back(s);
    }
    return out;
}

class DataStream : public VexDataStreamI {
public:
    explicit DataStream(Core& c) : c(c), s(std::make_shared<StreamState>()) {
        BusLock lock(c.busMu);
        s->id = c.nextStream++;
        // The uid until setChannel gives another: stream 3 starts as stream-3. It is never empty,
        // which lets an empty lock holder mean a free channel.
        s->uid = "stream-" + std::to_string(s->id);
        c.streams[s->id] = s;
    }

    ~DataStream() override {
        c.record("DataStream.destroy", {Text(static_cast<uint32_t>(s->id))});
        {
            BusLock lock(c.busMu);
            // Drops a channel lock this stream still holds, so that others can take it; the peers
            // get no unlock notification for it.
            releaseLock();
            s->connected = false;
            c.streams.erase(s->id);
        }
        // Callbacks running on other threads end before the stream goes.
        s->data.set(nullptr);
        // Both slots are cleared with busMu released: a callback being waited for may itself call
        // a method that takes busMu.
        s->conn.set(nullptr);
    }

    int connect(const std::string& serverAddress) override {
        c.record("DataStream.connect", {serverAddress});
        {
            BusLock lock(c.busMu);
            s->server = serverAddress;
        }
        // The completion may run after the stream is destroyed, so it captures the core and a weak
        // state, not this.
        std::weak_ptr<StreamState> weak = s;
        Core& core = c;
        c.complete(c.take("DataStream.connect"), [&core, weak](int32_t code) {
            auto state = weak.lock();
            if (!state) return;
            {
                BusLock lock(core.busMu);
                state->connected = code == 0;
            }
            state->conn.call([code](VexDataStreamConnectOberver& o) {
                if (code == 0) {
                    o.onDataServerConnected();
                } else {
                    o.onDataServerDisConnected();
                }
            });
        });
        return 0;
    }

    int disconnect() override {
        c.record("DataStream.disconnect", {});
        BusLock lock(c.busMu);
        releaseLock();
        s->connected = false;
        return 0;
    }

    int setToken(const std::string& token) override {
        c.record("DataStream.setToken", {token.substr(0, 4) + "...(" + std::to_string(token.size()) + ")"});
        BusLock lock(c.busMu);
        s->token = token;
        return 0;
    }

    int setChannel(const std::string& channel, const std::string& uid) override {
        c.record("DataStream.setChannel", {channel, uid});
        BusLock lock(c.busMu);
        s->channel = channel;
        if (!uid.empty()) s->uid = uid;
        return 0;
    }

    int sync(const std::string& pageId) override {
        c.record("DataStream.sync", {pageId});
        BusLock lock(c.busMu);
        if (!s->connected) return ErrorNetwork;
        auto peers = Peers(c, *s);
        // Whether the stream is alone is settled at the time of the call, not when the callback
        // runs. Posting under busMu does not run the observers under it: they are called later, on
        // engine threads.
        ToStream(c, s, [alone = peers.empty()](VexDataStreamObserver& o) { o.onSyncDataSucceed(alone); });
        for (auto& p : peers) {
            ToStream(c, p, [channel = s->channel, uid = s->uid](VexDataStreamObserver& o) {
                o.onHistorySyncReq(channel, uid);
            });
        }
        return 0;
    }

    int lock() override {
        c.record("DataStream.lock", {});
        BusLock lock(c.busMu);
        // operator[] adds an empty holder for a channel nobody has locked, which reads as free.
        // The present holder may lock again: it gets onLockSucceed and the peers a further
        // notification. A refusal is reported through onError, while the return value stays 0.
        std::string& holder = c.channelLocks[s->channel];
        if (!s->connected || (!holder.empty() && holder != s->uid)) {
            ToStream(c, s, [](VexDataStreamObserver& o) { o.onError(kDataStreamLockFailed); });
            return 0;
        }
        holder = s->uid;
        ToStream(c, s, [](VexDataStreamObserver& o) { o.onLockSucceed(); });
        for (auto& p : Peers(c, *s)) {
            ToStream(c, p, [uid = s->uid](VexDataStreamObserver& o) { o.onLockNotification(uid); });
        }
        return 0;
    }

    int unlock() override {
        c.record("DataStream.unlock", {});
        BusLock lock(c.busMu);
        auto it = c.channelLocks.find(s->channel);
        // Only the connected holder can unlock. With the lock held by uid a, a call from uid b
        // gets onError and leaves the entry alone.
        if (!s->connected || it == c.channelLocks.end() || it->second != s->uid) {
            ToStream(c, s, [](VexDataStreamObserver& o) { o.onError(kDataStreamUnlockFailed); });
            return 0;
        }
        c.channelLocks.erase(it);
        ToStream(c, s, [](VexDataStreamObserver& o) { o.onUnlockSucceed(); });
        for (auto& p : Peers(c, *s)) {
            ToStream(c, p, [uid = s->uid](VexDataStreamObserver& o) { o.onUnlockNotification(uid); });
        }
        return 0;
    }

    int broadcast(const std::string& data, int flags) override {
        c.record("DataStream.broadcast", {std::to_string(data.size()) + " bytes", Text(flags)});
        BusLock lock(c.busMu);
        // Recorded ahead of the connection check, so dataSent also holds data that reached nobody.
        c.dataSent.push_back(data);
        if (!s->connected) return ErrorNetwork;
        for (auto& p : Peers(c, *s)) {
            ToStream(c, p, [data, uid = s->uid](VexDataStreamObserver& o) { o.onBroadcast(data, uid); });
        }
        return 0;
    }

    int unicast(const std::string& data, const std::string& receiverUid) override {
        c.record("DataStream.unicast", {std::to_string(data.size()) + " bytes", receiverUid});
        BusLock lock(c.busMu);
        if (!s->connected) return ErrorNetwork;
        for (auto& p : Peers(c, *s)) {
            // Several peers may share a uid and then each receives the data. With no match the
            // call still returns 0, and a stream cannot reach itself by its own uid.
            if (p->uid != receiverUid) continue;
            ToStream(c, p, [data, uid = s->uid](VexDataStreamObserver& o) { o.onUnicast(data, uid); });
        }
        return 0;
    }

    void setDataObserver(VexDataStreamObserver* observer) override { s->data.set(observer); }
    void setConnectObserver(VexDataStreamConnectOberver* observer) override { s->conn.set(observer); }

private:
    void releaseLock() {  // busMu held
        auto it = c.channelLocks.find(s->channel);
        if (it != c.channelLocks.end() && it->second == s->uid) c.channelLocks.erase(it);
    }

    Core& c;
    std::shared_ptr<StreamState> s;
};

}  // namespace

// Injects a broadcast from outside the bus. An empty channel matches the connected streams of all
// channels; sender is passed on as given, so a stream with that uid gets the data too.
void DeliverData(Core& c, const std::string& channel, const std::string& sender, const std::string& data) {
    BusLock lock(c.busMu);
    for (auto& kv : c.streams) {
        auto st = kv.second.lock();
        if (!st || !st->connected || (!channel.empty() && st->channel != channel)) continue;
        ToStream(c, st, [data, sender](VexDataStreamObserver& o) { o.onBroadcast(data, sender); });
    }
}

void DataServerTrouble(Core& c, bool lost) {
    BusLock lock(c.busMu);
    for (auto& kv : c.streams) {
        auto st = kv.second.lock();
        if (!st || !st->connected) continue;
        st->connected = false;
        // Both callbacks go in one task, so onDataServerReconnecting comes before
        // onDataServerDisConnected even with several engine threads. In either case the stream
        // counts as unconnected until a connect completes with 0.
        Post(c, st, &StreamState::conn, [lost](VexDataStreamConnectOberver& o) {
            o.onDataServerReconnecting();
            if (lost) o.onDataServerDisConnected();
        });
    }
}

}  // namespace detail

VexDataStreamI* VexMediaEngineI::createVexDataStream() {
    auto& c = detail::Core::get();
    c.record("MediaEngine.createVexDataStream", {});
    return new detail::DataStream(c);
}

}  // namespace VexME
