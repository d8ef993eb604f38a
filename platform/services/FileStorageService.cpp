/*
 * Plays a file storage that hands out an upload policy and accepts multipart uploads, and supplies
 * the strict multipart parser and the zip reader needed to look into what was uploaded. Two routes
 * on a test server give the answers from a state block that the setters change under its mutex.
 * The upload route does not look at the body: the server records the request, and the recorded
 * uploads are parsed when they are asked for. The server is either owned, and stopped on
 * destruction, or borrowed from the caller.
 */
#include "services/FileStorageService.h"

#include <mutex>
#include <sstream>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

namespace Veltrano {
namespace Test {
namespace {

const std::string kCrlf = "\r\n";

// `form-data; name="<name>"` optionally followed by `; filename="<file>"`.
bool ParseDisposition(const std::string& value, MultipartPart& part) {
    const std::string prefix = "form-data; name=\"";
    if (value.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const size_t nameEnd = value.find('"', prefix.size());
    if (nameEnd == std::string::npos) {
        return false;
    }
    part.name = value.substr(prefix.size(), nameEnd - prefix.size());
    const std::string rest = value.substr(nameEnd + 1);
    if (rest.empty()) {
        return true;
    }
    const std::string filePrefix = "; filename=\"";
    // The size check catches a value that ends right after the opening quote: that quote is also
    // the last character, so the test of rest.back() alone would let it pass.
    if (rest.compare(0, filePrefix.size(), filePrefix) != 0 || rest.back() != '"' ||
        rest.size() < filePrefix.size() + 1) {
        return false;
    }
    part.hasFileName = true;
    part.fileName = rest.substr(filePrefix.size(), rest.size() - filePrefix.size() - 1);
    return part.fileName.find('"') == std::string::npos;
}

}  // namespace

bool ParseMultipart(const std::string& body, const std::string& boundary, std::vector<MultipartPart>& parts,
                    std::string& error) {
    parts.clear();
    const std::string delimiter = "--" + boundary;
    // compare() clamps to the body's length, so a body shorter than the delimiter simply compares
    // unequal and is refused.
    if (body.compare(0, delimiter.size() + 2, delimiter + kCrlf) != 0) {
        error = "the body does not start with the delimiter";
        return false;
    }
    size_t pos = delimiter.size() + 2;
    for (;;) {
        const size_t headEnd = body.find(kCrlf + kCrlf, pos);
        if (headEnd == std::string::npos) {
            error = "part " + std::to_string(parts.size()) + " has no end of headers";
            return false;
        }
        MultipartPart part;
        const std::string headers = body.substr(pos, headEnd - pos);
        size_t start = 0;
        // The last line has no CRLF of its own, so its end is headers.size() and start then moves
        // past the size, which ends the loop. An empty header block yields one empty line.
        while (start <= headers.size()) {
            size_t end = headers.find(kCrlf, start);
            if (end == std::string::npos) {
                end = headers.size();
            }
            part.headerLines.push_back(headers.substr(start, end - start));
            start = end + 2;
        }
        const std::string dispositionName = "Content-Disposition: ";
        // Content-Disposition must be the first header line, in exactly this spelling; other
        // headers may follow it and are kept unparsed.
        if (part.headerLines.empty() ||
            part.headerLines[0].compare(0, dispositionName.size(), dispositionName) != 0 ||
            !ParseDisposition(part.headerLines[0].substr(dispositionName.size()), part)) {
            error = "part " + std::to_string(parts.size()) + " has a bad Content-Disposition";
            return false;
        }
        const size_t dataStart = headEnd + 4;
        // The CRLF before a delimiter belongs to the delimiter and not to the data. When that CRLF
        // follows the blank line directly, next equals dataStart and the part's data is empty.
        const size_t next = body.find(kCrlf + delimiter, dataStart);
        if (next == std::string::npos) {
            error = "part " + std::to_string(parts.size()) + " has no closing delimiter";
            return false;
        }
        part.data = body.substr(dataStart, next - dataStart);
        parts.push_back(std::move(part));
        // Skips the CRLF and the delimiter. What follows decides: CRLF starts another part, while
        // "--" and CRLF close the body and must be its last four bytes.
        pos = next + 2 + delimiter.size();
        if (body.compare(pos, 2, kCrlf) == 0) {
            pos += 2;
            continue;
        }
        if (body.compare(pos, 4, "--" + kCrlf) == 0 && pos + 4 == body.size()) {
            return true;
        }
        // The part before this delimiter is already in the list, hence the minus one to name its
        // index.
        error = "bad bytes after the delimiter of part " + std::to_string(parts.size() - 1);
        return false;
    }
}

// On failure, entries read before the damaged one stay in the list, so the caller has to look at
// the result before using them.
bool ReadZip(const std::string& bytes, std::vector<ZipEntryData>& entries) {
    entries.clear();
    wxMemoryInputStream memory(bytes.data(), bytes.size());
    wxZipInputStream zip(memory, wxConvUTF8);
    if (!zip.IsOk()) {
        return false;
    }
    std::unique_ptr<wxZipEntry> entry;
    // The comma expression takes ownership of the next entry and then tests the pointer, so the
    // loop ends when there is none.
    while (entry.reset(zip.GetNextEntry()), entry) {
        ZipEntryData data;
        data.name = std::string(entry->GetName(wxPATH_UNIX).utf8_str());
        data.method = entry->GetMethod();
        char buffer[4096];
        while (zip.CanRead()) {
            zip.Read(buffer, sizeof buffer);
            // A read may deliver less than the buffer holds, so only the count from LastRead() is
            // appended.
            data.data.append(buffer, zip.LastRead());
        }
        // The reader checks the CRC at the end of the entry's data.
        if (zip.GetLastError() != wxSTREAM_EOF) {
            return false;
        }
        entries.push_back(std::move(data));
    }
    // GetNextEntry() returns null after the last entry and also on an error, so the stream's state
    // has to tell the two apart.
    return zip.GetLastError() == wxSTREAM_EOF || zip.GetLastError() == wxSTREAM_NO_ERROR;
}

// Held by shared pointer in the service and in both route handlers, so the handlers on a borrowed
// server still have valid state after the service is gone. The mutex guards the other fields once
// the routes are installed.
struct FileStorageService::State {
    std::mutex mutex;
    std::string uploadUrl;
    std::vector<std::pair<std::string, std::string>> fields{{"policy", "cG9saWN5"},
                                                            {"signature", "c2lnbg=="}};
    bool customPolicy = false;
    Reply policyReply;
    int uploadStatus = 200;
    bool tokenRequired = false;
    std::string token;
};

// m_owned is declared before m_server and so is initialised first, which makes dereferencing it
// here valid.
FileStorageService::FileStorageService(HttpTestServer::Tls tls)
    : m_state(std::make_shared<State>()), m_owned(std::make_unique<HttpTestServer>(tls)), m_server(*m_owned) {
    Install();
}

// m_owned stays null here. The destructor and Uploads() use that to recognise a borrowed server.
FileStorageService::FileStorageService(HttpTestServer& server)
    : m_state(std::make_shared<State>()), m_server(server) {
    Install();
}

void FileStorageService::Install() {
    m_state->uploadUrl = UploadUrl();
    // The handlers capture this copy of the pointer and not the service itself, which may be
    // destroyed before a borrowed server.
    auto state = m_state;
    m_server.Route(kPolicyPath, [state](const RecordedRequest&) {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->customPolicy) {
            return state->policyReply;
        }
        Poco::JSON::Array::Ptr fields = new Poco::JSON::Array;
        for (const auto& field : state->fields) {
            Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
            item->set("key", field.first);
            item->set("value", field.second);
            fields->add(item);
        }
        Poco::JSON::Object::Ptr policy = new Poco::JSON::Object;
        policy->set("uploadUrl", state->uploadUrl);
        policy->set("formFields", fields);
        Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
        list->add(policy);
        Poco::JSON::Object::Ptr strategy = new Poco::JSON::Object;
        strategy->set("policyList", list);
        Poco::JSON::Object::Ptr value = new Poco::JSON::Object;
        value->set("strategy", strategy);
        // The finished answer is nested as code 0 and value.strategy.policyList, a list with one
        // policy that holds uploadUrl and formFields, the latter as key and value objects.
        Poco::JSON::Object root;
        root.set("code", 0);
        root.set("value", value);
        std::ostringstream text;
        root.stringify(text);
        return Reply::Json(200, text.str());
    });
    m_server.Route(kUploadPath, [state](const RecordedRequest& request) {
        std::lock_guard<std::mutex> lock(state->mutex);
        // The token check comes before the configured status, so a request with a wrong token gets
        // 401 whatever SetUploadStatus() has set.
        if (state->tokenRequired && request.Header("Authorization") != "Bearer " + state->token) {
            return Reply::Json(401, R"({"code":401,"message":"unauthorized"})");
        }
        return Reply::Json(state->uploadStatus, R"({"code":0})");
    });
}

FileStorageService::~FileStorageService() {
    if (m_owned) {
        m_owned->Stop();
    }
}

std::string FileStorageService::StorageBase() const {
    return m_server.Url("/mfs");
}

std::string FileStorageService::UploadUrl() const {
    return m_server.Url(kUploadPath);
}

void FileStorageService::SetPolicy(const std::string& uploadUrl,
                                   const std::vector<std::pair<std::string, std::string>>& fields) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->uploadUrl = uploadUrl;
    m_state->fields = fields;
    // Clears the flag so that a reply set earlier by SetPolicyReply() no longer hides this policy.
    m_state->customPolicy = false;
}

void FileStorageService::SetPolicyReply(const Reply& reply) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->policyReply = reply;
    m_state->customPolicy = true;
}

void FileStorageService::SetUploadStatus(int status) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->uploadStatus = status;
}

void FileStorageService::RequireToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->tokenRequired = true;
    m_state->token = token;
}

FileStorageService::Upload FileStorageService::ParseUpload(const RecordedRequest& request) {
    Upload upload;
    upload.request = request;
    const std::string type = request.Header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    if (type.compare(0, prefix.size(), prefix) != 0 || type.size() == prefix.size()) {
        upload.error = "not multipart/form-data with a boundary: " + type;
        return upload;
    }
    // A chunked upload without Content-Length fails here too, because the missing header reads as
    // an empty string.
    if (request.Header("Content-Length") != std::to_string(request.body.size())) {
        upload.error = "Content-Length " + request.Header("Content-Length") + " but " +
                       std::to_string(request.body.size()) + " body bytes";
        return upload;
    }
    // The result is not needed: a failure leaves its reason in upload.error, and parts then holds
    // those parsed before the fault.
    ParseMultipart(request.body, type.substr(prefix.size()), upload.parts, upload.error);
    return upload;
}

std::vector<RecordedRequest> FileStorageService::PolicyRequests() const {
    return m_server.Requests(kPolicyPath);
}

std::vector<FileStorageService::Upload> FileStorageService::Uploads() const {
    std::vector<Upload> found;
    for (const auto& request : m_server.Requests()) {
        // On a shared server only the upload path holds uploads.
        if (request.Path() != kPolicyPath && (m_owned || request.Path() == kUploadPath)) {
            found.push_back(ParseUpload(request));
        }
    }
    return found;
}

}  // namespace Test
}  // namespace Veltrano
