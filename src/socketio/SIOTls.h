#pragma once

#include <string>

#include <Poco/Net/Context.h>

// The TLS client context of the push channel: the server's certificate is verified
// against the system's certificate store (and, when given, one more CA file) and its
// host name is checked; a certificate that fails is rejected. Kept here until the
// client's common TLS helper takes it over.
Poco::Net::Context::Ptr SIOMakeClientContext(const std::string& caFile);
