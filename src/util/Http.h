#pragma once

#include <chrono>
#include <cstdint>
#include <istream>
#include <map>
#include <mutex>
#include <memory>
#include <string>

#include <Poco/Mutex.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

namespace Veltrano {
namespace Fenwyr {

enum class RESTfulMethodType : int32_t { POST = 0, GET = 1, PUT = 2, DELETE = 3, PATCH = 4 };

// Sends one REST request at a time and hands back the response body; the status and
// reason go into the caller's HTTPResponse. A failed exchange never throws: it shows
// as status 0 (1 when the socket was gone, code 88) with the failure's text as
// reason and an empty body. Every request opens its own connection (HTTP/1.0,
// keep-alive off, no proxy, redirects not followed) and, for HTTPS, verifies the
// server's certificate and host name. An answer has a ceiling (an announced length over
// it is refused before the body is read, a body without one is read no further than it)
// and a deadline from the request to its last byte; either failure is a failed exchange
// (status 0) whose reason names it. Both are deployment settings (AnswerLimits), read
// when the object is made.
//
// Threads: one request at a time per object; another thread may cancel it, and the
// object may be destroyed while a request waits for its answer on another thread
// (the request then ends promptly as a failure). The owner must not destroy the
// object while a request is still being started.
class Http {
public:
    // Identifies this client in every request of every Http object ("x-device-type",
    // "x-client-version-name"). Set once at start-up, before any request.
    static void SetClientInfo(const std::string& deviceType, const std::string& clientVersion);

    // `caFile`: an extra CA certificate (PEM) to trust besides the system store, for
    // servers with a private certificate authority.
    explicit Http(const std::string& caFile = "");
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Sends a request under a new random request id.
    std::string sendRequest(const std::string& url, const std::string& body, const RESTfulMethodType& method,
                            Poco::Net::HTTPResponse& response);
    // Sends a request under `requestId` (a new random id when empty). While the id is
    // in flight, a second request with it sends nothing and returns kDuplicateSession.
    std::string sendRequest(const std::string& requestId, const std::string& url, const std::string& body,
                            const RESTfulMethodType& method, Poco::Net::HTTPResponse& response);

    // Forgets the request `requestId`; with `abort` its connection is shut down first,
    // which ends the request as a failure.
    void cancelSession(const std::string& requestId, const bool& abort);
    // Aborts every request in flight and refuses every later one (it fails at once as
    // cancelled): the owner is stopping, and a request that a worker starts right after the
    // cancel must not be left waiting on the network.
    void cancelAllSessions();

    static const char* const kDuplicateSession;
    static const char* const kEmptyAddress;

    // Headers of the next request, in ascending name order. Owners may edit or replace
    // the map between requests; the four common headers are rewritten at every request.
    std::map<std::string, std::string> m_headers;

private:
    // Held while a request writes the common headers and copies the map into its request.
    std::mutex m_headersMutex;

protected:
    struct SessionOptions {
        bool useHttp11 = false;
        int32_t connectTimeoutUs = 0;
        int32_t sendTimeoutUs = 0;
        int32_t receiveTimeoutUs = 0;
    };
    using SessionPtr = std::shared_ptr<Poco::Net::HTTPClientSession>;
    using RequestPtr = std::shared_ptr<Poco::Net::HTTPRequest>;

    // The table of requests in flight. Requests hold it by shared pointer, so it
    // outlives an Http object that is destroyed while they still run.
    struct SessionTable {
        Poco::Mutex mutex;  // recursive
        std::map<std::string, SessionPtr> sessions;
        bool closed = false;  // once every request was cancelled: no new one is taken
    };

    // Throws Poco::Net::ConnectionAbortedException once every request was cancelled (the
    // table's lock held).
    static void RefuseIfClosed(const SessionTable& table);
    void setupHeader();
    SessionPtr initializeHttpSession(Poco::URI& uri);
    std::string buildCommonHeader(const std::string& requestId);
    bool insertSession(const std::string& requestId, SessionPtr session);
    RequestPtr initializeHttpRequest(const Poco::URI& uri, const RESTfulMethodType& method,
                                     const unsigned int& contentLength);
    // The exchange itself; touches nothing of the object, so it may run on after the
    // object is gone.
    static std::string applyResult(SessionPtr session, RequestPtr request, Poco::Net::HTTPResponse& response,
                                   const std::string& body, std::string& requestId, int64_t maxBytes,
                                   std::chrono::milliseconds deadline);
    // The body within the answer's ceiling (see BodyCeiling); throws beyond it.
    static void copyResultToString(std::istream& stream, const Poco::Net::HTTPResponse& response,
                                   int64_t maxBytes, std::string& target);
    static std::string toPocoHTTPMethod(const RESTfulMethodType& method);

    static void CancelIn(SessionTable& table, const std::string& requestId, bool abort);
    static void CancelAllIn(SessionTable& table);

    static std::string m_deviceType;
    static std::string m_clientVersion;

    SessionOptions m_options;
    std::shared_ptr<SessionTable> m_sessions;
    const std::string m_caFile;
    const int32_t m_defaultConnectTimeoutUs = 5000000;
    const int32_t m_defaultIoTimeoutUs = 10000000;
    const int64_t m_maxAnswerBytes;
    const std::chrono::milliseconds m_answerDeadline;
};

}  // namespace Fenwyr
}  // namespace Veltrano
