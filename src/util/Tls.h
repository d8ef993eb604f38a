#pragma once

#include <string>

#include <Poco/Net/Context.h>

namespace Veltrano {
namespace Tls {

// Sets up OpenSSL and Poco's SSL manager once per process, from any thread: a
// certificate that fails verification is rejected (never accepted, never asked
// about on a console), and the manager's default client context verifies too.
// Every function below calls it; call it yourself only before using Poco's SSL
// manager directly.
void Initialise();

// A client context that verifies the server: TLS client use, relaxed verification
// (the server must present a chain that verifies), depth 9, the system's CA store
// plus `caFile` when given (a PEM file, or a folder of hashed certificates), and
// extended host-name verification. When `host` is given, the certificate must also
// name it among its subject-alternative names (DNS name, or IP address for a numeric
// host; never the subject's common name); OpenSSL checks that during the handshake
// for every address, loopback included.
// Throws a Poco::Exception when the CA file cannot be used.
Poco::Net::Context::Ptr MakeClientContext(const std::string& caFile = "", const std::string& host = "");

}  // namespace Tls
}  // namespace Veltrano
