#include "socketio/SIOTls.h"

#include <mutex>

#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>

namespace {

// A certificate that fails verification is refused: a handler that rejects is the only
// one listening to the verification errors of client connections.
void InstallRejectHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        Poco::Net::initializeSSL();
        static Poco::Net::RejectCertificateHandler handler(false);
    });
}

}  // namespace

Poco::Net::Context::Ptr SIOMakeClientContext(const std::string& caFile) {
    InstallRejectHandler();
    Poco::Net::Context::Params params;
    params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
    params.verificationDepth = 9;
    params.loadDefaultCAs = true;
    params.caLocation = caFile;
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->enableExtendedCertificateVerification(true);
    return context;
}
