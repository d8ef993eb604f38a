/*
 * Makes one set of TLS test certificates per process. Make has a LocalCa in a fresh folder issue a
 * valid pair and flawed ones, and Get runs it on first use under a lock.
 */
#include "services/TestCertificates.h"

#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace Veltrano {
namespace Test {
namespace {

TestCertificates Make() {
    const char* home = std::getenv("HOME");
    std::string pattern = std::string(home && *home ? home : "/tmp") + "/certs-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a folder for the test certificates");
    }
    LocalCa ca(pattern, "Veltrano Test CA", 30);

    TestCertificates certs;
    certs.caFile = ca.CaFile();
    const std::vector<std::string> valid = {"-days", "30"};
    certs.trusted = ca.Issue("trusted", "/CN=127.0.0.1", LocalCa::kServer, valid);
    // Both dates are fixed in the past, so the result does not depend on when the tests run.
    certs.expired = ca.Issue("expired", "/CN=127.0.0.1", LocalCa::kServer,
                             {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"});
    certs.wrongHost = ca.Issue("wrong-host", "/CN=wrong.example.invalid", LocalCa::kWrongHost, valid);
    certs.commonNameOnly = ca.Issue("name-only", "/CN=localhost", LocalCa::kNameOnly, valid);
    certs.selfSigned = ca.SelfSigned("self-signed", 30);
    return certs;
}

}  // namespace

const TestCertificates& TestCertificates::Get() {
    static std::mutex mutex;
    static std::unique_ptr<TestCertificates> certs;
    std::lock_guard<std::mutex> lock(mutex);
    // If Make throws, certs stays null and the next call tries again.
    if (!certs) {
        certs = std::make_unique<TestCertificates>(Make());
    }
    return *certs;
}

}  // namespace Test
}  // namespace Veltrano
