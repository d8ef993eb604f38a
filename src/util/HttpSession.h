#pragma once

#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

namespace Veltrano {

// A client session for the URI's host and port: HTTPS (scheme exactly "https", a
// verifying context from Tls::MakeClientContext with the URI's host and `caFile`) or
// plain HTTP for any other scheme. The port is the URI's, or 443 / 80. No proxy.
// Throws a Poco::Exception when the TLS context cannot be made.
std::shared_ptr<Poco::Net::HTTPClientSession> MakeHttpSession(const Poco::URI& uri,
                                                              const std::string& caFile = "");

// Aborts a session made by MakeHttpSession from another thread: its connection is shut
// down, which ends a connect, a TLS handshake, a write or a read on it at once (the
// thread using the session closes it when that fails), and the session refuses to
// connect again, so a request that had not connected yet fails at once instead of
// opening a fresh connection. The session itself is never touched, so this is safe
// while another thread runs a request on it. Any other session is left alone (nothing
// of it can be reached safely from another thread). Never throws.
void CancelHttpSession(Poco::Net::HTTPClientSession& session);

// The request target for the URI: its path and query ("/" for an empty path, as a
// request line needs a target); the fragment is never sent.
std::string RequestTarget(const Poco::URI& uri);

// True once CancelHttpSession was called for a session made by MakeHttpSession. A
// body that ends after a cancel may be cut short even where the stream cannot tell.
bool IsHttpSessionCancelled(const Poco::Net::HTTPClientSession& session);

// An answer that would bring more than its ceiling allows. A retry cannot mend it: the
// same server gives the same answer.
POCO_DECLARE_EXCEPTION(, AnswerTooLargeException, Poco::IOException)

// The ceilings of what is read from servers and the deadline of an answer: deployment
// settings ("deployment.json"), each with a default that a sound answer never reaches.
namespace AnswerLimits {
// A download whose answer announces no size: "downloadMaxBytes", 1 GiB without it.
constexpr int64_t DEFAULT_DOWNLOAD_MAX_BYTES = int64_t(1) << 30;
int64_t DownloadMaxBytes();
// A service answer (login, device, organisation, update check, server configuration,
// upload policy): "answerMaxBytes", 4 MiB without it.
constexpr int64_t DEFAULT_ANSWER_MAX_BYTES = int64_t(4) << 20;
int64_t AnswerMaxBytes();
// The time from sending a service request to the last byte of its answer:
// "answerDeadlineMs", 30 s without it.
constexpr std::chrono::milliseconds DEFAULT_ANSWER_DEADLINE{30000};
std::chrono::milliseconds Deadline();
}  // namespace AnswerLimits

// The ceiling of one answer's body, taken once its head has arrived: an announced length
// over `limit` is refused at once (the constructor throws AnswerTooLargeException, and not
// a byte of the body is read); a body without one is read up to `limit` bytes and refused
// when it goes on past them (CheckEnd).
class BodyCeiling {
public:
    BodyCeiling(const Poco::Net::HTTPResponse& response, int64_t limit);

    bool HasLength() const { return m_hasLength; }
    // The most bytes to read: the announced length, or the limit.
    int64_t Total() const { return m_total; }
    // After Total() bytes were read from `body`: throws AnswerTooLargeException when a body
    // without announced length has more (it reads one byte further to tell).
    void CheckEnd(std::istream& body) const;

private:
    bool m_hasLength = false;
    int64_t m_limit = 0;
    int64_t m_total = 0;
};

// The whole body of a service answer within BodyCeiling's bounds, at most `limit` bytes
// held at any time. A failed read throws (Poco's exception), as does a body shorter than
// its announced length (Poco::Net::MessageException).
std::string ReadAnswerBody(std::istream& body, const Poco::Net::HTTPResponse& response, int64_t limit);

// A deadline for a whole exchange on a session made by MakeHttpSession: when it passes
// before the object goes, the session is cancelled (CancelHttpSession) from a watching
// thread of the program's, which ends a wait for the head or a body dripping in byte by
// byte as promptly as a cancel does. Passed() then tells a failure that the deadline made
// from other failures.
//
// Threads: made and destroyed on the thread running the exchange; Passed() from it.
class AnswerDeadline {
public:
    AnswerDeadline(const std::shared_ptr<Poco::Net::HTTPClientSession>& session, std::chrono::milliseconds within);
    ~AnswerDeadline();
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

    bool Passed() const;
    // The failure text of an exchange that the deadline ended.
    std::string Text() const;

private:
    struct Entry;
    std::shared_ptr<Entry> m_entry;
    std::chrono::milliseconds m_within;
};

}  // namespace Veltrano
