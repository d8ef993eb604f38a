#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <Poco/URI.h>

#include "socketio/SIOEventRegistry.h"
#include "util/BoundedMutex.h"
#include "util/ConnectionCanceller.h"
#include "socketio/SIOPackage.h"
#include "socketio/SIOParser.h"
#include "socketio/SIOWebSocket.h"

enum class SIOConnState : int {
    Connected = 0,     // the server has acknowledged the namespace
    Opened = 1,        // the WebSocket is open, no acknowledgement yet
    Reconnecting = 2,  // a reconnection runs, or the last one failed
    Closed = 3,        // before the first open, and after disconnect
};

// One socket.io connection (Engine.IO protocol 3 over a WebSocket) to the push server.
//
// Threads: a reactor thread opens the WebSocket (with retries), reads every frame,
// writes every packet, answers the server, fires received events and runs the keep-alive
// and dead-connection checks; a reconnection thread runs every reconnection, whoever asks
// for it (a failed read or write, a dead connection), so no caller ever waits for a
// reconnection or a write. Both are joined by `disconnect` (and the destructor).
//
// The reactor thread sleeps in one poll of the current socket and of its own wake-up
// descriptor until the socket is readable, the next timer is due (keep-alive, dead
// connection) or it is signalled: a packet queued by another thread, a new socket, a
// lost one, the stop. An idle connection wakes it only for its timers. It never waits in a
// read: it takes the bytes that are there and keeps a frame that is still arriving, so a
// server that sends slowly holds up neither the keep-alive, the dead-connection check
// (which counts whole frames only), a write nor the stop.
//
// Event packets written with `emit`/`emitNSP` are remembered and replayed after each
// reconnection. No event packet reaches the server before it has acknowledged the
// namespace: emits made before that are held and sent, in order, right after the
// acknowledgement; the replay after a reconnection likewise waits for the new one.
class SIOClientImp : public Poco::Runnable {
public:
    // Retry and timing policy; the defaults are the product's.
    struct Options {
        int connectAttempts = 60;
        int sendAttempts = 5;
        int sessionTimeoutS = 20;
        std::vector<int> retryWaitsMs{200, 300, 400, 500};  // after failures 1..n
        int laterRetryWaitMs = 1000;                        // after every later failure
        // A connection or namespace lost within stableAfterMs of its start (or before
        // its open packet) is a quick loss: the next attempt waits retryWaitsMs, then
        // laterRetryWaitMs doubled after each further quick loss, up to maxRetryWaitMs.
        int stableAfterMs = 10000;
        int maxRetryWaitMs = 30000;
        int maxFrameBytes = 16 * 1024 * 1024;  // a larger frame closes the connection
        std::string caFile;                    // one more trusted CA (TLS)
    };

    SIOClientImp();
    explicit SIOClientImp(Options options);
    ~SIOClientImp() override;

    SIOClientImp(const SIOClientImp&) = delete;
    SIOClientImp& operator=(const SIOClientImp&) = delete;

    void setEventRegistry(std::shared_ptr<SIOEventRegistry> registry);
    void setNamespaceParam(const std::string& nsp, const std::map<std::string, std::string>& params);

    // Starts the connection's threads; the outcome comes as registry events. False only
    // when the connection was started or disconnected already.
    bool connect(const Poco::URI& uri);
    void emit(const std::string& name, const std::string& data);
    void emitNSP(const std::string& name, const std::string& data);
    // An event in the namespace that is not remembered for replay.
    void emitNSPOnce(const std::string& name, const std::string& data);
    void connectNsp(const std::string& nsp, const std::map<std::string, std::string>& params);
    // Writes what is still queued (as far as the server takes it at once), closes the
    // WebSocket, stops both threads and joins them unless one is stuck on the network (then
    // it is left to end on its own, see threadsLeft); "close" (stop) follows when the
    // connection had been started, and no event after it. Must not be called from a listener.
    bool disconnect();
    // After disconnect: a thread did not end at once, and the destructor waits for it. The
    // owner that must not wait hands its last reference to a thread of its own.
    bool threadsLeft() const;
    // How many connections of the process have been stopped with threads left running, or
    // are being ended by EndOnItsOwn.
    static int LeftRunning();
    // Disconnects `client` as disconnect does, but the caller (the GUI thread, at the
    // program's end) waits for neither the server, nor the stop, nor the connection's
    // threads: no event is delivered from now on, the listeners are told the stop's "close"
    // on the caller's thread, and nothing after it. An event being delivered on another
    // thread is given a short bound to be done first (a listener held there is left, as a
    // thread stuck on the network is). The rest of the disconnect, and the wait for threads
    // that were left, run on a thread of its own, which drops `client` and is counted in
    // LeftRunning until it is done. A listener may call it.
    static void EndOnItsOwn(std::shared_ptr<SIOClientImp> client);

    SIOConnState state() const { return static_cast<SIOConnState>(m_state.load()); }

    // The server's ping interval and timeout are taken within these bounds (ms).
    static constexpr int MIN_PING_TIME_MS = 1000;
    static constexpr int MAX_PING_TIME_MS = 300000;
    // The remembered event packets, by key (event name, ":", data).
    std::map<std::string, std::string> rememberedPackets() const;

    void run() override;

private:
    using Clock = long long;  // microseconds of a monotonic clock
    static Clock Now();

    bool start();
    bool openSocket();
    int retryWaitMs(int failures) const;
    // The wait before the next attempt after `quickLosses` quick losses in a row.
    int backOffMs(int quickLosses) const;
    // Counts a lost connection or namespace that was held since `since` (0: not held).
    void countLoss(Clock since);
    bool waitForStop(int milliseconds);
    bool stopRequested();

    std::shared_ptr<SIOWebSocket> currentSocket();
    void replaceSocket(std::shared_ptr<SIOWebSocket> socket);
    bool onReactorThread() const;

    // The reactor: polls the current socket (while frames are read) and the wake-up
    // descriptor until something is due, until the stop.
    void react();
    // Signals the reactor thread from any thread.
    void wakeReactor();
    // Milliseconds until the next timer check is due (never negative).
    int msUntilTimers() const;
    // Frames are read in the connected and opened states only.
    bool readsFrames() const;
    void readFrames(SIOWebSocket& socket);
    void timerChecks();

    void handleReceiveMessage(const char* data, int length);
    int clampPingTime(const char* name, int ms) const;
    bool isOwnNamespace(std::string_view nspAndId) const;
    void getMessageInfo(SIOEventInfo& info, std::string_view text);
    void handleReceiveEventMessage(SIOEventInfo& info);
    void onNamespaceConfirmed();
    void onNamespaceLost();
    void rejoinNamespace();
    void sendAck(const SIOEventInfo& info);
    // Writes at once on the reactor thread; other threads queue the packet for it.
    void send(const std::string& text);
    void write(const std::string& text);
    // Writes the queued packets, in order (the reactor thread, or the disconnect once the
    // socket is no longer read); with `waitMs` >= 0 it gives up after waiting that long for
    // another thread's writing.
    void writeQueued(int waitMs = -1);
    void sendEventPacket(const std::string& packet);
    void sendKeepAlive();
    void reemitTopics();

    void handleReconnect();
    void reconnectLoop();
    void needReconnect();

    std::shared_ptr<SIOWebSocket> handshake(Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response);
    void abortHttpClientSession();
    bool stop();

    void fireClose(SIOCloseReason reason);
    // Tells the listeners of `topic`, unless the connection is silenced, or stopped and the
    // event is not the stop's own "close" (`afterStop`): nothing follows that.
    template <class T>
    void deliver(const std::string& topic, T& argument, bool afterStop = false) {
        const SIOClientImp* outer = nullptr;
        if (!m_registry || (!afterStop && stopRequested()) || !beginDelivery(outer)) {
            return;
        }
        struct End {
            SIOClientImp* self;
            const SIOClientImp* outer;
            ~End() { self->endDelivery(outer); }
        } end{this, outer};
        m_registry->notify(topic, argument);
    }
    // False once the connection is silenced; otherwise counts the delivery, on this thread
    // too, until its end (`outer`: the delivery this thread was in before).
    bool beginDelivery(const SIOClientImp*& outer);
    void endDelivery(const SIOClientImp* outer);
    std::string describe() const;

    const Options m_options;
    bool m_ssl = false;
    Poco::Net::Context::Ptr m_tlsContext;  // with TLS; made by connect, read-only afterwards
    std::string m_host;
    unsigned short m_port = 0;
    std::string m_query;  // as written in the URL (still percent-encoded)
    std::string m_nsp;
    std::map<std::string, std::string> m_nspParams;
    std::atomic<int> m_deadTimeMs{25000};
    std::atomic<long long> m_keepAliveUs{10000000};

    // Breaks the handshake's connection while it runs; cancelled for good by the stop.
    Veltrano::ConnectionCanceller m_handshakeCanceller{"the push channel is stopping"};
    std::mutex m_socketMutex;  // guards the m_socket pointer
    std::shared_ptr<SIOWebSocket> m_socket;

    SIOPackage m_package;
    SIOParser m_parser;
    SIOEventArgs m_eventArgs;  // every event's, read on the reactor thread
    std::shared_ptr<SIOEventRegistry> m_registry;
    // The events being delivered, so that EndOnItsOwn can let them end first.
    std::mutex m_deliverMutex;
    std::condition_variable m_delivered;
    int m_delivering = 0;     // guarded by m_deliverMutex
    bool m_silenced = false;  // guarded by m_deliverMutex: EndOnItsOwn told the last event

    Poco::Thread m_thread;           // reactor thread
    Poco::Thread m_reconnectThread;  // runs every reconnection
    bool m_started = false;
    bool m_stopped = false;
    bool m_threadsLeft = false;
    bool m_reactorJoined = false;    // by the stop
    bool m_reconnectJoined = false;  // by the stop

    std::mutex m_waitMutex;  // guards the two flags below
    std::condition_variable m_waitCondition;
    bool m_stopRequested = false;
    bool m_reconnectRequested = false;
    bool m_rejoinRequested = false;

    int m_wakeFd = -1;  // eventfd: the reactor thread's own signals
    std::mutex m_queueMutex;  // guards m_queue
    std::deque<std::string> m_queue;  // packets other threads asked to write, in order
    Veltrano::BoundedMutex m_writeQueuedMutex;  // one writer of the queue at a time, so that order holds
    std::atomic<Clock> m_lastKeepAlive{0};
    std::atomic<Clock> m_lastReceived{0};

    mutable std::mutex m_topicsMutex;  // guards the three members below and orders event sends
    std::map<std::string, std::string> m_topics;
    std::deque<std::string> m_pending;  // emits held until the first namespace acknowledgement
    bool m_replayOnAck = false;         // a reconnection's replay waits for the acknowledgement

    std::atomic<int> m_state{static_cast<int>(SIOConnState::Closed)};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_quitting{false};       // disconnect has begun: writes get one chance
    std::atomic<bool> m_handshakeSeen{false};  // the current WebSocket carried an open packet
    std::atomic<int> m_failedOpens{0};         // WebSockets lost in a row before their open packet
    std::atomic<int> m_quickLosses{0};         // connections or namespaces lost quickly, in a row
    std::atomic<Clock> m_openedAt{0};          // when the current WebSocket opened
    std::atomic<Clock> m_joinedAt{0};          // when the namespace was last acknowledged
    std::mutex m_stateMutex;  // makes the change to reconnecting (and to opened) a test-and-set
};
