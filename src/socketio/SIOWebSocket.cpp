/*
 * Makes the opening handshake of a WebSocket over an HTTP session, then cuts the incoming bytes
 * into frames and writes masked frames back. Bytes pass from the connection into m_in through
 * receive, and nextFrame parses them there, so a payload is a view into that buffer. m_begin and
 * m_consumed mark the reader's progress and need no lock, as one thread reads; m_ioMutex covers
 * the reads and writes of m_stream. The reader calls receive, then nextFrame until it returns
 * false, and asks hasPending before it waits on the descriptor.
 */
#include "socketio/SIOWebSocket.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <Poco/DigestEngine.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/SHA1Engine.h>
#include <Poco/String.h>
#include <openssl/rand.h>

#include "util/Base64.h"

namespace {

using Poco::Net::WebSocket;
using Poco::Net::WebSocketException;

const char* const kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// One read takes at most this much; the buffer keeps at most this much between frames.
constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kKeptCapacity = 256 * 1024;

std::string RandomBytes(size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int>(count)) != 1) {
        throw Poco::RuntimeException("push channel: no random bytes for the WebSocket");
    }
    return bytes;
}

// Hashes the key as the base64 text that was sent, not the 16 bytes behind it. The 20 raw digest
// bytes are then encoded, which gives 28 characters.
std::string AcceptFor(const std::string& key) {
    Poco::SHA1Engine sha1;
    sha1.update(key + kAcceptGuid);
    const Poco::DigestEngine::Digest& digest = sha1.digest();
    return Veltrano::Base64Encode(std::string(digest.begin(), digest.end()));
}

// The header of the frame that starts at `data`: its size and the payload's, or false while
// the header is incomplete.
bool ParseHeader(const unsigned char* data, size_t available, size_t& headerSize, uint64_t& payloadSize,
                 bool& masked) {
    if (available < 2) {
        return false;
    }
    // The low seven bits are the length itself up to 125; 126 and 127 announce a length field of
    // two or eight bytes instead. The bytes 81 7E 01 00 first give 126 and a header of 4, then a
    // payload of 256.
    masked = (data[1] & 0x80) != 0;
    payloadSize = data[1] & 0x7F;
    headerSize = 2;
    if (payloadSize == 126) {
        headerSize += 2;
    } else if (payloadSize == 127) {
        headerSize += 8;
    }
    if (masked) {
        headerSize += 4;
    }
    // No length byte past the second may be read before this check.
    if (available < headerSize) {
        return false;
    }
    if (payloadSize == 126) {
        payloadSize = (static_cast<uint64_t>(data[2]) << 8) | data[3];
    } else if (payloadSize == 127) {
        payloadSize = 0;
        for (int i = 0; i < 8; ++i) {
            payloadSize = (payloadSize << 8) | data[2 + i];
        }
    }
    return true;
}

// One final frame as a client sends it: masked with a fresh random key.
std::string MakeFrame(std::string_view payload, int opcode) {
    std::string frame;
    // 14 is the longest header: 2 bytes, 8 of length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.push_back(static_cast<char>(0x80 | (opcode & 0x0F)));
    const uint64_t size = payload.size();
    // The shortest length form that fits is used: 200 bytes give FE 00 C8, high byte first.
    if (size < 126) {
        frame.push_back(static_cast<char>(0x80 | size));
    } else if (size <= 0xFFFF) {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(size >> 8));
        frame.push_back(static_cast<char>(size & 0xFF));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.push_back(static_cast<char>((size >> shift) & 0xFF));
        }
    }
    const std::string mask = RandomBytes(4);
    frame += mask;
    for (size_t i = 0; i < payload.size(); ++i) {
        frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    }
    return frame;
}

}  // namespace

std::shared_ptr<SIOWebSocket> SIOWebSocket::Upgrade(Poco::Net::HTTPClientSession& session,
                                                    const Poco::Net::StreamSocket& connection,
                                                    Poco::Net::HTTPRequest& request,
                                                    Poco::Net::HTTPResponse& response, int maxPayloadBytes) {
    const std::string key = Veltrano::Base64Encode(RandomBytes(16));
    request.set("Connection", "Upgrade");
    request.set("Upgrade", "websocket");
    request.set("Sec-WebSocket-Version", WebSocket::WEBSOCKET_VERSION);
    request.set("Sec-WebSocket-Key", key);
    request.setChunkedTransferEncoding(false);
    session.setKeepAlive(true);  // otherwise the session writes "Connection: close"
    session.sendRequest(request);
    session.receiveResponse(response);
    if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_SWITCHING_PROTOCOLS) {
        throw WebSocketException("Cannot upgrade to WebSocket connection", response.getReason(),
                                 WebSocket::WS_ERR_NO_HANDSHAKE);
    }
    if (Poco::icompare(response.get("Connection", ""), "Upgrade") != 0 ||
        Poco::icompare(response.get("Upgrade", ""), "websocket") != 0) {
        throw WebSocketException("No Connection: Upgrade or Upgrade: websocket header in handshake response",
                                 WebSocket::WS_ERR_NO_HANDSHAKE);
    }
    // Ties the answer to this request's key, so a reply made for another key is refused. Letter
    // case counts here, unlike in the two headers above.
    if (response.get("Sec-WebSocket-Accept", "") != AcceptFor(key)) {
        throw WebSocketException("Invalid or missing Sec-WebSocket-Accept header in handshake response",
                                 WebSocket::WS_ERR_HANDSHAKE_ACCEPT);
    }
    // Frames that came with the answer are the first bytes of the WebSocket.
    Poco::Buffer<char> early(0);
    // Taken out before the socket is detached: bytes left in the session would be missing from
    // m_in, and parsing would start in the middle of the stream.
    session.drainBuffer(early);
    std::vector<char> received(early.begin(), early.end());
    Poco::Net::StreamSocket stream = session.detachSocket();
    // Poco sockets are handles to a shared implementation: the same one on both sides means that
    // no TLS layer lies between.
    const bool tls = stream.impl() != connection.impl();
    return std::shared_ptr<SIOWebSocket>(
        new SIOWebSocket(connection, stream, tls, maxPayloadBytes, std::move(received)));
}

// m_fd is read from the member, as the parameter has been moved from by then, so m_connection must
// stay declared before m_fd. A negative limit becomes 0, which lets only empty frames through.
SIOWebSocket::SIOWebSocket(Poco::Net::StreamSocket connection, Poco::Net::StreamSocket stream, bool tls,
                           int maxPayloadBytes, std::vector<char> received)
    : m_connection(std::move(connection)),
      m_stream(std::move(stream)),
      m_tls(tls),
      m_fd(static_cast<int>(m_connection.impl()->sockfd())),
      m_maxPayload(static_cast<size_t>(std::max(maxPayloadBytes, 0))),
      m_in(std::move(received)) {}

// ---- Reading ----------------------------------------------------------------------------------

SIOWebSocket::Received SIOWebSocket::receive() {
    // The frame handed out last is done with.
    m_begin += m_consumed;
    m_consumed = 0;
    if (m_begin == m_in.size()) {
        m_in.clear();
        m_begin = 0;
        if (m_in.capacity() > kKeptCapacity) {
            std::vector<char>().swap(m_in);
        }
    }
    // Frames kept are handed out first: the buffer never grows faster than frames are taken.
    if (frameKept(m_begin)) {
        return Received::Nothing;
    }
    // The start of an unfinished frame moves to the front, so bytes already handed out do not pile
    // up: with 70 of 100 bytes done, 30 stay and the read appends after them.
    if (m_begin > 0) {
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_begin));
        m_begin = 0;
    }
    const size_t kept = m_in.size();
    m_in.resize(kept + kReadBlock);
    int got = 0;
    try {
        std::lock_guard<Veltrano::BoundedMutex> lock(m_ioMutex);
        // Only what is there now: a server that trickles a frame never holds this lock.
        m_connection.setBlocking(false);
        // Destroyed before the lock is released, also when the read throws, so a writer that gets
        // the lock next finds the socket blocking again.
        struct Blocking {
            Poco::Net::StreamSocket& socket;
            ~Blocking() {
                try {
                    socket.setBlocking(true);
                } catch (...) {
                }
            }
        } restore{m_connection};
        got = m_stream.receiveBytes(m_in.data() + kept, static_cast<int>(kReadBlock));
    } catch (const Poco::TimeoutException&) {
        got = -1;  // would wait
    } catch (...) {
        m_in.resize(kept);
        throw;
    }
    m_in.resize(kept + static_cast<size_t>(std::max(got, 0)));
    if (got == 0) {
        return Received::Closed;
    }
    return got > 0 ? Received::Bytes : Received::Nothing;
}

bool SIOWebSocket::nextFrame(Frame& frame) {
    m_begin += m_consumed;
    m_consumed = 0;
    auto* start = reinterpret_cast<unsigned char*>(m_in.data() + m_begin);
    const size_t available = m_in.size() - m_begin;
    size_t headerSize = 0;
    uint64_t payloadSize = 0;
    bool masked = false;
    if (!ParseHeader(start, available, headerSize, payloadSize, masked)) {
        return false;
    }
    // Judged by the header alone, before the payload is waited for. Nothing is consumed, so a
    // further call throws for the same frame again.
    if (payloadSize > m_maxPayload) {
        throw WebSocketException("Payload too big", WebSocket::WS_ERR_PAYLOAD_TOO_BIG);
    }
    // The subtraction cannot wrap: ParseHeader returned true, so available is at least headerSize.
    if (available - headerSize < payloadSize) {
        return false;
    }
    unsigned char* payload = start + headerSize;
    if (masked) {  // servers send unmasked frames; a masked one is read all the same
        const unsigned char* mask = start + headerSize - 4;
        // Unmasks in place, and only once the frame is complete: a pass over part of it would be
        // undone by the next attempt.
        for (uint64_t i = 0; i < payloadSize; ++i) {
            payload[i] ^= mask[i % 4];
        }
    }
    frame.opcode = start[0] & 0x0F;
    frame.payload = std::string_view(reinterpret_cast<const char*>(payload), static_cast<size_t>(payloadSize));
    // Only noted, not dropped yet, because the payload still points into the buffer. A 2-byte
    // header with 5 bytes of payload gives 7.
    m_consumed = headerSize + static_cast<size_t>(payloadSize);
    return true;
}

bool SIOWebSocket::frameKept(size_t begin) const {
    size_t headerSize = 0;
    uint64_t payloadSize = 0;
    bool masked = false;
    const auto* start = reinterpret_cast<const unsigned char*>(m_in.data() + begin);
    const size_t available = m_in.size() - begin;
    // A frame over the limit counts as kept: nextFrame refuses it at once.
    return ParseHeader(start, available, headerSize, payloadSize, masked) &&
           (payloadSize > m_maxPayload || available - headerSize >= payloadSize);
}

bool SIOWebSocket::hasPending() {
    // Looks past the frame handed out last without dropping it, so its payload stays valid.
    if (frameKept(m_begin + m_consumed)) {
        return true;
    }
    if (!m_tls) {
        return false;  // the descriptor's poll sees everything else
    }
    try {
        std::lock_guard<Veltrano::BoundedMutex> lock(m_ioMutex);
        return m_stream.available() > 0;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// ---- Writing ----------------------------------------------------------------------------------

void SIOWebSocket::sendFrame(std::string_view payload, int opcode) {
    // Built before locking, so the lock covers just the network write; holding it for the whole
    // frame keeps the bytes of two writers from mixing.
    const std::string frame = MakeFrame(payload, opcode);
    std::lock_guard<Veltrano::BoundedMutex> lock(m_ioMutex);
    sendAll(frame.data(), frame.size());
}

void SIOWebSocket::sendAll(const char* data, size_t length) {
    while (length > 0) {
        // One send may take fewer bytes than offered, so the loop goes on from where it stopped.
        // The cap keeps the length within an int.
        const int sent = m_stream.sendBytes(data, static_cast<int>(std::min<size_t>(length, 1 << 30)));
        if (sent <= 0) {
            throw Poco::Net::NetException("push channel: the WebSocket took no bytes");
        }
        data += sent;
        length -= static_cast<size_t>(sent);
    }
}

void SIOWebSocket::sendClose(const Poco::Timespan& timeout) {
    const char status[2] = {static_cast<char>(WebSocket::WS_NORMAL_CLOSE >> 8),
                            static_cast<char>(WebSocket::WS_NORMAL_CLOSE & 0xFF)};
    const std::string frame = MakeFrame(std::string_view(status, sizeof status), CLOSE);
    std::unique_lock<Veltrano::BoundedMutex> lock(m_ioMutex, std::chrono::microseconds(timeout.totalMicroseconds()));
    if (!lock) {
        return;  // another write waits on the server: no close frame then
    }
    try {
        m_connection.setSendTimeout(timeout);
        sendAll(frame.data(), frame.size());
    } catch (const Poco::Exception&) {
    }
}

void SIOWebSocket::setSendTimeout(const Poco::Timespan& timeout) {
    // On the descriptor itself, without the lock: a write that waits holds it.
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.totalSeconds());
    // useconds is the whole part below a second: 2.5 s gives 2 and 500000. Zero in both fields
    // means no limit.
    value.tv_usec = static_cast<suseconds_t>(timeout.useconds());
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

void SIOWebSocket::shutdownDescriptor() {
    // Shuts down but does not close: m_connection still owns the descriptor, so its number cannot
    // be reused under a waiting thread.
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
    }
}
