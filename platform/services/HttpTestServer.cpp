#include "services/HttpTestServer.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/NumberParser.h>

#include "services/TestCertificates.h"
#include "util/Tls.h"

namespace Veltrano {
namespace Test {
namespace {

// The head may take about 1 MiB and the body 256 MiB; a longer announced length makes reading the
// request fail, and the connection closes without a reply.
constexpr size_t kMaxHead = 1 << 20;
constexpr size_t kMaxBody = 256u << 20;
// Ten seconds, used for receives and sends alike, so a client that stalls in the middle of a
// request cannot hold its thread for good.
const Poco::Timespan kIdleTimeout(10, 0);

// Header names ignore case. The sizes are compared first because strncasecmp() looks at no more
// than the given count and would take a mere prefix for a match.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return std::string();
    }
    // As some character is neither space nor tab, the search from the end succeeds too. For a
    // space, "42" and a tab, begin is 1, the last position is 2 and the length 2.
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Buffered reads from a connection; false at the end of the stream or past a limit.
class Reader {
public:
    explicit Reader(Poco::Net::StreamSocket& socket) : m_socket(socket) {}

    // Delivers the text up to and including the mark and keeps the rest buffered for the next
    // read. The whole buffer is searched after each receive, so a mark split over two receives is
    // still found. The limit is tested only before reading more, so the buffer can pass it by up
    // to one chunk.
    bool Until(const std::string& mark, size_t limit, std::string& out) {
        size_t pos;
        while ((pos = m_buffer.find(mark)) == std::string::npos) {
            if (m_buffer.size() > limit || !Fill()) {
                return false;
            }
        }
        out = m_buffer.substr(0, pos + mark.size());
        m_buffer.erase(0, pos + mark.size());
        return true;
    }

    // Appends to `out` and does not replace it, which lets ReadChunkedBody() gather the body chunk
    // by chunk.
    bool Exactly(size_t count, std::string& out) {
        while (m_buffer.size() < count) {
            if (!Fill()) {
                return false;
            }
        }
        out.append(m_buffer, 0, count);
        m_buffer.erase(0, count);
        return true;
    }

    // What was read past the request.
    std::string TakeBuffered() {
        std::string rest;
        rest.swap(m_buffer);
        return rest;
    }

private:
    bool Fill() {
        char chunk[16384];
        const int n = m_socket.receiveBytes(chunk, sizeof chunk);
        // Zero means that the peer closed its side. A timeout arrives as a Poco exception instead,
        // which passes through the callers up to Serve().
        if (n <= 0) {
            return false;
        }
        m_buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    Poco::Net::StreamSocket& m_socket;
    std::string m_buffer;
};

bool ReadChunkedBody(Reader& reader, std::string& body) {
    for (;;) {
        std::string line;
        if (!reader.Until("\r\n", 1024, line)) {
            return false;
        }
        // The size is hexadecimal and may be followed by an extension after a semicolon. The line
        // "1A;x=1" gives "1A", which is 26 bytes.
        const std::string size = Trim(line.substr(0, line.find_first_of(";\r")));
        Poco::UInt64 count = 0;
        if (!Poco::NumberParser::tryParseHex64(size, count) || body.size() + count > kMaxBody) {
            return false;
        }
        // A chunk of size zero ends the data. Trailer lines after it are read and dropped, and the
        // empty line that closes them is consumed as well.
        if (count == 0) {
            // Trailers up to the blank line.
            do {
                if (!reader.Until("\r\n", kMaxHead, line)) {
                    return false;
                }
            } while (line != "\r\n");
            return true;
        }
        std::string crlf;
        if (!reader.Exactly(static_cast<size_t>(count), body) || !reader.Exactly(2, crlf) || crlf != "\r\n") {
            return false;
        }
    }
}

// Fills the request from the connection. The head is kept verbatim next to the parsed fields, and
// the body is read by chunks or by length; with neither header it stays empty. False means an
// incomplete or malformed request, which Serve() neither records nor answers.
bool ReadRequest(Reader& reader, RecordedRequest& request) {
    if (!reader.Until("\r\n\r\n", kMaxHead, request.head)) {
        return false;
    }
    // Cuts the four bytes of the closing blank line, so that the loop does not see empty header
    // lines at the end.
    const std::string lines = request.head.substr(0, request.head.size() - 4);
    size_t start = 0;
    bool first = true;
    while (start <= lines.size()) {
        size_t end = lines.find("\r\n", start);
        if (end == std::string::npos) {
            end = lines.size();
        }
        const std::string line = lines.substr(start, end - start);
        start = end + 2;
        if (first) {
            first = false;
            // The target lies between the first and the last space, so "GET /a b HTTP/1.1" gives
            // the uri "/a b". A line with fewer than two spaces is refused.
            const size_t a = line.find(' ');
            const size_t b = line.rfind(' ');
            if (a == std::string::npos || b == a) {
                return false;
            }
            request.method = line.substr(0, a);
            request.uri = line.substr(a + 1, b - a - 1);
            request.version = line.substr(b + 1);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // A line without a colon is kept as a name with an empty value, so the record still
            // shows it.
            request.headers.emplace_back(line, std::string());
        } else {
            request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        }
    }

    // Chunked coding is tested first and so wins when a request also carries a Content-Length, as
    // HTTP requires.
    if (request.Header("Transfer-Encoding").find("chunked") != std::string::npos) {
        return ReadChunkedBody(reader, request.body);
    }
    if (request.Has("Content-Length")) {
        Poco::UInt64 length = 0;
        if (!Poco::NumberParser::tryParseUnsigned64(request.Header("Content-Length"), length) ||
            length > kMaxBody) {
            return false;
        }
        return reader.Exactly(static_cast<size_t>(length), request.body);
    }
    return true;
}

Poco::Net::Context::Ptr ServerContext(const std::string& certFile, const std::string& keyFile) {
    // Poco takes the key file before the certificate file, the reverse of this function's
    // parameters. VERIFY_NONE means that clients are not asked for a certificate.
    return new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, keyFile, certFile, "",
                                  Poco::Net::Context::VERIFY_NONE);
}

// The test certificate and key an HTTPS server presents; none for plain HTTP.
const TestCertificates::Pair& PairFor(HttpTestServer::Tls tls) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const TestCertificates::Pair kNone;
    if (tls == HttpTestServer::Tls::None) {
        return kNone;
    }
    const TestCertificates& certs = TestCertificates::Get();
    switch (tls) {
        case HttpTestServer::Tls::SelfSigned:
            return certs.selfSigned;
        case HttpTestServer::Tls::Expired:
            return certs.expired;
        case HttpTestServer::Tls::WrongHost:
            return certs.wrongHost;
        case HttpTestServer::Tls::CommonNameOnly:
            return certs.commonNameOnly;
        default:
            return certs.trusted;
    }
}

}  // namespace

// Returns the first match. An absent header and an empty one both give an empty string; Has()
// tells them apart.
std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& header : headers) {
        if (SameName(header.first, name)) {
            return header.second;
        }
    }
    return std::string();
}

bool RecordedRequest::Has(const std::string& name) const {
    return Count(name) > 0;
}

// Counts repeated headers, which Header() alone would hide.
size_t RecordedRequest::Count(const std::string& name) const {
    return static_cast<size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const auto& header) { return SameName(header.first, name); }));
}

std::string RecordedRequest::Path() const {
    std::string target = uri.substr(0, uri.find('?'));
    // An absolute-form target ("http://host:port/path") names its path after the authority.
    const size_t scheme = target.find("://");
    if (scheme != std::string::npos && target.find('/') > scheme) {
        const size_t path = target.find('/', scheme + 3);
        target = path == std::string::npos ? "/" : target.substr(path);
    }
    return target;
}

Reply Reply::Json(int status, const std::string& body) {
    return Text(status, body, "application/json");
}

Reply Reply::Text(int status, const std::string& body, const std::string& contentType) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", contentType}};
    return reply;
}

Reply Reply::Silent() {
    Reply reply;
    // Serve() waits out the delay before it sends the head, and sends nothing at all when that
    // wait is cut short.
    reply.delayMs = kForever;
    return reply;
}

Reply Reply::Hangup() {
    Reply reply;
    reply.closeWithoutReply = true;
    return reply;
}

// Builds a body that is produced while it is sent, so a large one is not held in memory. A size of
// 10 with pieces of 4 writes 4, 4 and 2 bytes and pauses after the first two pieces, not after the
// last.
Reply Reply::Pattern(uint64_t size, size_t piece, int pauseMs) {
    Reply reply;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.contentLength = static_cast<long long>(size);
    // A piece of zero would leave the offset where it is and the loop would not end.
    piece = std::max<size_t>(piece, 1);
    reply.source = [size, piece, pauseMs](BodyWriter& writer) {
        for (uint64_t offset = 0; offset < size; offset += piece) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(piece, size - offset));
            if (!writer.Write(PatternBytes(offset, count))) {
                return;
            }
            if (pauseMs > 0 && offset + count < size && !writer.Wait(pauseMs)) {
                return;
            }
        }
    };
    return reply;
}

std::string PatternBytes(uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        const uint64_t at = offset + i;
        // The value depends only on the absolute offset, so a range can be computed without the
        // bytes before it. Offset 0 gives 11 and offset 1 gives 142. The term with at >> 8 makes
        // later blocks of 256 differ: offset 256 gives 18.
        bytes[i] = static_cast<char>((at * 131 + (at >> 8) * 7 + 11) & 0xff);
    }
    return bytes;
}

struct HttpTestServer::Connection {
    Poco::Net::StreamSocket socket;
    // A copy of the socket's descriptor, for polling and for the shutdown in Stop(). It may be
    // used only while `done` is false, as the number can be reused after the close.
    int fd = -1;
    bool done = false;  // guarded by Impl::mutex; the socket is closed only after this is set
    std::thread thread;
};

// State shared by the caller's threads, the acceptor and the connection threads. The mutex guards
// the scripts, the records and the flags.
struct HttpTestServer::Impl {
    std::unique_ptr<Poco::Net::ServerSocket> listener;
    std::thread acceptor;

    mutable std::mutex mutex;
    // Notified when a request is recorded and when Stop() begins; Wait() and WaitForRequests()
    // sleep on it.
    mutable std::condition_variable changed;
    bool stopping = false;
    bool stopped = false;
    std::deque<Reply> queue;
    std::map<std::string, Handler> routes;
    std::map<std::string, Handler> prefixes;
    Handler fallback;
    std::function<void(const RecordedRequest&, int)> observer;
    size_t keep = 0;  // 0: every request
    std::vector<RecordedRequest> requests;
    size_t connections = 0;
    // Finished connections stay listed until Stop() joins their threads.
    std::vector<std::shared_ptr<Connection>> live;

    // Waits up to `ms` (forever when negative); false when the server stops or the
    // peer of `fd` closes or sends more meanwhile.
    bool Wait(int fd, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Sleeps in slices of 20 ms because the condition variable cannot report on the
                // socket. A stop wakes it at once, a change on the socket is seen with the next
                // slice, and the wait can run over `ms` by about one slice.
                changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return stopping; });
                if (stopping) {
                    return false;
                }
            }
            // POLLRDHUP reports a peer that has closed only its sending side. The zero timeout
            // makes this a mere look at the socket.
            pollfd peer = {fd, POLLIN | POLLRDHUP, 0};
            if (::poll(&peer, 1, 0) > 0) {
                return false;
            }
            if (ms >= 0 && std::chrono::steady_clock::now() >= end) {
                return true;
            }
        }
    }
};

namespace {

// Sends every byte; false once the peer is gone.
bool SendAll(Poco::Net::StreamSocket& socket, const char* data, size_t size) {
    try {
        size_t sent = 0;
        while (sent < size) {
            // One call may take only some of the bytes, so the loop continues after those sent.
            // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
            const int n = socket.sendBytes(data + sent, static_cast<int>(size - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

class SocketWriter : public BodyWriter {
public:
    SocketWriter(Poco::Net::StreamSocket& socket, int fd, bool chunked, std::function<bool(int, int)> wait)
        : m_socket(socket), m_fd(fd), m_chunked(chunked), m_wait(std::move(wait)) {}

    bool Write(const std::string& bytes) override {
        // Nothing may be sent for an empty write: as a chunk it would read "0", CRLF, CRLF, which
        // ends a chunked body.
        if (bytes.empty()) {
            return true;
        }
        if (m_chunked) {
            char size[32];
            // The size goes out in hexadecimal before the data: 26 bytes are framed by "1a" and
            // CRLF in front and a CRLF behind.
            std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
            return Raw(size) && Raw(bytes) && Raw("\r\n");
        }
        return Raw(bytes);
    }

    bool Wait(int ms) override { return m_wait(m_fd, ms); }

    // Sends without chunk framing, as the head and the closing chunk need.
    bool Raw(const std::string& bytes) { return SendAll(m_socket, bytes.data(), bytes.size()); }

private:
    Poco::Net::StreamSocket& m_socket;
    int m_fd;
    bool m_chunked;
    std::function<bool(int, int)> m_wait;
};

// A connection handed to Reply::takeover.
class TakenConnection : public RawConnection {
public:
    TakenConnection(Poco::Net::StreamSocket& socket, int fd, std::string buffered)
        : m_socket(socket), m_fd(fd), m_buffered(std::move(buffered)) {}

    // Returns the number of bytes read, 0 when the connection has ended or failed, and -1 when
    // nothing came in time. Bytes that the request reader had already taken from the socket are
    // handed out first, or they would be lost.
    int Read(char* buffer, int size, int ms) override {
        if (!m_buffered.empty()) {
            const int n = std::min(size, static_cast<int>(m_buffered.size()));
            std::copy(m_buffered.begin(), m_buffered.begin() + n, buffer);
            m_buffered.erase(0, static_cast<size_t>(n));
            return n;
        }
        try {
            // Bytes a TLS layer holds already count as readable.
            if (m_socket.available() <= 0) {
                pollfd peer = {m_fd, POLLIN, 0};
                if (::poll(&peer, 1, ms) == 0) {
                    return -1;
                }
            }
            // The poll can be triggered by TLS bytes that do not yet form readable data. The 200
            // ms limit keeps the receive from blocking much longer than the caller asked; its
            // timeout is reported as -1.
            m_socket.setReceiveTimeout(Poco::Timespan(0, 200000));
            const int n = m_socket.receiveBytes(buffer, size);
            return n > 0 ? n : 0;
        } catch (const Poco::TimeoutException&) {
            return -1;
        } catch (const Poco::Exception&) {
            return 0;
        }
    }

    bool Write(const char* data, size_t size) override { return SendAll(m_socket, data, size); }

private:
    Poco::Net::StreamSocket& m_socket;
    int m_fd;
    std::string m_buffered;
};

bool HasHeader(const Reply& reply, const std::string& name) {
    return std::any_of(reply.headers.begin(), reply.headers.end(),
                       [&](const auto& header) { return SameName(header.first, name); });
}

}  // namespace

// Port 0 lets the system choose a free port, which the other constructor then reads back.
HttpTestServer::HttpTestServer(Tls tls)
    : HttpTestServer(0, PairFor(tls).certFile, PairFor(tls).keyFile) {}

HttpTestServer::HttpTestServer(uint16_t port, const std::string& certFile, const std::string& keyFile)
    : m_impl(std::make_unique<Impl>()), m_secure(!certFile.empty() || !keyFile.empty()) {
    // A client that goes away must not kill the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const Poco::Net::SocketAddress address("127.0.0.1", port);
    try {
        if (m_secure) {
            // Written in full because plain Tls names the nested type inside this class.
            Veltrano::Tls::Initialise();
            m_impl->listener =
                std::make_unique<Poco::Net::SecureServerSocket>(ServerContext(certFile, keyFile));
        } else {
            m_impl->listener = std::make_unique<Poco::Net::ServerSocket>();
        }
        // Without SO_REUSEPORT: a port another program listens on is refused, not shared.
        m_impl->listener->bind(address, true, false);
        m_impl->listener->listen(64);
    } catch (const Poco::Exception& e) {
        // Failures such as a port in use reach the caller as std::runtime_error with the port in
        // the text, so callers need not know Poco's exceptions.
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 e.displayText());
    }
    // With port 0 the real number is known only after the bind, and Url() depends on it.
    m_port = m_impl->listener->address().port();
    // Started last, since the loop uses the listener and the state set up above.
    m_impl->acceptor = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    Stop();
}

std::string HttpTestServer::Url(const std::string& pathAndQuery) const {
    return std::string(m_secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + pathAndQuery;
}

std::string HttpTestServer::CaFile() {
    return TestCertificates::Get().caFile;
}

// Queued replies are used up in order, one per request and whatever its path, before a route is
// considered.
void HttpTestServer::Enqueue(Reply reply) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->queue.push_back(std::move(reply));
}

void HttpTestServer::Route(const std::string& path, Reply reply) {
    Route(path, [reply](const RecordedRequest&) { return reply; });
}

void HttpTestServer::Route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // A second registration of the same path replaces the first.
    m_impl->routes[path] = std::move(handler);
}

void HttpTestServer::SetDefault(Handler handler) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->fallback = std::move(handler);
}

void HttpTestServer::RoutePrefix(const std::string& prefix, Handler handler) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->prefixes[prefix] = std::move(handler);
}

void HttpTestServer::OnAnswer(std::function<void(const RecordedRequest&, int)> observer) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->observer = std::move(observer);
}

void HttpTestServer::KeepRequests(size_t count) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Takes effect when the next request is recorded; the present list is not cut here.
    m_impl->keep = count;
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->requests;
}

std::vector<RecordedRequest> HttpTestServer::Requests(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    // Requests() returns a copy that lives as long as the loop, so moving elements out of it
    // leaves the server's own records intact.
    for (auto& request : Requests()) {
        if (request.Path() == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

size_t HttpTestServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->requests.size();
}

size_t HttpTestServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->connections;
}

// Returns false on a timeout. It counts the requests still kept, so a count above the
// KeepRequests() limit cannot be reached. A request counts once it is recorded, which is before
// its answer is sent.
bool HttpTestServer::WaitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_impl->requests.size() >= count; });
}

// Ends the server; a later call returns at once. It must not be called from a handler, because it
// joins the thread that handler runs on. The mutex is released before each join, since the threads
// need it to finish.
void HttpTestServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        if (m_impl->stopped) {
            return;
        }
        m_impl->stopping = true;
        m_impl->stopped = true;
    }
    m_impl->changed.notify_all();
    if (m_impl->acceptor.joinable()) {
        // Once the acceptor has ended, the list of live connections no longer grows, so the loop
        // that joins them can walk it without the lock.
        m_impl->acceptor.join();
    }
    try {
        m_impl->listener->close();
    } catch (const Poco::Exception&) {
    }
    {
        // Wake connections blocked in reads; their sockets stay open until they finish.
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        for (const auto& connection : m_impl->live) {
            // `done` is set under the same mutex before the socket is closed, so a false value
            // proves that the descriptor still belongs to this connection.
            if (!connection->done) {
                ::shutdown(connection->fd, SHUT_RDWR);
            }
        }
    }
    for (const auto& connection : m_impl->live) {
        if (connection->thread.joinable()) {
            connection->thread.join();
        }
    }
    m_impl->live.clear();
}

void HttpTestServer::AcceptLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_impl->mutex);
            if (m_impl->stopping) {
                return;
            }
        }
        try {
            // The wait is limited to 20 ms so that the loop soon sees the stopping flag.
            if (!m_impl->listener->poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ)) {
                continue;
            }
            auto connection = std::make_shared<Connection>();
            connection->socket = m_impl->listener->acceptConnection();
            connection->fd = connection->socket.impl()->sockfd();
            connection->socket.setReceiveTimeout(kIdleTimeout);
            connection->socket.setSendTimeout(kIdleTimeout);
            std::lock_guard<std::mutex> lock(m_impl->mutex);
            ++m_impl->connections;
            // Listed under the lock before its thread starts, so Stop() can find and join it. The
            // thread holds its own shared pointer to the connection.
            m_impl->live.push_back(connection);
            connection->thread = std::thread([this, connection] { Serve(connection); });
        } catch (const Poco::Exception&) {
            // A failed accept (or handshake) ends that connection only.
        }
    }
}

// Picks the reply: the queue first, then the exact path, the longest matching prefix, the fallback
// and at last a 404. The handler is copied and called after the lock is released, so it may
// register routes or take its time without holding up other connections.
Reply HttpTestServer::Choose(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        if (!m_impl->queue.empty()) {
            Reply reply = std::move(m_impl->queue.front());
            m_impl->queue.pop_front();
            return reply;
        }
        const std::string path = request.Path();
        const auto route = m_impl->routes.find(path);
        if (route != m_impl->routes.end()) {
            handler = route->second;
        } else {
            size_t longest = 0;
            for (const auto& prefix : m_impl->prefixes) {
                // With "/a" and "/a/b" registered, the path "/a/b/c" goes to "/a/b", as 4 beats 2.
                // The comparison admits equality so that an empty prefix, of length 0, can match
                // too.
                if (prefix.first.size() >= longest &&
                    path.compare(0, prefix.first.size(), prefix.first) == 0) {
                    longest = prefix.first.size();
                    handler = prefix.second;
                }
            }
            if (!handler) {
                handler = m_impl->fallback;
            }
        }
    }
    if (handler) {
        return handler(request);
    }
    return Reply::Text(404, "not found");
}

// Handles one connection from the request to the close. Exceptions derived from std::exception are
// caught here, because one leaving the thread would end the process.
void HttpTestServer::Serve(std::shared_ptr<Connection> connection) {
    Poco::Net::StreamSocket& socket = connection->socket;
    try {
        Reader reader(socket);
        RecordedRequest request;
        if (ReadRequest(reader, request)) {
            {
                std::lock_guard<std::mutex> lock(m_impl->mutex);
                m_impl->requests.push_back(request);
                if (m_impl->keep > 0 && m_impl->requests.size() > m_impl->keep) {
                    // Drops the oldest requests: with a limit of 2 and 3 stored, the first one
                    // goes.
                    m_impl->requests.erase(m_impl->requests.begin(),
                                           m_impl->requests.end() - static_cast<long>(m_impl->keep));
                }
            }
            // Wakes WaitForRequests() before the reply is chosen, so a waiting caller may go on
            // while the answer is still pending.
            m_impl->changed.notify_all();

            const Reply reply = Choose(request);
            std::function<void(const RecordedRequest&, int)> observer;
            {
                std::lock_guard<std::mutex> lock(m_impl->mutex);
                observer = m_impl->observer;
            }
            if (observer) {
                // The observer is told before anything is sent, and gets 0 where no status line
                // will follow from here.
                observer(request, reply.closeWithoutReply || reply.takeover ? 0 : reply.status);
            }
            const auto wait = [this](int fd, int ms) { return m_impl->Wait(fd, ms); };
            if (reply.takeover) {
                // Passes on what the reader took beyond the request, for a client that sends more
                // without waiting.
                TakenConnection taken(socket, connection->fd, reader.TakeBuffered());
                reply.takeover(request, taken);
            } else if (!reply.closeWithoutReply &&
                       (reply.delayMs == 0 || wait(connection->fd, reply.delayMs))) {
                const bool streamed = static_cast<bool>(reply.source);
                std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                                   (reply.reason.empty()
                                        ? Poco::Net::HTTPResponse::getReasonForStatus(
                                              static_cast<Poco::Net::HTTPResponse::HTTPStatus>(reply.status))
                                        : reply.reason) +
                                   "\r\n";
                for (const auto& header : reply.headers) {
                    head += header.first + ": " + header.second + "\r\n";
                }
                // A Content-Length among the reply's own headers wins, then an explicit
                // contentLength, which need not match the bytes sent. The automatic length is left
                // out for chunked and streamed bodies, whose size is not in reply.body.
                if (!HasHeader(reply, "Content-Length")) {
                    if (reply.contentLength >= 0) {
                        head += "Content-Length: " + std::to_string(reply.contentLength) + "\r\n";
                    } else if (reply.contentLength == Reply::kAuto && !reply.chunked && !streamed) {
                        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
                    }
                }
                if (reply.chunked && !HasHeader(reply, "Transfer-Encoding")) {
                    head += "Transfer-Encoding: chunked\r\n";
                }
                if (!HasHeader(reply, "Connection")) {
                    // One request is served per connection. For a body with neither a length nor
                    // chunks, the close also marks its end.
                    head += "Connection: close\r\n";
                }
                head += "\r\n";

                SocketWriter writer(socket, connection->fd, reply.chunked, wait);
                // A failed send skips the rest. The fixed body goes out before the streamed one
                // when a reply has both.
                if (writer.Raw(head) && writer.Write(reply.body)) {
                    if (streamed) {
                        reply.source(writer);
                    }
                    if (reply.chunked) {
                        // The chunk of size zero with an empty trailer tells the client that the
                        // body is complete.
                        writer.Raw("0\r\n\r\n");
                    }
                }
                // Ends the sending direction, so the client sees the end of the reply.
                socket.shutdownSend();
            }
        }
    } catch (const Poco::Exception&) {
        // The client went away, the handshake failed or the server stops.
    } catch (const std::exception&) {
    }
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // Must come before the close, so that Stop() does not shut down a descriptor that is
        // already closed or belongs to something else.
        connection->done = true;
    }
    try {
        socket.close();
    } catch (const Poco::Exception&) {
    }
}

}  // namespace Test
}  // namespace Veltrano
