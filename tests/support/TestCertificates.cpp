#include "support/TestCertificates.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {
namespace {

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
[ca]
default_ca = test_ca
[test_ca]
dir = .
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

// Runs openssl with an argument vector in `dir`; throws with its output on failure.
void OpenSsl(const std::string& dir, const std::vector<std::string>& args) {
    Poco::Pipe input;
    Poco::Pipe output;
    Poco::ProcessHandle process = Poco::Process::launch("openssl", args, dir, &input, &output, &output);
    input.close();
    Poco::PipeInputStream stream(output);
    std::string text;
    Poco::StreamCopier::copyToString(stream, text);
    const int rc = process.wait();
    if (rc != 0) {
        std::string line = "openssl";
        for (const auto& arg : args) {
            line += " " + arg;
        }
        throw std::runtime_error(line + " failed (" + std::to_string(rc) + "): " + text);
    }
}

const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                          "-nodes"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TestCertificates::Pair SignedByCa(const std::string& dir, const std::string& name, const std::string& subject,
                                  const std::string& extensions, const std::vector<std::string>& dates) {
    OpenSsl(dir, Join(Join({"req", "-config", "openssl.cnf", "-new"}, kNewKey),
                      {"-keyout", name + ".key", "-out", name + ".csr", "-subj", subject}));
    OpenSsl(dir, Join({"ca", "-config", "openssl.cnf", "-batch", "-notext", "-in", name + ".csr", "-out",
                       name + ".pem", "-cert", "ca.pem", "-keyfile", "ca.key", "-extensions", extensions},
                      dates));
    return {dir + "/" + name + ".pem", dir + "/" + name + ".key"};
}

TestCertificates Make() {
    const std::string dir = MakeTempDir("certs");
    WriteFile(dir + "/openssl.cnf", kConfig);
    WriteFile(dir + "/index.txt", "");
    WriteFile(dir + "/serial", "1000\n");
    Poco::File(dir + "/issued").createDirectories();

    TestCertificates certs;
    OpenSsl(dir, Join(Join({"req", "-config", "openssl.cnf", "-x509"}, kNewKey),
                      {"-keyout", "ca.key", "-out", "ca.pem", "-days", "30", "-subj", "/CN=Veltrano Test CA",
                       "-extensions", "ca_ext"}));
    certs.caFile = dir + "/ca.pem";

    const std::vector<std::string> valid = {"-days", "30"};
    certs.trusted = SignedByCa(dir, "trusted", "/CN=127.0.0.1", "server_ext", valid);
    certs.expired = SignedByCa(dir, "expired", "/CN=127.0.0.1", "server_ext",
                               {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"});
    certs.wrongHost = SignedByCa(dir, "wrong-host", "/CN=wrong.example.invalid", "wrong_host_ext", valid);

    OpenSsl(dir, Join(Join({"req", "-config", "openssl.cnf", "-x509"}, kNewKey),
                      {"-keyout", "self-signed.key", "-out", "self-signed.pem", "-days", "30", "-subj",
                       "/CN=127.0.0.1", "-extensions", "server_ext"}));
    certs.selfSigned = {dir + "/self-signed.pem", dir + "/self-signed.key"};
    return certs;
}

}  // namespace

const TestCertificates& TestCertificates::Get() {
    static std::mutex mutex;
    static std::unique_ptr<TestCertificates> certs;
    std::lock_guard<std::mutex> lock(mutex);
    if (!certs) {
        certs = std::make_unique<TestCertificates>(Make());
    }
    return *certs;
}

}  // namespace Test
}  // namespace Veltrano
