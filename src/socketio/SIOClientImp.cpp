#include "socketio/SIOClientImp.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sstream>
#include <thread>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Timestamp.h>
#include <wx/log.h>

#include "util/Log.h"
#include "util/LogFormatter.h"
#include "util/Tls.h"

namespace {

// Frames handled per readable notification before the reactor gets control back.
constexpr int MAX_FRAMES_PER_WAKE = 64;
// The stop gives the threads this long to end once they are told to (they end at once unless
// one is stuck on the network: in a name lookup, say); then they are left to end on their own.
constexpr long STOP_WAIT_MS = 100;
// A close frame to a connection that may be dead, and what is still queued at the quit, wait
// this long at most for the server: a quit does not wait for a server that reads nothing.
const Poco::Timespan CLOSE_FRAME_WAIT(0, 20000);
constexpr int QUIT_WRITE_WAIT_MS = 20;

// Stopped connections whose threads have not ended yet.
std::atomic<int> g_leftRunning{0};

}  // namespace

SIOClientImp::SIOClientImp() : SIOClientImp(Options()) {}

SIOClientImp::SIOClientImp(Options options)
    : m_options(std::move(options)), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_wakeFd < 0) {
        throw Poco::SystemException("push channel: no wake-up descriptor", errno);
    }
}

SIOClientImp::~SIOClientImp() {
    disconnect();
    if (m_threadsLeft) {
        // Whoever drops the last reference to a connection whose threads were left running
        // waits for them here (SIOClient does so on a thread of its own).
        // Only the one not joined yet: joining a thread twice fails (and would end the process here).
        if (!m_reactorJoined) {
            m_thread.join();
        }
        if (!m_reconnectJoined) {
            m_reconnectThread.join();
        }
        --g_leftRunning;
    }
    ::close(m_wakeFd);
}

int SIOClientImp::LeftRunning() {
    return g_leftRunning.load();
}

bool SIOClientImp::threadsLeft() const {
    return m_threadsLeft;
}

SIOClientImp::Clock SIOClientImp::Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string SIOClientImp::describe() const {
    // The host comes from outside (a server address a user typed): a log line shows it cut.
    return Veltrano::LogValue((m_ssl ? "wss://" : "ws://") + m_host + ":" + std::to_string(m_port));
}

void SIOClientImp::setEventRegistry(std::shared_ptr<SIOEventRegistry> registry) {
    m_registry = std::move(registry);
}

void SIOClientImp::setNamespaceParam(const std::string& nsp,
                                     const std::map<std::string, std::string>& params) {
    m_nsp = nsp;
    m_nspParams = params;
    m_package.setNamespace(nsp);
}

// ---- Set-up ---------------------------------------------------------------------------

bool SIOClientImp::connect(const Poco::URI& uri) {
    if (m_closing || m_started) {
        return false;
    }
    m_host = uri.getHost();
    const std::string& scheme = uri.getScheme();
    if (scheme == "https" || scheme == "wss") {
        m_ssl = true;
    }
    // The URL's own port, else the scheme's well-known one.
    m_port = uri.getSpecifiedPort() != 0 ? uri.getSpecifiedPort() : (m_ssl ? 443 : 80);
    m_query = uri.getRawQuery();
    if (m_ssl) {
        m_tlsContext = Veltrano::Tls::MakeClientContext(m_options.caFile, m_host);
    }
    return start();
}

bool SIOClientImp::start() {
    m_lastKeepAlive = Now();
    m_lastReceived = Now();
    m_started = true;
    m_thread.start(*this);
    m_reconnectThread.startFunc([this] { reconnectLoop(); });
    return true;
}

void SIOClientImp::run() {
    try {
        if (openSocket()) {
            // The namespace join follows the server's open packet.
            VLOG_MESSAGE("Push channel: connected to %s", describe());
            m_lastKeepAlive = Now();
            react();
        } else if (!m_closing) {
            VLOG_WARNING("Push channel: cannot connect to %s", describe());
            fireClose(SIOCloseReasonFailure);
        }
    } catch (const std::exception& e) {
        VLOG_ERROR("Push channel: connection thread ended: %s", Veltrano::LogValue(e.what()));
    }
}

bool SIOClientImp::stopRequested() {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    return m_stopRequested;
}

bool SIOClientImp::waitForStop(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_waitMutex);
    return m_waitCondition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                    [this] { return m_stopRequested; });
}

int SIOClientImp::retryWaitMs(int failures) const {
    const auto& waits = m_options.retryWaitsMs;
    return failures <= static_cast<int>(waits.size()) ? waits[failures - 1] : m_options.laterRetryWaitMs;
}

int SIOClientImp::backOffMs(int quickLosses) const {
    const int steps = static_cast<int>(m_options.retryWaitsMs.size());
    long long wait = retryWaitMs(quickLosses);
    for (int loss = steps + 1; loss < quickLosses && wait < m_options.maxRetryWaitMs; ++loss) {
        wait *= 2;
    }
    return static_cast<int>(std::min<long long>(wait, m_options.maxRetryWaitMs));
}

// Under m_stateMutex.
void SIOClientImp::countLoss(Clock since) {
    const bool quick =
        !m_handshakeSeen || since == 0 || Now() - since < static_cast<Clock>(m_options.stableAfterMs) * 1000;
    m_quickLosses = quick ? m_quickLosses + 1 : 0;
}

bool SIOClientImp::openSocket() {
    int failures = 0;
    for (;;) {
        if (stopRequested()) {
            return false;
        }
        try {
            const Poco::Timestamp::TimeVal utcSeconds = Poco::Timestamp().epochTime();
            const long long localSeconds = utcSeconds + Poco::LocalDateTime().tzd();
            const std::string uri =
                "/socket.io/?EIO=4t&transport=websocket&t=" + std::to_string(localSeconds) + "&" + m_query;
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, uri,
                                           Poco::Net::HTTPMessage::HTTP_1_1);
            Poco::Net::HTTPResponse response;
            const auto socket = handshake(request, response);
            {
                std::lock_guard<std::mutex> lock(m_stateMutex);
                if (m_closing) {
                    socket->shutdownDescriptor();
                    return false;
                }
                m_lastReceived = Now();
                m_lastKeepAlive = Now();
                m_handshakeSeen = false;
                m_openedAt = Now();
                replaceSocket(socket);
                m_state = static_cast<int>(SIOConnState::Opened);
            }
            wakeReactor();  // the new socket is watched from now on
            return true;
        } catch (const Poco::Exception& e) {
            ++failures;
            VLOG_MESSAGE("Push channel: opening %s failed (attempt %d): %s", describe(), failures,
                         Veltrano::LogValue(e.displayText()));
            if (waitForStop(retryWaitMs(failures)) || failures >= m_options.connectAttempts || m_closing) {
                return false;
            }
        }
    }
}

// ---- Socket, session and reactor handles ----------------------------------------------------

std::shared_ptr<SIOWebSocket> SIOClientImp::currentSocket() {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    return m_socket;
}

void SIOClientImp::replaceSocket(std::shared_ptr<SIOWebSocket> socket) {
    std::shared_ptr<SIOWebSocket> old;
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        old.swap(m_socket);
        m_socket = std::move(socket);
    }
    if (old) {
        // A thread still reading or writing the old socket holds its own handle; it
        // wakes with an error and the socket closes with the last handle.
        old->shutdownDescriptor();
    }
}

bool SIOClientImp::onReactorThread() const {
    return Poco::Thread::current() == &m_thread;
}

// ---- Reactor ------------------------------------------------------------------------------

void SIOClientImp::wakeReactor() {
    const uint64_t one = 1;
    // A full counter (never, in practice) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

int SIOClientImp::msUntilTimers() const {
    const Clock now = Now();
    // The checks compare with "more than" the time: due one microsecond after it.
    Clock due = m_lastReceived + static_cast<Clock>(m_deadTimeMs) * 1000 + 1;
    if (m_state == static_cast<int>(SIOConnState::Connected)) {
        due = std::min<Clock>(due, m_lastKeepAlive + m_keepAliveUs);
        if (m_quickLosses > 0) {
            due = std::min<Clock>(due, m_joinedAt + static_cast<Clock>(m_options.stableAfterMs) * 1000 + 1);
        }
    }
    // Rounded up: a wake-up before the time would only find nothing due.
    const Clock ms = (due - now + 999) / 1000;
    return static_cast<int>(std::clamp<Clock>(ms, 0, INT_MAX));
}

void SIOClientImp::react() {
    while (!stopRequested()) {
        // The socket is watched while its frames are read: a lost one waits for the
        // reconnection, which wakes this thread with its successor.
        const auto socket = readsFrames() ? currentSocket() : nullptr;
        const int fd = socket ? socket->descriptor() : -1;
        int timeoutMs = -1;  // nothing to watch but the signals
        if (fd >= 0) {
            // Frames that arrived with the upgrade answer, or that the TLS layer decrypted
            // already, never make the socket readable: they are read at once.
            timeoutMs = socket->hasPending() ? 0 : msUntilTimers();
        }
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(fds, fd >= 0 ? 2 : 1, timeoutMs) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Poco::SystemException("push channel: poll failed", errno);
        }
        if (fds[0].revents & POLLIN) {
            uint64_t signals = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &signals, sizeof signals);
        }
        if (stopRequested()) {
            break;
        }
        writeQueued();
        if (fd < 0 || socket != currentSocket() || !readsFrames()) {
            continue;  // the socket was replaced or lost meanwhile
        }
        try {
            if (fds[1].revents & (POLLERR | POLLNVAL)) {
                handleReconnect();
            } else if ((fds[1].revents & (POLLIN | POLLHUP)) || socket->hasPending()) {
                readFrames(*socket);
            } else {
                timerChecks();
            }
        } catch (const Poco::Exception& e) {
            VLOG_MESSAGE("Push channel: %s", Veltrano::LogValue(e.displayText()));
        }
    }
}

// ---- Reading ------------------------------------------------------------------------------

bool SIOClientImp::readsFrames() const {
    const int state = m_state;
    return state == static_cast<int>(SIOConnState::Connected) ||
           state == static_cast<int>(SIOConnState::Opened);
}

void SIOClientImp::readFrames(SIOWebSocket& socket) {
    try {
        // What the connection holds now: a frame still on its way waits for its next bytes
        // (and the timers run meanwhile) without holding up a write or the stop.
        if (socket.receive() == SIOWebSocket::Received::Closed) {
            VLOG_MESSAGE("Push channel: %s closed the connection", describe());
            handleReconnect();
            return;
        }
    } catch (const Poco::Exception& e) {
        VLOG_MESSAGE("Push channel: reading from %s failed: %s", describe(), Veltrano::LogValue(e.displayText()));
        handleReconnect();
        return;
    }
    for (int count = 0; count < MAX_FRAMES_PER_WAKE && readsFrames(); ++count) {
        SIOWebSocket::Frame frame;
        try {
            if (!socket.nextFrame(frame)) {
                break;
            }
        } catch (const Poco::Exception&) {
            VLOG_WARNING("Push channel: %s sent a frame larger than %d bytes; closing the connection", describe(),
                         m_options.maxFrameBytes);
            handleReconnect();
            return;
        }
        const int length = static_cast<int>(frame.payload.size());
        if (frame.opcode == SIOWebSocket::CLOSE) {
            VLOG_MESSAGE("Push channel: %s closed the connection", describe());
            handleReconnect();
            return;
        }
        // Only whole frames count for the dead-connection check.
        if (frame.opcode == SIOWebSocket::PING || frame.opcode == SIOWebSocket::PONG) {
            m_lastReceived = Now();
        } else if (frame.opcode == SIOWebSocket::BINARY) {
            // Attachments of binary events: nothing here reads them.
            m_lastReceived = Now();
            VLOG_MESSAGE("Push channel: ignored a binary frame of %d bytes from %s", length, describe());
        } else if (length > 0) {
            m_lastReceived = Now();
            try {
                handleReceiveMessage(frame.payload.data(), length);
            } catch (const std::exception& e) {
                // A listener failed: the packet stays unacknowledged, reading goes on.
                VLOG_MESSAGE("Push channel: a received event failed: %s", e.what());
                return;
            }
        }
        timerChecks();
    }
    timerChecks();
}

// The packet's texts are views into the receive buffer, read in place: it is not touched
// until the packet (its listeners and its acknowledgement included) is done.
// A server's ping time within what the keep-alive and the dead-connection check can use.
int SIOClientImp::clampPingTime(const char* name, int ms) const {
    const int clamped = std::clamp(ms, MIN_PING_TIME_MS, MAX_PING_TIME_MS);
    if (clamped != ms) {
        VLOG_WARNING("Push channel: %s sent a %s of %d ms; using %d ms", describe(), name, ms, clamped);
    }
    return clamped;
}

void SIOClientImp::handleReceiveMessage(const char* data, int length) {
    if (length <= 0 || data[0] < '0' || data[0] > '9') {
        // A stray frame: not an Engine.IO packet at all.
        VLOG_MESSAGE("Push channel: ignored a frame without an Engine.IO type from %s", describe());
        return;
    }
    int control = -1;
    std::string_view payload;
    m_parser.separateDataControl(data, length, control, payload);
    switch (control) {
        case 0: {
            // Without usable times the keep-alive and the dead-connection check cannot
            // work: the open has failed, and the next attempt waits like after one.
            SIOConfirmInfo info;
            bool usable = false;
            try {
                info = m_parser.parseSocketConfirmInfo(payload);
                usable = info.pingInterval > 0 && info.pingTimeout > 0;
            } catch (const Poco::Exception&) {
            }
            if (!usable) {
                VLOG_WARNING("Push channel: %s sent an open packet without usable ping times; reconnecting",
                             describe());
                m_handshakeSeen = false;
                handleReconnect();
                break;
            }
            const int interval = clampPingTime("ping interval", info.pingInterval);
            const int timeout = clampPingTime("ping timeout", info.pingTimeout);
            m_keepAliveUs = static_cast<long long>(std::min(interval, timeout)) * 1000;
            m_deadTimeMs = std::max(interval, timeout);
            m_handshakeSeen = true;
            m_failedOpens = 0;
            // The namespace is joined once the server has opened the connection.
            if (!m_nsp.empty() && m_state == static_cast<int>(SIOConnState::Opened) && !m_closing) {
                connectNsp(m_nsp, m_nspParams);
            }
            break;
        }
        case 2: {
            std::string pong = "3";
            send(pong.append(payload));
            break;
        }
        case 3:
            send("5");
            break;
        case 4: {
            SIOEventInfo info;
            getMessageInfo(info, payload);
            handleReceiveEventMessage(info);
            sendAck(info);
            break;
        }
        case 1:
        case 5:
        case 6:
            break;  // close (the WebSocket's own close follows), upgrade, noop
        default:
            VLOG_MESSAGE("Push channel: ignored an Engine.IO packet of unknown type %d from %s", control, describe());
            break;
    }
}

void SIOClientImp::getMessageInfo(SIOEventInfo& info, std::string_view text) {
    m_parser.getEventInfo(info, text);
}

void SIOClientImp::handleReceiveEventMessage(SIOEventInfo& info) {
    switch (info.type) {
        case 2:
            if (!isOwnNamespace(info.nspAndId)) {
                // Not acknowledged either: the event is nobody's here.
                VLOG_MESSAGE("Push channel: ignored an event outside the namespace of %s", describe());
                break;
            }
            if (!info.data.empty()) {
                // The memory of a large event is given back however its listeners end.
                struct Shrink {
                    SIOEventArgs& args;
                    ~Shrink() { args.shrink(); }
                } shrink{m_eventArgs};
                // The connection's own topics carry other argument types: a server event
                // with such a name is never delivered.
                std::string error;
                if (!m_parser.extractReceiveJson(info.data, info.eventName, m_eventArgs, &error)) {
                    VLOG_WARNING("Push channel: ignored an event from %s: %s", describe(), error);
                } else if (!info.eventName.empty() && !SIOTopic::IsReserved(info.eventName)) {
                    deliver(info.eventName, m_eventArgs);
                }
            }
            break;
        case 4:
            // An error of a namespace this connection never joined is nobody's here.
            if (!isOwnNamespace(info.nspAndId)) {
                VLOG_MESSAGE("Push channel: ignored an error outside the namespace of %s", describe());
            } else if (!m_closing) {
                VLOG_WARNING("Push channel: %s refused the namespace", describe());
                fireClose(SIOCloseReasonFailure);
            }
            break;
        case 1:
            // The server removed the client from its namespace.
            if (!m_nsp.empty() && isOwnNamespace(info.nspAndId)) {
                onNamespaceLost();
            }
            break;
        case 0:
            if (!info.data.empty()) {
                onNamespaceConfirmed();
            }
            break;
        case 3:
            break;  // an acknowledgement: this client asks for none
        default:
            // Binary events and their acknowledgements carry attachments nothing here reads.
            VLOG_MESSAGE("Push channel: ignored a socket.io packet of type %d from %s", info.type, describe());
            break;
    }
}

// Whether "/<namespace>," (and an acknowledgement id) names the namespace this connection
// joined: the root one when it joined none.
bool SIOClientImp::isOwnNamespace(std::string_view nspAndId) const {
    const bool named = !nspAndId.empty() && nspAndId[0] == '/';
    const std::string_view nsp = named ? nspAndId.substr(0, nspAndId.find(',')) : std::string_view();
    if (m_nsp.empty()) {
        return !named || nsp == "/";
    }
    return named && nsp.size() == m_nsp.size() + 1 && nsp.substr(1) == m_nsp;
}

void SIOClientImp::onNamespaceConfirmed() {
    {
        std::lock_guard<std::mutex> topicsLock(m_topicsMutex);
        {
            std::lock_guard<std::mutex> stateLock(m_stateMutex);
            int expected = static_cast<int>(SIOConnState::Opened);
            if (!m_state.compare_exchange_strong(expected, static_cast<int>(SIOConnState::Connected))) {
                return;
            }
            m_joinedAt = Now();
        }
        // Sent under the topics lock, so that emits made meanwhile follow in order.
        if (m_replayOnAck) {
            m_replayOnAck = false;
            m_pending.clear();
            reemitTopics();
        } else {
            while (!m_pending.empty()) {
                send(m_pending.front());
                m_pending.pop_front();
            }
        }
    }
    std::string host = m_host;
    deliver(SIOTopic::CONNECT, host);
}

void SIOClientImp::onNamespaceLost() {
    {
        std::lock_guard<std::mutex> topicsLock(m_topicsMutex);
        std::lock_guard<std::mutex> stateLock(m_stateMutex);
        const int state = m_state;
        if (m_closing || (state != static_cast<int>(SIOConnState::Connected) &&
                          state != static_cast<int>(SIOConnState::Opened))) {
            return;
        }
        // Joined no more: emits are remembered for the replay after the new acknowledgement.
        m_state = static_cast<int>(SIOConnState::Opened);
        m_replayOnAck = true;
        m_pending.clear();
        // Removed before it was (again) acknowledged: a quick loss in any case.
        countLoss(state == static_cast<int>(SIOConnState::Connected) ? m_joinedAt.load() : 0);
    }
    VLOG_WARNING("Push channel: %s removed the client from the namespace %s; joining again", describe(),
                 wxString::FromUTF8(m_nsp));
    // The connection recovers by itself: a reconnection, not a close that would make its owner
    // open the whole channel again.
    uint32_t attempt = 1;
    deliver(SIOTopic::RECONNECT, attempt);
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_rejoinRequested = true;
    }
    m_waitCondition.notify_all();
}

// On the reconnection thread.
void SIOClientImp::rejoinNamespace() {
    const int quickLosses = m_quickLosses;
    if (quickLosses > 0 && waitForStop(backOffMs(quickLosses))) {
        return;
    }
    if (m_state == static_cast<int>(SIOConnState::Opened) && !m_closing) {
        connectNsp(m_nsp, m_nspParams);
    }
}

void SIOClientImp::sendAck(const SIOEventInfo& info) {
    if (info.eventName.empty()) {
        return;
    }
    Poco::JSON::Array array;
    array.add(info.eventName);
    std::ostringstream out;
    array.stringify(out);
    std::string ack = "43";
    ack.append(info.nspAndId).append(out.str());
    send(ack);
}

// ---- Writing ------------------------------------------------------------------------------

void SIOClientImp::send(const std::string& text) {
    if (onReactorThread()) {
        write(text);
        return;
    }
    if (!currentSocket() || m_state == static_cast<int>(SIOConnState::Reconnecting)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(text);
    }
    wakeReactor();
}

void SIOClientImp::writeQueued(int waitMs) {
    std::unique_lock<Veltrano::BoundedMutex> writer(m_writeQueuedMutex, std::defer_lock);
    if (waitMs < 0) {
        writer.lock();
    } else if (!writer.try_lock_for(std::chrono::milliseconds(waitMs))) {
        return;  // another writer waits on the server
    }
    for (;;) {
        if (stopRequested()) {
            return;  // the stop drops what is still queued
        }
        std::string text;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.empty()) {
                return;
            }
            text = std::move(m_queue.front());
            m_queue.pop_front();
        }
        write(text);
    }
}

void SIOClientImp::write(const std::string& text) {
    const auto socket = currentSocket();
    if (!socket || m_state == static_cast<int>(SIOConnState::Reconnecting)) {
        return;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            socket->sendFrame(text);
            return;
        } catch (const Poco::Exception& e) {
            if (m_quitting) {
                return;  // the last writes of a quit get one chance, and no reconnection
            }
            if (e.code() == ENOTCONN || e.code() == ENETUNREACH) {
                handleReconnect();
            }
            if (m_state != static_cast<int>(SIOConnState::Connected) || attempt >= m_options.sendAttempts) {
                VLOG_MESSAGE("Push channel: writing to %s failed: %s", describe(),
                             Veltrano::LogValue(e.displayText()));
                handleReconnect();
                return;
            }
        }
    }
}

// Under m_topicsMutex.
void SIOClientImp::sendEventPacket(const std::string& packet) {
    const int state = m_state;
    if (state == static_cast<int>(SIOConnState::Connected) ||
        (state == static_cast<int>(SIOConnState::Opened) && m_nsp.empty())) {
        send(packet);
    } else if (state != static_cast<int>(SIOConnState::Reconnecting) && !m_replayOnAck && !m_nsp.empty() &&
               !m_closing) {
        // Not joined yet: held until the namespace acknowledgement.
        m_pending.push_back(packet);
    }
    // While reconnecting, the replay carries the packet. Without a namespace no
    // acknowledgement comes, and after disconnect nothing is sent: nothing is held then.
}

void SIOClientImp::emit(const std::string& name, const std::string& data) {
    const std::string packet = m_package.packetMessage("event", name, data);
    std::lock_guard<std::mutex> lock(m_topicsMutex);
    if (name != "unsubscribe") {
        m_topics[name + ":" + data] = packet;
    } else {
        m_topics.erase("subscribe:" + data);
    }
    sendEventPacket(packet);
}

void SIOClientImp::emitNSP(const std::string& name, const std::string& data) {
    const std::string packet = m_package.packetNspMessage("event", name, data);
    std::lock_guard<std::mutex> lock(m_topicsMutex);
    m_topics[name + ":" + data] = packet;
    sendEventPacket(packet);
}

void SIOClientImp::emitNSPOnce(const std::string& name, const std::string& data) {
    const std::string packet = m_package.packetNspMessage("event", name, data);
    std::lock_guard<std::mutex> lock(m_topicsMutex);
    sendEventPacket(packet);
}

void SIOClientImp::connectNsp(const std::string& nsp, const std::map<std::string, std::string>& params) {
    std::string packet = "40/" + nsp;
    if (!params.empty()) {
        packet += "?" + SIOBuildQuery(params);
    }
    send(packet);
}

std::map<std::string, std::string> SIOClientImp::rememberedPackets() const {
    std::lock_guard<std::mutex> lock(m_topicsMutex);
    return m_topics;
}

// Under m_topicsMutex.
void SIOClientImp::reemitTopics() {
    for (const auto& entry : m_topics) {
        send(entry.second);
    }
}

// ---- Keep-alive and reconnection ------------------------------------------------------------

void SIOClientImp::timerChecks() {
    const Clock now = Now();
    // A connection that has stayed joined for the stable time forgives the losses before it.
    if (m_quickLosses > 0 && m_state == static_cast<int>(SIOConnState::Connected) &&
        now - m_joinedAt > static_cast<Clock>(m_options.stableAfterMs) * 1000) {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_state == static_cast<int>(SIOConnState::Connected)) {
            m_quickLosses = 0;
        }
    }
    if (now - m_lastReceived > static_cast<Clock>(m_deadTimeMs) * 1000) {
        VLOG_MESSAGE("Push channel: nothing received from %s for %d ms", describe(), m_deadTimeMs.load());
        handleReconnect();
        m_lastReceived = now;
        return;
    }
    if (now - m_lastKeepAlive >= m_keepAliveUs && m_state == static_cast<int>(SIOConnState::Connected)) {
        sendKeepAlive();
        m_lastKeepAlive = now;
    }
}

void SIOClientImp::sendKeepAlive() {
    send(m_package.packetMessage("heartbeat", "", ""));
}

void SIOClientImp::handleReconnect() {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const int state = m_state;
        if (state == static_cast<int>(SIOConnState::Reconnecting) ||
            state == static_cast<int>(SIOConnState::Closed)) {
            return;
        }
        m_state = static_cast<int>(SIOConnState::Reconnecting);
        if (!m_handshakeSeen) {
            ++m_failedOpens;
        }
        countLoss(m_openedAt);
    }
    // Nothing more is read from the lost socket (the reactor leaves it at its next
    // wake-up); the reconnection thread does the rest.
    wakeReactor();
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_reconnectRequested = true;
    }
    m_waitCondition.notify_all();
}

void SIOClientImp::reconnectLoop() {
    for (;;) {
        bool rejoin = false;
        {
            std::unique_lock<std::mutex> lock(m_waitMutex);
            m_waitCondition.wait(
                lock, [this] { return m_stopRequested || m_reconnectRequested || m_rejoinRequested; });
            if (m_stopRequested) {
                return;
            }
            // A reconnection joins the namespace anyway.
            rejoin = m_rejoinRequested && !m_reconnectRequested;
            m_reconnectRequested = false;
            m_rejoinRequested = false;
        }
        try {
            if (rejoin) {
                rejoinNamespace();
                continue;
            }
            needReconnect();
        } catch (const std::exception& e) {
            VLOG_ERROR("Push channel: reconnection failed: %s", Veltrano::LogValue(e.what()));
        }
    }
}

void SIOClientImp::needReconnect() {
    VLOG_MESSAGE("Push channel: reconnecting to %s", describe());
    {
        std::lock_guard<std::mutex> lock(m_topicsMutex);
        m_replayOnAck = !m_nsp.empty();
        m_pending.clear();
        // Packets queued for the lost connection: the replay carries what is remembered.
        std::lock_guard<std::mutex> queueLock(m_queueMutex);
        m_queue.clear();
    }
    uint32_t attempt = 1;
    deliver(SIOTopic::RECONNECT, attempt);
    if (const auto socket = currentSocket()) {
        socket->sendClose(CLOSE_FRAME_WAIT);
        socket->shutdownDescriptor();
    }
    // A server that accepts the WebSocket but never completes the Engine.IO handshake
    // (one that does not speak this protocol version closes it at once) counts as a
    // failed open: waited for like one, and given up after as many.
    const int failedOpens = m_failedOpens;
    if (failedOpens >= m_options.connectAttempts) {
        if (!m_closing) {
            VLOG_WARNING("Push channel: %s never completed the handshake; giving up", describe());
            fireClose(SIOCloseReasonFailure);
        }
        return;
    }
    // After a quick loss (a failed open among them) the wait grows with each one in a
    // row, so that no server can make the client spin.
    const int quickLosses = m_quickLosses;
    if (quickLosses > 0) {
        const int wait = backOffMs(quickLosses);
        if (quickLosses > 1) {
            VLOG_MESSAGE("Push channel: lost %d times in a row; waiting %d ms", quickLosses, wait);
        }
        if (waitForStop(wait)) {
            return;
        }
    }
    if (openSocket()) {
        VLOG_MESSAGE("Push channel: reconnected to %s", describe());
        if (m_nsp.empty()) {  // with a namespace, its join follows the open packet
            std::lock_guard<std::mutex> lock(m_topicsMutex);
            reemitTopics();
        }
        m_lastReceived = Now();
        m_lastKeepAlive = Now();
    } else if (!m_closing) {
        VLOG_WARNING("Push channel: cannot reconnect to %s", describe());
        fireClose(SIOCloseReasonFailure);
    }
}

// ---- Shutting down ------------------------------------------------------------------------

// The upgrade to a WebSocket on a connection of its own, opened here rather than by the HTTP
// session: it is handed to the canceller (for abortHttpClientSession) before the
// connect starts, so that a stop breaks a connect or a TLS or HTTP handshake that hangs, and no
// other thread ever touches the session, which changes its socket as it goes.
std::shared_ptr<SIOWebSocket> SIOClientImp::handshake(Poco::Net::HTTPRequest& request,
                                                      Poco::Net::HTTPResponse& response) {
    const Poco::Net::SocketAddress address(m_host, m_port);
    Poco::Net::StreamSocket connection(address.family());
    m_handshakeCanceller.Watch(connection);
    try {
        const Poco::Timespan timeout(m_options.sessionTimeoutS, 0);
        connection.connect(address, timeout);
        connection.setReceiveTimeout(timeout);
        connection.setSendTimeout(timeout);
        connection.setNoDelay(true);
        // With TLS, its handshake, verifying the certificate for the host; the session then
        // reads and writes through the secure socket.
        Poco::Net::StreamSocket stream = connection;
        if (m_ssl) {
            stream = Poco::Net::SecureStreamSocket::attach(connection, m_host, m_tlsContext);
        }
        Poco::Net::HTTPClientSession session(stream);
        session.setTimeout(timeout);
        request.setHost(m_host, m_port);
        auto socket = SIOWebSocket::Upgrade(session, connection, request, response, m_options.maxFrameBytes);
        m_handshakeCanceller.Release();
        return socket;
    } catch (...) {
        m_handshakeCanceller.Release();
        throw;
    }
}

void SIOClientImp::abortHttpClientSession() {
    m_handshakeCanceller.Cancel();  // and no later handshake connects
}

bool SIOClientImp::stop() {
    if (!m_started || m_stopped) {
        return false;
    }
    m_stopped = true;
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_stopRequested = true;
    }
    m_waitCondition.notify_all();
    // A write that waits on a server that reads nothing more ends here too.
    if (const auto socket = currentSocket()) {
        socket->shutdownDescriptor();
    }
    abortHttpClientSession();
    wakeReactor();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(STOP_WAIT_MS);
    const auto left = [&deadline] {
        return std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       deadline - std::chrono::steady_clock::now())
                                                       .count()));
    };
    m_reactorJoined = m_thread.tryJoin(left());
    m_reconnectJoined = m_reconnectThread.tryJoin(left());
    if (!m_reactorJoined || !m_reconnectJoined) {
        // Stuck on the network: nothing waits for them. They fire no event any more, and this
        // object lives until they have ended (see the destructor).
        VLOG_WARNING("Push channel: the connection threads of %s are left to end on their own", describe());
        m_threadsLeft = true;
        ++g_leftRunning;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
    }
    fireClose(SIOCloseReasonStop);
    return true;
}

bool SIOClientImp::disconnect() {
    m_quitting = true;
    // What callers asked to send before goes out before the close frame, as far as the
    // server takes it at once: a quit never waits long for a server.
    const auto socket = m_started ? currentSocket() : nullptr;
    if (socket && readsFrames()) {
        socket->setSendTimeout(Poco::Timespan(0, QUIT_WRITE_WAIT_MS * 1000));
        writeQueued(QUIT_WRITE_WAIT_MS);
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_closing = true;
        m_state = static_cast<int>(SIOConnState::Closed);
    }
    if (socket) {
        socket->sendClose(CLOSE_FRAME_WAIT);  // status 1000
    }
    return stop();
}

void SIOClientImp::fireClose(SIOCloseReason reason) {
    deliver(SIOTopic::CLOSE, reason, true);
}

namespace {

// The connection whose event this thread is delivering, if any: a listener that ends it does
// not wait for its own delivery.
thread_local const SIOClientImp* t_delivering = nullptr;

}  // namespace

bool SIOClientImp::beginDelivery(const SIOClientImp*& outer) {
    std::lock_guard<std::mutex> lock(m_deliverMutex);
    if (m_silenced) {
        return false;
    }
    ++m_delivering;
    outer = t_delivering;
    t_delivering = this;
    return true;
}

void SIOClientImp::endDelivery(const SIOClientImp* outer) {
    t_delivering = outer;
    {
        std::lock_guard<std::mutex> lock(m_deliverMutex);
        --m_delivering;
    }
    m_delivered.notify_all();
}

void SIOClientImp::EndOnItsOwn(std::shared_ptr<SIOClientImp> client) {
    {
        std::unique_lock<std::mutex> lock(client->m_deliverMutex);
        client->m_silenced = true;
        const int own = t_delivering == client.get() ? 1 : 0;
        client->m_delivered.wait_for(lock, std::chrono::milliseconds(STOP_WAIT_MS),
                                     [&] { return client->m_delivering <= own; });
    }
    if (client->m_started && !client->m_stopped && client->m_registry) {
        SIOCloseReason reason = SIOCloseReasonStop;
        client->m_registry->notify(SIOTopic::CLOSE, reason);
    }
    ++g_leftRunning;
    std::thread([client = std::move(client)]() mutable {
        client->disconnect();
        client.reset();
        --g_leftRunning;
    }).detach();
}
