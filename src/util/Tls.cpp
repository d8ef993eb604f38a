#include "util/Tls.h"

#include <mutex>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/VerificationErrorArgs.h>
#include <wx/log.h>

#include "util/Log.h"

namespace Veltrano {
namespace Tls {
namespace {

// Rejects like Poco's handler and says why in the log (the handshake error that the
// caller sees only says that verification failed).
class RejectAndLogHandler : public Poco::Net::RejectCertificateHandler {
public:
    RejectAndLogHandler() : Poco::Net::RejectCertificateHandler(false) {}

    void onInvalidCertificate(const void* sender, Poco::Net::VerificationErrorArgs& args) override {
        VLOG_WARNING("TLS certificate rejected: %s (depth %d, subject %s)",
                     wxString::FromUTF8(args.errorMessage()), args.errorDepth(),
                     wxString::FromUTF8(args.certificate().subjectName()));
        Poco::Net::RejectCertificateHandler::onInvalidCertificate(sender, args);
    }
};

Poco::Net::Context::Ptr BuildClientContext(const std::string& caFile, const std::string& host) {
    Poco::Net::Context::Params params;
    params.caLocation = caFile;
    params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
    params.verificationDepth = 9;
    params.loadDefaultCAs = true;
    params.cipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->disableProtocols(Poco::Net::Context::PROTO_SSLV2 | Poco::Net::Context::PROTO_SSLV3);
    context->enableExtendedCertificateVerification(true);

    if (!host.empty()) {
        // Poco skips its own name check for loopback addresses in relaxed mode; let
        // OpenSSL check the name as part of the chain instead, for every address.
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context->sslContext());
        Poco::Net::IPAddress ip;
        int ok = 0;
        if (Poco::Net::IPAddress::tryParse(host, ip)) {
            ok = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        } else {
            // Names come from the subject-alternative names only, as browsers take them:
            // a certificate naming the host only in its subject's common name fails.
            X509_VERIFY_PARAM_set_hostflags(param,
                                            X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
            ok = X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
        }
        if (ok != 1) {
            throw Poco::Net::SSLContextException("cannot set the expected host name", host);
        }
    }
    return context;
}

}  // namespace

void Initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        Poco::Net::initializeSSL();
        // Installing the handler here keeps Poco from creating its default one (which
        // asks on the console) the first time a certificate fails.
        Poco::Net::SSLManager::InvalidCertificateHandlerPtr handler(new RejectAndLogHandler());
        Poco::Net::SSLManager::instance().initializeClient(nullptr, handler, BuildClientContext("", ""));
    });
}

Poco::Net::Context::Ptr MakeClientContext(const std::string& caFile, const std::string& host) {
    Initialise();
    return BuildClientContext(caFile, host);
}

}  // namespace Tls
}  // namespace Veltrano
