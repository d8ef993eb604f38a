/*
 * Runs a small certificate authority by calling the openssl command line tool and judging each
 * call by its exit code. The constructor prepares a private folder and, on first use, the
 * configuration, bookkeeping files, CA key and CA certificate that later signing reads. State
 * lives in those files rather than in the object, so a later object on the same folder carries on
 * with them. Failures travel as std::runtime_error, except in the validity check, which turns them
 * into false and so leads to a new certificate.
 */
#include "services/LocalCa.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

namespace Veltrano {
namespace Test {
namespace {

// The section names must match the constants in LocalCa, which are passed to -extensions.
// unique_subject = no lets a subject be issued again, which renewal needs because server
// certificates share one subject. With copy_extensions = none, extensions come from the chosen
// section and not from the request.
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
default_ca = local_ca
[local_ca]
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

// -nodes leaves the key without a passphrase, so openssl does not stop to ask for one.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                          "-nodes"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void Write(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Whether openssl accepts the certificate as signed by the authority and valid for at
// least another day.
bool StillGood(const std::string& caFile, const std::string& certFile) {
    // 86400 seconds is one day: a certificate with 12 hours (43200 seconds) left makes -checkend
    // exit non-zero, which arrives here as an exception. An openssl that cannot run also counts as
    // not good.
    try {
        RunOpensslCommand({"x509", "-in", certFile, "-noout", "-checkend", "86400"});
        RunOpensslCommand({"verify", "-CAfile", caFile, certFile});
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

std::string RunOpensslCommand(const std::vector<std::string>& args) {
    Poco::Pipe out;
    // Stays -1 when Poco throws before an exit code is known, so that case is reported as a
    // failure too.
    int rc = -1;
    std::string text;
    try {
        Poco::ProcessHandle handle = Poco::Process::launch("openssl", args, nullptr, &out, &out);
        Poco::PipeInputStream stream(out);
        // Reads to the end before waiting; a child with much output would otherwise block on a
        // full pipe while wait() blocks on the child.
        Poco::StreamCopier::copyToString(stream, text);
        rc = handle.wait();
    } catch (const Poco::Exception& e) {
        text = e.displayText();
    }
    if (rc != 0) {
        std::string line = "openssl";
        for (const auto& arg : args) {
            line += " " + arg;
        }
        throw std::runtime_error(line + " failed (exit code " + std::to_string(rc) + "): " + text);
    }
    return text;
}

void MakePrivateDir(const std::string& dir) {
    try {
        Poco::File(dir).createDirectories();
    } catch (const Poco::Exception& e) {
        throw std::runtime_error("cannot make the folder " + dir + ": " + e.displayText());
    }
    // lstat examines a symbolic link itself, so a link at this path is not taken for a folder.
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw std::runtime_error(dir + " is not a folder");
    }
    if (info.st_uid != ::getuid()) {
        throw std::runtime_error(dir + " belongs to another user");
    }
    // The mask includes the setuid, setgid and sticky bits, so 01700 is reset just as 0755 is.
    if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot make " + dir + " private");
    }
}

LocalCa::LocalCa(const std::string& dir, const std::string& name, int days) : m_dir(dir) {
    MakePrivateDir(m_dir);
    // If one of the three is missing, a new authority replaces the rest, and certificates signed
    // by the old key stop verifying. For an existing authority, name and days have no effect.
    if (Exists(CaFile()) && Exists(m_dir + "/ca.key") && Exists(m_dir + "/openssl.cnf")) {
        return;
    }
    std::string config = kConfig;
    config.replace(config.find("@DIR@"), 5, m_dir);
    Write(m_dir + "/openssl.cnf", config);
    Write(m_dir + "/index.txt", "");
    // openssl ca reads the serial as hexadecimal and advances it after signing: 1000, then 1001.
    Write(m_dir + "/serial", "1000\n");
    Poco::File(m_dir + "/issued").createDirectories();
    RunOpensslCommand(Join(Join({"req", "-config", m_dir + "/openssl.cnf", "-x509"}, kNewKey),
                           {"-keyout", m_dir + "/ca.key", "-out", CaFile(), "-days", std::to_string(days),
                            "-subj", "/CN=" + name, "-extensions", "ca_ext"}));
    m_created = true;
}

LocalCa::Pair LocalCa::Issue(const std::string& name, const std::string& subject,
                             const std::string& extensions, const std::vector<std::string>& dates) {
    const std::string base = m_dir + "/" + name;
    const std::string config = m_dir + "/openssl.cnf";
    RunOpensslCommand(Join(Join({"req", "-config", config, "-new"}, kNewKey),
                           {"-keyout", base + ".key", "-out", base + ".csr", "-subj", subject}));
    // -batch signs without asking for confirmation, and -notext keeps the readable dump out of the
    // PEM file.
    RunOpensslCommand(
        Join({"ca", "-config", config, "-batch", "-notext", "-in", base + ".csr", "-out", base + ".pem",
              "-cert", CaFile(), "-keyfile", m_dir + "/ca.key", "-extensions", extensions},
             dates));
    ::chmod((base + ".key").c_str(), 0600);
    return {base + ".pem", base + ".key"};
}

LocalCa::Pair LocalCa::ServerCertificate(const std::string& name, int days) {
    const Pair pair{m_dir + "/" + name + ".pem", m_dir + "/" + name + ".key"};
    if (Exists(pair.certFile) && Exists(pair.keyFile) && StillGood(CaFile(), pair.certFile)) {
        return pair;
    }
    return Issue(name, "/CN=127.0.0.1", kServer, {"-days", std::to_string(days)});
}

LocalCa::Pair LocalCa::SelfSigned(const std::string& name, int days) {
    const Pair pair{m_dir + "/" + name + ".pem", m_dir + "/" + name + ".key"};
    // Signs with the key it has just made, leaving the authority's index and serial untouched.
    // Each call overwrites the pair of that name.
    RunOpensslCommand(Join(Join({"req", "-config", m_dir + "/openssl.cnf", "-x509"}, kNewKey),
                           {"-keyout", pair.keyFile, "-out", pair.certFile, "-days", std::to_string(days),
                            "-subj", "/CN=127.0.0.1", "-extensions", kServer}));
    ::chmod(pair.keyFile.c_str(), 0600);
    return pair;
}

}  // namespace Test
}  // namespace Veltrano
