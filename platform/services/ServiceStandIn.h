#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/AccountStandIn.h"

namespace Veltrano {
namespace Test {

// Every server that the deployment settings in force name, stood in on 127.0.0.1 for a
// client running on this machine:
// - each server of "servers" (and so "webHost" and the storage bases): the account and
//   device-asset services, the configuration service, the file storage, avatars at
//   "/avatars/<name>.png", and the push channel ("/socket.io/"), whose connections are
//   passed through to the push stand-in on `pushPort`;
// - "shortLinkHost": the remote-control short link "/<controlLinkCode>?…";
// - "updateHost": the update information at "/api/v1/update": no update, or, with
//   `updatePackage`, that package as the client's next version, served at
//   "/packages/update.deb" of the same host.
// Every server presents `certificate` (plain HTTP for an "http://" URL). All servers
// hand out the same tokens (`issued`). Until SetPushPort, push-channel requests are
// answered 503.
class ServiceStandIn {
public:
    struct Options {
        std::string certFile;
        std::string keyFile;
        AccountStandIn::Issued issued;
        // Ports from the OS instead of those of the settings (Ports() tells which).
        bool anyPort = false;
        // A Debian package to offer as an update ("" offers none), and its version.
        std::string updatePackage;
        std::string updateVersion = "99.0.0.0";
        // One line per request answered, on the serving thread.
        std::function<void(const std::string&)> log;
    };

    // Throws std::runtime_error naming the port when a server cannot listen on it, or
    // saying which setting is missing or not a local address.
    explicit ServiceStandIn(const Options& options);
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    // The base URLs served.
    std::vector<std::string> Urls() const;
    // Where avatars are served: "<service>/avatars/", to which "<name>.png" is appended.
    std::string AvatarsUrl() const;
    // The port of the settings → the port served (the same unless `anyPort`).
    std::map<uint16_t, uint16_t> Ports() const;
    // Where the push stand-in listens (plain HTTP on 127.0.0.1).
    void SetPushPort(uint16_t port);
    // Every file storage answers its upload-policy requests with `reply` (Reply::Silent(): an
    // upload that is never answered).
    void SetStoragePolicyReply(const Reply& reply);
    // How many upload-policy requests the file storages have received (answered or not).
    size_t StoragePolicyRequests() const;
    // Stops every server. Idempotent.
    void Stop();

    // The port of a local URL ("https://127.0.0.1:18443/mfs" gives 18443); 0 when the
    // URL is not one of 127.0.0.1 with a port.
    static uint16_t LocalPort(const std::string& url, bool* secure = nullptr);

    // Copies the deployment settings `from` to `to` with every "127.0.0.1:<port>" of `ports`
    // replaced by the port served (Ports() of a stand-in on ports of the OS). False, with
    // `error` saying why, when `to` cannot be written.
    static bool WriteDeploymentWithPorts(const std::string& from, const std::string& to,
                                         const std::map<uint16_t, uint16_t>& ports, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A fresh set of tokens for a run of the stand-in (random, of the forms the client expects).
AccountStandIn::Issued FreshTokens();

}  // namespace Test
}  // namespace Veltrano
