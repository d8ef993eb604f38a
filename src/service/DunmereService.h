#pragma once

#include <string>

namespace Veltrano {

// Package install through the device-management service on the system bus. The
// client presents its application id, receives a request key that the service made
// with its private RSA key, opens it with the service's public key (both are
// deployment settings: "deviceManagement.appId", "deviceManagement.publicKey") and
// sends the install request as a SHA-256 digest and encrypted with that key.
class DunmereService {
public:
    // Asks the service to install the Debian package at `path`, a file the client
    // downloaded into its own folder. With `sha256` (the SHA-256 digest, in hexadecimal, of
    // the package the client checked) the request carries it as "deb_sha256", and the
    // service installs only bytes that have that digest, so a file swapped after the
    // client's check is never installed. True only when the service accepts the
    // request; every failure, malformed replies included, is logged and gives false.
    // Blocks while it talks to the service: worker threads only.
    static bool DoInstall(const std::string& path, const std::string& sha256 = "");

    // The request text for `path` (and `sha256` when not empty), exactly as it is digested
    // and encrypted. The values go in as JSON strings, so no path can change the request's
    // structure.
    static std::string InstallRequest(const std::string& path, const std::string& sha256 = "");
};

}  // namespace Veltrano
