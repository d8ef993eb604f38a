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

}  // namespace Veltrano
