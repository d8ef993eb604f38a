#include "service/ServerCompatibleService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NumberParser.h>
#include <VexMediaEngine.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "service/Device.h"
#include "service/SystemServiceLinux.h"
#include "util/FileUtil.h"
#include "util/JSONUtil.h"
#include "util/Log.h"
#include "util/LogFormatter.h"
#include "util/Version.h"

namespace Veltrano {
namespace Fenwyr {
namespace {

const char* const kConfigurationPath = "/config-service/api/v1/client/configuration";
const char* const kPackageFolder = "Veltrano_update";
const char* const kPackageFile = "update.exe";
constexpr Poco::Int64 kUpgradeOffered = 403100100;

// "3.0.1.1959" without its build number: "3.0.1".
std::string ClientVersion() {
    const std::string version = CLIENT_VERSION;
    const size_t dot = version.rfind('.');
    return dot == std::string::npos ? version : version.substr(0, dot);
}

// Reply members by the types they must have; "" for a missing member or one of another
// type, which the check takes as missing.
// A text member: a string.
std::string StringMember(const Poco::Dynamic::Var& value) {
    return value.isString() ? value.extract<std::string>() : "";
}

// "code": an integer, or a string (of decimal digits, checked where it is compared).
std::string CodeMember(const Poco::Dynamic::Var& value) {
    if (value.isString()) {
        return value.extract<std::string>();
    }
    if (value.isInteger() && !value.isBoolean()) {
        return value.convert<std::string>();
    }
    return "";
}

// "detail": an object, or a string holding the text of one; its JSON text.
std::string ObjectMember(const Poco::Dynamic::Var& value) {
    if (value.isString()) {
        return value.extract<std::string>();
    }
    if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
        return value.convert<std::string>();
    }
    return "";
}

int TokenFailure(HttpErrorCode code) {
    switch (code) {
        case HttpErrorCode::NONETWORK:
            return NETWORDKERROR;
        case HttpErrorCode::SERVER_ERR:
            return CONNECTERROR;
        default:  // TIMEOUT and every other code
            return TIMEOUT;
    }
}

// Makes sure an empty package file of our own exists at `path`. A file left by an
// earlier download stays (the downloader truncates it); anything else in its place
// (a link, a folder) is removed first. Failures are left for the download to report.
void PreparePackageFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            return;
        }
        ::unlink(path.c_str());
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

ServerCompatibleService::ServerCompatibleService()
    : ServerCompatibleService(ServerConfig::GetServerConfig()) {}

ServerCompatibleService::ServerCompatibleService(std::shared_ptr<ServerConfig> serverConfig,
                                                 const std::string& caFile)
    : m_serverConfig(std::move(serverConfig)),
      m_caFile(caFile),
      m_auth(std::make_unique<AuthenticateService>(m_serverConfig, caFile)),
      m_engineVersion(VexME::VexMediaEngineI::version()),
      m_http(caFile) {}

ServerCompatibleService::~ServerCompatibleService() {
    // Ends the transfer (no callback follows) before the callbacks go.
    m_downloader.reset();
}

int ServerCompatibleService::isCompatible(const ServerMode& mode, const std::string& url) {
    int result = TIMEOUT;
    {
        std::lock_guard<std::mutex> lock(m_checkMutex);
        try {
            result = check(mode, url);
        } catch (const std::exception& e) {
            VLOG_ERROR("compatibility check failed: %s", wxString::FromUTF8(LogValue(e.what())));
        }
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_lastResult = result;
    return result;
}

int ServerCompatibleService::check(const ServerMode& mode, const std::string& url) {
    // The candidate as a selection of its own; the shared table stays as it is, so
    // after the check (and during it) every reader sees the current server.
    ServerSelection candidate = m_serverConfig->GetSelection();
    candidate.mode = static_cast<uint32_t>(mode) <= 7 ? mode : 0;
    if (candidate.mode == SERVER_MODE_PRIVATE) {
        candidate.privateUrl = url;
    }
    VLOG_INFO("start checking url compatible");

    m_auth = std::make_unique<AuthenticateService>(m_serverConfig, m_caFile);
    m_auth->reloadServerType(candidate);

    Device& device = Device::getInstance();
    const std::string login = device.getLoginString();
    const HttpErrorCode token = device.isSelvane()
                                    ? m_auth->createAccessToken(login, SystemService::GetHostname())
                                    : m_auth->createAccessToken(login);
    VLOG_INFO("createAccessToken ret %d", static_cast<int>(token));
    if (token != HttpErrorCode::SUCCESS) {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_upgradeUrl.clear();
        return TokenFailure(token);
    }

    // The server whose account service issued the token.
    const std::string baseUrl = m_auth->hostItem()->url;
    std::string body;
    const int status = sendConfigurationRequest(baseUrl, m_auth->GetAccessToken(), body);
    if (status == Poco::Net::HTTPResponse::HTTP_OK) {
        VLOG_INFO("check server version match");
        return VERSIONMATCH;
    }
    if (status == Poco::Net::HTTPResponse::HTTP_FORBIDDEN) {
        return unmatched(body);
    }
    return TIMEOUT;
}

int ServerCompatibleService::unmatched(const std::string& body) {
    const std::string code = CodeMember(JSONUtil::find(body, "code"));
    const std::string detail = ObjectMember(JSONUtil::find(body, "detail"));
    const std::string upgradeUrl = StringMember(JSONUtil::find(detail, "upgradeURL"));
    const std::string md5 = StringMember(JSONUtil::find(detail, "MD5"));
    VLOG_WARNING("check server version unmatch code %s url %s  MD5 %s", wxString::FromUTF8(LogValue(code)),
                 wxString::FromUTF8(UrlForLog(upgradeUrl)), wxString::FromUTF8(LogValue(md5)));
    if (code.empty() || upgradeUrl.empty() || md5.empty()) {
        return CONNECTERROR;
    }
    Poco::Int64 value = 0;
    if (code.find_first_not_of("0123456789") != std::string::npos || !Poco::NumberParser::tryParse64(code, value) ||
        value != kUpgradeOffered) {
        return CONNECTERROR;
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_upgradeUrl = upgradeUrl;
    m_expectedMd5 = md5;
    return VERSIONUNMATCH;
}

int ServerCompatibleService::checkRequest(std::string baseUrl, std::string& body) {
    std::lock_guard<std::mutex> lock(m_checkMutex);
    return sendConfigurationRequest(baseUrl, m_auth->GetAccessToken(), body);
}

int ServerCompatibleService::sendConfigurationRequest(const std::string& baseUrl, const std::string& token,
                                                      std::string& body) {
    const std::string url = baseUrl + kConfigurationPath;
    Poco::Net::HTTPResponse response;
    response.setStatus(Poco::Net::HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
    if (token.empty()) {
        // Without a token the service could only refuse; nothing is sent.
        VLOG_ERROR("version match request: no access token is held; nothing sent.");
        body.clear();
        return static_cast<int>(response.getStatus());
    }
    m_http.m_headers = {
        {"Content-Type", "applicaiton/x-www-form-urlencoded"},
        {"Accept", "application/json"},
        {"Authorization", "Bearer " + token},
        {"x-client-ver", ClientVersion()},
        {"x-vexme-ver", m_engineVersion},
    };
    body = m_http.sendRequest(url, "", RESTfulMethodType::GET, response);
    const int status = static_cast<int>(response.getStatus());
    VLOG_INFO("version match request url %s retcode %d result %s", wxString::FromUTF8(UrlForLog(url)), status,
              wxString::FromUTF8(LogValue(body)));
    return status;
}

std::string ServerCompatibleService::PackageFolder() {
    wxFileName dir = wxFileName::DirName(wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Cache));
    dir.AppendDir(kPackageFolder);
    const wxString path = dir.GetPath();
    // Missing folders on the way are made private, and none inside a folder of another user.
    if (!FileUtil::EnsurePrivateFolderAndParents(path)) {
        return "";
    }
    const std::string narrow = path.utf8_string();
    return PackageFile::PrepareFolder(narrow) ? narrow : "";
}

void ServerCompatibleService::startDownload(std::string url, std::function<void()> onOk,
                                            std::function<void()> onErr) {
    // The previous transfer ends first, so no call of it meets the new callbacks.
    m_downloader.reset();

    if (!PackageFile::AddressAllowed(url, PackageFile::DeploymentAllowsPlainHttp())) {
        VLOG_WARNING("The demanded client is not offered over https: %s", wxString::FromUTF8(UrlForLog(url)));
        url.clear();  // fails on the downloader's thread, like any other failed download
    }
    const std::string folder = PackageFolder();
    std::string path;
    if (!folder.empty()) {
        path = folder + "/" + kPackageFile;
        PreparePackageFile(path);
    } else {
        // No safe place: the downloader gets nothing to fetch and reports the failure
        // through OnError on its own thread, like any other failed download.
        url.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_onOk = std::move(onOk);
        m_onErr = std::move(onErr);
        m_downloadFilePath = path;
        m_downloaded = false;
        m_finalFailure = false;
    }
    VLOG_INFO("set download file path, path: %s", wxString::FromUTF8(path));

    m_downloader = std::make_unique<HttpDownloader>(url, path, 0, this, m_caFile);
    VLOG_INFO("start downloading");
    m_downloader->Download();
}

PackageFile::HandOver ServerCompatibleService::InstallPackage(const PackageFile::Installer& install) const {
    std::string path;
    std::string expected;
    bool downloaded = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        path = m_downloadFilePath;
        expected = m_expectedMd5;
        downloaded = m_downloaded;
    }
    if (!downloaded || path.empty()) {
        VLOG_WARNING("No downloaded client package to install.");
        return PackageFile::HandOver::Unverified;
    }
    return PackageFile::Install(path, expected, install);
}

void ServerCompatibleService::OnCompleted() {
    const std::string path = GetDownloadFilePath();
    const std::string md5 = FileUtil::CalcFileMd5(wxString::FromUTF8(path));
    const std::string expected = GetExpectedMd5();
    if (!PackageFile::SameDigest(expected, md5)) {
        VLOG_WARNING("download error md5 not match: file md5 = %s, req md5 = %s", wxString::FromUTF8(md5), wxString::FromUTF8(expected));
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_finalFailure = true;
        }
        OnError();
        return;
    }
    VLOG_INFO("download completed");
    std::function<void()> onOk;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_downloaded = true;
        onOk = m_onOk;
    }
    if (onOk) {
        onOk();
    }
}

void ServerCompatibleService::OnError() {
    VLOG_WARNING("download error");
    const bool final = HttpDownloader::CallbackFailureIsFinal();
    std::function<void()> onErr;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_finalFailure = m_finalFailure || final;
        onErr = m_onErr;
        // What failed is nothing to keep.
        if (!m_downloadFilePath.empty()) {
            ::unlink(m_downloadFilePath.c_str());
        }
    }
    if (onErr) {
        onErr();
    }
}

bool ServerCompatibleService::DownloadFailureIsFinal() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_finalFailure;
}

int ServerCompatibleService::GetLastResult() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_lastResult;
}

std::string ServerCompatibleService::GetUpgradeUrl() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_upgradeUrl;
}

std::string ServerCompatibleService::GetExpectedMd5() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_expectedMd5;
}

std::string ServerCompatibleService::GetDownloadFilePath() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_downloadFilePath;
}

}  // namespace Fenwyr
}  // namespace Veltrano
