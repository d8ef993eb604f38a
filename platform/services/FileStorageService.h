#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/HttpTestServer.h"

namespace Veltrano {
namespace Test {

// One part of a multipart/form-data body.
struct MultipartPart {
    std::string name;  // of the Content-Disposition header
    bool hasFileName = false;
    std::string fileName;                  // its filename parameter
    std::vector<std::string> headerLines;  // as sent
    std::string data;
};

// Splits a multipart/form-data body strictly: the body starts with the first
// delimiter, every part has header lines, a blank line and its data, and the body
// ends with the closing delimiter and CRLF, nothing after. False, with the reason in
// `error`, on anything else.
bool ParseMultipart(const std::string& body, const std::string& boundary, std::vector<MultipartPart>& parts,
                    std::string& error);

// One entry of a zip archive.
struct ZipEntryData {
    std::string name;  // UTF-8
    std::string data;
    int method = 0;  // 0 stored, 8 deflated
};

// Reads every entry of the archive bytes with wx's zip reader; false when the bytes
// are not a valid archive or an entry fails its CRC.
bool ReadZip(const std::string& bytes, std::vector<ZipEntryData>& entries);

// The stand-in of the service's file storage on a local test server: below its
// storage base it hands out the upload policy, and it takes multipart uploads at
// UploadUrl(), answering 200 (or the status set). Requests are recorded by the
// underlying server, uploads are parsed on demand.
class FileStorageService {
public:
    static constexpr const char* kPolicyPath = "/mfs/api/space/1000000000000000000/uploadPolicy";
    static constexpr const char* kUploadPath = "/upload";

    explicit FileStorageService(HttpTestServer::Tls tls = HttpTestServer::Tls::Trusted);
    // On a server of the caller's, beside its other routes; the server must outlive this.
    explicit FileStorageService(HttpTestServer& server);
    ~FileStorageService();

    // "https://127.0.0.1:<port>/mfs".
    std::string StorageBase() const;
    std::string UploadUrl() const;

    // The policy handed out: the upload address and the extra form fields. By default
    // UploadUrl() with the fields ("policy", "cG9saWN5") and ("signature", "c2lnbg==").
    void SetPolicy(const std::string& uploadUrl,
                   const std::vector<std::pair<std::string, std::string>>& fields);
    // Replaces the policy reply by any reply.
    void SetPolicyReply(const Reply& reply);
    // The status of the answer to an upload.
    void SetUploadStatus(int status);
    // Uploads without "Authorization: Bearer <token>" are answered 401.
    void RequireToken(const std::string& token);

    struct Upload {
        RecordedRequest request;
        std::vector<MultipartPart> parts;
        std::string error;  // why the body is not valid multipart; "" when it is
    };
    static Upload ParseUpload(const RecordedRequest& request);

    std::vector<RecordedRequest> PolicyRequests() const;
    std::vector<Upload> Uploads() const;

    HttpTestServer& Server() { return m_server; }

private:
    void Install();

    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<HttpTestServer> m_owned;
    HttpTestServer& m_server;
};

}  // namespace Test
}  // namespace Veltrano
