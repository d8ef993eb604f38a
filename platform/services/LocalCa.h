#pragma once

#include <string>
#include <vector>

namespace Veltrano {
namespace Test {

// A certificate authority of this machine, made with the openssl command in a folder of
// its own. Every certificate carries an EC P-256 key. The folder is made private (0700);
// an existing one is tightened to 0700, and one that belongs to someone else is refused.
class LocalCa {
public:
    struct Pair {
        std::string certFile;  // PEM
        std::string keyFile;   // PEM, unencrypted, 0600
    };

    // Extension sections of the authority's openssl configuration.
    static constexpr const char* kServer = "server_ext";         // names 127.0.0.1, ::1 and localhost
    static constexpr const char* kWrongHost = "wrong_host_ext";  // names only "wrong.example.invalid"
    static constexpr const char* kNameOnly = "name_only_ext";    // no alternative names

    // Uses the authority kept in `dir`, or makes one there ("CN=<name>", valid `days` days).
    // Throws std::runtime_error (saying what failed) when the folder or openssl fails.
    LocalCa(const std::string& dir, const std::string& name, int days);

    const std::string& Dir() const { return m_dir; }
    // The authority's certificate: the file a client trusts.
    std::string CaFile() const { return m_dir + "/ca.pem"; }
    // True when this object made the authority (it was not in the folder).
    bool Created() const { return m_created; }

    // Signs a new certificate `<name>.pem` with key `<name>.key` in the folder, for
    // `subject` ("/CN=…") with an extension section above; `dates` are openssl ca's
    // options ({"-days", "30"} or {"-startdate", …, "-enddate", …}).
    Pair Issue(const std::string& name, const std::string& subject, const std::string& extensions,
               const std::vector<std::string>& dates);
    // A server certificate for this machine, kept in the folder: issued again when it is
    // missing, expires within a day or was not signed by this authority.
    Pair ServerCertificate(const std::string& name, int days);
    // A certificate for 127.0.0.1 that signs itself (not by this authority).
    Pair SelfSigned(const std::string& name, int days);

private:
    std::string m_dir;
    bool m_created = false;
};

// Runs the openssl command with an argument vector (no shell); its output, or
// std::runtime_error with the command line and what it printed when it fails.
std::string RunOpensslCommand(const std::vector<std::string>& args);

// Makes `dir` (and its parents) and leaves it with mode 0700, owned by this user;
// throws std::runtime_error otherwise.
void MakePrivateDir(const std::string& dir);

}  // namespace Test
}  // namespace Veltrano
