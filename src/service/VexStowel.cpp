/*
 * Packs files into a zip archive, fetches an upload policy as JSON and posts the archive to the
 * URL that policy names, as one multipart request. ZipAndUpload runs the whole path: policy,
 * label, archive, upload, removal. UpdateUploadStrategy has to come before Upload, because it
 * fills the upload URL and the policy fields that SendFile puts into the body. Errors below these
 * two calls travel as exceptions and end there as a warning line and false. The current session
 * and the cancel flag share one mutex, which lets another thread stop a request that is running.
 */
#include "service/VexStowel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <sstream>

#include <Poco/Exception.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/NullStream.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/Zip/ZipArchiveInfo.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipException.h>
#include <Poco/Zip/ZipFileInfo.h>
#include <Poco/Zip/ZipLocalFileHeader.h>
#include <Poco/Zip/ZipStream.h>
#include <Poco/Zip/ZipUtil.h>
#include <wx/string.h>

#include "util/HttpSession.h"
#include "util/Log.h"

namespace Veltrano {
namespace Fenwyr {
namespace {

// The file is sent in pieces of at most this size through one buffer, so memory use does not grow
// with the archive: 20000 bytes go out as 8192, 8192 and 3616.
constexpr size_t kChunk = 8192;
const char* const kNoStorage = "No file storage in this server environment: upload skipped.";

// For a Poco exception what() gives only the kind of error; displayText() adds the message, which
// holds the detail worth logging.
std::string Describe(const std::exception& e) {
    if (const auto* poco = dynamic_cast<const Poco::Exception*>(&e)) {
        return poco->displayText();
    }
    return e.what();
}

bool IsSuccess(int status) {
    return status >= 200 && status <= 299;
}

// A field name goes between quotes in a part header: a quote or a line break in it
// would end the header early and let the rest forge headers or parts.
bool IsSafeHeaderText(const std::string& text) {
    return text.find_first_of("\r\n\"") == std::string::npos;
}

// Poco returns a null pointer both for a missing key and for a value of another type. Throwing
// here turns either case into one message that names the key, and lets ReadPolicy chain the
// lookups without a test after each.
Poco::JSON::Object::Ptr ObjectMember(const Poco::JSON::Object::Ptr& object, const std::string& key) {
    auto member = object->getObject(key);
    if (!member) {
        throw Poco::JSON::JSONException("no object \"" + key + "\" in the upload policy");
    }
    return member;
}

// An empty array passes: a policy without form fields is valid, while an empty policy list fails
// later in ObjectAt.
Poco::JSON::Array::Ptr ArrayMember(const Poco::JSON::Object::Ptr& object, const std::string& key) {
    auto member = object->getArray(key);
    if (!member) {
        throw Poco::JSON::JSONException("no array \"" + key + "\" in the upload policy");
    }
    return member;
}

// An index past the end also gives a null pointer, so this covers a list that is too short as well
// as an element that is no object.
Poco::JSON::Object::Ptr ObjectAt(const Poco::JSON::Array::Ptr& array, unsigned index) {
    auto element = array->getObject(index);
    if (!element) {
        throw Poco::JSON::JSONException("no object at index " + std::to_string(index) +
                                        " in the upload policy");
    }
    return element;
}

// A part begins with its boundary line and ends with a line break, so parts can be joined as they
// are and the file part's head can follow directly. The value goes in unchanged.
std::string FieldPart(const FormPair& pair) {
    std::string part;
    part.append("--").append(StowelUtils::kBoundary).append("\r\n");
    part.append("Content-Disposition: form-data; name=\"").append(pair.name).append("\"\r\n\r\n");
    part.append(pair.value).append("\r\n");
    return part;
}

}  // namespace

namespace StowelUtils {

const char* const kSpaceId = "1000000000000000000";
// The number in this path is the one in kSpaceId, written out again; a change to one needs the
// same change in the other.
const char* const kPolicyPath = "/api/space/1000000000000000000/uploadPolicy?acceptUploader";
const char* const kBoundary = "MIME_boundary_03C445510AF36827";

FormPair StowelLabel::GetFormPair() const {
    // Without this option Poco keeps the keys sorted by name, and action_type would come first.
    Poco::JSON::Object label(Poco::JSON_PRESERVE_KEY_ORDER);
    label.set("device_model", deviceModel);
    label.set("user_name", userName);
    label.set("meeting_no", meetingNo);
    label.set("app_version", appVersion);
    label.set("action_type", actionType);
    label.set("user_id", userId);
    label.set("sdk_version", sdkVersion);
    std::ostringstream text;
    label.stringify(text, 0);
    return FormPair{fieldName, text.str()};
}

// The deepest folder (with its trailing "/") that holds every path; "" when none is shared.
static std::string CommonFolder(const std::vector<std::string>& paths) {
    // The flag tells "no path seen yet" from "nothing shared". Once the shared part is empty it
    // stays empty, since later paths can only shorten it. Example: "/home/u/log/a.txt" and
    // "/home/u/crash/b.txt" agree on the 8 characters "/home/u/", which is the result.
    std::string common;
    bool first = true;
    for (const auto& path : paths) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        if (first) {
            common = folder;
            first = false;
            continue;
        }
        size_t same = 0;
        while (same < common.size() && same < folder.size() && common[same] == folder[same]) {
            ++same;
        }
        common.resize(same);
        // Back to whole folder names: "/a/bc/" and "/a/bd/" share "/a/", not "/a/b".
        const size_t cut = common.rfind('/');
        common.resize(cut == std::string::npos ? 0 : cut + 1);
    }
    return common;
}

// The entry of a file named `relative` below the packed files' shared folder, as UTF-8 (a
// name that is not is read in the locale's encoding, else as Latin-1) with "_" for a
// backslash, which no entry name may hold. Built folder by folder: a parsed "~" would be the
// user's home. False when the name still cannot be an entry (a ".." above the folder).
static bool EntryPath(const std::string& relative, Poco::Path& entry) {
    // wxString reports a failed conversion by an empty result, so an empty name from a text that
    // is not empty means "try the next encoding". Latin-1 has a character for every byte, which
    // makes it the last resort.
    wxString name = wxString::FromUTF8(relative);
    if (name.empty() && !relative.empty()) {
        name = wxString(relative.c_str(), *wxConvCurrent);
    }
    if (name.empty() && !relative.empty()) {
        name = wxString(relative.c_str(), wxConvISO8859_1);
    }
    std::string text(name.utf8_str());
    std::replace(text.begin(), text.end(), '\\', '_');
    std::vector<std::string> parts;
    std::istringstream split(text);
    // Empty pieces are dropped, so "a//b" becomes a and b, and a leading "/" disappears. That
    // keeps an entry relative even when the files share no folder: "/abs/x.txt" packed together
    // with "y.txt" is named "abs/x.txt".
    for (std::string part; std::getline(split, part, '/');) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    if (parts.empty()) {
        return false;
    }
    entry = Poco::Path();
    // pushDirectory resolves as it goes: "x/../a.log" ends up as "a.log", while a ".." with no
    // folder before it stays in the path and makes the check below throw.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        entry.pushDirectory(parts[i]);
    }
    entry.setFileName(parts.back());
    try {
        Poco::Zip::ZipUtil::validZipEntryFileName(entry);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// Writes one entry at `offset` (moved past it): its local header and the bytes of `data`,
// deflated (an empty one stored, as the library's own packer does).
// Its record for the central directory. Throws when the archive cannot be written.
static Poco::Zip::ZipFileInfo WriteEntry(std::ostream& out, std::istream& data, const Poco::Path& name,
                                         const Poco::DateTime& dated, Poco::UInt64& offset) {
    using Poco::Zip::ZipCommon;
    // Peeking tells whether there is anything to pack. On an empty stream it sets the end-of-file
    // state, which has to be cleared before the stream is used again.
    const bool empty = data.peek() == std::char_traits<char>::eof();
    data.clear();
    Poco::Zip::ZipLocalFileHeader header(name, dated, empty ? ZipCommon::CM_STORE : ZipCommon::CM_DEFLATE,
                                         ZipCommon::CL_NORMAL);
    // The start position must be set before the output stream is made. The last argument of that
    // stream says the output can seek, so the library can return to this header and fill in the
    // checksum and sizes once the data has been written.
    header.setStartPos(static_cast<std::streamoff>(offset));
    Poco::Zip::ZipOutputStream zipped(out, header, true);
    Poco::StreamCopier::copyStream(data, zipped);
    Poco::UInt64 descriptor = 0;
    // Closing finishes the deflate stream and settles the sizes in the header, so the record for
    // the central directory may be made only afterwards. The size check has to wait until then for
    // the same reason.
    zipped.close(descriptor);
    if (!out) {
        throw Poco::IOException("the archive cannot be written");
    }
    Poco::Zip::ZipFileInfo record(header);
    record.setOffset(offset);
    if (record.needsZip64()) {
        throw Poco::Zip::ZipException("an entry too large for the archive");
    }
    // The next entry starts where this one's data ends, plus whatever close() wrote behind it. An
    // entry at 0 with a 35-byte header and 100 packed bytes, and nothing behind it, puts the next
    // one at 135.
    offset = static_cast<Poco::UInt64>(header.getEndPos()) + descriptor;
    return record;
}

// Works in three steps: choose the files, write the entries while collecting their records, then
// write those records and the end record. There is no return value: a failure shows as an empty
// file, which SendFile refuses. With no usable path the archive still gets its end record, so it
// is a valid zip without entries and not an empty file.
void Zip(const std::vector<std::string>& paths, const std::string& archive) {
    std::vector<std::string> packed;
    for (const auto& path : paths) {
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file is packed. The choice is made
        // before the shared folder is worked out; otherwise a missing path could shorten that
        // folder and lengthen every entry name.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            packed.push_back(path);
        }
    }
    // Entries are named below the folder the files share, so that the archive does not
    // carry the user's home path.
    const std::string common = CommonFolder(packed);
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return;
    }
    // Zip times are local times.
    const Poco::LocalDateTime local;
    const Poco::DateTime now(local.year(), local.month(), local.day(), local.hour(), local.minute(),
                             local.second());
    bool written = false;
    try {
        // The entries in list order, each file's own (no folder entries), the central
        // directory in the same order.
        std::vector<Poco::Zip::ZipFileInfo> records;
        Poco::UInt64 offset = 0;
        for (const auto& path : packed) {
            Poco::Path entry;
            if (!EntryPath(path.substr(common.size()), entry)) {
                VLOG_WARNING("%s is left out of the archive: its name cannot be an entry",
                             wxString::FromUTF8(getFileName(path)));
                continue;
            }
            std::ifstream in(path, std::ios::binary);
            // This empty stream stands in for a file that cannot be opened, so the file still
            // appears in the archive. Both choices are cast to std::istream because the two stream
            // types do not convert to each other.
            std::istringstream unreadable;
            records.push_back(WriteEntry(out, in.is_open() ? static_cast<std::istream&>(in) : unreadable,
                                         entry, now, offset));
        }
        // The entries end here and the central directory begins; from now on the offset counts the
        // directory's bytes, and the difference of the two is its size.
        const Poco::UInt64 directory = offset;
        for (const auto& record : records) {
            const std::string text = record.createHeader();
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            offset += text.size();
        }
        // In the zip format the largest 16-bit and 32-bit values mean "look in the 64-bit record",
        // so reaching them is already too much: 65534 entries fit, 65535 do not. The check also
        // keeps the narrowing casts below from losing bits.
        if (records.size() >= Poco::Zip::ZipCommon::ZIP64_MAGIC_SHORT ||
            offset >= Poco::Zip::ZipCommon::ZIP64_MAGIC) {
            throw Poco::Zip::ZipException("too large for an archive");
        }
        Poco::Zip::ZipArchiveInfo end;
        end.setNumberOfEntries(static_cast<Poco::UInt16>(records.size()));
        end.setTotalNumberOfEntries(static_cast<Poco::UInt16>(records.size()));
        end.setCentralDirectorySize(static_cast<Poco::UInt32>(offset - directory));
        end.setCentralDirectoryOffset(static_cast<Poco::UInt32>(directory));
        end.setHeaderOffset(static_cast<std::streamoff>(offset));
        const std::string text = end.createHeader();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Buffered bytes may fail only when they reach the disk, so the state is read after the
        // flush and once more after the close.
        out.flush();
        written = static_cast<bool>(out);
    } catch (const std::exception&) {
        written = false;
    }
    out.close();
    if (!written || out.fail()) {
        // Half an archive is no archive.
        ::truncate(archive.c_str(), 0);
    }
}

std::string getFileName(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The size is the read position after seeking to the end. An empty file gives 0, not -1, and
// 2147483647 bytes is the largest size accepted. A failed tellg gives -1 and takes the same way
// out as a file that is too large; the fail state set there makes later reads fail too.
int32_t FileCountStream(const std::string& path, std::ifstream& stream) {
    stream = std::ifstream(path, std::ios::binary);
    if (!stream.is_open()) {
        return -1;
    }
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) {
        stream.close();
        stream.setstate(std::ios::failbit);
        return -1;
    }
    stream.seekg(0, std::ios::beg);
    return static_cast<int32_t>(size);
}

std::string MakeArchivePath(const std::string& folder) {
    std::string path = folder + "/upload-XXXXXX.zip";
    // mkstemps replaces the six X in place, and 4 is the length of ".zip", the ending it must
    // leave alone. The file exists from here on, which reserves the name; Zip then truncates and
    // fills it, and the caller has to remove it.
    const int fd = ::mkstemps(&path[0], 4);
    if (fd < 0) {
        VLOG_ERROR("cannot create an upload archive in %s", wxString::FromUTF8(folder));
        return std::string();
    }
    ::close(fd);
    return path;
}

namespace HTTP {

std::shared_ptr<Poco::Net::HTTPClientSession> GetHttpSession(const Poco::URI& uri, bool keepAlive,
                                                             const std::string& caFile) {
    auto session = MakeHttpSession(uri, caFile);
    // False leaves the session's own setting as it is; it does not switch keep-alive off.
    if (keepAlive) {
        session->setKeepAlive(true);
    }
    return session;
}

// With a content length set, the session sends the body as it is and not in chunks, so the caller
// must write exactly that many bytes.
std::shared_ptr<Poco::Net::HTTPRequest> GetPostRequest(const std::string& target, const std::string& token,
                                                       const std::string& contentType, int32_t contentLength,
                                                       bool withToken) {
    auto request = std::make_shared<Poco::Net::HTTPRequest>(
        Poco::Net::HTTPRequest::HTTP_POST, target.empty() ? "/" : target, Poco::Net::HTTPMessage::HTTP_1_1);
    request->setContentType(contentType);
    request->setContentLength(contentLength);
    if (withToken) {
        request->set("Authorization", "Bearer " + token);
    }
    return request;
}

}  // namespace HTTP
}  // namespace StowelUtils

// The path is appended as it stands and begins with "/", so the base is expected without a
// trailing one. An empty base leaves the policy URL empty, which UpdateUploadStrategy takes as "no
// storage". The space id is the first attribute and so goes ahead of those added later.
VexStowel::VexStowel(const std::string& storageBase, const std::string& accessToken,
                     const std::string& caFile)
    : m_storageBase(storageBase),
      m_policyUrl(storageBase.empty() ? std::string() : storageBase + StowelUtils::kPolicyPath),
      m_attributes{FormPair{"x:space_id", StowelUtils::kSpaceId}},
      m_accessToken(accessToken),
      m_caFile(caFile) {}

// Attributes are kept for the life of the uploader and not matched by name: adding the same name
// twice sends the field twice.
void VexStowel::AddAttribute(const FormPair& pair) {
    m_attributes.push_back(pair);
}

// Flag and session are handled under one lock, as in OpenSession. Either the session is already
// stored and is cancelled here, or OpenSession finds the flag set and throws; no request can slip
// in between.
void VexStowel::Cancel() {
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    m_cancelled = true;
    if (m_session) {
        CancelHttpSession(*m_session);
    }
}

bool VexStowel::Cancelled() const {
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_cancelled;
}

// The session is built before the lock is taken, so a Cancel does not wait for that. Storing it
// replaces the previous request's session, so Cancel reaches the newest one.
std::shared_ptr<Poco::Net::HTTPClientSession> VexStowel::OpenSession(const Poco::URI& uri) {
    auto session = StowelUtils::HTTP::GetHttpSession(uri, false, m_caFile);
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    if (m_cancelled) {
        throw Poco::Net::ConnectionAbortedException("upload cancelled");
    }
    m_session = session;
    return session;
}

bool VexStowel::UpdateUploadStrategy() {
    // Fields of an earlier policy are dropped first, or a second read would append to them and
    // send both sets.
    m_policyFields.clear();
    if (m_policyUrl.empty()) {
        VLOG_INFO("%s", kNoStorage);
        return false;
    }
    try {
        return ReadPolicy();
    } catch (const std::exception& e) {
        VLOG_WARNING("exception: %s", wxString::FromUTF8(Describe(e)));
        return false;
    }
}

bool VexStowel::ReadPolicy() {
    const Poco::URI uri(m_policyUrl);
    auto session = OpenSession(uri);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, RequestTarget(uri),
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    // Stays in scope until the function returns, so it spans the request, the answer's head and
    // the reading of its body.
    const AnswerDeadline due(session, AnswerLimits::Deadline());
    session->sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& body = session->receiveResponse(response);
    if (!IsSuccess(response.getStatus())) {
        return false;
    }
    const std::string text = ReadAnswerBody(body, response, AnswerLimits::AnswerMaxBytes());

    Poco::JSON::Parser parser;
    const auto root = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
    // The expected shape is
    // {"value":{"strategy":{"policyList":[{"uploadUrl":"...","formFields":[{"key":"k","value":"v"}]}]}}}.
    // Only the first policy in the list is used. A root that is not an object throws in extract.
    const auto strategy = ObjectMember(ObjectMember(root, "value"), "strategy");
    const auto policy = ObjectAt(ArrayMember(strategy, "policyList"), 0);
    // convert accepts other simple types as well, so a number 5 becomes "5", but it throws for a
    // missing key. An upload URL that is absent therefore ends as a logged exception, one that is
    // empty as a plain false.
    m_uploadUrl = policy->get("uploadUrl").convert<std::string>();
    if (m_uploadUrl.empty()) {
        return false;
    }
    const auto fields = ArrayMember(policy, "formFields");
    for (unsigned i = 0; i < fields->size(); ++i) {
        const auto field = ObjectAt(fields, i);
        m_policyFields.push_back(
            FormPair{field->get("key").convert<std::string>(), field->get("value").convert<std::string>()});
    }
    return true;
}

bool VexStowel::Upload(const std::string& path) {
    if (m_uploadUrl.empty() || path.empty()) {
        return false;
    }
    try {
        return SendFile(path);
    } catch (const std::exception& e) {
        VLOG_WARNING("exception: %s", wxString::FromUTF8(Describe(e)));
        return false;
    }
}

// Poco fills in the scheme's usual port when an address names none, so an https address without a
// port matches one that says 443. Host names are compared without regard to case.
bool VexStowel::MayCarryToken(const Poco::URI& uploadUri) const {
    if (uploadUri.getScheme() != "https") {
        return false;
    }
    const Poco::URI storage(m_storageBase);
    return Poco::icompare(uploadUri.getHost(), storage.getHost()) == 0 &&
           uploadUri.getPort() == storage.getPort();
}

// Everything that can be refused is checked before a connection is opened: size, field names, file
// name and total length. A size below 1 covers both a file that cannot be read and the empty file
// Zip leaves after a failure.
bool VexStowel::SendFile(const std::string& path) {
    std::ifstream file;
    const int32_t size = StowelUtils::FileCountStream(path, file);
    if (size < 1) {
        return false;
    }

    const std::string fileName = StowelUtils::getFileName(path);
    std::string fields;
    for (const auto* list : {&m_policyFields, &m_attributes}) {
        for (const auto& pair : *list) {
            if (!IsSafeHeaderText(pair.name)) {
                VLOG_WARNING("form field name with a quote or line break refused; nothing uploaded");
                return false;
            }
            fields += FieldPart(pair);
        }
    }
    if (!IsSafeHeaderText(fileName)) {
        VLOG_WARNING("file name with a quote or line break refused; nothing uploaded");
        return false;
    }
    std::string head;
    head.append("--").append(StowelUtils::kBoundary).append("\r\n");
    head.append("Content-Disposition: form-data; name=\"file\"; filename=\"")
        .append(fileName)
        .append("\"\r\n");
    head.append("Content-Type: application/zip\r\n\r\n");
    // The file's bytes do not end with a line break of their own, so the one before the closing
    // boundary is added here. The two dashes after the boundary mark the end of the whole body.
    const std::string closing = std::string("\r\n--") + StowelUtils::kBoundary + "--\r\n";

    // Added up in 64 bits, because a file just below the 32-bit limit plus the fields around it
    // would overflow an int32_t.
    const int64_t length = static_cast<int64_t>(size) + static_cast<int64_t>(fields.size()) +
                           static_cast<int64_t>(head.size()) + static_cast<int64_t>(closing.size());
    if (length > std::numeric_limits<int32_t>::max()) {
        VLOG_WARNING("upload of %lld bytes is too large; nothing uploaded", static_cast<long long>(length));
        return false;
    }

    const Poco::URI uri(m_uploadUrl);
    const bool withToken = MayCarryToken(uri);
    if (!withToken) {
        VLOG_INFO("upload address %s is not the file storage over https: sent without the access token",
                  wxString::FromUTF8(uri.getScheme() + "://" + uri.getAuthority()));
    }
    auto session = OpenSession(uri);
    session->setKeepAlive(true);
    auto request = StowelUtils::HTTP::GetPostRequest(
        RequestTarget(uri), m_accessToken,
        std::string("multipart/form-data; boundary=") + StowelUtils::kBoundary, static_cast<int32_t>(length),
        withToken);

    std::ostream& out = session->sendRequest(*request);
    out.write(fields.data(), static_cast<std::streamsize>(fields.size()));
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    // Exactly the announced number of bytes: a file that shrank meanwhile fails the
    // upload instead of sending a body shorter than its Content-Length.
    std::vector<char> buffer(kChunk);
    int64_t left = size;
    while (left > 0) {
        const auto want = static_cast<std::streamsize>(std::min<int64_t>(left, kChunk));
        file.read(buffer.data(), want);
        // A short read means the file ended early. The session is aborted so that the unfinished
        // request is not continued. A file that grew is cut at the size measured at the start,
        // since only that many bytes were announced.
        if (file.gcount() != want) {
            session->abort();
            throw Poco::IOException("the file to upload changed while it was sent");
        }
        out.write(buffer.data(), want);
        left -= want;
    }
    file.close();
    out.write(closing.data(), static_cast<std::streamsize>(closing.size()));
    // Failed writes only set the stream's state, so one test after the last write covers them all,
    // before waiting for an answer.
    if (!out) {
        throw Poco::IOException("the upload could not be sent");
    }

    Poco::Net::HTTPResponse response;
    std::istream& reply = session->receiveResponse(response);
    if (!IsSuccess(response.getStatus())) {
        return false;
    }
    // The status has already decided the outcome; the reply's text is read to its end and thrown
    // away.
    Poco::NullOutputStream discard;
    Poco::StreamCopier::copyStream(reply, discard);
    return true;
}

namespace StowelUtils {

bool ZipAndUpload(const std::string& storageBase, const std::string& accessToken, const StowelLabel& label,
                  const std::vector<std::string>& files, const std::string& archiveFolder,
                  const std::string& caFile) {
    // This uploader is local to the call, so no other thread can cancel it; the overload that
    // takes an uploader is for callers who need that.
    VexStowel uploader(storageBase, accessToken, caFile);
    return ZipAndUpload(uploader, storageBase, label, files, archiveFolder);
}

bool ZipAndUpload(VexStowel& uploader, const std::string& storageBase, const StowelLabel& label,
                  const std::vector<std::string>& files, const std::string& archiveFolder) {
    if (storageBase.empty()) {
        VLOG_INFO("%s", kNoStorage);
        return false;
    }
    // The result is not looked at: in a new uploader a failed read leaves the upload URL empty,
    // and Upload then returns false.
    uploader.UpdateUploadStrategy();
    // A cancelled upload (the program is ending) packs nothing: the logs can take a while.
    if (uploader.Cancelled()) {
        VLOG_INFO("upload cancelled: nothing packed");
        return false;
    }
    uploader.AddAttribute(label.GetFormPair());
    const std::string archive = MakeArchivePath(archiveFolder);
    if (archive.empty()) {
        return false;
    }
    Zip(files, archive);
    // Upload turns its exceptions into false, so the archive is removed after a failed upload just
    // as after a successful one.
    const bool uploaded = uploader.Upload(archive);
    ::unlink(archive.c_str());
    return uploaded;
}

}  // namespace StowelUtils
}  // namespace Fenwyr
}  // namespace Veltrano
