/*
 * Checks the upload of log files from the label and the zip archive up to the multipart request,
 * against local HTTP servers that record what they receive. An uploader first reads a policy,
 * which gives the upload address and form fields, then takes attributes such as the label, and
 * last sends the archive. ZipAndUpload joins packing and these steps and removes its archive
 * afterwards. Most failures are checked from three sides: the returned value, the requests that
 * reached a server and the lines in the log. A LogCapture therefore has to exist before the call
 * whose log lines a test checks.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/String.h>
#include <wx/log.h>

#include "service/LogService.h"
#include "service/VexStowel.h"
#include "services/FileStorageService.h"
#include "services/HttpTestServer.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

using Veltrano::Fenwyr::FormPair;
using Veltrano::Fenwyr::VexStowel;
using namespace Veltrano::Fenwyr::StowelUtils;
using namespace Veltrano::Test;

namespace {

// This line opens a part: two hyphens, the 30 characters of the boundary and CR LF, 34 bytes. The
// end of the body has two more hyphens after the boundary.
const std::string kBoundaryLine = "--MIME_boundary_03C445510AF36827\r\n";
// A label with nothing assigned still has all seven members, with device_model already filled in.
const std::string kFreshLabel =
    R"({"device_model":"SEL_WIN","user_name":"","meeting_no":"","app_version":"","action_type":"",)"
    R"("user_id":"","sdk_version":""})";

// Bytes 0..255 repeating from `seed`, so CR, LF, NUL and hyphens all occur.
std::string Binary(size_t size, unsigned seed = 0) {
    std::string bytes(size, '\0');
    // The step of 7 shares no factor with 256, so any 256 bytes in a row hold each value once.
    // Seed 1 gives 1, 8, 15 and so on. Different seeds give different contents, which shows up
    // when two files are mixed up.
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xff);
    }
    return bytes;
}

std::vector<ZipEntryData> Unzip(const std::string& bytes) {
    std::vector<ZipEntryData> entries;
    // EXPECT is used because the ASSERT macros need a function that returns void. A broken archive
    // is thus reported here while the test goes on, and callers check the number of entries before
    // they index into them.
    EXPECT_TRUE(ReadZip(bytes, entries)) << "not a valid zip archive";
    return entries;
}

std::vector<std::string> PartNames(const FileStorageService::Upload& upload) {
    std::vector<std::string> names;
    for (const auto& part : upload.parts) {
        names.push_back(part.name);
    }
    return names;
}

StowelLabel LogLabel() {
    StowelLabel label;
    label.meetingNo = "12345678";
    label.appVersion = "3.0.1.1959";
    label.actionType = "log";
    label.userId = "u-42";
    label.sdkVersion = "2.4.0";
    label.userName = "room-7";
    return label;
}

// A file of `size` bytes that takes no space on disk.
void MakeSparseFile(const std::string& path, off_t size) {
    // truncate() works on an existing file only, so an empty one is written first. The ASSERT
    // leaves just this helper, and the calling test continues.
    WriteFile(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
}

// The uploader's steps as the application runs them: policy, label, upload.
bool RunUpload(const std::string& storageBase, const std::string& token, const std::string& archive,
               const std::vector<FormPair>& extra = {}) {
    // The result of the policy step is not looked at, so Upload is tried even when no policy could
    // be read. Extra attributes follow the label. The CA file lets the uploader accept the test
    // servers' certificates.
    VexStowel uploader(storageBase, token, HttpTestServer::CaFile());
    uploader.UpdateUploadStrategy();
    uploader.AddAttribute(LogLabel().GetFormPair());
    for (const auto& pair : extra) {
        uploader.AddAttribute(pair);
    }
    return uploader.Upload(archive);
}

}  // namespace

TEST(StowelLabel, ValueIsOneLineJsonInKeyOrder) {
    const FormPair fresh = StowelLabel().GetFormPair();
    EXPECT_EQ(fresh.name, "x:label");
    EXPECT_EQ(fresh.value, kFreshLabel);

    // The member order does not follow the order of assignment: LogLabel sets userName last, yet
    // user_name comes second in the JSON.
    StowelLabel label = LogLabel();
    label.meetingNo = "123456";
    EXPECT_EQ(label.GetFormPair().value,
              R"({"device_model":"SEL_WIN","user_name":"room-7","meeting_no":"123456",)"
              R"("app_version":"3.0.1.1959","action_type":"log","user_id":"u-42","sdk_version":"2.4.0"})");
}

TEST(StowelLabel, ValuesAreEscapedSoTheyCannotAddMembers) {
    StowelLabel label;
    // Unescaped, the quote in this name would end user_name early and start a second user_id. The
    // member count of 7 and the values read back below would both show that.
    label.userName = R"(host","user_id":"forged)";
    label.meetingNo = "12\n34\\";
    label.userId = "caf\xc3\xa9/\t";
    const FormPair pair = label.GetFormPair();
    // The value travels as a form field on one line, so the line feed in meetingNo has to appear
    // as an escape and not as a raw byte.
    EXPECT_EQ(pair.value.find('\n'), std::string::npos);

    Poco::JSON::Parser parser;
    const auto object = parser.parse(pair.value).extract<Poco::JSON::Object::Ptr>();
    EXPECT_EQ(object->size(), 7u);
    EXPECT_EQ(object->getValue<std::string>("user_name"), label.userName);
    EXPECT_EQ(object->getValue<std::string>("meeting_no"), label.meetingNo);
    EXPECT_EQ(object->getValue<std::string>("user_id"), label.userId);
}

TEST(StowelUtils, GetFileNameSplitsAtSlashAndBackslash) {
    // The last separator of either kind decides, so a/b\c.zip gives c.zip. A path that ends in a
    // separator has no file name, and the result is empty rather than the folder's name.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\logs\\upload.zip", "upload.zip"},
        {"/home/u/upload.zip", "upload.zip"},
        {"upload.zip", "upload.zip"},
        {"C:\\logs\\", ""},
        {"/home/u/", ""},
        {"a/b\\c.zip", "c.zip"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getFileName(c.first), c.second) << c.first;
    }
}

TEST(StowelUtils, FileCountStreamGivesSizeAndLeavesTheStreamAtTheStart) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/empty", "");
    WriteFile(dir + "/data", Binary(1234));

    // One stream serves all the calls, so the function must cope with a stream that is still open
    // on the file before.
    std::ifstream stream;
    EXPECT_EQ(FileCountStream(dir + "/empty", stream), 0);
    EXPECT_EQ(FileCountStream(dir + "/data", stream), 1234);
    // Reading the whole content through the same stream proves that measuring the size left the
    // position at the first byte. The upload of an archive depends on such a stream.
    std::string read((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, Binary(1234));

    EXPECT_EQ(FileCountStream(dir + "/missing", stream), -1);
    EXPECT_FALSE(stream.is_open());
    EXPECT_TRUE(stream.fail());

    // 2 GiB no longer fits the signed 32-bit size.
    MakeSparseFile(dir + "/huge", off_t{1} << 31);
    // The file has 2147483648 bytes, one more than a signed 32-bit number can hold. It is answered
    // like a missing file, with -1 and a closed stream, and not with a negative or cut size.
    EXPECT_EQ(FileCountStream(dir + "/huge", stream), -1);
    EXPECT_FALSE(stream.is_open());
}

TEST(StowelUtils, ZipPacksTheRegularFilesInListOrderWithTheirExactBytes) {
    const std::string dir = MakeTempDir();
    const std::string first = dir + "/x/a.log";
    const std::string second = dir + "/x/b\xc3\xbc.log";  // "bü.log"
    ASSERT_EQ(::mkdir((dir + "/x").c_str(), 0700), 0);
    WriteFile(first, Binary(1500, 1));
    WriteFile(second, Binary(700, 2));
    const std::string archive = dir + "/upload.zip";

    // Not in name order: the archive keeps the list's.
    Zip({dir + "/missing.log", second, dir + "/x", first}, archive);

    const auto entries = Unzip(ReadFile(archive));
    // Four paths went in. The missing file and the folder x are passed over without ending the
    // run, which leaves the two regular files.
    ASSERT_EQ(entries.size(), 2u);
    // Named below the folder the packed files share: no absolute path, no home folder.
    EXPECT_EQ(entries[0].name, "b\xc3\xbc.log");
    EXPECT_EQ(entries[0].data, Binary(700, 2));
    EXPECT_EQ(entries[1].name, "a.log");
    EXPECT_EQ(entries[1].data, Binary(1500, 1));
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.method, 8) << entry.name;  // deflated
    }
    // The archive is also sound to another reader, which checks every CRC.
    int status = -1;
    // The status starts at -1, so a run that never sets it cannot pass for success. The -t option
    // makes unzip read and check each entry without writing files.
    RunAndCapture("unzip", {"-tq", archive}, &status);
    EXPECT_EQ(status, 0);
    // The non-ASCII name is flagged as UTF-8 (general purpose bit 11 of its local header).
    const std::string bytes = ReadFile(archive);
    bool flagged = false;
    // Each local header starts with this signature and has 30 fixed bytes before the name, so the
    // bound keeps the reads below inside the string. A chance match within compressed data does no
    // harm, because only a header followed by the wanted name can set the flag.
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos && at + 30 < bytes.size();
         at = bytes.find("PK\x03\x04", at + 4)) {
        const auto byte = [&](size_t i) {
            // The cast through unsigned char matters where char is signed: byte C3 would otherwise
            // turn into a huge unsigned number and spoil the sums below.
            return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + i]));
        };
        // The name length is stored low byte first at offsets 26 and 27. The name sought takes 7
        // bytes, since its second letter needs two, so the bytes read are 7 and 0.
        const size_t nameLength = byte(26) | (byte(27) << 8);
        if (bytes.compare(at + 30, nameLength, "b\xc3\xbc.log") == 0) {
            // The flags are at offsets 6 and 7, low byte first. Bit 11 is 0x0800, so it lies in
            // the second byte: a value of 8 there sets it.
            flagged = (byte(6) | (byte(7) << 8)) & 0x0800;
        }
    }
    EXPECT_TRUE(flagged);
}

// Names and contents that not every archive writer takes as they are: every entry still reads
// back, in any reader.
TEST(StowelUtils, ZipPacksEmptyFilesAndOddNamesSoEveryReaderTakesThem) {
    const std::string dir = MakeTempDir();
    ASSERT_EQ(::mkdir((dir + "/x").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir + "/x/sub").c_str(), 0700), 0);
    WriteFile(dir + "/x/empty.log", "");
    WriteFile(dir + "/x/back\\slash.log", "slash");
    WriteFile(dir + "/x/sub/deep.log", Binary(300));
    WriteFile(dir + "/x/latin\xe9.log", "latin");  // not UTF-8
    WriteFile(dir + "/outside.log", "outside");
    const std::string archive = dir + "/upload.zip";

    LogCapture log;
    // The last path names an existing file, so it is the ".." in it that keeps the file out, not a
    // failed read.
    Zip({dir + "/x/empty.log", dir + "/x/back\\slash.log", dir + "/x/sub/deep.log", dir + "/x/latin\xe9.log",
         dir + "/x/../outside.log"},
        archive);

    // The file named through ".." would climb above the shared folder: it is left out, and said so.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"empty.log", ""},
        {"back_slash.log", "slash"},
        {"sub/deep.log", Binary(300)},
        {"latin\xc3\xa9.log", "latin"},
    };
    const auto entries = Unzip(ReadFile(archive));
    ASSERT_EQ(entries.size(), expected.size());
    // The names are compared as stored. The backslash, which some readers take for a folder
    // separator, becomes an underscore. The single byte E9 becomes C3 A9, the UTF-8 form of the
    // same Latin-1 letter. The subfolder stays part of the name, so sub/deep.log cannot clash with
    // a deep.log beside it.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_EQ(entries[i].data, expected[i].second) << expected[i].first;
    }
    EXPECT_TRUE(log.Contains("outside.log is left out of the archive", wxLOG_Warning)) << log.All();
    int status = -1;
    RunAndCapture("unzip", {"-tq", archive}, &status);
    EXPECT_EQ(status, 0);
}

TEST(StowelUtils, ZipWritesAnEmptyArchiveReplacesAnOldOneAndNeedsItsFolder) {
    const std::string dir = MakeTempDir();
    const std::string archive = dir + "/upload.zip";
    Zip({}, archive);
    // An empty list still gives an archive that can be read, not an error or a file of no bytes.
    EXPECT_TRUE(Unzip(ReadFile(archive)).empty());
    EXPECT_EQ(ReadFile(archive).size(), 22u);  // just the end record

    WriteFile(dir + "/a.log", "first");
    WriteFile(dir + "/b.log", "second");
    Zip({dir + "/a.log", dir + "/b.log"}, archive);
    // The second call writes to a path that already holds two entries. Adding to the old archive
    // would leave more than one entry, and keeping it would leave "first" in front.
    Zip({dir + "/b.log"}, archive);
    const auto entries = Unzip(ReadFile(archive));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "second");

    Zip({dir + "/a.log"}, dir + "/no-such-folder/upload.zip");
    struct stat info {};
    // Zip neither throws nor creates the missing folder; the call simply leaves nothing behind.
    EXPECT_NE(::stat((dir + "/no-such-folder").c_str(), &info), 0);
}

TEST(VexStowel, SendsThePolicyRequestAndAByteExactMultipartUpload) {
    FileStorageService storage;
    const std::string dir = MakeTempDir();
    // The content holds the start of the real boundary on a line of its own, along with line ends
    // and NUL bytes. It has to pass through unchanged, and neither side may cut it at the near
    // match.
    const std::string content = "PK\x03\x04 not really a zip\r\n--MIME_boundary_03C4455\r\n" + Binary(300);
    WriteFile(dir + "/upload.zip", content);
    LogCapture log;

    VexStowel uploader(storage.StorageBase(), "tok-123", HttpTestServer::CaFile());
    EXPECT_EQ(uploader.PolicyUrl(),
              storage.StorageBase() + "/api/space/1000000000000000000/uploadPolicy?acceptUploader");
    ASSERT_TRUE(uploader.UpdateUploadStrategy());
    uploader.AddAttribute(StowelLabel().GetFormPair());
    ASSERT_TRUE(uploader.Upload(dir + "/upload.zip"));

    const auto policies = storage.PolicyRequests();
    ASSERT_EQ(policies.size(), 1u);
    EXPECT_EQ(policies[0].method, "GET");
    EXPECT_EQ(policies[0].version, "HTTP/1.1");
    EXPECT_EQ(policies[0].uri, "/mfs/api/space/1000000000000000000/uploadPolicy?acceptUploader");
    // The access token goes with the upload alone; the policy request is made without it.
    EXPECT_FALSE(policies[0].Has("Authorization"));
    EXPECT_EQ(policies[0].body, "");

    const auto uploads = storage.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const auto& request = uploads[0].request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.uri, "/upload");
    EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=MIME_boundary_03C445510AF36827");
    EXPECT_EQ(request.Header("Authorization"), "Bearer tok-123");
    // Keep-alive on: HTTP/1.1 without "Connection: close" (which the policy request sends).
    EXPECT_FALSE(request.Has("Connection"));
    EXPECT_EQ(Poco::toLower(policies[0].Header("Connection")), "close");
    // The body is sent with a known length and not in chunks, which is why the length has to be
    // worked out before the first byte goes out.
    EXPECT_FALSE(request.Has("Transfer-Encoding"));
    // The order of the parts is fixed: the policy's fields, then x:space_id, which the uploader
    // adds itself, then the attributes, and the file last. The space number is the one in the path
    // of the policy request.
    const std::string expected = kBoundaryLine +
                                 "Content-Disposition: form-data; name=\"policy\"\r\n\r\n"
                                 "cG9saWN5\r\n" +
                                 kBoundaryLine +
                                 "Content-Disposition: form-data; name=\"signature\"\r\n\r\n"
                                 "c2lnbg==\r\n" +
                                 kBoundaryLine +
                                 "Content-Disposition: form-data; name=\"x:space_id\"\r\n\r\n"
                                 "1000000000000000000\r\n" +
                                 kBoundaryLine + "Content-Disposition: form-data; name=\"x:label\"\r\n\r\n" +
                                 kFreshLabel + "\r\n" + kBoundaryLine +
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"upload.zip\"\r\n"
                                 "Content-Type: application/zip\r\n\r\n" +
                                 content + "\r\n--MIME_boundary_03C445510AF36827--\r\n";
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(expected.size()));
    EXPECT_TRUE(log.Lines().empty()) << log.All();
}

TEST(VexStowel, ContentLengthIsTheBodySizeForAnyFieldsAndFile) {
    // The fields vary in number and length, including a value of no bytes and one of 3000. The
    // file sizes lie just below, at and just above 8192, so a copy in blocks of that size would be
    // tried at its edges.
    struct Case {
        std::vector<std::pair<std::string, std::string>> policyFields;
        size_t fileSize;
    } cases[] = {
        {{}, 1},
        {{{"k", ""}}, 8191},
        {{{"key", std::string(3000, 'v')}, {std::string(200, 'n'), "1"}}, 8192},
        {{{"a", "1"}}, 8193},
        {{{"policy", "x"}, {"signature", "y"}, {"OSSAccessKeyId", "z"}}, 100000},
    };
    const std::string dir = MakeTempDir();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        // A new service for each case keeps the count of uploads at one.
        FileStorageService storage;
        storage.SetPolicy(storage.UploadUrl(), c.policyFields);
        const std::string archive = dir + "/archive-" + std::to_string(i) + ".zip";
        WriteFile(archive, Binary(c.fileSize, static_cast<unsigned>(i)));
        ASSERT_TRUE(RunUpload(storage.StorageBase(), "t", archive)) << i;

        const auto uploads = storage.Uploads();
        ASSERT_EQ(uploads.size(), 1u) << i;
        const auto& upload = uploads[0];
        ASSERT_EQ(upload.error, "") << i;
        // Each field part is 79 bytes besides its name and value, the file head 125
        // besides the file name, the closing 38.
        size_t length = 125 + getFileName(archive).size() + c.fileSize + 38;
        // The three parts beyond the policy's fields are x:space_id, x:label and the file. The 79
        // bytes of a field part are the boundary line with 34, the header text with its quotes and
        // the blank line with 43, and the final CR LF with 2. A field k without a value thus adds
        // 80.
        ASSERT_EQ(upload.parts.size(), c.policyFields.size() + 3) << i;
        // The loop stops before the last part because the file is already counted in the starting
        // length.
        for (size_t p = 0; p + 1 < upload.parts.size(); ++p) {
            length += 79 + upload.parts[p].name.size() + upload.parts[p].data.size();
            if (p < c.policyFields.size()) {
                EXPECT_EQ(upload.parts[p].name, c.policyFields[p].first) << i;
                EXPECT_EQ(upload.parts[p].data, c.policyFields[p].second) << i;
            }
        }
        EXPECT_EQ(upload.request.body.size(), length) << i;
        // Comparing the header with the computed length as well as with the body catches an error
        // that both would share.
        EXPECT_EQ(upload.request.Header("Content-Length"), std::to_string(length)) << i;
        EXPECT_EQ(upload.parts.back().fileName, getFileName(archive)) << i;
        EXPECT_EQ(upload.parts.back().data, Binary(c.fileSize, static_cast<unsigned>(i))) << i;
    }
}

TEST(VexStowel, PolicyRepliesDecideWhatTheUploadSends) {
    FileStorageService storage;
    // The case whose upload URL has no path is sent to "/", so the server needs an answer there.
    storage.Server().Route("/", Reply::Json(200, "{}"));
    const std::string upload = storage.UploadUrl();
    // Three objects and an array are left open here, so each well-formed case ends its reply with
    // ]}}}.
    const std::string policy = R"({"value":{"strategy":{"policyList":[)";
    // The two results are kept apart because they can differ. When formFields is missing, reading
    // the policy fails, yet the URL was taken before that, so the upload still goes out with the
    // parts the uploader supplies itself.
    struct Case {
        std::string name;
        Reply reply;
        bool strategy;       // UpdateUploadStrategy's result
        bool uploaded;       // Upload's result
        std::string target;  // where the upload went; "" for no upload
        std::vector<std::string> parts;
        bool warning;  // an "exception:" warning
    } cases[] = {
        {"first entry only, values as text",
         Reply::Json(200, policy + R"({"uploadUrl":")" + upload +
                              R"(","formFields":[{"key":"a","value":"1"},{"key":"b","value":2}]},)" +
                              R"({"uploadUrl":")" + storage.Server().Url("/other") +
                              R"(","formFields":[{"key":"z","value":"9"}]}]}}})"),
         true,
         true,
         "/upload",
         {"a", "b", "x:space_id", "x:label", "file"},
         false},
        {"empty form fields",
         Reply::Json(200, policy + R"({"uploadUrl":")" + upload + R"(","formFields":[]}]}}})"),
         true,
         true,
         "/upload",
         {"x:space_id", "x:label", "file"},
         false},
        {"no form fields: URL kept",
         Reply::Json(200, policy + R"({"uploadUrl":")" + upload + R"("}]}}})"),
         false,
         true,
         "/upload",
         {"x:space_id", "x:label", "file"},
         true},
        {"upload URL without a path",
         Reply::Json(200,
                     policy + R"({"uploadUrl":")" + storage.Server().Url("") + R"(","formFields":[]}]}}})"),
         true,
         true,
         "/",
         {"x:space_id", "x:label", "file"},
         false},
        {"empty upload URL",
         Reply::Json(200, policy + R"({"uploadUrl":"","formFields":[]}]}}})"),
         false,
         false,
         "",
         {},
         false},
        {"empty policy list", Reply::Json(200, policy + "]}}}"), false, false, "", {}, true},
        {"not found", Reply::Json(404, R"({"code":404})"), false, false, "", {}, false},
        {"malformed", Reply::Json(200, R"({"value":{"strategy":)"), false, false, "", {}, true},
    };
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/upload.zip", Binary(64));
    for (const auto& c : cases) {
        storage.SetPolicyReply(c.reply);
        // The server is shared by all the cases, so its earlier requests have to be subtracted.
        const size_t before = storage.Server().RequestCount();
        LogCapture log;
        VexStowel uploader(storage.StorageBase(), "tok", HttpTestServer::CaFile());
        EXPECT_EQ(uploader.UpdateUploadStrategy(), c.strategy) << c.name;
        uploader.AddAttribute(StowelLabel().GetFormPair());
        // Upload is called whatever the policy step returned, since its own refusal without a URL
        // is part of what is checked.
        EXPECT_EQ(uploader.Upload(dir + "/upload.zip"), c.uploaded) << c.name;

        const auto requests = storage.Server().Requests();
        // One new request means the policy alone was asked for; two mean that the upload followed.
        ASSERT_EQ(requests.size(), before + (c.target.empty() ? 1 : 2)) << c.name;
        if (!c.target.empty()) {
            const auto sent = FileStorageService::ParseUpload(requests.back());
            EXPECT_EQ(sent.request.uri, c.target) << c.name;
            EXPECT_EQ(sent.error, "") << c.name;
            EXPECT_EQ(PartNames(sent), c.parts) << c.name;
        }
        // A reply that cannot be read as a policy leaves a warning. A 404 and an empty upload URL
        // end in false without any log line.
        if (c.warning) {
            EXPECT_TRUE(log.Contains("exception: ", wxLOG_Warning)) << c.name << log.All();
        } else {
            EXPECT_TRUE(log.Lines().empty()) << c.name << log.All();
        }
    }
}

TEST(VexStowel, SendsNothingWithoutAnArchiveToSend) {
    FileStorageService storage;
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/empty.zip", "");
    WriteFile(dir + "/data.zip", "data");
    VexStowel uploader(storage.StorageBase(), "tok", HttpTestServer::CaFile());
    // No policy read yet: no upload URL.
    EXPECT_FALSE(uploader.Upload(dir + "/data.zip"));
    ASSERT_TRUE(uploader.UpdateUploadStrategy());
    // These calls come after a good policy, so the archive is the only reason left to refuse. An
    // empty file counts as nothing to send, just like a missing one.
    for (const std::string& path : {dir + "/empty.zip", dir + "/missing.zip", std::string()}) {
        EXPECT_FALSE(uploader.Upload(path)) << path;
    }
    EXPECT_EQ(storage.Uploads().size(), 0u);
    // The same uploader still sends a real archive, and again on a second call.
    EXPECT_TRUE(uploader.Upload(dir + "/data.zip"));
    EXPECT_TRUE(uploader.Upload(dir + "/data.zip"));
    const auto uploads = storage.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    // Equal bodies show that a second Upload neither repeats the fields and attributes nor loses
    // them, and that it reads the file again from its start.
    EXPECT_EQ(uploads[0].request.body, uploads[1].request.body);
}

TEST(VexStowel, AccessTokenGoesOnlyToTheStorageHostOverHttps) {
    enum class Target { Storage, OtherHttps, PlainHttp };
    struct Case {
        std::string name;
        Target target;
        std::string token;
        bool uploaded;
        std::string authorization;  // the header line as sent, "" for none
    } cases[] = {
        {"storage host", Target::Storage, "tok-123", true, "Authorization: Bearer tok-123"},
        {"storage host, empty token", Target::Storage, "", true, "Authorization: Bearer "},
        // Another address that insists on the token: the upload fails, the token stays home.
        {"other https port", Target::OtherHttps, "tok-123", false, ""},
        {"plain http", Target::PlainHttp, "tok-123", true, ""},
    };
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/upload.zip", "data");
    for (const auto& c : cases) {
        FileStorageService storage;
        FileStorageService other;
        other.RequireToken("tok-123");
        HttpTestServer plain;
        plain.Route("/upload", Reply::Json(200, "{}"));
        // The receiver is the server the policy points to. In the first two cases it is the
        // storage server itself, which has then also had the policy request.
        HttpTestServer& receiver = c.target == Target::Storage      ? storage.Server()
                                   : c.target == Target::OtherHttps ? other.Server()
                                                                    : plain;
        storage.SetPolicy(c.target == Target::Storage      ? storage.UploadUrl()
                          : c.target == Target::OtherHttps ? other.UploadUrl()
                                                           : plain.Url("/upload"),
                          {});
        LogCapture log;
        EXPECT_EQ(RunUpload(storage.StorageBase(), c.token, dir + "/upload.zip"), c.uploaded) << c.name;

        const auto received = receiver.Requests();
        // A refused upload is recorded too, so the headers can be checked even where RunUpload
        // returned false. The last request is the POST.
        ASSERT_FALSE(received.empty()) << c.name;
        const auto& sent = received.back();
        EXPECT_EQ(sent.method, "POST") << c.name;
        if (c.authorization.empty()) {
            EXPECT_FALSE(sent.Has("Authorization")) << c.name;
            EXPECT_TRUE(log.Contains("sent without the access token", wxLOG_Info)) << c.name << log.All();
        } else {
            // The raw head is searched, line ends included, so the blank after Bearer counts when
            // the token is empty and a longer header line does not match.
            EXPECT_NE(sent.head.find("\r\n" + c.authorization + "\r\n"), std::string::npos)
                << c.name << sent.head;
        }
    }
}

TEST(VexStowel, VerifiesTheCertificatesOfPolicyAndUploadHosts) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/upload.zip", "data");
    {
        FileStorageService selfSigned(HttpTestServer::Tls::SelfSigned);
        LogCapture log;
        VexStowel uploader(selfSigned.StorageBase(), "tok", HttpTestServer::CaFile());
        EXPECT_FALSE(uploader.UpdateUploadStrategy());
        EXPECT_TRUE(log.Contains("exception: ", wxLOG_Warning)) << log.All();
        // No request is recorded because the TLS handshake fails first, so nothing of the request
        // is given to a host that could not prove itself.
        EXPECT_EQ(selfSigned.Server().RequestCount(), 0u);
    }
    {
        FileStorageService storage;
        HttpTestServer selfSigned(HttpTestServer::Tls::SelfSigned);
        selfSigned.Route("/upload", Reply::Json(200, "{}"));
        // Here the policy comes from a trusted host and names one that is not. A good policy
        // therefore does not vouch for the upload host, whose certificate is checked on its own.
        storage.SetPolicy(selfSigned.Url("/upload"), {});
        LogCapture log;
        EXPECT_FALSE(RunUpload(storage.StorageBase(), "tok", dir + "/upload.zip"));
        EXPECT_TRUE(log.Contains("exception: ", wxLOG_Warning)) << log.All();
        EXPECT_EQ(selfSigned.RequestCount(), 0u);
    }
}

TEST(VexStowel, RefusesFieldAndFileNamesThatCouldForgeParts) {
    // Names reach the part headers from three places, the policy, the attributes and the file
    // name, and each is tried. A quote would end the quoted name, so that a"; filename="evil.zip
    // would turn a field into a file. A line break would start a header of its own.
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> policyFields;
        std::vector<FormPair> attributes;
        std::string fileName;
    } cases[] = {
        {"quote in a policy field", {{"a\"; filename=\"evil.zip", "1"}}, {}, "upload.zip"},
        {"CR LF in a policy field", {{"a\"\r\nX-Injected: 1\r\n", "1"}}, {}, "upload.zip"},
        {"LF in an attribute", {}, {{"x:note\nfile", "v"}}, "upload.zip"},
        {"quote in the file name", {}, {}, "up\"load.zip"},
    };
    const std::string dir = MakeTempDir();
    for (const auto& c : cases) {
        FileStorageService storage;
        storage.SetPolicy(storage.UploadUrl(), c.policyFields);
        WriteFile(dir + "/" + c.fileName, "data");
        LogCapture log;
        EXPECT_FALSE(RunUpload(storage.StorageBase(), "tok", dir + "/" + c.fileName, c.attributes)) << c.name;
        // The refusal comes before anything is sent: the server sees no upload at all, not even a
        // partial one.
        EXPECT_TRUE(storage.Uploads().empty()) << c.name;
        EXPECT_TRUE(log.Contains("refused", wxLOG_Warning)) << c.name << log.All();
    }
}

TEST(VexStowel, RefusedAndFailedUploadsReturnFalse) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/upload.zip", "data");
    // An answer with an error status is a plain false without a log line, unlike a failed
    // connection below, which leaves a warning. The one recorded upload shows that no second try
    // is made.
    for (int status : {401, 413, 500}) {
        FileStorageService storage;
        storage.SetUploadStatus(status);
        LogCapture log;
        EXPECT_FALSE(RunUpload(storage.StorageBase(), "tok", dir + "/upload.zip")) << status;
        EXPECT_EQ(storage.Uploads().size(), 1u) << status;
        EXPECT_TRUE(log.Lines().empty()) << status << log.All();
    }
    // Nobody listens at the upload address.
    FileStorageService storage;
    std::string gone;
    {
        // The server lives just long enough to give its address. Once the block ends it is gone,
        // so the address is well formed but nothing answers there.
        HttpTestServer closed(HttpTestServer::Tls::Trusted);
        gone = closed.Url("/upload");
    }
    storage.SetPolicy(gone, {});
    LogCapture log;
    EXPECT_FALSE(RunUpload(storage.StorageBase(), "tok", dir + "/upload.zip"));
    EXPECT_TRUE(log.Contains("exception: ", wxLOG_Warning)) << log.All();
}

TEST(VexStowel, RefusesAnUploadLargerThanAContentLengthCanSay) {
    FileStorageService storage;
    const std::string dir = MakeTempDir();
    // The file alone fits, the body with its parts does not.
    MakeSparseFile(dir + "/big.zip", std::numeric_limits<int32_t>::max() - 100);
    LogCapture log;
    // The file has 2147483547 bytes. The file part's head with 125, the name big.zip with 7 and
    // the end of the body with 38 already bring the total to 2147483717, past the limit of
    // 2147483647. The sum has to be checked, not just the file size.
    EXPECT_FALSE(RunUpload(storage.StorageBase(), "tok", dir + "/big.zip"));
    EXPECT_TRUE(log.Contains("too large", wxLOG_Warning)) << log.All();
    EXPECT_TRUE(storage.Uploads().empty());
}

TEST(VexStowel, EnvironmentWithoutFileStorageSkipsTheUpload) {
    const std::string dir = MakeTempDir();
    const std::string archiveDir = MakeTempDir();
    WriteFile(dir + "/app.log", "line\n");
    LogCapture log;
    VexStowel uploader("", "tok");
    EXPECT_EQ(uploader.PolicyUrl(), "");
    EXPECT_FALSE(uploader.UpdateUploadStrategy());
    // The file exists and has content, so the upload is skipped for want of a storage address and
    // not for want of an archive.
    EXPECT_FALSE(uploader.Upload(dir + "/app.log"));
    EXPECT_TRUE(log.Contains("No file storage in this server environment: upload skipped.", wxLOG_Info))
        << log.All();

    EXPECT_FALSE(ZipAndUpload("", "tok", LogLabel(), {dir + "/app.log"}, archiveDir));
    EXPECT_EQ(RunAndCapture("ls", {"-A", archiveDir}), "");  // nothing packed
}

TEST(ZipAndUpload, UploadsTheMeetingLogsInAnArchiveOfItsOwnAndRemovesIt) {
    const std::string root = MakeTempDir("logs") + "/";
    Veltrano::LogService::SetRootDir(root);
    Veltrano::LogService::SetupApplicationLog();
    wxLogMessage("application started");
    // The log is switched to the meeting and back, so that both files get lines of their own.
    // GetMeetingPath still names the meeting's file after the switch back.
    Veltrano::LogService::SetupMeetingLog("12345678");
    wxLogMessage("meeting joined");
    Veltrano::LogService::SetupApplicationLog();
    wxLogMessage("meeting left");
    // Messages may still be held back by wxLog. Without the flush the contents read below could
    // lack the last lines.
    wxLog::FlushActive();
    // This file lies in another temporary folder than the logs, so the nearest folder they share
    // is further up and the entries carry their subfolders in their names.
    const std::string engineLog = MakeTempDir("vexme") + "/vexme.log";
    WriteFile(engineLog, Binary(5000));
    const std::vector<std::string> files = {engineLog,
                                            std::string(Veltrano::LogService::GetAppPath().utf8_str()),
                                            std::string(Veltrano::LogService::GetMeetingPath().utf8_str())};
    std::vector<std::string> contents;
    for (const auto& file : files) {
        // The contents are taken before the upload and compared with the packed bytes afterwards,
        // so nothing may be written to these logs in between.
        contents.push_back(ReadFile(file));
        ASSERT_FALSE(contents.back().empty()) << file;
    }

    FileStorageService storage;
    // The service now turns away an upload without this token, so success also shows that the
    // token was handed through.
    storage.RequireToken("tok-123");
    const std::string archiveDir = MakeTempDir("data");
    ASSERT_TRUE(ZipAndUpload(storage.StorageBase(), "tok-123", LogLabel(), files, archiveDir,
                             HttpTestServer::CaFile()));

    const auto uploads = storage.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].error, "");
    EXPECT_EQ(PartNames(uploads[0]),
              (std::vector<std::string>{"policy", "signature", "x:space_id", "x:label", "file"}));
    // The label is the fourth part, after policy, signature and x:space_id, hence index 3. The
    // list of names checked just before makes that index valid.
    EXPECT_EQ(uploads[0].parts[3].data, LogLabel().GetFormPair().value);
    const auto& file = uploads[0].parts.back();
    // The six varying characters give each upload a name of its own, which the next test relies on
    // when several share one folder.
    EXPECT_TRUE(std::regex_match(file.fileName, std::regex(R"(upload-[A-Za-z0-9]{6}\.zip)")))
        << file.fileName;
    const auto entries = Unzip(file.data);
    ASSERT_EQ(entries.size(), files.size());
    // Named below the folder the logs share (the test's home here): no absolute path.
    const std::string home = std::getenv("HOME");
    for (size_t i = 0; i < files.size(); ++i) {
        // Home and the slash after it are cut off: with a home of /home/u, 8 characters go and
        // /home/u/logs/a.log becomes logs/a.log.
        EXPECT_EQ(entries[i].name, files[i].substr(home.size() + 1));
        EXPECT_EQ(entries[i].data, contents[i]) << files[i];
    }
    EXPECT_EQ(RunAndCapture("ls", {"-A", archiveDir}), "");  // the archive is gone
}

TEST(ZipAndUpload, UploadsAtTheSameTimeKeepTheirArchivesApart) {
    FileStorageService storage;
    const std::string dir = MakeTempDir();
    const std::string archiveDir = MakeTempDir("data");
    constexpr int kUploads = 4;
    std::vector<std::thread> workers;
    // The elements are char and not bool because vector<bool> packs its values into shared bytes,
    // and threads writing to neighbours would then race.
    std::vector<char> results(kUploads, 0);
    for (int i = 0; i < kUploads; ++i) {
        const std::string log = dir + "/meeting-" + std::to_string(i) + ".log";
        // Size and content both depend on the index, so a swapped or mixed archive cannot match:
        // upload 2 has 202000 bytes and starts with byte 2.
        WriteFile(log, Binary(200000 + i * 1000, static_cast<unsigned>(i)));
        // The index and the path are copied because both change or end with each turn of the loop
        // while the threads still run. What is captured by reference outlives the threads, which
        // are joined below.
        workers.emplace_back([&, i, log] {
            StowelLabel label = LogLabel();
            label.meetingNo = std::to_string(i);
            results[i] = ZipAndUpload(storage.StorageBase(), "tok", label, {log}, archiveDir,
                                      HttpTestServer::CaFile());
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const auto uploads = storage.Uploads();
    ASSERT_EQ(uploads.size(), static_cast<size_t>(kUploads));
    // The uploads arrive in any order, so the meeting number in each label tells which log the
    // archive beside it must hold.
    for (const auto& upload : uploads) {
        ASSERT_EQ(upload.error, "");
        Poco::JSON::Parser parser;
        const auto label = parser.parse(upload.parts[3].data).extract<Poco::JSON::Object::Ptr>();
        const int i = std::stoi(label->getValue<std::string>("meeting_no"));
        const auto entries = Unzip(upload.parts.back().data);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "meeting-" + std::to_string(i) + ".log");
        EXPECT_EQ(entries[0].data, Binary(200000 + i * 1000, static_cast<unsigned>(i)));
    }
    for (int i = 0; i < kUploads; ++i) {
        EXPECT_TRUE(results[i]) << i;
    }
    EXPECT_EQ(RunAndCapture("ls", {"-A", archiveDir}), "");
}

// The program's end cancels a log upload under way: whether the policy request is waiting for
// its answer or has not begun, the worker ends without packing the logs (the archive folder is
// not touched) and sends nothing.
TEST(ZipAndUpload, ACancelledUploadPacksNothing) {
    for (const bool beforeThePolicy : {false, true}) {
        SCOPED_TRACE(beforeThePolicy ? "cancelled before the policy request" : "cancelled during it");
        FileStorageService storage;
        // The policy request never gets an answer, so it is the cancel that has to end the wait.
        storage.SetPolicyReply(Reply::Silent());
        const std::string dir = MakeTempDir();
        WriteFile(dir + "/app.log", Binary(100000));
        const std::string archiveDir = MakeTempDir("data");
        // An old time stamp on the folder: making or removing anything in it sets it to now.
        const struct timespec past[2] = {{946684800, 0}, {946684800, 0}};
        // This has to be the last step that touches the folder before the worker starts. The
        // second of the two times is the modification time, which is compared at the end.
        ASSERT_EQ(::utimensat(AT_FDCWD, archiveDir.c_str(), past, 0), 0);

        VexStowel uploader(storage.StorageBase(), "tok", HttpTestServer::CaFile());
        if (beforeThePolicy) uploader.Cancel();
        // The result starts as true, so a worker that ended without setting it would fail the
        // check.
        bool result = true;
        // This form of ZipAndUpload takes an uploader made by the caller, which is what allows
        // another thread to cancel it while the worker is inside.
        std::thread worker([&] {
            result =
                ZipAndUpload(uploader, storage.StorageBase(), LogLabel(), {dir + "/app.log"}, archiveDir);
        });
        if (!beforeThePolicy) {
            // The cancel waits until the server has seen the request. Otherwise it might come too
            // early and repeat the other case.
            EXPECT_TRUE(WaitUntil([&] { return storage.PolicyRequests().size() == 1; }, WaitBoundMs(5000)));
            uploader.Cancel();
        }
        worker.join();

        EXPECT_FALSE(result);
        struct stat after {};
        ASSERT_EQ(::stat(archiveDir.c_str(), &after), 0);
        // A listing would miss an archive that was made and removed again, but either step would
        // have changed the folder's modification time.
        EXPECT_EQ(after.st_mtim.tv_sec, past[1].tv_sec)
            << "an archive was made and removed in " << archiveDir;
        EXPECT_TRUE(storage.Uploads().empty());
    }
}
