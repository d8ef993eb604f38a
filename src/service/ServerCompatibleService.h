#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "service/AuthenticateService.h"
#include "service/ServerConfig.h"
#include "util/Http.h"
#include "util/HttpDownloader.h"
#include "util/PackageFile.h"

namespace Veltrano {
namespace Fenwyr {

// Results of a compatibility check, under the names the server configuration
// controller reads them by.
enum ServerCompatibleResult : int {
    VERSIONMATCH = 0,    // the server accepts this client
    VERSIONUNMATCH = 1,  // the server demands another client; its URL and MD5 are stored
    NETWORDKERROR = 2,   // the account service did not answer
    CONNECTERROR = 3,    // refused, without a usable offer of another client
    TIMEOUT = 4,         // any other failure
};

// Tells whether this client may work with a server the user is about to choose (a
// public server of the current type, or a private server by its URL), and fetches
// and verifies the client package such a server demands.
//
// A check never touches the shared server table: it tries the candidate through an
// account service of its own that is pinned to the candidate's selection, so no other
// thread ever sees the candidate as the current server.
//
// Threads: isCompatible blocks and runs on a worker (checks on one object run one at a
// time); startDownload runs on the GUI thread; OnCompleted/OnError and with them the
// two callbacks run on the downloader's thread. The accessors may be read from any
// thread.
class ServerCompatibleService : public HttpDownloader::Observer {
public:
    // Checks against the process-wide server table, trusting the system's CAs.
    ServerCompatibleService();
    // Checks against `serverConfig`; `caFile` is an extra CA certificate for the
    // account, configuration and package requests.
    explicit ServerCompatibleService(std::shared_ptr<ServerConfig> serverConfig,
                                     const std::string& caFile = "");
    ~ServerCompatibleService() override;
    ServerCompatibleService(const ServerCompatibleService&) = delete;
    ServerCompatibleService& operator=(const ServerCompatibleService&) = delete;

    // Checks the candidate server (mode 1: the private server at `url`; any other mode
    // ignores `url`) and returns, and stores as the last result, a ServerCompatibleResult.
    int isCompatible(const ServerMode& mode, const std::string& url);
    // Sends the configuration request to `baseUrl` with the token of the latest check;
    // the reply body goes to `body`, the HTTP status is returned (503 when nothing set
    // one; nothing is sent without a token).
    int checkRequest(std::string baseUrl, std::string& body);

    // Downloads `url` into the package file and returns at once, following the package
    // rules (PackageFile: https only, a private folder, never longer than the ceiling).
    // Later, on the downloader's thread, `onOk` runs when the file arrived and its MD5
    // equals the one the latest check stored (in any letter case), `onErr` when the
    // download failed or the digest differs (the file is deleted then).
    void startDownload(std::string url, std::function<void()> onOk, std::function<void()> onErr);

    // Hands the package of the latest download, when that download succeeded, to `install`
    // as PackageFile::Install does: checked once more and kept open until `install` returns.
    PackageFile::HandOver InstallPackage(const PackageFile::Installer& install) const;

    // The private folder (mode 0700, owned by this user, no symbolic link, below folders no
    // other user can change) under the user's cache folder that holds downloaded client
    // packages; created on demand. "" when it cannot be made safe.
    static std::string PackageFolder();

    int GetLastResult() const;
    std::string GetUpgradeUrl() const;
    std::string GetExpectedMd5() const;
    std::string GetDownloadFilePath() const;
    // After the error callback: the download failed in a way a new try cannot mend (the
    // package does not have its digest, it is over its limit, the server refused it).
    bool DownloadFailureIsFinal() const;
    const std::string& GetEngineVersion() const { return m_engineVersion; }

    void OnBegin() override {}
    void OnProgress(uint32_t, uint32_t) override {}
    void OnCompleted() override;
    void OnError() override;

private:
    int check(const ServerMode& mode, const std::string& url);
    int sendConfigurationRequest(const std::string& baseUrl, const std::string& token, std::string& body);
    // The outcome of a 403 reply.
    int unmatched(const std::string& body);

    const std::shared_ptr<ServerConfig> m_serverConfig;
    const std::string m_caFile;

    std::mutex m_checkMutex;  // one check at a time; guards m_auth and m_http
    std::unique_ptr<AuthenticateService> m_auth;
    const std::string m_engineVersion;
    Http m_http;

    mutable std::mutex m_stateMutex;  // guards the fields below
    std::string m_upgradeUrl;
    std::string m_expectedMd5;
    int m_lastResult = VERSIONUNMATCH;
    std::string m_downloadFilePath;
    bool m_downloaded = false;  // the latest download arrived with the expected digest
    bool m_finalFailure = false;  // the latest download failed for good (DownloadFailureIsFinal)
    std::function<void()> m_onOk;
    std::function<void()> m_onErr;

    // Last, so that it goes first: no downloader call outlives the fields above.
    std::unique_ptr<HttpDownloader> m_downloader;
};

}  // namespace Fenwyr
}  // namespace Veltrano
