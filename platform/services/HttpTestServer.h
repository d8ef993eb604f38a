#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Veltrano {
namespace Test {

// One request as the server read it.
struct RecordedRequest {
    std::string method;
    std::string uri;                                           // the request target as sent ("/path?query")
    std::string version;                                       // "HTTP/1.0", "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // in the order and spelling sent
    std::string body;                                          // decoded when sent chunked
    std::string head;  // the request line and header lines exactly as received, with CRLFs

    // The first value of a header (name compared without case), "" when absent.
    std::string Header(const std::string& name) const;
    bool Has(const std::string& name) const;
    size_t Count(const std::string& name) const;
    std::string Path() const;  // the target's path (also of an absolute-form target), without its query
};

// Produces a streamed reply body (Reply::source).
class BodyWriter {
public:
    virtual ~BodyWriter() = default;
    // Sends bytes (one chunk when the reply is chunked); false once the client is gone
    // or the server stops.
    virtual bool Write(const std::string& bytes) = 0;
    // Waits up to `ms`; false when the server stops or the client goes away meanwhile.
    virtual bool Wait(int ms) = 0;
};

// The connection of a request, for a reply that takes it over (a tunnel to another
// server). Reads see first what the client sent after the request.
class RawConnection {
public:
    virtual ~RawConnection() = default;
    // Up to `size` bytes from the client: their count, 0 when the client closed or the
    // server stops, -1 when nothing came within `ms`.
    virtual int Read(char* buffer, int size, int ms) = 0;
    // False once the client is gone.
    virtual bool Write(const char* data, size_t size) = 0;
};

// A scripted reply.
struct Reply {
    static constexpr long long kAuto =
        -1;  // Content-Length: the size of `body` (none with `chunked` or `source`)
    static constexpr long long kNone = -2;  // no Content-Length: the body ends when the connection closes
    static constexpr int kForever = -1;     // delayMs: never answer

    int status = 200;
    std::string reason;                                        // "" gives the standard reason of the status
    std::vector<std::pair<std::string, std::string>> headers;  // sent as given
    std::string body;
    // kAuto, kNone, or the value to announce: more than the body sends a short body.
    long long contentLength = kAuto;
    bool chunked = false;
    int delayMs = 0;                 // wait before answering (kForever: until the client or server goes)
    bool closeWithoutReply = false;  // read the request, then close without sending a byte
    std::function<void(BodyWriter&)> source;  // more body after `body`, written piece by piece
    // Takes the connection over after the request: nothing else is sent, and what the
    // function writes is the whole answer. The connection closes when it returns.
    std::function<void(const RecordedRequest&, RawConnection&)> takeover;

    static Reply Json(int status, const std::string& body);
    static Reply Text(int status, const std::string& body, const std::string& contentType = "text/plain");
    static Reply Silent();  // reads the request and never answers
    static Reply Hangup();  // reads the request and closes
    // `size` bytes of PatternBytes in pieces of `piece` bytes with `pauseMs` between them,
    // announced with a Content-Length.
    static Reply Pattern(uint64_t size, size_t piece = 65536, int pauseMs = 0);
};

// The bytes that Reply::Pattern streams, from `offset` on.
std::string PatternBytes(uint64_t offset, size_t count);

// An HTTP or HTTPS server on 127.0.0.1 (port from the OS) in this process. It
// answers scripted replies and records every request it reads. One request per
// connection: every reply closes the connection ("Connection: close" unless the
// reply names its own).
class HttpTestServer {
public:
    // The certificate the HTTPS server presents (see TestCertificates).
    enum class Tls { None, Trusted, SelfSigned, Expired, WrongHost, CommonNameOnly };
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit HttpTestServer(Tls tls = Tls::None);
    // A server on `port` of 127.0.0.1 (0: one from the OS), over HTTPS with the given
    // certificate and key files, plain HTTP when both are "". Throws std::runtime_error
    // naming the port when it cannot listen there.
    HttpTestServer(uint16_t port, const std::string& certFile, const std::string& keyFile);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" or "https://…" followed by `pathAndQuery`.
    std::string Url(const std::string& pathAndQuery = "") const;
    // The CA certificate file that a client must trust to accept Tls::Trusted.
    static std::string CaFile();

    // Which reply a request gets: the first queued reply (any path), else the route of
    // its path (without query), else the default handler, else 404.
    void Enqueue(Reply reply);
    void Route(const std::string& path, Reply reply);
    void Route(const std::string& path, Handler handler);
    void SetDefault(Handler handler);
    // Requests whose path begins with `prefix` and that no route names (the longest
    // prefix wins, before the default handler).
    void RoutePrefix(const std::string& prefix, Handler handler);
    // Called with every request and the status it is answered with (0: none is sent),
    // on the connection's thread.
    void OnAnswer(std::function<void(const RecordedRequest&, int status)> observer);
    // Keeps only the last `count` requests (all by default).
    void KeepRequests(size_t count);

    std::vector<RecordedRequest> Requests() const;
    // Only the requests whose path (query left out) is `path`.
    std::vector<RecordedRequest> Requests(const std::string& path) const;
    size_t RequestCount() const;
    size_t ConnectionCount() const;  // connections accepted, whether or not a request came
    // Waits until `count` requests were read; false after `timeoutMs`.
    bool WaitForRequests(size_t count, int timeoutMs = 5000) const;

    // Stops listening, ends every connection and joins its thread. Idempotent.
    void Stop();

private:
    struct Impl;
    struct Connection;

    void AcceptLoop();
    void Serve(std::shared_ptr<Connection> connection);
    Reply Choose(const RecordedRequest& request);

    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
    bool m_secure = false;
};

}  // namespace Test
}  // namespace Veltrano
