/*
 * Runs blocking REST requests that other threads can cancel, and returns the answer's body.
 * sendRequest makes a session for the URL, registers it under the request id, builds the request,
 * lets applyResult do the exchange and then removes the entry. The session table has its own mutex
 * and is held by shared pointer, so it can outlive the Http object; the common headers have a
 * second mutex. A failed exchange gives an empty string, with the cause in the response. After
 * cancelAllSessions the table stays closed and further requests are refused.
 */
#include "util/Http.h"

#include <mutex>

#include <algorithm>
#include <limits>
#include <sstream>

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Timespan.h>
#include <Poco/UUIDGenerator.h>
#include <wx/log.h>

#include "util/HttpSession.h"
#include "util/Log.h"
#include "util/LogFormatter.h"

namespace Veltrano {
namespace Fenwyr {
namespace {

// The operating system's ENOTSOCK, which a request reports as status 1.
constexpr int kNotSocketCode = 88;

std::string NewRequestId() {
    return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
}

// The first Ethernet adapter's address, "xx:xx:xx:xx:xx:xx" in lower case; all zero
// when there is none. Looked up once: it names the device, not the request.
const std::string& NodeIdText() {
    // A function-local static is initialised once even when several threads arrive together. The
    // all-zero fallback is kept in the same way, so a failed lookup is not tried again.
    static const std::string nodeId = [] {
        try {
            return Poco::Environment::nodeId();
        } catch (const Poco::Exception&) {
            return std::string("00:00:00:00:00:00");
        }
    }();
    return nodeId;
}

void ReportFailure(Poco::Net::HTTPResponse& response, const std::string& requestId, const std::string& reason,
                   int code) {
    VLOG_ERROR("Http Exception, id: %s, error: %s", wxString::FromUTF8(requestId),
               wxString::FromUTF8(reason));
    // 88 gives status 1, any other code 0. Real HTTP statuses have three digits, so callers can
    // tell a local failure from a server's answer.
    response.setStatus(code == kNotSocketCode ? "1" : "0");
    response.setReason(reason);
}

}  // namespace

const char* const Http::kDuplicateSession =
    "session ID duplicated, client abused this interface, please fix it.";
const char* const Http::kEmptyAddress = "Request Address is empty !";

// Shared by all Http objects and copied into the headers of each request.
std::string Http::m_deviceType;
std::string Http::m_clientVersion;

// Takes no lock, so call it before requests run on other threads.
void Http::SetClientInfo(const std::string& deviceType, const std::string& clientVersion) {
    m_deviceType = deviceType;
    m_clientVersion = clientVersion;
}

Http::Http(const std::string& caFile)
    : m_sessions(std::make_shared<SessionTable>()),
      m_caFile(caFile),
      m_maxAnswerBytes(AnswerLimits::AnswerMaxBytes()),
      m_answerDeadline(AnswerLimits::Deadline()) {
    // Requests go out as HTTP/1.0 with a stated content length.
    m_options.useHttp11 = false;
    setupHeader();
}

Http::~Http() {
    // Requests still running on other threads keep the table alive and end as failures.
    CancelAllIn(*m_sessions);
}

void Http::setupHeader() {
    // Microseconds, the unit in which Poco::Timespan takes a single number.
    m_options.connectTimeoutUs = m_defaultConnectTimeoutUs;
    m_options.sendTimeoutUs = m_defaultIoTimeoutUs;
    m_options.receiveTimeoutUs = m_defaultIoTimeoutUs;
    // Serves twice: initializeHttpRequest also sends this value as the content type.
    m_headers["Accept"] = "application/json";
}

std::string Http::sendRequest(const std::string& url, const std::string& body,
                              const RESTfulMethodType& method, Poco::Net::HTTPResponse& response) {
    return sendRequest(NewRequestId(), url, body, method, response);
}

std::string Http::sendRequest(const std::string& requestId, const std::string& url, const std::string& body,
                              const RESTfulMethodType& method, Poco::Net::HTTPResponse& response) {
    if (url.empty()) {
        VLOG_ERROR(kEmptyAddress);
        response.setStatus("0");
        response.setReason(kEmptyAddress);
        return std::string();
    }

    // Everything after the session is registered runs on local copies: the object may
    // be destroyed by another thread while the exchange waits.
    std::shared_ptr<SessionTable> table = m_sessions;
    // Until buildCommonHeader has run this is the id as passed, possibly empty; failures before
    // that are logged with it.
    std::string id = requestId;
    SessionPtr session;
    RequestPtr request;
    try {
        // A malformed URL throws here and is reported like a network failure.
        Poco::URI uri(url);
        // Once everything was cancelled the request fails before it prepares anything: a TLS
        // session's set-up alone is long enough to hold up a stop that waits for the worker.
        {
            Poco::Mutex::ScopedLock lock(table->mutex);
            RefuseIfClosed(*table);
        }
        session = initializeHttpSession(uri);
        // Requests on other threads rewrite the common headers: this request's headers are
        // written and copied under one lock, so it sends its own trace id and the map is never
        // read while another thread changes it.
        std::unique_lock<std::mutex> headersLock(m_headersMutex);
        id = buildCommonHeader(requestId);
        VLOG_INFO("Request Url :%s , id: %s", wxString::FromUTF8(UrlForLog(url)), wxString::FromUTF8(id));
        // The id belongs to a request still running. Its entry stays, and the text is returned as
        // the result with the response left as it was.
        if (!insertSession(id, session)) {
            return kDuplicateSession;
        }
        try {
            // The length is passed on as an unsigned int: a body of 4294967296 bytes would be
            // announced as 0.
            if (body.size() > std::numeric_limits<unsigned int>::max()) {
                throw Poco::InvalidArgumentException("request body too large");
            }
            request = initializeHttpRequest(uri, method, static_cast<unsigned int>(body.size()));
            // Released before the exchange, so that a slow server does not hold up the headers of
            // other requests.
            headersLock.unlock();
        } catch (...) {
            // Nothing has been sent yet, so dropping the entry is enough. Left in place, it would
            // make the id count as a duplicate.
            CancelIn(*table, id, false);
            throw;
        }
    } catch (const Poco::Exception& e) {
        ReportFailure(response, id, e.displayText(), e.code());
        return std::string();
    } catch (const std::exception& e) {
        ReportFailure(response, id, e.what(), 0);
        return std::string();
    }

    // Failures are caught inside and come back as an empty string, so the entry is removed below
    // in either case.
    std::string result = applyResult(session, request, response, body, id, m_maxAnswerBytes, m_answerDeadline);

    VLOG_WARNING("start cancel session, id: %s", wxString::FromUTF8(id));
    // No abort, as the exchange is over. If a cancel has already taken the entry out, this does
    // nothing.
    CancelIn(*table, id, false);
    VLOG_WARNING("cancel session  complete, id: %s", wxString::FromUTF8(id));
    return result;
}

void Http::cancelSession(const std::string& requestId, const bool& abort) {
    // With abort false the entry is merely dropped: a running exchange goes on, but can no longer
    // be cancelled by its id or by cancelAllSessions.
    CancelIn(*m_sessions, requestId, abort);
}

void Http::cancelAllSessions() {
    CancelAllIn(*m_sessions);
}

Http::SessionPtr Http::initializeHttpSession(Poco::URI& uri) {
    SessionPtr session = MakeHttpSession(uri, m_caFile);
    session->setTimeout(Poco::Timespan(m_options.connectTimeoutUs), Poco::Timespan(m_options.sendTimeoutUs),
                        Poco::Timespan(m_options.receiveTimeoutUs));
    // Each request gets a session of its own, so there is no later request to keep the connection
    // for.
    session->setKeepAlive(false);
    VLOG_INFO("init http request complete");
    return session;
}

// The caller must hold m_headersMutex, because the shared header map is rewritten here. The
// returned id keeps its hyphens and becomes the table key, while the trace id loses them:
// "ab-12-cd" is sent as "ab12cd".
std::string Http::buildCommonHeader(const std::string& requestId) {
    const std::string id = requestId.empty() ? NewRequestId() : requestId;
    VLOG_INFO("Request Url for session id: %s", wxString::FromUTF8(id));

    std::string traceId = id;
    traceId.erase(std::remove(traceId.begin(), traceId.end(), '-'), traceId.end());
    m_headers["x-apm-traceid"] = traceId;
    m_headers["x-device-type"] = m_deviceType;
    m_headers["x-client-version-name"] = m_clientVersion;
    m_headers["x-device-id"] = NodeIdText();
    return id;
}

// The caller must hold the table's mutex. Throwing lets sendRequest report a refusal in the same
// way as any other failure.
void Http::RefuseIfClosed(const SessionTable& table) {
    if (table.closed) {
        throw Poco::Net::ConnectionAbortedException("request cancelled");
    }
}

bool Http::insertSession(const std::string& requestId, SessionPtr session) {
    Poco::Mutex::ScopedLock lock(m_sessions->mutex);
    // Asked again although sendRequest asked earlier, because a cancel may have come while the
    // session was set up. Check and insertion share one lock, so a session is either refused or in
    // the table where CancelAllIn finds it.
    RefuseIfClosed(*m_sessions);
    // emplace leaves an existing entry alone and then yields false.
    return m_sessions->sessions.emplace(requestId, std::move(session)).second;
}

Http::RequestPtr Http::initializeHttpRequest(const Poco::URI& uri, const RESTfulMethodType& method,
                                             const unsigned int& contentLength) {
    auto request = std::make_shared<Poco::Net::HTTPRequest>(
        toPocoHTTPMethod(method), RequestTarget(uri),
        m_options.useHttp11 ? Poco::Net::HTTPMessage::HTTP_1_1 : Poco::Net::HTTPMessage::HTTP_1_0);
    request->setChunkedTransferEncoding(false);
    // Reads the shared map, so the caller must still hold m_headersMutex.
    for (const auto& header : m_headers) {
        request->set(header.first, header.second);
    }
    const auto accept = m_headers.find("Accept");
    if (accept != m_headers.end()) {
        request->setContentType(accept->second);
    }
    request->setContentLength(static_cast<std::streamsize>(contentLength));
    return request;
}

std::string Http::applyResult(SessionPtr session, RequestPtr request, Poco::Net::HTTPResponse& response,
                              const std::string& body, std::string& requestId, int64_t maxBytes,
                              std::chrono::milliseconds deadline) {
    std::string result;
    // Ends the exchange when the whole answer has not come in time, however it drips in.
    const AnswerDeadline due(session, deadline);
    try {
        VLOG_INFO("start http send request, id: %s", wxString::FromUTF8(requestId));
        std::ostream& out = session->sendRequest(*request);
        // A failed write would otherwise only leave the stream bad.
        out.exceptions(std::ios::badbit);
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        VLOG_INFO("http send request complete, id: %s", wxString::FromUTF8(requestId));

        // An error status such as 404 does not throw: its body is returned like any other, with
        // the status in the response.
        std::istream& in = session->receiveResponse(response);
        VLOG_INFO("http recv reponse complete, id: %s", wxString::FromUTF8(requestId));
        copyResultToString(in, response, maxBytes, result);
        // A body without a length ends quietly when a cancel shuts the connection down.
        if (IsHttpSessionCancelled(*session)) {
            throw Poco::Net::ConnectionAbortedException("request cancelled");
        }
        return result;
    } catch (const Poco::Exception& e) {
        // A passed deadline surfaces as some connection error, so its own text replaces the
        // misleading one.
        if (due.Passed()) {
            ReportFailure(response, requestId, due.Text(), 0);
        } else {
            ReportFailure(response, requestId, e.displayText(), e.code());
        }
    } catch (const std::exception& e) {
        ReportFailure(response, requestId, due.Passed() ? due.Text() : std::string(e.what()), 0);
    }
    // Closes the connection after a failure, since part of the exchange may still be under way on
    // it.
    session->reset();
    return std::string();
}

void Http::copyResultToString(std::istream& stream, const Poco::Net::HTTPResponse& response, int64_t maxBytes,
                              std::string& target) {
    target = ReadAnswerBody(stream, response, maxBytes);
}

std::string Http::toPocoHTTPMethod(const RESTfulMethodType& method) {
    switch (method) {
        case RESTfulMethodType::POST:
            return Poco::Net::HTTPRequest::HTTP_POST;
        case RESTfulMethodType::GET:
            return Poco::Net::HTTPRequest::HTTP_GET;
        case RESTfulMethodType::PUT:
            return Poco::Net::HTTPRequest::HTTP_PUT;
        case RESTfulMethodType::DELETE:
            return Poco::Net::HTTPRequest::HTTP_DELETE;
        case RESTfulMethodType::PATCH:
            return Poco::Net::HTTPRequest::HTTP_PATCH;
    }
    // Reached only by a value outside the enumerators above.
    return Poco::Net::HTTPRequest::HTTP_GET;
}

void Http::CancelIn(SessionTable& table, const std::string& requestId, bool abort) {
    Poco::Mutex::ScopedLock lock(table.mutex);
    const auto it = table.sessions.find(requestId);
    // An unknown id is normal: the request may have finished or been cancelled before.
    if (it == table.sessions.end()) {
        return;
    }
    if (abort) {
        VLOG_INFO("cancel sessions with single connect, id: %s", wxString::FromUTF8(requestId));
        try {
            // A shutdown that throws is only logged, so the entry is still removed.
            CancelHttpSession(*it->second);
        } catch (const Poco::Exception& e) {
            VLOG_INFO("cancelSession, e: %s", wxString::FromUTF8(e.displayText()));
        }
    }
    // The thread running the exchange holds its own shared pointer, so the session is not
    // destroyed under it.
    table.sessions.erase(it);
}

void Http::CancelAllIn(SessionTable& table) {
    Poco::Mutex::ScopedLock lock(table.mutex);
    // Set under the same lock as the sweep, so no request can register a session after it and go
    // unnoticed.
    table.closed = true;
    for (auto& entry : table.sessions) {
        VLOG_INFO("cancel sessions, id: %s", wxString::FromUTF8(entry.first));
        // Caught for each session, so that one failing shutdown does not spare the rest.
        try {
            CancelHttpSession(*entry.second);
        } catch (const Poco::Exception& e) {
            VLOG_INFO("cancelAllSessions Exception: %s", wxString::FromUTF8(e.displayText()));
        }
        entry.second.reset();
    }
    table.sessions.clear();
}

}  // namespace Fenwyr
}  // namespace Veltrano
