#pragma once

#include <string>

#include "services/LocalCa.h"

namespace Veltrano {
namespace Test {

// Certificates for TLS tests, made by a LocalCa on first use in a temporary folder below
// HOME (the test's temporary home; nothing of them is committed). All server
// certificates carry EC P-256 keys and, unless said otherwise, name 127.0.0.1, ::1
// and localhost.
struct TestCertificates {
    using Pair = LocalCa::Pair;

    std::string caFile;   // the test certificate authority: trust this file
    Pair trusted;         // signed by the test CA, valid now
    Pair selfSigned;      // signs itself
    Pair expired;         // signed by the test CA, expired in 2020
    Pair wrongHost;       // signed by the test CA, valid, names only "wrong.example.invalid"
    Pair commonNameOnly;  // signed by the test CA, valid, subject "CN=localhost", no alternative names

    // Made once per process; throws std::runtime_error (with openssl's output) when
    // the openssl command fails.
    static const TestCertificates& Get();
};

}  // namespace Test
}  // namespace Veltrano
