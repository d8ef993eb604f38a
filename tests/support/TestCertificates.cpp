/*
 * Makes a throwaway certificate authority and a set of server certificates with the openssl
 * program, once per process, on the first call of Get. Make writes the configuration and the
 * authority's bookkeeping files, creates the authority, and then has SignedByCa issue one
 * certificate per case; the self-signed one bypasses the authority. The files lie in a MakeTempDir
 * folder, so SetUpTestHome must have run before.
 */
#include "support/TestCertificates.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <Poco/File.h>

#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {
namespace {

// The sections ending in _ext are chosen by name on the command line. unique_subject = no lets the
// authority issue several certificates for the same subject, as the trusted and expired ones are.
// With copy_extensions = none the extensions come from the chosen section, not from the request.
// name_only_ext leaves out subjectAltName, so the host stands in the common name alone.
const char* const kConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, IP:::1, DNS:localhost
subjectKeyIdentifier = hash
[wrong_host_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong.example.invalid
subjectKeyIdentifier = hash
[name_only_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
[ca]
default_ca = test_ca
[test_ca]
dir = @DIR@
database = $dir/index.txt
new_certs_dir = $dir/issued
serial = $dir/serial
default_md = sha256
policy = any_name
unique_subject = no
copy_extensions = none
[any_name]
commonName = supplied
)";

// Runs openssl with an argument vector (its complaints go to the test's stderr);
// throws when it fails.
void OpenSsl(const std::vector<std::string>& args) {
    // Stays nonzero unless the run reports a code, so only a real exit code 0 counts as success.
    int rc = -1;
    RunAndCapture("openssl", args, &rc);
    if (rc != 0) {
        std::string line = "openssl";
        for (const auto& arg : args) {
            line += " " + arg;
        }
        throw std::runtime_error(line + " failed with exit code " + std::to_string(rc));
    }
}

// -nodes leaves the key file unencrypted, so that no command stops to ask for a passphrase.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                          "-nodes"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Works in two steps: a new key with a signing request, then the authority's signature on it.
// `dates` holds openssl options, either a number of days or explicit start and end times.
TestCertificates::Pair SignedByCa(const std::string& dir, const std::string& name, const std::string& subject,
                                  const std::string& extensions, const std::vector<std::string>& dates) {
    const std::string base = dir + "/" + name;
    OpenSsl(Join(Join({"req", "-config", dir + "/openssl.cnf", "-new"}, kNewKey),
                 {"-keyout", base + ".key", "-out", base + ".csr", "-subj", subject}));
    OpenSsl(Join(
        {"ca", "-config", dir + "/openssl.cnf", "-batch", "-notext", "-in", base + ".csr", "-out",
         base + ".pem", "-cert", dir + "/ca.pem", "-keyfile", dir + "/ca.key", "-extensions", extensions},
        dates));
    return {base + ".pem", base + ".key"};
}

TestCertificates Make() {
    const std::string dir = MakeTempDir("certs");
    std::string config = kConfig;
    // Replaces the first @DIR@ only; the other paths in the configuration refer to it through
    // $dir.
    config.replace(config.find("@DIR@"), 5, dir);
    WriteFile(dir + "/openssl.cnf", config);
    // "openssl ca" needs its database, its serial number file and the folder for issued copies to
    // exist before the first signing.
    WriteFile(dir + "/index.txt", "");
    WriteFile(dir + "/serial", "1000\n");
    Poco::File(dir + "/issued").createDirectories();

    TestCertificates certs;
    OpenSsl(Join(Join({"req", "-config", dir + "/openssl.cnf", "-x509"}, kNewKey),
                 {"-keyout", dir + "/ca.key", "-out", dir + "/ca.pem", "-days", "30", "-subj",
                  "/CN=Veltrano Test CA", "-extensions", "ca_ext"}));
    certs.caFile = dir + "/ca.pem";

    const std::vector<std::string> valid = {"-days", "30"};
    certs.trusted = SignedByCa(dir, "trusted", "/CN=127.0.0.1", "server_ext", valid);
    // Differs from the trusted certificate in its validity period alone, which lies wholly in the
    // past, so a refusal can be put down to the expiry.
    certs.expired = SignedByCa(dir, "expired", "/CN=127.0.0.1", "server_ext",
                               {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"});
    certs.wrongHost = SignedByCa(dir, "wrong-host", "/CN=wrong.example.invalid", "wrong_host_ext", valid);
    certs.commonNameOnly = SignedByCa(dir, "name-only", "/CN=localhost", "name_only_ext", valid);

    certs.selfSigned = {dir + "/self-signed.pem", dir + "/self-signed.key"};
    // Same subject and extensions as the trusted certificate, but signed with its own key, so it
    // does not chain to caFile.
    OpenSsl(Join(Join({"req", "-config", dir + "/openssl.cnf", "-x509"}, kNewKey),
                 {"-keyout", certs.selfSigned.keyFile, "-out", certs.selfSigned.certFile, "-days", "30",
                  "-subj", "/CN=127.0.0.1", "-extensions", "server_ext"}));
    return certs;
}

}  // namespace

const TestCertificates& TestCertificates::Get() {
    static std::mutex mutex;
    static std::unique_ptr<TestCertificates> certs;
    // Held while Make runs, so threads that ask at the same time wait for one set. If Make throws,
    // `certs` stays null and the next call tries again.
    std::lock_guard<std::mutex> lock(mutex);
    if (!certs) {
        certs = std::make_unique<TestCertificates>(Make());
    }
    return *certs;
}

}  // namespace Test
}  // namespace Veltrano
