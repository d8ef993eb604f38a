#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include "util/BoundedMutex.h"

// The client end of one WebSocket (RFC 6455) of the push channel, over a plain or a TLS
// connection, made for one reading thread that must never wait on the network and any
// number of writing threads.
//
// Reading (one thread): `receive` takes what the connection holds right now without waiting
// for more and keeps it; `nextFrame` hands out the complete frames kept so far. The lock that
// writing needs is held only for that one read that does not wait, so a server that sends a
// frame slowly (a byte a second) never holds up a write, a close frame or a stop, and the
// reader goes on with its timers between the bytes.
// Writing (any thread): one masked frame at a time, each blocking up to the send timeout.
// `shutdownDescriptor` (any thread, no lock) wakes whatever waits on the connection.
class SIOWebSocket {
public:
    enum Opcode { CONTINUATION = 0x0, TEXT = 0x1, BINARY = 0x2, CLOSE = 0x8, PING = 0x9, PONG = 0xA };

    struct Frame {
        int opcode = 0;
        // Valid until the next call of receive or nextFrame.
        std::string_view payload;
    };

    // What one `receive` found.
    enum class Received { Bytes, Nothing, Closed };

    // Upgrades `session` (an HTTP session over `connection`, or over a TLS socket made on it)
    // to a WebSocket with `request`: throws Poco::Net::WebSocketException when the server does
    // not agree to the upgrade (status and headers checked as RFC 6455 says), and the network
    // library's exceptions when the exchange fails. `connection` is the plain socket below
    // everything (its blocking mode is switched for the reads). Frames larger than
    // `maxPayloadBytes` are refused by nextFrame.
    static std::shared_ptr<SIOWebSocket> Upgrade(Poco::Net::HTTPClientSession& session,
                                                 const Poco::Net::StreamSocket& connection,
                                                 Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                                 int maxPayloadBytes);

    SIOWebSocket(const SIOWebSocket&) = delete;
    SIOWebSocket& operator=(const SIOWebSocket&) = delete;

    // The reading thread: reads what the connection holds now (up to a block), without waiting
    // for more. Closed: the server ended the connection. Throws the network library's
    // exceptions when the read fails.
    Received receive();
    // The reading thread: the next complete frame kept, or false. Throws
    // Poco::Net::WebSocketException (WS_ERR_PAYLOAD_TOO_BIG) for a frame over the limit.
    bool nextFrame(Frame& frame);
    // The reading thread: a complete frame is kept, or bytes wait inside the TLS layer where
    // polling the descriptor does not see them.
    bool hasPending();

    // Any thread: writes one frame (masked, final), waiting up to the send timeout.
    void sendFrame(std::string_view payload, int opcode = TEXT);
    // Any thread: sends a close frame with status 1000, waiting at most `timeout` (for a write
    // of another thread too: the close frame is left out then); failures are ignored.
    void sendClose(const Poco::Timespan& timeout);
    // Any thread, without the lock: how long a later write may wait.
    void setSendTimeout(const Poco::Timespan& timeout);
    // Any thread, without the lock: wakes any read or write on the connection.
    void shutdownDescriptor();
    int descriptor() const { return m_fd; }

private:
    SIOWebSocket(Poco::Net::StreamSocket connection, Poco::Net::StreamSocket stream, bool tls, int maxPayloadBytes,
                 std::vector<char> received);
    // A complete frame (or one over the limit) starts at `begin` of the kept bytes.
    bool frameKept(size_t begin) const;
    // Under m_ioMutex.
    void sendAll(const char* data, size_t length);

    Poco::Net::StreamSocket m_connection;  // the plain socket (blocking mode, descriptor)
    Poco::Net::StreamSocket m_stream;      // what bytes go through (TLS or the same socket)
    const bool m_tls;
    const int m_fd;
    const size_t m_maxPayload;
    Veltrano::BoundedMutex m_ioMutex;  // one read or write at a time (TLS state is not shared-safe)

    // The reading thread's: bytes read and not yet handed out as frames.
    std::vector<char> m_in;
    size_t m_begin = 0;     // start of what is not handed out yet
    size_t m_consumed = 0;  // the frame handed out last, dropped at the next call
};
