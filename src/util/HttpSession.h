#pragma once

#include <memory>
#include <string>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/URI.h>

namespace Veltrano {

// A client session for the URI's host and port: HTTPS (scheme exactly "https", a
// verifying context from Tls::MakeClientContext with the URI's host and `caFile`) or
// plain HTTP for any other scheme. The port is the URI's, or 443 / 80. No proxy.
// Throws a Poco::Exception when the TLS context cannot be made.
std::shared_ptr<Poco::Net::HTTPClientSession> MakeHttpSession(const Poco::URI& uri,
                                                              const std::string& caFile = "");

// Aborts a session from another thread: its connection is shut down and closed, and
// a session made by MakeHttpSession refuses to connect again, so a request that had
// not connected yet fails at once instead of opening a fresh connection.
// Throws what Poco's abort throws (e.g. for a session that never connected).
void CancelHttpSession(Poco::Net::HTTPClientSession& session);

}  // namespace Veltrano
