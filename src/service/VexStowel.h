#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/URI.h>

// Upload of log archives and crash reports to the service's file storage: the label
// that describes an upload, the zip packer, and the uploader that fetches the upload
// policy and sends one multipart/form-data POST.
//
// Threads: nothing here keeps shared state. An uploader is built, used and destroyed
// on one worker thread (only its Cancel may come from another); two uploads may run at
// once, each with its own uploader and its own archive.

namespace Veltrano {
namespace Fenwyr {

// One form field of the multipart upload.
struct FormPair {
    std::string name;
    std::string value;
};

namespace StowelUtils {

// The space every upload goes to, sent as the form field "x:space_id".
extern const char* const kSpaceId;
// The path and query below the storage base that hands out the upload policy.
extern const char* const kPolicyPath;
// The multipart boundary of the upload.
extern const char* const kBoundary;

// What an upload is and where it comes from, sent as the form field "x:label".
struct StowelLabel {
    std::string fieldName = "x:label";
    std::string deviceModel = "SEL_WIN";
    std::string meetingNo;
    std::string appVersion;
    std::string actionType;  // "log" or "crash"
    std::string userId;
    std::string sdkVersion;
    std::string userName;

    // The field: the value is a one-line JSON object with the keys device_model,
    // user_name, meeting_no, app_version, action_type, user_id, sdk_version in that
    // order, every value a JSON string (escaped, so no value can add members or break
    // the object).
    FormPair GetFormPair() const;
};

// Packs the listed files into a new zip archive at `archive` (an existing file is
// truncated): one entry per file in list order (no folder entries), deflate at the default
// level (an empty file is stored), UTF-8 entry names, each entry named by its path below
// the deepest folder that all packed files share (a lone file by its name; never an
// absolute path), dated now in local time. Paths that are not existing regular files are
// skipped; a file that cannot be read gets an empty entry. A backslash in a name becomes
// "_"; a file whose name still cannot be an entry (a ".." above that folder) is left out
// with a warning line. When the archive cannot be written (or would need 64-bit sizes)
// there is no archive: the file is left empty (not made when its folder is missing).
void Zip(const std::vector<std::string>& paths, const std::string& archive);

// The last component of a path, split at "/" and at "\"; "" when the path ends in
// a separator.
std::string getFileName(const std::string& path);

// Opens `path` for binary reading into `stream` (closing what it held) and returns
// the file's size, with the stream at position 0. Returns -1, with the stream
// closed, when the file cannot be opened or is 2 GiB or larger.
int32_t FileCountStream(const std::string& path, std::ifstream& stream);

// A new empty file "upload-XXXXXX.zip" (mode 0600) in `folder`, for one upload's
// archive; "" (with an error line) when it cannot be made.
std::string MakeArchivePath(const std::string& folder);

namespace HTTP {

// A session for the URI's host and port: verified HTTPS for "https" (trusting the
// system store and `caFile`), plain HTTP otherwise; no proxy, default time-outs.
std::shared_ptr<Poco::Net::HTTPClientSession> GetHttpSession(const Poco::URI& uri, bool keepAlive,
                                                             const std::string& caFile = "");

// An HTTP/1.1 POST to `target` ("/" when empty) with the content type and length,
// and, when `withToken`, "Authorization: Bearer <token>".
std::shared_ptr<Poco::Net::HTTPRequest> GetPostRequest(const std::string& target, const std::string& token,
                                                       const std::string& contentType, int32_t contentLength,
                                                       bool withToken = true);

}  // namespace HTTP
}  // namespace StowelUtils

// Uploads one file to the file storage.
class FileUploader {
public:
    virtual ~FileUploader() = default;
    // Reads the upload policy (the URL to post to and its form fields); true when a
    // usable policy was read.
    virtual bool UpdateUploadStrategy() = 0;
    // Posts the file with the policy's fields and the attributes; true when the
    // storage accepted it.
    virtual bool Upload(const std::string& path) = 0;
    // Adds a form field sent after the policy's fields.
    virtual void AddAttribute(const FormPair& pair) = 0;
};

// The file-storage uploader. The caller hands it the storage base of the selected
// server environment and the signed-in account's access token.
//
// The access token goes only to the storage host itself: it is sent when the
// upload URL that the policy names is https with the storage base's host and port,
// and never to any other address (the upload then goes without it). An empty
// storage base means the environment has no file storage: the uploader sends
// nothing and says so on an Info line.
class VexStowel : public FileUploader {
public:
    // `caFile`: an extra CA certificate (PEM) to trust besides the system store.
    VexStowel(const std::string& storageBase, const std::string& accessToken, const std::string& caFile = "");
    ~VexStowel() override = default;

    bool UpdateUploadStrategy() override;
    bool Upload(const std::string& path) override;
    void AddAttribute(const FormPair& pair) override;
    // From any thread: the request that runs ends at once and fails, and every later
    // one fails without connecting (a host name still being looked up is waited for).
    void Cancel();
    // Whether Cancel was called.
    bool Cancelled() const;

    const std::string& PolicyUrl() const { return m_policyUrl; }
    const std::string& UploadUrl() const { return m_uploadUrl; }

private:
    bool ReadPolicy();
    bool SendFile(const std::string& path);
    bool MayCarryToken(const Poco::URI& uploadUri) const;
    // A session for `uri` that Cancel reaches; throws once cancelled.
    std::shared_ptr<Poco::Net::HTTPClientSession> OpenSession(const Poco::URI& uri);

    mutable std::mutex m_sessionMutex;  // guards m_session and m_cancelled
    std::shared_ptr<Poco::Net::HTTPClientSession> m_session;
    bool m_cancelled = false;
    std::string m_storageBase;
    std::string m_policyUrl;
    std::string m_uploadUrl;
    std::vector<FormPair> m_attributes;
    std::vector<FormPair> m_policyFields;
    std::string m_accessToken;
    std::string m_caFile;
};

namespace StowelUtils {

// One log upload, on the calling worker thread: reads the policy, packs `files`
// into an archive of its own in `archiveFolder`, uploads it with the label and
// removes the archive. Nothing is packed when the environment has no file storage.
// True when the storage accepted the archive.
bool ZipAndUpload(const std::string& storageBase, const std::string& accessToken, const StowelLabel& label,
                  const std::vector<std::string>& files, const std::string& archiveFolder,
                  const std::string& caFile = "");
// The same through `uploader` (made for the storage base, token and CA), whose Cancel another
// thread may call to end the upload early.
bool ZipAndUpload(VexStowel& uploader, const std::string& storageBase, const StowelLabel& label,
                  const std::vector<std::string>& files, const std::string& archiveFolder);

}  // namespace StowelUtils
}  // namespace Fenwyr
}  // namespace Veltrano
